#pragma once

#include <new>
#include <type_traits>

#include "core/object/containers/typed_data_list.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

// The side tables of registration: data lists of small records, one entry
// per meta object or meta field that has the policy. Each list replaces the
// inherited "_data" field by one whose elements are structs of the record's
// size, so the tables are reflected like any list.
// - kwMetaFunctionPairList: (meta, function); the instantiate functions
//   (sorted by meta address, initial capacity 64) and the save-meta
//   functions (sorted, 32).
// - kwMetaObjectPoolNamePairList: (meta, pool name), unsorted.
// - kwInvFuncPairList: (field, invalidate function), capacity 512.
// - kwPoolNamePairList: (field, pool name), capacity 512.
// The tables are made on first use in the MetaData pool and kept until the
// registry shuts down, which gives them back after the last meta object and
// meta field (kwReleaseRegistrationSideTables); each holds its entries in
// order of insertion unless sorted.

namespace Core {

KW_TYPED_DATA_LIST(kwMetaFunctionPairList, kwMetaObject::kwMetaFunctionPair)
KW_TYPED_DATA_LIST(kwMetaObjectPoolNamePairList, kwMetaObject::kwPoolNamePair)
KW_TYPED_DATA_LIST(kwInvFuncPairList, kwMetaField::kwInvFuncPair)
KW_TYPED_DATA_LIST(kwPoolNamePairList, kwMetaField::kwPoolNamePair)

// A side table of capacity entries in the MetaData pool, built with its
// constructor: a policy may be set while the list class itself (or one of
// its parents) is being registered, so making a table never registers
// anything. Null when the pool is missing or full.
template <class List>
List* kwCreateSideTable(int capacity) {
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdMetaData);
  if (pool == nullptr) return nullptr;
  void* memory = pool->allocateSized(sizeof(List), alignof(List));
  if (memory == nullptr) return nullptr;
  List* list = new (memory) List(pool);
  list->setCapacity(capacity);
  return list;
}

// Gives a side table back to the MetaData pool it was made in and clears
// the pointer. Pool names are counted strings: they are dropped first, since the
// list frees its storage without running the records' destructors.
template <class List>
void kwDestroySideTable(List*& table) {
  if (table == nullptr) return;
  using Pair = std::remove_reference_t<decltype((*table)[0])>;
  if constexpr (requires(Pair& pair) { pair.name = kwStringRef(); }) {
    for (int i = 0; i < table->getCount(); ++i) (*table)[i].name = kwStringRef();
  }
  table->~List();
  if (kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdMetaData)) pool->freeSized(table, sizeof(List));
  table = nullptr;
}

// The metas' and the fields' side tables (meta_object.cpp, meta_field.cpp),
// given back when the registry shuts down.
void kwReleaseMetaObjectSideTables();
void kwReleaseMetaFieldSideTables();

}  // namespace Core
