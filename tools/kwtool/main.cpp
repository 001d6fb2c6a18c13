// kwtool: the engine's command-line tool.
//
// Commands grow with the engine (classes, convert, dump, archive). "info"
// says what this build holds.

#include <cstdio>
#include <cstring>

#include "tools/kwtool/classes_command.h"

namespace {

int commandInfo() {
  std::printf("Kilnworks engine tool\n");
  std::printf("libraries: kwcore (runtime services, object model), kwio (storage), kwmath\n");
  std::printf("commands: info, classes\n");
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: kwtool <command> [arguments]\n  info      what this build holds\n  classes   every registered class and its parent\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "info") == 0) return commandInfo();
  if (std::strcmp(argv[1], "classes") == 0) return kwtool::commandClasses();
  std::fprintf(stderr, "kwtool: unknown command '%s'\n", argv[1]);
  return usage();
}
