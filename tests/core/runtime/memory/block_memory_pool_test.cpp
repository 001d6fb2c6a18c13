#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "core/runtime/memory/block_memory_descriptor_lists.h"
#include "core/runtime/memory/block_memory_pool.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "tests/support/test_memory_context.h"

namespace {

using namespace Core;
using Direction = kwBidirectionalMemoryPool::Direction;

// Memory the processor may not touch: any read or write by the pool faults.
struct NoAccessMemory {
  explicit NoAccessMemory(size_t bytes) : size(bytes) {
    data = static_cast<char*>(mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  }
  ~NoAccessMemory() { munmap(data, size); }
  char* data;
  size_t size;
};

// A heap pool that holds the descriptor lists while no pool is bound to the
// Static id; registered with the memory context (the lists name their pool
// by index).
struct DescriptorPool {
  DescriptorPool() : words(new uint64_t[kBytes / 8]()) {
    kwtest::ensureMemoryContext();
    pool.setMemory(words.get(), kBytes);
    pool.activate();
  }
  static constexpr size_t kBytes = 256 * 1024;
  std::unique_ptr<uint64_t[]> words;
  kwHeapMemoryPool pool;
};

struct Range {
  char* address;
  size_t size;
  bool used;
};

std::vector<Range> walkOf(kwBlockMemoryPool& pool, bool used) {
  std::vector<Range> out;
  pool.walk([](void* p, size_t s, bool u, void* user) {
    static_cast<std::vector<Range>*>(user)->push_back({static_cast<char*>(p), s, u});
  }, &out);
  out.erase(std::remove_if(out.begin(), out.end(), [&](const Range& r) { return r.used != used; }), out.end());
  std::sort(out.begin(), out.end(), [](const Range& a, const Range& b) { return a.address < b.address; });
  return out;
}

struct BlockPoolTest : testing::Test {
  void SetUp() override { memory = std::make_unique<NoAccessMemory>(64 * 1024); }
  void start(kwBlockMemoryPool& pool, char* address, size_t size, Direction direction = Direction::kBottomUp) {
    pool.setDescriptorPool(&descriptors.pool);
    pool.setMemory(address, size);
    pool.setDirection(direction);
    ASSERT_EQ(pool.activate(), 0);
  }
  DescriptorPool descriptors;
  std::unique_ptr<NoAccessMemory> memory;
};

TEST_F(BlockPoolTest, AlignmentGapStaysWithTheAllocationAndComesBack) {
  kwBlockMemoryPool pool;
  char* base = memory->data + 4;  // 4 mod 16
  start(pool, base, 4096);
  char* p = static_cast<char*>(pool.allocateAligned(100, 16));
  EXPECT_EQ(p, memory->data + 16);
  EXPECT_EQ(pool.getAllocationSize(p), 100u);
  EXPECT_EQ(pool._userAllocated, 100u);
  EXPECT_EQ(pool._totalAllocated, 112u);  // the 12-byte gap counts
  std::vector<Range> used = walkOf(pool, true);
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(used[0].size, 112u);
  std::vector<Range> freeRanges = walkOf(pool, false);
  ASSERT_EQ(freeRanges.size(), 1u);
  EXPECT_EQ(freeRanges[0].address, base + 112);
  pool.free(p);
  freeRanges = walkOf(pool, false);
  ASSERT_EQ(freeRanges.size(), 1u);
  EXPECT_EQ(freeRanges[0].address, base);
  EXPECT_EQ(freeRanges[0].size, 4096u);
  EXPECT_EQ(pool._totalAllocated, 0u);
  EXPECT_EQ(pool._blocksAllocated, 0u);
}

TEST_F(BlockPoolTest, TopDownTakesTheHighEndAndCountsItsSlack) {
  kwBlockMemoryPool pool;
  start(pool, memory->data, 4096, Direction::kTopDown);
  char* p = static_cast<char*>(pool.allocateAligned(100, 64));
  EXPECT_EQ(p, memory->data + 4096 - 128);  // 4096 - 100 rounded down to 64
  EXPECT_EQ(pool.getAllocationSize(p), 128u);
  EXPECT_EQ(pool._userAllocated, 128u);
  EXPECT_EQ(pool._totalAllocated, 128u);
  char* q = static_cast<char*>(pool.allocate(8));
  EXPECT_EQ(q, p - 8);
  std::vector<Range> freeRanges = walkOf(pool, false);
  ASSERT_EQ(freeRanges.size(), 1u);
  EXPECT_EQ(freeRanges[0].size, 4096u - 136u);
}

TEST_F(BlockPoolTest, FreeRangesMergeWithBothNeighbours) {
  kwBlockMemoryPool pool;
  start(pool, memory->data, 4096);
  void* a = pool.allocate(64);
  void* b = pool.allocate(64);
  void* c = pool.allocate(64);
  void* d = pool.allocate(64);
  pool.free(a);
  pool.free(c);
  EXPECT_EQ(walkOf(pool, false).size(), 3u);  // a, c and the rest
  pool.free(b);                               // joins a and c
  std::vector<Range> freeRanges = walkOf(pool, false);
  ASSERT_EQ(freeRanges.size(), 2u);
  EXPECT_EQ(freeRanges[0].address, memory->data);
  EXPECT_EQ(freeRanges[0].size, 192u);
  pool.free(d);
  freeRanges = walkOf(pool, false);
  ASSERT_EQ(freeRanges.size(), 1u);
  EXPECT_EQ(freeRanges[0].size, 4096u);
}

TEST_F(BlockPoolTest, UnknownAddressesChangeNothing) {
  kwBlockMemoryPool pool;
  start(pool, memory->data, 4096);
  char* p = static_cast<char*>(pool.allocate(64));
  EXPECT_EQ(pool.freeBlock(memory->data + 1000), 1);
  EXPECT_EQ(pool.getAllocationSize(memory->data + 1000), 0u);
  EXPECT_EQ(pool._blocksAllocated, 1u);
  EXPECT_EQ(pool.freeBlock(p), 0);
  EXPECT_EQ(pool.freeBlock(p), 1);  // a second free is refused
  EXPECT_EQ(walkOf(pool, false).size(), 1u);
}

TEST_F(BlockPoolTest, ExhaustionAndGrowingDescriptorLists) {
  kwBlockMemoryPool pool;
  pool._descriptorCapacity = 4;
  start(pool, memory->data, 4096);
  kwAllocationFailureCallback = nullptr;
  std::vector<void*> blocks;
  while (void* p = pool.allocate(64)) blocks.push_back(p);
  kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;
  EXPECT_EQ(blocks.size(), 4096u / 64u);
  // Every other block back: many separate free ranges.
  for (size_t i = 0; i < blocks.size(); i += 2) EXPECT_EQ(pool.freeBlock(blocks[i]), 0);
  EXPECT_EQ(walkOf(pool, false).size(), blocks.size() / 2);
  for (size_t i = 1; i < blocks.size(); i += 2) EXPECT_EQ(pool.freeBlock(blocks[i]), 0);
  EXPECT_EQ(walkOf(pool, false).size(), 1u);
}

// No memory context here: no pool is bound to the Static id, and a heap pool
// activated now carries no pool index, so the lists could not free
// themselves. Either way the pool activates and its allocations fail.
TEST(BlockPoolWithoutContext, WithoutARegisteredDescriptorPoolAllocationsFail) {
  NoAccessMemory memory(4096);
  std::unique_ptr<uint64_t[]> words(new uint64_t[1024]());
  kwHeapMemoryPool unregistered;
  unregistered.setMemory(words.get(), 1024 * 8);
  ASSERT_EQ(unregistered.activate(), 0);
  ASSERT_LT(unregistered.getPoolIndexValue(), 0);
  for (kwMemoryPool* descriptors : {static_cast<kwMemoryPool*>(nullptr), static_cast<kwMemoryPool*>(&unregistered)}) {
    kwBlockMemoryPool pool;
    pool.setDescriptorPool(descriptors);
    pool.setMemory(memory.data, 4096);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pool.activate(), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(pool._freeList, nullptr);
    kwAllocationFailureCallback = nullptr;
    EXPECT_EQ(pool.allocate(16), nullptr);
    kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;
  }
  EXPECT_EQ(unregistered._blocksAllocated, 0u);
}

TEST_F(BlockPoolTest, PairedPoolsShareListsAndOnlyTheDeactivatedSideLetsGo) {
  kwMemoryPool* holder = nullptr;
  size_t blocksBefore = 0;
  {
    kwBlockMemoryPool a, b;
    a.setDescriptorPool(&descriptors.pool);
    a.setMemory(memory->data, 8192);
    ASSERT_EQ(b.pairWith(&a), 0);
    kwHeapMemoryPool other;
    EXPECT_EQ(b.pairWith(&other), 1);
    b.setDirection(Direction::kTopDown);
    ASSERT_EQ(a.activate(), 0);
    ASSERT_EQ(b.activate(), 0);
    // One pair of list objects, counted once by each side.
    ASSERT_NE(a._freeList, nullptr);
    EXPECT_EQ(a._freeList, b._freeList);
    EXPECT_EQ(a._allocatedList, b._allocatedList);
    EXPECT_EQ(a._freeList->getRefCount(), 2u);
    EXPECT_EQ(a._allocatedList->getRefCount(), 2u);
    holder = a._freeList->getMemoryPool();
    ASSERT_NE(holder, nullptr);
    blocksBefore = holder->_blocksAllocated;
    void* x = a.allocate(100);
    void* y = b.allocate(100);
    EXPECT_TRUE(a.contains(x));
    EXPECT_FALSE(b.contains(x));
    EXPECT_TRUE(b.contains(y));
    EXPECT_FALSE(a.contains(y));
    EXPECT_EQ(a.freeBlock(y), 1);  // not a's block
    EXPECT_EQ(b.deactivate(), 0);
    EXPECT_EQ(b._aliasedPool, nullptr);
    EXPECT_EQ(a._aliasedPool, &b);  // a still counts as paired
    EXPECT_EQ(a.freeBlock(x), 0);
    EXPECT_EQ(a._freeList->getRefCount(), 2u);  // b keeps its references until it goes
  }
  // The last holder freed both lists and their blocks (four blocks).
  EXPECT_EQ(holder->_blocksAllocated + 4, blocksBefore);
}

// The side that deactivated first lets go of its link, the other keeps it;
// once the first side is gone the other must not keep a link to it (its
// next activation read the gone pool), and it can pair again.
TEST_F(BlockPoolTest, NoLinkOutlivesAPartnerThatIsGone) {
  kwBlockMemoryPool a;
  a.setDescriptorPool(&descriptors.pool);
  a.setMemory(memory->data, 8192);
  {
    kwBlockMemoryPool b;
    ASSERT_EQ(b.pairWith(&a), 0);
    ASSERT_EQ(a.activate(), 0);
    ASSERT_EQ(b.activate(), 0);
    EXPECT_EQ(b.deactivate(), 0);
    EXPECT_EQ(a._aliasedPool, &b);
    kwBlockMemoryPool c;
    EXPECT_EQ(c.pairWith(&b), 1);  // a still counts b as its partner
  }
  EXPECT_EQ(a._aliasedPool, nullptr);
  EXPECT_EQ(a.deactivate(), 0);
  ASSERT_EQ(a.activate(), 0);
  void* block = a.allocate(64);
  EXPECT_NE(block, nullptr);
  a.free(block);
  EXPECT_EQ(a.deactivate(), 0);
  kwBlockMemoryPool d;
  EXPECT_EQ(d.pairWith(&a), 0);
}

TEST_F(BlockPoolTest, RandomisedPairedTraceNeverOverlaps) {
  kwBlockMemoryPool a, b;
  a.setDescriptorPool(&descriptors.pool);
  a.setMemory(memory->data, 32 * 1024);
  ASSERT_EQ(b.pairWith(&a), 0);
  b.setDirection(Direction::kTopDown);
  ASSERT_EQ(a.activate(), 0);
  ASSERT_EQ(b.activate(), 0);
  struct Live {
    kwBlockMemoryPool* owner;
    size_t size;
  };
  std::map<char*, Live> live;
  kwBlockMemoryPool* pools[] = {&a, &b};
  std::mt19937 rng(99);
  kwAllocationFailureCallback = nullptr;
  for (int step = 0; step < 3000; ++step) {
    kwBlockMemoryPool* pool = pools[rng() % 2];
    std::vector<char*> mine;
    for (auto& [p, l] : live)
      if (l.owner == pool) mine.push_back(p);
    const size_t size = 1 + rng() % 700;
    if (rng() % 10 < 5 || mine.empty()) {
      const unsigned alignment = 8u << (rng() % 4);
      if (char* p = static_cast<char*>(pool->allocateAligned(size, alignment))) {
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        live[p] = {pool, size};
      }
    } else {
      char* victim = mine[rng() % mine.size()];
      ASSERT_EQ(pool->freeBlock(victim), 0);
      live.erase(victim);
    }
    char* lastEnd = nullptr;
    size_t userA = 0, userB = 0;
    for (auto& [p, l] : live) {
      ASSERT_GE(p, lastEnd) << "overlap at step " << step;
      ASSERT_GE(p, memory->data);
      lastEnd = p + l.size;
      ASSERT_LE(lastEnd, memory->data + 32 * 1024);
      ASSERT_TRUE(l.owner->contains(p));
      ASSERT_FALSE((l.owner == &a ? b : a).contains(p));
      (l.owner == &a ? userA : userB) += l.owner->getAllocationSize(p);
    }
    ASSERT_EQ(a._userAllocated, userA);
    ASSERT_EQ(b._userAllocated, userB);
    // Free and used bytes together always make the whole block.
    size_t covered = 0;
    for (bool used : {true, false})
      for (const Range& r : walkOf(a, used)) covered += r.size;
    ASSERT_EQ(covered, 32u * 1024u) << "step " << step;
  }
  kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;
  for (auto& [p, l] : live) ASSERT_EQ(l.owner->freeBlock(p), 0);
  EXPECT_EQ(walkOf(a, false).size(), 1u);
}

}  // namespace
