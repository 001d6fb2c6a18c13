/*
 * Checks pools whose elements are reflected objects built in the pool's own storage. Setting the
 * capacity constructs the elements, and allocate then hands them out. A full pool with automatic
 * reference counting first looks for an element that nobody but the pool holds, and grows when
 * there is none. A type override changes the class and layout of the elements, so it is set before
 * the capacity.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

#define KW_FIELDS_PoolItem(F) F(_value, kwIntMetaField, kwDefault(5))
class PoolItem : public kwObject {
  KW_CLASS(PoolItem, kwObject, KW_FIELDS_PoolItem)
  void userRelease() override { ++releases; }
  int32_t _value;
  // Shared with WidePoolItem, which inherits the hook, so a test that reads it starts by setting
  // it to 0.
  static inline int releases = 0;
};

// Larger and more strictly aligned than PoolItem, so elements laid out for the base class would
// not fit it.
class alignas(16) WidePoolItem : public PoolItem {
  KW_CLASS(WidePoolItem, PoolItem, KW_NO_FIELDS)
  char _extra[20];
};

}  // namespace

KW_REGISTER_CLASS(PoolItem, KW_FIELDS_PoolItem)
KW_REGISTER_CLASS(WidePoolItem, KW_NO_FIELDS)

namespace {

kwMemoryPool* testPool() { return ObjectSystemEnvironment::pool; }

TEST(ObjectPool, EveryElementIsAnObjectHeldByThePool) {
  PoolItem::releases = 0;
  {
    kwTPool<PoolItem> items(testPool());
    EXPECT_TRUE(items.isObjectPool());
    EXPECT_EQ(items._elementSize, kwPoolElementSize(static_cast<unsigned>(PoolItem::getClassMetaSafe()->getInstanceSize()),
                                                    PoolItem::getClassMetaSafe()->_requiredAlignment));
    ASSERT_EQ(items.setCapacity(3), 0);
    for (int i = 0; i < 3; ++i) {
      PoolItem* item = items.get(i);
      EXPECT_EQ(item->getMeta(), PoolItem::getClassMetaSafe());
      // The one reference is the pool's own and exists before anything is allocated.
      EXPECT_EQ(item->getRefCount(), 1u);
      EXPECT_TRUE(item->isNotPooled());
      EXPECT_EQ(item->_value, 5);
    }
  }
  EXPECT_EQ(PoolItem::releases, 3);  // each element destroyed once, in place
}

TEST(ObjectPool, FullPoolReclaimsElementsNobodyElseHolds) {
  kwTPool<PoolItem> items(testPool());
  items._autoRefCount = true;
  items._resetMode = true;
  ASSERT_EQ(items.setCapacity(2), 0);
  PoolItem* a = items.allocate();
  PoolItem* b = items.allocate();
  ASSERT_EQ(a, items.get(0));
  ASSERT_EQ(b, items.get(1));
  // A value other than the default 5, so that a reset of the reclaimed element can be seen.
  b->_value = 9;

  // Full: the search starts after the last reclaimed position (0), at 1.
  PoolItem* c = items.allocate();
  EXPECT_EQ(c, b);
  EXPECT_EQ(items._lastAutoDeallocated, 1u);
  EXPECT_EQ(c->_value, 5);  // reset mode reconstructs the fields
  EXPECT_EQ(items._capacity, 2u);

  // An element that a smart pointer holds is skipped.
  kwSmartPointer<PoolItem> holdC(c);
  // b now has two references, the pool's and holdC's. The search starts after position 1, wraps
  // round to 0 and finds a, which only the pool holds.
  PoolItem* d = items.allocate();
  EXPECT_EQ(d, a);
  EXPECT_EQ(items._lastAutoDeallocated, 0u);
  kwSmartPointer<PoolItem> holdD(d);

  // Nothing to reclaim: the pool grows instead.
  PoolItem* e = items.allocate();
  EXPECT_EQ(e, items.get(2));
  // The first 2 elements stay where they are and a new bucket adds 4.
  EXPECT_EQ(items._capacity, 6u);
  EXPECT_EQ(c->getRefCount(), 2u);
}

TEST(ObjectPool, TypeOverrideSetsTheElementLayout) {
  kwTPool<PoolItem> items(testPool());
  kwMetaObject* wide = WidePoolItem::getClassMetaSafe();
  ASSERT_NE(wide, nullptr);
  // The registry's list and name table hold the meta; the pool adds one.
  const uint32_t registered = wide->getRefCount();
  items.setTypeOverride(wide);
  EXPECT_EQ(wide->getRefCount(), registered + 1);
  EXPECT_EQ(items._elementAlignment, 16u);
  EXPECT_EQ(items._elementSize % 16, 0u);
  EXPECT_GE(items._elementSize, static_cast<unsigned>(wide->getInstanceSize()));
  ASSERT_EQ(items.setCapacity(3), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(items.get(i)->getMeta(), wide);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(items.get(i)) % 16, 0u);
  }
  // The elements go while the override is still set, since they were built as WidePoolItem; after
  // that the pool can give up its reference to the meta.
  items.setCapacity(0);
  items.setTypeOverride(nullptr);
  EXPECT_EQ(wide->getRefCount(), registered);
}

}  // namespace
