// link_check FUNCTION TEXT PROGRAM ARGS...: runs the game program with its
// debug link on a loopback port free when the check starts ("@PORT@" in
// ARGS stands for it), waits for its first frame (the line "pyrewell:
// levels: ..."), connects to the link as the developer tool does and asks
// for the exposed function FUNCTION by name (a frame of kind 25 whose
// payload is the name and a NUL). It passes when the program's output then
// shows TEXT (within a minute), after which the program is asked to stop
// (SIGTERM) and must end with the status of a run a signal ended, 128 +
// SIGTERM, and its summary line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "game/program/check_child.h"

namespace {

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A port of the system's choosing, free now (0 when none could be had).
uint16_t freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

void putWord(std::vector<uint8_t>& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: link_check FUNCTION TEXT PROGRAM ARGS...\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const std::string function = argv[1];
  const std::string expected = argv[2];
  const uint16_t port = freePort();
  if (port == 0) {
    std::fprintf(stderr, "link_check: no loopback port\n");
    return 2;
  }
  std::vector<std::string> arguments;
  for (int i = 3; i < argc; ++i) {
    std::string argument = argv[i];
    const size_t at = argument.find("@PORT@");
    if (at != std::string::npos) argument.replace(at, 6, "127.0.0.1:" + std::to_string(port));
    arguments.push_back(argument);
  }
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  CheckChild child;
  if (!child.start(pointers.data())) return 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  child.waitFor("pyrewell: levels:", deadline);
  // The link listens from the script manager's update: connect until it
  // takes the connection.
  int link = -1;
  while (child.isOpen() && link < 0 && std::chrono::steady_clock::now() < deadline) {
    link = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port);
    if (link >= 0 && connect(link, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(link);
      link = -1;
      child.readSome(50);
    }
  }
  bool sent = false;
  if (link >= 0) {
    std::vector<uint8_t> frame;
    putWord(frame, 25);
    putWord(frame, static_cast<int32_t>(function.size() + 1));
    frame.insert(frame.end(), function.begin(), function.end());
    frame.push_back(0);
    sent = send(link, frame.data(), frame.size(), 0) == static_cast<ssize_t>(frame.size());
  }
  const bool seen = sent && child.waitFor(expected, deadline);
  child.signal(seen ? SIGTERM : SIGKILL);
  const int status = child.finish();
  if (link >= 0) close(link);
  const std::string& output = child.output();
  std::fwrite(output.data(), 1, output.size(), stdout);
  if (!sent) {
    std::fprintf(stderr, "link_check: the debug link on port %u took no call\n", static_cast<unsigned>(port));
    return 1;
  }
  if (!seen) {
    std::fprintf(stderr, "link_check: the output does not show \"%s\"\n", expected.c_str());
    return 1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 128 + SIGTERM) {
    std::fprintf(stderr, "link_check: the program did not exit with %d\n", 128 + SIGTERM);
    return 1;
  }
  if (output.find("pyrewell: ") == std::string::npos || output.find(", exit code " + std::to_string(128 + SIGTERM)) == std::string::npos) {
    std::fprintf(stderr, "link_check: the output does not end with the summary line\n");
    return 1;
  }
  return 0;
}
