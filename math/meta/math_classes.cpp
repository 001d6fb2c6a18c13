// Registration of the math library's reflected classes, in one place: the
// ray and the lists of math values. The meta-field kinds register in
// math_meta_fields.cpp, the enums in math_enums.cpp.

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/meta/math_containers.h"
#include "math/meta/math_meta_fields.h"
#include "math/ray.h"

namespace Math {

using Core::kwClassStep;
using Core::kwDefault;

namespace {

// A list replaces its inherited "_data" field by a memory-reference field of
// the same name, offset and properties whose elements are the generic field
// of kind E (aligned to `alignment` bytes; -1: the element kind's own),
// destructed with the list. The parent's field is left as it was.
template <class X, class E, int alignment>
void overrideListElements(Core::kwMetaObject* meta) {
  Core::kwMetaField* inherited = meta->getMetaFieldByName("_data");
  if (inherited == nullptr) return;
  const int index = meta->getFieldIndex(inherited);
  auto* field = Core::kwMemoryRefMetaField::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdMetaData));
  if (field == nullptr) return;
  field->setNameAndOffset(inherited->_fieldName, inherited->_offset, meta);
  field->_properties = inherited->_properties;
  field->_internalIndex = inherited->_internalIndex;
  field->setElementKind(E::getGenericMetaFieldSafe());
  field->_memTypeAlignment = alignment;
  field->_destruct = true;
  meta->replaceMetaField(index, field, &X::_dataMetaField);
  field->release();
}

}  // namespace

KW_REGISTER_CLASS(kwRay, KW_FIELDS_kwRay)
KW_REGISTER_CLASS(kwVec3fList, KW_NO_FIELDS, kwClassStep{&overrideListElements<kwVec3fList, kwVec3fMetaField, -1>})
KW_REGISTER_CLASS(kwVec4fList, KW_NO_FIELDS, kwClassStep{&overrideListElements<kwVec4fList, kwVec4fMetaField, 16>})
KW_REGISTER_CLASS(kwQuaternionfList, KW_NO_FIELDS,
                  kwClassStep{&overrideListElements<kwQuaternionfList, kwQuaternionfMetaField, -1>})

}  // namespace Math
