#pragma once

#include <cstdint>

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/vm/dotnet_type.h"

namespace Core {
class kwMetaObject;
}  // namespace Core

// DotNetArray: the object behind every script array value.
//
// Items by the element type of the item type word:
//   Boolean, I1, U1      1 byte
//   I2, U2               2 bytes
//   String               one pointer to interned text (8 bytes here), one
//                        counted reference per non-null item
//   Object               a whole value slot (sizeof(DotNetData)), each with
//                        its own representation
//   every other type     4 bytes (raw numbers)
// An item type that is itself an array (kIsArray) holds array references,
// so its items are value slots like those of Object.
//
// An array that owns its storage (`_cleanup`) releases its string or value
// items and frees the storage when it is released. An array made over an
// engine field (readField of an array kind) owns nothing: its items are the
// field's storage, and it keeps the object that holds the field alive while
// it lives (`_owner`), so the storage cannot go away under it.

namespace DotNet {

class DotNetData;
class DotNetTypeMetaField;

#define KW_FIELDS_DotNetArray(F)                     \
  F(_count, ::Core::kwIntMetaField)                  \
  F(_itemSize, ::Core::kwIntMetaField)               \
  F(_type, ::DotNet::DotNetTypeMetaField)            \
  F(_data, ::Core::kwRawRefMetaField, ::Core::kwNotPersistent()) \
  F(_cleanup, ::Core::kwBoolMetaField)

class DotNetArray : public Core::kwObject {
  KW_CLASS(DotNetArray, Core::kwObject, KW_FIELDS_DotNetArray)
  DotNetArray() = default;

  // Creates an array of count items in the script pool and stores it in out
  // (counted; type word = item element type | kIsSimple unless Object |
  // kIsArray, no meta). Items: copied as raw bytes from initial (an array of
  // items of the item size; String items are taken over with their
  // references), or zero; Object items are null object values, each
  // assigned from initial (an array of values) when given. Returns the
  // array; null (out the null object) for a negative count or when memory
  // runs out.
  static DotNetArray* create(DotNetData& out, int count, Core::kwMetaObject* itemMeta, uint32_t itemTypeWord,
                             const void* initial);
  // An array over count items of storage that belongs to owner (an engine
  // field), stored in out (counted). The array keeps owner alive and frees
  // nothing.
  static DotNetArray* wrap(DotNetData& out, Core::kwObject* owner, void* storage, int count, uint32_t itemElementType);
  // Bytes per item of an item type word.
  static int itemSizeOf(uint32_t itemTypeWord);
  // True when the items of this type word are value slots.
  static bool holdsValueSlots(uint32_t itemTypeWord);

  // Releases the items and frees the storage when the array owns them.
  void userRelease() override;

  int32_t getCount() const { return _count; }
  void* getItem(int index) const { return static_cast<uint8_t*>(_data) + static_cast<ptrdiff_t>(index) * _itemSize; }

  int32_t _count = 0;         // number of items
  int32_t _itemSize = 0;      // bytes per item
  DotNetType _type;           // the item type
  void* _data = nullptr;      // the item storage
  bool _cleanup = false;      // the array owns _data and its items
  Core::kwObject* _owner = nullptr;  // counted: the object whose field _data is (wrapped arrays)
};

}  // namespace DotNet
