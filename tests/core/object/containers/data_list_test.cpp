/*
 * Checks how the typed data lists grow, edit their items, and convert to and from text and XML.
 * Each test gets its own pool, whose live block count shows what a list holds and which can be
 * told to fail an allocation. Some tests set a list's count by hand or drop its storage while the
 * count stays, and bring the two back into step before the list is destroyed.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/io/kwx/kwx_file.h"
#include "core/io/xml/xml_document.h"
#include "core/object/containers/typed_data_list.h"
#include "core/runtime/result.h"
#include "tests/support/tracking_test_pool.h"

using namespace Core;

namespace {

struct ListFixture : ::testing::Test {
  TrackingTestPool pool;
};

std::string itemsText(const kwDataList& list, const char* prefix) {
  std::string out;
  // The sink passes the string through its user pointer, because a lambda without captures is
  // needed for a plain function pointer.
  list.writeItemsText(kwTextSink{[](void* user, const char* t) { *static_cast<std::string*>(user) += t; }, &out}, prefix);
  return out;
}

using DataList = ListFixture;

TEST_F(DataList, GrowthRuleFollowsTheListTable) {
  // (capacity set directly, count needed, capacity after)
  const struct {
    // The results fit powers of two from 4 up to 1024, then multiples of 1024: 6 needing 7 gives
    // 8, not 12, and 2048 needing 2049 gives 3072, not 4096.
    int capacity, needed, expected;
  } cases[] = {{0, 1, 4}, {4, 5, 8}, {6, 7, 8}, {1024, 1025, 2048}, {2048, 2049, 3072}, {0, 3000, 3072}, {2, 3, 4}};
  for (const auto& c : cases) {
    kwIntList list(&pool);
    list.setCapacity(c.capacity);
    // Makes the list look full without appending, so the call below starts from exactly the
    // capacity in the table.
    list._count = c.capacity;
    ASSERT_EQ(list.setCountUntyped(c.needed, 4), 0);
    EXPECT_EQ(list.getCapacity(), c.expected) << c.capacity << " needing " << c.needed;
    list._count = 0;
  }
  kwIntList small(&pool);
  small.setCapacity(2);
  ASSERT_EQ(small.setCountUntyped(0, 4), 0);  // the rule runs even when the count fits
  EXPECT_EQ(small.getCapacity(), 4);
}

TEST_F(DataList, AppendsGrowOnlyWhenFull) {
  kwIntList list(&pool);
  for (int i = 0; i < 5; ++i) list.append(i);
  // The first append gives room for 4 and the fifth finds it full, which takes it to 8.
  EXPECT_EQ(list.getCapacity(), 8);
  const int two[] = {7, 8};
  list.insert(1, 2, two);  // 0 7 8 1 2 3 4
  list.remove(3, 2);       // 0 7 8 3 4
  list.swap(0, 4);
  const int expected[] = {4, 7, 8, 3, 0};
  ASSERT_EQ(list.getCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list[i], expected[i]);
  // The list becomes 4 7 8 4 7 8 3 0, so index 2 holds the last copied item and index 3 the old
  // first one.
  list.insert(0, 3, list.getData());  // items taken from the list itself
  EXPECT_EQ(list.getCount(), 8);
  EXPECT_EQ(list[2], 8);
  EXPECT_EQ(list[3], 4);
}

TEST_F(DataList, SetCapacityZeroKeepsCountAndPool) {
  TrackingTestPool other("Other");
  kwFloatList list(&pool);
  list.setCount(3);
  // Frees the block but leaves the count at 3, so until the next growth the count describes items
  // that have no storage.
  list.setCapacity(0);
  EXPECT_EQ(list.getCount(), 3);
  EXPECT_EQ(list.getData(), nullptr);
  EXPECT_EQ(pool.liveBlocks(), 0u);
  EXPECT_EQ(list.getMemory().getMemoryPool(), &pool);
  list.setCountUntyped(4, 4);  // the next growth allocates from the same pool
  EXPECT_EQ(pool.liveBlocks(), 1u);
  EXPECT_EQ(other.liveBlocks(), 0u);
}

TEST_F(DataList, FailedGrowthChangesNothing) {
  kwIntList list(&pool);
  for (int i = 0; i < 4; ++i) list.append(i);
  // One failure is used up by one allocation, so it is set again before the second attempt.
  pool.failures = 1;
  EXPECT_EQ(list.append(4), 1);
  EXPECT_EQ(list.getCount(), 4);
  EXPECT_EQ(list.getCapacity(), 4);
  pool.failures = 1;
  EXPECT_EQ(list.setCount(9), 1);
  EXPECT_EQ(list.getCount(), 4);
}

TEST_F(DataList, ItemsFromText) {
  kwIntList list(&pool);
  const int three[] = {1, 2, 3};
  list.append(3, three);
  EXPECT_EQ(list.setItemFromString("1", " 42"), Keel::kSuccess);
  EXPECT_EQ(list[1], 42);
  // Only indices 0 to 2 exist here. An index outside the count fails, while a name that is neither
  // an index nor the count is ignored with success.
  EXPECT_EQ(list.setItemFromString("7", "5"), Keel::kFailure);
  EXPECT_EQ(list.setItemFromString("-1", "5"), Keel::kFailure);
  EXPECT_EQ(list.setItemFromString("colour", "5"), Keel::kSuccess);
  EXPECT_EQ(list.getCount(), 3);
  // The name is matched without regard to case, and the capacity becomes exactly 10 instead of
  // following the growth rule.
  EXPECT_EQ(list.setItemFromString("ITEMS-COUNT", "10"), Keel::kSuccess);
  EXPECT_EQ(list.getCount(), 10);
  EXPECT_EQ(list.getCapacity(), 10);
  EXPECT_EQ(list[1], 42);
  // The prefix stands before the index and before the value. Twelve characters end just before the
  // value of item 2.
  EXPECT_EQ(itemsText(list, "#").substr(0, 12), "#0#1#1#42#2#");

  // Counts from outside are refused before they reach the block.
  for (const char* bad : {"-1", "1073741825", "2147483648", "lots"}) {
    // 1073741825 is 2^30 + 1, and 2147483648 is one more than a 32-bit int can hold.
    EXPECT_EQ(list.setItemFromString("items-count", bad), Keel::kFailure) << bad;
    EXPECT_EQ(list.getCount(), 10);
    EXPECT_EQ(list.getCapacity(), 10);
  }
}

TEST_F(DataList, XmlFormIsCutToTheCountAndReadsBack) {
  kwXmlDocument document(&pool);
  kwKWXFile writer(&pool);
  writer._document = &document;
  kwXmlNode* root = document.addNode("list");

  kwIntList list(&pool);
  for (int i = 0; i < 5; ++i) list.append(i * 10);
  EXPECT_EQ(list.getCapacity(), 8);
  ASSERT_EQ(writer.writeContainer(&list, root), 0);
  // Writing changes the list itself: the spare room for three items is given up.
  EXPECT_EQ(list.getCapacity(), 5);
  EXPECT_STREQ(kwXmlGetAttribute(root, "count"), "5");
  int items = 0;
  for (kwXmlNode* n = kwXmlGetNextElement(root, nullptr); n != nullptr; n = kwXmlGetNextElement(root, n)) {
    EXPECT_STREQ(kwXmlGetName(n), "listitem");
    EXPECT_EQ(std::stoi(kwXmlGetAttribute(n, "value")), items * 10);
    ++items;
  }
  EXPECT_EQ(items, 5);

  kwIntList copy(&pool);
  ASSERT_EQ(copy.readFromXml(root, &writer), 0);
  ASSERT_EQ(copy.getCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(copy[i], i * 10);
}

TEST_F(DataList, XmlCountsAndExtraItems) {
  const struct {
    const char* text;
    int result, count, capacity;
    int last;  // value of the last element read
  } cases[] = {
      // more items than the count: the list grows by one per extra item
      {"<l count='1'><listitem value='5'/><!--c--><other/><listitem value='6'/></l>", 0, 2, 4, 6},
      // a count larger than the items that follow is valid
      {"<l count=' 6 '><listitem value='5'/></l>", 0, 6, 6, 0},
      {"<l><listitem value='1'/><listitem value='2'/></l>", 0, 2, 4, 2},
      {"<l count='-3'><listitem value='1'/></l>", 1, 0, 0, 0},
      {"<l count='1073741825'/>", 1, 0, 0, 0},
      {"<l count='many'/>", 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    kwXmlDocument document(&pool);
    ASSERT_EQ(document.parse(c.text), 0) << c.text;
    kwIntList list(&pool);
    // A given count sets the capacity exactly, as 6 does, and items not in the text read as 0.
    // Without a count, or past it, the growth rule applies, so two items end at capacity 4. A
    // refused count leaves the list empty.
    EXPECT_EQ(list.readFromXml(document.getFirstNode(), nullptr), c.result) << c.text;
    EXPECT_EQ(list.getCount(), c.count) << c.text;
    EXPECT_EQ(list.getCapacity(), c.capacity) << c.text;
    if (c.count > 0) {
      EXPECT_EQ(list[c.count - 1], c.last) << c.text;
    }
  }
}

TEST_F(DataList, MemoryListReleasesTheBlocksItDrops) {
  kwMemoryList list(&pool);
  for (int i = 0; i < 3; ++i) {
    kwMemory block;
    block.allocate(16, &pool);
    // The local block goes out of scope after each pass, yet its memory stays live because the
    // list's element keeps it.
    list.append(block);
  }
  EXPECT_EQ(pool.liveBlocks(), 4u);  // three blocks and the list's own
  list.setCount(1);
  EXPECT_EQ(pool.liveBlocks(), 2u);
  // Slot 1 is past the count but still inside the capacity; shrinking must clear it, or it would
  // point at a freed block.
  EXPECT_EQ(list.getData()[1].getData(), nullptr);
  list.setCapacity(0);
  EXPECT_EQ(pool.liveBlocks(), 0u);
  // Dropping the storage left the count at 1, so it is cleared before the destructor runs.
  list._count = 0;
}

TEST_F(DataList, ElementTextForms) {
  kwCharList chars(&pool);
  chars.setCount(1);
  chars.setItemFromString("0", "300");  // low 8 bits
  // 300 is 256 + 44, so 44 remains.
  EXPECT_EQ(chars[0], 44);
  kwBoolList bools(&pool);
  bools.setCount(3);
  bools.setItemFromString("0", "  yes");
  bools.setItemFromString("1", "2");
  // Leading blanks, a number other than 1 and a longer word that starts with "Yes" all read as
  // true.
  bools.setItemFromString("2", "Yesterday");
  kwFloatList floats(&pool);
  floats.append(1.5f);
  EXPECT_EQ(itemsText(bools, ":"), ":0:true:1:true:2:true");
  EXPECT_EQ(itemsText(floats, ""), "01.50000000");
}

}  // namespace
