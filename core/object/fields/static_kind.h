#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

// The static kind: describes a class-static variable. The object holds no
// bytes of it (type size 0, never saved: the persistent bit is cleared), so
// constructing, copying or destroying an object leaves the variable alone.
// The variable is addressed through `_storageMetaField`, a meta field of
// the value's kind with offset 0, applied to `_staticPointer` as if that
// were the owning object:
//  - setupStaticStorage (when `_owner` finishes registration): pool name
//    "MetaData", initializeStorage and instantiateValue of the storage
//    field, then its construct operation unless it owns construction;
//  - teardownStaticStorage (when the owner is removed at shut-down):
//    destructField, then clearStorage. Each runs once.

namespace Core {

class kwMetaObject;

#define KW_FIELDS_kwStaticMetaField(F)                                            \
  F(_storageMetaField, kwObjectRefMetaField, kwRefersTo<kwMetaField>())           \
  F(_staticPointer, kwRawRefMetaField)                                            \
  F(_owner, kwObjectRefMetaField, kwRefersTo<kwMetaObject>(), kwNotCounted(),     \
    kwShallowCopy{kwCopyReset}, kwDeepCopy{kwCopyReset})

class kwStaticMetaField : public kwMetaField {
  KW_FIELD_KIND(kwStaticMetaField, kwMetaField, KW_FIELDS_kwStaticMetaField)
  kwStaticMetaField() = default;
  void userInstantiate(bool fromFile) override;
  int getTypeSize() const override { return 0; }
  int getPlatformTypeSize(int) const override { return 0; }
  int getAlignment() override { return getAlignmentByte(); }
  bool getStatic() const override { return true; }
  void constructField(kwObject*) override {}
  void constructFieldCustom(kwObject*) override {}
  void resetField(kwObject*) override {}
  void instantiateValue(kwObject*) override {}
  void destructField(kwObject*) override {}
  void initializeStorage(kwObject*) override {}
  void clearStorage(kwObject*) override {}
  void setDefault(const void*) override {}
  void copyValueDeep(kwObject*, const kwObject*) override {}
  void copyValueShared(kwObject*, const kwObject*) override {}
  void copyValueClone(kwObject*, const kwObject*) override {}
  void copyValueReset(kwObject*, const kwObject*) override {}
  void copyValueSkip(kwObject*, const kwObject*) override {}
  bool ownsConstruction() override { return _storageMetaField != nullptr && _storageMetaField->ownsConstruction(); }
  void teardown() override;
  void userRelease() override;

  // The two operations the static kind adds.
  virtual void setupStaticStorage();
  virtual void teardownStaticStorage();

  kwMetaField* _storageMetaField = nullptr;  // counted; offset 0
  void* _staticPointer = nullptr;            // the variable
  kwMetaObject* _owner = nullptr;            // not counted

 private:
  kwObject* storage() const { return static_cast<kwObject*>(_staticPointer); }
  bool _storageReady = false;
};

// A static field whose storage field is of kind T, both in one pool.
template <class T>
class kwTStaticMetaField {
 public:
  static kwStaticMetaField* instantiateFromPool(kwMemoryPool* pool) {
    kwStaticMetaField* field = kwStaticMetaField::instantiateFromPool(pool);
    if (field == nullptr) return nullptr;
    T* inner = T::instantiateFromPool(pool);
    if (inner == nullptr) {
      field->release();
      return nullptr;
    }
    kwObjectRelease(field->_storageMetaField);
    field->_storageMetaField = inner;  // takes over the creation reference
    return field;
  }
};

// Binds a registered static field to its variable: a storage field of kind
// T whose construct kind is none, so that finishing the registration leaves
// the variable as the program set it (start-up values, objects made before
// their class registered). Used by the field steps of class-wide fields.
template <class T>
void kwBindStaticStorage(kwStaticMetaField* field, void* variable, kwMetaObject* owner) {
  T* storage = T::instantiateFromPool(field->getMemoryPool());
  if (storage == nullptr) return;
  storage->setConstructKind(kwConstructKindNone);
  kwObjectRelease(field->_storageMetaField);
  field->_storageMetaField = storage;  // takes over the creation reference
  field->_staticPointer = variable;
  field->_owner = owner;
}

// The same as a field step (kwFieldStep<kwStaticMetaField>): the class static
// Variable of the class whose meta is in OwnerCell, its storage field of kind
// Kind with the given settings. Code that creates and releases the variable
// itself keeps doing so.
template <auto* Variable, kwMetaObject** OwnerCell, class Kind, class... Settings>
void kwStaticStorage(kwStaticMetaField* field) {
  kwBindStaticStorage<Kind>(field, static_cast<void*>(Variable), *OwnerCell);
  if (field->_staticPointer != static_cast<void*>(Variable)) return;  // no storage field could be made
  [[maybe_unused]] Kind* storage = static_cast<Kind*>(field->_storageMetaField);
  (Settings{}.apply(storage), ...);
}

}  // namespace Core
