#include "core/object/fields/value_kinds.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/field_settings.h"

namespace Core {

KW_REGISTER_CLASS(kwBoolMetaField, KW_NO_FIELDS, kwBootstrapClass{})
KW_REGISTER_CLASS(kwIntMetaField, KW_NO_FIELDS, kwBootstrapClass{})
KW_REGISTER_CLASS(kwShortMetaField, KW_NO_FIELDS, kwBootstrapClass{})
KW_REGISTER_CLASS(kwUnsignedShortMetaField, KW_NO_FIELDS, kwBootstrapClass{})
KW_REGISTER_CLASS(kwStructMetaField, KW_FIELDS_kwStructMetaField, kwBootstrapClass{})

void kwStructMetaField::instantiateValue(kwObject* obj) {
  if (_cppConstructor != nullptr) _cppConstructor(valueIn(obj));
}

void kwStructMetaField::destructField(kwObject* obj) {
  if (_cppDestructor != nullptr) _cppDestructor(valueIn(obj));
}

void kwStructMetaField::constructField(kwObject* obj) {
  if (_cppConstructor == nullptr) {
    kwMetaField::constructField(obj);
    return;
  }
  if (_cppDestructor != nullptr) _cppDestructor(valueIn(obj));
  _cppConstructor(valueIn(obj));
}

}  // namespace Core
