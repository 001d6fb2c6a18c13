#pragma once

#include <cstdint>

#include "core/io/storage_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// One file of the memory device: a named block of memory.
//
// The size is held in 27 bits, as in a memory reference, so an entry stays
// below kwMemoryEntryLimit bytes. Memory the entry does not own (the
// caller's) is never freed or grown.
//
// The path is the name inherited from kwNamedObject. First form: the data,
// size and ownership stand in for the registered memory reference
// (_memory) and stay unregistered until the entry holds a kwMemory.

namespace Core {

class kwMemoryPool;

constexpr uint32_t kwMemoryEntryLimit = 1u << 27;

#define KW_FIELDS_kwMemoryStorageEntry(F) F(_readOnly, kwBoolMetaField, kwDefault(true))

class kwMemoryStorageEntry : public kwNamedStorageObject {
  KW_CLASS_VIA(kwMemoryStorageEntry, kwNamedObject, kwNamedStorageObject, KW_FIELDS_kwMemoryStorageEntry)
  kwMemoryStorageEntry() = default;
  ~kwMemoryStorageEntry() override;

  // Grows owned memory to `size` bytes (new bytes zeroed); 1 when memory is
  // short or the size is past the limit.
  int grow(uint32_t size);

  // Registered fields, in order.
  void* _data = nullptr;           // with _size and _owned: the entry's memory
  uint32_t _size = 0;              // bytes, below kwMemoryEntryLimit
  bool _owned = false;             // false: the caller's memory (bit 31 of the size word)
  bool _readOnly = true;
  kwMemoryPool* _memoryPool = nullptr;  // where owned memory lives (null: system heap)
};

}  // namespace Core
