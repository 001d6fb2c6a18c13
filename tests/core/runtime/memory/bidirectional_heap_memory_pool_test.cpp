/*
 * Exercises a heap pool that carves blocks from either end of a caller's buffer, alone or with a
 * second pool sharing that buffer. Tests create the buffer before the pool that uses it, then set
 * memory, direction, bins and sentinels before activating. Expected sizes come from need(), which
 * repeats the pool's block arithmetic, and expected layouts from walkOf(), which lists blocks from
 * low to high address. runTrace() keeps its own model of the live blocks and compares the pools
 * with it after each step. Some tests switch the process-wide failure callback or object system
 * flag and set it again before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/runtime/memory/bidirectional_heap_memory_pool.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/memory/pool_poisoning.h"

namespace {

using namespace Core;
using Pool = kwBidirectionalHeapMemoryPool;

// Size of the whole block expected for a request, header and optional sentinel included. It
// matches the walk and _userAllocated; getAllocationSize() is smaller by the header and sentinel.
size_t need(size_t size, bool sentinels = false) {
  const size_t n = size + kwBidirectionalHeapHeaderSize + (sentinels ? kwSentinelSize : 0);
  // Rounding with a mask needs a granule that is a power of two: a granule of 16 would take 116 to
  // 128. The maximum covers requests so small that the rounded size is below the smallest block.
  return std::max((n + kwBidirectionalHeapGranule - 1) & ~(kwBidirectionalHeapGranule - 1),
                  kwBidirectionalHeapMinimumBlock);
}

// Word-aligned caller memory.
struct Buffer {
  // Rounds up to whole words, so 1000 bytes take 125 words and 1001 take 126, while size keeps the
  // byte count asked for. The trailing parentheses zero the words.
  explicit Buffer(size_t bytes) : words(new uint64_t[(bytes + 7) / 8]()), size(bytes) {}
  char* data() { return reinterpret_cast<char*>(words.get()); }
  std::unique_ptr<uint64_t[]> words;
  size_t size;
};

struct WalkEntry {
  char* data;
  // For a heap block this is the full block, header included.
  size_t size;
  bool used;
};

// Entries come in address order, which lets tests tell by index which end of the buffer a block
// lies at.
std::vector<WalkEntry> walkOf(Pool& pool) {
  std::vector<WalkEntry> out;
  // The lambda captures nothing; the result vector reaches it through the user pointer.
  pool.walk([](void* p, size_t s, bool used, void* u) {
    static_cast<std::vector<WalkEntry>*>(u)->push_back({static_cast<char*>(p), s, used});
  }, &out);
  return out;
}

// The control record lies in bytes the pool does not hand out.
char* firstBlock(const Pool& pool) {
  return reinterpret_cast<char*>(kwPoolLoad<kwBidirectionalHeapBlock*>(&pool._heap->firstBlock));
}
char* endMarker(const Pool& pool) { return reinterpret_cast<char*>(pool.getEndMarker()); }

TEST(BidirectionalHeapPool, FreshPoolAndFirstAllocationInEachDirection) {
  for (auto direction : {kwBidirectionalMemoryPool::kBottomUp, kwBidirectionalMemoryPool::kTopDown}) {
    Buffer buffer(1000);
    Pool pool;
    pool.setMemory(buffer.data(), buffer.size);
    pool.setDirection(direction);
    ASSERT_EQ(pool.activate(), 0);
    EXPECT_EQ(pool._initialOverhead, kwBidirectionalHeapOverhead);
    EXPECT_EQ(pool._totalAllocated, kwBidirectionalHeapOverhead);
    EXPECT_EQ(firstBlock(pool), buffer.data() + kwBidirectionalHeapControlSize);
    EXPECT_EQ(endMarker(pool), buffer.data() + buffer.size - kwBidirectionalHeapEndMarkerSize);
    // One free block fills everything between the control record and the end marker.
    const size_t freeSize = buffer.size - kwBidirectionalHeapOverhead;
    std::vector<WalkEntry> blocks = walkOf(pool);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, freeSize);
    EXPECT_EQ(pool.getFreeBlockCount(), 1u);

    char* p = static_cast<char*>(pool.allocate(100));
    ASSERT_NE(p, nullptr);
    const size_t taken = need(100);
    blocks = walkOf(pool);
    ASSERT_EQ(blocks.size(), 2u);
    if (direction == kwBidirectionalMemoryPool::kBottomUp) {
      EXPECT_EQ(p, firstBlock(pool) + kwBidirectionalHeapHeaderSize);
      EXPECT_TRUE(blocks[0].used);
      EXPECT_EQ(blocks[0].size, taken);
      EXPECT_EQ(blocks[1].size, freeSize - taken);
    } else {
      // Carved from the top of the free block, right below the end marker.
      EXPECT_EQ(p, endMarker(pool) - taken + kwBidirectionalHeapHeaderSize);
      EXPECT_FALSE(blocks[0].used);
      EXPECT_EQ(blocks[0].size, freeSize - taken);
      EXPECT_EQ(blocks[1].size, taken);
    }
    // The usable size includes bytes gained by rounding, so it can exceed the 100 requested. The
    // user counter on the next line takes in the header as well.
    EXPECT_EQ(pool.getAllocationSize(p), taken - kwBidirectionalHeapHeaderSize);
    EXPECT_EQ(pool._userAllocated, taken);
    EXPECT_EQ(pool._totalAllocated, kwBidirectionalHeapOverhead + taken);
    EXPECT_EQ(pool._blocksAllocated, 1u);
    pool.free(p);
    // The freed block has merged with the remainder, so the layout is that of a fresh pool.
    EXPECT_EQ(walkOf(pool).size(), 1u);
    EXPECT_EQ(pool._totalAllocated, kwBidirectionalHeapOverhead);
    EXPECT_EQ(pool.deactivate(), 0);
    // Deactivation also takes the pool's own overhead off the total.
    EXPECT_EQ(pool._totalAllocated, 0u);
  }
}

// Checks the exact boundary: activation returns 1 with no memory or with one granule too little,
// and 0 when overhead plus one minimum block just fit.
TEST(BidirectionalHeapPool, RefusesBlocksWithoutRoomForOneFreeBlock) {
  Buffer buffer(kwBidirectionalHeapOverhead + kwBidirectionalHeapMinimumBlock);
  Pool none;
  EXPECT_EQ(none.activate(), 1);
  Pool small;
  small.setMemory(buffer.data(), buffer.size - kwBidirectionalHeapGranule);
  EXPECT_EQ(small.activate(), 1);
  Pool enough;
  enough.setMemory(buffer.data(), buffer.size);
  EXPECT_EQ(enough.activate(), 0);
  EXPECT_EQ(walkOf(enough)[0].size, kwBidirectionalHeapMinimumBlock);
}

TEST(BidirectionalHeapPool, FreeingBetweenTwoFreeBlocksLeavesOne) {
  for (auto direction : {kwBidirectionalMemoryPool::kBottomUp, kwBidirectionalMemoryPool::kTopDown}) {
    Buffer buffer(4096);
    Pool pool;
    pool.setMemory(buffer.data(), buffer.size);
    pool.setDirection(direction);
    ASSERT_EQ(pool.activate(), 0);
    void* a = pool.allocate(64);
    void* b = pool.allocate(64);
    void* c = pool.allocate(64);
    void* d = pool.allocate(64);
    pool.free(a);
    pool.free(c);
    // Bottom-up: free a, used b, free c, used d, the free rest; top-down: the
    // mirror image.
    EXPECT_EQ(pool.getFreeBlockCount(), 3u);
    // b has a free neighbour on both sides, so this one call must join three blocks. The free
    // count drops from 3 to 2 because d still separates the result from the rest.
    pool.free(b);
    EXPECT_EQ(pool.getFreeBlockCount(), 2u);
    std::vector<WalkEntry> blocks = walkOf(pool);
    ASSERT_EQ(blocks.size(), 3u);
    // From low to high, bottom-up leaves a+b+c, d, rest. Top-down carves downwards and leaves
    // rest, d, c+b+a, so the merged block is the last one.
    const WalkEntry& merged = direction == kwBidirectionalMemoryPool::kBottomUp ? blocks[0] : blocks[2];
    EXPECT_FALSE(merged.used);
    EXPECT_EQ(merged.size, 3 * need(64));
    EXPECT_EQ(pool.checkIntegrity(), 0);
    pool.free(d);
    EXPECT_EQ(pool.getFreeBlockCount(), 1u);
    EXPECT_EQ(walkOf(pool).size(), 1u);
  }
}

// Twelve blocks, from 1 byte at alignment 16 to 300 bytes at 4096, stay live together, so padding
// for one block sits next to the headers and sentinels of others.
TEST(BidirectionalHeapPool, AlignedBlocksCarryAGapWord) {
  for (auto direction : {kwBidirectionalMemoryPool::kBottomUp, kwBidirectionalMemoryPool::kTopDown}) {
    Buffer buffer(64 * 1024);
    Pool pool;
    pool.setMemory(buffer.data(), buffer.size);
    pool.setDirection(direction);
    pool._useSentinels = true;
    ASSERT_EQ(pool.activate(), 0);
    std::vector<void*> live;
    for (unsigned alignment : {16u, 64u, 256u, 4096u}) {
      for (size_t size : {1u, 40u, 300u}) {
        void* p = pool.allocateAligned(size, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        EXPECT_GE(pool.getAllocationSize(p), size);
        // Writes every byte the pool reports as usable. If that size wrongly reached into the
        // sentinel or the next header, the integrity check below would notice.
        std::memset(p, 0x3C, pool.getAllocationSize(p));
        live.push_back(p);
        ASSERT_EQ(pool.checkIntegrity(), 0);
      }
    }
    for (void* p : live) pool.free(p);
    EXPECT_EQ(pool._blocksAllocated, 0u);
    EXPECT_EQ(pool._userAllocated, 0u);
    // A single block at the end shows that the alignment gaps were given back along with the
    // blocks.
    EXPECT_EQ(walkOf(pool).size(), 1u);
  }
}

TEST(BidirectionalHeapPool, StringPoolBinServesItsExactSize) {
  // The bin gets 2097152 / 16384 = 128 elements.
  const size_t poolSize = 2 * 1024 * 1024, tableSize = 16384;
  Buffer buffer(poolSize);
  Pool pool;
  pool.setMemory(buffer.data(), buffer.size);
  ASSERT_EQ(pool.addBin(32, poolSize / tableSize), 0);
  ASSERT_EQ(pool.activate(), 0);
  ASSERT_TRUE(pool._binsActive);
  const kwMemoryBin& bin = pool._bins[0];
  EXPECT_EQ(bin.elementCount, 128u);
  // Bin storage counts only in the total.
  EXPECT_EQ(pool._blocksAllocated, 0u);
  EXPECT_EQ(pool._userAllocated, 0u);
  // The elements' 32 * 128 = 4096 bytes are one ordinary heap block, so its header and rounding
  // count too.
  EXPECT_EQ(pool._totalAllocated, kwBidirectionalHeapOverhead + need(32 * 128));
  auto inBin = [&](void* p) {
    return p >= bin.storage && static_cast<char*>(p) < static_cast<char*>(bin.storage) + 32 * 128;
  };
  void* a = pool.allocate(32);
  // One byte more than an element holds, so the request goes to the heap.
  void* b = pool.allocate(33);
  EXPECT_TRUE(inBin(a));
  EXPECT_FALSE(inBin(b));
  EXPECT_EQ(pool.getAllocationSize(a), 32u);
  EXPECT_EQ(bin.allocatedCount, 1u);
  EXPECT_EQ(pool._blocksAllocated, 2u);
  // A bin allocation counts as its 32-byte element with no header, a heap allocation as its whole
  // block.
  EXPECT_EQ(pool._userAllocated, 32 + need(33));
  // An alignment above the pool's alignment is not the bin's.
  void* aligned = pool.allocateAligned(32, 64);
  EXPECT_FALSE(inBin(aligned));
  pool.free(a);
  pool.free(b);
  pool.free(aligned);
  EXPECT_EQ(bin.allocatedCount, 0u);
  // The peak survives the free. It is 1 because only a was served by the bin.
  EXPECT_EQ(bin.peakAllocatedCount, 1u);
  EXPECT_EQ(pool._userAllocated, 0u);
  EXPECT_EQ(pool._blocksAllocated, 0u);
  // The walk shows the bin's elements, not its storage block.
  size_t elements = 0, freeElements = 0;
  for (const WalkEntry& e : walkOf(pool)) {
    if (inBin(e.data)) {
      ++elements;
      freeElements += e.used ? 0 : 1;
    }
  }
  EXPECT_EQ(elements, 128u);
  EXPECT_EQ(freeElements, 128u);
  EXPECT_EQ(pool.deactivate(), 0);
  // The bin's storage block has left the total together with the overhead.
  EXPECT_EQ(pool._totalAllocated, 0u);
}

// Follows four requests through bins of 64 (two elements) and 128 (one element), with best fit and
// sentinels on. The order matters: a and b must use up the small bin before c asks for it.
TEST(BidirectionalHeapPool, BinsFallBackBestFitAndCountMisses) {
  Buffer buffer(64 * 1024);
  Pool pool;
  pool.setMemory(buffer.data(), buffer.size);
  pool._useSentinels = true;
  pool._bestFit = true;
  ASSERT_EQ(pool.addBin(64, 2), 0);
  ASSERT_EQ(pool.addBin(128, 1), 0);
  ASSERT_EQ(pool.activate(), 0);
  EXPECT_EQ(pool.addBin(16, 1), 1);  // not once active
  const kwMemoryBin& small = pool._bins[0];
  const kwMemoryBin& large = pool._bins[1];
  // With sentinels a bin of 64 serves requests of 60 bytes.
  void* a = pool.allocate(64 - kwSentinelSize);
  EXPECT_EQ(small.allocatedCount, 1u);
  EXPECT_EQ(pool.getAllocationSize(a), 64 - kwSentinelSize);
  // Best fit: 30 bytes go to the smallest larger bin.
  void* b = pool.allocate(30);
  EXPECT_EQ(small.allocatedCount, 2u);
  // The exact bin is empty: a miss, then the heap serves it.
  void* c = pool.allocate(64 - kwSentinelSize);
  EXPECT_EQ(small.failedRequests, 1u);
  // Best fit does not move a request on to the 128 bin when its exact bin has run out.
  EXPECT_EQ(large.allocatedCount, 0u);
  EXPECT_EQ(pool.getAllocationSize(c), need(64 - kwSentinelSize, true) - kwBidirectionalHeapHeaderSize - kwSentinelSize);
  // With its sentinel this needs 104 bytes: too many for the 64 bin, so it takes the one 128
  // element.
  void* d = pool.allocate(100);
  EXPECT_EQ(large.allocatedCount, 1u);
  // The same call returns bin elements and c's heap block; the pool works out where each belongs.
  for (void* p : {a, b, c, d}) pool.free(p);
  EXPECT_EQ(pool._blocksAllocated, 0u);
  EXPECT_EQ(pool._userAllocated, 0u);
}

TEST(BidirectionalHeapPool, BinTableAndStorageLimits) {
  Pool pool;
  // Fills the table with the distinct sizes 16, 24, 32 and so on. The 8 tried next is a new size,
  // so it is the full table that refuses it.
  for (int i = 0; i < kwMaxMemoryBins; ++i) ASSERT_EQ(pool.addBin(16 + 8 * i, 1), 0);
  EXPECT_EQ(pool.addBin(8, 1), 1);
  // Bins that cannot get storage are dropped; the pool still works.
  Buffer buffer(4096);
  Pool tight;
  tight.setMemory(buffer.data(), buffer.size);
  ASSERT_EQ(tight.addBin(32, 4), 0);
  // The first bin's 128 bytes would fit in the buffer, but these 64000 cannot. One failure drops
  // both bins, and activation still succeeds.
  ASSERT_EQ(tight.addBin(64, 1000), 0);
  // The failed storage request is expected, so its report is switched off. The callback is global
  // and must be set again for later tests.
  kwAllocationFailureCallback = nullptr;
  EXPECT_EQ(tight.activate(), 0);
  kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;
  EXPECT_FALSE(tight._binsActive);
  EXPECT_EQ(tight._bins[0].storage, nullptr);
  EXPECT_EQ(tight._totalAllocated, kwBidirectionalHeapOverhead);
  // The abandoned bin setup leaves no trace in the statistics, not even in the peak. The single
  // free block below shows that any storage taken was returned and merged.
  EXPECT_EQ(tight._peakBlocksAllocated, 0u);
  EXPECT_EQ(tight.getFreeBlockCount(), 1u);
  EXPECT_NE(tight.allocate(32), nullptr);
}

TEST(BidirectionalHeapPool, IntegrityCheckReportsDamage) {
  struct Case {
    const char* expected;
    // Gets the headers of a used and a free block; each case damages one of them. The lambdas
    // capture nothing, so they convert to this plain function pointer.
    void (*damage)(kwBidirectionalHeapBlock* usedBlock, kwBidirectionalHeapBlock* freeBlock);
  };
  const Case cases[] = {
      {"FREE LIST is corrupt", [](kwBidirectionalHeapBlock*, kwBidirectionalHeapBlock* f) {
         // An address outside the buffer: the check has to reject the link itself, as following it
         // would read foreign memory.
         f->next = reinterpret_cast<kwBidirectionalHeapBlock*>(0x40);
       }},
      {"is corrupt at", [](kwBidirectionalHeapBlock* u, kwBidirectionalHeapBlock*) { u->header = 0x7FFFFFF1; }},
      {"is corrupt at", [](kwBidirectionalHeapBlock* u, kwBidirectionalHeapBlock*) { u->header = 1; }},
  };
  for (const Case& c : cases) {
    Buffer buffer(4096);
    Pool pool;
    pool.setMemory(buffer.data(), buffer.size);
    ASSERT_EQ(pool.activate(), 0);
    char* u = static_cast<char*>(pool.allocate(64));
    char* f = static_cast<char*>(pool.allocate(64));
    // Keeps a used block behind f. Without it, freeing f would merge it into the free rest, and
    // there would be no separate free block to damage.
    pool.allocate(64);
    pool.free(f);
    ASSERT_EQ(pool.checkIntegrity(), 0);
    // The damage lands in headers, which the sanitizer build keeps poisoned.
    kwPoolUnpoison(u - kwBidirectionalHeapHeaderSize, sizeof(kwBidirectionalHeapBlock));
    kwPoolUnpoison(f - kwBidirectionalHeapHeaderSize, sizeof(kwBidirectionalHeapBlock));
    c.damage(reinterpret_cast<kwBidirectionalHeapBlock*>(u - kwBidirectionalHeapHeaderSize),
             reinterpret_cast<kwBidirectionalHeapBlock*>(f - kwBidirectionalHeapHeaderSize));
    testing::internal::CaptureStderr();
    EXPECT_EQ(pool.checkIntegrity(), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.expected), std::string::npos) << c.expected;
    // The whole buffer is about to be overwritten, including headers and free bytes that are still
    // poisoned in the sanitizer build.
    kwPoolUnpoison(buffer.data(), buffer.size);
    std::memset(buffer.data(), 0, buffer.size);  // nothing to give back
    // u and the third block are never freed, since their headers are wiped, so the count is
    // cleared by hand.
    pool._blocksAllocated = 0;
  }
}

// pairWith() returns 1 for a pool of another kind, for itself, and for either member of an
// existing pair. The refused calls leave the link between a and b as it was.
TEST(BidirectionalHeapPool, PairingIsRefusedAcrossKindsAndTwice) {
  Pool a, b, c;
  kwHeapMemoryPool heap;
  EXPECT_EQ(b.pairWith(&heap), 1);
  EXPECT_EQ(b.pairWith(&b), 1);
  EXPECT_EQ(b.pairWith(&a), 0);
  EXPECT_EQ(c.pairWith(&a), 1);
  EXPECT_EQ(c.pairWith(&b), 1);
  EXPECT_EQ(a._aliasedPool, &b);
  EXPECT_EQ(b._aliasedPool, &a);
}

TEST(BidirectionalHeapPool, PairedPoolsShareTheLockAndUnpairOnDeactivation) {
  kwSetObjectSystemActive(true);  // locks are objects
  Buffer buffer(8192);
  Pool a, b;
  a.setMemory(buffer.data(), buffer.size);
  ASSERT_EQ(a.setThreadSafe(true), 0);
  ASSERT_NE(a._lock, nullptr);
  // Pairing comes after a has its memory and lock, and b takes over both, so b needs no
  // setMemory() or setThreadSafe() of its own.
  ASSERT_EQ(b.pairWith(&a), 0);
  EXPECT_EQ(b._lock, a._lock);
  EXPECT_EQ(b._address, a._address);
  b.setDirection(kwBidirectionalMemoryPool::kTopDown);
  ASSERT_EQ(a.activate(), 0);
  ASSERT_EQ(b.activate(), 0);
  EXPECT_EQ(b._heap, a._heap);
  // a activated first and carries the overhead of the shared heap. b joins that heap and is
  // charged nothing.
  EXPECT_EQ(b._initialOverhead, 0u);
  void* x = a.allocate(100);
  void* y = b.allocate(100);
  // Both blocks lie in the same buffer, so contains() has to tell the partners' blocks apart, not
  // just compare with the buffer's bounds.
  EXPECT_TRUE(a.contains(x));
  EXPECT_FALSE(b.contains(x));
  EXPECT_TRUE(b.contains(y));
  EXPECT_FALSE(a.contains(y));
  b.free(y);
  // b leaves while a still holds x. The link is cleared on both sides, and a must go on working
  // alone.
  EXPECT_EQ(b.deactivate(), 0);
  EXPECT_EQ(a._aliasedPool, nullptr);
  EXPECT_EQ(b._aliasedPool, nullptr);
  EXPECT_NE(a._lock, nullptr);  // the remaining pool stays locked
  a.free(x);
  EXPECT_EQ(a.deactivate(), 0);
  kwSetObjectSystemActive(false);
}

// The allocation trace both randomised tests share: blocks with a content
// pattern, checked on every step.
struct Live {
  Pool* owner;
  // The size requested, not the possibly larger usable size; only these bytes carry the pattern.
  size_t size;
  uint8_t seed;
};

// Byte i is seed + 13 * i modulo 256: seed 250 gives 250, 7, 20. As 13 is odd, the values repeat
// only after 256 bytes, so content moved by a few bytes is noticed.
void fill(uint8_t* p, size_t n, uint8_t seed) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 13);
}
// A shorter n checks a prefix of the same pattern, which is what a shrinking reallocation needs.
bool intact(const uint8_t* p, size_t n, uint8_t seed) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != static_cast<uint8_t>(seed + i * 13)) return false;
  return true;
}

// Runs a seeded alloc/realloc/free trace over the pools; after every step
// both pools pass the check, live blocks do not overlap and keep their
// contents, each block is its owner's and not its partner's, and the
// statistics match the live set.
void runTrace(std::vector<Pool*> pools, unsigned seed, int steps) {
  // Ordered by address, so comparing each block with the one before it is enough to find an
  // overlap.
  std::map<uint8_t*, Live> live;
  std::mt19937 rng(seed);
  kwAllocationFailureCallback = nullptr;
  // Half of the allocations ask for no special alignment, a quarter for 16 and a quarter for 64.
  const unsigned alignments[] = {0, 0, 16, 64};
  for (int step = 0; step < steps; ++step) {
    Pool* pool = pools[rng() % pools.size()];
    const unsigned op = rng() % 10;
    // About one request in four ranges up to 2000 bytes, the others up to 100, which mixes large
    // holes with small ones.
    const size_t size = rng() % 4 == 0 ? 1 + rng() % 2000 : 1 + rng() % 100;
    std::vector<uint8_t*> mine;
    for (auto& [p, l] : live)
      if (l.owner == pool) mine.push_back(p);
    // Out of ten, 0 to 4 allocate, 5 to 7 free, 8 and 9 reallocate. A pool without live blocks
    // always allocates, so the modulo by mine.size() below never divides by zero.
    if (op < 5 || mine.empty()) {
      const unsigned alignment = alignments[rng() % 4];
      auto* p = static_cast<uint8_t*>(alignment ? pool->allocateAligned(size, alignment) : pool->allocate(size));
      // A null result is allowed, as the pool may be full; the model then stays unchanged.
      if (p != nullptr) {
        const uint8_t s = static_cast<uint8_t>(rng());
        fill(p, size, s);
        live[p] = {pool, size, s};
      }
    } else {
      uint8_t* victim = mine[rng() % mine.size()];
      // A copy, because the size and seed are still needed after the map entry is erased.
      const Live l = live[victim];
      ASSERT_TRUE(intact(victim, l.size, l.seed)) << "step " << step;
      if (op < 8) {
        pool->free(victim);
        live.erase(victim);
      } else if (auto* p = static_cast<uint8_t*>(pool->reallocate(victim, size))) {
        // Erased before the new entry is stored: if the block was resized in place, p equals
        // victim, and erasing later would lose it. When reallocation fails, the entry stays and
        // the old contents must still be intact.
        live.erase(victim);
        // Only the smaller of the two sizes is carried over: going from 100 to 40 bytes checks 40.
        // The refill then extends the pattern over a grown block.
        ASSERT_TRUE(intact(p, std::min(size, l.size), l.seed)) << "step " << step;
        fill(p, size, l.seed);
        live[p] = {pool, size, l.seed};
      }
    }
    for (Pool* p : pools) ASSERT_EQ(p->checkIntegrity(), 0) << "step " << step;
    uint8_t* lastEnd = nullptr;
    std::map<Pool*, size_t> blocks;
    for (auto& [p, l] : live) {
      ASSERT_GE(p, lastEnd) << "overlap at step " << step;
      ASSERT_GE(l.owner->getAllocationSize(p), l.size);
      lastEnd = p + l.size;
      ++blocks[l.owner];
      // Exactly one pool may claim the block, even where partners' blocks interleave.
      for (Pool* other : pools) ASSERT_EQ(other->contains(p), other == l.owner) << "step " << step;
    }
    for (Pool* p : pools) {
      // Indexing creates a zero for a pool that has no live blocks, so empty pools are compared
      // too.
      ASSERT_EQ(p->_blocksAllocated, blocks[p]) << "step " << step;
      // Holds because the traced pools have no bins, whose storage would count in the total only.
      // For the partner that joined second, the difference is 0.
      ASSERT_EQ(p->_totalAllocated - p->_userAllocated, p->_initialOverhead);
    }
  }
  for (auto& [p, l] : live) l.owner->free(p);
  kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;
}

TEST(BidirectionalHeapPool, RandomisedSequencesInEachDirection) {
  for (auto direction : {kwBidirectionalMemoryPool::kBottomUp, kwBidirectionalMemoryPool::kTopDown}) {
    Buffer buffer(128 * 1024);
    Pool pool;
    pool.setMemory(buffer.data(), buffer.size);
    pool.setDirection(direction);
    ASSERT_EQ(pool.activate(), 0);
    // Adding the direction gives each one its own repeatable sequence.
    runTrace({&pool}, 777 + direction, 3000);
    // The trace has freed its remaining blocks, so anything but one free block means a merge was
    // missed.
    EXPECT_EQ(pool.getFreeBlockCount(), 1u);
  }
}

TEST(BidirectionalHeapPool, PairedPoolsNeverOverlap) {
  Buffer buffer(64 * 1024);
  Pool a, b;
  a.setMemory(buffer.data(), buffer.size);
  ASSERT_EQ(b.pairWith(&a), 0);
  b.setDirection(kwBidirectionalMemoryPool::kTopDown);
  ASSERT_EQ(a.activate(), 0);
  ASSERT_EQ(b.activate(), 0);
  // A small shared block: the pools meet in the middle and interleave there.
  runTrace({&a, &b}, 4242, 4000);
  EXPECT_EQ(a.getFreeBlockCount(), 1u);
  // With everything freed, both frontiers are back where they started: a's at the first block, b's
  // at the end marker.
  EXPECT_EQ(a._furthestBlock, reinterpret_cast<kwBidirectionalHeapBlock*>(firstBlock(a)));
  EXPECT_EQ(b._furthestBlock, b.getEndMarker());
}

}  // namespace
