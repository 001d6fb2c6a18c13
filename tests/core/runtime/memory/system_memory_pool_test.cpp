/*
 * Exercises a pool that takes its blocks from the system heap and puts two 32-bit header words
 * before each one. The first word holds the pool index, an over-alignment flag and, from bit 10
 * up, the distance back to the start of the system block; the second holds the requested size. The
 * tests read these words directly, compare the statistics with the sizes the system reports, and
 * check that addresses the pool did not hand out are refused. A shadow-model run follows, with
 * sentinels off and then on.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "core/runtime/memory/system_memory_pool.h"
#include "core/runtime/platform/osx_system_memory_pool.h"
#include "pool_shadow_model.h"

namespace {

using Core::kwOsxSystemMemoryPool;
using Core::kwSystemMemoryPool;

TEST(SystemPool, HeaderWordsCarryIndexOffsetAndSize) {
  kwOsxSystemMemoryPool pool;
  pool.setPoolIndexValue(1);
  ASSERT_EQ(pool.activate(), 0);
  void* block = pool.allocateAligned(16, 4);
  ASSERT_NE(block, nullptr);
  // Index 1 sits in the low bits. There is no padding, so the offset above bit 10 is just the
  // header size.
  EXPECT_EQ(kwSystemMemoryPool::readTagWord(block), 1u | Core::kwSystemPoolHeaderSize << 10);
  EXPECT_EQ(kwSystemMemoryPool::readSizeWord(block), 16u);
  EXPECT_EQ(pool.getAllocationSize(block), 16u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % Core::kwPoolMinimumAlignment, 0u);

  void* wide = pool.allocateAligned(40, 64);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
  const uint32_t tag = kwSystemMemoryPool::readTagWord(wide);
  EXPECT_EQ(tag & Core::kwSystemPoolTagIndexMask, 1u);
  EXPECT_NE(tag & Core::kwSystemPoolTagOverAligned, 0u);
  // The system block's start is found from the first word when there is
  // padding before the header.
  auto* start = static_cast<uint8_t*>(wide) - (tag >> 10);
  // Only with at least 4 bytes of padding is there room for a copy of the tag ahead of the header
  // itself.
  if ((tag >> 10) - Core::kwSystemPoolHeaderSize >= 4) {
    uint32_t first;
    std::memcpy(&first, start, 4);
    EXPECT_EQ(first >> 10, tag >> 10);
  }
  std::memset(wide, 0x5A, 40);
  // An over-aligned block always moves, and keeps its bytes.
  void* moved = pool.reallocateAligned(wide, 48, 64);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, wide);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % 64, 0u);
  // Only the first 40 bytes were filled; the other 8 are new and have no defined content.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(static_cast<uint8_t*>(moved)[i], 0x5A);
  EXPECT_EQ(kwSystemMemoryPool::readSizeWord(moved), 48u);
  pool.free(moved);
  pool.free(block);
  EXPECT_EQ(pool._blocksAllocated, 0u);
  EXPECT_EQ(pool._totalAllocated, 0u);
}

TEST(SystemPool, StatisticsUseTheSystemBlockSize) {
  kwOsxSystemMemoryPool pool;
  ASSERT_EQ(pool.activate(), 0);
  void* a = pool.allocate(100);
  void* b = pool.allocate(30);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pool._blocksAllocated, 2u);
  EXPECT_EQ(pool._userAllocated, 130u);
  // Both blocks use the default alignment, so each system block starts exactly one header before
  // the user pointer. Its usable size may exceed the request, which is why the total is not simply
  // 130 plus two headers.
  const size_t total = malloc_usable_size(static_cast<uint8_t*>(a) - Core::kwSystemPoolHeaderSize) +
                       malloc_usable_size(static_cast<uint8_t*>(b) - Core::kwSystemPoolHeaderSize);
  EXPECT_EQ(pool._totalAllocated, total);
  pool.free(a);
  EXPECT_EQ(pool._userAllocated, 30u);
  EXPECT_EQ(pool._peakUserAllocated, 130u);
  EXPECT_EQ(pool._peakBlocksAllocated, 2u);
  pool.free(b);
  EXPECT_EQ(pool._totalAllocated, 0u);
}

// Other addresses are never taken for the pool's blocks, and never reach the
// system's free: a stack address, a foreign malloc block whose header bytes
// look like a tag of this pool, and a block of another System pool.
TEST(SystemPool, ForeignAddressesAreNotContainedNorFreed) {
  kwOsxSystemMemoryPool pool;
  kwOsxSystemMemoryPool other;
  pool.setPoolIndexValue(3);
  // Both pools share index 3, and the forged header below uses it too with the same size of 24, so
  // the header words alone cannot decide who owns a block.
  other.setPoolIndexValue(3);
  ASSERT_EQ(pool.activate(), 0);
  ASSERT_EQ(other.activate(), 0);
  void* own = pool.allocate(24);
  void* others = other.allocate(24);
  auto* forged = static_cast<uint32_t*>(std::malloc(64));
  forged[0] = 3u | Core::kwSystemPoolHeaderSize << 10;
  forged[1] = 24;
  void* forgedBlock = forged + 2;
  uint64_t onStack[4] = {};

  EXPECT_TRUE(pool.contains(own));
  EXPECT_FALSE(pool.contains(others));
  EXPECT_FALSE(pool.contains(forgedBlock));
  // The third element has 16 bytes of the array in front of it, so a read of header words there
  // would stay inside the array.
  EXPECT_FALSE(pool.contains(&onStack[2]));
  EXPECT_FALSE(pool.contains(static_cast<uint8_t*>(own) + 8));
  EXPECT_FALSE(pool.contains(nullptr));
  EXPECT_EQ(pool.getAllocationSize(forgedBlock), 0u);

  EXPECT_EQ(pool.freeBlock(forgedBlock), 1);
  EXPECT_EQ(pool.freeBlock(&onStack[2]), 1);
  // The refused frees leave the statistics alone: own is still the one block counted.
  EXPECT_EQ(pool._blocksAllocated, 1u);
  pool.free(own);
  EXPECT_EQ(pool.freeBlock(own), 1);  // a second free is refused too
  other.free(others);
  // The forged block came from std::malloc, so it goes back there, from its real start and not
  // from forgedBlock.
  std::free(forged);
}

TEST(SystemPool, IndexBeyondTheTagIsRefused) {
  kwOsxSystemMemoryPool pool;
  // The index shares the tag word with the flag and the offset, which bounds it. The limit itself
  // is refused, limit - 1 is accepted, and the same pool object can be activated after a refusal.
  pool.setPoolIndexValue(static_cast<int>(Core::kwSystemPoolIndexLimit));
  EXPECT_EQ(pool.activate(), 1);
  EXPECT_FALSE(pool.isActive());
  pool.setPoolIndexValue(static_cast<int>(Core::kwSystemPoolIndexLimit) - 1);
  EXPECT_EQ(pool.activate(), 0);
}

TEST(SystemPool, RandomSequenceMatchesShadowModel) {
  for (bool sentinels : {false, true}) {
    kwOsxSystemMemoryPool pool;
    pool.setPoolIndexValue(4);
    pool._useSentinels = sentinels;
    pool._checkIntegrity = true;
    ASSERT_EQ(pool.activate(), 0);
    kwtest::ShadowRunOptions options;
    options.maxSize = 3000;
    kwtest::runShadowModel(pool, options);
    // The total is kept in system block sizes, so it returns to 0 only if the frees subtract
    // exactly what the allocations added.
    EXPECT_EQ(pool._totalAllocated, 0u);
  }
}

}  // namespace
