#pragma once

#include "core/object/containers/hash_table.h"
#include "core/object/containers/smart_pointer.h"
#include "core/runtime/text/string_ref.h"

// The named hash-table classes: one class per combination of key type,
// value type and traits that the Core uses. Each derives from one
// kwTUHashTable instance, adds no fields and no operations, and has the
// instance size of kwHashTable; it differs only in the element kinds of its
// `_keys` and `_values` fields.
//
// "NonRef" in a name marks the side that holds no reference: in
// kwNonRefStringObjectHashTable the keys are the callers' own texts (not
// copied, not interned); in the NonRefObject classes the values are plain
// object pointers that the table does not count.
//
// First form: declared as typed tables; registration with kwHashTable as
// parent (and the field function that copies `_keys` and `_values` with the
// element kinds below) joins with the field kinds. The name- and
// handle-keyed tables (kwNameNonRefObjectHashTable, kwHandleObjectHashTable,
// kwNamespaceHashHandleTable, kwObjectHandleTable) join with the handle
// records, and kwObjectSaverTable with the object-file savers.

namespace Core {

#define KW_NAMED_HASH_TABLE(Name, K, V, Traits, KeyKind, KeyCounted, ValueKind, ValueCounted) \
  class Name : public kwTUHashTable<K, V, Traits> {                                  \
   public:                                                                           \
    explicit Name(kwMemoryPool* pool = nullptr) : kwTUHashTable<K, V, Traits>(pool) {} \
    kwHashTableElementKinds getElementKinds() const override {                       \
      return {KeyKind, KeyCounted, ValueKind, ValueCounted};                         \
    }                                                                                \
  };

KW_NAMED_HASH_TABLE(kwIntIntHashTable, int, int, kwHashTraits<int>, "kwIntMetaField", true,
                    "kwIntMetaField", true)
KW_NAMED_HASH_TABLE(kwIntIntPassThroughHashTable, int, int, kwHashTraitsPassThrough,
                    "kwIntMetaField", true, "kwIntMetaField", true)
KW_NAMED_HASH_TABLE(kwUnsignedIntStringHashTable, unsigned int, kwStringRef, kwHashTraits<unsigned int>,
                    "kwUnsignedIntMetaField", true, "kwStringMetaField", true)
KW_NAMED_HASH_TABLE(kwStringIntHashTable, kwStringRef, int, kwHashTraits<kwStringRef>,
                    "kwStringMetaField", true, "kwIntMetaField", true)
KW_NAMED_HASH_TABLE(kwStringInsensitiveIntHashTable,
                    kwStringRef, int, kwHashTraitsStringRefCaseInsensitive, "kwStringMetaField", true,
                    "kwIntMetaField", true)
KW_NAMED_HASH_TABLE(kwStringObjectHashTable,
                    kwStringRef, kwSmartPointer<kwObject>, kwHashTraits<kwStringRef>,
                    "kwStringMetaField", true, "kwObjectRefMetaField", true)
KW_NAMED_HASH_TABLE(kwStringStringHashTable, kwStringRef, kwStringRef, kwHashTraits<kwStringRef>,
                    "kwStringMetaField", true, "kwStringMetaField", true)
KW_NAMED_HASH_TABLE(kwNonRefStringObjectHashTable,
                    const char*, kwSmartPointer<kwObject>, kwHashTraits<const char*>,
                    "kwStringMetaField", false, "kwObjectRefMetaField", true)
KW_NAMED_HASH_TABLE(kwStringInsensitiveNonRefObjectHashTable,
                    kwStringRef, kwObject*, kwHashTraitsStringRefCaseInsensitive, "kwStringMetaField",
                    true, "kwObjectRefMetaField", false)

#undef KW_NAMED_HASH_TABLE

// Two more classes over the string-to-object table, adding nothing.
class kwObjectLoaderTable : public kwStringObjectHashTable {
 public:
  explicit kwObjectLoaderTable(kwMemoryPool* pool = nullptr) : kwStringObjectHashTable(pool) {}
};
class kwReferenceResolverSet : public kwStringObjectHashTable {
 public:
  explicit kwReferenceResolverSet(kwMemoryPool* pool = nullptr) : kwStringObjectHashTable(pool) {}
};

// Instances without a class of their own (object-file code): addresses to
// unsigned values and unsigned keys to addresses.
using kwPointerUnsignedHashTable = kwTUHashTable<void*, unsigned int, kwHashTraits<void*>>;
using kwUnsignedPointerHashTable = kwTUHashTable<unsigned int, void*, kwHashTraits<unsigned int>>;

}  // namespace Core
