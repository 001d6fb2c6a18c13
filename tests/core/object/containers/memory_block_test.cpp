/*
 * Drives memory blocks through allocation, reallocation, copying and release, and reads the packed
 * 32-bit word to see which state each block is in. The alignment code sits at bit 27; below it
 * lies the size while the block holds data, or a pool number while it is empty. Because of that
 * sharing, a full block has to find its pool from the data address. The tracking pools count live
 * blocks, faults and allocations, which shows whether a release really freed memory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/object/containers/memory_block.h"
#include "tests/support/tracking_test_pool.h"

using Core::kwMemory;

namespace {

// The pool index is stored plus one, so that 0 is left to mean bound to no pool.
uint32_t binding(const TrackingTestPool& pool) { return static_cast<uint32_t>(pool.getPoolIndexValue()) + 1; }

TEST(MemoryBlock, AlignmentCodes) {
  const struct {
    size_t alignment;
    // Code n stands for an alignment of 4 << n, and requests are rounded up: 5 needs 8, so it gets
    // code 1.
    uint32_t code;
  } cases[] = {{0, 0}, {1, 0}, {4, 0}, {5, 1}, {8, 1}, {16, 2}, {64, 4}, {size_t{4} << 15, 15}};
  for (const auto& c : cases) EXPECT_EQ(Core::kwMemoryAlignmentCode(c.alignment), c.code) << c.alignment;
  static_assert(sizeof(kwMemory) == 16);
}

TEST(MemoryBlock, WordHoldsPoolWhileEmptyAndSizeWhileFull) {
  TrackingTestPool pool;
  ASSERT_TRUE(pool.registered);
  kwMemory m(&pool, 16);
  EXPECT_EQ(m.getWord(), (2u << 27) | binding(pool));
  EXPECT_EQ(m.getSize(), 0u);
  EXPECT_EQ(m.getMemoryPool(), &pool);

  // The size replaces the pool number in the word: alignment 32 is code 3, so the word becomes (3
  // << 27) | 100.
  ASSERT_EQ(m.allocateAligned(100, 32, &pool), 0);
  EXPECT_EQ(m.getWord(), (3u << 27) | 100u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m.getData()) % 32, 0u);
  EXPECT_EQ(m.getMemoryPool(), &pool);  // found by address now

  m.release();
  EXPECT_EQ(m.getData(), nullptr);
  EXPECT_EQ(m.getWord(), (3u << 27) | binding(pool));  // code kept, bound to the pool it held
  EXPECT_EQ(pool.liveBlocks(), 0u);

  ASSERT_EQ(m.allocate(24, &pool), 0);
  EXPECT_EQ(m.getWord(), 24u);  // plain allocation records code 0
  // The pointer must be saved first, because releaseToPool drops it without freeing and the test
  // has to hand it back to the pool itself.
  void* kept = m.getData();
  m.releaseToPool(nullptr);     // nothing freed, bound to no pool
  EXPECT_EQ(m.getWord(), 0u);
  EXPECT_EQ(pool.liveBlocks(), 1u);
  pool.free(kept);
}

TEST(MemoryBlock, ArrayAllocationIsZeroFilledAndFailureLeavesAnEmptyBoundBlock) {
  TrackingTestPool pool;
  kwMemory m;
  ASSERT_EQ(m.allocateArrayAligned(10, 4, 16, &pool), 0);
  EXPECT_EQ(m.getSize(), 40u);
  EXPECT_EQ(m.getAlignmentCode(), 2u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(static_cast<unsigned char*>(m.getData())[i], 0);
  m.release();

  // Makes just the next allocation from this pool fail.
  pool.failures = 1;
  EXPECT_EQ(m.allocate(8, &pool), 1);
  EXPECT_EQ(m.getData(), nullptr);
  EXPECT_EQ(m.getMemoryPool(), &pool);
}

TEST(MemoryBlock, NotOwnedBlockIsCopiedOnReallocateAndNeverFreed) {
  TrackingTestPool pool;
  unsigned char borrowed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  kwMemory m;
  ASSERT_EQ(m.setNotOwned(borrowed, sizeof borrowed), 0);
  EXPECT_FALSE(m.isOwned());
  EXPECT_EQ(m.getWord(), Core::kwMemoryNotOwnedBit | 8u);

  EXPECT_EQ(m.reallocate(0, &pool), 0);  // size 0: nothing happens
  EXPECT_EQ(m.getData(), borrowed);

  // Growing from 8 to 16 bytes cannot reuse a borrowed buffer, so the 8 bytes are copied into pool
  // memory and the block becomes owned.
  ASSERT_EQ(m.reallocate(16, &pool), 0);
  EXPECT_NE(m.getData(), borrowed);
  EXPECT_TRUE(m.isOwned());
  EXPECT_EQ(m.getSize(), 16u);
  EXPECT_EQ(std::memcmp(m.getData(), borrowed, 8), 0);
  m.release();
  EXPECT_EQ(pool.liveBlocks(), 0u);

  // A not-owned block is only emptied by release and releaseToPool.
  m.setNotOwned(borrowed, 8);
  m.releaseToPool(&pool);
  m.setNotOwned(borrowed, 8);
  m.release();
  // The borrowed buffer lies in no pool, so release has nothing to bind the block to and the word
  // ends as 0.
  EXPECT_EQ(m.getWord(), 0u);
  EXPECT_EQ(pool.faults, 0);
  EXPECT_EQ(borrowed[7], 8);
}

TEST(MemoryBlock, FailedReallocateKeepsTheBlock) {
  TrackingTestPool pool;
  kwMemory m;
  ASSERT_EQ(m.allocate(8, &pool), 0);
  std::memset(m.getData(), 0x5A, 8);
  void* before = m.getData();
  pool.failures = 1;
  EXPECT_EQ(m.reallocate(64, &pool), 1);
  EXPECT_EQ(m.getData(), before);
  EXPECT_EQ(m.getSize(), 8u);
  ASSERT_EQ(m.reallocateAligned(64, 64, &pool), 0);
  EXPECT_EQ(m.getAlignmentCode(), 4u);
  // Byte 7 is the last of the original 8, so the whole old content survived both the failed
  // attempt and the move to 64-byte alignment.
  EXPECT_EQ(static_cast<unsigned char*>(m.getData())[7], 0x5A);
  EXPECT_EQ(m.reallocate(0, &pool), 0);  // size 0 frees
  EXPECT_EQ(m.getData(), nullptr);
  EXPECT_EQ(pool.liveBlocks(), 0u);
}

TEST(MemoryBlock, SizesBeyondTheTwentySevenBitLimitAreRefused) {
  TrackingTestPool pool;
  kwMemory m(&pool, 8);
  // Taken while the block is empty, so the later comparison shows that refused requests change
  // neither the alignment code nor the pool binding.
  const uint32_t word = m.getWord();
  EXPECT_EQ(m.allocate(Core::kwMemoryMaxSize + 1, &pool), 1);
  // 0x40000001 x 4 wraps to 4 in 32 bits; it must not become a small block.
  EXPECT_EQ(m.allocateArray(0x40000001u, 4, &pool), 1);
  EXPECT_EQ(m.reallocate(Core::kwMemoryMaxSize + 1, &pool), 1);
  EXPECT_EQ(m.getWord(), word);
  EXPECT_EQ(pool.allocations, 0);
}

TEST(MemoryBlock, CopyFromMakesAnOwnedCopyWithTheSourceAlignment) {
  TrackingTestPool pool;
  TrackingTestPool other("Other");
  kwMemory source;
  ASSERT_EQ(source.allocateAligned(12, 16, &other), 0);
  // The 12 bytes include the terminating zero, which the string comparison on the copy depends on.
  std::memcpy(source.getData(), "hello world", 12);

  kwMemory copy(&pool, 4);
  ASSERT_EQ(copy.copyFrom(&source), 0);  // in copy's own pool
  EXPECT_EQ(copy.getMemoryPool(), &pool);
  // The copy started with alignment 4, code 0; copying replaces that with the source's 16, code 2.
  EXPECT_EQ(copy.getAlignmentCode(), 2u);
  EXPECT_STREQ(static_cast<char*>(copy.getData()), "hello world");

  copy.release();
  ASSERT_EQ(copy.copyFromInPool(nullptr, &other), 0);  // null source: empty, own pool kept
  EXPECT_EQ(copy.getMemoryPool(), &pool);
  // With a real source the pool argument does matter: a null pool is a failure, and the block
  // stays empty.
  EXPECT_EQ(copy.copyFromInPool(&source, nullptr), 1);
  EXPECT_EQ(copy.getData(), nullptr);
  source.release();
  EXPECT_EQ(pool.liveBlocks() + other.liveBlocks(), 0u);
}

TEST(MemoryBlock, ReallocateInOwnPool) {
  TrackingTestPool pool;  // the first registered pool answers "Default" here
  kwMemory m;
  ASSERT_EQ(m.reallocateAlignedInOwnPool(32, 8), 0);  // empty: Default
  EXPECT_EQ(m.getMemoryPool(), &pool);
  ASSERT_EQ(m.reallocateAlignedInOwnPool(64, 8), 0);
  EXPECT_EQ(m.getSize(), 64u);
  m.release();

  // Aligned to 8 like the request below, so the refusal comes from the missing pool and not from
  // the address.
  alignas(8) unsigned char outside[16];
  m.setRaw(16, outside);  // owned, but in no pool
  EXPECT_EQ(m.reallocateAlignedInOwnPool(32, 8), 1);
  EXPECT_EQ(m.getData(), outside);
  m.release();  // not freed: it lies in no pool
  EXPECT_EQ(m.getWord(), 0u);
  EXPECT_EQ(pool.faults, 0);
}

TEST(MemoryBlock, FreeFindsThePoolByAddress) {
  TrackingTestPool pool;
  void* p = Core::kwAllocate(10, &pool);
  ASSERT_NE(p, nullptr);
  // A stack address, which no pool can claim.
  int local = 0;
  Core::kwFree(&local);  // in no pool: ignored
  Core::kwFree(nullptr);
  Core::kwFree(p);
  EXPECT_EQ(pool.liveBlocks(), 0u);
  EXPECT_EQ(pool.faults, 0);
}

}  // namespace
