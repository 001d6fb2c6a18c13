#pragma once

#include <cstdint>

#include "core/io/storage_object.h"
#include "core/object/containers/memory_block.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// One file of the memory device: a named block of memory (_memory).
//
// The size is held in the block's 27 bits, so an entry stays below
// kwMemoryEntryLimit bytes. Memory the entry does not own (the caller's,
// bit 31 of the block's word) is never freed; the file over it may shrink
// (a write-only open empties it) and grow again up to the size the caller
// gave (`_callerSize`), never past it. Owned memory lives in the pool the
// device grows it in and goes with the entry.
//
// The path is the name inherited from kwNamedObject.

namespace Core {

class kwMemoryPool;

constexpr uint32_t kwMemoryEntryLimit = 1u << 27;

#define KW_FIELDS_kwMemoryStorageEntry(F)       \
  F(_memory, kwMemoryRefMetaField, kwDestruct()) \
  F(_readOnly, kwBoolMetaField, kwDefault(true))

class kwMemoryStorageEntry : public kwNamedStorageObject {
  KW_CLASS_VIA(kwMemoryStorageEntry, kwNamedObject, kwNamedStorageObject, KW_FIELDS_kwMemoryStorageEntry)
  kwMemoryStorageEntry() = default;
  ~kwMemoryStorageEntry() override;

  // Grows the file to `size` bytes, new bytes zeroed: owned memory in `pool`
  // when it has none yet, else in the pool that holds it; caller memory
  // within the caller's block. 1 when memory is short, past the caller's
  // block or past the limit.
  int grow(uint32_t size, kwMemoryPool* pool);
  // Empties the file: owned memory goes back to its pool; caller memory
  // stays the entry's, with nothing in it.
  void truncate();
  // Points the entry at the caller's memory (not owned); 1 past the limit.
  int setCallerMemory(void* data, uint32_t size);

  void* getData() const { return _memory.getData(); }
  uint32_t getSize() const { return static_cast<uint32_t>(_memory.getSize()); }
  bool ownsMemory() const { return _memory.isOwned(); }

  // Registered fields, in order.
  kwMemory _memory;
  bool _readOnly = true;

  uint32_t _callerSize = 0;  // not registered: size of the caller's block, 0 for owned memory
};

}  // namespace Core
