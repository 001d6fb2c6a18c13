#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

// The game program run by a check tool: its standard output and error
// through one pipe, collected as it runs.
class CheckChild {
 public:
  // Starts `argv[0]` with `argv` (null-terminated); false when it could not.
  bool start(char* const* argv) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    _pid = fork();
    if (_pid == 0) {
      dup2(pipeEnds[1], STDOUT_FILENO);
      dup2(pipeEnds[1], STDERR_FILENO);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      execv(argv[0], argv);
      _exit(127);
    }
    close(pipeEnds[1]);
    if (_pid < 0) {
      close(pipeEnds[0]);
      return false;
    }
    _fd = pipeEnds[0];
    _open = true;
    return true;
  }

  // Reads what the pipe holds within `milliseconds`; false once it ended.
  bool readSome(int milliseconds) {
    if (!_open) return false;
    pollfd ready{_fd, POLLIN, 0};
    if (poll(&ready, 1, milliseconds) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(_fd, buffer, sizeof(buffer));
    if (n <= 0) {
      _open = false;
      return false;
    }
    _output.append(buffer, static_cast<size_t>(n));
    return true;
  }

  // Reads until the output shows `text`, the pipe ends or the deadline
  // passes; whether it shows the text.
  bool waitFor(const std::string& text, std::chrono::steady_clock::time_point deadline) {
    while (_open && !shows(text) && std::chrono::steady_clock::now() < deadline) readSome(100);
    return shows(text);
  }

  bool shows(const std::string& text) const { return _output.find(text) != std::string::npos; }
  bool isOpen() const { return _open; }
  void signal(int number) const { kill(_pid, number); }

  // Reads to the end of the output, waits for the program and gives its
  // status (as waitpid's).
  int finish() {
    while (readSome(1000)) {
    }
    close(_fd);
    int status = 0;
    waitpid(_pid, &status, 0);
    return status;
  }

  const std::string& output() const { return _output; }

 private:
  pid_t _pid = -1;
  int _fd = -1;
  bool _open = false;
  std::string _output;
};
