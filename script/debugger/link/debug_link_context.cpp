#include "script/debugger/link/debug_link_context.h"

#include <sys/socket.h>

#include <cerrno>

#include "core/object/registration/class_registration.h"

namespace DebugLink {

Keel::kwResult kwDebugLinkContext::open(int, const char*) { return Keel::kFailure; }
Keel::kwResult kwDebugLinkContext::connect(const char* host) { return open(1, host); }
Keel::kwResult kwDebugLinkContext::listen() { return open(0, nullptr); }
int kwDebugLinkContext::send(const void*, int) { return 0; }
int kwDebugLinkContext::recv(void*, int) { return 0; }
Keel::kwResult kwDebugLinkContext::close() {
  _connected = false;
  _error = false;
  return Keel::kSuccess;
}
bool kwDebugLinkContext::waitReadable(float) { return false; }

Keel::kwResult kwSocketsDebugLinkContext::open(int mode, const char* host) {
  if (_socket == nullptr) return Keel::kFailure;
  const unsigned port = _port >= 0 ? static_cast<unsigned>(_port) : 0u;
  int code;
  if (mode == 1) {
    code = host != nullptr ? _socket->connect(host, port) : 1;
  } else {
    const char* address = _bindAddress.c_str();
    errno = 0;
    code = _socket->listen(port, false, 0.0f, address != nullptr && address[0] != '\0' ? address : nullptr);
    // A listening socket stays open while no peer comes; none open after a
    // failure means the port could not be had.
    _listenRefused = code != 0 && !_socket->isOpen();
    _listenErrno = _listenRefused ? errno : 0;
  }
  _connected = _socket->isConnected();
  return code == 0 && _connected ? Keel::kSuccess : Keel::kFailure;
}

namespace {

// One system call that never waits: the count, 0 when the socket is not
// ready (or length is 0), -1 on an error. An error closes the socket, and
// so does a peer's orderly end seen by a receive (receive gives 0 then).
int transfer(Utils::kwSocket* socket, void* buffer, int length, bool sending) {
  if (socket == nullptr || !socket->isConnected() || buffer == nullptr || length <= 0) return 0;
  const int fd = static_cast<int>(socket->_socket);
  ssize_t n;
  do {
    n = sending ? ::send(fd, buffer, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL)
                : ::recv(fd, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n > 0) return static_cast<int>(n);
  if (n == 0) {
    if (!sending) socket->close();
    return 0;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
  socket->close();
  return -1;
}

}  // namespace

// The readiness test and the transfer are one non-blocking call here: the
// same results as polling first (0 when the socket would wait), at half
// the system calls.
int kwSocketsDebugLinkContext::send(const void* data, int length) {
  if (_socket == nullptr) return 0;
  const int count = transfer(_socket, const_cast<void*>(data), length, true);
  _connected = _socket->isConnected();
  _error = count < 0;
  return count < 0 ? 0 : count;
}

int kwSocketsDebugLinkContext::recv(void* buffer, int size) {
  if (_socket == nullptr) return 0;
  const int count = transfer(_socket, buffer, size, false);
  // A peer that closed in order leaves the socket closed: no longer
  // connected, so the owner resets the link and listens again.
  _connected = _socket->isConnected();
  _error = count < 0;
  return count < 0 ? 0 : count;
}

Keel::kwResult kwSocketsDebugLinkContext::close() {
  if (_socket != nullptr) _socket->close();
  _connected = false;
  _error = false;
  return Keel::kSuccess;
}

bool kwSocketsDebugLinkContext::waitReadable(float seconds) {
  return _socket != nullptr && _connected && _socket->waitReadable(seconds) != 0;
}

void kwSocketsDebugLinkContext::userRelease() {
  if (_connected) close();
  kwDebugTargetContext::userRelease();
}

Keel::kwResult kwSocketsDebugTargetContext::connect(const char*) { return Keel::kFailure; }

KW_REGISTER_CLASS(kwDebugLinkContext, KW_FIELDS_kwDebugLinkContext, ::Core::kwAbstract{})
KW_REGISTER_CLASS(kwDebugTargetContext, KW_NO_FIELDS, ::Core::kwAbstract{}, ::Core::kwInstantiateAs<kwSocketsDebugTargetContext>{})
KW_REGISTER_CLASS(kwSocketsDebugLinkContext, KW_FIELDS_kwSocketsDebugLinkContext)
KW_REGISTER_CLASS(kwSocketsDebugTargetContext, KW_NO_FIELDS)

}  // namespace DebugLink
