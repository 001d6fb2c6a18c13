#pragma once

#include <cstdint>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/result.h"
#include "core/runtime/text/string_ref.h"
#include "script/debugger/link/debug_link_context.h"
#include "script/debugger/link/mirabel_message.h"

// The live-edit communicator: the game's end of the debug link. It owns a
// target context, listens for the tool, frames outgoing messages into a
// fixed send buffer, reassembles incoming frames from reads split anywhere,
// hands each complete frame to its message handler, sends a keep-alive
// after silence and re-sends the fields of the objects the tool watches.
//
// Frames whose length is below 0 or above _maxFrameLength are reported and
// reset the link; nothing is allocated for them. Time is read through a
// kwLinkClock (the engine timer unless a test gives another).
//
// Settings (read when the communicator is made, "DebugLink" element):
//   @bindAddress      listening address (default "127.0.0.1")
//   @maxFrameLength   largest accepted payload in bytes (default 16 MiB)
//   @handshakeTimeout seconds the debugger's handshake waits (default 10)
//   @groupMessageLimit, @groupByteLimit  the most messages (4096) and payload
//                     bytes (4 MiB) one message group holds back; past them
//                     the group is dropped and the link reset
// A bind address that is no IPv4 address is reported once, when the
// settings are read.
//
// Main thread only.

namespace DotNet {

class kwDotNetMessageHandler;

// Seconds on a wrap-aware 32-bit timer (see kwTimeArithmetic).
class kwLinkClock {
 public:
  virtual ~kwLinkClock() = default;
  virtual float nowSeconds() = 0;
};
// The engine timer's clock.
kwLinkClock* getEngineLinkClock();

constexpr int kLinkBufferSize = 8192;
constexpr int32_t kDefaultMaxFrameLength = 16 * 1024 * 1024;

#define KW_FIELDS_kwDotNetCommunicatorBase(F)                                                                 \
  F(_messageHandler, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDotNetMessageHandler>())    \
  F(_active, ::Core::kwBoolMetaField)                                                                         \
  F(_port, ::Core::kwIntMetaField, ::Core::kwDefault(7263))                                                   \
  F(_messageLogging, ::Core::kwBoolMetaField)                                                                 \
  F(_sendFragment, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Mirabel::kwMirabelMessage>())           \
  F(_isRecvHeaderFragged, ::Core::kwBoolMetaField)                                                            \
  F(_isRecvDataFragged, ::Core::kwBoolMetaField)                                                              \
  F(_recvFragment, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Mirabel::kwMirabelMessage>())           \
  F(_outbox, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Mirabel::kwMirabelMessageQueue>(),            \
    ::Core::kwConstruct())                                                                                    \
  F(_outgoingBytes, ::Core::kwIntMetaField)                                                                   \
  F(_linkContext, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DebugLink::kwDebugTargetContext>())      \
  F(_lastCommTime, ::Core::kwFloatMetaField)                                                                  \
  F(_lastUpdateTime, ::Core::kwFloatMetaField)                                                                \
  F(_lastFrameActive, ::Core::kwBoolMetaField)                                                                \
  F(_blocking, ::Core::kwBoolMetaField)                                                                       \
  F(_objectUpdateInterval, ::Core::kwFloatMetaField, ::Core::kwDefault(2.0f))                                 \
  F(_checkDisconnectInterval, ::Core::kwFloatMetaField, ::Core::kwDefault(2.0f))

class kwDotNetCommunicatorBase : public Core::kwObject {
  KW_CLASS(kwDotNetCommunicatorBase, Core::kwObject, KW_FIELDS_kwDotNetCommunicatorBase)
  kwDotNetCommunicatorBase() = default;

  virtual void update();
  virtual void onConnected();
  virtual void resetLink();
  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  // Queues one message (payload copied; zeros when payload is null).
  // kFailure and nothing queued without a connected link.
  Keel::kwResult postMessage(int kind, const void* payload, int length);
  // Posts ns "^" name "^" type (the class name when typeName is empty).
  Keel::kwResult sendObjectMessage(int kind, Core::kwObject* object, const char* typeName);
  Keel::kwResult sendObjectCreated(Core::kwObject* object, const char* typeName);
  Keel::kwResult sendObjectFields(Core::kwObject* object);
  Keel::kwResult sendField(Core::kwObject* object, const char* fieldName);

  // Appends n received bytes (any split) to the frames being reassembled.
  void receiveBytes(const uint8_t* data, int n);
  void flushOutbox();
  void sendFocusedObjects();

  bool isConnected() const { return _linkContext != nullptr && _linkContext->_connected; }
  // Messages posted and not yet framed.
  int queuedMessages() const { return _outbox != nullptr ? _outbox->getCount() - _outboxSent : 0; }
  float now() const { return _clock->nowSeconds(); }
  // More than seconds since stamp (wrap-aware)?
  bool elapsed(float stamp, float seconds) const;
  void setClock(kwLinkClock* clock) { _clock = clock != nullptr ? clock : getEngineLinkClock(); }
  // Waits up to seconds for input on a connected link (nested loops only).
  void waitForInput(float seconds);

  kwDotNetMessageHandler* _messageHandler = nullptr;  // counted, made by userInstantiate
  bool _active = false;           // the link context has been made
  int32_t _port = 7263;           // listening port
  bool _messageLogging = false;   // one line per message sent or handled
  Mirabel::kwMirabelMessage* _sendFragment = nullptr;  // counted: partly in the send buffer
  bool _isRecvHeaderFragged = false;
  bool _isRecvDataFragged = false;
  Mirabel::kwMirabelMessage* _recvFragment = nullptr;  // counted: the frame being reassembled
  Mirabel::kwMirabelMessageQueue* _outbox = nullptr;   // counted, made with the object
  int32_t _outgoingBytes = 0;                          // bytes in _outBuffer
  int32_t _outboxSent = 0;  // not reflected: framed messages' emptied slots at the front of _outbox
  DebugLink::kwDebugTargetContext* _linkContext = nullptr;  // counted: the transport
  uint8_t _outBuffer[kLinkBufferSize] = {};
  uint8_t _inBuffer[kLinkBufferSize] = {};
  float _lastCommTime = 0.0f;     // last receive or send attempt
  float _lastUpdateTime = 0.0f;   // last resend of the focused objects
  bool _lastFrameActive = false;  // something arrived during this update
  bool _blocking = false;         // keep servicing inside one update
  float _objectUpdateInterval = 2.0f;
  float _checkDisconnectInterval = 2.0f;

  // Settings (not reflected).
  Core::kwStringRef _bindAddress;  // empty: loopback
  int32_t _maxFrameLength = kDefaultMaxFrameLength;
  float _handshakeTimeout = 10.0f;
  kwLinkClock* _clock = getEngineLinkClock();
  // Sent messages kept for the next posts (a message object and its payload
  // block each time would cost more than the framing).
  // At most kSpareMessages of them, with kSpareBytes of payload blocks.
  std::vector<Mirabel::kwMirabelMessage*> _spare;  // one reference each
  size_t _spareBytes = 0;
  uint32_t _resets = 0;  // resetLink calls so far (a reset ends a stream)
  bool _refusalReported = false;  // the port could not be had, and that was said
  bool _portAnnounced = false;    // port 0 asked: the port the system gave was said
  // Set for the process when a link could not listen on its port.
  static inline bool sListenRefused = false;
  static constexpr size_t kSpareMessages = 8192;
  static constexpr size_t kSpareBytes = 1024 * 1024;

  // The base update: services the link once (a kwDotNetCommunicator's
  // debugger runs it as often as it needs).
  void updateLink();

 private:
  // Once listening on port 0: the port taken, on the engine's plain output.
  void announceBoundPort();
  void deliver(int32_t kind, const uint8_t* payload, int32_t length);
  bool acceptLength(int32_t kind, int32_t length) {
    return (length >= 0 && length <= _maxFrameLength) || rejectLength(kind, length);
  }
  // Reports a bad length and resets the link; false.
  bool rejectLength(int32_t kind, int32_t length);
  void readSettings();
};

}  // namespace DotNet
