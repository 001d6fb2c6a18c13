/*
 * Sets up and destroys a class-static variable through its storage field, with `_storageReady`
 * making a repeated set-up, or a teardown without set-up, do nothing.
 */
#include "core/object/fields/static_kind.h"

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/field_settings.h"

namespace Core {

KW_REGISTER_CLASS(kwStaticMetaField, KW_FIELDS_kwStaticMetaField)

void kwStaticMetaField::userInstantiate(bool fromFile) {
  kwMetaField::userInstantiate(fromFile);
  setPersistent(false);
}

void kwStaticMetaField::setupStaticStorage() {
  if (_storageMetaField == nullptr || _staticPointer == nullptr || _storageReady) return;
  kwMetaField* field = _storageMetaField;
  // storage() is the variable's own address, so any other offset would make the field work on
  // memory beside it.
  field->_offset = 0;
  field->setPoolName(kwStringRef("MetaData"));
  field->initializeStorage(storage());
  field->instantiateValue(storage());
  if (!field->ownsConstruction()) field->construct(storage());
  _storageReady = true;
}

void kwStaticMetaField::teardownStaticStorage() {
  if (_storageMetaField == nullptr || _staticPointer == nullptr || !_storageReady) return;
  _storageMetaField->_offset = 0;
  _storageMetaField->destructField(storage());
  _storageMetaField->clearStorage(storage());
  _storageReady = false;
}

void kwStaticMetaField::userRelease() {
  // Without the field passes (object system switched off) the storage field
  // is dropped here.
  if (!kwIsObjectSystemActive()) kwObjectReleaseAndClear(_storageMetaField);
  kwMetaField::userRelease();
}

void kwStaticMetaField::teardown() {
  // Goes before the base teardown because it works through `_storageMetaField`, which must still
  // be held.
  teardownStaticStorage();
  kwMetaField::teardown();
}

}  // namespace Core
