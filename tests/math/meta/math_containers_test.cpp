/*
 * Exercises hash tables, pools and lists that hold math types, then a function for normal
 * quantiles. The container tests look at raw storage as well as results, because the state of
 * freed slots and the 16-byte alignment of blocks are part of what is checked. Tables and pools
 * are given a capacity before use, and some tests then exceed it to see that the same rules hold
 * after growth. Lists are also created through their meta objects, in which case the test holds a
 * reference and must release it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/meta_object.h"
#include "math/meta/math_containers.h"
#include "math/meta/math_meta_fields.h"
#include "math/normal_quantile.h"
#include "tests/support/object_system_environment.h"

using namespace Math;

namespace {

bool isIdentity(const kwMatrix44f& m) {
  kwMatrix44f identity;
  identity.makeIdentity();
  // Comparing bytes is stricter than comparing floats: an element of -0 would count as a
  // difference.
  return std::memcmp(&m, &identity, sizeof m) == 0;
}

bool aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == 0; }

TEST(MathContainers, MatrixTableLeavesIdentityInFreedSlots) {
  kwUnsignedIntMatrix44fHashTable table;
  table.activate(8);
  kwMatrix44f m{};
  // Any value unlike the identity will do, so that a slot can read as the identity only if the
  // table wrote it there.
  m.m[0][0] = 7.0f;
  // Keys 3 and 11 share home slot 3; removing 3 moves 11 back.
  ASSERT_TRUE(table.insert(3u, m, 3u));
  // With 8 slots, 11 mod 8 = 3 is taken by key 3, so key 11 goes to slot 4. The last argument is
  // the hash, and passing the key itself makes the home slots easy to work out.
  ASSERT_TRUE(table.insert(11u, m, 11u));
  EXPECT_FALSE(table.insert(0u, m, 0u));  // key 0 marks an empty slot
  EXPECT_TRUE(aligned16(table.getValues()));
  table.remove(3u, 3u);
  EXPECT_TRUE(isIdentity(table.getValues()[4]));  // the slot 11 left
  kwMatrix44f found;
  ASSERT_TRUE(table.lookup(11u, found));
  EXPECT_EQ(found.m[0][0], 7.0f);
  table.remove(11u, 11u);
  // Key 11 had moved back to its home slot, so this removal empties slot 3 instead of slot 4.
  EXPECT_TRUE(isIdentity(table.getValues()[3]));
}

TEST(MathContainers, VectorTableKeepsRemovedValues) {
  kwUnsignedIntVec4fHashTable table;
  table.activate(4);
  EXPECT_TRUE(aligned16(table.getValues()));
  ASSERT_TRUE(table.insert(1u, kwVec4f(1, 2, 3, 4), 1u));
  table.remove(1u, 1u);
  // Unlike the matrix table, this one leaves the old value in the freed slot, so a value found in
  // storage does not prove that its key is present.
  EXPECT_EQ(table.getValues()[1], kwVec4f(1, 2, 3, 4));
  // Growth on insert keeps every entry and the alignment.
  for (unsigned k = 1; k <= 20; ++k) ASSERT_TRUE(table.insert(k, kwVec4f(float(k), 0, 0, 0), k));
  EXPECT_TRUE(aligned16(table.getValues()));
  kwVec4f v;
  ASSERT_TRUE(table.lookup(17u, v));
  EXPECT_EQ(v.x, 17.0f);
}

TEST(MathContainers, ListTableReleasesItsListsWhenCleared) {
  kwUnsignedIntVec4fListHashTable table;
  table.activate(4);
  auto* list = static_cast<kwVec4fList*>(kwVec4fList::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(list, nullptr);
  // The count is read instead of assumed, so the checks below depend only on the change the table
  // makes.
  const uint32_t before = list->getRefCount();
  {
    Core::kwSmartPointer<kwVec4fList> held(list);
    ASSERT_TRUE(table.insert(5u, held, 5u));
  }
  // The reference of held ended with the block, so the one extra reference belongs to the table.
  // Storing a bare pointer without counting it would give just before here.
  EXPECT_EQ(list->getRefCount(), before + 1);
  table.clear();
  EXPECT_EQ(list->getRefCount(), before);
  // Clearing the table dropped only its own reference; the one from createInstance is still held
  // here.
  list->release();
}

TEST(MathContainers, MatrixPoolElementsStartAsIdentities) {
  kwMatrix44fPool pool;
  ASSERT_EQ(pool.setCapacity(3), 0);
  kwMatrix44f* first = pool.allocate();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(aligned16(first));
  EXPECT_TRUE(isIdentity(*first));
  first->m[1][2] = 5.0f;
  pool.resetElement(reinterpret_cast<unsigned char*>(first));
  EXPECT_TRUE(isIdentity(*first));
  // Elements of a grown bucket too.
  for (int i = 0; i < 6; ++i) {
    kwMatrix44f* m = pool.allocate();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(isIdentity(*m));
  }
  EXPECT_FALSE(pool.isObjectPool());
  EXPECT_EQ(pool.deallocateFirstAvailable(false), 1);
}

TEST(MathContainers, VectorPoolAndListBlocksAre16ByteAligned) {
  kwVec4fPool pool;
  ASSERT_EQ(pool.setCapacity(5), 0);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(aligned16(pool.allocate()));
  EXPECT_EQ(pool.deallocateFirstAvailable(true), 1);

  kwVec4fList list;
  // Nine appends with no capacity set beforehand make the list allocate for itself, and the block
  // it ends up with must still be aligned.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(list.append(kwVec4f(float(i), 0, 0, 1)), 0);
  EXPECT_TRUE(aligned16(list.getData()));
  EXPECT_EQ(list[8].x, 8.0f);
}

TEST(MathContainers, RegisteredListsNameTheirElementKinds) {
  const struct {
    Core::kwMetaObject* meta;
    Core::kwMetaField* element;
    int alignment;
  } rows[] = {
      {kwVec3fList::getClassMetaSafe(), kwVec3fMetaField::getGenericMetaFieldSafe(), 4},
      {kwVec4fList::getClassMetaSafe(), kwVec4fMetaField::getGenericMetaFieldSafe(), 16},
      {kwQuaternionfList::getClassMetaSafe(), kwQuaternionfMetaField::getGenericMetaFieldSafe(), 16},
  };
  for (const auto& r : rows) {
    // The cast is unchecked and relies on _data being described by a memory reference field. A
    // missing field stays null through the cast, so the assertion after it still works.
    auto* data = static_cast<Core::kwMemoryRefMetaField*>(r.meta->getMetaFieldByName("_data"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->_memType, r.element);
    EXPECT_EQ(data->resolveAlignment(), r.alignment);
  }
  // An instance made through the meta object gets a 16-byte aligned block.
  auto* list = static_cast<kwVec4fList*>(kwVec4fList::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->append(kwVec4f(1, 2, 3, 4)), 0);
  EXPECT_TRUE(aligned16(list->getData()));
  list->release();
}

TEST(NormalQuantile, KnownValuesAndSymmetry) {
  EXPECT_EQ(kwNormalQuantilef(0.5f), 0.0f);
  const struct {
    float p, x;
  } known[] = {{0.975f, 1.9604f}, {0.025f, -1.9604f}, {0.1f, -1.2817f}, {0.8413447f, 1.0f}};
  // The tolerance has to cover the error of the approximation: the true quantile at 0.975 is
  // 1.95996, already about 4.4e-4 from the listed 1.9604.
  for (const auto& k : known) EXPECT_NEAR(kwNormalQuantilef(k.p), k.x, 5e-4f) << k.p;
  // Dyadic p, so that 1 - p is exact.
  for (int k = 1; k < 64; ++k) {
    const float p = static_cast<float>(k) / 128.0f;
    EXPECT_EQ(kwNormalQuantilef(1.0f - p), -kwNormalQuantilef(p)) << p;
  }
  // Against a bisection inverse of the normal distribution.
  for (float p = 0.001f; p < 1.0f; p += 0.007f) {
    // The expression 0.5 * erfc(-x / sqrt(2)) is the normal distribution function, which rises
    // with x. If its value at mid is below p, the answer lies higher and lo moves up, otherwise hi
    // moves down. A hundred halvings shrink the width of 20 to the limit of double precision.
    double lo = -10, hi = 10;
    for (int i = 0; i < 100; ++i) {
      const double mid = 0.5 * (lo + hi);
      (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
    }
    EXPECT_NEAR(kwNormalQuantilef(p), lo, 4.6e-4) << p;
  }
  // The ends of the range give infinities, and NaN must come out as NaN instead of being caught by
  // a range check.
  EXPECT_EQ(kwNormalQuantilef(0.0f), -INFINITY);
  EXPECT_EQ(kwNormalQuantilef(1.0f), INFINITY);
  EXPECT_TRUE(std::isnan(kwNormalQuantilef(NAN)));
}

}  // namespace
