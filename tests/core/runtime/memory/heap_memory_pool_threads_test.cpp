/*
 * Stress test for the locking of one heap pool. The main thread lays the pool over a buffer it
 * owns and makes it thread-safe, four workers run the same lambda against it, and once they are
 * joined the main thread reads the pool's counters with nobody else using it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/threads/semaphore.h"
#include "tests/support/deadline.h"

namespace {

using namespace Core;

// Four threads churn one thread-safe heap pool with small blocks (most of
// them passing through the free cache) and a few large ones. Each thread
// checks its blocks' contents; afterwards the statistics are back to the
// bare pool, the walk finds one free block, and the lock is free.
TEST(HeapPoolThreads, FourThreadsShareOneLockedPoolAndItsFreeCache) {
  kwSetObjectSystemActive(true);
  constexpr size_t kBytes = 4u << 20;
  // Declared before the pool so that it is destroyed after it.
  std::unique_ptr<uint64_t[]> words(new uint64_t[kBytes / 8]());
  kwHeapMemoryPool pool;
  pool.setMemory(words.get(), kBytes);
  ASSERT_EQ(pool.activate(), 0);
  ASSERT_EQ(pool.setThreadSafe(true), 0);
  ASSERT_NE(pool._lock, nullptr);
  // The workers tolerate a null block and just go round again, so failures are not reported during
  // the run.
  kwAllocationFailureCallback = nullptr;

  auto churn = [&pool](unsigned seed) {
    std::mt19937 rng(seed);
    struct Live {
      uint8_t* block;
      size_t size;
      uint8_t mark;
      bool sized;
    };
    std::vector<Live> live;
    bool intact = true;
    for (int i = 0; i < 20000; ++i) {
      if (live.size() < 64 && rng() % 2 == 0) {
        // About one request in sixteen is large, 2000 to 5999 bytes; the others are 1 to 300. Zero
        // never occurs, so p[size - 1] is valid, and for size 1 both marks land on the same byte.
        const size_t size = rng() % 16 == 0 ? 2000 + rng() % 4000 : 1 + rng() % 300;
        const bool sized = rng() % 4 == 0;
        auto* p = static_cast<uint8_t*>(sized ? pool.allocateSized(size, 0) : pool.allocate(size));
        if (p == nullptr) continue;
        const auto mark = static_cast<uint8_t>(rng());
        p[0] = mark;
        p[size - 1] = mark;
        live.push_back({p, size, mark, sized});
      } else if (!live.empty()) {
        const size_t k = rng() % live.size();
        const Live& l = live[k];
        intact = intact && l.block[0] == l.mark && l.block[l.size - 1] == l.mark;
        // A block goes back through the call that matches its allocation, which is why Live keeps
        // the flag and the size.
        if (l.sized) {
          pool.freeSized(l.block, l.size);
        } else {
          pool.free(l.block);
        }
        // Swap-remove. The reference l points into live, so the block has to be freed before this
        // slot is overwritten.
        live[k] = live.back();
        live.pop_back();
      }
    }
    for (const Live& l : live) {
      if (l.sized) {
        pool.freeSized(l.block, l.size);
      } else {
        pool.free(l.block);
      }
    }
    EXPECT_TRUE(intact);
  };
  kwtest::runWithDeadline("four threads churning one pool", 60, [&] {
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(churn, 100 + t);
    for (std::thread& t : threads) t.join();
  });
  kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;

  EXPECT_EQ(pool._blocksAllocated, 0u);
  EXPECT_EQ(pool._userAllocated, 0u);
  EXPECT_EQ(pool._totalAllocated, kwTlsfOverhead);
  EXPECT_EQ(pool.checkIntegrity(), 0);
  size_t blocks = 0;
  // A used block adds 1000 and a free one adds 1, so a sum of 1 can only mean a single free block.
  pool.walk([](void*, size_t, bool used, void* count) { *static_cast<size_t*>(count) += used ? 1000 : 1; }, &blocks);
  EXPECT_EQ(blocks, 1u);
  EXPECT_EQ(pool.getCachedBlockCount(), 0u);
  EXPECT_EQ(pool._lock->getCount(), 1);
  pool.deactivate();
  kwSetObjectSystemActive(false);
}

}  // namespace
