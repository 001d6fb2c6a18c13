#pragma once

#include <cstdint>

#include "online/sdk/nhSocket/nh_addr.h"

// Result codes of socket operations. A positive value of a send or receive
// is a byte count; 0 from a stream receive means the peer closed.
enum nhNetResult : int32_t {
  NH_NET_SUCCESS = 1,
  NH_NET_ERROR = -1,
  NH_NET_WOULD_BLOCK = -2,
  NH_NET_ADDRESS_IN_USE = -4,
  NH_NET_CONNECTION_LOST = -5,
  NH_NET_MESSAGE_TOO_BIG = -6,
  NH_NET_SEND_INVALID = -7,
  NH_NET_INTERRUPTED = -8,
  NH_NET_RECEIVE_INVALID = -9,
  NH_NET_NOT_CREATED = -10,
  NH_NET_NOT_CONNECTED = -11,
};

// A datagram (UDP, IPv4) socket; the handle is -1 until created. Sends never
// raise SIGPIPE (MSG_NOSIGNAL on every send).
class nhSocket {
 public:
  nhSocket() = default;
  nhSocket(const nhSocket&) = delete;
  nhSocket& operator=(const nhSocket&) = delete;
  virtual ~nhSocket();

  // Non-blocking unless blocking is asked; broadcast sets the broadcast
  // option. Refused (false, with an error) when already created.
  virtual bool create(bool blocking, bool broadcast);
  // To 0.0.0.0 and the port. 1, -10, -4; any other error closes the socket
  // and answers -1.
  virtual int32_t bind(uint16_t port);
  virtual int32_t bind(const nhAddr& address);
  // Bytes sent or a negative code.
  virtual int32_t sendTo(const nhAddr& address, const void* data, uint32_t length);
  // Bytes received or a negative code; the sender's address is filled when
  // bytes came or the code is -5.
  virtual int32_t receiveFrom(nhAddr* from, void* buffer, uint32_t size);
  // True unless the platform close failed.
  virtual bool close();

  int getHandle() const { return _handle; }
  // The port the socket is bound to (0 when unknown).
  uint16_t getLocalPort() const;

 private:
  int _handle = -1;
};

// A stream (TCP, IPv4) socket for the lobby connection. The destructor does
// not close: the owner closes.
class nhStreamSocket {
 public:
  bool create(bool blocking);
  int32_t connect(const nhAddr& address);
  // Polls for writability without waiting. *status is 1, -1 when the poll
  // failed or reported an error condition (a refused connect), -10 without a
  // handle.
  bool isWritable(int32_t* status);
  int32_t send(const void* data, uint32_t length);
  int32_t receive(void* buffer, uint32_t size);
  // Sends small writes at once instead of gathering them (TCP_NODELAY).
  bool setNoDelay(bool on);
  void close();

  int getHandle() const { return _handle; }
  // Adopts a handle (an accepted connection); the caller gives it up.
  void setHandle(int handle) { _handle = handle; }

 private:
  int _handle = -1;
};
