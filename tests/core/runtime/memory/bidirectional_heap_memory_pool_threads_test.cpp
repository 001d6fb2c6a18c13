#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "core/runtime/memory/bidirectional_heap_memory_pool.h"
#include "core/runtime/memory/block_memory_descriptor_lists.h"
#include "core/runtime/memory/block_memory_pool.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/memory/memory_context_link.h"
#include "core/runtime/threads/semaphore.h"
#include "tests/support/deadline.h"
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

// A pair of thread-safe block pools registered with the memory context,
// their descriptor lists in a heap pool of their own.
struct LockedBlockPair {
  std::unique_ptr<uint64_t[]> words{new uint64_t[32768]()};
  std::unique_ptr<char[]> memory{new char[65536]};
  kwHeapMemoryPool descriptors;
  kwBlockMemoryPool a, b;

  void start() {
    kwSetObjectSystemActive(true);
    kwtest::ensureMemoryContext();
    descriptors.setMemory(words.get(), 32768 * 8);
    ASSERT_EQ(descriptors.activate(), 0);
    ASSERT_EQ(descriptors.setThreadSafe(true), 0);
    a.setDescriptorPool(&descriptors);
    a.setMemory(memory.get(), 65536);
    ASSERT_EQ(b.pairWith(&a), 0);
    b.setDirection(kwBidirectionalMemoryPool::kTopDown);
    ASSERT_EQ(a.activate(), 0);
    ASSERT_EQ(b.activate(), 0);
    ASSERT_EQ(a.setThreadSafe(true), 0);
    ASSERT_EQ(a._lock, b._lock);
  }
  void stop() {
    b.deactivate();
    a.deactivate();
    descriptors.deactivate();
    kwSetObjectSystemActive(false);
  }
};

// More live blocks than the descriptor lists start with (256): the lists
// grow while the pair's lock is held, and growing searches the pool of the
// list's old block, which must not wait for that same lock.
TEST(PairedPoolThreads, BlockPoolListsGrowWhileThePairIsLocked) {
  LockedBlockPair pair;
  pair.start();
  kwtest::runWithDeadline("growing the descriptor lists of a locked pair", 30, [&] {
    auto fill = [](kwBlockMemoryPool* pool) {
      std::vector<void*> live;
      for (int i = 0; i < 600; ++i) {
        void* p = pool->allocate(16);
        ASSERT_NE(p, nullptr);
        live.push_back(p);
      }
      EXPECT_TRUE(pool->contains(live.front()));
      for (void* p : live) pool->free(p);
    };
    std::thread ta(fill, &pair.a), tb(fill, &pair.b);
    ta.join();
    tb.join();
  });
  EXPECT_EQ(pair.a._blocksAllocated, 0u);
  EXPECT_EQ(pair.b._blocksAllocated, 0u);
  EXPECT_EQ(pair.a._freeList->getCount(), 1);
  pair.stop();
}

// An address outside a block pool's block never waits for the pool's lock:
// freeing memory of any other pool goes on while a pair is busy.
TEST(PairedPoolThreads, AddressSearchWaitsOnlyForPoolsThatCanHoldTheAddress) {
  LockedBlockPair pair;
  pair.start();
  void* elsewhere = pair.descriptors.allocate(64);
  ASSERT_NE(elsewhere, nullptr);
  void* inPair = pair.a.allocate(64);
  ASSERT_NE(inPair, nullptr);
  std::promise<void> held, done;
  std::thread holder([&] {
    pair.a._lock->wait();
    held.set_value();
    done.get_future().wait();
    pair.a._lock->release();
  });
  held.get_future().wait();
  kwtest::runWithDeadline("an address search while a pair is locked", 30,
                          [&] { EXPECT_EQ(kwFindPoolForAddress(elsewhere), &pair.descriptors); });
  done.set_value();
  holder.join();
  // Inside the block the search takes the lock as before.
  EXPECT_EQ(kwFindPoolForAddress(inPair), &pair.a);
  pair.a.free(inPair);
  pair.descriptors.free(elsewhere);
  pair.stop();
}

}  // namespace
