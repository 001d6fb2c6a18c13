#pragma once

#include <cstdint>
#include <cstring>

#include "core/object/containers/memory_block.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"

// One framed debug-link message, the queue of them, and the callbacks
// through which the tool's changes reach engine code.
//
// Frame on the wire (the header as it travels, 8 bytes, little-endian):
//   [0..3] kind (signed 32-bit)   [4..7] payload length (signed 32-bit)
// followed by the payload. The two words are read and written byte by byte,
// so the header never depends on the host's byte order.

namespace Core {
class kwMetaField;
class kwMetaObject;
}  // namespace Core

namespace Mirabel {

// Little-endian 32-bit words, byte by byte.
inline int32_t readWord(const uint8_t* p) {
  const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return static_cast<int32_t>(v);
}
inline void writeWord(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

constexpr int kHeaderSize = 8;

#define KW_FIELDS_kwMirabelMessage(F)                                                            \
  F(_header, ::Core::kwUnsignedCharArrayMetaField, ::Core::kwNum{8})                              \
  F(_msgData, ::Core::kwMemoryRefMetaField, ::Core::kwElementsOf<::Core::kwUnsignedCharMetaField>(), \
    ::Core::kwDestruct())                                                                        \
  F(_missingBytes, ::Core::kwIntMetaField)                                                        \
  F(_connectionID, ::Core::kwUnsignedIntMetaField)

class kwMirabelMessage : public Core::kwObject {
  KW_CLASS(kwMirabelMessage, Core::kwObject, KW_FIELDS_kwMirabelMessage)
  kwMirabelMessage() = default;

  int32_t getKind() const { return readWord(_header); }
  void setKind(int32_t kind) { writeWord(_header, kind); }
  int32_t getLength() const { return readWord(_header + 4); }
  void setLength(int32_t length) { writeWord(_header + 4, length); }

  // A payload block of length bytes plus one NUL after them (so that a text
  // payload always ends inside its block); a length of 0 or below frees the
  // block. A small payload lives in the message itself (the block then
  // refers to the message's own bytes, which it does not own), a larger one
  // in a block of the message's pool. False when the pool gives no memory.
  bool allocatePayload(int32_t length);
  // The same, keeping the block when it already holds length + 1 bytes (a
  // message used again).
  bool reservePayload(int32_t length) {
    if (length > 0 && _msgData.getSize() >= static_cast<size_t>(length) + 1) {
      getPayload()[length] = 0;
      return true;
    }
    return allocatePayload(length);
  }
  void freePayload() { _msgData.release(); }
  uint8_t* getPayload() const { return static_cast<uint8_t*>(_msgData.getData()); }
  // Bytes of pool memory the payload block holds (0 for a payload kept in
  // the message itself).
  size_t getBlockBytes() const { return _msgData.isOwned() ? _msgData.getSize() : 0; }

  // Payloads of up to kInlinePayloadBytes - 1 bytes (and their NUL) are
  // kept in the message: a message is then one allocation of two cache
  // lines, and posting or framing it touches nothing else.
  static constexpr size_t kInlinePayloadBytes = 80;

  uint8_t _header[8] = {};  // kind, length: as they travel
  Core::kwMemory _msgData;  // the payload (plus a NUL); none for length 0
  int32_t _missingBytes = 0;  // bytes still to come while partly moved
  uint32_t _connectionID = 0;  // carried, never read
  uint8_t _inline[kInlinePayloadBytes];  // not reflected: small payloads, through _msgData
};
static_assert(sizeof(kwMirabelMessage) <= 128, "a message with a small payload fits in two cache lines");

// First in, first out.
class kwMirabelMessageQueue : public Core::kwTObjectList<kwMirabelMessage> {
  KW_CLASS_VIA(kwMirabelMessageQueue, Core::kwObjectList, Core::kwTObjectList<kwMirabelMessage>, KW_NO_FIELDS)
  explicit kwMirabelMessageQueue(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwMirabelMessage>(pool) {}
  // The first message with a reference added for the caller, removed from
  // the queue; null when empty.
  kwMirabelMessage* popFront();
  // Releases the first n messages and moves the rest to the front (one
  // move for all n).
  void dropFront(int n);
  // Removes the first n slots, which the caller emptied (null), and moves
  // the rest to the front.
  void dropEmptyFront(int n);
  // Appends message, taking the caller's reference over; false (nothing
  // taken) when the list cannot grow.
  bool push(kwMirabelMessage* message) {
    if (_count >= _capacity && reserve(_count + 1) != 0) return false;
    getData()[_count++] = message;
    return true;
  }
};

// Event kinds of kwMirabelCallbackArgs.
enum kwMirabelEvent : int {
  kMirabelEventBeforeFieldChange = 0,
  kMirabelEventBeforeItemRemoved = 1,
  kMirabelEventBeforeObjectCreated = 2,
  kMirabelEventBeforeObjectDestroyed = 3,
  kMirabelEventFieldChanged = 4,
  kMirabelEventItemRemoved = 5,
  kMirabelEventObjectCreated = 6,
  kMirabelEventObjectDestroyed = 7,
  kMirabelEventSpawn = 8,
};

struct kwMirabelCallbackArgs {
  bool handled = false;  // set by a callback to veto a "before" event
  int kind = 0;
  Core::kwObject* object = nullptr;
  const char* objectNamespace = nullptr;
  const char* objectName = nullptr;
  const char* text = "";
  Core::kwMetaField* field = nullptr;
  Core::kwMetaObject* meta = nullptr;
};

class kwMirabelBaseCallback : public Core::kwObject {
  KW_CLASS(kwMirabelBaseCallback, Core::kwObject, KW_NO_FIELDS)
  kwMirabelBaseCallback() = default;
  virtual void operator()(kwMirabelCallbackArgs* args);
};

// A callback calling a function of an object. The function is kept as a
// plain function pointer beside the object (a member-function pointer has
// no fixed size across compilers): the thunk casts the object back.
template <class T>
class kwTMirabelCallback : public kwMirabelBaseCallback {
 public:
  using Function = void (*)(T* object, kwMirabelCallbackArgs* args);
  explicit kwTMirabelCallback(Core::kwNoInit tag) : kwMirabelBaseCallback(tag) {}
  kwTMirabelCallback() = default;
  void set(T* object, Function function) {
    _object = object;
    _function = function;
  }
  void operator()(kwMirabelCallbackArgs* args) override {
    if (_object != nullptr && _function != nullptr) _function(_object, args);
  }

  T* _object = nullptr;         // not counted
  Function _function = nullptr;
};

class kwMirabelBaseCallbackList : public Core::kwTObjectList<kwMirabelBaseCallback> {
  KW_CLASS_VIA(kwMirabelBaseCallbackList, Core::kwObjectList, Core::kwTObjectList<kwMirabelBaseCallback>,
               KW_NO_FIELDS)
  explicit kwMirabelBaseCallbackList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwMirabelBaseCallback>(pool) {}
};

}  // namespace Mirabel
