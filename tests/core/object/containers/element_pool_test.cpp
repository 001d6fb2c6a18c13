/*
 * Checks the element pools, the index bitmap that picks free slots, and the handle pools. An
 * element pool keeps its storage in a chain of buckets, and one index space runs across the whole
 * chain, so allocation, lookup by index and lookup by address must agree. Handle pools instead
 * link their free handles through a list of next handles. The later tests damage these structures
 * on purpose and then call the check meant for loaded data, which must end in a state that can be
 * used again.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/handle_pool.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/result.h"
#include "tests/support/report_capture.h"
#include "tests/support/tracking_test_pool.h"

using namespace Core;

namespace {

struct ElementPoolTest : ::testing::Test {
  TrackingTestPool pool;
};

std::vector<unsigned> bucketCounts(const kwPool& p) {
  std::vector<unsigned> counts;
  // The chain is walked from the first bucket, so the result lists the bucket sizes in index
  // order.
  for (const kwPoolBucket* b = p._bucket; b != nullptr; b = b->_next) counts.push_back(b->_count);
  return counts;
}

TEST_F(ElementPoolTest, GrowsByDoublingBucketsUpTo1024) {
  kwIntPool ints(&pool);
  EXPECT_EQ(ints._elementSize, sizeof(int));
  std::set<int*> seen;
  // Eleven buckets hold 4 + 4 + 8 + 16 + 32 + 64 + 128 + 256 + 512 + 1024 + 1024 = 3072 elements,
  // so one more forces a twelfth.
  const int total = 3073;
  for (int i = 0; i < total; ++i) {
    int* element = ints.allocate();
    ASSERT_NE(element, nullptr);
    // The set refuses an address it already holds, which would mean that one slot was given to two
    // callers.
    EXPECT_TRUE(seen.insert(element).second) << "handed out twice at " << i;
    *element = i;
    if (i == 0 || i == 4) {
      EXPECT_EQ(bucketCounts(ints).size(), i == 0 ? 1u : 2u);
    }
  }
  // Each new bucket is as large as all the buckets before it, until that reaches 1024; from there
  // on every bucket has 1024.
  EXPECT_EQ(bucketCounts(ints), (std::vector<unsigned>{4, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 1024, 1024}));
  EXPECT_EQ(ints._capacity, 4096u);
  EXPECT_EQ(ints.getAllocatedCount(), static_cast<unsigned>(total));
  EXPECT_EQ(ints._peakAllocatedCount, static_cast<unsigned>(total));
  // Pool-wide indices run across the buckets in chain order.
  for (int i : {0, 3, 4, 8, 1023, 2047, 3072}) {
    // The samples sit at bucket edges: 3 and 4 are the end of the first and start of the second
    // bucket, 8 starts the third, 1023 ends the ninth, 2047 ends the tenth and 3072 starts the
    // twelfth.
    ASSERT_NE(ints.get(i), nullptr);
    EXPECT_EQ(*ints.get(i), i);
    EXPECT_EQ(ints.indexOf(ints.get(i)), i);
  }
  // Index 4096 is one past the last slot.
  EXPECT_EQ(ints.get(3072 + 1024), nullptr);
  int outside = 0;
  EXPECT_EQ(ints.indexOf(&outside), -1);
  EXPECT_FALSE(ints.contains(&outside));
}

TEST_F(ElementPoolTest, FixedPoolRefusesWhenFull) {
  kwIntPool ints(&pool);
  // A fixed pool still takes its storage from setCapacity; what it gives up is growing inside
  // allocate.
  ints._fixed = true;
  ASSERT_EQ(ints.setCapacity(2), Keel::kSuccess);
  int* a = ints.allocate();
  int* b = ints.allocate();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ints.allocate(), nullptr);
  int outside = 0;
  ints.deallocate(&outside);  // not the pool's: ignored
  EXPECT_EQ(ints.allocate(), nullptr);
  ints.deallocate(a);
  ints.deallocate(a);  // a second free of one element counts once
  EXPECT_EQ(ints.getAllocatedCount(), 1u);
  EXPECT_EQ(ints.allocate(), a);
  // Had the second free of the same element counted, another allocation would succeed here.
  EXPECT_EQ(ints.allocate(), nullptr);
  EXPECT_EQ(ints._capacity, 2u);
}

TEST_F(ElementPoolTest, SetCapacityZeroDropsTheStorage) {
  kwIntPool ints(&pool);
  ints.setCapacity(8);
  ints.allocate();
  // One element is still handed out at this point. Its pointer is dead afterwards, and the
  // allocated count goes back to 0 with the storage.
  ASSERT_EQ(ints.setCapacity(0), Keel::kSuccess);
  EXPECT_EQ(ints._capacity, 0u);
  EXPECT_EQ(ints._bucket, nullptr);
  EXPECT_EQ(ints.getAllocatedCount(), 0u);
  ASSERT_NE(ints.allocate(), nullptr);
  // Growth starts over at 4 and does not remember the earlier capacity of 8.
  EXPECT_EQ(bucketCounts(ints), (std::vector<unsigned>{4}));
}

TEST(IndexPool, TakesTheCountFirstThenSearchesDown) {
  TrackingTestPool pool;
  kwIndexPool indices(&pool);
  EXPECT_EQ(indices.allocateIndex(), 0u);
  EXPECT_EQ(indices.allocateIndex(), 1u);
  EXPECT_EQ(indices.allocateIndex(), 2u);
  ASSERT_TRUE(indices.freeIndex(1));
  EXPECT_FALSE(indices.freeIndex(1));
  EXPECT_EQ(indices._allocatedCount, 2u);
  // Two indices are in use, so index 2 is tried first. It is taken, and the search of its word
  // finds 1 as the lowest clear bit.
  EXPECT_EQ(indices.allocateIndex(), 1u);

  // Bits 0..33 set but 5 (count 33): the candidate 33 is set, and the
  // lowest clear bit of its word (34) lies above the count, so the search
  // goes on in the word below.
  kwIndexPool wide(&pool);
  for (int i = 0; i < 34; ++i) wide.allocateIndex();
  // 34 bits need two words of 32.
  ASSERT_EQ(wide.getWordCount(), 2u);
  wide.freeIndex(5);
  EXPECT_EQ(wide.allocateIndex(), 5u);
  // With the hole at 5 filled, the count is 34 and bit 34 is clear, so no search is needed.
  EXPECT_EQ(wide.allocateIndex(), 34u);
}

// Over a bitmap of many words with holes far below the count (the oldest
// freed first, as effect instances die, and scattered ones), every index is
// the one the word-by-word rule gives: the count when clear, else the
// lowest clear bit of the nearest word below with one at or below the count.
TEST(IndexPool, LongRunsOfFullWordsGiveTheWordByWordIndex) {
  TrackingTestPool pool;
  kwIndexPool indices(&pool);
  std::vector<bool> model;
  auto expected = [&model](unsigned count) {
    // Bits past the end of the model count as clear, just like bits the pool has never used.
    if (count >= model.size() || !model[count]) return count;
    for (int word = static_cast<int>(count / 32); word >= 0; --word) {
      for (unsigned bit = 0; bit < 32; ++bit) {
        const unsigned i = static_cast<unsigned>(word) * 32 + bit;
        if (i >= model.size() || !model[i]) {
          if (i <= count) return i;
          // Later bits of this word are higher still, so once the lowest clear bit lies above the
          // count the word has nothing to offer.
          break;
        }
      }
    }
    // Not reached while the count equals the number of set bits: if the bit at the count is set,
    // at most count - 1 of the bits below it can be, so one of them is clear.
    return ~0u;
  };
  auto take = [&]() {
    // The expected index is worked out first, because allocating changes the count it depends on.
    const unsigned want = expected(indices._allocatedCount);
    const unsigned got = indices.allocateIndex();
    if (got >= model.size()) model.resize(got + 1, false);
    model[got] = true;
    return std::make_pair(got, want);
  };
  for (int i = 0; i < 3000; ++i) {
    const auto [got, want] = take();
    // There are no holes yet, so each index is simply the count.
    ASSERT_EQ(got, want) << "first fill " << i;
  }
  uint32_t seed = 12345;
  std::vector<unsigned> live(3000);
  for (unsigned i = 0; i < 3000; ++i) live[i] = i;
  for (int round = 0; round < 4000; ++round) {
    // The arithmetic wraps at 32 bits and the seed is fixed, so every run frees the same indices.
    // The top four bits are zero for one seed value in sixteen, and only then is a position picked
    // from the whole list.
    seed = seed * 1664525u + 1013904223u;
    // Mostly the oldest, sometimes one at random.
    const size_t at = (seed >> 28) == 0 ? (seed >> 8) % live.size() : 0;
    const unsigned gone = live[at];
    // Erasing keeps the order of the rest, and new indices go to the back, so the front is always
    // the one held longest.
    live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    ASSERT_TRUE(indices.freeIndex(gone));
    model[gone] = false;
    const auto [got, want] = take();
    ASSERT_EQ(got, want) << "round " << round;
    live.push_back(got);
  }
}

struct Record {
  // A freshly built record holds 7, so any other value shows that it was not rebuilt.
  int value = 7;
  static inline int destructions = 0;
  ~Record() { ++destructions; }
};

TEST_F(ElementPoolTest, BulkFreeResetsRecordsInResetMode) {
  // The counter is shared by all records in the program, so each test that reads it starts it at
  // zero.
  Record::destructions = 0;
  {
    kwTPool<Record> records(&pool);
    records._resetMode = true;
    records.setCapacity(4);
    Record* a = records.allocate();
    Record* b = records.allocate();
    a->value = 1;
    b->value = 2;
    records.get(3)->value = 3;  // never handed out: not reset
    records.deallocateAll();
    EXPECT_EQ(records.getAllocatedCount(), 0u);
    EXPECT_EQ(a->value, 7);
    EXPECT_EQ(b->value, 7);
    EXPECT_EQ(records.get(3)->value, 3);
    // Only the two records in use were destroyed and built again; the two that were never handed
    // out were left alone.
    EXPECT_EQ(Record::destructions, 2);
  }
  // All four slots hold built records, whether handed out or not, so destroying the pool adds
  // four.
  EXPECT_EQ(Record::destructions, 2 + 4);  // every element once at the end
}

TEST_F(ElementPoolTest, ThreadSafePoolGrowsUnderItsLock) {
  kwIntPool ints(&pool);
  ASSERT_EQ(ints.setThreadSafe(true), Keel::kSuccess);
  ASSERT_NE(ints._lock, nullptr);
  ints._autoRefCount = true;  // plain pools reclaim nothing: they grow
  for (int i = 0; i < 9; ++i) ASSERT_NE(ints.allocate(), nullptr);
  // Nine elements need buckets of 4, 4 and 8.
  EXPECT_EQ(ints._capacity, 16u);
  ints.deallocate(ints.get(0));
  EXPECT_EQ(ints.getAllocatedCount(), 8u);
  ints.setThreadSafe(false);
  EXPECT_EQ(ints._lock, nullptr);
}

TEST_F(ElementPoolTest, PoolWithoutLayoutRefusesStorage) {
  kwReportCapture reports;
  // The base pool has no element type, so it cannot lay out storage and refuses even when sizes
  // are passed in.
  kwPool untyped(&pool);
  EXPECT_EQ(untyped.setCapacity(0, 4, 4, &pool), Keel::kFailure);
  EXPECT_EQ(untyped.allocateElement(0, 4), nullptr);
  EXPECT_EQ(untyped._capacity, 0u);
  // The size is rounded up to a multiple of the alignment: 20 becomes 32, while 32 already fits
  // and stays.
  EXPECT_EQ(kwPoolElementSize(20, 16), 32u);
  EXPECT_EQ(kwPoolElementSize(32, 16), 32u);
}

TEST_F(ElementPoolTest, HandlePoolLinksNewHandlesInOrder) {
  kwUnsignedIntHandlePool handles(&pool);
  EXPECT_EQ(handles._freeHandle, kwHandlePoolEnd);
  ASSERT_EQ(handles.setCapacity(10), Keel::kSuccess);
  EXPECT_EQ(handles._freeHandle, 0);
  // Each free handle's entry names the next free one, so a new pool reads 0, 1, 2 and so on up to
  // the end mark.
  for (int i = 0; i < 9; ++i) EXPECT_EQ((*handles._handleList)[i], i + 1);
  EXPECT_EQ((*handles._handleList)[9], kwHandlePoolEnd);

  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(handles.takeHandle(), i);
    handles[i] = 100u + static_cast<unsigned>(i);
  }
  // Taking a handle never grows the pool; a full one answers -1.
  EXPECT_EQ(handles.takeHandle(), -1);
  EXPECT_EQ(handles._freeHandle, kwHandlePoolEnd);
  handles.giveHandle(3);
  handles.giveHandle(7);
  handles.giveHandle(7);  // not in use any more: ignored
  // The handle given back last is taken first, which leaves 3 as the only free handle.
  EXPECT_EQ(handles.takeHandle(), 7);

  // Growing keeps the handles that are free behind the new ones.
  ASSERT_EQ(handles.setCapacity(12), Keel::kSuccess);
  EXPECT_EQ(handles[5], 105u);
  EXPECT_EQ(handles[10], 0u);
  // The two new handles come first, and then 3, which was free before the growth.
  EXPECT_EQ(handles.takeHandle(), 10);
  EXPECT_EQ(handles.takeHandle(), 11);
  EXPECT_EQ(handles.takeHandle(), 3);
  EXPECT_EQ(handles.takeHandle(), -1);

  kwReportCapture reports;
  // Fewer handles than the pool already has are refused, and so are 65536. Neither attempt changes
  // the capacity.
  EXPECT_EQ(handles.setCapacity(4), Keel::kFailure);
  EXPECT_EQ(handles.setCapacity(0x10000), Keel::kFailure);
  EXPECT_EQ(handles.getCapacity(), 12);
}

// A pool's storage fields as a file may give them: each case damages one
// agreement between them; the pool must notice, report it and start empty
// without touching what it cannot trust.
TEST_F(ElementPoolTest, StorageReadFromAFileIsKeptOnlyWhenItsFieldsAgree) {
  struct Case {
    // A lambda without captures converts to this function pointer, and the pointer also serves
    // below to recognise the undamaged case.
    const char* what;
    void (*damage)(kwIntPool& ints);
  };
  const Case cases[] = {
      {"sound", [](kwIntPool&) {}},
      {"bucket chain loops back", [](kwIntPool& ints) {
         kwPoolBucket* last = ints._bucket->_next;
         // The link back to the first bucket holds a reference of its own. That makes a cycle,
         // which reference counting alone would never free, so the block count at the end of the
         // loop tests that the pool breaks it.
         kwObjectAddRef(ints._bucket);
         last->_next = ints._bucket;
       }},
      {"bucket counts more than its block", [](kwIntPool& ints) { ints._bucket->_next->_count = 5; }},
      {"capacity beyond the buckets", [](kwIntPool& ints) { ints._capacity = 40; }},
      {"bit beyond the capacity", [](kwIntPool& ints) { ints._indices->words()[0] |= 1u << 9; }},
      {"allocated count off", [](kwIntPool& ints) { ints._indices->_allocatedCount = 2; }},
      {"no bitmap", [](kwIntPool& ints) { kwObjectReleaseAndClear(ints._indices); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before the pool exists, so that storage dropped without being freed shows up as a
    // difference afterwards.
    const size_t blocks = pool.liveBlocks();
    {
      kwIntPool ints(&pool);
      // Six of eight slots are in use: bits 0 to 5 are set and the allocated count is 6. The
      // damaged cases contradict this with 5 elements in a bucket of 4, a capacity of 40, a bit 9,
      // or a count of 2.
      for (int i = 0; i < 6; ++i) *ints.allocate() = i;  // buckets 4 and 4
      c.damage(ints);
      kwReportCapture reports;
      const bool sound = c.damage == cases[0].damage;
      EXPECT_EQ(ints.acceptLoadedStorage(true), sound ? Keel::kSuccess : Keel::kFailure);
      EXPECT_EQ(reports.count(kError), sound ? 0 : 1);
      if (sound) {
        EXPECT_EQ(ints._capacity, 8u);
        EXPECT_EQ(*ints.get(5), 5);
      } else {
        EXPECT_EQ(ints._bucket, nullptr);
        EXPECT_EQ(ints._capacity, 0u);
        EXPECT_EQ(ints.getAllocatedCount(), 0u);
        EXPECT_NE(ints.allocate(), nullptr);  // and works again
      }
    }
    EXPECT_EQ(pool.liveBlocks(), blocks);
  }
}

TEST_F(ElementPoolTest, LoadedElementsThatNeedConstructionAreDroppedUndestructed) {
  Record::destructions = 0;
  kwTPool<Record> records(&pool);
  ASSERT_EQ(records.setCapacity(4), Keel::kSuccess);
  // The storage is sound, but with false it is refused all the same. The pool lets the block go
  // without running destructors, as it would for elements that were only read as bytes and never
  // built.
  EXPECT_EQ(records.acceptLoadedStorage(false), Keel::kFailure);
  EXPECT_EQ(records._bucket, nullptr);
  EXPECT_EQ(Record::destructions, 0);
}

// A handle pool's free chain as a file may give it.
TEST_F(ElementPoolTest, HandlesReadFromAFileGetASoundFreeChain) {
  struct Case {
    const char* what;
    void (*damage)(kwUnsignedIntHandlePool& handles);
    int freeHandle;  // after the check
    int capacity;    // after the check
  };
  // Handles 1 and 3 are in use; 0, 2, 4, 5 are free (chain 0 2 4 5).
  const Case cases[] = {
      {"sound", [](kwUnsignedIntHandlePool&) {}, 0, 6},
      {"chain loops", [](kwUnsignedIntHandlePool& h) { (*h._handleList)[4] = 2; }, 0, 6},
      {"chain leaves the pool", [](kwUnsignedIntHandlePool& h) { (*h._handleList)[2] = 9; }, 0, 6},
      {"chain misses a free handle", [](kwUnsignedIntHandlePool& h) { h._freeHandle = 2; }, 0, 6},
      {"first free handle in use", [](kwUnsignedIntHandlePool& h) { h._freeHandle = 3; }, 0, 6},
      {"capacity beyond the blocks", [](kwUnsignedIntHandlePool& h) { h._capacity = 200; }, kwHandlePoolEnd, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kwUnsignedIntHandlePool handles(&pool);
    ASSERT_EQ(handles.setCapacity(6), Keel::kSuccess);
    // Takes 0 to 3, leaving the chain 4 5. Giving back 2 and then 0 puts each in front, which
    // makes 0 2 4 5.
    for (int i = 0; i < 4; ++i) handles.takeHandle();
    handles.giveHandle(2);
    handles.giveHandle(0);
    c.damage(handles);
    kwReportCapture reports;
    const bool sound = c.damage == cases[0].damage;
    // A broken chain is repaired but still reported as a failure, so the result tells only whether
    // the data was sound. A capacity the blocks cannot back is different: the pool starts empty.
    EXPECT_EQ(handles.checkLoadedHandles(), sound ? Keel::kSuccess : Keel::kFailure);
    EXPECT_EQ(reports.count(kError), sound ? 0 : 1);
    EXPECT_EQ(handles._freeHandle, c.freeHandle);
    EXPECT_EQ(handles.getCapacity(), c.capacity);
    if (c.capacity == 0) continue;
    EXPECT_TRUE(handles.isInUse(1));
    EXPECT_TRUE(handles.isInUse(3));
    std::vector<int> taken;
    for (int h = handles.takeHandle(); h >= 0; h = handles.takeHandle()) taken.push_back(h);
    // The rebuilt chain runs in rising order and holds each free handle once. A handle missing
    // here would be lost for good, and a 1 or 3 would be handed to a second owner.
    EXPECT_EQ(taken, (std::vector<int>{0, 2, 4, 5}));
  }
}

}  // namespace
