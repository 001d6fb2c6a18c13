#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "heap_fixture.h"

namespace {

// Eight threads allocate and free blocks of mixed sizes with mixed
// lifetimes. Every smallest-block granule records its owner; a block handed
// out twice (or merged over a block in use) shows as a granule that already
// has an owner.
TEST(AtomicHeapThreads, EightThreadsNeverShareABlock) {
  constexpr size_t kSize = 256 * 1024;
  constexpr size_t kSmallest = 64;
  OwnedHeap h(kSize, kSmallest);
  ASSERT_EQ(h.result, 0);
  std::vector<std::atomic<int>> owners(kSize / kSmallest);
  std::atomic<int> conflicts{0};
  std::atomic<long> handedOut{0};

  auto worker = [&](int id) {
    std::mt19937 random(static_cast<unsigned>(id) * 7919u);
    struct Held {
      char* p;
      size_t granules;
    };
    std::vector<Held> held;
    for (int i = 0; i < 4000; ++i) {
      if (held.size() < 12 && (random() % 3 != 0 || held.empty())) {
        const size_t size = 1 + random() % 4096;
        auto* p = static_cast<char*>(h.heap.Alloc(size, 16));
        if (p == nullptr) continue;
        handedOut.fetch_add(1, std::memory_order_relaxed);
        size_t block = kSmallest;
        while (block < size) block <<= 1;
        const size_t first = static_cast<size_t>(p - h.base()) / kSmallest;
        for (size_t g = 0; g < block / kSmallest; ++g) {
          if (owners[first + g].exchange(id + 1) != 0) conflicts.fetch_add(1);
        }
        held.push_back({p, block / kSmallest});
      } else {
        const size_t k = random() % held.size();
        const size_t first = static_cast<size_t>(held[k].p - h.base()) / kSmallest;
        for (size_t g = 0; g < held[k].granules; ++g) {
          if (owners[first + g].exchange(0) != id + 1) conflicts.fetch_add(1);
        }
        h.heap.Free(held[k].p);
        held[k] = held.back();
        held.pop_back();
      }
    }
    for (const Held& b : held) {
      const size_t first = static_cast<size_t>(b.p - h.base()) / kSmallest;
      for (size_t g = 0; g < b.granules; ++g) owners[first + g].store(0);
      h.heap.Free(b.p);
    }
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back(worker, t);
  for (auto& t : threads) t.join();

  EXPECT_EQ(conflicts.load(), 0);
  EXPECT_GT(handedOut.load(), 8000);
  EXPECT_EQ(h.heap.GetBlocksInUse(), 0u);
  EXPECT_EQ(h.heap.GetBytesInUse(), 0u);
  EXPECT_EQ(h.heap.CountFreeBlocks(h.heap.GetLevelCount() - 1), 1u);
}

}  // namespace
