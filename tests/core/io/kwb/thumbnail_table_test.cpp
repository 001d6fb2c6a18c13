/*
 * Exercises the thumbnail table through its C-style calls. The fixture gives each test a new table
 * whose memory comes from heapCallback, and destroys it afterwards. Entries keep their names and
 * their data in two packed blobs addressed by offsets, so the tests follow those offsets through
 * replacement and removal. A table is also copied block by block and then damaged, and the last
 * test looks at a table owned by a kwThumbnailSet.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/io/thumbnails/thumbnail_set.h"
#include "core/io/thumbnails/thumbnail_table.h"
#include "core/object/meta/meta_object.h"
#include "tests/support/object_system_environment.h"

KW_OBJECT_SYSTEM_ENVIRONMENT();

namespace Core {
namespace {

// One function serves as allocate, resize and free: size zero frees the block and gives null, and
// realloc with a null block allocates a new one.
void* heapCallback(void* /*user*/, void* block, size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
}

class ThumbnailTableTest : public ::testing::Test {
 protected:
  void SetUp() override { table = thumbnailTableCreate(heapCallback, nullptr); }
  void TearDown() override { thumbnailTableDestroy(table); }
  ThumbnailTable* table = nullptr;
};

TEST_F(ThumbnailTableTest, SetGetAndReplace) {
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(thumbnailTableSet(table, "icon", 3, "abcd", 4), 0);
  ASSERT_EQ(thumbnailTableSet(table, "tag", 2, "x", 1), 0);
  // Setting a name that is already there leaves one entry for it, now behind the others: the count
  // stays 2 and index 0 becomes "tag".
  ASSERT_EQ(thumbnailTableSet(table, "icon", 9, "123456", 6), 0);
  EXPECT_EQ(table->count, 2);
  EXPECT_EQ(thumbnailTableGetValue(table, "icon"), 9);
  EXPECT_EQ(thumbnailTableGetDataSize(table, "icon"), 6);
  char out[6];
  // One byte too small: fails and copies nothing.
  std::memset(out, '-', sizeof out);
  EXPECT_EQ(thumbnailTableGetData(table, "icon", out, 5), -1);
  EXPECT_EQ(out[0], '-');
  EXPECT_EQ(thumbnailTableGetData(table, "icon", out, 6), 0);
  EXPECT_EQ(std::memcmp(out, "123456", 6), 0);
  EXPECT_STREQ(thumbnailTableGetName(table, 0), "tag");
  EXPECT_EQ(thumbnailTableGetName(table, 2), nullptr);
  // Absent names.
  EXPECT_EQ(thumbnailTableGetValue(table, "none"), kwThumbnailNoValue);
  EXPECT_EQ(thumbnailTableGetDataSize(table, "none"), -1);
  EXPECT_EQ(thumbnailTableRemove(table, "none"), -1);
  // Names compare exactly.
  EXPECT_EQ(thumbnailTableGetDataSize(table, "ICON"), -1);
}

TEST_F(ThumbnailTableTest, RemovingMovesLaterEntriesDown) {
  thumbnailTableSet(table, "a", 1, "11", 2);
  thumbnailTableSet(table, "bb", 2, "222", 3);
  thumbnailTableSet(table, "empty", 3, nullptr, 0);
  thumbnailTableSet(table, "ccc", 4, "4444", 4);
  // A zero-length entry shares its data offset with its successor.
  EXPECT_EQ(table->entries[2].dataOffset, table->entries[3].dataOffset);
  const int32_t names = table->nameSize;
  const int32_t data = table->dataSize;
  ASSERT_EQ(thumbnailTableRemove(table, "bb"), 0);
  // Names are stored with their terminator, so "bb" takes 3 bytes; its data "222" happens to take
  // 3 as well.
  EXPECT_EQ(table->nameSize, names - 3);
  EXPECT_EQ(table->dataSize, data - 3);
  // What is left packs as "a" at 0 (2 bytes), "empty" at 2 (6 bytes) and "ccc" at 8. In the data,
  // "11" fills 0 and 1, so "ccc" starts at 2.
  EXPECT_EQ(table->entries[1].nameOffset, 2);
  EXPECT_EQ(table->entries[2].nameOffset, 8);
  EXPECT_EQ(table->entries[2].dataOffset, 2);
  char out[4];
  ASSERT_EQ(thumbnailTableGetData(table, "ccc", out, 4), 0);
  EXPECT_EQ(std::memcmp(out, "4444", 4), 0);
  // The last entry: both blobs shrink by its lengths.
  ASSERT_EQ(thumbnailTableRemove(table, "ccc"), 0);
  EXPECT_EQ(table->nameSize, names - 3 - 4);
  EXPECT_EQ(table->dataSize, 2);
  EXPECT_EQ(thumbnailTableValidate(table, nullptr, 0), 0);
}

TEST_F(ThumbnailTableTest, BlocksRebuildTheTableAndDamageIsFound) {
  thumbnailTableSet(table, "a", 1, "11", 2);
  thumbnailTableSet(table, "b", 2, "2", 1);
  ThumbnailTable* copy = thumbnailTableCreate(heapCallback, nullptr);
  EXPECT_EQ(thumbnailTableGetBlockCount(copy), 3);
  for (int b = 0; b < 3; ++b) {
    // The size has to be set first, because it makes the block that the memcpy then fills.
    ASSERT_EQ(thumbnailTableSetBlockSize(copy, b, thumbnailTableGetBlockSize(table, b)), 0);
    std::memcpy(thumbnailTableGetBlock(copy, b), thumbnailTableGetBlock(table, b),
                static_cast<size_t>(thumbnailTableGetBlockSize(table, b)));
  }
  EXPECT_EQ(thumbnailTableGetBlockSize(copy, 3), 0);
  EXPECT_EQ(thumbnailTableGetBlock(copy, 3), nullptr);
  EXPECT_EQ(copy->count, 2);
  EXPECT_EQ(thumbnailTableValidate(copy, nullptr, 0), 0);
  EXPECT_EQ(thumbnailTableGetValue(copy, "b"), 2);
  char reason[128];
  // The names "a" and "b" take 4 bytes in all, so offset 100 lies outside them.
  copy->entries[1].nameOffset = 100;
  EXPECT_EQ(thumbnailTableValidate(copy, reason, sizeof reason), 1);
  copy->entries[1].nameOffset = 2;
  // With the name offset put right again, only the data offset is wrong: the table holds 3 data
  // bytes, and "b" belongs at 2.
  copy->entries[1].dataOffset = 5;
  EXPECT_EQ(thumbnailTableValidate(copy, reason, sizeof reason), 1);
  thumbnailTableDestroy(copy);
}

TEST(ThumbnailSet, OwnsItsTableInItsPool) {
  kwMetaObject* meta = kwThumbnailSet::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  auto* set = static_cast<kwThumbnailSet*>(meta->createInstance(nullptr));
  ASSERT_NE(set, nullptr);
  ASSERT_NE(set->_handle, nullptr);
  EXPECT_EQ(thumbnailTableSet(set->getTable(), "name", 2, "root", 5), 0);
  EXPECT_EQ(set->getTable()->userData, set->getMemoryPool());
  kwObjectRelease(set);
}

}  // namespace
}  // namespace Core
