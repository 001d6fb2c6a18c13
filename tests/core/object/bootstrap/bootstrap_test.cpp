#include <gtest/gtest.h>

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/text/string_pool.h"
#include "tests/support/tracking_test_pool.h"

// The object model before the object system is active: no environment here,
// each test sets up what it needs (ctest runs every case in its own process).

using namespace Core;

namespace {

struct Released : kwObject {
  int* calls;
  explicit Released(int* c) : calls(c) {}
  void userRelease() override { ++*calls; }
  void userDeallocateFields() override { *calls += 100; }
};

TEST(Bootstrap, InactiveDestructionCallsUserReleaseAndFreesTheMemory) {
  TrackingTestPool pool;
  ASSERT_FALSE(kwIsObjectSystemActive());
  void* memory = pool.allocate(sizeof(Released));
  int calls = 0;
  auto* object = new (memory) Released(&calls);
  object->setPoolIndexBits(static_cast<uint32_t>(pool.getPoolIndexValue()));
  EXPECT_STREQ(object->getTypeName(), "<uninitialized>");
  object->release();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pool.liveBlocks(), 0u);
}

TEST(Bootstrap, KindInstantiatesWithoutItsMetaUntilActiveThenRegisters) {
  TrackingTestPool pool;
  // The memory context's default string pool holds the pools' names: it is
  // put back at the end rather than freed.
  kwStringPool* previous = kwStringPool::getExistingDefaultPool();
  kwObjectAddRef(previous);
  kwStringPool* strings = kwStringPool::create(&pool);
  strings->initialize();
  kwStringPool::setDefaultPool(strings);

  kwIntMetaField* field = kwIntMetaField::instantiateFromPool(&pool);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(kwIntMetaField::_classMeta, nullptr);
  EXPECT_EQ(field->getMeta(), nullptr);
  EXPECT_EQ(field->_properties & kwFieldDefaultedBitsMask, kwFieldDefaultProperties);
  EXPECT_EQ(field->getTypeSize(), 4);
  EXPECT_EQ(kwGetMetaObjectCount(), -1);
  EXPECT_EQ(kwFindMetaObject("kwObject"), nullptr);
  field->release();

  ASSERT_EQ(kwMetaRegistry::init(), 0);
  EXPECT_TRUE(kwIsObjectSystemActive());
  EXPECT_EQ(kwMetaRegistry::init(), 1);
  field = kwIntMetaField::instantiateFromPool(&pool);
  ASSERT_NE(field, nullptr);
  ASSERT_NE(kwIntMetaField::_classMeta, nullptr);
  EXPECT_EQ(field->getMeta(), kwIntMetaField::_classMeta);
  EXPECT_STREQ(field->getTypeName(), "kwIntMetaField");
  EXPECT_EQ(kwFindMetaObject("kwMetaObject"), kwMetaObject::_classMeta);
  field->release();

  EXPECT_EQ(kwMetaRegistry::shutdown(), 0);
  EXPECT_FALSE(kwIsObjectSystemActive());
  EXPECT_TRUE(kwMetaRegistry::isGone());
  kwStringPool::setDefaultPool(previous);
  kwObjectRelease(previous);
  strings->release();
}

}  // namespace
