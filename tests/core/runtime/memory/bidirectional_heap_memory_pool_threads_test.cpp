#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "core/runtime/memory/bidirectional_heap_memory_pool.h"
#include "core/runtime/memory/block_memory_descriptor_lists.h"
#include "core/runtime/memory/block_memory_pool.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "tests/support/test_memory_context.h"

namespace {

using namespace Core;

// Each thread churns its own pool of a pair; the pools share one block and
// one lock, so the shared free list never sees two writers at once.
template <typename Pool>
void churnPairInTwoThreads(Pool& a, Pool& b) {
  kwAllocationFailureCallback = nullptr;
  auto churn = [](Pool* pool, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<void*> live;
    for (int i = 0; i < 20000; ++i) {
      if (live.size() < 32 && rng() % 2 == 0) {
        if (void* p = pool->allocate(8 + rng() % 200)) live.push_back(p);
      } else if (!live.empty()) {
        const size_t k = rng() % live.size();
        pool->free(live[k]);
        live[k] = live.back();
        live.pop_back();
      }
    }
    for (void* p : live) pool->free(p);
  };
  std::thread ta(churn, &a, 1u), tb(churn, &b, 2u);
  ta.join();
  tb.join();
  kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;
  EXPECT_EQ(a._blocksAllocated, 0u);
  EXPECT_EQ(b._blocksAllocated, 0u);
  EXPECT_EQ(a.checkIntegrity(), 0);
}

TEST(PairedPoolThreads, BidirectionalHeapPartnersShareTheirLock) {
  kwSetObjectSystemActive(true);
  std::unique_ptr<uint64_t[]> words(new uint64_t[4096]());
  kwBidirectionalHeapMemoryPool a, b;
  a.setMemory(words.get(), 4096 * 8);
  ASSERT_EQ(b.pairWith(&a), 0);
  b.setDirection(kwBidirectionalMemoryPool::kTopDown);
  ASSERT_EQ(a.activate(), 0);
  ASSERT_EQ(b.activate(), 0);
  ASSERT_EQ(a.setThreadSafe(true), 0);
  ASSERT_EQ(a._lock, b._lock);
  churnPairInTwoThreads(a, b);
  EXPECT_EQ(a.getFreeBlockCount(), 1u);
  b.deactivate();
  a.deactivate();
  kwSetObjectSystemActive(false);
}

TEST(PairedPoolThreads, BlockPoolPartnersShareTheirLock) {
  kwSetObjectSystemActive(true);
  kwtest::ensureMemoryContext();
  std::unique_ptr<uint64_t[]> words(new uint64_t[32768]());
  kwHeapMemoryPool descriptors;
  descriptors.setMemory(words.get(), 32768 * 8);
  ASSERT_EQ(descriptors.activate(), 0);
  ASSERT_EQ(descriptors.setThreadSafe(true), 0);
  std::unique_ptr<char[]> memory(new char[16384]);
  kwBlockMemoryPool a, b;
  a.setDescriptorPool(&descriptors);
  a.setMemory(memory.get(), 16384);
  ASSERT_EQ(b.pairWith(&a), 0);
  b.setDirection(kwBidirectionalMemoryPool::kTopDown);
  ASSERT_EQ(a.activate(), 0);
  ASSERT_EQ(b.activate(), 0);
  ASSERT_EQ(b.setThreadSafe(true), 0);
  ASSERT_EQ(a._lock, b._lock);
  churnPairInTwoThreads(a, b);
  EXPECT_EQ(a._freeList->getCount(), 1);
  b.deactivate();
  a.deactivate();
  kwSetObjectSystemActive(false);
}

}  // namespace
