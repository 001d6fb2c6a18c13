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
// Text form: the "Reference[ %d ]" lines of the reference kinds with the
// same numbers as the raw form.
//
// Element references: when the field counts (`_refCounted`) and has an
// element kind, the block's elements hold references (objects, strings,
// handles, blocks); every operation that drops or copies elements lets the
// element kind give up or add exactly those references.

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
  void copyMemoryValues(kwMemoryPool* pool, int bytes, const void* source, void* destination) override;
  int addMemoryToDirectory(kwDirectory* directory, kwMetaField* owner, void* unused, kwMemory* block, int alignment,
                           bool counted) override;
  void copyValueDeep(kwObject* destination, const kwObject* source) override;
  void copyValueClone(kwObject* destination, const kwObject* source) override;
  void dump(kwObject* obj, int depth, const char* indent) override;
  void traverseReferences(kwObject* obj, kwTraversalVisitor visitor, void* data, const kwTraversalChain* chain) override;
  int addValueToDirectory(void* value, kwDirectory* directory) override;
  bool isEqual1(const kwObject* a, const kwObject* b) override;
  bool isEqual2(const kwObject* a, const kwObject* b) override;
  bool isEqual3(const kwObject* a, const kwObject* b) override;
  void swapEndian(void* values, int count) override;
  void arrayToString(kwStringRef& out, const void* values, int count, kwDirectory* context, const char* label,
                     int labelWidth) override;
  int parseArray(const char* text, void* values, int count, kwDirectory* context) override;
  void setParentMeta(kwMetaObject* owner) override;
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
  const kwMemory* blockIn(const kwObject* obj) const { return reinterpret_cast<const kwMemory*>(valueIn(obj)); }
  // Allocates `count` zeroed elements into the field's block in pool.
  int allocateMemory(kwObject* obj, int count, kwMemoryPool* pool);
  // Gives the block room for count elements, keeping the contents: dropped
  // elements give up their references first, new ones take the element
  // kind's default (zeros for reference kinds). 0, or 1 when the block was
  // not resized (it is then as before).
  int resizeMemory(kwObject* obj, unsigned count, kwMemoryPool* pool);
  // count copies of value (zeros for null) from the block's start, at most
  // as many as the block holds; 1 without an element kind.
  int fillMemory(kwObject* obj, const void* value, unsigned count);
  int fillMemoryWithDefault(kwObject* obj, unsigned count);
  // Host bytes of one element (1 without an element kind).
  int getElementBytes() const;
  int getRawSize() override { return isPersistent() ? 4 * getArrayCount() : 0; }
  int writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) override;
  int readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) override;

  int _memSize = 0;                     // bytes to allocate when the field creates its block
  kwMetaField* _memType = nullptr;      // element kind, not counted
  int _memTypeAlignment = -1;           // -1: the element kind's alignment
  kwMetaField* _memTypeRef = nullptr;   // counted: an element kind made for this field alone
  bool _releaseOnCopy = true;
  bool _releaseOnReset = true;

  // The text number of one block: its entry's index, else -2 - the
  // position of its pool in the pool list, else -1 (always -1 without a
  // directory).
  static int blockNumber(const kwMemory* block, kwDirectory* directory);
  // The block of a directory number (as the raw form reads it), for a
  // holder whose elements are of `elementKind` (null: chars). A memory
  // entry goes to one holder of its own element kind; any other claim
  // leaves the block empty and fails the directory's read.
  static void blockOfNumber(kwMemory* block, int n, kwDirectory* directory, const kwMetaField* elementKind);

 protected:
  // Drops the references the block's elements hold (counted fields).
  void removeElementRefs(kwObject* obj, kwMemory* block);
  void copyBlock(kwObject* destination, const kwObject* source, bool clone);
};

// `_num` blocks side by side. Sizes, destruction, traversal, directory
// entries, the raw form and byte swaps cover every block; the other
// operations act on the first block.
class kwMemoryRefArrayMetaField : public kwMemoryRefMetaField {
  KW_ARRAY_KIND_BODY(kwMemoryRefArrayMetaField, kwMemoryRefMetaField)
  int getTypeSize() const override { return static_cast<int>(sizeof(kwMemory)) * getArrayCount(); }
  int getPlatformTypeSize(int platform) const override {
    return 2 * kwGetPlatformPointerSize(platform) * getArrayCount();
  }
  int getElementSize() const override { return static_cast<int>(sizeof(kwMemory)); }
  int getPlatformElementSize(int platform) const override { return 2 * kwGetPlatformPointerSize(platform); }
  void initializeStorage(kwObject* obj) override;
  void destructField(kwObject* obj) override;
  void clearStorage(kwObject* obj) override;
  void traverseReferences(kwObject* obj, kwTraversalVisitor visitor, void* data, const kwTraversalChain* chain) override;
  int addValueToDirectory(void* value, kwDirectory* directory) override;
  int writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) override;
  int readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) override;
  void swapEndian(void* values, int count) override;
};

// Registration step of containers whose elements a subclass fixes: the
// class's inherited field `name` (a memory reference over raw bytes) is
// replaced by a memory-reference field with the inherited one's name,
// offset, properties and index whose elements are `kind` (aligned to
// `alignment` bytes, -1: the kind's own), destructed with the object and
// counted or not; the new field is stored in *cell. The parent keeps its
// field. Nothing happens when the class has no such field or kind is null.
void kwReplaceElementField(kwMetaObject* meta, const char* name, kwMetaField* kind, bool counted, kwMetaField** cell,
                           int alignment = -1);

}  // namespace Core
