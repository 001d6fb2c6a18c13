#pragma once

#include "core/object/containers/vector.h"
#include "core/object/fields/ref_kinds.h"

// The vector kind: the field holds a kwVector (a count and a kwMemory block)
// whose elements are described by another meta field, the element kind.
//
// Host form: 24 bytes here (count, size word, pointer); in another
// platform's files a 32-bit count followed by a memory reference (12 bytes on
// platform 4).
//
// Raw form, 8 bytes: the block's memory-entry reference (the memory
// reference kind's raw form), then the count. Text form of a field: the
// element texts joined by ';' ("1;2;3"); parsing also takes blanks around
// them.
//
// Every operation runs on each of getArrayCount() vectors, so the array kind
// adds only its sizes.

namespace Core {

#define KW_FIELDS_kwVectorMetaField(F)                                                             \
  F(_memType, kwObjectRefMetaField, kwRefersTo<kwMetaField>(), kwNotCounted(), kwDeepCopy{1})    \
  F(_memTypeRef, kwObjectRefMetaField, kwRefersTo<kwMetaField>(), kwDeepCopy{1})                 \
  F(_memTypeAlignment, kwIntMetaField, kwDefault(-1))                                            \
  F(_elementType, kwObjectRefMetaField, kwRefersTo<kwMetaObject>(), kwNotCounted(), kwDeepCopy{1}) \
  F(_initialCapacity, kwIntMetaField, kwNotPersistent())

class kwVectorMetaField : public kwRefMetaField {
  KW_FIELD_KIND(kwVectorMetaField, kwRefMetaField, KW_FIELDS_kwVectorMetaField)
  kwVectorMetaField() = default;
  void userRelease() override;
  // Sizes are computed by the kind, not read from a layout row.
  const kwKindLayout* getKindLayout() const override { return nullptr; }
  int getTypeSize() const override { return static_cast<int>(sizeof(kwVectorBase)); }
  int getPlatformTypeSize(int platform) const override;
  int getAlignment() override { return lazyAlignment(static_cast<int>(alignof(kwVectorBase))); }
  void initializeStorage(kwObject* obj) override;
  void instantiateValue(kwObject* obj) override;
  void constructField(kwObject* obj) override;
  void resetField(kwObject* obj) override { destructField(obj); }
  void destructField(kwObject* obj) override;
  void clearStorage(kwObject* obj) override;
  void clean(kwObject* obj) override;
  void preWrite(kwObject* obj) override;
  int getPlatformAlignment(int platform) override;
  void copyValueDeep(kwObject* destination, const kwObject* source) override;
  void copyValueShared(kwObject* destination, const kwObject* source) override;
  void copyValueClone(kwObject* destination, const kwObject* source) override;
  void dump(kwObject* obj, int depth, const char* indent) override;
  void traverseReferences(kwObject* obj, kwTraversalVisitor visitor, void* data, const kwTraversalChain* chain) override;
  int addValueToDirectory(void* value, kwDirectory* directory) override;
  int compare(const kwObject* a, const kwObject* b) override;
  bool isEqual1(const kwObject* a, const kwObject* b) override;
  bool isEqual2(const kwObject* a, const kwObject* b) override;
  bool isEqual3(const kwObject* a, const kwObject* b) override;
  int getRawSize() override { return isPersistent() ? 8 * getArrayCount() : 0; }
  int writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) override;
  int readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) override;
  void swapEndian(void* values, int count) override;
  int setFieldFromString(kwObject* obj, const char* text, kwDirectory* context) override;
  void getFieldString(kwStringRef& out, const kwObject* obj, kwDirectory* context) override;
  void arrayToString(kwStringRef& out, const void* values, int count, kwDirectory* context, const char* label,
                     int labelWidth) override;
  int parseArray(const char* text, void* values, int count, kwDirectory* context) override;
  void beginElementSetup(int) override {}

  // Element set-up of registration code: flags bit 0 keeps a counted
  // reference to the element kind, bit 1 makes the elements counted.
  void setElementType(int argument, kwMetaObject* elementClass, int flags) override;
  void setElementMetaField(int argument, kwMetaField* element, int flags) override;
  bool hasElementType() override { return true; }
  kwObject* getElementType() override;

  int getElementBytes() const;
  bool hasObjectElements() const;
  int resolveAlignment();
  kwVectorBase* vectorIn(kwObject* obj, int v = 0) const { return reinterpret_cast<kwVectorBase*>(valueIn(obj)) + v; }
  const kwVectorBase* vectorIn(const kwObject* obj, int v = 0) const {
    return reinterpret_cast<const kwVectorBase*>(valueIn(obj)) + v;
  }

  kwMetaField* _memType = nullptr;        // element kind, not counted
  kwMetaField* _memTypeRef = nullptr;     // counted when the field owns its element kind
  int _memTypeAlignment = -1;             // -1: the element kind's alignment
  kwMetaObject* _elementType = nullptr;   // class of object elements, not counted
  int _initialCapacity = 0;

 private:
  void releaseCountedElements(kwVectorBase* vector);
  bool isEqualOne(const kwVectorBase* a, const kwVectorBase* b, int which);
};

// `_num` vectors side by side.
class kwVectorArrayMetaField : public kwVectorMetaField {
  KW_ARRAY_KIND_BODY(kwVectorArrayMetaField, kwVectorMetaField)
  int getTypeSize() const override { return static_cast<int>(sizeof(kwVectorBase)) * getArrayCount(); }
  int getPlatformTypeSize(int platform) const override {
    return kwVectorMetaField::getPlatformTypeSize(platform) * getArrayCount();
  }
  int getElementSize() const override { return static_cast<int>(sizeof(kwVectorBase)); }
  int getPlatformElementSize(int platform) const override { return kwVectorMetaField::getPlatformTypeSize(platform); }
};

}  // namespace Core
