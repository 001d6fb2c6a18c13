/*
 * Checks that the pool classes describe their members to the class system, and that pools created
 * through that description give back what they take. One helper compares the fields a class adds
 * to its parent with an expected table, position by position. Another creates, uses and releases
 * an int pool, an object pool and a handle pool. Its test runs it twice: the first run lets
 * metadata that is registered on demand settle, the second must leave block and reference counts
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/handle_pool.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/threads/semaphore.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// The default of 3 shows later that an element handed out by an object pool had its fields
// constructed.
#define KW_FIELDS_Marble(F) F(_colour, kwIntMetaField, kwDefault(3))
class Marble : public kwObject {
  KW_CLASS(Marble, kwObject, KW_FIELDS_Marble)
  int32_t _colour;
};

}  // namespace

KW_REGISTER_CLASS(Marble, KW_FIELDS_Marble)

namespace {

TrackingTestPool* trackingPool() { return ObjectSystemEnvironment::pool; }

// What a registered field must be: its kind, the class it refers to (object
// references), its element kind (memory references), its default and
// whether it goes into files.
struct FieldCase {
  // The members with defaults are ordered so that a plain row can stop after the kind; a row that
  // sets persistent has to spell out those before it.
  const char* name;
  kwMetaObject* kind;
  kwMetaObject* refersTo = nullptr;
  kwMetaField* elements = nullptr;
  // Compared only for fields of the signed int kind; for other kinds the value in the table has no
  // effect.
  int intDefault = 0;
  bool persistent = true;
};

// A class's own fields follow the inherited ones. With 2 inherited fields and 3 cases the total
// must be 5 and the loop reads indices 2, 3 and 4. The class must have a parent. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void expectOwnFields(kwMetaObject* meta, std::initializer_list<FieldCase> cases) {
  ASSERT_NE(meta, nullptr);
  const int first = meta->getParent()->getMetaFieldCount();
  // Has to come before the loop, which takes one field per case and would otherwise run past the
  // end when fields are missing.
  ASSERT_EQ(meta->getMetaFieldCount(), first + static_cast<int>(cases.size())) << meta->_name.c_str();
  // A fresh instance carries the defaults.
  kwObject* fresh = meta->isAbstract() ? nullptr : meta->createInstance(trackingPool());
  int i = first;
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(testing::Message() << meta->_name.c_str() << "." << c.name);
    kwMetaField* field = meta->getMetaField(i++);
    EXPECT_STREQ(field->_fieldName.c_str(), c.name);
    EXPECT_EQ(field->getMeta(), c.kind);
    EXPECT_EQ(field->isPersistent(), c.persistent);
    // The casts choose the checks that suit the field. A field of the wrong kind would skip them
    // unnoticed, but the comparison of the kind above has already failed by then.
    if (auto* ref = dynamic_cast<kwObjectRefMetaField*>(field)) {
      EXPECT_EQ(ref->_metaObject, c.refersTo);
      EXPECT_TRUE(ref->_refCounted);
    }
    if (auto* block = dynamic_cast<kwMemoryRefMetaField*>(field)) {
      EXPECT_EQ(block->_memType, c.elements);
      EXPECT_TRUE(block->_destruct);
    }
    if (fresh != nullptr && c.kind == kwIntMetaField::getClassMetaSafe()) {
      EXPECT_EQ(*reinterpret_cast<const int32_t*>(field->valueIn(fresh)), c.intDefault);
    }
  }
  kwObjectRelease(fresh);
}

TEST(PoolFields, TheFourClassesRegisterTheirFieldsInOrder) {
  kwMetaObject* boolKind = kwBoolMetaField::getClassMetaSafe();
  kwMetaObject* uintKind = kwUnsignedIntMetaField::getClassMetaSafe();
  kwMetaObject* ushortKind = kwUnsignedShortMetaField::getClassMetaSafe();
  kwMetaObject* refKind = kwObjectRefMetaField::getClassMetaSafe();
  kwMetaObject* memKind = kwMemoryRefMetaField::getClassMetaSafe();
  // The rows follow registration order. _dataPool and _lock are the two marked as not persistent,
  // so they stay out of files while the other fields go in.
  expectOwnFields(kwPool::getClassMetaSafe(),
                  {
                      {"_fixed", boolKind},
                      {"_resetMode", boolKind},
                      {"_autoRefCount", boolKind},
                      {"_lastAutoDeallocated", uintKind},
                      {"_capacity", uintKind},
                      {"_peakAllocatedCount", uintKind},
                      {"_bucket", refKind, kwPoolBucket::getClassMetaSafe()},
                      {"_indices", refKind, kwIndexPool::getClassMetaSafe()},
                      {"_dataPool", refKind, kwMemoryPool::getClassMetaSafe(), nullptr, 0, false},
                      {"_elementSize", ushortKind},
                      {"_elementAlignment", ushortKind},
                      {"_lock", refKind, kwSemaphore::getClassMetaSafe(), nullptr, 0, false},
                      {"_typeOverride", refKind, kwMetaObject::getClassMetaSafe()},
                  });
  expectOwnFields(kwPoolBucket::getClassMetaSafe(),
                  {
                      {"_data", memKind, nullptr, kwUnsignedCharMetaField::getGenericMetaFieldSafe()},
                      {"_count", uintKind},
                      {"_next", refKind, kwPoolBucket::getClassMetaSafe()},
                  });
  expectOwnFields(kwIndexPool::getClassMetaSafe(),
                  {
                      {"_data", memKind, nullptr, kwUnsignedIntMetaField::getGenericMetaFieldSafe()},
                      {"_allocatedCount", uintKind},
                  });
  // _freeHandle starts at the end marker and not at 0, so a new pool has an empty free list before
  // any capacity is set.
  expectOwnFields(kwHandlePool::getClassMetaSafe(),
                  {
                      {"_handleList", refKind, kwUnsignedShortList::getClassMetaSafe()},
                      {"_freeHandle", kwIntMetaField::getClassMetaSafe(), nullptr, nullptr, kwHandlePoolEnd},
                  });
  auto* handleList = static_cast<kwObjectRefMetaField*>(kwHandlePool::_handleListMetaField);
  // These two flags make the class system supply the list itself, which is why a handle pool made
  // through its class already has one.
  EXPECT_TRUE(handleList->_construct);
  EXPECT_TRUE(handleList->_reconstruct);
  // Called for its effect: the static field and meta pointers read below are set by registration.
  kwUnsignedIntHandlePool::getClassMetaSafe();
  auto* values = static_cast<kwMemoryRefMetaField*>(kwUnsignedIntHandlePool::_dataMetaField);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values, kwUnsignedIntHandlePool::_classMeta->getMetaFieldByName("_data"));
  EXPECT_EQ(values->_memType, kwUnsignedIntMetaField::getGenericMetaFieldSafe());
  // The typed pools add nothing of their own.
  EXPECT_EQ(kwIntPool::getClassMetaSafe()->getMetaFieldCount(), kwPool::_classMeta->getMetaFieldCount());
  EXPECT_EQ(kwUnsignedIntHandlePool::getClassMetaSafe()->getMetaFieldCount(),
            kwHandlePool::_classMeta->getMetaFieldCount());
}

// Pools made through their class run the field passes both ways: whatever
// the pool took (buckets, bitmap, lock, data pool, type override, handle
// list) is given back exactly once when it goes.
void makeUseAndDropPools(kwMetaObject* override) {
  auto* ints = static_cast<kwIntPool*>(kwIntPool::getClassMetaSafe()->createInstance(trackingPool()));
  ASSERT_NE(ints, nullptr);
  EXPECT_EQ(ints->_elementSize, sizeof(int));
  ASSERT_EQ(ints->setThreadSafe(true), 0);
  // Each bucket after the first matches the capacity so far: 4, 8, 16, 32. The 33rd allocation
  // therefore needs a fifth bucket of 32, and the remaining ones fit into the resulting 64.
  for (int i = 0; i < 40; ++i) ASSERT_NE(ints->allocate(), nullptr);
  EXPECT_EQ(ints->_capacity, 64u);  // buckets 4, 4, 8, 16, 32
  EXPECT_EQ(ints->_dataPool, trackingPool());

  auto* objects = static_cast<kwObjectPool*>(kwObjectPool::getClassMetaSafe()->createInstance(trackingPool()));
  ASSERT_NE(objects, nullptr);
  // Must come before setCapacity, which constructs the elements with the class that is set at that
  // moment.
  objects->setTypeOverride(override);
  ASSERT_EQ(objects->setCapacity(3), 0);
  auto* marble = static_cast<Marble*>(objects->allocate());
  ASSERT_NE(marble, nullptr);
  EXPECT_EQ(marble->getMeta(), override);
  EXPECT_EQ(marble->_colour, 3);

  auto* handles =
      static_cast<kwUnsignedIntHandlePool*>(kwUnsignedIntHandlePool::getClassMetaSafe()->createInstance(trackingPool()));
  ASSERT_NE(handles, nullptr);
  ASSERT_NE(handles->_handleList, nullptr);  // created with the pool
  EXPECT_EQ(handles->_freeHandle, kwHandlePoolEnd);
  ASSERT_EQ(handles->setCapacity(3), 0);
  EXPECT_EQ(handles->takeHandle(), 0);

  // The 40 ints, the marble and handle 0 are still handed out. Releasing a pool has to return
  // their storage as well, so marble must not be used after this.
  kwObjectRelease(ints);
  kwObjectRelease(objects);
  kwObjectRelease(handles);
}

TEST(PoolFields, PoolsMadeThroughTheirClassGiveBackEverythingTheyTook) {
  kwMetaObject* override = Marble::getClassMetaSafe();
  // The first round also registers the classes the pools use on the way
  // (the platform semaphore, the handle list): their metadata stays.
  makeUseAndDropPools(override);
  // The three snapshots are taken after the first round; taken earlier, they would count the
  // lasting metadata as a leak.
  const size_t blocks = trackingPool()->liveBlocks();
  const uint32_t poolRefs = trackingPool()->getRefCount();
  const uint32_t overrideRefs = override->getRefCount();
  makeUseAndDropPools(override);
  // A pool that kept its override would leave this one higher than before; the next two checks do
  // the same for references to the memory pool and for its blocks.
  EXPECT_EQ(override->getRefCount(), overrideRefs);
  EXPECT_EQ(trackingPool()->getRefCount(), poolRefs);
  EXPECT_EQ(trackingPool()->liveBlocks(), blocks);
}

}  // namespace
