/*
 * Wraps one IPv4 TCP descriptor whose state is two fields, _socket and _connected. connect() and
 * listen() are the two ways to a connection; both set _connected as their last step, and send()
 * and receive() do nothing without it. The readiness tests go through poll(), which listen() also
 * uses to look for a peer without blocking. When a system call fails on an open descriptor,
 * close() resets both fields, so callers can read the outcome from isOpen() and isConnected().
 */
#include "core/utils/net/socket.h"

#include "core/utils/network_init.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Utils {

namespace {

// The network is active while the class is registered.
void activateNetwork() {
  kwNetworkInit::getClassMetaSafe();
  kwNetworkInit::activate();
}
void deactivateNetwork() { kwNetworkInit::deactivate(); }

constexpr unsigned kHighestPort = 65535;

// The IPv4 address of host: dotted text first, else the host-name lookup.
bool resolveHost(const char* host, in_addr* out) {
  if (host == nullptr || host[0] == '\0') return false;
  if (::inet_pton(AF_INET, host, out) == 1) return true;
  // The hints limit the lookup to IPv4, which the cast to sockaddr_in below relies on.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *out = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

int toMilliseconds(float seconds) {
  // The negated test makes NaN give 0, as negative times do.
  if (!(seconds > 0.0f)) return 0;
  // The cap of one day, 86,400,000 ms, fits an int; a much larger time would overflow the cast
  // below.
  if (seconds > 86400.0f) return 86400 * 1000;
  // Adding 0.5 rounds to the nearest millisecond: 0.0006 gives 1.1 and so 1, 0.0004 gives 0.9 and
  // so 0.
  return static_cast<int>(seconds * 1000.0f + 0.5f);
}

}  // namespace

KW_REGISTER_CLASS(kwSocket, KW_FIELDS_kwSocket, Core::kwPostRegistration{&activateNetwork},
                  Core::kwShutdownCallback{&deactivateNetwork})

kwSocket::~kwSocket() { close(); }

void kwSocket::userRelease() {
  close();
  Core::kwObject::userRelease();
}

void kwSocket::close() {
  if (_socket >= 0) ::close(static_cast<int>(_socket));
  // Reset so that a second close(), as when the destructor follows userRelease(), cannot hit a
  // descriptor number the system has given out again.
  _socket = -1;
  _connected = false;
}

int kwSocket::connect(const char* host, unsigned port) {
  if (_connected) return 1;
  close();
  in_addr address{};
  // The port is checked before the cast to 16 bits, where 65536 would turn into 0.
  if (port > kHighestPort || !resolveHost(host, &address)) return 1;
  const int descriptor = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (descriptor < 0) return 1;
  // Stored before the connection attempt so that close() finds it on failure.
  _socket = descriptor;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(port));
  target.sin_addr = address;
  int result;
  do {
    result = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    close();
    return 1;
  }
  // Requests go out in small pieces; do not hold them back.
  const int on = 1;
  ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  _connected = true;
  return 0;
}

// Can be called repeatedly while waiting: the first call binds, later ones find _socket set, skip
// the setup and ignore port and bindAddress. A result of 1 leaves the descriptor open when no peer
// was pending and closed after a failure.
int kwSocket::listen(unsigned port, bool blocking, float waitSeconds, const char* bindAddress) {
  if (_socket < 0) {
    in_addr address{};
    const char* text = bindAddress != nullptr ? bindAddress : kLoopbackAddress;
    if (port > kHighestPort || ::inet_pton(AF_INET, text, &address) != 1) return 1;
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (descriptor < 0) return 1;
    _socket = descriptor;
    const int on = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr = address;
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(descriptor, kListenBacklog) != 0) {
      close();
      return 1;
    }
  }
  if (_connected) return 0;
  if (!blocking) {
    // 0 means no peer yet and keeps the listening descriptor; -1 means poll() has already closed
    // it.
    const int ready = poll(POLLIN, toMilliseconds(waitSeconds));
    if (ready <= 0) return 1;
  }
  int accepted;
  do {
    accepted = ::accept(static_cast<int>(_socket), nullptr, nullptr);
  } while (accepted < 0 && errno == EINTR);
  if (accepted < 0) {
    close();
    return 1;
  }
  ::close(static_cast<int>(_socket));
  _socket = accepted;
  _connected = true;
  return 0;
}

int kwSocket::send(const void* data, int length) {
  if (!_connected || length <= 0 || data == nullptr) return 0;
  ssize_t n;
  do {
    // The system may take fewer bytes than length; the caller has to send the rest.
    n = ::send(static_cast<int>(_socket), data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    close();
    return -1;
  }
  return static_cast<int>(n);
}

int kwSocket::receive(void* buffer, int size) {
  if (!_connected || size <= 0 || buffer == nullptr) return 0;
  ssize_t n;
  do {
    n = ::recv(static_cast<int>(_socket), buffer, static_cast<size_t>(size), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    close();
    return -1;
  }
  if (n == 0) close();  // the peer closed the connection
  return static_cast<int>(n);
}

int kwSocket::poll(short events, int milliseconds) {
  if (_socket < 0) return 0;
  pollfd entry{};
  entry.fd = static_cast<int>(_socket);
  entry.events = events;
  int n;
  do {
    n = ::poll(&entry, 1, milliseconds);
  } while (n < 0 && errno == EINTR);
  if (n < 0 || (entry.revents & POLLNVAL) != 0) {
    close();
    return -1;
  }
  // A hang-up or an error counts as ready: the next receive finds it.
  return n > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0 ? 1 : 0;
}

int kwSocket::canRead() { return poll(POLLIN, 0) > 0 ? 1 : 0; }
int kwSocket::canWrite() { return poll(POLLOUT, 0) > 0 ? 1 : 0; }
int kwSocket::waitReadable(float seconds) { return poll(POLLIN, toMilliseconds(seconds)) > 0 ? 1 : 0; }

unsigned kwSocket::getLocalPort() const {
  if (_socket < 0) return 0;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(static_cast<int>(_socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

}  // namespace Utils
