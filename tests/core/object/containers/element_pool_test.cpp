#include <gtest/gtest.h>

#include <set>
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
  for (const kwPoolBucket* b = p._bucket; b != nullptr; b = b->_next) counts.push_back(b->_count);
  return counts;
}

TEST_F(ElementPoolTest, GrowsByDoublingBucketsUpTo1024) {
  kwIntPool ints(&pool);
  EXPECT_EQ(ints._elementSize, sizeof(int));
  std::set<int*> seen;
  const int total = 3073;
  for (int i = 0; i < total; ++i) {
    int* element = ints.allocate();
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(seen.insert(element).second) << "handed out twice at " << i;
    *element = i;
    if (i == 0 || i == 4) {
      EXPECT_EQ(bucketCounts(ints).size(), i == 0 ? 1u : 2u);
    }
  }
  EXPECT_EQ(bucketCounts(ints), (std::vector<unsigned>{4, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 1024, 1024}));
  EXPECT_EQ(ints._capacity, 4096u);
  EXPECT_EQ(ints.getAllocatedCount(), static_cast<unsigned>(total));
  EXPECT_EQ(ints._peakAllocatedCount, static_cast<unsigned>(total));
  // Pool-wide indices run across the buckets in chain order.
  for (int i : {0, 3, 4, 8, 1023, 2047, 3072}) {
    ASSERT_NE(ints.get(i), nullptr);
    EXPECT_EQ(*ints.get(i), i);
    EXPECT_EQ(ints.indexOf(ints.get(i)), i);
  }
  EXPECT_EQ(ints.get(3072 + 1024), nullptr);
  int outside = 0;
  EXPECT_EQ(ints.indexOf(&outside), -1);
  EXPECT_FALSE(ints.contains(&outside));
}

TEST_F(ElementPoolTest, FixedPoolRefusesWhenFull) {
  kwIntPool ints(&pool);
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
  EXPECT_EQ(ints.allocate(), nullptr);
  EXPECT_EQ(ints._capacity, 2u);
}

TEST_F(ElementPoolTest, SetCapacityZeroDropsTheStorage) {
  kwIntPool ints(&pool);
  ints.setCapacity(8);
  ints.allocate();
  ASSERT_EQ(ints.setCapacity(0), Keel::kSuccess);
  EXPECT_EQ(ints._capacity, 0u);
  EXPECT_EQ(ints._bucket, nullptr);
  EXPECT_EQ(ints.getAllocatedCount(), 0u);
  ASSERT_NE(ints.allocate(), nullptr);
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
  EXPECT_EQ(indices.allocateIndex(), 1u);

  // Bits 0..33 set but 5 (count 33): the candidate 33 is set, and the
  // lowest clear bit of its word (34) lies above the count, so the search
  // goes on in the word below.
  kwIndexPool wide(&pool);
  for (int i = 0; i < 34; ++i) wide.allocateIndex();
  ASSERT_EQ(wide.getWordCount(), 2u);
  wide.freeIndex(5);
  EXPECT_EQ(wide.allocateIndex(), 5u);
  EXPECT_EQ(wide.allocateIndex(), 34u);
}

struct Record {
  int value = 7;
  static inline int destructions = 0;
  ~Record() { ++destructions; }
};

TEST_F(ElementPoolTest, BulkFreeResetsRecordsInResetMode) {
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
    EXPECT_EQ(Record::destructions, 2);
  }
  EXPECT_EQ(Record::destructions, 2 + 4);  // every element once at the end
}

TEST_F(ElementPoolTest, ThreadSafePoolGrowsUnderItsLock) {
  kwIntPool ints(&pool);
  ASSERT_EQ(ints.setThreadSafe(true), Keel::kSuccess);
  ASSERT_NE(ints._lock, nullptr);
  ints._autoRefCount = true;  // plain pools reclaim nothing: they grow
  for (int i = 0; i < 9; ++i) ASSERT_NE(ints.allocate(), nullptr);
  EXPECT_EQ(ints._capacity, 16u);
  ints.deallocate(ints.get(0));
  EXPECT_EQ(ints.getAllocatedCount(), 8u);
  ints.setThreadSafe(false);
  EXPECT_EQ(ints._lock, nullptr);
}

TEST_F(ElementPoolTest, PoolWithoutLayoutRefusesStorage) {
  kwReportCapture reports;
  kwPool untyped(&pool);
  EXPECT_EQ(untyped.setCapacity(0, 4, 4, &pool), Keel::kFailure);
  EXPECT_EQ(untyped.allocateElement(0, 4), nullptr);
  EXPECT_EQ(untyped._capacity, 0u);
  EXPECT_EQ(kwPoolElementSize(20, 16), 32u);
  EXPECT_EQ(kwPoolElementSize(32, 16), 32u);
}

TEST_F(ElementPoolTest, HandlePoolLinksNewHandlesInOrder) {
  kwUnsignedIntHandlePool handles(&pool);
  EXPECT_EQ(handles._freeHandle, kwHandlePoolEnd);
  ASSERT_EQ(handles.setCapacity(10), Keel::kSuccess);
  EXPECT_EQ(handles._freeHandle, 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ((*handles._handleList)[i], i + 1);
  EXPECT_EQ((*handles._handleList)[9], kwHandlePoolEnd);

  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(handles.takeHandle(), i);
    handles[i] = 100u + static_cast<unsigned>(i);
  }
  EXPECT_EQ(handles.takeHandle(), -1);
  EXPECT_EQ(handles._freeHandle, kwHandlePoolEnd);
  handles.giveHandle(3);
  handles.giveHandle(7);
  handles.giveHandle(7);  // not in use any more: ignored
  EXPECT_EQ(handles.takeHandle(), 7);

  // Growing keeps the handles that are free behind the new ones.
  ASSERT_EQ(handles.setCapacity(12), Keel::kSuccess);
  EXPECT_EQ(handles[5], 105u);
  EXPECT_EQ(handles[10], 0u);
  EXPECT_EQ(handles.takeHandle(), 10);
  EXPECT_EQ(handles.takeHandle(), 11);
  EXPECT_EQ(handles.takeHandle(), 3);
  EXPECT_EQ(handles.takeHandle(), -1);

  kwReportCapture reports;
  EXPECT_EQ(handles.setCapacity(4), Keel::kFailure);
  EXPECT_EQ(handles.setCapacity(0x10000), Keel::kFailure);
  EXPECT_EQ(handles.getCapacity(), 12);
}

}  // namespace
