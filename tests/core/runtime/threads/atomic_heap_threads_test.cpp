#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "heap_fixture.h"

namespace {

using Core::jqAtomicHeap;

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

// A heap with room never refuses an allocation, however busy the others
// are splitting and merging. Eight threads hold at most sixteen blocks of up
// to 16 KiB each on a 4 MiB heap: at most 127 blocks are held while one
// thread asks, so at least 129 of the heap's 256 slots of 16 KiB are wholly
// free and every request has room. Any null is a transient failure.
TEST(AtomicHeapThreads, AllocationsNeverFailWhileTheHeapHasRoom) {
  constexpr size_t kSize = 4 << 20;
  constexpr size_t kSmallest = 256;
  constexpr int kThreads = 8;
  constexpr int kAllocations = 12000;
  OwnedHeap h(kSize, kSmallest);
  ASSERT_EQ(h.result, 0);
  std::atomic<int> nulls{0};
  auto worker = [&](int id) {
    std::mt19937 random(static_cast<unsigned>(id) * 104729u + 3u);
    std::vector<void*> held;
    for (int done = 0; done < kAllocations;) {
      if (held.size() < 16 && (held.empty() || random() % 2 == 0)) {
        void* p = h.heap.Alloc(1 + random() % (16 * 1024), 8);
        ++done;
        if (p == nullptr) {
          nulls.fetch_add(1, std::memory_order_relaxed);
          continue;
        }
        held.push_back(p);
      } else {
        const size_t k = random() % held.size();
        h.heap.Free(held[k]);
        held[k] = held.back();
        held.pop_back();
      }
    }
    for (void* p : held) h.heap.Free(p);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (auto& t : threads) t.join();
  EXPECT_EQ(nulls.load(), 0);
  EXPECT_EQ(h.heap.GetBlocksInUse(), 0u);
  EXPECT_EQ(h.heap.CountFreeBlocks(h.heap.GetLevelCount() - 1), 1u);
}

// Two threads allocate and hand their blocks to two others, which free
// them: the freed blocks land in the consumers' caches, and a producer that
// finds the small heap full must get them back from there. No block is
// ever held twice, and once every thread has ended (their caches going back
// as they end) the bitmaps alone show one free top block.
// With home returns the freed blocks go into the producers' caches instead,
// while the producers run, and into the consumers' once they have ended.
void produceAndConsume(bool homeReturns) {
  constexpr size_t kSize = 64 * 1024;
  constexpr size_t kSmallest = 64;
  OwnedHeap h(kSize, kSmallest);
  ASSERT_EQ(h.result, 0);
  std::vector<uint8_t> ownerBytes(jqAtomicHeap::GetOwnerStorageSize(kSize, kSmallest));
  if (homeReturns) {
    ASSERT_EQ(h.heap.SetOwnerStorage(ownerBytes.data(), ownerBytes.size()), 0);
  }
  std::vector<std::atomic<int>> owners(kSize / kSmallest);
  std::atomic<int> conflicts{0};
  std::mutex queueLock;
  struct Handed {
    char* p;
    size_t granules;
  };
  std::vector<Handed> queue;
  std::atomic<int> producersLeft{2};

  auto producer = [&](int id) {
    std::mt19937 random(static_cast<unsigned>(id) * 31u + 1u);
    for (int i = 0; i < 6000; ++i) {
      const size_t size = 1 + random() % 512;
      auto* p = static_cast<char*>(h.heap.Alloc(size, 8));
      if (p == nullptr) {
        std::this_thread::yield();
        continue;
      }
      size_t block = kSmallest;
      while (block < size) block <<= 1;
      const size_t first = static_cast<size_t>(p - h.base()) / kSmallest;
      for (size_t g = 0; g < block / kSmallest; ++g) {
        if (owners[first + g].exchange(1) != 0) conflicts.fetch_add(1);
      }
      std::lock_guard<std::mutex> hold(queueLock);
      queue.push_back({p, block / kSmallest});
    }
    producersLeft.fetch_sub(1);
  };
  auto consumer = [&] {
    for (;;) {
      Handed item{nullptr, 0};
      {
        std::lock_guard<std::mutex> hold(queueLock);
        if (!queue.empty()) {
          item = queue.back();
          queue.pop_back();
        }
      }
      if (item.p == nullptr) {
        if (producersLeft.load() == 0) {
          std::lock_guard<std::mutex> hold(queueLock);
          if (queue.empty()) return;
        }
        std::this_thread::yield();
        continue;
      }
      const size_t first = static_cast<size_t>(item.p - h.base()) / kSmallest;
      for (size_t g = 0; g < item.granules; ++g) {
        if (owners[first + g].exchange(0) != 1) conflicts.fetch_add(1);
      }
      h.heap.Free(item.p);
    }
  };

  std::vector<std::thread> threads;
  threads.emplace_back(producer, 1);
  threads.emplace_back(producer, 2);
  threads.emplace_back(consumer);
  threads.emplace_back(consumer);
  for (auto& t : threads) t.join();

  EXPECT_EQ(conflicts.load(), 0);
  const jqAtomicHeap::Level& top = h.heap.GetLevel(h.heap.GetLevelCount() - 1);
  EXPECT_EQ(top.freeBits[0].load() & 1u, 1u);  // without a flush: the caches went back at thread end
  EXPECT_EQ(h.heap.GetBlocksInUse(), 0u);
  EXPECT_EQ(h.heap.GetBytesInUse(), 0u);
  EXPECT_EQ(h.heap.CountFreeBlocks(h.heap.GetLevelCount() - 1), 1u);
}

TEST(AtomicHeapThreads, BlocksFreedOnOtherThreadsComeBackThroughTheirCaches) { produceAndConsume(false); }

TEST(AtomicHeapThreads, BlocksFreedOnOtherThreadsGoHomeWhileTheirTakersRun) { produceAndConsume(true); }

// With home returns a block that another thread frees goes back to the
// thread that took it: that thread's next allocations give the same blocks
// again, and the freeing thread's do not. Blocks whose taker has ended
// stay with the freeing thread (the taker's cache went with it), and every
// block is free again once the caches are flushed.
TEST(AtomicHeapThreads, AThreadGetsBackTheBlocksItTookWhenAnotherFreesThem) {
  constexpr size_t kSize = 64 * 1024;
  constexpr size_t kSmallest = 64;
  constexpr int kBlocks = 24;
  OwnedHeap h(kSize, kSmallest);
  ASSERT_EQ(h.result, 0);
  std::vector<uint8_t> ownerBytes(jqAtomicHeap::GetOwnerStorageSize(kSize, kSmallest));
  ASSERT_EQ(h.heap.SetOwnerStorage(ownerBytes.data(), ownerBytes.size()), 0);
  ASSERT_TRUE(h.heap.HasHomeReturns());

  std::mutex lock;
  std::condition_variable changed;
  int step = 0;  // 1 taken, 2 freed here, 3 taken again
  std::vector<void*> taken;
  std::vector<void*> again;
  auto waitFor = [&](int wanted) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return step >= wanted; });
  };
  auto advance = [&](int to) {
    std::lock_guard<std::mutex> hold(lock);
    step = to;
    changed.notify_all();
  };
  std::thread taker([&] {
    for (int i = 0; i < kBlocks; ++i) taken.push_back(h.heap.Alloc(kSmallest, 1));
    advance(1);
    waitFor(2);
    for (int i = 0; i < kBlocks; ++i) again.push_back(h.heap.Alloc(kSmallest, 1));
    advance(3);
    waitFor(4);
    for (void* p : again) h.heap.Free(p);
  });
  waitFor(1);
  for (void* p : taken) ASSERT_NE(p, nullptr);
  for (void* p : taken) h.heap.Free(p);
  // None of them waits in this thread's cache.
  void* mine = h.heap.Alloc(kSmallest, 1);
  EXPECT_EQ(std::find(taken.begin(), taken.end(), mine), taken.end());
  advance(2);
  waitFor(3);
  std::vector<void*> sortedTaken = taken;
  std::vector<void*> sortedAgain = again;
  std::sort(sortedTaken.begin(), sortedTaken.end());
  std::sort(sortedAgain.begin(), sortedAgain.end());
  EXPECT_EQ(sortedAgain, sortedTaken);
  advance(4);
  taker.join();
  h.heap.Free(mine);

  // A taker that has ended: its blocks, freed here, stay here.
  std::vector<void*> orphans;
  std::thread([&] {
    for (int i = 0; i < 4; ++i) orphans.push_back(h.heap.Alloc(kSmallest, 1));
  }).join();
  for (void* p : orphans) h.heap.Free(p);
  EXPECT_EQ(h.heap.GetBlocksInUse(), 0u);
  EXPECT_EQ(h.heap.Alloc(kSmallest, 1), orphans.back());  // from this thread's cache
  h.heap.Free(orphans.back());
  EXPECT_EQ(h.heap.CountFreeBlocks(h.heap.GetLevelCount() - 1), 1u);
}

}  // namespace
