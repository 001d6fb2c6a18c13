/*
 * Registers the string-to-bool table's class and, as a registration step, replaces the element
 * fields "_keys" and "_values" with ones based on the prototypes that kElementKinds names. A kind
 * whose prototype is not found leaves its field as it was.
 */
#include "devtools/debug/string_bool_hash_table.h"

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"

namespace {

void overrideElements(Core::kwMetaObject* meta) {
  Core::kwMetaField* key = Core::kwFindMetaFieldPrototype(StringBoolHashTable::kElementKinds.keyKind);
  Core::kwMetaField* value = Core::kwFindMetaFieldPrototype(StringBoolHashTable::kElementKinds.valueKind);
  if (key != nullptr) Core::kwReplaceElementField(meta, "_keys", key, true, &StringBoolHashTable::_keysMetaField);
  if (value != nullptr) Core::kwReplaceElementField(meta, "_values", value, true, &StringBoolHashTable::_valuesMetaField);
}

}  // namespace

KW_REGISTER_CLASS(StringBoolHashTable, KW_NO_FIELDS, Core::kwClassStep{&overrideElements})
