/*
 * Builds the objects behind script arrays and takes them down again. create allocates storage that
 * the array owns, while wrap points at a field's storage and holds that field's object instead;
 * `_cleanup` tells userRelease which of the two it has to undo. Both hand the new array's first
 * reference to the output value, so the returned pointer is good only while something like that
 * value holds the array.
 */
#include "script/vm/dotnet_array.h"

#include <climits>
#include <cstring>
#include <new>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/string_ref.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/script_memory.h"
#include "script/vm/type_meta_field.h"

namespace DotNet {

KW_REGISTER_CLASS(DotNetArray, KW_FIELDS_DotNetArray)

namespace {

// The item's own kIsArray is masked away, so an array of I4 arrays gets the same word as an array
// of I4; the array's `_type` keeps the full item word.
uint32_t arrayValueWord(uint32_t itemTypeWord) {
  const uint32_t element = itemTypeWord & kTypeMask;
  return element | (element != kElementTypeObject ? kIsSimple : 0u) | kIsArray;
}

DotNetArray* failed(DotNetData& out) {
  out.setObject(nullptr, true);
  return nullptr;
}

}  // namespace

bool DotNetArray::holdsValueSlots(uint32_t itemTypeWord) {
  return (itemTypeWord & kTypeMask) == kElementTypeObject || (itemTypeWord & kIsArray) != 0;
}

int DotNetArray::itemSizeOf(uint32_t itemTypeWord) {
  // This test must come first: an item word of U1 with kIsArray would otherwise give 1 byte
  // instead of a whole slot.
  if (holdsValueSlots(itemTypeWord)) return static_cast<int>(sizeof(DotNetData));
  switch (itemTypeWord & kTypeMask) {
    case kElementTypeBoolean:
    case kElementTypeI1:
    case kElementTypeU1:
      return 1;
    case kElementTypeI2:
    case kElementTypeU2:
      return 2;
    case kElementTypeString:
      return static_cast<int>(sizeof(const char*));
    default:
      return 4;
  }
}

DotNetArray* DotNetArray::create(DotNetData& out, int count, Core::kwMetaObject* itemMeta, uint32_t itemTypeWord,
                                 const void* initial) {
  const int itemSize = itemSizeOf(itemTypeWord);
  // The division keeps the byte size within int range: for 4-byte items the largest count is
  // 536870911.
  if (count < 0 || count > INT_MAX / itemSize) return failed(out);
  DotNetArray* array = instantiateFromPool(getScriptPool());
  if (array == nullptr) return failed(out);
  const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(itemSize);
  void* storage = nullptr;
  if (bytes > 0) {
    storage = array->allocateAlignedInOwnPool(bytes, alignof(DotNetData));
    if (storage == nullptr) {
      // `_cleanup` is still false and `_data` null here, so userRelease finds no items or storage
      // to free.
      array->release();
      return failed(out);
    }
  }
  array->_count = count;
  array->_itemSize = itemSize;
  array->_type = DotNetType(itemMeta, itemTypeWord);
  array->_data = storage;
  array->_cleanup = true;
  if (holdsValueSlots(itemTypeWord)) {
    auto* items = static_cast<DotNetData*>(storage);
    const auto* values = static_cast<const DotNetData*>(initial);
    for (int i = 0; i < count; ++i) {
      DotNetData* item = ::new (items + i) DotNetData();
      // An item without an initial value stays a null object, not a void value.
      item->_type = DotNetType(Core::kwObject::_classMeta, kObjectTypeWord);
      if (values != nullptr) *item = values[i];
    }
  } else if (bytes > 0) {
    if (initial != nullptr) {
      std::memcpy(storage, initial, bytes);
    } else {
      // Zero bytes make string items null pointers, which userRelease skips.
      std::memset(storage, 0, bytes);
    }
  }
  out.adoptOwned(DotNetType(nullptr, arrayValueWord(itemTypeWord)), reinterpret_cast<uintptr_t>(array), kCountedObject);
  return array;
}

DotNetArray* DotNetArray::wrap(DotNetData& out, Core::kwObject* owner, void* storage, int count,
                               uint32_t itemElementType) {
  DotNetArray* array = instantiateFromPool(getScriptPool());
  if (array == nullptr) return failed(out);
  const uint32_t itemWord = (itemElementType & kTypeMask) | kIsSimple;
  array->_count = count > 0 ? count : 0;
  array->_itemSize = itemSizeOf(itemWord);
  array->_type = DotNetType(nullptr, itemWord);
  array->_data = storage;
  array->_cleanup = false;
  Core::kwObjectAddRef(owner);
  array->_owner = owner;
  out.adoptOwned(DotNetType(nullptr, itemWord | kIsArray), reinterpret_cast<uintptr_t>(array), kCountedObject);
  return array;
}

void DotNetArray::userRelease() {
  if (_cleanup && _data != nullptr) {
    if (holdsValueSlots(_type._flags)) {
      auto* items = static_cast<DotNetData*>(_data);
      for (int i = 0; i < _count; ++i) items[i].release();
    } else if ((_type._flags & kTypeMask) == kElementTypeString) {
      auto* items = static_cast<const char**>(_data);
      for (int i = 0; i < _count; ++i) {
        const char* text = items[i];
        // The slot is cleared before its reference goes, so it never points at text that may be
        // gone.
        items[i] = nullptr;
        if (text != nullptr) {
          Core::kwStringPoolEntry* entry = Core::kwStringPool::entryOf(text);
          Core::kwStringRef::releaseData(entry->block, entry);
        }
      }
    }
    // The items live in this storage, so they had to be released first. It goes back to the
    // array's own pool, where create took it from.
    Core::kwMemoryPool* pool = getMemoryPool();
    if (pool != nullptr) pool->free(_data);
    _data = nullptr;
  }
  Core::kwObjectReleaseAndClear(_owner);
  Core::kwObject::userRelease();
}

}  // namespace DotNet
