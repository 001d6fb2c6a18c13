// taken_port PROGRAM ARGS...: listens on a TCP port of the loopback address
// (the system's choice) and keeps it while the program runs with every
// "@PORT@" of its arguments replaced by that port; exits with the
// program's status (1 when it cannot be run).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: taken_port PROGRAM ARGS...\n");
    return 1;
  }
  const int holder = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (holder < 0 || ::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(holder, 1) != 0 || ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("taken_port");
    return 1;
  }
  const std::string port = std::to_string(ntohs(address.sin_port));
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    for (size_t at = argument.find("@PORT@"); at != std::string::npos; at = argument.find("@PORT@", at)) {
      argument.replace(at, 6, port);
      at += port.size();
    }
    arguments.push_back(argument);
  }
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("taken_port");
    return 1;
  }
  if (child == 0) {
    ::close(holder);
    ::execv(pointers[0], pointers.data());
    std::perror("taken_port");
    _exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  ::close(holder);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
