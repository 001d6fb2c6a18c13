#define KW_CASES_APART_SOURCE
#include "tests/support/cases_apart.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace kwtest {

namespace {

bool gCasesApart = false;
// This program's file, however it was started.
std::string selfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = '\0';
  return path;
}

// The cases the arguments select, from the program's own listing (so that
// every filter and flag means what it means to the program).
// The flags a case's run takes over from the whole run (InitGoogleTest
// took them out of argv).
std::vector<std::string> passedFlags() {
  std::vector<std::string> flags;
  if (GTEST_FLAG_GET(also_run_disabled_tests)) flags.emplace_back("--gtest_also_run_disabled_tests");
  if (GTEST_FLAG_GET(brief)) flags.emplace_back("--gtest_brief=1");
  flags.push_back("--gtest_color=" + GTEST_FLAG_GET(color));
  return flags;
}

// The cases the filter selects, from the program's own listing.
std::vector<std::string> listCases(char** argv) {
  (void)argv;
  std::string command = "'";
  command += selfPath();
  command += "' --gtest_list_tests '--gtest_filter=" + GTEST_FLAG_GET(filter) + "'";
  if (GTEST_FLAG_GET(also_run_disabled_tests)) command += " --gtest_also_run_disabled_tests";
  std::vector<std::string> cases;
  FILE* listing = popen(command.c_str(), "r");
  if (listing == nullptr) return cases;
  std::string suite;
  char line[4096];
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t comment = text.find("  #");
    if (comment != std::string::npos) text.erase(comment);
    if (text.empty()) continue;
    if (text[0] != ' ') {
      suite = text;  // "Suite." (with its dot)
    } else {
      cases.push_back(suite + text.substr(text.find_first_not_of(' ')));
    }
  }
  pclose(listing);
  return cases;
}

int runOne(const std::string& name, int argc, char** argv) {
  std::vector<std::string> flags = passedFlags();
  flags.push_back("--gtest_filter=" + name);
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  for (std::string& flag : flags) args.push_back(flag.data());
  args.push_back(nullptr);
  std::fflush(nullptr);
  const std::string self = selfPath();
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, args.data(), environ) != 0) return 1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

bool casesRunApart() { return gCasesApart; }

bool requestCasesApart() {
  gCasesApart = true;
  return true;
}

int runCasesApart(int argc, char** argv) {
  const std::vector<std::string> cases = listCases(argv);
  if (cases.size() <= 1) return -1;
  std::vector<std::string> failed;
  for (const std::string& name : cases) {
    if (runOne(name, argc, argv) != 0) failed.push_back(name);
  }
  std::printf("[ apart    ] %zu cases, each in a process of its own: %zu passed, %zu failed\n", cases.size(),
              cases.size() - failed.size(), failed.size());
  for (const std::string& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
  return failed.empty() ? 0 : 1;
}

}  // namespace kwtest
