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
  kwReplaceElementField(meta, "_data", kwKWXUnresolvedEntryMetaField::getGenericMetaFieldSafe(), false,
                        &kwKWXUnresolvedEntryList::_dataMetaField);
}

}  // namespace

KW_REGISTER_CLASS(kwKWXUnresolvedEntryList, KW_NO_FIELDS, kwClassStep{&overrideUnresolvedEntryElements})

}  // namespace Core
