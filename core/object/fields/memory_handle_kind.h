#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/handles/memory_handle.h"

// The memory-handle kind: a field that holds a kwMemoryHandle, a counted
// handle on a movable, lockable block whose elements are of `_memType`.
//
// Host form: one kwMemoryHandle (one native pointer); one pointer word in
// platform files. Raw form: one signed 32-bit word, the index of the
// block's memory entry in the file's directory, -1 for a null handle (a
// block that is not in the directory is reported and saved as -1). A single
// handle has no text form; arrays print the "Reference[ %d ]" lines of the
// reference kinds.
//
// The block is read only while locked (shared: copying, comparing and
// saving only read it).

namespace Core {

extern const kwKindLayout kwMemoryHandleLayout;

#define KW_FIELDS_kwMemoryRefHandleMetaField(F) \
  F(_memType, kwObjectRefMetaField, kwRefersTo<kwMetaField>(), kwNotCounted(), kwDeepCopy{1})

class kwMemoryRefHandleMetaField : public kwRefMetaField {
  KW_FIELD_KIND(kwMemoryRefHandleMetaField, kwRefMetaField, KW_FIELDS_kwMemoryRefHandleMetaField)
  kwMemoryRefHandleMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return &kwMemoryHandleLayout; }
  void constructField(kwObject* obj) override;
  void resetField(kwObject* obj) override;
  void destructField(kwObject* obj) override;
  void copyValueDeep(kwObject* destination, const kwObject* source) override;
  void copyValueShared(kwObject* destination, const kwObject* source) override;
  void copyValueClone(kwObject* destination, const kwObject* source) override;
  int addValueToDirectory(void* value, kwDirectory* directory) override;
  bool isEqual1(const kwObject* a, const kwObject* b) override;
  bool isEqual2(const kwObject* a, const kwObject* b) override;
  bool isEqual3(const kwObject* a, const kwObject* b) override;
  int writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) override;
  int readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) override;
  int parseValue(void*, const char*, kwDirectory*) override { return 0; }
  void valueToString(kwStringRef& out, const void*, kwDirectory*) override { out = kwStringRef(); }

  // The element kind (registration: the generic field of a kind).
  void setElementKind(kwMetaField* kind) { _memType = kind; }
  kwMemoryHandle* handleIn(kwObject* obj) const { return reinterpret_cast<kwMemoryHandle*>(valueIn(obj)); }
  const kwMemoryHandle* handleIn(const kwObject* obj) const {
    return reinterpret_cast<const kwMemoryHandle*>(valueIn(obj));
  }

  kwMetaField* _memType = nullptr;  // element kind, not counted

 private:
  bool equalBlocks(const kwObject* a, const kwObject* b);
};

}  // namespace Core
