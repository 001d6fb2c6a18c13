/*
 * Checks list classes whose inherited "_data" field is registered again with their own element
 * kind, first by reading the field's metadata and then by using the lists. The metadata decides
 * whether a list counts references to what it holds, so the later tests watch a pool's reference
 * count and copied records for the matching behaviour.
 */
#include <gtest/gtest.h>

#include "core/io/kwx/kwx_unresolved_entry_list.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool_handle_pool.h"
#include "core/runtime/memory/memory_pool_lists.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// The cast is unchecked and a missing field comes back as null, so callers test the pointer and
// then the field's meta before they trust the type.
kwMemoryRefMetaField* dataField(kwMetaObject* meta) {
  return static_cast<kwMemoryRefMetaField*>(meta->getMetaFieldByName("_data"));
}

TEST(PoolTables, ListsReRegisterTheirDataWithTheirElementKind) {
  struct Case {
    kwMetaObject* meta;
    kwMetaField* element;
    bool counted;
  };
  // The first two lists both hold object references, yet only the handle table counts them; the
  // handle pool's pointers do not keep a pool alive.
  const Case cases[] = {
      {kwPoolHandleTable::getClassMetaSafe(), kwObjectRefMetaField::getGenericMetaFieldSafe(), true},
      {kwMemoryPoolHandlePool::getClassMetaSafe(), kwObjectRefMetaField::getGenericMetaFieldSafe(), false},
      {kwKWXUnresolvedEntryList::getClassMetaSafe(), kwKWXUnresolvedEntryMetaField::getGenericMetaFieldSafe(), false},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.meta, nullptr);
    kwMemoryRefMetaField* field = dataField(c.meta);
    ASSERT_NE(field, nullptr) << c.meta->_name.c_str();
    EXPECT_EQ(field->getMeta(), kwMemoryRefMetaField::getClassMetaSafe()) << c.meta->_name.c_str();
    EXPECT_EQ(field->_memType, c.element) << c.meta->_name.c_str();
    EXPECT_EQ(field->_refCounted, c.counted) << c.meta->_name.c_str();
    EXPECT_TRUE(field->_destruct) << c.meta->_name.c_str();
    // The parent's field is left as it was.
    EXPECT_NE(dataField(c.meta->getParent()), field) << c.meta->_name.c_str();
  }
  EXPECT_EQ(kwPoolHandleTable::_dataMetaField, dataField(kwPoolHandleTable::getClassMetaSafe()));
}

TEST(PoolTables, PoolHandleTableCountsItsPoolsAndHandlePoolDoesNot) {
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdDebug);
  ASSERT_NE(pool, nullptr);
  // The pool is shared with the rest of the process, so its count is compared with this starting
  // value rather than with a fixed number.
  const uint32_t before = pool->getRefCount();

  auto* table = static_cast<kwPoolHandleTable*>(kwPoolHandleTable::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->append(pool), 0);
  EXPECT_EQ(table->getAt(0), pool);
  EXPECT_EQ(pool->getRefCount(), before + 1);
  // Releasing the table destroys its elements, which gives back the reference that append took.
  table->release();
  EXPECT_EQ(pool->getRefCount(), before);

  auto* handles =
      static_cast<kwMemoryPoolHandlePool*>(kwMemoryPoolHandlePool::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(handles, nullptr);
  // An empty free list is marked by the end value, since no handle exists before setCapacity.
  EXPECT_EQ(handles->_freeHandle, kwHandlePoolEnd);
  ASSERT_EQ(handles->setCapacity(4), 0);
  const int h = handles->takeHandle();
  ASSERT_EQ(h, 0);
  (*handles)[h] = pool;
  EXPECT_TRUE(handles->isInUse(h));
  // The slot was filled by plain assignment and nothing was counted, so the pool must outlive its
  // entry here.
  EXPECT_EQ(pool->getRefCount(), before);
  handles->giveHandle(h);
  EXPECT_FALSE(handles->isInUse(h));
  EXPECT_EQ((*handles)[h], pool);  // a handle given back keeps its pointer
  handles->release();
  EXPECT_EQ(pool->getRefCount(), before);
}

TEST(PoolTables, UnresolvedEntryListHoldsRecordsByValue) {
  auto* list =
      static_cast<kwKWXUnresolvedEntryList*>(kwKWXUnresolvedEntryList::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(list, nullptr);
  kwKWXUnresolvedEntry entry;
  entry._index = 7;
  entry._reference = "scene.tree";
  entry._flags = kwKWXEntryUnresolvedFlag;
  ASSERT_EQ(list->append(entry), 0);
  // The same local record goes in twice; the list holds two copies, and the second is read back
  // below. The text itself is not duplicated by this test's literal, which outlives the list.
  ASSERT_EQ(list->append(entry), 0);
  ASSERT_EQ(list->getCount(), 2);
  EXPECT_EQ(list->getData()[1]._index, 7);
  EXPECT_STREQ(list->getData()[1]._reference, "scene.tree");
  EXPECT_EQ(list->getData()[1]._flags, kwKWXEntryUnresolvedFlag);
  list->release();
}

}  // namespace
