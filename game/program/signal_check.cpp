// signal_check SIGNAL PROGRAM ARGS...: runs the game program, waits for its
// first frame (the line "pyrewell: levels: ..." it prints then), sends it
// SIGNAL (a number), and 50 ms later SIGNAL again. It passes
// when the program then exits with 128 + SIGNAL and its output ends with
// its summary line (a line that starts "pyrewell: " and ends "exit code
// 128 + SIGNAL"). The program is meant to be busy in a frame that does not
// end by itself for that long (a script that loops for ever), so that only
// the second signal can end it.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads what the pipe holds within `milliseconds` into `output`; false at
// its end.
bool readSome(int fd, std::string& output, int milliseconds) {
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, milliseconds) <= 0) return true;
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof(buffer));
  if (n <= 0) return false;
  output.append(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: signal_check SIGNAL PROGRAM ARGS...\n");
    return 2;
  }
  const int signal = std::atoi(argv[1]);
  int pipeEnds[2];
  if (signal <= 0 || pipe(pipeEnds) != 0) return 2;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  close(pipeEnds[1]);
  if (child < 0) return 2;
  std::string output;
  // The first frame has begun (at most a minute).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool open = true;
  while (open && output.find("pyrewell: levels:") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    open = readSome(pipeEnds[0], output, 100);
  }
  const bool started = output.find("pyrewell: levels:") != std::string::npos;
  if (started) {
    kill(child, signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(child, signal);
  } else {
    kill(child, SIGKILL);
  }
  while (open) open = readSome(pipeEnds[0], output, 1000);
  int status = 0;
  waitpid(child, &status, 0);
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
