#include "core/utils/net/http_request.h"

#include <cstddef>

#include "core/runtime/memory/pool_object.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Utils {

namespace {

constexpr const char kScheme[] = "http://";
constexpr size_t kSchemeLength = sizeof kScheme - 1;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// "host[:port]" into host and port; false for a bad port or a host that
// does not fit.
bool splitHost(const char* text, size_t length, char* host, size_t capacity, unsigned* port) {
  const char* colon = static_cast<const char*>(std::memchr(text, ':', length));
  const size_t hostLength = colon != nullptr ? static_cast<size_t>(colon - text) : length;
  if (hostLength == 0 || hostLength >= capacity) return false;
  std::memcpy(host, text, hostLength);
  host[hostLength] = '\0';
  *port = kwHttpRequest::kDefaultPort;
  if (colon == nullptr) return true;
  const size_t digits = length - hostLength - 1;
  if (digits == 0 || digits > 5) return false;
  unsigned value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const char c = colon[1 + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  *port = value;
  return true;
}

}  // namespace

KW_REGISTER_CLASS(kwHttpRequest::headerMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwHttpRequest, KW_FIELDS_kwHttpRequest)

void kwHttpRequest::headerMetaField::userInstantiate(bool fromFile) {
  Core::kwCompoundMetaField::userInstantiate(fromFile);
  addMember(Core::kwStringMetaField::getClassMetaSafe(), "_key", offsetof(header, _key));
  addMember(Core::kwStringMetaField::getClassMetaSafe(), "_value", offsetof(header, _value));
}

kwHttpRequest::kwHttpRequest(Core::kwMemoryPool* pool) : Core::kwObject(pool) {
  makeOwnSocket(pool);
  useHeaderSlots();
}

void kwHttpRequest::makeOwnSocket(Core::kwMemoryPool* pool) {
  if (pool != nullptr) {
    _socket = Core::kwCreateInPool<kwSocket>(pool, pool);
  } else {
    _socket = Core::kwCreateWithMalloc<kwSocket>();
    _heapSocket = _socket != nullptr;
  }
}

void kwHttpRequest::useHeaderSlots() {
  if (_headers.getMemory().hasData()) return;
  _headers.getMemory().setNotOwned(_headerSlots, sizeof _headerSlots);
}

kwHttpRequest::~kwHttpRequest() {
  if (_socket != nullptr) _socket->close();
  if (_heapSocket) {
    Core::kwDestroyWithMalloc(_socket);
    _socket = nullptr;
  } else {
    Core::kwObjectReleaseAndClear(_socket);
  }
}

void kwHttpRequest::reset() {
  _response.clear();
  _responseCode = -1;
  _headers.setCount(0);
}

int kwHttpRequest::addHeader(const char* key, const char* value) {
  if (_headers.getCount() >= kHeaderLimit) return 1;
  useHeaderSlots();
  header entry;
  entry._key.assign(key);
  entry._value.assign(value);
  return _headers.append(entry);
}

const char* kwHttpRequest::findHeader(const char* key) const {
  for (int i = 0; i < _headers.getCount(); ++i) {
    const header& entry = _headers[i];
    if (std::strcmp(entry._key.c_str(), key) == 0) return entry._value.c_str();
  }
  return nullptr;
}

int kwHttpRequest::open(const char* url) {
  _bufferLength = 0;
  _bufferStart = 0;
  if (_socket == nullptr) makeOwnSocket(nullptr);
  if (_socket == nullptr) return 1;
  _socket->close();
  if (url == nullptr || std::strncmp(url, kScheme, kSchemeLength) != 0) return 1;
  const char* hostStart = url + kSchemeLength;
  const char* slash = std::strchr(hostStart, '/');
  if (slash == nullptr) return 1;
  char host[kHostCapacity];
  unsigned port = kDefaultPort;
  if (!splitHost(hostStart, static_cast<size_t>(slash - hostStart), host, sizeof host, &port)) return 1;
  const size_t pathLength = std::strlen(slash);
  if (pathLength >= sizeof _path) return 1;
  std::memcpy(_path, slash, pathLength + 1);
  return _socket->connect(host, port);
}

int kwHttpRequest::fill() {
  if (_socket->canRead() != 0 && _socket->isConnected() && _bufferLength < kBufferBytes) {
    if (_bufferStart > 0) {
      std::memmove(_buffer, _buffer + _bufferStart, _bufferLength);
      _bufferStart = 0;
    }
    const int n = _socket->receive(_buffer + _bufferLength, static_cast<int>(kBufferBytes - _bufferLength));
    if (n > 0) _bufferLength += static_cast<unsigned>(n);
  }
  if (_bufferLength > 0) return 0;
  return _socket->isConnected() ? 0 : 1;
}

int kwHttpRequest::fillWaiting() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  while (_bufferLength == 0) {
    if (!_socket->isConnected()) return 1;
    if (_socket->waitReadable(0.1f) == 0) {
      const std::chrono::duration<float> waited = Clock::now() - start;
      if (waited.count() > _timeout) return 1;
      continue;
    }
    if (fill() != 0) return 1;
  }
  return 0;
}

int kwHttpRequest::takeByte(unsigned char* out) {
  if (fillWaiting() != 0) return 1;
  *out = _buffer[_bufferStart];
  ++_bufferStart;
  --_bufferLength;
  if (_bufferLength == 0) _bufferStart = 0;
  return 0;
}

int kwHttpRequest::peekByte(unsigned char* out) {
  if (fillWaiting() != 0) return 1;
  *out = _buffer[_bufferStart];
  return 0;
}

int kwHttpRequest::readLine(char* line, int capacity) {
  int length = 0;
  line[0] = '\0';
  for (;;) {
    unsigned char c = 0;
    if (takeByte(&c) != 0) return 1;
    if (c == '\n' || c == '\0') return 0;
    if (c == '\r') {
      unsigned char next = 0;
      // A carriage return ends the line; a line feed right after it belongs
      // to it.
      if (peekByte(&next) != 0) return 0;
      if (next == '\n') takeByte(&next);
      return 0;
    }
    if (length + 1 >= capacity) return 1;
    line[length++] = static_cast<char>(c);
    line[length] = '\0';
  }
}

int kwHttpRequest::sendPieces(const void* data, uint32_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  while (done < length) {
    if (!_socket->isConnected()) return 1;
    const uint32_t left = length - done;
    const int chunk = left > static_cast<uint32_t>(kSendPiece) ? kSendPiece : static_cast<int>(left);
    int sent = 0;
    while (sent < chunk) {
      const int n = _socket->send(bytes + done + sent, chunk - sent);
      if (n <= 0) return 1;
      sent += n;
    }
    done += static_cast<uint32_t>(chunk);
    fill();
  }
  return _socket->isConnected() ? 0 : 1;
}

int kwHttpRequest::sendText(const char* text) { return sendPieces(text, static_cast<uint32_t>(std::strlen(text))); }

int kwHttpRequest::sendRequest(const char* method, const char* path) {
  if (sendText(method) != 0 || sendText(" ") != 0 || sendText(path) != 0 || sendText(" HTTP/1.0\r\n") != 0) return 1;
  for (int i = 0; i < _headers.getCount(); ++i) {
    const header& entry = _headers[i];
    if (sendText(entry._key.c_str()) != 0 || sendText(": ") != 0 || sendText(entry._value.c_str()) != 0 ||
        sendText("\r\n") != 0) {
      return 1;
    }
  }
  return sendText("\r\n");
}

int kwHttpRequest::readResponseHead() {
  reset();
  char line[kLineCapacity];
  if (readLine(line, sizeof line) != 0) return 1;
  _response.assign(line);

  // Status line: at least two parts separated by blanks or tabs; the second
  // is the code.
  const char* at = line;
  while (isBlank(*at)) ++at;
  while (*at != '\0' && !isBlank(*at)) ++at;
  while (isBlank(*at)) ++at;
  if (*at == '\0') return 1;
  char* end = nullptr;
  const long code = std::strtol(at, &end, 10);
  if (end == at || (*end != '\0' && !isBlank(*end)) || code < 0 || code > 999) return 1;
  _responseCode = static_cast<int>(code);

  for (;;) {
    if (readLine(line, sizeof line) != 0) return 1;
    if (line[0] == '\0') return 0;
    if (isBlank(line[0])) {
      // A continuation of the previous header's value.
      if (_headers.getCount() == 0) return 1;
      header& last = _headers[_headers.getCount() - 1];
      char joined[kLineCapacity * 2];
      std::snprintf(joined, sizeof joined, "%s%s", last._value.c_str(), line);
      last._value.assign(joined);
      continue;
    }
    char* colon = std::strchr(line, ':');
    if (colon == nullptr) return 1;
    *colon = '\0';
    const char* value = colon + 1;
    while (isBlank(*value)) ++value;
    if (addHeader(line, value) != 0) return 1;
  }
}

int kwHttpRequest::get(const char* url) {
  const int failed = open(url) != 0 || sendRequest("GET", _path) != 0 || readResponseHead() != 0;
  close();
  return failed ? 1 : 0;
}

int kwHttpRequest::getBody(const char* url, void* buffer, uint32_t capacity, uint32_t* length) {
  if (length != nullptr) *length = 0;
  if (open(url) != 0 || sendRequest("GET", _path) != 0 || readResponseHead() != 0) {
    close();
    return 1;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < capacity && out != nullptr) {
    if (fillWaiting() != 0) break;
    const uint32_t n = _bufferLength < capacity - done ? _bufferLength : capacity - done;
    std::memcpy(out + done, _buffer + _bufferStart, n);
    done += n;
    _bufferStart += n;
    _bufferLength -= n;
    if (_bufferLength == 0) _bufferStart = 0;
  }
  close();
  if (length != nullptr) *length = done;
  return 0;
}

int kwHttpRequest::post(const char* url, const piece* pieces, int count) {
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) total += pieces[i].length;
  char text[24];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(total));
  if (addHeader("Content-Length", text) != 0) return 1;
  int failed = open(url) != 0 || sendRequest("POST", _path) != 0;
  for (int i = 0; failed == 0 && i < count; ++i) failed = sendPieces(pieces[i].data, pieces[i].length);
  if (failed == 0) failed = readResponseHead();
  close();
  return failed != 0 ? 1 : 0;
}

int kwHttpRequest::remove(const char* url) {
  const int failed = open(url) != 0 || sendRequest("DELETE", _path) != 0 || readResponseHead() != 0;
  close();
  return failed ? 1 : 0;
}

}  // namespace Utils
