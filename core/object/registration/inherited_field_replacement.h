#pragma once

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

// Re-describes an inherited field for one class at run time (class steps
// that need values only known then: the class's own name, a record size, a
// kind made at registration).
//
// The field named `name` among the class's fields is replaced by a new field
// of kind K with the inherited one's name, offset, properties and index,
// made in the metadata pool; `setUp` gives it its settings before it takes
// the inherited one's place (stored into *cell, which may be null). The
// parent keeps its own field. Nothing happens when the class has no such
// field or the new one cannot be made.

namespace Core {

template <class K, class SetUp>
void kwReplaceInheritedField(kwMetaObject* meta, const char* name, kwMetaField** cell, SetUp setUp) {
  kwMetaField* inherited = meta != nullptr ? meta->getMetaFieldByName(name) : nullptr;
  if (inherited == nullptr) return;
  const int index = meta->getFieldIndex(inherited);
  K* field = K::instantiateFromPool(kwGetMemoryPool(kwPoolIdMetaData));
  if (field == nullptr) return;
  field->setNameAndOffset(inherited->_fieldName, inherited->_offset, meta);
  field->_properties = inherited->_properties;
  field->_internalIndex = inherited->_internalIndex;
  setUp(field);
  meta->replaceMetaField(index, field, cell);
  field->release();
}

}  // namespace Core
