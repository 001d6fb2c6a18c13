// signal_check SIGNAL PROGRAM ARGS...: runs the game program, waits for its
// first frame (the line "pyrewell: levels: ..." it prints then), sends it
// SIGNAL (a number), and 50 ms later SIGNAL again. It passes
// when the program then exits with 128 + SIGNAL and its output ends with
// its summary line (a line that starts "pyrewell: " and ends "exit code
// 128 + SIGNAL"). The program is meant to be busy in a frame that does not
// end by itself for that long (a script that loops for ever), so that only
// the second signal can end it.
//
// signal_check --once SIGNAL PROGRAM ARGS...: the same with one signal
// alone, which ends the run through its next frame: the status and the
// summary line are the same, 128 + SIGNAL.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "game/program/check_child.h"

int main(int argc, char** argv) {
  const bool once = argc > 1 && std::string(argv[1]) == "--once";
  if (once) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: signal_check [--once] SIGNAL PROGRAM ARGS...\n");
    return 2;
  }
  const int signal = std::atoi(argv[1]);
  CheckChild child;
  if (signal <= 0 || !child.start(argv + 2)) return 2;
  // The first frame has begun (at most a minute).
  const bool started =
      child.waitFor("pyrewell: levels:", std::chrono::steady_clock::now() + std::chrono::seconds(60));
  if (started) {
    child.signal(signal);
    if (!once) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      child.signal(signal);
    }
  } else {
    child.signal(SIGKILL);
  }
  const int status = child.finish();
  const std::string& output = child.output();
  std::fwrite(output.data(), 1, output.size(), stdout);
  if (!started) {
    std::fprintf(stderr, "signal_check: the program did not begin its first frame\n");
    return 1;
  }
  const int expected = 128 + signal;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) {
    std::fprintf(stderr, "signal_check: the program did not exit with %d\n", expected);
    return 1;
  }
  // The last line.
  std::string last = output;
  while (!last.empty() && last.back() == '\n') last.pop_back();
  last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
  const std::string ending = "exit code " + std::to_string(expected);
  if (last.rfind("pyrewell: ", 0) != 0 || last.size() < ending.size() ||
      last.compare(last.size() - ending.size(), ending.size(), ending) != 0) {
    std::fprintf(stderr, "signal_check: the output does not end with the summary line\n");
    return 1;
  }
  return 0;
}
