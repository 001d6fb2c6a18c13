#pragma once

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/utils/net/loopback_stub.h"

// A development host for the socket storage device: connects to the
// device's port on 127.0.0.1, reads each request, records it and answers
// with what the test's handler returns (an empty answer closes the
// connection instead).

namespace kwnettest {

struct HostRequest {
  uint32_t length = 0;          // word 0
  uint32_t type = 0;            // word 1
  std::vector<uint8_t> fields;  // everything after the type

  uint32_t word(size_t at) const { return getWord(fields.data() + at); }
  // The string whose length word is at `at`; `at` moves past it.
  std::string text(size_t& at) const {
    const uint32_t n = word(at);
    std::string s(reinterpret_cast<const char*>(fields.data()) + at + 4, n);
    at += 4 + n;
    return s;
  }
};

// A reply: header (length, an unread word), flag, the words, then bytes.
inline std::vector<uint8_t> hostReply(uint32_t flag, std::vector<uint32_t> words = {}, const std::string& bytes = "") {
  std::vector<uint8_t> out;
  putWord(out, static_cast<uint32_t>(12 + 4 * words.size() + bytes.size()));
  putWord(out, 0xDEADBEEF);
  putWord(out, flag);
  for (uint32_t w : words) putWord(out, w);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

class StubHost {
 public:
  using Handler = std::function<std::vector<uint8_t>(const HostRequest&)>;

  ~StubHost() { stop(); }

  bool connect(unsigned port) {
    _fd = connectLoopback(port);
    return _fd >= 0;
  }
  void serve(Handler handler) {
    _thread = std::thread([this, handler] {
      bool answered = true;
      for (;;) {
        uint8_t header[8];
        if (!readExact(_fd, header, sizeof header)) break;
        HostRequest request;
        request.length = getWord(header);
        request.type = getWord(header + 4);
        if (request.length < 8 || request.length > (1u << 20)) break;
        request.fields.resize(request.length - 8);
        if (!readExact(_fd, request.fields.data(), request.fields.size())) break;
        {
          std::lock_guard<std::mutex> lock(_mutex);
          _requests.push_back(request);
        }
        const std::vector<uint8_t> answer = handler(request);
        if (answer.empty()) answered = false;
        if (answer.empty() || !writeAll(_fd, answer.data(), answer.size())) break;
      }
      // The device ended the connection when the stream ends while the
      // host still meant to answer.
      char probe;
      const bool ended = answered && ::recv(_fd, &probe, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
      ::shutdown(_fd, SHUT_RDWR);
      std::lock_guard<std::mutex> lock(_mutex);
      _deviceClosed = ended;
      _finished = true;
    });
  }
  // Waits until the device has dropped the connection.
  bool seesClose() {
    return eventually([this] {
      std::lock_guard<std::mutex> lock(_mutex);
      return _finished && _deviceClosed;
    });
  }
  void stop() {
    if (_fd >= 0) ::shutdown(_fd, SHUT_RDWR);
    if (_thread.joinable()) _thread.join();
    closeFd(_fd);
  }
  std::vector<HostRequest> requests() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
  }

 private:
  int _fd = -1;
  std::thread _thread;
  std::mutex _mutex;
  std::vector<HostRequest> _requests;
  bool _finished = false;
  bool _deviceClosed = false;
};

}  // namespace kwnettest
