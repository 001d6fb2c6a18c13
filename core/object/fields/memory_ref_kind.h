#pragma once

#include "core/object/containers/memory_block.h"
#include "core/object/fields/ref_kinds.h"

// The memory-reference kind: the field holds a kwMemory, a block of elements
// of one element kind (`_memType`). Every list, hash-table array and pool
// array keeps its storage in such a field.
//
// Host form: the value is a kwMemory (a 32-bit size word and a native
// pointer, 16 bytes here); in another platform's files it is two of that
// platform's pointers (8 on platform 4), aligned to the platform's pointer.
//
// Raw form: one signed 32-bit word per block: the index of the block's
// memory entry in the file's directory, -2 - n for an empty block bound to
// the pool at position n of the directory's pool list, -1 for no block.
//
// First form: storage, allocation and the raw form; resizing, copies and
// the text form are still to come.

namespace Core {

#define KW_FIELDS_kwMemoryRefMetaField(F)                                                       \
  F(_memSize, kwIntMetaField, kwNotPersistent())                                              \
  F(_memType, kwObjectRefMetaField, kwRefersTo<kwMetaField>(), kwNotCounted(), kwDeepCopy{1}) \
  F(_memTypeAlignment, kwIntMetaField, kwDefault(-1), kwShallowCopy{3}, kwDeepCopy{3})        \
  F(_memTypeRef, kwObjectRefMetaField, kwRefersTo<kwMetaField>(), kwDeepCopy{1})              \
  F(_releaseOnCopy, kwBoolMetaField, kwDefault(true))                                         \
  F(_releaseOnReset, kwBoolMetaField, kwDefault(true))

class kwMemoryRefMetaField : public kwRefMetaField {
  KW_FIELD_KIND(kwMemoryRefMetaField, kwRefMetaField, KW_FIELDS_kwMemoryRefMetaField)
  // Construct kind 3 (construction leaves the block as loading or
  // instantiateValue made it) and shallow-copy kind 2 (clone).
  kwMemoryRefMetaField();
  void userRelease() override;
  void onConstructed(bool constructing) override;
  // Sizes are computed by the kind, not read from a layout row.
  const kwKindLayout* getKindLayout() const override { return nullptr; }
  int getTypeSize() const override { return static_cast<int>(sizeof(kwMemory)); }
  int getPlatformTypeSize(int platform) const override { return 2 * kwGetPlatformPointerSize(platform); }
  int getAlignment() override { return lazyAlignment(static_cast<int>(alignof(kwMemory))); }
  int getPlatformAlignment(int platform) override {
    return capPlatformAlignment(kwGetPlatformPointerSize(platform), platform);
  }
  void initializeStorage(kwObject* obj) override;
  void instantiateValue(kwObject* obj) override;
  void destructField(kwObject* obj) override;
  void constructField(kwObject* obj) override;
  void clearStorage(kwObject* obj) override;
  using kwMetaField::setDefault;
  // The default setter of registration code: nothing for null, else the
  // default takes the block's data.
  void setDefault(const kwMemory* block);

  // The element kind (registration: the generic field of a kind).
  void setElementKind(kwMetaField* kind) {
    _memSize = 0;
    _memType = kind;
  }
  // The element alignment, resolved from the element kind on first use.
  int resolveAlignment();
  kwMemory* blockIn(kwObject* obj) const { return reinterpret_cast<kwMemory*>(valueIn(obj)); }
  // Allocates `count` zeroed elements into the field's block in pool.
  int allocateMemory(kwObject* obj, int count, kwMemoryPool* pool);
  int getRawSize() override { return isPersistent() ? 4 : 0; }
  int writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) override;
  int readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) override;

  int _memSize = 0;                     // bytes to allocate when the field creates its block
  kwMetaField* _memType = nullptr;      // element kind, not counted
  int _memTypeAlignment = -1;           // -1: the element kind's alignment
  kwMetaField* _memTypeRef = nullptr;   // counted: an element kind made for this field alone
  bool _releaseOnCopy = true;
  bool _releaseOnReset = true;
};

}  // namespace Core
