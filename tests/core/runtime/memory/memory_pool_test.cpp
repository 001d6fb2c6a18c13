/*
 * Checks allocation counters, guard words, fill patterns, failure and leak texts, allocation hooks
 * and the pool lock. A typical case sets up and activates a pool, runs a short script of
 * allocations and frees, then compares public counters, raw bytes or captured stderr with exact
 * values. Two vectors in this namespace gather events: one is filled through the failure callback,
 * the other through an installed hook. That callback, the hook slots and the object system switch
 * do not belong to a single pool, so a test that changes one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include "tests/support/test_string_pool.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/memory/stack_memory_pool.h"
#include "core/runtime/platform/osx_system_memory_pool.h"
#include "core/runtime/memory/pool_poisoning.h"

// The pool base's shared routine, exercised through concrete kinds: the
// stack pool over a test buffer (exact byte counts) and the System pool.

namespace {

using Core::kwAllocationEvent;
using Core::kwAllocationHookSettings;
using Core::kwMemoryPool;
using Core::kwOsxSystemMemoryPool;
using Core::kwStackMemoryPool;

// Members are destroyed in reverse order, so the pool goes before the buffer it works on. SetUp
// gives it the memory before activating it, and each test gets a fresh pair.
struct StackPoolFixture : ::testing::Test {
  alignas(16) uint8_t memory[8192];
  kwStackMemoryPool pool;
  void SetUp() override {
    pool.setMemory(memory, sizeof memory);
    ASSERT_EQ(pool.activate(), 0);
  }
};

// Holds copies of the events, so tests can read them after the callback has returned.
std::vector<kwAllocationEvent> gEvents;
int recordEvent(const kwAllocationEvent* event) {
  gEvents.push_back(*event);
  return 0;
}

// The member initializer saves the old callback before the constructor body replaces it, and the
// destructor restores it even when an ASSERT leaves the test early. Leftovers of earlier tests are
// cleared on entry.
struct FailureCallbackScope {
  Core::kwAllocationFailureCallbackType saved = Core::kwAllocationFailureCallback;
  FailureCallbackScope() {
    gEvents.clear();
    Core::kwAllocationFailureCallback = &recordEvent;
  }
  ~FailureCallbackScope() { Core::kwAllocationFailureCallback = saved; }
};

// A zero request does not use up an ordinal, so the 32-byte block is number 1. Reallocating it to
// zero acts as a free: the stack pointer is back at the buffer's start and the ordinal does not
// move.
TEST_F(StackPoolFixture, ZeroSizesAllocateNothingAndFree) {
  EXPECT_EQ(pool.allocate(0), nullptr);
  EXPECT_EQ(pool._blocksAllocated, 0u);
  EXPECT_EQ(pool._totalAllocated, 0u);
  EXPECT_EQ(pool._ordinal, 0);
  void* block = pool.allocate(32);
  EXPECT_EQ(pool._ordinal, 1);
  EXPECT_EQ(pool.reallocate(block, 0), nullptr);
  EXPECT_EQ(pool._blocksAllocated, 0u);
  EXPECT_EQ(pool._stackPointer, memory);
  EXPECT_EQ(pool._ordinal, 1);
}

// Neither 3 nor 0 is a power of two. Both calls still take ordinals 1 and 2, which is why the
// oversized request below, 1,048,576 bytes from an 8192-byte buffer, is reported as ordinal 3.
TEST_F(StackPoolFixture, BadAlignmentFailsSilentlyButCounts) {
  FailureCallbackScope scope;
  EXPECT_EQ(pool.allocateAligned(16, 3), nullptr);
  EXPECT_EQ(pool.allocateAligned(16, 0), nullptr);
  EXPECT_EQ(pool._ordinal, 2);
  EXPECT_TRUE(gEvents.empty());
  // A real failure reaches the callback with the requested size and ordinal.
  EXPECT_EQ(pool.allocate(1u << 20), nullptr);
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].kind, Core::kwAllocationEventFailed);
  EXPECT_EQ(gEvents[0].pool, &pool);
  EXPECT_EQ(gEvents[0].address, nullptr);
  EXPECT_EQ(gEvents[0].size, 1u << 20);
  EXPECT_EQ(gEvents[0].ordinal, 3);
  // A pool that does not report failures stays silent.
  pool._reportOnFailure = false;
  EXPECT_EQ(pool.allocate(1u << 20), nullptr);
  EXPECT_EQ(gEvents.size(), 1u);
}

// This pool is never activated. The request is turned away before it is counted, so it neither
// takes an ordinal nor raises a failure event.
TEST_F(StackPoolFixture, InactivePoolServesNothing) {
  kwStackMemoryPool idle;
  FailureCallbackScope scope;
  EXPECT_EQ(idle.allocate(16), nullptr);
  EXPECT_EQ(idle._ordinal, 0);
  EXPECT_TRUE(gEvents.empty());
}

// The index and the sentinel switch are set before activation.
TEST(MemoryPoolGuard, GuardWordFollowsTheUsableBytes) {
  kwOsxSystemMemoryPool pool;
  pool.setPoolIndexValue(5);
  pool._useSentinels = true;
  ASSERT_EQ(pool.activate(), 0);
  auto* block = static_cast<uint8_t*>(pool.allocate(10));
  ASSERT_NE(block, nullptr);
  const uint8_t expected[4] = {0x7B, 0x7E, 0x7E, 0x7E};
  // The usable size is asked for because the pool may round 10 up; the guard starts after the
  // rounded size, not after byte 10.
  EXPECT_EQ(std::memcmp(block + pool.getAllocationSize(block), expected, 4), 0);
  // Sized mode: the guard follows the requested size.
  auto* sized = static_cast<uint8_t*>(pool.allocateSized(13, 0));
  EXPECT_EQ(std::memcmp(sized + 13, expected, 4), 0);
  // A sized free gets the same 13 as the request, the size that places this block's guard.
  pool.freeSized(sized, 13);
  pool.free(block);
}

TEST_F(StackPoolFixture, FillMarksNewAndFreedBlocksOnly) {
  // The test looks at bytes the pool does not hand out (fill patterns of
  // freed memory), which the sanitizer build keeps poisoned.
  Core::kwPoolUnpoison(memory, sizeof memory);
  // Done before the first allocation, so no live block is overwritten. 0x11 marks bytes the pool
  // has not filled.
  std::memset(memory, 0x11, sizeof memory);
  pool._fillMemory = true;
  auto* block = static_cast<uint8_t*>(pool.allocate(16));
  for (int i = 0; i < 16; ++i) ASSERT_EQ(block[i], Core::kwFillNew);
  auto* grown = static_cast<uint8_t*>(pool.reallocate(block, 32));
  ASSERT_EQ(grown, block);
  // Growing in place leaves the added bytes 16 to 31 as they were; only a new block gets the fill.
  // The free that follows covers all 32 bytes.
  for (int i = 16; i < 32; ++i) ASSERT_EQ(grown[i], 0x11) << i;
  pool.free(grown);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(Core::kwPoolLoad<uint8_t>(memory + i), Core::kwFillFreed) << i;
  auto* sized = static_cast<uint8_t*>(pool.allocateSized(8, 0));
  for (int i = 0; i < 8; ++i) ASSERT_EQ(sized[i], Core::kwFillNew);
  pool.freeSized(sized, 8);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(Core::kwPoolLoad<uint8_t>(sized + i), Core::kwFillFreed);
}

TEST_F(StackPoolFixture, StatisticsFollowTheSharedRule) {
  // 96 keeps the second block on the pool's alignment: no gap is counted.
  void* a = pool.allocate(96);
  void* b = pool.allocate(64);
  EXPECT_EQ(pool._blocksAllocated, 2u);
  EXPECT_EQ(pool._userAllocated, 160u);
  // The blocks are freed in reverse order, as a stack needs, so the totals return to zero while
  // the peaks stay.
  pool.free(b);
  pool.free(a);
  EXPECT_EQ(pool._userAllocated, 0u);
  EXPECT_EQ(pool._totalAllocated, 0u);
  EXPECT_EQ(pool._peakBlocksAllocated, 2u);
  EXPECT_EQ(pool._peakUserAllocated, 160u);
  // The total includes one record per block on top of the 96 + 64 = 160 user bytes.
  EXPECT_EQ(pool._peakTotalAllocated, 160u + 2 * Core::kwStackRecordSize);
  EXPECT_EQ(pool.getAvailableBytes(), sizeof memory);
  // Activation starts the counters again but keeps the ordinal.
  pool.deactivate();
  pool.setMemory(memory, sizeof memory);
  ASSERT_EQ(pool.activate(), 0);
  EXPECT_EQ(pool._peakUserAllocated, 0u);
  EXPECT_EQ(pool._ordinal, 2);
}

TEST_F(StackPoolFixture, CallocateZeroesAndDuplicateCopies) {
  Core::kwPoolUnpoison(memory, sizeof memory);
  // Without this pattern, a callocate that forgot to clear its 4 * 6 = 24 bytes could pass on
  // memory that was already zero.
  std::memset(memory, 0xEE, sizeof memory);
  auto* zeroed = static_cast<uint8_t*>(pool.callocate(4, 6));
  for (int i = 0; i < 24; ++i) ASSERT_EQ(zeroed[i], 0);
  EXPECT_EQ(pool.callocate(SIZE_MAX / 2, 4), nullptr);  // count * size overflows
  char* copy = pool.duplicateString("kiln");
  EXPECT_STREQ(copy, "kiln");
  EXPECT_EQ(pool.duplicateString(nullptr), nullptr);
}

TEST(MemoryPoolText, SizesPrintWithCommaGroups) {
  struct Case {
    size_t value;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {3345, "3,345"}, {1048576, "1,048,576"}, {123456789, "123,456,789"}};
  for (const Case& c : cases) {
    char buffer[40];
    EXPECT_STREQ(kwMemoryPool::formatGroupedSize(c.value, buffer, sizeof buffer), c.text);
  }
  // Four chars hold three characters and the terminator, so 1,048,576 is cut after its first three
  // characters, comma included.
  char small[4];
  EXPECT_STREQ(kwMemoryPool::formatGroupedSize(1048576, small, sizeof small), "1,0");
}

TEST(MemoryPoolText, LeakWarningNamesPoolIndexBlocksAndBytes) {
  // Declared before the pool, so the interned name outlives it.
  Core::kwTestStringPoolScope strings;  // the name is an interned string
  alignas(16) uint8_t memory[8192];
  kwStackMemoryPool pool;
  pool.setName("Static");
  pool.setPoolIndexValue(2);
  pool.setMemory(memory, sizeof memory);
  ASSERT_EQ(pool.activate(), 0);
  ASSERT_NE(pool.allocate(1000), nullptr);
  // Both blocks stay allocated on purpose: 1000 + 2345 gives the 3,345 bytes in the warning, which
  // counts user bytes without the records.
  ASSERT_NE(pool.allocate(2345), nullptr);
  testing::internal::CaptureStderr();
  pool.deactivate();
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("*** Static [2]: 2 block(s) [3,345 bytes] still allocated."), std::string::npos) << text;
}

// Without the object system an unnamed pool's leak warning says "Memory
// Pool" (with it, its class name: see the reflected runtime classes).
TEST(MemoryPoolText, LeakWarningOfAnUnnamedPoolWithoutTheObjectSystem) {
  alignas(16) uint8_t memory[1024];
  kwStackMemoryPool pool;
  pool.setPoolIndexValue(5);
  pool.setMemory(memory, sizeof memory);
  ASSERT_EQ(pool.activate(), 0);
  ASSERT_NE(pool.allocate(10), nullptr);
  testing::internal::CaptureStderr();
  pool.deactivate();
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("*** Memory Pool [5]: 1 block(s)"), std::string::npos) << text;
}

// The failure text calls an unnamed pool "No name", unlike the leak warning, which says "Memory
// Pool". The 256-byte buffer cannot hold the request.
TEST(MemoryPoolText, FailureReportNamesUnnamedPools) {
  alignas(16) uint8_t memory[256];
  kwStackMemoryPool pool;
  pool.setPoolIndexValue(9);
  pool.setMemory(memory, sizeof memory);
  ASSERT_EQ(pool.activate(), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(pool.allocate(1048576), nullptr);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("Pool No name (index 9) failed on an allocation of size 1,048,576."), std::string::npos) << text;
}

// Hooks: each row installs one hook and runs the same script (allocate a and
// b, free b, free a); the row says which events the hook must see.
struct HookCase {
  const char* what;
  // An event passes when its kind shares a bit with the mask: kind 14 is 8 + 4 + 2, so masks 8 and
  // 2 both select allocations, while 16 selects frees. The recorded kind is still the full 14.
  uint32_t eventMask;
  int addressFilter;  // 0 none, 1 block a
  // 0 lets any size through.
  uint32_t sizeFilter;
  // -1 lets any ordinal through; 2 selects block b, the second allocation of the row's new pool.
  int32_t ordinalFilter;
  bool poolBitSet;
  std::vector<std::pair<uint32_t, int>> expected;  // (event kind, block: 1 a, 2 b)
};

std::vector<kwAllocationEvent> gHookEvents;
int hookRecorder(const kwAllocationEvent* event) {
  gHookEvents.push_back(*event);
  return 0;
}

TEST(MemoryPoolHooks, FiltersSelectTheEvents) {
  const HookCase cases[] = {
      {"all events", 0xFFFFFFFFu, 0, 0, -1, true, {{14, 1}, {14, 2}, {16, 2}, {16, 1}}},
      {"frees of one address", 16, 1, 0, -1, true, {{16, 1}}},
      {"frees, any address", 16, 0, 0, -1, true, {{16, 2}, {16, 1}}},
      {"allocation by ordinal", 8, 0, 0, 2, true, {{14, 2}}},
      {"allocation by size", 2, 0, 48, -1, true, {{14, 1}}},
      {"pool bit clear", 0xFFFFFFFFu, 0, 0, -1, false, {}},
  };
  // A new pool per row restarts the ordinals at 1 and puts block a at the buffer's start again.
  for (const HookCase& c : cases) {
    SCOPED_TRACE(c.what);
    alignas(16) uint8_t memory[1024];
    kwStackMemoryPool pool;
    pool.setPoolIndexValue(37);
    pool.setMemory(memory, sizeof memory);
    ASSERT_EQ(pool.activate(), 0);
    // Block a lands at the start of the buffer.
    kwAllocationHookSettings settings{};
    kwMemoryPool::initAllocationHookSettings(&settings);
    if (!c.poolBitSet) {
      kwMemoryPool::clearAllocationHookPoolMask(&settings);
      // Only index 36 is admitted, so the pool with index 37 must stay unseen. The other rows keep
      // the mask from the init call.
      kwMemoryPool::setAllocationHookPoolBit(&settings, 36);
    }
    settings.eventMask = c.eventMask;
    // The filter has to be set before block a exists, so it relies on the first block's known
    // position; the ASSERT on a confirms it.
    settings.addressFilter = c.addressFilter == 1 ? memory : nullptr;
    settings.sizeFilter = c.sizeFilter;
    settings.ordinalFilter = c.ordinalFilter;
    gHookEvents.clear();
    kwMemoryPool::addAllocationHook(&hookRecorder, &settings);
    EXPECT_EQ(kwMemoryPool::getAllocationHookCount(), 1);
    void* a = pool.allocate(48);
    void* b = pool.allocate(24);
    ASSERT_EQ(a, memory);
    pool.free(b);
    pool.free(a);
    // Removed before the next row, which expects its own hook to be the only one installed.
    kwMemoryPool::removeAllocationHook(&hookRecorder);
    EXPECT_EQ(kwMemoryPool::getAllocationHookCount(), 0);
    ASSERT_EQ(gHookEvents.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const kwAllocationEvent& e = gHookEvents[i];
      EXPECT_EQ(e.kind, c.expected[i].first);
      EXPECT_EQ(e.address, c.expected[i].second == 1 ? a : b);
      EXPECT_EQ(e.pool, &pool);
      // A free event carries neither size nor ordinal, just 0 and -1.
      if (e.kind == 16) {
        EXPECT_EQ(e.size, 0u);
        EXPECT_EQ(e.ordinal, -1);
      } else {
        EXPECT_EQ(e.size, c.expected[i].second == 1 ? 48u : 24u);
      }
      EXPECT_EQ(e.reserved[3], -1);
    }
  }
}

TEST(MemoryPoolHooks, OnlyFourSlots) {
  kwAllocationHookSettings settings{};
  kwMemoryPool::initAllocationHookSettings(&settings);
  settings.eventMask = 0xFFFFFFFFu;
  // Different return values keep the five functions distinct, since removal identifies a hook by
  // its address.
  Core::kwAllocationHookCallback callbacks[] = {
      [](const kwAllocationEvent*) { return 0; }, [](const kwAllocationEvent*) { return 1; },
      [](const kwAllocationEvent*) { return 2; }, [](const kwAllocationEvent*) { return 3; },
      [](const kwAllocationEvent*) { return 4; }};
  for (auto cb : callbacks) kwMemoryPool::addAllocationHook(cb, &settings);
  EXPECT_EQ(kwMemoryPool::getAllocationHookCount(), 4);
  kwMemoryPool::removeAllocationHook(callbacks[4]);  // never installed
  EXPECT_EQ(kwMemoryPool::getAllocationHookCount(), 4);
  // The fifth callback is passed again here and changes nothing; the four installed ones bring the
  // count to 0.
  for (auto cb : callbacks) kwMemoryPool::removeAllocationHook(cb);
  EXPECT_EQ(kwMemoryPool::getAllocationHookCount(), 0);
}

TEST(MemoryPoolLocks, ThreadSafetyIsRefusedWhileTheObjectSystemIsInactive) {
  kwOsxSystemMemoryPool pool;
  ASSERT_EQ(pool.activate(), 0);
  // The refusal shows as the return value 1, and no lock is created.
  EXPECT_EQ(pool.setThreadSafe(true), 1);
  EXPECT_EQ(pool._lock, nullptr);
}

// The pool's lock lives in the pool that holds the pool object; dropping it
// frees it there without taking the lock being dropped.
TEST(MemoryPoolLocks, LockComesAndGoesCleanly) {
  Core::kwSetObjectSystemActive(true);
  {
    kwOsxSystemMemoryPool pool;
    ASSERT_EQ(pool.activate(), 0);
    EXPECT_EQ(pool.setThreadSafe(true), 0);
    EXPECT_NE(pool._lock, nullptr);
    void* block = pool.allocate(64);
    pool.free(block);
    EXPECT_EQ(pool.setThreadSafe(false), 0);
    EXPECT_EQ(pool._lock, nullptr);
    // Leaves the lock in place, so the destructor at the end of this block also runs on a locked
    // pool, with the object system still active.
    EXPECT_EQ(pool.setThreadSafe(true), 0);
  }
  Core::kwSetObjectSystemActive(false);
}

}  // namespace
