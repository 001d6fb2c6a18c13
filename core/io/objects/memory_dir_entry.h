#pragma once

#include "core/io/objects/dir_entry.h"

// kwMemoryDirEntry: the entry of a memory block that a memory-reference or
// vector field holds (arrays of numbers, vertex data, lists of references).
// It knows the element kind (`_memType`, a registered prototype, and its
// position `_memTypeIndex` in the file's kind table), the element count,
// the alignment and the pool of the block.
//
// Element size: the kind's raw size, limited to `_memTypeSize` unless the
// kind is the handle kind. Files of version 10 and older with
// `_memTypeSize` -1 stored the element count in bytes.
//
// In the file the block's bytes are followed by padding to a multiple of 4.
// Reading and writing the bytes go through the in-file directory's block
// operations (readBlock / writeBlock), which own the chunk buffering.

namespace Core {

class kwMetaField;

#define KW_FIELDS_kwMemoryDirEntry(F)                                                              \
  F(_elementCount, kwIntMetaField)                                                                 \
  F(_memTypeSize, kwIntMetaField, kwDefault(-1), kwNotPersistent())                               \
  F(_memType, kwObjectRefMetaField, kwRefersTo<kwMetaField>(), kwNotCounted(), kwNotPersistent()) \
  F(_memTypeIndex, kwIntMetaField, kwDefault(-1))                                                  \
  F(_refCounted, kwBoolMetaField, kwDefault(true))                                                 \
  F(_alignment, kwIntMetaField, kwDefault(-1))                                                     \
  F(_memoryPoolHandle, kwIntMetaField, kwDefault(-1))

class kwMemoryDirEntry : public kwDirEntry {
  KW_CLASS(kwMemoryDirEntry, kwDirEntry, KW_FIELDS_kwMemoryDirEntry)
  kwMemoryDirEntry() = default;
  // `_memType` starts as the generic char kind.
  void userInstantiate(bool fromFile) override;

  // `_memType`, `_memTypeSize` (the field's size) and `_memTypeIndex` (the
  // position of the field's kind among the registered prototypes); a null
  // field only clears `_memType`.
  void setMemType(kwMetaField* field);
  // The size of one element in the file (see above); 0 without a kind.
  int getElementSize() const;

  // An equal entry of the file's entry pool (kind index, count, counted
  // flag, pool and alignment), else this entry, entered in the pool.
  kwDirEntry* getSharedEntry(kwDirectory* file) override;
  void setMemoryPoolHandle(int id) override { _memoryPoolHandle = id; }
  int getMemoryPoolHandle() const override { return _memoryPoolHandle; }
  // Allocates the block (kind from the file's kind table, old byte counts,
  // alignment, pool); 1 with the file's critical-failure flag on failure.
  int instantiate(kwDirectory* file) override;
  // Converts the read block: byte swap of plain kinds, element resolve of
  // reference, compound, handle and custom-saver kinds.
  int readData(kwDirectory* file) override;
  // Reads the block's bytes (and the padding after them).
  int readMemory(kwDirectory* file) override;
  void finishLoad() override {}
  // Counts the block: one more memory entry and its size rounded up to 4.
  void registerForWrite(kwDirectory* file) override;
  // Writes the block's bytes (elements of reference-like kinds one at a
  // time through the kind) and the padding.
  int writeMemory(kwDirectory* file) override;
  int getSize() const override { return _elementCount * _memTypeSize; }
  void dump() override;

  int _elementCount = 0;
  int _memTypeSize = -1;
  kwMetaField* _memType = nullptr;  // not counted
  int _memTypeIndex = -1;
  int _alignment = -1;
  int _memoryPoolHandle = -1;
  bool _refCounted = true;
};

}  // namespace Core
