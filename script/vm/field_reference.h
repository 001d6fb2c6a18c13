#pragma once

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

namespace Core {
class kwMetaField;
}  // namespace Core

// DotNetFieldReference: the target of a field-reference value (the address
// of a field of an engine object). A value holding one is an Object value
// with the script meta of this class and the representation 0x10009 (a
// counted object with the FieldReference bit); reads and writes through it
// go to the field.

namespace DotNet {

class DotNetData;

#define KW_FIELDS_DotNetFieldReference(F)                                            \
  F(_field, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaField>()) \
  F(_target, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObject>())

class DotNetFieldReference : public Core::kwObject {
  KW_CLASS(DotNetFieldReference, Core::kwObject, KW_FIELDS_DotNetFieldReference)
  DotNetFieldReference() = default;

  // A reference to field of target made in the script pool, stored in out
  // as a field-reference value. Null (out the null object) when it cannot
  // be made.
  static DotNetFieldReference* create(DotNetData& out, Core::kwObject* target, Core::kwMetaField* field);

  Core::kwMetaField* _field = nullptr;  // counted: the field
  Core::kwObject* _target = nullptr;    // counted: the object that holds the field
};

}  // namespace DotNet
