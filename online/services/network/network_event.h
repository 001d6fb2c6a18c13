#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/sdk/nhCore/nh_ref_counted.h"

namespace loamfast {

class lfNetworkUserCredentials;
class lfNetworkError;

// Event types.
enum lfNetworkEventType : int32_t {
  LF_EVENT_GENERIC = 1,
  LF_EVENT_CABLE_STATUS = 2,
  LF_EVENT_ERROR = 3,
  LF_EVENT_PLAYER_STATUS = 4,
  LF_EVENT_LSG_STATUS = 6,
  LF_EVENT_LSG_GENERIC = 7,
  LF_EVENT_RICH_PRESENCE = 9,
  LF_EVENT_INSTANT_MESSAGE = 10,
  LF_EVENT_CHAT_CHANNEL_MESSAGE = 11,
  LF_EVENT_LOAMFAST = 10000,
};

// A state change of the online layer, delivered on the next dispatch to
// every handler. Constructors set the type and clear every field; the poster
// fills them in.
class lfNetworkEvent : public nhRefCounted {
 public:
  explicit lfNetworkEvent(int32_t type) : _type(type) {}
  ~lfNetworkEvent() override = default;

  void* _data = nullptr;  // the posting object; set by postEvent, never owned
  int32_t _type;
};

// Type 1: 1 platform network initialised, 2 title configuration finished,
// 5 a lobby connection gave up reconnecting (data: the connection).
class lfNetworkEventGeneric : public lfNetworkEvent {
 public:
  lfNetworkEventGeneric() : lfNetworkEvent(LF_EVENT_GENERIC) {}
  int32_t _code = 0;
};

// Type 2: 1 network reachable, 2 not reachable.
class lfNetworkEventCableStatusUpdate : public lfNetworkEvent {
 public:
  lfNetworkEventCableStatusUpdate() : lfNetworkEvent(LF_EVENT_CABLE_STATUS) {}
  int32_t _status = 0;
};

// Type 3: wraps an error object (counted).
class lfNetworkEventError : public lfNetworkEvent {
 public:
  explicit lfNetworkEventError(lfNetworkError* error);
  ~lfNetworkEventError() override;
  lfNetworkError* _error = nullptr;  // one counted reference
};

// Type 4: 0 the player is signed in and online, 1 not.
class lfNetworkEventPlayerStatusUpdate : public lfNetworkEvent {
 public:
  lfNetworkEventPlayerStatusUpdate() : lfNetworkEvent(LF_EVENT_PLAYER_STATUS) {}
  int32_t _status = 0;
  int32_t _playerIndex = -1;
  uint64_t _userId = 0;
  lfNetworkUserCredentials* _credentials = nullptr;  // not counted, may be null
};

// Base of the lobby events (no type of its own); posted with the
// connection as data.
class lfNetworkEventLSG : public lfNetworkEvent {
 public:
  explicit lfNetworkEventLSG(int32_t type) : lfNetworkEvent(type) {}
  uint64_t _userId = 0;
  nhString _userName;    // empty without lobby credentials
  uint32_t _titleId = 0;  // the connection's lobby title id
};

// Type 6: lobby status 1 lost, 2 auth host resolved, 3 lobby host
// resolved, 6 credentials accepted, 7 connected.
class lfNetworkEventLSGStatusUpdate : public lfNetworkEventLSG {
 public:
  lfNetworkEventLSGStatusUpdate() : lfNetworkEventLSG(LF_EVENT_LSG_STATUS) {}
  int32_t _status = 0;
};

// Type 7: lobby notification codes 1 to 5.
class lfNetworkEventLSGGeneric : public lfNetworkEventLSG {
 public:
  lfNetworkEventLSGGeneric() : lfNetworkEventLSG(LF_EVENT_LSG_GENERIC) {}
  int32_t _code = 0;
};

// A lobby event about another user, with a copy of the notification bytes.
class lfNetworkEventLSGForUser : public lfNetworkEventLSG {
 public:
  explicit lfNetworkEventLSGForUser(int32_t type) : lfNetworkEventLSG(type) {}
  ~lfNetworkEventLSGForUser() override;
  // Copies length bytes (none for a null source or length 0).
  void setData(const void* source, uint32_t length);

  uint64_t _firstId = 0;
  nhString _text;
  uint8_t* _block = nullptr;  // owned
  uint32_t _blockLength = 0;
  uint64_t _secondId = 0;
};

class lfNetworkEventRichPresenceUpdate : public lfNetworkEventLSGForUser {
 public:
  lfNetworkEventRichPresenceUpdate() : lfNetworkEventLSGForUser(LF_EVENT_RICH_PRESENCE) {}
};
class lfNetworkEventInstantMessage : public lfNetworkEventLSGForUser {
 public:
  lfNetworkEventInstantMessage() : lfNetworkEventLSGForUser(LF_EVENT_INSTANT_MESSAGE) {}
};
class lfNetworkEventChatChannelMessage : public lfNetworkEventLSGForUser {
 public:
  lfNetworkEventChatChannelMessage() : lfNetworkEventLSGForUser(LF_EVENT_CHAT_CHANNEL_MESSAGE) {}
};

// Type 10000: a code of the online layer's own, a user id and a text.
class lfLoamfastEvent : public lfNetworkEvent {
 public:
  lfLoamfastEvent() : lfNetworkEvent(LF_EVENT_LOAMFAST) {}
  int32_t _code = 0;
  uint64_t _userId = 0;
  nhString _text;
};

// Base of every receiver of events. Its destructor takes it out of every
// dispatcher at once, so a handler never has to unregister before it dies.
class lfNetworkEventHandler : public nhRefCounted {
 public:
  lfNetworkEventHandler() = default;
  ~lfNetworkEventHandler() override;
  virtual void handleEvent(lfNetworkEvent* event) { (void)event; }
};

}  // namespace loamfast
