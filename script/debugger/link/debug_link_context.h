#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/result.h"
#include "core/utils/net/socket.h"

// The debug link's transport: a context owns one TCP socket towards the
// development tool and offers open, send, receive and close without waiting
// (only a dialling connect blocks). The game is always the target: it
// listens and takes one connection; asking for a kwDebugTargetContext gives
// the sockets target.
//
// A context that failed once is not reused: its owner replaces it.

namespace DebugLink {

#define KW_FIELDS_kwDebugLinkContext(F) \
  F(_connected, ::Core::kwBoolMetaField) \
  F(_error, ::Core::kwBoolMetaField)

class kwDebugLinkContext : public Core::kwObject {
  KW_CLASS(kwDebugLinkContext, Core::kwObject, KW_FIELDS_kwDebugLinkContext)
  kwDebugLinkContext() = default;

  // mode 1 dials host; any other mode listens and takes a pending peer.
  virtual Keel::kwResult open(int mode, const char* host);
  virtual Keel::kwResult connect(const char* host);
  virtual Keel::kwResult listen();
  // Bytes moved now (0 when the socket is not ready); never negative.
  virtual int send(const void* data, int length);
  virtual int recv(void* buffer, int size);
  virtual Keel::kwResult close();
  // Waits up to seconds for bytes to read (used only by the nested loops
  // of the debugger, so that they do not spin); true when some are there.
  virtual bool waitReadable(float seconds);

  bool _connected = false;  // a peer is connected
  bool _error = false;      // the last send or receive failed
  // Not registered: the last listen could not take its port (bound
  // elsewhere, or refused); errno of the refusal.
  bool _listenRefused = false;
  int _listenErrno = 0;
};

// The portable target: instantiating it makes a kwSocketsDebugTargetContext.
class kwDebugTargetContext : public kwDebugLinkContext {
  KW_CLASS(kwDebugTargetContext, kwDebugLinkContext, KW_NO_FIELDS)
  kwDebugTargetContext() = default;
};

// Listening binds the loopback address unless a setting names another
// ("DebugLink/@bindAddress"); an address is given to the context by its
// owner in _bindAddress (not reflected).
#define KW_FIELDS_kwSocketsDebugLinkContext(F)                                                      \
  F(_socket, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Utils::kwSocket>(), ::Core::kwConstruct(), \
    ::Core::kwReconstruct())                                                                        \
  F(_port, ::Core::kwIntMetaField, ::Core::kwDefault(30000))

class kwSocketsDebugLinkContext : public kwDebugTargetContext {
  KW_CLASS(kwSocketsDebugLinkContext, kwDebugTargetContext, KW_FIELDS_kwSocketsDebugLinkContext)
  kwSocketsDebugLinkContext() = default;

  Keel::kwResult open(int mode, const char* host) override;
  int send(const void* data, int length) override;
  int recv(void* buffer, int size) override;
  Keel::kwResult close() override;
  bool waitReadable(float seconds) override;
  void userRelease() override;

  // The port the listening socket is bound to (the system's choice for
  // _port 0); 0 before the first listen.
  unsigned getBoundPort() const { return _socket != nullptr ? _socket->getLocalPort() : 0; }

  Utils::kwSocket* _socket = nullptr;  // counted, made with the context
  int32_t _port = 30000;               // TCP port
  Core::kwStringRef _bindAddress;      // listening address; empty: loopback
};

class kwSocketsDebugTargetContext : public kwSocketsDebugLinkContext {
  KW_CLASS(kwSocketsDebugTargetContext, kwSocketsDebugLinkContext, KW_NO_FIELDS)
  kwSocketsDebugTargetContext() = default;
  // A target never dials out.
  Keel::kwResult connect(const char* host) override;
};

}  // namespace DebugLink
