#pragma once

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/meta_object.h"

// The class step of a math list: the list replaces its inherited "_data"
// field by a memory-reference field of the same name, offset and properties
// whose elements are the generic field of kind E (aligned to `alignment`
// bytes; -1: the element kind's own), destructed with the list. The parent's
// field is left as it was.

namespace Math {

template <class X, class E, int alignment>
void kwOverrideListElements(Core::kwMetaObject* meta) {
  Core::kwReplaceElementField(meta, "_data", E::getGenericMetaFieldSafe(), true, &X::_dataMetaField, alignment);
}

}  // namespace Math
