// libFuzzer target: any bytes as what an HTTP server sends, read by the
// engine's HTTP client as a response head: status line and headers. The
// bytes arrive through a connected socket pair (the server's end closed
// after them); every header received is then looked up by its key.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/utils/net/http_request.h"
#include "core/utils/net/socket.h"
#include "fuzz/fuzz_engine.h"

using namespace Utils;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  kwHttpRequest::getClassMetaSafe();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 10)) return 0;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  // The whole answer is queued before the client reads (the pair's buffer
  // holds far more than the largest input), then the server hangs up.
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(ends[1], data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::close(ends[1]);

  kwHttpRequest request;
  request.setTimeout(0.05f);
  request._socket->_socket = ends[0];
  request._socket->_connected = true;
  const int result = request.readResponseHead();
  if (result == 0) {
    if (request.getResponseCode() < 0 || request.getResponseCode() > 999) std::abort();
    if (request.getHeaderCount() > kwHttpRequest::kHeaderLimit) std::abort();
    for (int i = 0; i < request.getHeaderCount(); ++i) {
      const kwHttpRequest::header& h = request.getHeader(i);
      if (request.findHeader(h._key.c_str()) == nullptr) std::abort();
      (void)std::strlen(h._value.c_str());
    }
    request.findHeader("Content-Length");
  }
  (void)std::strlen(request.getResponse());
  request.close();
  return 0;
}
