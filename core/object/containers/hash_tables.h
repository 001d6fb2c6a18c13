#pragma once

#include "core/object/containers/hash_table.h"
#include "core/object/containers/smart_pointer.h"
#include "core/runtime/text/string_ref.h"
#include "core/object/registration/class_registration_macros.h"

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
// Registered (hash_table_registration.cpp) with kwHashTable as parent: the
// class step replaces the inherited `_values` and `_keys` fields by copies
// naming the element kinds below (kElementKinds), recorded in the class's
// own `_valuesMetaField` and `_keysMetaField` cells.

namespace Core {

#define KW_NAMED_HASH_TABLE(Name, K, V, Traits, KeyKind, KeyCounted, ValueKind, ValueCounted) \
  class Name : public kwTUHashTable<K, V, Traits> {                                  \
    using kwTableBase = kwTUHashTable<K, V, Traits>;                                 \
    KW_CLASS_VIA(Name, kwHashTable, kwTableBase, KW_NO_FIELDS)                       \
   public:                                                                           \
    explicit Name(kwMemoryPool* pool = nullptr) : kwTUHashTable<K, V, Traits>(pool) {} \
    static constexpr kwHashTableElementKinds kElementKinds{KeyKind, KeyCounted, ValueKind, ValueCounted}; \
    kwHashTableElementKinds getElementKinds() const override { return kElementKinds; } \
    inline static ::Core::kwMetaField* _valuesMetaField = nullptr;                   \
    inline static ::Core::kwMetaField* _keysMetaField = nullptr;                     \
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

KW_NAMED_HASH_TABLE(kwNameNonRefObjectHashTable, kwName, kwObject*, kwHashTraits<kwName>, "kwNameMetaField", true,
                    "kwObjectRefMetaField", false)
KW_NAMED_HASH_TABLE(kwHandleObjectHashTable,
                    kwHandle, kwSmartPointer<kwObject>, kwHashTraits<kwHandle>, "kwHandleMetaField", true,
                    "kwObjectRefMetaField", true)
// The handle manager's tables: handle key -> record, object -> record.
KW_NAMED_HASH_TABLE(kwNamespaceHashHandleTable,
                    unsigned long long, kwHandle, kwHashTraits<unsigned long long>, "kwUnsignedLongMetaField",
                    true, "kwHandleMetaField", true)
KW_NAMED_HASH_TABLE(kwObjectHandleTable,
                    kwObject*, kwHandle::Data*, kwHashTraits<kwObject*>, "kwObjectRefMetaField", false,
                    "kwRawRefMetaField", false)

// Savers by file extension. The values are held as kwSmartPointer<kwObject>
// (the layout of kwSmartPointer<kwObjectSaver>), so that the table does not
// need the saver class; readers cast the object to the saver.
KW_NAMED_HASH_TABLE(kwObjectSaverTable, kwStringRef, kwSmartPointer<kwObject>, kwHashTraits<kwStringRef>,
                    "kwStringMetaField", true, "kwObjectRefMetaField", true)

#undef KW_NAMED_HASH_TABLE

// Two more classes over the string-to-object table, adding nothing.
class kwObjectLoaderTable : public kwStringObjectHashTable {
  KW_CLASS(kwObjectLoaderTable, kwStringObjectHashTable, KW_NO_FIELDS)
 public:
  explicit kwObjectLoaderTable(kwMemoryPool* pool = nullptr) : kwStringObjectHashTable(pool) {}
};
class kwReferenceResolverSet : public kwStringObjectHashTable {
  KW_CLASS(kwReferenceResolverSet, kwStringObjectHashTable, KW_NO_FIELDS)
 public:
  explicit kwReferenceResolverSet(kwMemoryPool* pool = nullptr) : kwStringObjectHashTable(pool) {}
};

// Instances without a class of their own (object-file code): addresses to
// unsigned values and unsigned keys to addresses.
using kwPointerUnsignedHashTable = kwTUHashTable<void*, unsigned int, kwHashTraits<void*>>;
using kwUnsignedPointerHashTable = kwTUHashTable<unsigned int, void*, kwHashTraits<unsigned int>>;

}  // namespace Core
