#pragma once

#include <cstdint>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/hash_table.h"
#include "core/object/containers/hash_traits.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/compound_kind.h"
#include "core/object/containers/memory_block.h"
#include "render/scene/scene_nodes.h"
#include "render/scene/traversal.h"

// The scene graph's typed containers: object pools of its classes, data
// lists of command functions and memory blocks, and hash tables keyed by
// integers; and the meta-field kind of the traversal node properties.
//
// Object pools build their elements in place (through the pool's type
// override class when one is set); freeing the first releasable element
// takes, searching from after the last one freed, an element that only the
// pool references (count 1, or count 2 with a handle when the caller
// allows it).

namespace Sg {

#define KW_SG_OBJECT_POOL(Name, Element)                                                   \
  class Name : public ::Core::kwTPool<Element> {                                           \
    KW_CLASS_VIA(Name, ::Core::kwPool, ::Core::kwTPool<Element>, KW_NO_FIELDS)             \
    explicit Name(::Core::kwMemoryPool* pool = nullptr) : ::Core::kwTPool<Element>(pool) {} \
  };

KW_SG_OBJECT_POOL(kwTraversalInstancePool, kwTraversalInstance)
KW_SG_OBJECT_POOL(kwGeometryPool, kwGeometry)

// Plain-element lists; `_data` is re-described for the class at
// registration. Releasing the fields empties a list; before a write the
// capacity is trimmed to the count.
#define KW_SG_DATA_LIST(Name, T)                                                         \
  class Name : public ::Core::kwTDataList<T> {                                           \
    KW_CLASS_VIA(Name, ::Core::kwDataList, ::Core::kwTDataList<T>, KW_NO_FIELDS)         \
    explicit Name(::Core::kwMemoryPool* pool = nullptr) : ::Core::kwTDataList<T>(pool) {} \
    inline static ::Core::kwMetaField* _dataMetaField = nullptr;                         \
  };

// Registration step of a list of plain pointers: `_data` holds raw
// references, never counted.
void kwReplaceScenePointerListElements(Core::kwMetaObject* meta, Core::kwMetaField** cell);
template <class X>
void kwScenePointerListElements(Core::kwMetaObject* meta) {
  kwReplaceScenePointerListElements(meta, &X::_dataMetaField);
}

// One recorded-command function per element.
KW_SG_DATA_LIST(kwTraversalCmdFunctionList, kwTraversalCmdFunction)
// Memory blocks by address (not owned).
KW_SG_DATA_LIST(kwMemoryRefList, Core::kwMemory*)

#undef KW_SG_DATA_LIST

// Unsigned int keys hashed by the 32-bit integer mix; 0 marks a free slot.
struct kwUnsignedIntMixHashTraits : Core::kwHashTraits<unsigned int> {
  static unsigned hash(const unsigned& key) { return Core::kwHashUInt32(key); }
};

#define KW_SG_HASH_TABLE_CLASS(Name, K, V, Traits, KeyKind, KeyCounted, ValueKind, ValueCounted)                    \
  class Name : public ::Core::kwTUHashTable<K, V, Traits> {                                                    \
    using kwTableBase = ::Core::kwTUHashTable<K, V, Traits>;                                                   \
    KW_CLASS_VIA(Name, ::Core::kwHashTable, kwTableBase, KW_NO_FIELDS)                                         \
   public:                                                                                                     \
    using kwKey = K;                                                                                           \
    using kwValue = V;                                                                                         \
    explicit Name(::Core::kwMemoryPool* pool = nullptr) : kwTableBase(pool) {}                                 \
    static constexpr ::Core::kwHashTableElementKinds kElementKinds{KeyKind, KeyCounted, ValueKind, ValueCounted}; \
    ::Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }                 \
    static unsigned hashKey(const kwKey& key) { return Traits::hash(key); }                                        \
    bool insert(const kwKey& key, const kwValue& value) {                                                      \
      return kwTableBase::insert(key, value, Traits::hash(key));                                               \
    }                                                                                                          \
    bool remove(const kwKey& key) { return kwTableBase::remove(key, Traits::hash(key)); }                          \
    using kwTableBase::insert;                                                                                 \
    using kwTableBase::remove;                                                                                 \
    inline static ::Core::kwMetaField* _valuesMetaField = nullptr;                                             \
    inline static ::Core::kwMetaField* _keysMetaField = nullptr;                                               \
  };

// Registration step of a named table: "_values" and "_keys" re-described
// with its element kinds.
void kwReplaceSceneTableElements(Core::kwMetaObject* meta, const Core::kwHashTableElementKinds& kinds,
                                 Core::kwMetaField** values, Core::kwMetaField** keys);
template <class X>
void kwSceneTableElements(Core::kwMetaObject* meta) {
  kwReplaceSceneTableElements(meta, X::kElementKinds, &X::_valuesMetaField, &X::_keysMetaField);
}

// 64-bit keys (a free slot's key has every byte 0xFA; 0 is an ordinary
// key), hashed by the 64-to-32-bit mix; raw pointer values, not counted
// and not cleared.
KW_SG_HASH_TABLE_CLASS(kwUnsignedLongRawRefHashTable, unsigned long long, void*, Core::kwHashTraits<unsigned long long>,
                 "kwUnsignedLongMetaField", false, "kwRawRefMetaField", false)
// Unsigned int keys (0 free) to counted groups, cleared to null.
KW_SG_HASH_TABLE_CLASS(kwUnsignedIntGroupRefHashTable, unsigned int, Core::kwSmartPointer<kwGroup>,
                 kwUnsignedIntMixHashTraits, "kwUnsignedIntMetaField", false, "kwObjectRefMetaField", true)


// The traversal node-properties record as a reflected value: `_nodeId`
// (int), `_parentId` (int), `_traversalPriority` (short), `_cpuFunction`
// (an opaque pointer-sized value). The traversal classes describe their
// node-properties fields with it.
class kwTraversalNodePropertiesMetaField : public Core::kwCompoundMetaField {
  KW_FIELD_KIND(kwTraversalNodePropertiesMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
  kwTraversalNodePropertiesMetaField() = default;
  int getTypeSize() const override { return static_cast<int>(sizeof(kwTraversalNodeProperties)); }
  // The members are listed when an instance is made.
  void userInstantiate(bool fromFile) override;
};

}  // namespace Sg
