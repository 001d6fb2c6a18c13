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
// First form: storage (binding, capacity, release of counted elements);
// copies, raw and text forms arrive with the vector kinds.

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

  // Element set-up of registration code: flags bit 0 keeps a counted
  // reference to the element kind, bit 1 makes the elements counted.
  void setElementType(int argument, kwMetaObject* elementClass, int flags) override;
  void setElementMetaField(int argument, kwMetaField* element, int flags) override;
  bool hasElementType() override { return true; }
  kwObject* getElementType() override;

  int getElementBytes() const;
  bool hasObjectElements() const;
  int resolveAlignment();
  kwVectorBase* vectorIn(kwObject* obj) const { return reinterpret_cast<kwVectorBase*>(valueIn(obj)); }

  kwMetaField* _memType = nullptr;        // element kind, not counted
  kwMetaField* _memTypeRef = nullptr;     // counted when the field owns its element kind
  int _memTypeAlignment = -1;             // -1: the element kind's alignment
  kwMetaObject* _elementType = nullptr;   // class of object elements, not counted
  int _initialCapacity = 0;
};

}  // namespace Core
