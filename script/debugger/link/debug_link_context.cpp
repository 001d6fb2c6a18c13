#include "script/debugger/link/debug_link_context.h"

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
    code = _socket->listen(port, false, 0.0f, address != nullptr && address[0] != '\0' ? address : nullptr);
  }
  _connected = _socket->isConnected();
  return code == 0 && _connected ? Keel::kSuccess : Keel::kFailure;
}

int kwSocketsDebugLinkContext::send(const void* data, int length) {
  if (_socket == nullptr) return 0;
  int count = 0;
  if (_socket->canWrite() != 0) count = _socket->send(data, length);
  _connected = _socket->isConnected();
  _error = count < 0;
  return count < 0 ? 0 : count;
}

int kwSocketsDebugLinkContext::recv(void* buffer, int size) {
  if (_socket == nullptr) return 0;
  int count = 0;
  if (_socket->canRead() != 0) count = _socket->receive(buffer, size);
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
