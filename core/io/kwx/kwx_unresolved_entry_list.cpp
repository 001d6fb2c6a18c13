#include "core/io/kwx/kwx_unresolved_entry_list.h"

#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_context.h"

namespace Core {

namespace {

// Replaces the inherited "_data" by a memory-reference field of unresolved
// entries: same name, offset and properties, the record's compound kind as
// element kind, destructed with the list. The record's members are raw
// references (nothing counted), so the field is not counted either.
void overrideUnresolvedEntryElements(kwMetaObject* meta) {
  kwMetaField* inherited = meta->getMetaFieldByName("_data");
  kwMetaField* kind = kwKWXUnresolvedEntryMetaField::getGenericMetaFieldSafe();
  if (inherited == nullptr || kind == nullptr) return;
  const int index = meta->getFieldIndex(inherited);
  kwMemoryRefMetaField* field = kwMemoryRefMetaField::instantiateFromPool(kwGetMemoryPool(kwPoolIdMetaData));
  if (field == nullptr) return;
  field->setNameAndOffset(inherited->_fieldName, inherited->_offset, meta);
  field->_properties = inherited->_properties;
  field->_internalIndex = inherited->_internalIndex;
  field->setElementKind(kind);
  field->_destruct = true;
  field->_refCounted = false;
  meta->replaceMetaField(index, field, &kwKWXUnresolvedEntryList::_dataMetaField);
  field->release();
}

}  // namespace

KW_REGISTER_CLASS(kwKWXUnresolvedEntryList, KW_NO_FIELDS, kwClassStep{&overrideUnresolvedEntryElements})

}  // namespace Core
