/*
 * Tests a pool that splits one caller-supplied block into elements of equal size and keeps the
 * free ones in a linked list stored inside the elements themselves. Memory, element size and
 * options are set first, activate then builds the list, and the element size cannot change until
 * the pool is inactive again. The tests cover the layout, refused requests, activation limits,
 * deactivation and damage to the list, and one runs a random sequence against a shadow model.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/memory/fixed_memory_pool.h"
#include "core/runtime/memory/pool_poisoning.h"
#include "pool_shadow_model.h"

namespace {

using Core::kwFixedMemoryPool;

// Computes the expected distance between elements independently of the pool: at least one word,
// plus the sentinel if used, rounded up to a multiple of a. Were a 4, a stride of 10 would give 13
// / 4 * 4 = 12.
size_t strideFor(size_t elementSize, bool sentinels) {
  size_t stride = elementSize < Core::kwPoolWordSize ? Core::kwPoolWordSize : elementSize;
  if (sentinels) stride += Core::kwSentinelSize;
  const size_t a = Core::kwPoolMinimumAlignment;
  return (stride + a - 1) / a * a;
}

TEST(FixedPool, ElementsFillTheBlockInAddressOrder) {
  for (bool sentinels : {false, true}) {
    SCOPED_TRACE(sentinels);
    alignas(16) uint8_t memory[64];
    kwFixedMemoryPool pool;
    pool.setMemory(memory, sizeof memory);
    pool._alignment = 4;
    pool._useSentinels = sentinels;
    ASSERT_EQ(pool.setElementSize(8), 0);
    ASSERT_EQ(pool.activate(), 0);
    const size_t stride = strideFor(8, sentinels);
    EXPECT_EQ(pool._internalElementSize, stride);
    const size_t expected = sizeof memory / stride;
    EXPECT_EQ(pool.getElementCount(), expected);
    std::vector<void*> got;
    while (void* e = pool.allocate(8)) got.push_back(e);
    ASSERT_EQ(got.size(), expected);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], memory + i * stride);
    // The total counts whole strides, with sentinel and padding; the user figure counts only the 8
    // bytes requested.
    EXPECT_EQ(pool._totalAllocated, expected * stride);
    EXPECT_EQ(pool._userAllocated, expected * 8);
    EXPECT_EQ(pool.setElementSize(16), 1);  // refused while active
    for (void* e : got) pool.free(e);
    EXPECT_EQ(pool._blocksAllocated, 0u);
  }
}

TEST(FixedPool, RefusesOversizeRequestsAndForeignFrees) {
  alignas(16) uint8_t memory[256];
  kwFixedMemoryPool pool;
  pool.setMemory(memory, sizeof memory);
  pool.setElementSize(24);
  pool._reportOnFailure = false;
  ASSERT_EQ(pool.activate(), 0);
  EXPECT_EQ(pool.allocate(25), nullptr);
  EXPECT_EQ(pool.allocateSized(25, 0), nullptr);
  void* e = pool.allocate(10);
  ASSERT_NE(e, nullptr);
  // The pool reports the element size, not the 10 bytes requested.
  EXPECT_EQ(pool.getAllocationSize(e), 24u);
  EXPECT_EQ(pool.freeBlock(static_cast<uint8_t*>(e) + 4), 1);
  // A refused reallocation leaves the old element allocated, so e is still valid for the next
  // call.
  EXPECT_EQ(pool.reallocate(e, 30), nullptr);
  void* moved = pool.reallocate(e, 20);
  EXPECT_NE(moved, nullptr);
  // Reallocation moves to another element even though 20 bytes would fit the old one; the old one
  // is freed, so the count stays at 1.
  EXPECT_NE(moved, e);
  EXPECT_EQ(pool._blocksAllocated, 1u);
  EXPECT_EQ(pool.checkIntegrity(), 0);
}

TEST(FixedPool, ActivationNeedsSizeAlignmentAndRoom) {
  alignas(16) uint8_t memory[64];
  struct Case {
    void* address;
    size_t size;
    size_t elementSize;
    int result;
  } cases[] = {
      {memory, 64, 0, 1},       // no element size
      {memory + 4, 60, 8, 1},   // address not aligned
      {memory, 4, 8, 1},        // not even one element
      {nullptr, 0, 8, 1},       // no memory
      {memory, 64, 64, 0},      // exactly one element
  };
  for (const Case& c : cases) {
    kwFixedMemoryPool pool;
    pool.setMemory(c.address, c.size);
    // The result is ignored because only activate's verdict matters here, also for the element
    // size of 0.
    pool.setElementSize(c.elementSize);
    EXPECT_EQ(pool.activate(), c.result) << c.size << " " << c.elementSize;
    EXPECT_EQ(pool.isActive(), c.result == 0);
  }
}

TEST(FixedPool, DeactivationReportsNoLeaks) {
  alignas(16) uint8_t memory[128];
  kwFixedMemoryPool pool;
  pool.setMemory(memory, sizeof memory);
  pool.setElementSize(16);
  ASSERT_EQ(pool.activate(), 0);
  // Left allocated on purpose: deactivation must still return 0, print nothing and clear the
  // count.
  ASSERT_NE(pool.allocate(16), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(pool.deactivate(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(pool._blocksAllocated, 0u);
  EXPECT_EQ(pool._freeList, nullptr);
}

TEST(FixedPool, CorruptFreeListFailsIntegrity) {
  alignas(16) uint8_t memory[128];
  kwFixedMemoryPool pool;
  pool.setMemory(memory, sizeof memory);
  pool.setElementSize(16);
  ASSERT_EQ(pool.activate(), 0);
  EXPECT_EQ(pool.checkIntegrity(), 0);
  // Lies inside the block but not on a 16-byte element boundary, so it cannot be a valid link.
  uint8_t* bogus = memory + 3;
  Core::kwPoolStore(memory, bogus);  // a free element: poisoned in the sanitizer build
  EXPECT_EQ(pool.checkIntegrity(), 1);
}

TEST(FixedPool, RandomSequenceMatchesShadowModel) {
  std::vector<uint8_t> memory(64 * 1024);
  kwFixedMemoryPool pool;
  pool.setMemory(memory.data(), memory.size());
  pool.setElementSize(96);
  pool._checkIntegrity = true;
  pool._useSentinels = true;
  pool._reportOnFailure = false;
  ASSERT_EQ(pool.activate(), 0);
  kwtest::ShadowRunOptions options;
  // Equals the element size, as the pool refuses anything larger.
  options.maxSize = 96;
  kwtest::runShadowModel(pool, options);
}

}  // namespace

namespace {

// A failed integrity check at deactivation is reported as 1, and the pool is
// still fully deactivated: inactive, without its free list.
TEST(FixedPool, DeactivationFinishesAfterAFailedIntegrityCheck) {
  alignas(16) uint8_t memory[128];
  Core::kwFixedMemoryPool pool;
  pool.setMemory(memory, sizeof memory);
  pool.setElementSize(16);
  pool._checkIntegrity = true;
  ASSERT_EQ(pool.activate(), 0);
  // Takes the first element, so _freeList now points to the second, whose link is damaged below.
  ASSERT_NE(pool.allocate(16), nullptr);
  uint8_t* bogus = memory + 3;
  Core::kwPoolStore(pool._freeList, bogus);  // a free element: poisoned in the sanitizer build
  EXPECT_EQ(pool.deactivate(), 1);
  EXPECT_FALSE(pool.isActive());
  EXPECT_EQ(pool._freeList, nullptr);
  // The pool is already inactive, so a second call has nothing to check and succeeds.
  EXPECT_EQ(pool.deactivate(), 0);
}

}  // namespace
