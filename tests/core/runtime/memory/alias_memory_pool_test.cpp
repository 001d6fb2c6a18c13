/*
 * Exercises an alias pool, which allocates from another, actual pool and counts its own share of
 * the blocks. Each pool gets its own index by hand, and the guard words that sentinels put at the
 * blocks tell whose block it is. The actual pool must therefore use sentinels, be active and
 * belong to the current thread before the alias can be activated. The last test compares a random
 * sequence of calls with a shadow model.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/memory/alias_memory_pool.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/memory/stack_memory_pool.h"
#include "core/runtime/threads/thread.h"
#include "pool_shadow_model.h"

namespace {

using Core::kwAliasMemoryPool;
using Core::kwStackMemoryPool;

// An actual stack pool over a buffer, with its own index, and an alias of it
// with another index (no memory context: indices are set by hand).
struct AliasFixture : ::testing::Test {
  // The order of these members matters: they are destroyed in reverse, so the alias goes before
  // its actual pool and the pool before its buffer.
  alignas(16) uint8_t memory[4096];
  kwStackMemoryPool actual;
  kwAliasMemoryPool alias;

  // Configures and activates the actual pool, then binds the alias to it. The alias is left
  // inactive, because some tests expect its activation to be refused.
  void start(bool sentinels) {
    actual.setPoolIndexValue(10);
    actual._useSentinels = sentinels;
    actual.setMemory(memory, sizeof memory);
    ASSERT_EQ(actual.activate(), 0);
    alias.setPoolIndexValue(11);
    ASSERT_EQ(alias.createMemory(&actual, sizeof memory, 0), 0);
  }
};

TEST_F(AliasFixture, ActualPoolMustUseSentinels) {
  start(false);
  EXPECT_EQ(alias.activate(), 1);
  EXPECT_FALSE(alias.isActive());
  kwAliasMemoryPool unbound;
  EXPECT_EQ(unbound.activate(), 1);
}

TEST_F(AliasFixture, ActualPoolMustBeActiveAndOfTheSameThread) {
  start(true);
  Core::kwThread other;
  // No second thread runs here. Only the thread object that counts as current is exchanged, which
  // is enough for the ownership check to refuse.
  Core::kwThread::setCurrent(&other);
  EXPECT_EQ(alias.activate(), 1);
  // Has to be undone before the test ends, since other is a local object.
  Core::kwThread::setCurrent(nullptr);
  actual.deactivate();
  EXPECT_EQ(alias.activate(), 1);
}

TEST_F(AliasFixture, GuardWordTellsTheAliasBlocks) {
  start(true);
  ASSERT_EQ(alias.activate(), 0);
  EXPECT_EQ(alias._alignment, actual._alignment);
  EXPECT_TRUE(alias.isRangeBased());
  // The alias works in the memory of its actual pool and refuses a buffer of its own.
  EXPECT_EQ(alias.setMemory(memory, 16), 1);
  void* direct = actual.allocate(40);
  // Taken after the direct allocation, so the differences below contain the alias's block alone.
  const size_t userBefore = actual._userAllocated, totalBefore = actual._totalAllocated;
  void* mine = alias.allocate(24);
  ASSERT_TRUE(direct && mine);
  EXPECT_TRUE(alias.contains(mine));
  EXPECT_FALSE(alias.contains(direct));
  EXPECT_TRUE(actual.contains(mine));
  EXPECT_FALSE(alias.contains(memory + sizeof memory - 2));  // a guard there would leave the block
  // The alias counts its own share; the actual pool counts both.
  EXPECT_EQ(alias._blocksAllocated, 1u);
  EXPECT_EQ(actual._blocksAllocated, 2u);
  EXPECT_EQ(alias._userAllocated, actual._userAllocated - userBefore);
  EXPECT_EQ(alias._totalAllocated, actual._totalAllocated - totalBefore);
  EXPECT_EQ(alias._modePeakTotalAllocated, alias._totalAllocated);

  std::vector<void*> walked;
  // The callback has no captures and receives the vector through the last argument. Only the
  // alias's block may be reported, although the direct one lies in the same memory.
  ASSERT_EQ(alias.walk([](void* a, size_t, bool, void* u) { static_cast<std::vector<void*>*>(u)->push_back(a); }, &walked),
            0);
  ASSERT_EQ(walked.size(), 1u);
  EXPECT_EQ(walked[0], mine);

  alias.free(mine);
  EXPECT_EQ(alias._blocksAllocated, 0u);
  EXPECT_EQ(alias._totalAllocated, 0u);
  // The peak keeps its value when the block is freed, unlike the current totals.
  EXPECT_GT(alias._modePeakTotalAllocated, 0u);
  actual.free(direct);
  EXPECT_EQ(alias.deactivate(), 0);
  EXPECT_EQ(alias.getActualPool(), nullptr);
  EXPECT_EQ(alias._address, nullptr);
  EXPECT_TRUE(actual.isActive());
}

TEST_F(AliasFixture, AliasSharesTheActualPoolsLock) {
  Core::kwSetObjectSystemActive(true);
  start(true);
  ASSERT_EQ(actual.setThreadSafe(true), 0);
  ASSERT_EQ(alias.activate(), 0);
  EXPECT_NE(alias._lock, nullptr);
  EXPECT_EQ(alias._lock, actual._lock);
  void* block = alias.allocate(16);  // takes the shared lock once
  alias.free(block);
  // Deactivating the alias clears its pointer to the lock but leaves the lock itself to the actual
  // pool.
  alias.deactivate();
  EXPECT_EQ(alias._lock, nullptr);
  EXPECT_NE(actual._lock, nullptr);
  actual.setThreadSafe(false);
  // Restores the global state so that later tests start as this one did.
  Core::kwSetObjectSystemActive(false);
}

TEST(AliasPool, RandomSequenceMatchesShadowModel) {
  std::vector<uint8_t> memory(256 * 1024);
  Core::kwHeapMemoryPool actual;
  actual.setPoolIndexValue(20);
  actual._useSentinels = true;
  actual.setMemory(memory.data(), memory.size());
  ASSERT_EQ(actual.activate(), 0);
  kwAliasMemoryPool alias;
  alias.setPoolIndexValue(21);
  ASSERT_EQ(alias.createMemory(&actual, memory.size(), 0), 0);
  alias._checkIntegrity = true;
  ASSERT_EQ(alias.activate(), 0);
  // A block of the actual pool sits between the alias's blocks throughout.
  void* direct = actual.allocate(100);
  kwtest::ShadowRunOptions options;
  options.maxSize = 700;
  kwtest::runShadowModel(alias, options);
  EXPECT_EQ(alias._totalAllocated, 0u);
  // The one block left is the direct one, so the random run gave back whatever the alias had taken
  // from the actual pool.
  EXPECT_EQ(actual._blocksAllocated, 1u);
  EXPECT_FALSE(alias.contains(direct));
  actual.free(direct);
}

}  // namespace
