/*
 * Checks that an object's reference count, flag bits and pool index can each change without
 * disturbing the count, using objects on the stack.
 */
#include <gtest/gtest.h>

#include "core/object/meta/object.h"

namespace {

// The override only increments the caller's int, which must outlive the object.
struct CountingObject : Core::kwObject {
  int* released;
  explicit CountingObject(int* r) : released(r) {}
  void userRelease() override { ++*released; }
};

TEST(ObjectHeader, FreshObjectHasOneReferenceAndPoolIndexZero) {
  int released = 0;
  CountingObject o(&released);
  EXPECT_EQ(o.getCountWord(), 1u);
  EXPECT_EQ(o.getRefCount(), 1u);
  EXPECT_EQ(o.getPoolIndex(), 0u);
}

TEST(ObjectHeader, HandleAndNotPooledBitsLeaveTheCountAlone) {
  int released = 0;
  CountingObject o(&released);
  Core::kwObjectAddRef(&o);
  o.setCountBits(Core::kwObjectHasHandleBit | Core::kwObjectNotPooledBit);
  EXPECT_EQ(o.getRefCount(), 2u);
  EXPECT_TRUE(o.hasHandle());
  EXPECT_TRUE(o.isNotPooled());
  o.clearCountBits(Core::kwObjectHasHandleBit);
  EXPECT_FALSE(o.hasHandle());
  EXPECT_EQ(o.getRefCount(), 2u);
  // 513 is 512 + 1 and needs ten bits, so a narrower index field would lose its top bit.
  o.setPoolIndexBits(513);
  EXPECT_EQ(o.getPoolIndex(), 513u);
  EXPECT_EQ(o.getRefCount(), 2u);
}

}  // namespace
