#include "online/sdk/nhPlatformSocket/nh_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {

sockaddr_in toSockaddr(const nhAddr& address) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_port = htons(address.getPort());
  s.sin_addr.s_addr = address.getAddress().getNetworkOrder();
  return s;
}

nhAddr fromSockaddr(const sockaddr_in& s) { return nhAddr(s.sin_addr.s_addr, ntohs(s.sin_port)); }

bool isDatagramLost(int e) {
  return e == ENETDOWN || e == ENETUNREACH || e == ECONNABORTED || e == ECONNRESET || e == ETIMEDOUT ||
         e == EHOSTUNREACH;
}

bool isWouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK; }

int32_t bindHandle(int& handle, const sockaddr_in& s) {
  if (handle == -1) return NH_NET_NOT_CREATED;
  if (::bind(handle, reinterpret_cast<const sockaddr*>(&s), sizeof(s)) == 0) return NH_NET_SUCCESS;
  int e = errno;
  if (e == EACCES || e == EADDRINUSE) return NH_NET_ADDRESS_IN_USE;
  ::close(handle);
  handle = -1;
  return NH_NET_ERROR;
}

}  // namespace

nhSocket::~nhSocket() { close(); }

bool nhSocket::create(bool blocking, bool broadcast) {
  if (_handle != -1) {
    NH_LOG_ERROR("socket", "nhSocket::create(), already created.");
    return false;
  }
  int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (handle < 0) {
    NH_LOG_ERROR("platform/socket", "Failed to create socket . Error: %i", errno);
    return false;
  }
  if (broadcast) {
    NH_LOG_INFO("platform/socket", "Setting broadcast for handle %i. ", handle);
    int on = 1;
    if (setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
      NH_LOG_WARNING("platform/socket", "Failed to set socket option for broadcast. Error: %i", errno);
    }
  }
  if (!blocking) {
    int on = 1;
    if (ioctl(handle, FIONBIO, &on) != 0) {
      int e = errno;
      ::close(handle);
      NH_LOG_ERROR("socket", "Failed to create socket. Err: %i", e);
      return false;
    }
  }
  _handle = handle;
  return true;
}

int32_t nhSocket::bind(uint16_t port) { return bind(nhAddr(htonl(INADDR_ANY), port)); }

int32_t nhSocket::bind(const nhAddr& address) { return bindHandle(_handle, toSockaddr(address)); }

int32_t nhSocket::sendTo(const nhAddr& address, const void* data, uint32_t length) {
  if (_handle == -1) return NH_NET_NOT_CREATED;
  sockaddr_in s = toSockaddr(address);
  ssize_t n = ::sendto(_handle, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&s), sizeof(s));
  if (n >= 0) return int32_t(n);
  int e = errno;
  if (isWouldBlock(e)) return NH_NET_WOULD_BLOCK;
  if (isDatagramLost(e)) return NH_NET_CONNECTION_LOST;
  if (e == EMSGSIZE) return NH_NET_MESSAGE_TOO_BIG;
  if (e == EINVAL) return NH_NET_SEND_INVALID;
  return NH_NET_ERROR;
}

int32_t nhSocket::receiveFrom(nhAddr* from, void* buffer, uint32_t size) {
  if (_handle == -1) return NH_NET_NOT_CREATED;
  sockaddr_in s{};
  socklen_t length = sizeof(s);
  ssize_t n = ::recvfrom(_handle, buffer, size, 0, reinterpret_cast<sockaddr*>(&s), &length);
  if (n >= 0) {
    if (from) *from = fromSockaddr(s);
    return int32_t(n);
  }
  int e = errno;
  if (isWouldBlock(e)) return NH_NET_WOULD_BLOCK;
  if (isDatagramLost(e)) {
    if (from) *from = fromSockaddr(s);
    return NH_NET_CONNECTION_LOST;
  }
  if (e == EMSGSIZE) return NH_NET_MESSAGE_TOO_BIG;
  if (e == EINTR) return NH_NET_INTERRUPTED;
  if (e == EINVAL) return NH_NET_RECEIVE_INVALID;
  return NH_NET_ERROR;
}

bool nhSocket::close() {
  if (_handle == -1) return true;
  int result = ::close(_handle);
  _handle = -1;
  return result == 0;
}

uint16_t nhSocket::getLocalPort() const {
  if (_handle == -1) return 0;
  sockaddr_in s{};
  socklen_t length = sizeof(s);
  if (getsockname(_handle, reinterpret_cast<sockaddr*>(&s), &length) != 0) return 0;
  return ntohs(s.sin_port);
}

bool nhStreamSocket::create(bool blocking) {
  int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle < 0) return false;
  if (!blocking) {
    int on = 1;
    if (ioctl(handle, FIONBIO, &on) != 0) {
      ::close(handle);
      return false;
    }
  }
  _handle = handle;
  return true;
}

int32_t nhStreamSocket::connect(const nhAddr& address) {
  if (_handle == -1) return NH_NET_NOT_CREATED;
  sockaddr_in s = toSockaddr(address);
  if (::connect(_handle, reinterpret_cast<const sockaddr*>(&s), sizeof(s)) == 0) return NH_NET_SUCCESS;
  int e = errno;
  if (e == EISCONN) return NH_NET_SUCCESS;
  if (e == EINPROGRESS || e == EALREADY || isWouldBlock(e)) return NH_NET_WOULD_BLOCK;
  if (e == EADDRINUSE) return NH_NET_ADDRESS_IN_USE;
  if (e == ENETUNREACH || e == ETIMEDOUT || e == ECONNREFUSED) return NH_NET_CONNECTION_LOST;
  return NH_NET_ERROR;
}

bool nhStreamSocket::isWritable(int32_t* status) {
  int32_t ignored;
  if (!status) status = &ignored;
  if (_handle == -1) {
    *status = NH_NET_NOT_CREATED;
    return false;
  }
  pollfd p{};
  p.fd = _handle;
  p.events = POLLOUT;
  int n = ::poll(&p, 1, 0);
  // A refused non-blocking connect reports POLLOUT together with POLLERR:
  // the error is tested first.
  if (n < 0 || (n > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))) {
    *status = NH_NET_ERROR;
    return false;
  }
  *status = NH_NET_SUCCESS;
  return n > 0 && (p.revents & POLLOUT);
}

int32_t nhStreamSocket::send(const void* data, uint32_t length) {
  if (_handle == -1) return NH_NET_NOT_CREATED;
  ssize_t n = ::send(_handle, data, length, MSG_NOSIGNAL);
  if (n >= 0) return int32_t(n);
  int e = errno;
  if (isWouldBlock(e)) return NH_NET_WOULD_BLOCK;
  if (e == ECONNRESET) return NH_NET_CONNECTION_LOST;
  if (e == EINTR) return NH_NET_INTERRUPTED;
  return NH_NET_ERROR;
}

int32_t nhStreamSocket::receive(void* buffer, uint32_t size) {
  if (_handle == -1) return NH_NET_NOT_CREATED;
  ssize_t n = ::recv(_handle, buffer, size, 0);
  if (n >= 0) return int32_t(n);
  int e = errno;
  if (isWouldBlock(e)) return NH_NET_WOULD_BLOCK;
  if (e == ECONNREFUSED || e == ECONNRESET) return NH_NET_CONNECTION_LOST;
  if (e == EINTR) return NH_NET_INTERRUPTED;
  if (e == ENOTCONN) return NH_NET_NOT_CONNECTED;
  return NH_NET_ERROR;
}

bool nhStreamSocket::setNoDelay(bool on) {
  if (_handle == -1) return false;
  int value = on ? 1 : 0;
  return ::setsockopt(_handle, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) == 0;
}

void nhStreamSocket::close() {
  if (_handle != -1) ::close(_handle);
  _handle = -1;
}
