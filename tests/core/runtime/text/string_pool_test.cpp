/*
 * Checks the FNV-1a hash functions, the pool that keeps one counted entry per distinct text, and
 * the kwStringRef class that holds such entries. Each successful intern adds a reference, so an
 * entry leaves the pool only after as many releases. Tests get from a text pointer to its entry
 * and block with entryOf, which lets them check layout, counts and free space directly. The
 * fixture's memory pool can be told to refuse requests, and checkIntegrity then shows whether a
 * failed or finished operation left the pool consistent. The reference tests run inside a
 * kwTestStringPoolScope, whose pool serves references that name none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/runtime/text/hash.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/text/string_ref.h"
#include "tests/support/test_memory_pool.h"
#include "tests/support/test_string_pool.h"

using namespace Core;

namespace {

TEST(Fnv1a, KnownVectors) {
  struct Case {
    const char* text;
    uint32_t hash;
  };
  const Case cases[] = {
      {"", 0x811c9dc5u},
      {"a", 0xe40c292cu},
      {"foobar", 0xbf9cf968u},
      {"Sg::kwModelNode", 0x8f4dd192u},
      {"levels:/global/global.kwz", 0x6cc13b72u},
  };
  // The terminated and the counted form must give the same value for the same bytes; the empty
  // text leaves the starting basis unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kwHashString(c.text, kwFnvOffsetBasis), c.hash);
    EXPECT_EQ(kwHashMemory(c.text, std::strlen(c.text), kwFnvOffsetBasis), c.hash);
  }
  // Null hashes like the empty text, and the basis is the default second argument.
  EXPECT_EQ(kwHashString(nullptr), kwFnvOffsetBasis);
  // Bytes above 0x7F count as unsigned: 0xFF gives (basis ^ 0xFF) * prime.
  EXPECT_EQ(kwHashString("\xFF"), (kwFnvOffsetBasis ^ 0xFFu) * kwFnvPrime);
  // Folding goes to lower case: the mixed-case text gives the value listed above for the
  // lower-case one.
  EXPECT_EQ(kwHashStringCaseInsensitive("LEVELS:/Global/GLOBAL.kwz"), 0x6cc13b72u);
  // The path form also treats a backslash as a slash, while the plain case-insensitive form keeps
  // the two apart, so their hashes are not interchangeable for paths with backslashes.
  EXPECT_EQ(kwHashFilePath("Levels:\\Global\\Global.KWZ"), kwHashFilePath("levels:/global/global.kwz"));
  EXPECT_EQ(kwHashFilePath("levels:/global/global.kwz"), 0x6cc13b72u);
  EXPECT_NE(kwHashStringCaseInsensitive("a\\b"), kwHashStringCaseInsensitive("a/b"));
}

// Gives each pool test a fresh pool on its own memory pool. The destructor body runs before the
// members are destroyed, so userRelease still has both at hand and also clears up entries that a
// test left interned. It may be the second userRelease on the same pool, as in the test of the
// sizes.
class StringPoolTest : public testing::Test {
 protected:
  StringPoolTest() : pool(&memory) {}
  ~StringPoolTest() override { pool.userRelease(); }

  // Declared before the pool that keeps working on it, so it is destroyed after the pool.
  kwTestMemoryPool memory{"TestString"};
  kwStringPool pool;
};

TEST_F(StringPoolTest, EqualTextSharesOneCountedEntry) {
  ASSERT_EQ(pool.initialize(), 0);
  // A copy at another address shows that texts are matched by content, and that the returned
  // pointer is the pool's own storage rather than the caller's.
  std::string copy = "_position";
  const char* a = pool.intern("_position");
  const char* b = pool.intern(copy.c_str());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, copy.c_str());
  EXPECT_EQ(kwStringPool::getRefCount(a), 2u);
  EXPECT_EQ(pool.getCount(), 1u);
  EXPECT_EQ(pool.intern(nullptr), nullptr);

  kwStringPoolEntry* entry = kwStringPool::entryOf(a);
  EXPECT_EQ(entry->block, pool.getFirstBlock());
  pool.release(entry, entry->block);
  EXPECT_EQ(kwStringPool::getRefCount(a), 1u);
  // The count goes 2, 1, 0, and at 0 the entry is removed. From here on neither a nor entry may be
  // read, which is why the text is interned again below.
  pool.release(entry, entry->block);
  EXPECT_EQ(pool.getCount(), 0u);
  // The maximum is a high-water mark: it stays at 1 although no entry is left.
  EXPECT_EQ(pool.getMaxCount(), 1u);

  const char* again = pool.intern("_position");
  EXPECT_EQ(kwStringPool::getRefCount(again), 1u);
  EXPECT_EQ(pool.getCount(), 1u);
  EXPECT_EQ(pool.checkIntegrity(), 0);
  pool.release(kwStringPool::entryOf(again), nullptr);
}

TEST_F(StringPoolTest, EntrySizesFollowTheHeaderAndGranule) {
  ASSERT_EQ(pool.initialize(), 0);
  // Entries are laid out back to back from the start of the first block.
  const char* texts[] = {"", "a", "abcdefg", "abcdefgh"};
  std::vector<const char*> held;
  for (const char* t : texts) held.push_back(pool.intern(t));
  const char* data = pool.getFirstBlock()->data;
  size_t offset = 0;
  for (size_t i = 0; i < held.size(); ++i) {
    // The returned pointer lies just behind the entry's header, so each text starts
    // kwStringPoolEntryOverhead bytes after its entry. With the terminator, 7 and 8 characters
    // need 8 and 9 bytes, which tests the rounding on both sides of a multiple of 8.
    EXPECT_EQ(held[i], data + offset + kwStringPoolEntryOverhead) << texts[i];
    offset += kwStringPoolEntrySize(std::strlen(texts[i]));
  }
  EXPECT_EQ(kwStringPoolEntrySize(0) % kwStringPoolEntryAlignment, 0u);
  // Whatever the entries do not cover is still free; the block loses no bytes to bookkeeping
  // outside the entries.
  EXPECT_EQ(pool.getFirstBlock()->freeBytes(), pool.getBlockSize() - offset);
  for (const char* t : held) pool.release(kwStringPool::entryOf(t), nullptr);
  EXPECT_EQ(pool.checkIntegrity(), 0);
}

TEST_F(StringPoolTest, FreeingInAnyOrderMergesBackToOneChunk) {
  ASSERT_EQ(pool.setSizes(4096, 64), 0);
  ASSERT_EQ(pool.initialize(), 0);
  std::vector<const char*> held;
  for (int i = 0; i < 60; ++i) {
    // The i % 13 extra characters vary the entry sizes, so released neighbours merge into chunks
    // of many different lengths.
    held.push_back(pool.intern(("Sg::kwNode" + std::to_string(i) + std::string(i % 13, 'x')).c_str()));
  }
  // Everything must lie in one block, or the free counts of the first block at the end would not
  // cover all 60 entries.
  ASSERT_EQ(pool.getBlockCount(), 1);
  kwStringPoolBlock* block = pool.getFirstBlock();
  // A fixed seed repeats the same release order from run to run, so a failure at a given step can
  // be reproduced.
  std::mt19937 random(1234);
  std::shuffle(held.begin(), held.end(), random);
  for (size_t i = 0; i < held.size(); ++i) {
    pool.release(kwStringPool::entryOf(held[i]), nullptr);
    ASSERT_EQ(pool.checkIntegrity(), 0) << "after release " << i;
  }
  EXPECT_EQ(block->countFreeChunks(), 1);
  EXPECT_EQ(block->freeBytes(), block->size);
  EXPECT_EQ(block->size, 4096u);
}

TEST_F(StringPoolTest, BlocksFillInChainOrderAndWhollyFreeBlocksAreDropped) {
  ASSERT_EQ(pool.setSizes(256, 16), 0);
  ASSERT_EQ(pool.initialize(), 0);
  // Each entry takes a quarter of a block.
  const size_t quarter = 256 / 4;
  // The length leaves room for the header, one terminator and the two digits added below. Numbers
  // 10 to 21 all have two digits, so each of the 12 entries takes exactly 64 bytes and four fill a
  // block of 256: held[0..3], held[4..7] and held[8..11] lie in blocks one, two and three.
  const std::string base(quarter - kwStringPoolEntryOverhead - 1 - 2, 'n');
  std::vector<const char*> held;
  for (int i = 0; i < 12; ++i) held.push_back(pool.intern((base + std::to_string(10 + i)).c_str()));
  ASSERT_EQ(kwStringPoolEntrySize(std::strlen(held[0])), quarter);
  EXPECT_EQ(pool.getBlockCount(), 3);
  // A freed chunk in the first block is reused before later blocks.
  pool.release(kwStringPool::entryOf(held[1]), nullptr);
  // "99" also has two digits, so the new entry fits the freed chunk exactly.
  held[1] = pool.intern((base + "99").c_str());
  EXPECT_EQ(kwStringPool::entryOf(held[1])->block, pool.getFirstBlock());

  // Empty the second block: it is the first wholly free block, so it stays.
  for (int i = 4; i < 8; ++i) pool.release(kwStringPool::entryOf(held[i]), nullptr);
  EXPECT_EQ(pool.getBlockCount(), 3);
  // One wholly free block is kept as a reserve; a further one that empties goes back to the memory
  // pool, unless it is the first of the chain.
  EXPECT_EQ(pool._emptyPages, 1);
  // The third block empties next: freed.
  for (int i = 8; i < 12; ++i) pool.release(kwStringPool::entryOf(held[i]), nullptr);
  EXPECT_EQ(pool.getBlockCount(), 2);
  // The first block empties last: it is the chain's first block and stays,
  // so the pool keeps serving entries.
  for (int i = 0; i < 4; ++i) pool.release(kwStringPool::entryOf(held[i]), nullptr);
  EXPECT_NE(pool.getFirstBlock(), nullptr);
  EXPECT_EQ(pool.getFirstBlock()->size, 256u);
  const char* after = pool.intern("after");
  EXPECT_EQ(kwStringPool::entryOf(after)->block, pool.getFirstBlock());
  EXPECT_EQ(pool.checkIntegrity(), 0);
  pool.release(kwStringPool::entryOf(after), nullptr);
}

TEST_F(StringPoolTest, LongTextsGetBlocksOfTheirOwn) {
  ASSERT_EQ(pool.initialize(), 0);
  const char* small = pool.intern("Global");
  const std::string longText(20000, 'L');
  const char* big = pool.intern(longText.c_str());
  kwStringPoolBlock* bigBlock = kwStringPool::entryOf(big)->block;
  EXPECT_EQ(pool.getBlockCount(), 2);
  EXPECT_EQ(bigBlock, pool.getFirstBlock()->next);  // at the end of the chain
  EXPECT_EQ(bigBlock->size, kwStringPoolEntrySize(20000));
  EXPECT_GT(bigBlock->size, pool.getBlockSize());
  // This lookup takes a second reference on the long text, hence the two releases of big further
  // down.
  EXPECT_EQ(big, pool.intern(longText.c_str()));

  // Beyond what 16-bit chunk units describe: a large block with no free list,
  // freed with its entry.
  const std::string huge(kwStringPoolMaximumBlockSize, 'H');
  // The text alone is as long as the largest ordinary block, so with header and terminator the
  // entry cannot fit into one.
  const char* hugeText = pool.intern(huge.c_str());
  ASSERT_NE(hugeText, nullptr);
  kwStringPoolBlock* hugeBlock = kwStringPool::entryOf(hugeText)->block;
  EXPECT_TRUE(hugeBlock->large);
  EXPECT_EQ(hugeBlock->size, kwStringPoolEntrySize(huge.size()));
  EXPECT_EQ(pool.getBlockCount(), 3);
  // Small entries never land in the large block.
  const char* another = pool.intern("Another");
  EXPECT_EQ(kwStringPool::entryOf(another)->block, pool.getFirstBlock());
  EXPECT_EQ(pool.checkIntegrity(), 0);
  pool.release(kwStringPool::entryOf(hugeText), nullptr);
  EXPECT_EQ(pool.getBlockCount(), 2);
  pool.release(kwStringPool::entryOf(big), nullptr);
  pool.release(kwStringPool::entryOf(big), nullptr);
  pool.release(kwStringPool::entryOf(small), nullptr);
  pool.release(kwStringPool::entryOf(another), nullptr);
  EXPECT_EQ(pool.checkIntegrity(), 0);
  EXPECT_EQ(pool.getCount(), 0u);
}

TEST_F(StringPoolTest, SizesAreSetOnlyBeforeInitialiseAndReleaseGivesAllBack) {
  // Sizes out of range are brought to the nearest limit and still reported as success: 10 bytes
  // becomes the minimum block size, and 0 buckets becomes 1.
  EXPECT_EQ(pool.setSizes(10, 0), 0);
  EXPECT_EQ(pool.getBlockSize(), kwStringPoolMinimumBlockSize);
  EXPECT_EQ(pool.getBucketCount(), 1u);
  EXPECT_EQ(pool.setSizes(1u << 30, 8), 0);
  EXPECT_EQ(pool.getBlockSize(), kwStringPoolMaximumBlockSize);
  ASSERT_EQ(pool.initialize(), 0);
  // Once the pool is initialised, a change of sizes is refused with 1.
  EXPECT_EQ(pool.setSizes(1024, 8), 1);
  for (int i = 0; i < 100; ++i) pool.intern(("name" + std::to_string(i)).c_str());
  EXPECT_EQ(pool.checkIntegrity(), 0);
  pool.setLockMode(true);
  // The 100 entries are still referenced here. userRelease gives their memory back regardless of
  // counts and switches lock mode off, so texts obtained earlier are invalid afterwards.
  pool.userRelease();
  EXPECT_FALSE(pool.getLockMode());
  EXPECT_EQ(memory.liveBlocks(), 0u);
}

// Past two entries per bucket the array doubles; when the memory pool
// refuses the larger array the chains just grow, and lookups, removals and
// the integrity check hold either way.
// "name<i>", made without string concatenation (which the optimiser warns
// about wrongly in some inlined forms).
std::string numbered(int i) {
  // A 32-bit int prints in at most 11 characters, so "name", the number and the terminator need 16
  // bytes at most.
  char text[24];
  std::snprintf(text, sizeof text, "name%d", i);
  return text;
}

TEST_F(StringPoolTest, BucketsDoubleAsEntriesOutnumberThemAndStayCorrect) {
  ASSERT_EQ(pool.setSizes(0x4000, 4), 0);
  ASSERT_EQ(pool.initialize(), 0);
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) names.push_back(numbered(i));
  std::vector<const char*> texts;
  for (const std::string& n : names) texts.push_back(pool.intern(n.c_str()));
  // Eight entries in 4 buckets are exactly two per bucket, which is not yet past the limit; the
  // ninth would double the array.
  EXPECT_EQ(pool.getBucketCount(), 4u);
  memory._refuseAll = true;
  // The refusals are expected here, so they are not reported.
  memory._reportOnFailure = false;
  for (int i = 8; i < 20; ++i) {
    names.push_back(numbered(i));
    texts.push_back(pool.intern(names.back().c_str()));
    ASSERT_NE(texts.back(), nullptr);  // room in the first block
  }
  EXPECT_EQ(pool.getBucketCount(), 4u);
  EXPECT_EQ(pool.checkIntegrity(), 0);
  memory._refuseAll = false;
  for (int i = 20; i < 1000; ++i) {
    names.push_back(numbered(i));
    texts.push_back(pool.intern(names.back().c_str()));
  }
  // Growth catches up once memory is granted again. 256 buckets serve up to 512 entries and 512
  // serve up to 1024, so 1000 entries end at 512.
  EXPECT_EQ(pool.getBucketCount(), 512u);
  EXPECT_EQ(pool.getCount(), 1000u);
  EXPECT_EQ(pool.checkIntegrity(), 0);
  // Texts interned before, during and after the refused growth must all be found at their old
  // addresses: doubling moves entries between chains, never in memory. Each extra reference is
  // dropped at once, so every count is back at 1.
  for (size_t i = 0; i < names.size(); ++i) {
    const char* again = pool.intern(names[i].c_str());
    EXPECT_EQ(again, texts[i]) << names[i];
    EXPECT_EQ(kwStringPool::getRefCount(again), 2u);
    pool.release(kwStringPool::entryOf(again), nullptr);
  }
  // Each text has one reference left, so releasing every second one removes 500 entries.
  for (size_t i = 0; i < texts.size(); i += 2) pool.release(kwStringPool::entryOf(texts[i]), nullptr);
  EXPECT_EQ(pool.getCount(), 500u);
  EXPECT_EQ(pool.checkIntegrity(), 0);
  // Both calls must meet in one new entry, so the count rises by one and not by two.
  EXPECT_EQ(pool.intern("name0"), pool.intern("name0"));  // found again after its removal
  EXPECT_EQ(pool.getCount(), 501u);
}

TEST_F(StringPoolTest, FirstInternInitialisesAndRefusedMemoryGivesNull) {
  const char* a = pool.intern("lazy");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(pool.isInitialized());
  memory._refuseAll = true;
  memory._reportOnFailure = false;
  // A text of this length needs a block of its own, so the refused request makes intern return
  // null; the entry already held must not suffer.
  EXPECT_EQ(pool.intern(std::string(20000, 'x').c_str()), nullptr);
  EXPECT_EQ(pool.checkIntegrity(), 0);
  memory._refuseAll = false;
  pool.release(kwStringPool::entryOf(a), nullptr);
}

// A report raised while the pool is at work (its memory failing, its lock
// held) may name texts again: a known one is found, a new one is not
// interned, and an entry it releases to 0 is removed once the pool's own
// operation is done; nothing waits for the lock or takes memory from the
// pool that is failing.
struct InsideReport {
  // The failure callback is a plain function pointer, so what it works on and what it saw are
  // passed through static members.
  static inline kwStringPool* pool = nullptr;
  static inline const char* dropped = nullptr;
  static inline const char* found = nullptr;
  // Starts as true, so the test fails if the callback never runs.
  static inline bool newInterned = true;
  static inline int calls = 0;
  static int onFailure(const kwAllocationEvent*) {
    ++calls;
    // Every report takes one more reference on "known"; the test adds the number of calls to the
    // expected count for that reason.
    found = pool->intern("known");
    newInterned = pool->intern("brand new") != nullptr;
    pool->release(kwStringPool::entryOf(dropped), nullptr);
    return 0;
  }
};

TEST_F(StringPoolTest, ReportsRaisedInsideThePoolNeitherWaitNorAllocate) {
  ASSERT_EQ(pool.setSizes(kwStringPoolMinimumBlockSize, 8), 0);
  ASSERT_EQ(pool.initialize(), 0);
  // With locking on, the report arrives while the pool holds its own lock; a callback that waited
  // for that lock would hang the test.
  pool.setLockMode(true);
  InsideReport::pool = &pool;
  InsideReport::dropped = pool.intern("dropped");
  const char* known = pool.intern("known");
  ASSERT_NE(known, nullptr);
  // The callback is global to the process, so the old one is put back before the results are
  // checked.
  const kwAllocationFailureCallbackType saved = kwAllocationFailureCallback;
  kwAllocationFailureCallback = &InsideReport::onFailure;
  memory._refuseAll = true;
  memory._reportOnFailure = true;
  const size_t blocks = memory.liveBlocks();
  // The text finds no room in the small block, so the pool asks for memory, is refused, and the
  // report runs inside this call.
  EXPECT_EQ(pool.intern(std::string(200, 'x').c_str()), nullptr);
  kwAllocationFailureCallback = saved;
  memory._refuseAll = false;
  EXPECT_GE(InsideReport::calls, 1);
  EXPECT_EQ(InsideReport::found, known);
  EXPECT_FALSE(InsideReport::newInterned);
  EXPECT_EQ(pool.getCount(), 1u);  // "dropped" removed, "known" kept
  EXPECT_EQ(kwStringPool::getRefCount(known), 1u + InsideReport::calls);
  EXPECT_LE(memory.liveBlocks(), blocks);
  EXPECT_EQ(pool.checkIntegrity(), 0);
  EXPECT_NE(pool.intern("dropped"), nullptr);  // interned again, outside a report
  pool.setLockMode(false);
}

// Follows the reference count through construction, copy, move and assignment. The inner scope
// ends before the last checks, so the destructors must have brought the pool back to 0 entries.
TEST(StringRef, CountsFollowCopiesAssignmentsAndScopes) {
  kwTestStringPoolScope scope;
  {
    kwStringRef a("levels:/Global/global.kwz");
    kwStringRef b(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(kwStringPool::getRefCount(a.get()), 2u);

    // The buffer formats to the same text as a, so c finds the existing entry and raises its count
    // to 3.
    kwStackStringBuf<64> buffer("levels:/Global/%s", "global.kwz");
    kwStringRef c(buffer);
    EXPECT_EQ(c, a);
    EXPECT_EQ(kwStringPool::getRefCount(a.get()), 3u);

    // Assigning the held text never frees the entry in between.
    const char* before = a.get();
    a.assign(a.c_str());
    EXPECT_EQ(a.get(), before);
    EXPECT_EQ(kwStringPool::getRefCount(a.get()), 3u);

    c.assign("Sg::kwModelNode");
    EXPECT_NE(c, a);
    EXPECT_EQ(kwStringPool::getRefCount(a.get()), 2u);
    // A move hands the reference over without counting it again: the source is left empty and the
    // count stays 1.
    kwStringRef moved(std::move(c));
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(kwStringPool::getRefCount(moved.get()), 1u);

    // Assignment drops the old entry and takes the new one: the count of a goes from 2 to 1, that
    // of moved from 1 to 2.
    b = moved;
    EXPECT_EQ(kwStringPool::getRefCount(a.get()), 1u);
    EXPECT_EQ(kwStringPool::getRefCount(moved.get()), 2u);
    kwStringRef& self = b;
    b = self;  // self-assignment keeps the entry and the reference
    EXPECT_EQ(b, moved);
    EXPECT_EQ(kwStringPool::getRefCount(moved.get()), 2u);
    b.assignBuffer(buffer);
    EXPECT_EQ(b, a);
    // Four references have lived here, but only two distinct texts are held: a and b share one,
    // and moved has the other.
    EXPECT_EQ(scope.pool()->getCount(), 2u);
  }
  EXPECT_EQ(scope.pool()->getCount(), 0u);
  EXPECT_EQ(scope.pool()->checkIntegrity(), 0);
}

TEST(StringRef, EmptyReferenceAndExplicitPools) {
  kwTestStringPoolScope scope;
  kwStringRef none;
  kwStringRef fromNull(static_cast<const char*>(nullptr));
  EXPECT_EQ(none, fromNull);
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_STREQ(none.c_str(), "");
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(none.getPool(), nullptr);

  // The empty text has a real entry, whereas a null reference has neither entry nor pool; isEmpty
  // is true for both, so get tells them apart.
  kwStringRef empty("");
  EXPECT_NE(empty.get(), nullptr);
  EXPECT_TRUE(empty.isEmpty());

  kwTestMemoryPool otherMemory("Other");
  kwStringPool other(&otherMemory);
  {
    kwStringRef inOther("_position", &other);
    kwStringRef inDefault("_position", nullptr);
    EXPECT_NE(inOther, inDefault);  // equality holds within one pool
    EXPECT_STREQ(inOther.c_str(), inDefault.c_str());
    EXPECT_EQ(inOther.getPool(), &other);
    EXPECT_EQ(inDefault.getPool(), scope.pool());
    // Assigning with another pool named moves the reference there, so the second pool now holds
    // "_position" and "_rotation".
    inDefault.assign("_rotation", &other);
    EXPECT_EQ(inDefault.getPool(), &other);
    EXPECT_EQ(other.getCount(), 2u);
  }
  EXPECT_EQ(other.getCount(), 0u);
  other.userRelease();
}

}  // namespace
