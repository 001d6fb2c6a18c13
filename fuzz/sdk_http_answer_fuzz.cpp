// Hands arbitrary HTTP answers to the SDK's HTTP client: a plain-HTTP
// server on loopback answers each request with the input's bytes and
// closes. The client runs its request on its worker thread as it always
// does; whatever it stored is read afterwards.
//
// Input: byte 0 picks the request: bits 0-1 GET into a buffer, GET into an
// interceptor, POST into a buffer, or a ranged GET; bit 2 a small (64-byte)
// buffer. The rest is the answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/sdk/nhCore/nh_core.h"
#include "online/sdk/nhLobby/nhHTTPWrapper/nh_http_wrapper.h"

namespace {

// Answers every connection with the current answer, then closes it.
class AnswerServer {
 public:
  AnswerServer() {
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(_listener, 8);
    socklen_t n = sizeof(a);
    getsockname(_listener, reinterpret_cast<sockaddr*>(&a), &n);
    _port = ntohs(a.sin_port);
    _thread = std::thread([this] { serve(); });
  }
  void setAnswer(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(_mutex);
    _answer.assign(data, data + size);
  }
  uint16_t port() const { return _port; }

 private:
  void serve() {
    for (;;) {
      int fd = ::accept(_listener, nullptr, nullptr);
      if (fd < 0) continue;
      timeval timeout{2, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
      // The request's head, then its body if it announced one.
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
      }
      size_t length = 0;
      size_t header = request.find("Content-Length: ");
      if (header != std::string::npos) length = std::strtoul(request.c_str() + header + 16, nullptr, 10);
      size_t have = request.size() - (request.find("\r\n\r\n") + 4);
      while (have < length) {
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        have += size_t(n);
      }
      std::vector<uint8_t> answer;
      {
        std::lock_guard<std::mutex> lock(_mutex);
        answer = _answer;
      }
      size_t at = 0;
      while (at < answer.size()) {
        ssize_t n = ::send(fd, answer.data() + at, answer.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += size_t(n);
      }
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  }

  int _listener = -1;
  uint16_t _port = 0;
  std::mutex _mutex;
  std::vector<uint8_t> _answer;
  std::thread _thread;
};

struct Sink : nhDownloadInterceptor {
  uint64_t sum = 0;
  uint32_t handleDownload(const void* data, uint32_t length) override {
    const auto* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < length; ++i) sum += p[i];
    return length;
  }
};

AnswerServer* g_server = nullptr;
nhHTTPWrapper* g_http = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  signal(SIGPIPE, SIG_IGN);
  nhCore::init(true);
  g_server = new AnswerServer();
  g_http = new nhHTTPWrapper();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  uint8_t mode = data[0];
  g_server->setAnswer(data + 1, size - 1);
  std::string url = "http://127.0.0.1:" + std::to_string(g_server->port()) + "/answer";
  uint32_t bufferSize = (mode & 4) ? 64 : 70000;
  std::vector<uint8_t> buffer(bufferSize, 0);
  Sink sink;
  switch (mode & 3) {
    case 0: g_http->performGet(url.c_str(), buffer.data(), bufferSize, nullptr, 1, 0, 0); break;
    case 1: g_http->performGet(url.c_str(), nullptr, 0, &sink, 2, 0, 0); break;
    case 2:
      g_http->performPost(url.c_str(), "text/plain", "body", nullptr, 4, buffer.data(), bufferSize, nullptr, 3, nullptr);
      break;
    default: g_http->performGet(url.c_str(), buffer.data(), bufferSize, nullptr, 4, 10, 20); break;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_http->getStatus() == nhHTTPWrapperBase::HTTP_RUNNING && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (g_http->getStatus() == nhHTTPWrapperBase::HTTP_RUNNING) {
    g_http->abortOperation();  // an answer that never ends
    while (g_http->getStatus() == nhHTTPWrapperBase::HTTP_RUNNING) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // What the client reports and stored is consistent with the buffer.
  uint32_t bytes = g_http->getBytesTransferred();
  if ((mode & 3) != 1 && bytes > bufferSize) __builtin_trap();
  uint64_t sum = sink.sum + uint64_t(g_http->getHTTPResponseCode()) + g_http->getStatus();
  for (uint32_t i = 0; (mode & 3) != 1 && i < bytes; ++i) sum += buffer[i];
  volatile uint64_t keep = sum;
  (void)keep;
  return 0;
}
