/*
 * Checks vector growth, element order, copying and pool binding, then the sorted-insert helpers
 * that work on a vector. Dropped elements are observed through a type that counts its live copies,
 * and blocks through tracking pools.
 */
#include <gtest/gtest.h>

#include "core/object/containers/sorted_insert.h"
#include "core/object/containers/vector.h"
#include "tests/support/tracking_test_pool.h"

using Core::kwVector;

namespace {

// A counted element: copies add a count, destruction drops one; all-zero
// bytes are the empty value.
struct Counted {
  int* count = nullptr;
  Counted() = default;
  explicit Counted(int* c) : count(c) { ++*count; }
  Counted(const Counted& o) : count(o.count) {
    if (count) ++*count;
  }
  Counted& operator=(const Counted& o) {
    // Adding before dropping keeps the count right, and never lower than it started, when an
    // element is assigned to itself.
    if (o.count) ++*o.count;
    if (count) --*count;
    count = o.count;
    return *this;
  }
  ~Counted() {
    if (count) --*count;
  }
};

TEST(Vector, GrowthDoublesFromFourThenAddsTenTwentyFour) {
  TrackingTestPool pool;
  const struct {
    // In the last case 128 is the first doubling of 4 that holds 100: 4, 8, 16, 32, 64, 128.
    int capacity, needed, expected;
  } cases[] = {{0, 1, 4}, {2, 3, 4}, {6, 7, 12}, {1024, 1025, 2048}, {2048, 2049, 3072}, {4, 100, 128}};
  for (const auto& c : cases) {
    kwVector<int> v(c.capacity, &pool);
    ASSERT_EQ(v.getCapacity(), c.capacity);
    ASSERT_EQ(v.grow(c.needed), 0);
    EXPECT_EQ(v.getCapacity(), c.expected) << c.capacity << " needing " << c.needed;
  }
  EXPECT_EQ(pool.liveBlocks(), 0u);
}

TEST(Vector, AppendInsertRemoveKeepOrder) {
  TrackingTestPool pool;
  kwVector<int> v(0, &pool);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(v.append(i), 0);
  // The fifth append finds four slots full and doubles them.
  EXPECT_EQ(v.getCapacity(), 8);
  v.insert(0, 9);
  v.insert(3, 7);
  v.remove(1);        // 9 1 7 2 3 4
  // The last element, 4, fills the hole instead of the rest moving down.
  v.removeUnordered(0);  // 4 1 7 2 3
  const int expected[] = {4, 1, 7, 2, 3};
  ASSERT_EQ(v.getCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i], expected[i]);
  // Ten elements do not fit the capacity of 8, so the source elements must survive the growth of
  // their own block.
  v.concatenate(&v);
  EXPECT_EQ(v.getCount(), 10);
  EXPECT_EQ(v[9], 3);
  v.insert(2, v[0]);  // the value lives in the vector that moves
  EXPECT_EQ(v[2], 4);
}

TEST(Vector, CountedElementsAreReleasedWhenDroppedOrClipped) {
  TrackingTestPool pool;
  int refs = 0;
  {
    kwVector<Counted> v(0, &pool);
    Counted one(&refs);
    for (int i = 0; i < 6; ++i) v.append(one);
    EXPECT_EQ(refs, 7);
    v.setCapacity(4);  // below the count: elements 4 and 5 dropped
    EXPECT_EQ(v.getCount(), 4);
    EXPECT_EQ(refs, 5);
    v.remove(0);
    EXPECT_EQ(refs, 4);
    EXPECT_EQ(v.getData()[3].count, nullptr);  // freed slot is null
    v.setCount(6);
    EXPECT_EQ(v[5].count, nullptr);
    // The two elements added by setCount are empty and count nothing: three elements and the local
    // remain.
    EXPECT_EQ(refs, 4);
    kwVector<Counted> w(0, &pool);
    w.copyFrom(&v);
    // w copies six elements, but only three of them carry a count, so 4 becomes 7.
    EXPECT_EQ(refs, 7);
  }
  EXPECT_EQ(refs, 0);  // destruction drops every element
  EXPECT_EQ(pool.liveBlocks(), 0u);
}

TEST(Vector, CopyFromReplacesOrOverwrites) {
  TrackingTestPool pool;
  TrackingTestPool other("Other");
  kwVector<int> a(0, &pool);
  kwVector<int> b(0, &other);
  for (int i = 0; i < 3; ++i) b.append(i + 10);
  ASSERT_EQ(a.copyFrom(&b), 0);  // different counts: a copy of b's block in a's pool
  EXPECT_EQ(a.getCount(), 3);
  EXPECT_EQ(a[2], 12);
  EXPECT_EQ(pool.liveBlocks(), 1u);
  b[1] = 42;
  b.append(1);
  b.setCapacity(64);
  // a has room for 4 ints and b for 64; the copy must take the four elements and not b's block
  // size.
  a.append(0);  // equal counts, different byte sizes: in place, within bounds
  ASSERT_EQ(a.copyFrom(&b), 0);
  EXPECT_EQ(a[1], 42);
  EXPECT_EQ(a.getCapacity(), 4);
}

TEST(Vector, SetCapacityZeroKeepsThePool) {
  TrackingTestPool pool;
  TrackingTestPool other("Other");  // would be the "Default" answer if the binding were lost
  kwVector<double> v(8, &pool);
  v.setCapacity(0);
  EXPECT_EQ(v.getMemory().getMemoryPool(), &pool);
  v.append(1.0);
  EXPECT_EQ(pool.liveBlocks(), 1u);
  EXPECT_EQ(other.liveBlocks(), 0u);
}

TEST(SortedInsert, UniqueAndPlainInsertion) {
  TrackingTestPool pool;
  kwVector<int> v(0, &pool);
  EXPECT_EQ(Core::kwSortedInsertUnique(v, 3), 0);
  EXPECT_EQ(Core::kwSortedInsertUnique(v, 1), 0);
  EXPECT_EQ(Core::kwSortedInsertUnique(v, 2), 1);
  EXPECT_EQ(Core::kwSortedInsertUnique(v, 2), 1);
  EXPECT_EQ(v.getCount(), 3);
  EXPECT_EQ(Core::kwSortedInsertUnique(v, 9), 3);
  // The vector is 1 2 3 9 here, so the new 2 goes to index 1.
  EXPECT_EQ(Core::kwSortedInsert(v, 2), 1);  // before the equal element
  EXPECT_EQ(v.getCount(), 5);
  EXPECT_EQ(Core::kwAppendUnique(v, 9), 4);
  // Goes to the end whatever its value, so the vector is no longer sorted after this.
  EXPECT_EQ(Core::kwAppendUnique(v, 0), 5);
  const int expected[] = {1, 2, 2, 3, 9, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], expected[i]);
}

}  // namespace
