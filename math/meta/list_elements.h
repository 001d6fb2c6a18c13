#pragma once

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/pool_ids.h"

// The class step of a math list: the list replaces its inherited "_data"
// field by a memory-reference field of the same name, offset and properties
// whose elements are the generic field of kind E (aligned to `alignment`
// bytes; -1: the element kind's own), destructed with the list. The parent's
// field is left as it was.

namespace Math {

template <class X, class E, int alignment>
void kwOverrideListElements(Core::kwMetaObject* meta) {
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

}  // namespace Math
