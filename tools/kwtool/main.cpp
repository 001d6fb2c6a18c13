// kwtool: the engine's command-line tool.
//
// Commands grow with the engine (classes, convert, dump); each lives in a
// file of its own. "info" says what this build holds.

#include <cstdio>
#include <cstring>

#include "tools/kwtool/archive_command.h"
#include "tools/kwtool/classes_command.h"
#include "tools/kwtool/convert_command.h"
#include "tools/kwtool/dump_command.h"
#include "tools/kwtool/script_command.h"
#include "tools/kwtool/sound_command.h"
#include "tools/kwtool/image_command.h"
#include "tools/kwtool/movie_command.h"
#include "tools/kwtool/toy_command.h"

namespace {

// Prints fixed text and needs no object system. A new command has to be added by hand in three
// places: the list here, the usage text and the dispatch in main.
int commandInfo() {
  std::printf("Kilnworks engine tool\n");
  std::printf("libraries: kwcore (runtime services, object model), kwio (storage, archives, object files), kwmath (math "
              "values), kwutils (engine utilities), kwplinth (toy reader and toy tags), kwplinthsim (simulated toy "
              "reader), kwscript (script runtime), kwgfx (graphics and images)\n");
  std::printf("commands: info, classes, archive, convert, dump, image, movie, script, sound, toy\n");
  return 0;
}

// Returns 2, the exit code for wrong usage, so that callers can return the call directly. The text
// goes to stderr and leaves stdout to the commands' results.
int usage() {
  // The adjacent literals join into a single format string with no arguments, so a percent sign
  // added to the text would have to be doubled.
  std::fprintf(stderr,
               "usage: kwtool <command> [arguments]\n"
               "  info      what this build holds\n"
               "  classes   every registered class and its parent (kwtool classes [--scripts DIR])\n"
               "  archive   build, list or extract block archives (kwtool archive for details)\n"
               "  convert   convert an object file by extension (kwtool convert [--scripts DIR] [--light-map SCENE] IN OUT)\n"
               "  dump      print an object file as KWX text, or its scenes as trees (kwtool dump [--scripts DIR] [--tree] FILE)\n"
               "  image     inspect or convert image files (kwtool image for details)\n"
               "  movie     write a test-pattern movie (kwtool movie for details)\n"
               "  script    run script libraries (kwtool script for details)\n"
               "  sound     write a sine tone as WAV or Ogg Vorbis (kwtool sound tone OUT HZ SECONDS)\n"
               "  toy       read, save or reset a toy tag image on the simulated reader (kwtool toy for details)\n");
  return 2;
}

}  // namespace

// Matches the first argument exactly, case included, and hands over the rest. Each command's
// return value becomes the exit code of the process.
int main(int argc, char** argv) {
  // Without this test the comparisons below would read a null argv[1].
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "info") == 0) return commandInfo();
  // Both the program name and the command word are dropped, so a command finds its own first
  // argument at argv[0]. For "kwtool image info a.png" argc goes from 4 to 2 and argv[0] is
  // "info"; with nothing after the command word argc is 0, so commands must check it before
  // reading argv.
  if (std::strcmp(argv[1], "classes") == 0) return kwtool::commandClasses(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "archive") == 0) return kwtoolArchiveCommand(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "convert") == 0) return kwtoolConvertCommand(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "dump") == 0) return kwtoolDumpCommand(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "script") == 0) return kwtoolScriptCommand(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "toy") == 0) return kwtoolToyCommand(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "image") == 0) return kwtoolImageCommand(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "movie") == 0) return kwtoolMovieCommand(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "sound") == 0) return kwtoolSoundCommand(argc - 2, argv + 2);
  // Names the bad word first, then prints the full list and exits with 2.
  std::fprintf(stderr, "kwtool: unknown command '%s'\n", argv[1]);
  return usage();
}
