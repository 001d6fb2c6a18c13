/*
 * Checks string lists through the reference counts of interned texts: each stored element holds
 * one count, and each way of dropping an element must give it back. The fixture builds a new
 * string pool scope and tracking pool for each test, so the expected counts include only the
 * test's own locals and lists.
 */
#include <gtest/gtest.h>

#include "core/object/containers/sorted_insert.h"
#include "core/object/containers/string_ref_list.h"
#include "core/runtime/text/string_buf.h"
#include "tests/support/test_string_pool.h"
#include "tests/support/tracking_test_pool.h"

using namespace Core;

namespace {

struct StringRefListTest : ::testing::Test {
  kwTestStringPoolScope strings;
  TrackingTestPool pool;
};

// References held on one interned text: the entry's count.
unsigned refsOf(const kwStringRef& s) { return kwStringPool::getRefCount(s.get()); }

TEST_F(StringRefListTest, SortedSetInsertsOnceInStrcmpOrder) {
  kwStringRefList set(&pool);
  const kwStringRef a("a"), b("b"), c("c"), none;
  EXPECT_EQ(kwSortedInsertUnique(set, a), 0);
  EXPECT_EQ(kwSortedInsertUnique(set, c), 1);
  // b lands between a and c; the second b finds that element and returns its index without adding,
  // so the count stays 3.
  EXPECT_EQ(kwSortedInsertUnique(set, b), 1);
  EXPECT_EQ(kwSortedInsertUnique(set, kwStringRef("b")), 1);
  EXPECT_EQ(set.getCount(), 3);
  EXPECT_EQ(kwSortedInsertUnique(set, none), 0);  // null sorts first
  ASSERT_EQ(set.getCount(), 4);
  EXPECT_EQ(set[0].get(), nullptr);
  EXPECT_STREQ(set[1].c_str(), "a");
  EXPECT_STREQ(set[2].c_str(), "b");
  EXPECT_STREQ(set[3].c_str(), "c");
  EXPECT_EQ(refsOf(b), 2u);  // the caller's and the set's
  EXPECT_TRUE(set.removeSorted(b));
  EXPECT_FALSE(set.removeSorted(b));
  EXPECT_EQ(refsOf(b), 1u);
  EXPECT_EQ(set.getData()[3].get(), nullptr);  // freed slot nulled
}

TEST_F(StringRefListTest, EveryStoreCountsAndEveryDropReleases) {
  const kwStringRef x("x"), y("y");
  {
    kwStringRefList list(&pool);
    for (int i = 0; i < 5; ++i) list.append(x);
    EXPECT_EQ(refsOf(x), 6u);
    list.fill(y);
    EXPECT_EQ(refsOf(x), 1u);
    EXPECT_EQ(refsOf(y), 6u);
    list.insert(0, x);
    // After the insert the list is x y y y y y. Keeping two elements leaves x y, so y is held by
    // the local and one element.
    list.setCount(2);
    EXPECT_EQ(refsOf(y), 2u);
    list.setCount(4);  // new elements are null
    EXPECT_EQ(list[3].get(), nullptr);
    kwStringRefList more(&pool);
    more.concatenate(&list);
    // x is now held by the local, list and more.
    EXPECT_EQ(refsOf(x), 3u);
    more.removeAll();
    EXPECT_EQ(refsOf(x), 2u);
    list.setItemFromString("items-count", "1");  // shrinking by text drops too
    EXPECT_EQ(refsOf(y), 1u);
    list.setCount(0);
    EXPECT_EQ(refsOf(x), 1u);
    list.append(y);
  }
  EXPECT_EQ(refsOf(y), 1u);  // destruction drops what the list held
  EXPECT_EQ(pool.liveBlocks(), 0u);
}

TEST_F(StringRefListTest, ItemsTextThroughAStringBuffer) {
  kwStringRefList list(&pool);
  list.append("alpha");
  list.append(kwStringRef());
  char array[64];
  kwStringBuf buffer(array, sizeof array);
  list.bufferContainerItems(&buffer, "#");
  // Each element gives separator, index, separator, text; the null at index 1 gives an empty text.
  EXPECT_STREQ(buffer.c_str(), "#0#alpha#1#");
  EXPECT_EQ(list.setItemFromString("1", "beta"), 0);
  EXPECT_STREQ(list[1].c_str(), "beta");
}

}  // namespace
