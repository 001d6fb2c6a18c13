#include <cstring>

#include "core/object/containers/hash_tables.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"

// Registration of kwHashTable and the named tables.
//
// A named table replaces the inherited "_values" and then "_keys" field by a
// new memory-reference field with the inherited one's name, offset and
// properties, whose element kind is the generic field of the table's key or
// value kind (kElementKinds), destructed with the table, and not counted on
// the side that holds no references. The parent's fields stay as they were.

namespace Core {

namespace {

// The generic field of an element kind, registering the kind first. A kind
// missing from this table is taken from the registered prototypes by name;
// when none is registered the table keeps the raw-byte element kind
// (reported).
kwMetaField* elementKind(const char* kindName) {
  struct Known {
    const char* name;
    kwMetaField* (*generic)();
  };
  static const Known known[] = {
      {"kwIntMetaField", &kwIntMetaField::getGenericMetaFieldSafe},
      {"kwUnsignedIntMetaField", &kwUnsignedIntMetaField::getGenericMetaFieldSafe},
      {"kwUnsignedCharMetaField", &kwUnsignedCharMetaField::getGenericMetaFieldSafe},
      {"kwStringMetaField", &kwStringMetaField::getGenericMetaFieldSafe},
      {"kwObjectRefMetaField", &kwObjectRefMetaField::getGenericMetaFieldSafe},
      {"kwRawRefMetaField", &kwRawRefMetaField::getGenericMetaFieldSafe},
      {"kwUnsignedLongMetaField", &kwUnsignedLongMetaField::getGenericMetaFieldSafe},
      {"kwNameMetaField", &kwNameMetaField::getGenericMetaFieldSafe},
      {"kwHandleMetaField", &kwHandleMetaField::getGenericMetaFieldSafe},
  };
  for (const Known& k : known) {
    if (std::strcmp(k.name, kindName) == 0) return k.generic();
  }
  return kwFindMetaFieldPrototype(kindName);
}

void replaceElementField(kwMetaObject* meta, const char* fieldName, const char* kindName, bool counted,
                         kwMetaField** cell) {
  kwMetaField* inherited = meta->getMetaFieldByName(fieldName);
  if (inherited == nullptr) return;
  kwMetaField* kind = elementKind(kindName);
  if (kind == nullptr) {
    KW_REPORT_BREAK(kwReportWarning("HashTable: %s keeps raw-byte %s: the kind %s is not registered.",
                                    meta->getName().c_str(), fieldName, kindName));
    return;
  }
  kwReplaceElementField(meta, fieldName, kind, counted, cell);
}

template <class X>
void overrideTableElements(kwMetaObject* meta) {
  constexpr kwHashTableElementKinds kinds = X::kElementKinds;
  replaceElementField(meta, "_values", kinds.valueKind, kinds.valueRefCounted, &X::_valuesMetaField);
  replaceElementField(meta, "_keys", kinds.keyKind, kinds.keyRefCounted, &X::_keysMetaField);
}

}  // namespace

KW_REGISTER_CLASS(kwHashTable, KW_FIELDS_kwHashTable)

#define KW_REGISTER_NAMED_TABLE(Name) KW_REGISTER_CLASS(Name, KW_NO_FIELDS, kwClassStep{&overrideTableElements<Name>})
KW_REGISTER_NAMED_TABLE(kwIntIntHashTable)
KW_REGISTER_NAMED_TABLE(kwIntIntPassThroughHashTable)
KW_REGISTER_NAMED_TABLE(kwUnsignedIntStringHashTable)
KW_REGISTER_NAMED_TABLE(kwStringIntHashTable)
KW_REGISTER_NAMED_TABLE(kwStringInsensitiveIntHashTable)
KW_REGISTER_NAMED_TABLE(kwStringObjectHashTable)
KW_REGISTER_NAMED_TABLE(kwStringStringHashTable)
KW_REGISTER_NAMED_TABLE(kwNonRefStringObjectHashTable)
KW_REGISTER_NAMED_TABLE(kwStringInsensitiveNonRefObjectHashTable)
KW_REGISTER_NAMED_TABLE(kwNameNonRefObjectHashTable)
KW_REGISTER_NAMED_TABLE(kwHandleObjectHashTable)
KW_REGISTER_NAMED_TABLE(kwNamespaceHashHandleTable)
KW_REGISTER_NAMED_TABLE(kwObjectHandleTable)
KW_REGISTER_NAMED_TABLE(kwObjectSaverTable)
#undef KW_REGISTER_NAMED_TABLE

KW_REGISTER_CLASS(kwObjectLoaderTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwReferenceResolverSet, KW_NO_FIELDS)

}  // namespace Core
