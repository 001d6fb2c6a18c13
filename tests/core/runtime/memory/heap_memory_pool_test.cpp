#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/memory/pool_poisoning.h"
#include "core/runtime/threads/semaphore.h"

namespace {

using namespace Core;

size_t roundWord(size_t n) { return (n + kwTlsfAlignSize - 1) & ~(kwTlsfAlignSize - 1); }
// The TLSF block a recorded-size request of `size` bytes takes.
size_t expectedBlock(size_t size, bool sentinels) {
  return std::max(roundWord(size + (sentinels ? kwSentinelSize : 0) + kwHeapSizeRecordSize), kwTlsfMinimumBlock);
}

// A heap pool over word-aligned caller memory.
struct HeapFixture {
  explicit HeapFixture(size_t bytes, bool sentinels = false)
      : words(new uint64_t[(bytes + 7) / 8]()), size(bytes) {
    pool.setMemory(words.get(), bytes);
    pool._useSentinels = sentinels;
  }
  std::unique_ptr<uint64_t[]> words;
  size_t size;
  kwHeapMemoryPool pool;
};

struct HeapWalkEntry {
  void* pointer;
  size_t size;
  bool used;
};

std::vector<HeapWalkEntry> walkOf(kwMemoryPool& pool) {
  std::vector<HeapWalkEntry> out;
  pool.walk([](void* p, size_t size, bool used, void* user) { static_cast<std::vector<HeapWalkEntry>*>(user)->push_back({p, size, used}); },
            &out);
  return out;
}

TEST(HeapPool, ActivationNeedsRoomForTheControlStructureAndOneBlock) {
  {
    HeapFixture f(kwTlsfMinimumPoolBytes - 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(f.pool.activate(), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Pool size must be between " +
                                                          std::to_string(kwTlsfMinimumPoolBytes) + " and " +
                                                          std::to_string(kwTlsfMaximumPoolBytes)),
              std::string::npos);
    EXPECT_FALSE(f.pool.isActive());
  }
  HeapFixture f(kwTlsfMinimumPoolBytes);
  ASSERT_EQ(f.pool.activate(), 0);
  EXPECT_TRUE(f.pool.isActive());
  EXPECT_EQ(f.pool._totalAllocated, kwTlsfOverhead);
  const std::vector<HeapWalkEntry> blocks = walkOf(f.pool);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size, kwTlsfMinimumBlock);
  EXPECT_FALSE(blocks[0].used);
  EXPECT_EQ(f.pool.deactivate(), 0);
  EXPECT_EQ(f.pool._totalAllocated, 0u);
  EXPECT_EQ(f.pool._pool, nullptr);
}

TEST(HeapPool, BlockSizesRecordAndStatistics) {
  struct Case {
    size_t size;
    bool sentinels;
  };
  const Case cases[] = {{1, false}, {8, true}, {kwTlsfMinimumBlock, false}, {100, false}, {101, true}, {5000, true}};
  for (const Case& c : cases) {
    HeapFixture f(64 * 1024, c.sentinels);
    ASSERT_EQ(f.pool.activate(), 0);
    void* p = f.pool.allocate(c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tlsf_block_size(p), expectedBlock(c.size, c.sentinels)) << c.size;
    EXPECT_EQ(f.pool.getAllocationSize(p), c.size);
    // The size record is the last word of the block.
    // (It and the guard word lie in bytes the pool does not hand out.)
    EXPECT_EQ(kwPoolLoad<size_t>(static_cast<char*>(p) + tlsf_block_size(p) - kwHeapSizeRecordSize), c.size);
    if (c.sentinels) {
      const uint32_t guard = static_cast<uint32_t>(f.pool.getPoolIndexValue()) ^ kwSentinelXor;
      EXPECT_EQ(kwPoolLoad<uint32_t>(static_cast<char*>(p) + c.size), guard);
    }
    EXPECT_EQ(f.pool._userAllocated, c.size);
    EXPECT_EQ(f.pool._blocksAllocated, 1u);
    EXPECT_EQ(f.pool._totalAllocated, kwTlsfOverhead + tlsf_block_size(p) + kwTlsfBlockOverhead);
    f.pool.free(p);
    EXPECT_EQ(f.pool._userAllocated, 0u);
    EXPECT_EQ(f.pool._blocksAllocated, 0u);
    EXPECT_EQ(f.pool._totalAllocated, kwTlsfOverhead);
    EXPECT_EQ(f.pool.checkIntegrity(), 0);
  }
}

TEST(HeapPool, SizedBlocksStoreNoRecord) {
  HeapFixture f(64 * 1024, true);
  ASSERT_EQ(f.pool.activate(), 0);
  void* p = f.pool.allocateSized(40, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(tlsf_block_size(p), roundWord(40 + kwSentinelSize));
  EXPECT_EQ(f.pool._userAllocated, 40u);
  EXPECT_EQ(f.pool._totalAllocated, kwTlsfOverhead + tlsf_block_size(p) + kwTlsfBlockOverhead);
  f.pool.freeSized(p, 40);
  EXPECT_EQ(f.pool._userAllocated, 0u);
  EXPECT_EQ(f.pool._blocksAllocated, 0u);
  EXPECT_EQ(f.pool._totalAllocated, kwTlsfOverhead);
}

// Without fill, guards or poisoning a block goes straight to the TLSF and
// back; with fill switched on in mid-life the same blocks take the full path
// (their sizes looked up, their bytes filled) and the statistics stay exact
// across both.
TEST(HeapPool, PlainAndFilledPathsShareBlocks) {
  HeapFixture f(64 * 1024);
  ASSERT_EQ(f.pool.activate(), 0);
  void* plain = f.pool.allocate(40);
  void* aligned = f.pool.allocateAligned(24, 64);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
  EXPECT_EQ(f.pool._blocksAllocated, 2u);
  EXPECT_EQ(f.pool._userAllocated, 64u);

  f.pool._fillMemory = true;
  void* filled = f.pool.allocate(33);
  ASSERT_NE(filled, nullptr);
  for (size_t i = 0; i < 33; ++i) ASSERT_EQ(kwPoolLoad<uint8_t>(static_cast<char*>(filled) + i), kwFillNew);
  f.pool.free(plain);  // made on the plain path, freed on the filled one
  // (The first two words now link the free block into its list.)
  for (size_t i = 2 * sizeof(void*); i < 40; ++i) EXPECT_EQ(kwPoolLoad<uint8_t>(static_cast<char*>(plain) + i), kwFillFreed) << i;
  EXPECT_EQ(f.pool._blocksAllocated, 2u);
  EXPECT_EQ(f.pool._userAllocated, 24u + 33u);

  f.pool._fillMemory = false;
  f.pool.free(filled);  // and the other way round
  f.pool.free(aligned);
  EXPECT_EQ(f.pool._blocksAllocated, 0u);
  EXPECT_EQ(f.pool._userAllocated, 0u);
  EXPECT_EQ(f.pool._totalAllocated, kwTlsfOverhead);
  EXPECT_GE(f.pool._peakUserAllocated, 24u + 33u + 40u);
  EXPECT_EQ(f.pool.checkIntegrity(), 0);
  EXPECT_EQ(walkOf(f.pool).size(), 1u);
}

TEST(HeapPool, FreedNeighboursMerge) {
  HeapFixture f(64 * 1024);
  ASSERT_EQ(f.pool.activate(), 0);
  void* a = f.pool.allocate(100);
  void* b = f.pool.allocate(100);
  void* c = f.pool.allocate(100);
  f.pool.free(a);
  f.pool.free(b);
  std::vector<HeapWalkEntry> blocks = walkOf(f.pool);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_FALSE(blocks[0].used);
  EXPECT_EQ(blocks[0].size, 2 * tlsf_block_size(c) + kwTlsfBlockOverhead);
  EXPECT_TRUE(blocks[1].used);
  EXPECT_EQ(tlsf_check(f.pool._pool), 0);
  f.pool.free(c);
  EXPECT_EQ(walkOf(f.pool).size(), 1u);
}

TEST(HeapPool, ReallocateGrowsInPlaceUnlessAlignedAbove) {
  HeapFixture f(64 * 1024);
  ASSERT_EQ(f.pool.activate(), 0);
  void* p = f.pool.allocate(64);
  std::memset(p, 0x5A, 64);
  void* grown = f.pool.reallocate(p, 2000);
  EXPECT_EQ(grown, p);  // the free rest follows it
  EXPECT_EQ(f.pool.getAllocationSize(grown), 2000u);
  EXPECT_EQ(f.pool._userAllocated, 2000u);
  EXPECT_EQ(f.pool._blocksAllocated, 1u);
  EXPECT_EQ(f.pool._totalAllocated, kwTlsfOverhead + tlsf_block_size(grown) + kwTlsfBlockOverhead);

  const unsigned alignment = 2 * kwTlsfAlignSize;
  void* moved = f.pool.reallocateAligned(grown, 3000, alignment);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, grown);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % alignment, 0u);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(static_cast<uint8_t*>(moved)[i], 0x5A);
  EXPECT_EQ(f.pool.getAllocationSize(moved), 3000u);
  EXPECT_EQ(f.pool._blocksAllocated, 1u);
  EXPECT_EQ(f.pool.checkIntegrity(), 0);
}

// Freed small blocks wait in the pool's free cache for the next request of
// their TLSF size; the statistics count them as freed at once, and walks,
// leak reports and the integrity check see the heap as if they had gone
// straight back.
TEST(HeapPool, FreeCacheStaysInvisibleToStatisticsWalksAndReports) {
  HeapFixture f(64 * 1024);
  ASSERT_EQ(f.pool.activate(), 0);
  void* small1 = f.pool.allocate(16);
  void* small2 = f.pool.allocate(16);
  void* mid1 = f.pool.allocate(100);
  void* mid2 = f.pool.allocate(100);
  void* sized = f.pool.allocateSized(40, 0);
  void* large = f.pool.allocate(2000);  // above the cached sizes
  ASSERT_TRUE(small1 && small2 && mid1 && mid2 && sized && large);
  f.pool.free(small1);
  f.pool.free(mid1);
  f.pool.freeSized(sized, 40);
  f.pool.free(large);
  EXPECT_EQ(f.pool.getCachedBlockCount(), 3u);
  auto liveTotal = [](std::initializer_list<void*> blocks) {
    size_t total = kwTlsfOverhead;
    for (void* p : blocks) total += tlsf_block_size(p) + kwTlsfBlockOverhead;
    return total;
  };
  EXPECT_EQ(f.pool._blocksAllocated, 2u);
  EXPECT_EQ(f.pool._userAllocated, 116u);
  EXPECT_EQ(f.pool._totalAllocated, liveTotal({small2, mid2}));
  EXPECT_EQ(f.pool.getAvailableBytes(), f.size - liveTotal({small2, mid2}));
  EXPECT_EQ(f.pool.checkIntegrity(), 0);

  // The same TLSF size comes back from the cache, whatever the mode: a
  // recorded request of 32 bytes takes the sized block of 40.
  EXPECT_EQ(f.pool.allocate(16), small1);
  void* recorded = f.pool.allocate(40 - kwHeapSizeRecordSize);
  EXPECT_EQ(recorded, sized);
  EXPECT_EQ(f.pool.getAllocationSize(recorded), 40 - kwHeapSizeRecordSize);
  EXPECT_EQ(f.pool._blocksAllocated, 4u);
  EXPECT_EQ(f.pool._userAllocated, 116u + 16u + 32u);
  EXPECT_EQ(f.pool._totalAllocated, liveTotal({small1, small2, mid2, recorded}));
  EXPECT_EQ(f.pool.getCachedBlockCount(), 1u);

  // The walk sees the cached block free and merged with its free neighbour.
  const std::vector<HeapWalkEntry> blocks = walkOf(f.pool);
  EXPECT_EQ(f.pool.getCachedBlockCount(), 0u);
  size_t used = 0;
  for (const HeapWalkEntry& e : blocks) {
    if (e.used) ++used;
    EXPECT_FALSE(e.used && e.pointer == mid1);
  }
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(tlsf_check(f.pool._pool), 0);
  for (size_t i = 1; i < blocks.size(); ++i) EXPECT_FALSE(!blocks[i - 1].used && !blocks[i].used) << i;

  // A leak report names exactly the live blocks, not the cached one.
  f.pool.free(small2);
  EXPECT_EQ(f.pool.getCachedBlockCount(), 1u);
  testing::internal::CaptureStderr();
  f.pool.deactivate();
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("3 block(s) [148 bytes] still allocated."), std::string::npos) << text;
  char line[128];
  std::snprintf(line, sizeof line, "*** %p [", small2);
  EXPECT_EQ(text.find(line), std::string::npos) << text;
  std::snprintf(line, sizeof line, "*** %p [", small1);
  EXPECT_NE(text.find(line), std::string::npos) << text;
}

// Cached blocks never make an allocation fail or a block move: a request
// the TLSF lists alone cannot serve, and a block growing into a cached
// neighbour, first give the cache back.
TEST(HeapPool, CachedBlocksGoBackWhenTheHeapNeedsThem) {
  HeapFixture f(32 * 1024);
  ASSERT_EQ(f.pool.activate(), 0);
  kwAllocationFailureCallback = nullptr;
  std::vector<void*> blocks;
  while (void* p = f.pool.allocate(64)) blocks.push_back(p);
  ASSERT_GT(blocks.size(), 100u);
  for (size_t i = 0; i < blocks.size(); i += 2) f.pool.free(blocks[i]);
  for (size_t i = 1; i < blocks.size(); i += 2) f.pool.free(blocks[i]);
  EXPECT_GT(f.pool.getCachedBlockCount(), 0u);
  EXPECT_EQ(f.pool._totalAllocated, kwTlsfOverhead);
  // The cached blocks (a sixteenth of the pool) lie among the first ones
  // freed, at the start of the heap: without them no free run is this long.
  const size_t usable = (f.size - kwTlsfOverhead) & ~(kwTlsfAlignSize - 1);
  void* most = f.pool.allocate(usable - f.size / 16);
  ASSERT_NE(most, nullptr);
  EXPECT_EQ(f.pool.getCachedBlockCount(), 0u);
  f.pool.free(most);

  void* a = f.pool.allocate(64);
  void* b = f.pool.allocate(64);
  void* c = f.pool.allocate(64);
  f.pool.free(b);
  EXPECT_EQ(f.pool.getCachedBlockCount(), 1u);
  EXPECT_EQ(f.pool.reallocate(a, 120), a);  // grew over b's place
  EXPECT_EQ(f.pool.getAllocationSize(a), 120u);
  EXPECT_EQ(f.pool._blocksAllocated, 2u);
  EXPECT_EQ(f.pool._totalAllocated, kwTlsfOverhead + tlsf_block_size(a) + tlsf_block_size(c) + 2 * kwTlsfBlockOverhead);
  EXPECT_EQ(f.pool.checkIntegrity(), 0);
  kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;
  f.pool.free(a);
  f.pool.free(c);
  EXPECT_EQ(walkOf(f.pool).size(), 1u);
}

int gFailures = 0;

TEST(HeapPool, ExhaustionGivesNullThroughTheFailureCallback) {
  HeapFixture f(16 * 1024);
  ASSERT_EQ(f.pool.activate(), 0);
  kwAllocationFailureCallback = [](const kwAllocationEvent* e) {
    ++gFailures;
    EXPECT_EQ(e->kind, kwAllocationEventFailed);
    return 0;
  };
  void* keep = f.pool.allocate(1000);
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(f.pool.allocate(64 * 1024), nullptr);
  EXPECT_EQ(f.pool.reallocate(keep, 64 * 1024), nullptr);
  EXPECT_EQ(f.pool.allocate(SIZE_MAX - 4), nullptr);
  EXPECT_EQ(gFailures, 3);
  EXPECT_EQ(f.pool.getAllocationSize(keep), 1000u);  // the old block stays
  EXPECT_EQ(f.pool._blocksAllocated, 1u);
  kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;
  f.pool.free(keep);
}

// A pool on reserved address space grows in place when an allocation finds
// no room, up to its growth limit: the blocks it handed out stay where they
// are, the pool holds every address it gave, the statistics and the walk
// cover the grown pool, and past the limit an allocation fails as in any
// full pool. A pool over a block of its caller never grows.
TEST(HeapPool, AReservedPoolGrowsInPlaceUpToItsLimit) {
  kwHeapMemoryPool pool;
  ASSERT_EQ(pool.reserveMemory(64 * 1024), 0);
  EXPECT_TRUE(pool.isGrowable());
  EXPECT_EQ(pool.reserveMemory(64 * 1024), 1);  // one reservation
  EXPECT_EQ(pool.setGrowthLimit(size_t{1} << 40), kwHeapLargestPool);
  EXPECT_EQ(pool.setGrowthLimit(1024), 64u * 1024);  // never below the size
  EXPECT_EQ(pool.setGrowthLimit(1024 * 1024), 1024u * 1024);
  EXPECT_EQ(pool.getBudgetBytes(), 1024u * 1024);
  ASSERT_EQ(pool.activate(), 0);
  EXPECT_EQ(pool._size, 64u * 1024);

  int failures = 0;
  static int* counter = nullptr;
  counter = &failures;
  kwAllocationFailureCallback = [](const kwAllocationEvent*) {
    ++*counter;
    return 0;
  };
  std::vector<std::pair<char*, size_t>> blocks;
  for (size_t i = 0; i < 2000; ++i) {
    const size_t size = 512 + (i * 37) % 3000;
    auto* block = static_cast<char*>(pool.allocate(size));
    if (block == nullptr) break;
    std::memset(block, static_cast<int>(i & 0xFF), size);
    blocks.emplace_back(block, size);
  }
  EXPECT_EQ(failures, 1);  // the last one, at the limit
  EXPECT_EQ(pool._size, 1024u * 1024);
  EXPECT_GT(pool._userAllocated, 900u * 1024);
  EXPECT_EQ(pool.checkIntegrity(), 0);
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_TRUE(pool.contains(blocks[i].first));
    EXPECT_EQ(static_cast<unsigned char>(blocks[i].first[blocks[i].second - 1]), i & 0xFF);
  }
  // A block moved by a reallocation keeps its bytes.
  auto* grown = static_cast<char*>(pool.reallocate(blocks[0].first, 600));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(static_cast<unsigned char>(grown[0]), 0u);
  blocks[0].first = grown;
  for (const auto& block : blocks) pool.free(block.first);
  EXPECT_EQ(walkOf(pool).size(), 1u);
  EXPECT_EQ(pool._totalAllocated, kwTlsfOverhead);
  kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;
  EXPECT_EQ(pool.deactivate(), 0);
  EXPECT_EQ(pool._address, nullptr);

  HeapFixture fixed(64 * 1024);
  EXPECT_FALSE(fixed.pool.isGrowable());
  EXPECT_EQ(fixed.pool.setGrowthLimit(1024 * 1024), 64u * 1024);
}

// A pool with a budget setting says once that it is full, naming the
// setting and its budget, and counts the later failures.
TEST(HeapPool, ABudgetedPoolReportsItsFirstFailureNamingItsSetting) {
  HeapFixture f(16 * 1024);
  f.pool.setBudgetSetting("Memory/@testPoolMiB");
  ASSERT_EQ(f.pool.activate(), 0);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(f.pool.allocate(64 * 1024), nullptr);
  EXPECT_EQ(f.pool.allocate(64 * 1024), nullptr);
  const std::string text = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  const std::string expected = "failed on an allocation of size 65,536: it holds at most its budget of 16,384 bytes; "
                               "raise the setting \"Memory/@testPoolMiB\" in the project settings";
  const size_t first = text.find(expected);
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("failed on an allocation", first + 1), std::string::npos) << text;
  EXPECT_EQ(f.pool.getFailedAllocationCount(), 2u);
  f.pool.resetFailureReport();
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(f.pool.allocate(64 * 1024), nullptr);
  const std::string again = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(again.find(expected), std::string::npos);
}

// allocate and free take a short way to the kind when nothing is switched
// on (with or without the lock); allocateCommon serves everything else. The
// two must agree on results, statistics, the ordinal, the failure report
// (made under the lock, with the lock recorded as held) and the lock's
// permit, in every mode.
struct EntryState {
  int failures = 0;
  bool heldInFailure = false;
  int countInFailure = -1;
  int hookEvents = 0;
  kwMemoryPool* pool = nullptr;
};
EntryState gEntry;

TEST(HeapPool, AllocateAndFreeAgreeWithTheCommonRoutineInEveryMode) {
  enum Mode { kPlain, kLocked, kFilled, kHooked, kLockedAndFilled };
  for (Mode mode : {kPlain, kLocked, kFilled, kHooked, kLockedAndFilled}) {
    SCOPED_TRACE(mode);
    gEntry = EntryState{};
    HeapFixture f(64 * 1024);
    ASSERT_EQ(f.pool.activate(), 0);
    gEntry.pool = &f.pool;
    if (mode == kLocked || mode == kLockedAndFilled) {
      kwSetObjectSystemActive(true);
      ASSERT_EQ(f.pool.setThreadSafe(true), 0);
      ASSERT_NE(f.pool._lock, nullptr);
    }
    f.pool._fillMemory = mode == kFilled || mode == kLockedAndFilled;
    kwAllocationHookSettings settings{0, nullptr, 0, -1, ~0u, {}};
    kwMemoryPool::initAllocationHookSettings(&settings);
    auto hook = [](const kwAllocationEvent*) {
      ++gEntry.hookEvents;
      return 0;
    };
    if (mode == kHooked) kwMemoryPool::addAllocationHook(hook, &settings);
    kwAllocationFailureCallback = [](const kwAllocationEvent* e) {
      ++gEntry.failures;
      kwSemaphore* lock = gEntry.pool->_lock;
      gEntry.heldInFailure = lock != nullptr && kwPoolLockGuard::isHeldByCurrentThread(lock);
      gEntry.countInFailure = lock != nullptr ? lock->getCount() : -1;
      EXPECT_EQ(e->pool, gEntry.pool);
      return 0;
    };

    const size_t bare = f.pool._totalAllocated;
    const int ordinal = f.pool._ordinal;
    auto* a = static_cast<uint8_t*>(f.pool.allocate(100));
    auto* b = static_cast<uint8_t*>(f.pool.allocateCommon(nullptr, 100, f.pool._alignment, true, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(f.pool._ordinal, ordinal + 2);
    EXPECT_EQ(f.pool.getAllocationSize(a), 100u);
    EXPECT_EQ(f.pool.getAllocationSize(b), 100u);
    EXPECT_EQ(f.pool._blocksAllocated, 2u);
    EXPECT_EQ(f.pool._userAllocated, 200u);
    EXPECT_EQ(f.pool._totalAllocated, bare + 2 * (expectedBlock(100, false) + kwTlsfBlockOverhead));
    EXPECT_EQ(a[0] == kwFillNew && a[99] == kwFillNew, f.pool._fillMemory);

    EXPECT_EQ(f.pool.allocate(0), nullptr);  // nothing, not even the ordinal
    EXPECT_EQ(f.pool._ordinal, ordinal + 2);
    EXPECT_EQ(f.pool.allocate(1u << 20), nullptr);  // larger than the pool
    EXPECT_EQ(gEntry.failures, 1);
    EXPECT_EQ(f.pool._ordinal, ordinal + 3);
    if (f.pool._lock != nullptr) {
      EXPECT_TRUE(gEntry.heldInFailure);
      EXPECT_EQ(gEntry.countInFailure, 0);
    }
    const unsigned alignment = f.pool._alignment;
    f.pool._alignment = 12;  // not a power of two: null, counted, not reported
    EXPECT_EQ(f.pool.allocate(8), nullptr);
    EXPECT_EQ(f.pool._ordinal, ordinal + 4);
    EXPECT_EQ(gEntry.failures, 1);
    f.pool._alignment = alignment;

    f.pool.free(a);
    f.pool.free(nullptr);
    f.pool.allocateCommon(b, 0, f.pool._alignment, true, 0);
    EXPECT_EQ(f.pool._blocksAllocated, 0u);
    EXPECT_EQ(f.pool._userAllocated, 0u);
    EXPECT_EQ(f.pool._totalAllocated, bare);
    EXPECT_EQ(f.pool._peakBlocksAllocated, 2u);
    EXPECT_EQ(gEntry.hookEvents, mode == kHooked ? 4 : 0);  // two allocations, two frees
    if (f.pool._lock != nullptr) {
      EXPECT_EQ(f.pool._lock->getCount(), 1);
      EXPECT_FALSE(kwPoolLockGuard::isHeldByCurrentThread(f.pool._lock));
    }
    if (mode == kHooked) kwMemoryPool::removeAllocationHook(hook);
    kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;
    ASSERT_EQ(f.pool.deactivate(), 0);
    EXPECT_EQ(f.pool.allocate(8), nullptr);  // inactive
    EXPECT_EQ(gEntry.failures, 1);
  }
}

TEST(HeapPool, ChildPoolTakesItsBlockFromAParentAndGivesItBack) {
  HeapFixture parent(256 * 1024);
  ASSERT_EQ(parent.pool.activate(), 0);
  {
    kwHeapMemoryPool child;
    ASSERT_EQ(child.createMemory(&parent.pool, 32 * 1024, 64), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(child._address) % 64, 0u);
    EXPECT_EQ(parent.pool._blocksAllocated, 1u);
    ASSERT_EQ(child.activate(), 0);
    void* p = child.allocate(500);
    EXPECT_TRUE(child.contains(p));
    EXPECT_TRUE(parent.pool.contains(p));
    child.free(p);
  }  // destroyed while active: deactivates and frees the owned block
  EXPECT_EQ(parent.pool._blocksAllocated, 0u);
  EXPECT_EQ(parent.pool.checkIntegrity(), 0);
}

TEST(HeapPool, DeactivationReportsEachLeakedBlock) {
  HeapFixture f(64 * 1024);
  ASSERT_EQ(f.pool.activate(), 0);
  f.pool.setName("Static");
  void* a = f.pool.allocate(100);
  void* b = f.pool.allocate(200);
  testing::internal::CaptureStderr();
  f.pool.deactivate();
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("2 block(s) [300 bytes] still allocated."), std::string::npos) << text;
  char line[128];
  std::snprintf(line, sizeof line, "*** %p [%d bytes] still allocated", a, static_cast<int>(expectedBlock(100, false)));
  EXPECT_NE(text.find(line), std::string::npos) << text;
  std::snprintf(line, sizeof line, "*** %p [%d bytes] still allocated", b, static_cast<int>(expectedBlock(200, false)));
  EXPECT_NE(text.find(line), std::string::npos) << text;
}

TEST(HeapPool, IntegrityCheckFindsADamagedHeader) {
  HeapFixture f(64 * 1024);
  ASSERT_EQ(f.pool.activate(), 0);
  void* a = f.pool.allocate(64);
  void* b = f.pool.allocate(64);
  f.pool.allocate(64);
  f.pool.free(b);
  EXPECT_EQ(f.pool.checkIntegrity(), 0);
  // An overrun of a's data through b's header (which the sanitizer build
  // would report first).
  kwPoolUnpoison(a, tlsf_block_size(a) + kwTlsfBlockOverhead);
  std::memset(a, 0xEE, tlsf_block_size(a) + kwTlsfBlockOverhead);
  EXPECT_EQ(f.pool.checkIntegrity(), 1);
}

// Random allocate / reallocate / free against a shadow model: after every
// step the heap is consistent, live blocks do not overlap, each keeps its
// contents, and the pool's statistics match the model.
TEST(HeapPool, RandomisedSequenceMatchesAShadowModel) {
  for (bool sentinels : {false, true}) {
    HeapFixture f(1 << 20, sentinels);
    ASSERT_EQ(f.pool.activate(), 0);
    kwAllocationFailureCallback = nullptr;
    struct Live {
      size_t size;
      uint8_t seed;
    };
    std::map<uint8_t*, Live> live;
    std::mt19937 rng(12345);
    auto fill = [](uint8_t* p, size_t n, uint8_t seed) {
      for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 7);
    };
    auto intact = [](const uint8_t* p, size_t n, uint8_t seed) {
      for (size_t i = 0; i < n; ++i)
        if (p[i] != static_cast<uint8_t>(seed + i * 7)) return false;
      return true;
    };
    auto randomSize = [&]() -> size_t {
      const unsigned r = rng() % 100;
      if (r < 60) return 1 + rng() % 64;
      if (r < 90) return 1 + rng() % 1024;
      return 1 + rng() % 32768;
    };
    const unsigned alignments[] = {0, 16, 64, 256};
    for (int step = 0; step < 4000; ++step) {
      const unsigned op = rng() % 10;
      if (op < 5 || live.empty()) {
        const size_t size = randomSize();
        const unsigned alignment = alignments[rng() % 4];
        auto* p = static_cast<uint8_t*>(alignment ? f.pool.allocateAligned(size, alignment) : f.pool.allocate(size));
        if (p != nullptr) {
          if (alignment) {
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
          }
          const uint8_t seed = static_cast<uint8_t>(rng());
          fill(p, size, seed);
          live[p] = {size, seed};
        }
      } else {
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        ASSERT_TRUE(intact(it->first, it->second.size, it->second.seed)) << "step " << step;
        if (op < 8) {
          f.pool.free(it->first);
          live.erase(it);
        } else {
          const size_t size = randomSize();
          auto* p = static_cast<uint8_t*>(f.pool.reallocate(it->first, size));
          if (p != nullptr) {
            const Live old = it->second;
            live.erase(it);
            ASSERT_TRUE(intact(p, std::min(old.size, size), old.seed)) << "step " << step;
            fill(p, size, old.seed);
            live[p] = {size, old.seed};
          }
        }
      }
      ASSERT_EQ(f.pool.checkIntegrity(), 0) << "step " << step;
      size_t user = 0, total = kwTlsfOverhead;
      uint8_t* lastEnd = nullptr;
      for (const auto& [p, l] : live) {
        ASSERT_GE(p, lastEnd) << "overlap at step " << step;
        ASSERT_EQ(f.pool.getAllocationSize(p), l.size);
        lastEnd = p + tlsf_block_size(p);
        user += l.size;
        total += tlsf_block_size(p) + kwTlsfBlockOverhead;
      }
      ASSERT_EQ(f.pool._userAllocated, user);
      ASSERT_EQ(f.pool._blocksAllocated, live.size());
      ASSERT_EQ(f.pool._totalAllocated, total);
    }
    for (const auto& [p, l] : live) {
      ASSERT_TRUE(intact(p, l.size, l.seed));
      f.pool.free(p);
    }
    EXPECT_EQ(walkOf(f.pool).size(), 1u);
    kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;
  }
}

}  // namespace
