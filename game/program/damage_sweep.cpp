// damage_sweep [--opened LIST] ROOT PROGRAM SHARD SHARDS DAMAGES [ARGS...]:
// runs the game program on damaged copies of the packed data root ROOT and
// fails when a run ends by a signal or by the watchdog (a crash or a hang).
// Every other run passes when it exits 0, or exits non-zero with a report in
// its output.
//
// Each file of the root that the program opens gets DAMAGES damages, from
// a fixed seed so that every run of the sweep tries the same ones: mostly
// one byte changed (a random byte, or one of 0x00, 0x01, 0x7F, 0x80, 0xFF),
// some truncations. Which files it opens is seen first, in a run on the
// undamaged copy (which must pass as well), through inotify: a file that
// run never opens cannot change what a damaged run does. The damages are
// dealt out to SHARDS shards; this run takes those of SHARD (0-based). The
// program runs with ARGS and "--data-root COPY".
//
// damage_sweep --find-opened LIST ROOT PROGRAM [ARGS...] makes that
// undamaged run alone and writes the names of the files it opened to LIST,
// one a line (relative to ROOT); with --opened LIST a shard reads them there
// instead of making the run itself, so that shards sharing one root and one
// program make it once between them.
#include <dirent.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

void listFiles(const std::string& root, const std::string& relative, std::vector<std::string>& out,
               std::vector<std::string>* folders = nullptr) {
  DIR* folder = opendir((root + "/" + relative).c_str());
  if (folder == nullptr) return;
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat info {};
    if (stat((root + "/" + path).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      if (folders != nullptr) folders->push_back(path);
      listFiles(root, path, out, folders);
    } else if (S_ISREG(info.st_mode)) {
      out.push_back(path);
    }
  }
  closedir(folder);
}

bool readFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

struct Outcome {
  bool signalled = false;
  int code = 0;
  std::string output;
};

Outcome run(const std::vector<std::string>& arguments) {
  Outcome outcome;
  char pattern[] = "/tmp/damage_sweep_output_XXXXXX";
  const int file = mkstemp(pattern);
  if (file < 0) {
    outcome.signalled = true;
    return outcome;
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(file, STDOUT_FILENO);
    dup2(file, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  close(file);
  readFile(pattern, outcome.output);
  unlink(pattern);
  if (WIFSIGNALED(status)) {
    outcome.signalled = true;
    outcome.code = WTERMSIG(status);
  } else {
    outcome.code = WEXITSTATUS(status);
  }
  return outcome;
}

// A run that failed said why: a report or a named refusal.
bool holdsReport(const std::string& output) {
  for (const char* mark : {"ERROR", "WARNING", "INTERNAL ERROR", "not finished", "did not load", "could not"}) {
    if (output.find(mark) != std::string::npos) return true;
  }
  return false;
}

// Watches every folder of the copy for opened files while `start` runs;
// fills `opened` with their paths relative to the root. False when the
// watch could not be set up (then every file counts as opened).
template <typename Start>
bool watchOpenedFiles(const std::string& root, const std::vector<std::string>& folders, Start start,
                      std::set<std::string>& opened) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) return false;
  std::map<int, std::string> folderOf;
  for (const std::string& folder : folders) {
    const int w = inotify_add_watch(watch, (root + "/" + folder).c_str(), IN_OPEN);
    if (w < 0) {
      close(watch);
      return false;
    }
    folderOf[w] = folder;
  }
  const int rootWatch = inotify_add_watch(watch, root.c_str(), IN_OPEN);
  if (rootWatch >= 0) folderOf[rootWatch] = "";
  start();
  bool overflowed = false;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(watch, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_Q_OVERFLOW) != 0) overflowed = true;
      if (event->len > 0 && (event->mask & IN_ISDIR) == 0) {
        const std::string& folder = folderOf[event->wd];
        opened.insert(folder.empty() ? std::string(event->name) : folder + "/" + event->name);
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  close(watch);
  return !overflowed;
}

// The packed root copied to a scratch folder of its own, its files and
// folders, and the program's command line on that copy.
struct Copy {
  std::string scratch;
  std::vector<std::string> files;
  std::vector<std::string> folders;
  std::vector<std::string> arguments;
};

void removeFolder(const std::string& path) { std::system(("rm -rf '" + path + "'").c_str()); }

bool makeCopy(const std::string& root, const std::string& program, const std::vector<std::string>& extra, Copy& copy) {
  // The program reads its files by lower-case names: no capitals in the
  // folder's name.
  copy.scratch = "/tmp/damage_sweep_" + std::to_string(getpid());
  removeFolder(copy.scratch);
  if (mkdir(copy.scratch.c_str(), 0700) != 0) return false;
  if (std::system(("cp -R '" + root + "'/. '" + copy.scratch + "'/").c_str()) != 0) return false;
  listFiles(copy.scratch, "", copy.files, &copy.folders);
  std::sort(copy.files.begin(), copy.files.end());
  copy.arguments = {program, "--headless", "--data-root", copy.scratch + "/"};
  copy.arguments.insert(copy.arguments.end(), extra.begin(), extra.end());
  return true;
}

// The undamaged run: it passes, and it names the files worth damaging.
bool findOpened(const Copy& copy, std::set<std::string>& opened) {
  Outcome clean;
  const bool watched = watchOpenedFiles(copy.scratch, copy.folders, [&] { clean = run(copy.arguments); }, opened);
  if (clean.signalled || clean.code != 0) {
    std::printf("FAIL the undamaged data (exit %d%s)\n%s\n", clean.code, clean.signalled ? ", a signal" : "",
                clean.output.c_str());
    return false;
  }
  if (!watched) {
    std::printf("damage sweep: cannot watch the opened files; every file is damaged\n");
    opened.clear();
    opened.insert(copy.files.begin(), copy.files.end());
  }
  return true;
}

// --find-opened LIST ROOT PROGRAM [ARGS...]: the list is written whole or
// not at all (a shard never reads a part of one).
int writeOpenedList(const std::string& list, const std::string& root, const std::string& program,
                    const std::vector<std::string>& extra) {
  std::remove(list.c_str());
  Copy copy;
  if (!makeCopy(root, program, extra, copy)) {
    std::printf("FAIL cannot copy '%s'\n", root.c_str());
    return 1;
  }
  std::set<std::string> opened;
  const bool passed = findOpened(copy, opened);
  removeFolder(copy.scratch);
  if (!passed) return 1;
  std::string text;
  for (const std::string& file : opened) text += file + "\n";
  const std::string partial = list + ".part";
  if (!writeFile(partial, text) || std::rename(partial.c_str(), list.c_str()) != 0) {
    std::printf("FAIL cannot write '%s'\n", list.c_str());
    std::remove(partial.c_str());
    return 1;
  }
  std::printf("damage sweep: the undamaged run passes and opens %zu of %zu files\n", opened.size(),
              copy.files.size());
  return 0;
}

bool readOpenedList(const std::string& list, std::set<std::string>& opened) {
  std::string text;
  if (!readFile(list, text)) return false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) opened.insert(text.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: damage_sweep [--opened LIST] ROOT PROGRAM SHARD SHARDS DAMAGES [ARGS...]\n"
      "       damage_sweep --find-opened LIST ROOT PROGRAM [ARGS...]\n";
  if (argc >= 4 && std::strcmp(argv[1], "--find-opened") == 0) {
    if (argc < 5) {
      std::fprintf(stderr, "%s", usage);
      return 2;
    }
    return writeOpenedList(argv[2], argv[3], argv[4], std::vector<std::string>(argv + 5, argv + argc));
  }
  std::string openedList;
  if (argc >= 3 && std::strcmp(argv[1], "--opened") == 0) {
    openedList = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 6) {
    std::fprintf(stderr, "%s", usage);
    return 2;
  }
  const std::string root = argv[1];
  const std::string program = argv[2];
  const int shard = std::atoi(argv[3]);
  const int shards = std::max(1, std::atoi(argv[4]));
  const int damages = std::max(1, std::atoi(argv[5]));
  std::vector<std::string> extra(argv + 6, argv + argc);

  Copy copy;
  if (!makeCopy(root, program, extra, copy)) return 1;
  const std::string& scratch = copy.scratch;
  const std::vector<std::string>& files = copy.files;
  const std::vector<std::string>& arguments = copy.arguments;

  std::set<std::string> opened;
  if (!openedList.empty()) {
    if (!readOpenedList(openedList, opened)) {
      std::printf("FAIL cannot read the opened files' list '%s'\n", openedList.c_str());
      removeFolder(scratch);
      return 1;
    }
  } else if (!findOpened(copy, opened)) {
    removeFolder(scratch);
    return 1;
  }
  std::mt19937 random(0x4B57u);  // the same damages on every run
  int failures = 0;
  int runs = 0;
  int index = 0;
  int skipped = 0;
  for (const std::string& file : files) {
    const std::string path = scratch + "/" + file;
    std::string original;
    if (!readFile(path, original) || original.empty()) continue;
    const bool isOpened = opened.count(file) != 0;
    if (!isOpened) ++skipped;
    for (int d = 0; d < damages; ++d) {
      // The damage is drawn for every file and index, so that each shard
      // sees the same sequence whatever the shard count and the files the
      // program opens.
      const uint32_t kind = random() % 8;
      const size_t at = random() % original.size();
      static const unsigned char kValues[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
      const unsigned char value = (random() % 2) != 0 ? static_cast<unsigned char>(random() % 256) : kValues[random() % 5];
      if (!isOpened || index++ % shards != shard) continue;
      std::string damaged = original;
      char what[96];
      if (kind == 0) {
        damaged.resize(at);
        std::snprintf(what, sizeof what, "cut at %zu", at);
      } else {
        damaged[at] = static_cast<char>(value);
        std::snprintf(what, sizeof what, "byte %zu: 0x%02X -> 0x%02X", at,
                      static_cast<unsigned char>(original[at]), value);
      }
      if (damaged == original) continue;
      writeFile(path, damaged);
      const Outcome outcome = run(arguments);
      ++runs;
      bool failed = false;
      if (outcome.signalled) {
        std::printf("FAIL %s (%s): signal %d\n", file.c_str(), what, outcome.code);
        failed = true;
      } else if (outcome.code == 124) {
        std::printf("FAIL %s (%s): the run did not end (watchdog)\n", file.c_str(), what);
        failed = true;
      } else if (outcome.code != 0 && !holdsReport(outcome.output)) {
        std::printf("FAIL %s (%s): exit %d without a report\n", file.c_str(), what, outcome.code);
        failed = true;
      } else if (outcome.output.find("runtime error:") != std::string::npos ||
                 outcome.output.find("AddressSanitizer") != std::string::npos) {
        std::printf("FAIL %s (%s): a sanitizer report\n", file.c_str(), what);
        failed = true;
      }
      if (failed) {
        ++failures;
        const size_t keep = std::min<size_t>(outcome.output.size(), 3000);
        std::printf("%s\n", outcome.output.substr(outcome.output.size() - keep).c_str());
      }
    }
    writeFile(path, original);
  }
  removeFolder(scratch);
  std::printf("damage sweep shard %d of %d: %d runs, %d failed (%d of %zu files never opened, left whole)\n", shard,
              shards, runs, failures, skipped, files.size());
  return failures == 0 && runs > 0 ? 0 : 1;
}
