/*
 * Exercises a stack allocator over a fixed buffer: blocks grow up from the start, while one record
 * per block, when records are kept, grows down from the end. The fixture owns the buffer, and
 * start() picks the mode and activates the pool. The fixed tests compare addresses, sizes and
 * counters with values worked out by hand; the last one drives the pool through the shared shadow
 * model with sentinels and integrity checks on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/memory/stack_memory_pool.h"
#include "pool_shadow_model.h"

namespace {

using Core::kwStackMemoryPool;

struct StackFixture : ::testing::Test {
  alignas(16) uint8_t memory[1024];
  kwStackMemoryPool pool;

  void start(bool records) {
    // The overhead size switches records on or off, so it is set before activate().
    pool._overheadSize = records ? Core::kwStackRecordSize : 0;
    pool.setMemory(memory, sizeof memory);
    ASSERT_EQ(pool.activate(), 0);
  }
};

TEST_F(StackFixture, OutOfOrderFreesAreMarkedThenPopped) {
  start(true);
  void* one = pool.allocate(16);
  void* two = pool.allocate(32);
  void* three = pool.allocate(24);
  ASSERT_TRUE(one && two && three);
  EXPECT_EQ(pool._blocksAllocated, 3u);
  EXPECT_EQ(pool._totalAllocated, 16u + 32u + 24u + 3 * Core::kwStackRecordSize);
  EXPECT_EQ(pool.getAllocationSize(two), 32u);

  pool.free(two);
  // Block two's record is marked; nothing moves yet.
  EXPECT_EQ(pool._stackPointer, memory + 72);
  EXPECT_EQ(pool._blocksAllocated, 2u);
  EXPECT_EQ(pool._userAllocated, 40u);

  // Popping three exposes the marked record of two, so this one call releases both: the pointer
  // drops from 72 past 48 to 16.
  pool.free(three);
  EXPECT_EQ(pool._stackPointer, memory + 16);
  EXPECT_EQ(pool._blocksAllocated, 1u);
  EXPECT_EQ(pool._totalAllocated, 16u + Core::kwStackRecordSize);
  EXPECT_EQ(pool.checkIntegrity(), 0);
  pool.free(one);
  EXPECT_EQ(pool._stackPointer, memory);
  // _nextSize is the slot for the next record; in an empty pool it is the last slot of the buffer.
  EXPECT_EQ(pool._nextSize + Core::kwStackRecordSize, memory + sizeof memory);
}

TEST_F(StackFixture, WithoutRecordsOnlyTheNewestBlockIsReleased) {
  start(false);
  void* one = pool.allocate(16);
  void* two = pool.allocate(32);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(pool._totalAllocated, 48u);
  // Without records, freeing an older block lowers only the block count; the 48 user bytes and the
  // stack pointer stay as they were.
  pool.free(one);
  EXPECT_EQ(pool._blocksAllocated, 1u);
  EXPECT_EQ(pool._userAllocated, 48u);
  EXPECT_EQ(pool._stackPointer, memory + 48);
  pool.free(two);
  EXPECT_EQ(pool._stackPointer, memory + 16);
  EXPECT_EQ(pool._blocksAllocated, 0u);
  // The stale record of block two must not be taken for another block's.
  pool.free(one);
  EXPECT_EQ(pool._stackPointer, memory + 16);
  EXPECT_EQ(pool.walk([](void*, size_t, bool, void*) {}, nullptr), 1);
}

TEST_F(StackFixture, ReallocatingTheNewestBlockStaysInPlace) {
  start(true);
  void* one = pool.allocate(16);
  auto* two = static_cast<uint8_t*>(pool.allocate(16));
  std::memset(two, 0x42, 16);
  auto* grown = static_cast<uint8_t*>(pool.reallocate(two, 64));
  EXPECT_EQ(grown, two);
  EXPECT_EQ(pool.getAllocationSize(grown), 64u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], 0x42);
  // An older block moves to the top and keeps its bytes.
  std::memset(one, 0x17, 16);
  // Block two now covers offsets 16 to 80, directly above one, so one cannot grow from 16 to 24
  // bytes where it is.
  auto* movedOne = static_cast<uint8_t*>(pool.reallocate(one, 24));
  ASSERT_NE(movedOne, one);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(movedOne[i], 0x17);
  EXPECT_EQ(pool._blocksAllocated, 2u);
  EXPECT_EQ(pool.checkIntegrity(), 0);
}

TEST_F(StackFixture, FailedReallocationKeepsTheBlock) {
  start(true);
  pool._reportOnFailure = false;
  auto* block = static_cast<uint8_t*>(pool.allocate(100));
  std::memset(block, 0x33, 100);
  const size_t total = pool._totalAllocated;
  // 4096 exceeds the whole 1024-byte buffer, so even the newest block cannot grow this far, and
  // the pointer, counters and recorded size must stay as before.
  EXPECT_EQ(pool.reallocate(block, 4096), nullptr);
  EXPECT_EQ(pool._stackPointer, memory + 100);
  EXPECT_EQ(pool._totalAllocated, total);
  EXPECT_EQ(pool._blocksAllocated, 1u);
  EXPECT_EQ(pool.getAllocationSize(block), 100u);
  EXPECT_EQ(pool.checkIntegrity(), 0);
}

TEST_F(StackFixture, WalkListsRegionsThenTheFreeRange) {
  start(true);
  pool.allocate(16);
  void* two = pool.allocate(8);
  pool.allocate(8);
  pool.free(two);
  struct Seen {
    size_t size;
    bool used;
  };
  std::vector<Seen> seen;
  ASSERT_EQ(pool.walk([](void*, size_t size, bool used, void* u) { static_cast<std::vector<Seen>*>(u)->push_back({size, used}); },
                      &seen),
            0);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[0].size == 16 && seen[0].used);
  EXPECT_TRUE(seen[1].size == 8 && !seen[1].used);
  EXPECT_TRUE(seen[2].size == 8 && seen[2].used);
  // The blocks take 16 + 8 + 8 = 32 bytes, the freed one included, because it lies under a live
  // block. The free range is what is left between them and their three records.
  EXPECT_EQ(seen[3].size, sizeof memory - 32 - 3 * Core::kwStackRecordSize);
  EXPECT_FALSE(seen[3].used);
}

TEST_F(StackFixture, FullStackRefusesAndForeignFreesAreReported) {
  start(true);
  pool._reportOnFailure = false;
  // A request for the whole buffer fails because the block's record needs room too; one record
  // less is an exact fit.
  EXPECT_EQ(pool.allocate(sizeof memory), nullptr);
  void* all = pool.allocate(sizeof memory - Core::kwStackRecordSize);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(pool.allocate(1), nullptr);
  uint8_t outside[8];
  EXPECT_EQ(pool.freeBlock(outside), 1);
  pool.free(all);
  EXPECT_EQ(pool._stackPointer, memory);
  EXPECT_EQ(pool.freeBlock(memory), 1);  // nothing live
}

TEST(StackPool, RandomSequenceMatchesShadowModel) {
  std::vector<uint8_t> memory(256 * 1024);
  kwStackMemoryPool pool;
  pool.setMemory(memory.data(), memory.size());
  pool._useSentinels = true;
  pool._checkIntegrity = true;
  pool._reportOnFailure = false;
  ASSERT_EQ(pool.activate(), 0);
  kwtest::ShadowRunOptions options;
  options.maxSize = 500;
  kwtest::runShadowModel(pool, options);
  // The model frees the survivors in rising address order, which is oldest first here, so they are
  // only marked until the last free pops the whole stack.
  EXPECT_EQ(pool._stackPointer, memory.data());
  EXPECT_EQ(pool._totalAllocated, 0u);
}

}  // namespace
