#pragma once

#include "core/object/containers/hash_table.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/meta_registry.h"

// Registration step of a framework hash-table class: its inherited `_keys`
// and `_values` fields take the element kinds the class names in
// kElementKinds, recorded in its own `_keysMetaField` and `_valuesMetaField`
// cells, so that files and reflection read its entries as what they are.
template <class Table>
void kwTypedHashTableElements(Core::kwMetaObject* meta) {
  Core::kwMetaField* key = Core::kwFindMetaFieldPrototype(Table::kElementKinds.keyKind);
  Core::kwMetaField* value = Core::kwFindMetaFieldPrototype(Table::kElementKinds.valueKind);
  if (key != nullptr) {
    Core::kwReplaceElementField(meta, "_keys", key, Table::kElementKinds.keyRefCounted, &Table::_keysMetaField);
  }
  if (value != nullptr) {
    Core::kwReplaceElementField(meta, "_values", value, Table::kElementKinds.valueRefCounted, &Table::_valuesMetaField);
  }
}
