#pragma once

#include <cstdint>

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

// The engine's thin TCP socket: one IPv4 stream socket that either connects
// to a host or listens on a port and takes one incoming connection, with
// readiness tests that do not wait.
//
//   _socket     the descriptor; -1 when closed (not persistent)
//   _connected  a connection is established (connect or accept succeeded)
//
// Every error closes the socket: after a failed send, receive or readiness
// test the descriptor is -1 and _connected false. A receive that finds the
// peer gone (the system returns 0) closes it too, so callers see the end of
// a connection as "no longer connected". Sends never raise SIGPIPE.
//
// Listening binds the loopback address unless the caller names another
// address; only one peer is taken, and while connected the listening
// descriptor is closed.
//
// Used by one thread at a time. Registering the class activates the
// network once (kwNetworkInit); Core shut-down deactivates it again.

namespace Utils {

#define KW_FIELDS_kwSocket(F)                                                          \
  F(_socket, Core::kwIntPtrMetaField, Core::kwDefault(-1), Core::kwNotPersistent()) \
  F(_connected, Core::kwBoolMetaField)

class kwSocket : public Core::kwObject {
  KW_CLASS(kwSocket, Core::kwObject, KW_FIELDS_kwSocket)
 public:
  static constexpr const char* kLoopbackAddress = "127.0.0.1";
  static constexpr int kListenBacklog = 1;

  explicit kwSocket(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  ~kwSocket() override;
  kwSocket(const kwSocket&) = delete;
  kwSocket& operator=(const kwSocket&) = delete;

  // Connects to host (a dotted IPv4 address, else the first IPv4 address the
  // host-name lookup gives) at port. 1 when already connected or on any
  // failure (the descriptor is then closed); 0 when connected.
  int connect(const char* host, unsigned port);

  // Without a descriptor, makes one bound to bindAddress (null: loopback) at
  // port and listening (a failure closes it and gives 1). Connected already:
  // 0. Blocking: waits in accept. Otherwise waits up to waitSeconds (0: only
  // looks) for a pending connection and accepts it when there is one, else
  // 1. An accepted connection replaces the listening descriptor; a failed
  // accept closes the descriptor and gives 1.
  int listen(unsigned port, bool blocking, float waitSeconds = 0.0f, const char* bindAddress = nullptr);

  // Bytes of one system send or receive; -1 on an error (the socket is
  // closed); 0 when not connected, when length is 0, or (receive) when the
  // peer closed the connection.
  int send(const void* data, int length);
  int receive(void* buffer, int size);

  // 1 when the descriptor is ready for reading (or writing) now, else 0; an
  // error of the test closes the socket.
  int canRead();
  int canWrite();
  // As canRead, waiting up to seconds.
  int waitReadable(float seconds);

  // Closes the descriptor when open; -1 and not connected afterwards.
  void close();

  bool isOpen() const { return _socket >= 0; }
  bool isConnected() const { return _connected; }
  // The local port of the descriptor (the port the system chose for a
  // listening socket bound to port 0); 0 when closed.
  unsigned getLocalPort() const;

  // Registered fields, in order.
  intptr_t _socket = -1;
  bool _connected = false;

 protected:
  void userRelease() override;

 private:
  int poll(short events, int milliseconds);
};

}  // namespace Utils
