/*
 * Checks how the memory context turns ids, names, indices and addresses into pools as it moves
 * through its states: initial pools alone, frames activated, default pools bound, further frames
 * pushed, and deactivated. Most cases use the fixture, whose activate brings the context to the
 * wanted state and whose TearDown undoes it. The last case lets the context build its own initial
 * pools and so does its own tear-down. Start-up values are shared by the whole process, so a test
 * sets them before the step that reads them and they are restored afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/runtime/memory/alias_memory_pool.h"
#include "core/runtime/memory/bidirectional_heap_memory_pool.h"
#include "core/runtime/memory/fixed_memory_pool.h"
#include "core/runtime/memory/memory_context_link.h"
#include "core/runtime/memory/memory_pool_lists.h"
#include "core/runtime/memory/stack_memory_pool.h"
#include "memory_context_fixture.h"

namespace {

using Core::kwGetMemoryPool;
using Core::kwMemoryPool;
using Core::kwMemoryPoolFrame;

struct MemoryContext : kwtest::MemoryContextFixture {};

// Without frames, ids 1, 2 and 4 lead to the System, Static and String pools, and the other ids
// tried here lead to Bootstrap.
TEST_F(MemoryContext, InactiveContextUsesTheInitialPoolsByFixedRule) {
  startContext();
  struct Case {
    int id;
    kwMemoryPool* expected;
  } cases[] = {{0, context->_bootstrapPool}, {1, context->_initialSystemPool}, {2, context->_staticPool},
               {3, context->_bootstrapPool}, {4, context->_stringPool},        {5, context->_bootstrapPool},
               {7, context->_bootstrapPool}, {26, context->_bootstrapPool}};
  for (const Case& c : cases) EXPECT_EQ(kwGetMemoryPool(c.id), c.expected) << c.id;
  // An index is not an id: the String pool has index 3 but id 4, while id 3 leads to Bootstrap.
  // Index 9, past the four initial pools, gives Bootstrap as well.
  EXPECT_EQ(context->getPoolByIndex(1), context->_initialSystemPool);
  EXPECT_EQ(context->getPoolByIndex(2), context->_staticPool);
  EXPECT_EQ(context->getPoolByIndex(3), context->_stringPool);
  EXPECT_EQ(context->getPoolByIndex(9), context->_bootstrapPool);

  void* block = context->_staticPool->allocate(40);
  EXPECT_EQ(Core::kwFindPoolForAddress(block), context->_staticPool);
  EXPECT_EQ(Core::kwFindPoolForAddress(nullptr), nullptr);
  // An address outside the pools gives null; unlike the id lookup, the address search has no
  // fallback to Bootstrap.
  int onStack = 0;
  EXPECT_EQ(Core::kwFindPoolForAddress(&onStack), nullptr);
  context->_staticPool->free(block);
  // Before activation nothing is registered.
  EXPECT_EQ(context->registerPool(context->_staticPool), 1);
}

TEST_F(MemoryContext, ActivationRegistersAndBindsTheInitialPools) {
  activate(false);
  EXPECT_EQ(context->activateFrames(), 1);  // once only
  EXPECT_EQ(context->_bootstrapPool->getPoolIndexValue(), 0);
  EXPECT_EQ(context->_initialSystemPool->getPoolIndexValue(), 1);
  EXPECT_EQ(context->_staticPool->getPoolIndexValue(), 2);
  EXPECT_EQ(context->_stringPool->getPoolIndexValue(), 3);
  EXPECT_EQ(context->getPoolTable().size(), 128);
  EXPECT_STREQ(context->_staticPool->getName(), "Static");
  EXPECT_EQ(kwGetMemoryPool(3), context->_bootstrapPool);  // MetaData
  EXPECT_EQ(kwGetMemoryPool(4), context->_stringPool);
  // Nothing is bound to Default yet.
  EXPECT_EQ(kwGetMemoryPool(5), nullptr);

  // The last argument is the frame where the search starts, and -1 means the top one. "Default"
  // resolves to 7 although no pool is bound there yet, while an unknown name gives -1.
  EXPECT_EQ(context->getPoolIdByName("Static", -1), 2);
  EXPECT_EQ(context->getPoolIdByName("Default", -1), 7);
  EXPECT_EQ(context->getPoolIdByName("NoSuchPool", -1), -1);
  EXPECT_EQ(context->getMemoryPoolByName("String", -1), context->_stringPool);
  EXPECT_EQ(context->getMemoryPoolByName("NoSuchPool", -1), nullptr);
  EXPECT_EQ(context->getPoolIdOfPool(context->_bootstrapPool, -1), 0);
  EXPECT_EQ(context->getPoolIdOfPool(context->_stringPool, -1), 4);
  EXPECT_STREQ(context->getPoolNameOfId(3, -1), "MetaData");
  // An unbound id and a negative id both yield an empty string, not null. The static getPoolIdName
  // below answers from the built-in names, whatever is bound.
  EXPECT_STREQ(context->getPoolNameOfId(19, -1), "");
  EXPECT_STREQ(context->getPoolNameOfId(-1, -1), "");
  EXPECT_STREQ(Core::kwMemoryContext::getPoolIdName(19), "Image");
  EXPECT_STREQ(Core::kwMemoryContext::getPoolIdName(42), "VramB");
}

TEST_F(MemoryContext, DefaultFramePoolsCatchUnboundIds) {
  activate(true);
  kwMemoryPool* defaultPool = kwGetMemoryPool(7);
  ASSERT_NE(defaultPool, nullptr);
  EXPECT_STREQ(defaultPool->getName(), "Default");
  EXPECT_TRUE(defaultPool->isActive());
  // This mixes ids that have a binding of their own, such as 26, with ids that have none, such as
  // 9. The pool is the same either way; the name lookups below tell the two apart.
  for (int id : {5, 8, 9, 13, 26, 40, 41, 60}) EXPECT_EQ(kwGetMemoryPool(id), defaultPool) << id;
  // One frame comes from activateFrames and the second from createDefaultFramePools.
  EXPECT_EQ(context->getThreadFrameManager()->getFrameCount(), 2);
  // The bound ids carry their built-in names; the skip list stays unnamed.
  EXPECT_STREQ(context->getPoolNameOfId(26, -1), "Temporary");
  EXPECT_STREQ(context->getPoolNameOfId(9, -1), "");
  EXPECT_EQ(context->getPoolIdByName("Image", -1), 19);
  // The id search looks from the top frame down, lowest id first.
  EXPECT_EQ(context->getPoolIdOfPool(defaultPool, -1), 7);
  // Starting at frame 0 leaves out frame 1, where the default pool is bound, so the pool is not
  // found.
  EXPECT_EQ(context->getPoolIdOfPool(defaultPool, 0), -1);

  void* block = defaultPool->allocate(100);
  EXPECT_EQ(Core::kwFindPoolForAddress(block), defaultPool);
  // A lower bound, because the total also counts what other pools have handed out.
  EXPECT_GE(context->getTotalAllocated(), 100u);
  defaultPool->free(block);
}

TEST_F(MemoryContext, PushedFrameOverridesOnlyItsIds) {
  activate(true);
  kwMemoryPool* defaultPool = kwGetMemoryPool(7);
  auto* image = Core::kwCreateInPool<Core::kwOsxSystemMemoryPool>(kwGetMemoryPool(0));
  ASSERT_EQ(image->activate(), 0);
  kwMemoryPoolFrame* frame = nullptr;
  // An id count of 0 asks for the standard table of 128 ids.
  ASSERT_EQ(context->createMemoryPoolFrame(&frame, kwGetMemoryPool(0), 0), 0);
  EXPECT_EQ(frame->getIdCount(), 128);
  ASSERT_EQ(context->pushMemoryPoolFrame(frame), 0);
  ASSERT_EQ(context->bindPoolInCurrentThread(19, image, "Pictures", -1), 0);
  EXPECT_EQ(kwGetMemoryPool(19), image);
  // Id 23 has no binding in the new frame, so the lookup goes on to the frames below and ends at
  // the default pool.
  EXPECT_EQ(kwGetMemoryPool(23), defaultPool);
  EXPECT_EQ(context->getMemoryPoolByName("Pictures", -1), image);
  EXPECT_EQ(context->getMemoryPoolByName("Pictures", 1), nullptr);  // searched from the frame below
  EXPECT_STREQ(context->getPoolNameOfId(19, -1), "Pictures");
  // The pushed frame is number 2. Starting at 1 skips it, so the same id shows the name from the
  // older binding.
  EXPECT_STREQ(context->getPoolNameOfId(19, 1), "Image");
  // The table covers ids 0 to 127, so 128 is the first one refused.
  EXPECT_EQ(context->bindPoolInCurrentThread(128, image, "TooFar", -1), 1);

  EXPECT_EQ(context->popMemoryPoolFrame(), 0);
  EXPECT_EQ(kwGetMemoryPool(19), defaultPool);
  // The pop takes the frame out of use but leaves the test's own references, which are dropped
  // here, the frame before the image it binds.
  kwObjectRelease(frame);
  kwObjectRelease(image);
}

TEST_F(MemoryContext, PoppingTheLastFrameLeavesNothingBound) {
  activate(false);
  // The result is 1 both when the last frame is removed and when there was none to remove, so it
  // means "no frame left" rather than "nothing done".
  EXPECT_EQ(context->popMemoryPoolFrame(), 1);
  // The context is still active, so the fixed rule over the initial pools does not step in and the
  // id resolves to null.
  EXPECT_EQ(kwGetMemoryPool(2), nullptr);
  EXPECT_EQ(context->popMemoryPoolFrame(), 1);  // nothing left: no change
  kwMemoryPoolFrame* frame = nullptr;
  // Eight ids, 0 to 7, are the fewest that still hold the Default id 7, on which the fallback
  // below depends.
  ASSERT_EQ(context->createMemoryPoolFrame(&frame, context->_staticPool, 8), 0);
  ASSERT_EQ(context->pushMemoryPoolFrame(frame), 0);
  // Released straight after the push: the context's own hold keeps the frame alive for the lookups
  // that follow.
  kwObjectRelease(frame);
  ASSERT_EQ(context->bindPoolInCurrentThread(7, context->_staticPool, nullptr, -1), 0);
  EXPECT_EQ(kwGetMemoryPool(2), context->_staticPool);
  EXPECT_EQ(kwGetMemoryPool(100), context->_staticPool);  // beyond the table: Default
}

// The pools are registered directly and never activated, so they need no memory and serve purely
// to fill table slots.
TEST_F(MemoryContext, PoolTableGrowsAndReusesFreedIndices) {
  activate(false);
  std::vector<std::unique_ptr<Core::kwFixedMemoryPool>> pools;
  int used = 0;
  // Counts the slots already taken, so the test does not depend on how many pools activation
  // registers.
  for (int i = 0; i < context->getPoolTable().size(); ++i) used += context->getPoolTable().inUse(i);
  while (used < 128) {
    pools.push_back(std::make_unique<Core::kwFixedMemoryPool>());
    ASSERT_EQ(context->registerPool(pools.back().get()), 0);
    ++used;
  }
  EXPECT_EQ(context->getPoolTable().size(), 128);
  // With the 128 slots full, one more registration doubles the table to 256 and takes the first
  // new index, 128.
  pools.push_back(std::make_unique<Core::kwFixedMemoryPool>());
  ASSERT_EQ(context->registerPool(pools.back().get()), 0);
  EXPECT_EQ(pools.back()->getPoolIndexValue(), 128);
  EXPECT_EQ(context->getPoolTable().size(), 256);

  kwMemoryPool* freed = pools[50].get();
  const int index = freed->getPoolIndexValue();
  context->unregisterPool(freed);
  EXPECT_FALSE(context->getPoolTable().inUse(index));
  EXPECT_EQ(context->getPoolTable().get(index), freed);  // the slot keeps its pointer
  auto extra = std::make_unique<Core::kwFixedMemoryPool>();
  ASSERT_EQ(context->registerPool(extra.get()), 0);
  // Indices 129 to 255 have not been used yet, but the freed one is handed out first.
  EXPECT_EQ(extra->getPoolIndexValue(), index);
  // This destroys the old pool, which is already unregistered, and puts its replacement where the
  // loop below will unregister it.
  pools[50] = std::move(extra);
  // The table holds plain pointers, so the pools must leave it before the vector destroys them.
  for (auto& p : pools) context->unregisterPool(p.get());
}

// Indices that an object header (10 bits) or a System block tag (9 bits)
// cannot carry are never handed out.
TEST_F(MemoryContext, IndicesBeyondTheHeaderOrTagAreRefused) {
  activate(false);
  std::vector<std::unique_ptr<Core::kwFixedMemoryPool>> pools;
  // Registers pools until one is refused; the refused pool is destroyed on the way out and never
  // enters the vector.
  for (;;) {
    auto pool = std::make_unique<Core::kwFixedMemoryPool>();
    if (context->registerPool(pool.get()) != 0) break;
    pools.push_back(std::move(pool));
  }
  // The last index is one below the limit, which is 1023 for a 10-bit field. The table has by then
  // doubled from 128 up to the limit itself.
  EXPECT_EQ(pools.back()->getPoolIndexValue(), static_cast<int>(Core::kwObjectPoolIndexLimit) - 1);
  EXPECT_EQ(context->getPoolTable().size(), static_cast<int>(Core::kwObjectPoolIndexLimit));

  // Free one index above the tag limit and one below: a System pool takes
  // the lower even though the higher was released last.
  kwMemoryPool* low = pools[100].get();
  // Pools were registered in order behind the initial ones, so this index is at least 700, above
  // the 511 that 9 bits can hold. The index of pools[100] is well below it.
  kwMemoryPool* high = pools[700].get();
  const int lowIndex = low->getPoolIndexValue();
  context->unregisterPool(low);
  context->unregisterPool(high);
  Core::kwOsxSystemMemoryPool system;
  ASSERT_EQ(system.activate(), 0);
  EXPECT_EQ(system.getPoolIndexValue(), lowIndex);
  Core::kwOsxSystemMemoryPool another;
  // The one index still free is the high one, which a System pool cannot use, so activation fails
  // and the pool stays inactive.
  EXPECT_EQ(another.activate(), 1);
  EXPECT_FALSE(another.isActive());
  system.deactivate();
  for (auto& p : pools) context->unregisterPool(p.get());
}

// The pools are nested: outer takes its memory from the default pool, and inner and alias are made
// over outer. An address can therefore belong to several of them, and the search has to choose.
TEST_F(MemoryContext, AddressSearchPrefersNewestRangesThenAliases) {
  activate(true);
  kwMemoryPool* defaultPool = kwGetMemoryPool(7);
  Core::kwStackMemoryPool outer;
  outer._useSentinels = true;
  ASSERT_EQ(outer.createMemory(defaultPool, 4096, 8), 0);
  ASSERT_EQ(outer.activate(), 0);
  Core::kwFixedMemoryPool inner;
  inner.setElementSize(32);
  ASSERT_EQ(inner.createMemory(&outer, 1024, 8), 0);
  ASSERT_EQ(inner.activate(), 0);
  Core::kwAliasMemoryPool alias;
  ASSERT_EQ(alias.createMemory(&outer, 4096, 8), 0);
  ASSERT_EQ(alias.activate(), 0);
  ASSERT_NE(context->getAliasPools(), nullptr);
  EXPECT_EQ(context->getAliasPools()->getCount(), 1);
  // Inner was activated after outer and so comes first in the ordered list. The alias came later
  // still but is kept in a list of its own.
  EXPECT_EQ(context->getOrderedPools()->getAt(0), &inner);

  void* element = inner.allocate(32);
  void* direct = outer.allocate(48);
  void* throughAlias = alias.allocate(48);
  // This element also lies within outer's memory, since inner's block was taken from there; inner
  // wins because it is searched first.
  EXPECT_EQ(Core::kwFindPoolForAddress(element), &inner);
  EXPECT_EQ(Core::kwFindPoolForAddress(direct), &outer);
  EXPECT_EQ(Core::kwFindPoolForAddress(throughAlias), &alias);
  EXPECT_EQ(Core::kwFindPoolForAddress(outer._address), &inner);  // the fixed pool's block starts there
  // Blocks and pools are given up in reverse order, because outer has to stay active until what
  // was built on it has been returned.
  alias.free(throughAlias);
  outer.free(direct);
  inner.free(element);
  alias.deactivate();
  inner.deactivate();  // gives its block back to the stack pool
  EXPECT_EQ(outer._blocksAllocated, 0u);
  outer.deactivate();
}

TEST_F(MemoryContext, SeparateSystemPoolsPerId) {
  // Set before activate, which creates the default frame pools; TearDown puts the saved values
  // back.
  Core::kwGetMemoryStartupValues().separateSystemPoolPerId = true;
  activate(true);
  kwMemoryPool* a = kwGetMemoryPool(8);
  kwMemoryPool* b = kwGetMemoryPool(13);
  kwMemoryPool* c = kwGetMemoryPool(40);
  EXPECT_TRUE(a != b && b != c && a != c);
  EXPECT_FALSE(a->isRangeBased());
  EXPECT_NE(a, kwGetMemoryPool(7));
  EXPECT_EQ(kwGetMemoryPool(9), kwGetMemoryPool(7));  // skipped ids still fall back
}

TEST_F(MemoryContext, DefaultIdCanNameAnExistingPool) {
  // Id 2 is Static, so the existing pool is bound as the default, and id 7 then reports that
  // pool's name instead of "Default".
  Core::kwGetMemoryStartupValues().defaultPoolId = 2;
  activate(true);
  EXPECT_EQ(kwGetMemoryPool(7), context->_staticPool);
  EXPECT_EQ(kwGetMemoryPool(26), context->_staticPool);
  EXPECT_STREQ(context->getPoolNameOfId(7, -1), "Static");
}

TEST_F(MemoryContext, ObjectsMadeInPoolsAreFreedThroughTheirHeaderIndex) {
  activate(true);
  kwMemoryPool* defaultPool = kwGetMemoryPool(7);
  const size_t before = defaultPool->_blocksAllocated;
  kwMemoryPoolFrame* frame = nullptr;
  ASSERT_EQ(context->createMemoryPoolFrame(&frame, defaultPool, 4), 0);
  // The object records the index of the pool it was made in, which is how kwObjectRelease, given
  // nothing but the object, finds the pool to return it to.
  EXPECT_EQ(frame->getPoolIndex(), static_cast<uint32_t>(defaultPool->getPoolIndexValue()));
  EXPECT_GT(defaultPool->_blocksAllocated, before);
  // The frame is released with a binding still in place, and the block count must return to its
  // starting value all the same.
  frame->bind(1, defaultPool, "Named");
  kwObjectRelease(frame);
  EXPECT_EQ(defaultPool->_blocksAllocated, before);
}

TEST_F(MemoryContext, LockingIsRefusedWhileTheObjectSystemIsInactive) {
  activate(false);
  // A refusal leaves no half-locked state: neither the context nor its pools receive a lock.
  EXPECT_EQ(context->setThreadSafe(2), 1);
  EXPECT_EQ(context->_lock, nullptr);
  EXPECT_EQ(context->_staticPool->_lock, nullptr);
}

TEST_F(MemoryContext, UsageReportListsUnnamedFirstThenNamesInOrder) {
  activate(true);
  Core::kwOsxSystemMemoryPool unnamed;
  ASSERT_EQ(unnamed.activate(), 0);
  Core::kwOsxSystemMemoryPool lower;
  lower.setName("audio");
  ASSERT_EQ(lower.activate(), 0);
  // Gives the "audio" line non-zero figures to compare.
  void* block = lower.allocate(3000);
  testing::internal::CaptureStderr();
  Core::kwPrintMemoryPoolUsage();
  const std::string text = testing::internal::GetCapturedStderr();
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    // Names are right-aligned in 20 columns. For "audio" the first non-blank is at 15 and the
    // first colon at 20, so substr takes 5 characters.
    names.push_back(line.substr(line.find_first_not_of(' '), line.find(':') - line.find_first_not_of(' ')));
    // Relies on a newline at the end of every line; after the last one, at equals text.size() and
    // the loop stops.
    at = end + 1;
  }
  // The order ignores case: by byte value "audio" would come after "Bootstrap", since 'a' is 97
  // and 'B' is 66. The unnamed pool is printed as "(null)".
  const std::vector<std::string> expected = {"(null)", "audio",  "Bootstrap", "Debug",
                                             "Default", "Static", "String", "System"};
  EXPECT_EQ(names, expected) << text;
  char line[200];
  // A System pool has no fixed range, so its size and free columns are 0. The allocated and peak
  // figures are read from the pool because they may exceed the 3000 bytes requested.
  std::snprintf(line, sizeof line, "%20s: Size: %9d (%6d kB)  Allocated: %9d (%6d kB)  Peak: %9d (%6d kB)  Free: %6d kB\n",
                "audio", 0, 0, static_cast<int>(lower._totalAllocated), static_cast<int>(lower._totalAllocated >> 10),
                static_cast<int>(lower._peakTotalAllocated), static_cast<int>(lower._peakTotalAllocated >> 10), 0);
  EXPECT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(Core::kwAlwaysTrue("MemoryDump.xml"), 1);
  lower.free(block);
}

TEST_F(MemoryContext, DeactivationLeavesTheFixedRule) {
  activate(true);
  EXPECT_EQ(context->deactivate(), 0);
  EXPECT_FALSE(Core::kwMemoryContextIsActive());
  EXPECT_EQ(kwGetMemoryPool(7), context->_bootstrapPool);
  EXPECT_STREQ(context->_staticPool->getName(), "");
  // A second call changes nothing and returns 1. The fixture's TearDown checks isActive first and
  // so does not deactivate again.
  EXPECT_EQ(context->deactivate(), 1);
}

}  // namespace

namespace {

// The start-up path proper: initial pools built by the context itself.
TEST(MemoryContextStartUp, InitialPoolsThenFramesThenDefaultPools) {
  // The rounds cover the two kinds of Bootstrap pool without debug flags, then the first kind with
  // sentinels and filling on.
  struct Case {
    bool stackBootstrap;
    uint32_t debugFlags;
  } cases[] = {{false, 0}, {true, 0}, {false, Core::kwMemoryDebugSentinels | Core::kwMemoryDebugFill}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stackBootstrap << " " << c.debugFlags);
    Core::kwMemoryStartupValues& values = Core::kwGetMemoryStartupValues();
    const Core::kwMemoryStartupValues saved = values;
    values.bootstrapIsStackPool = c.stackBootstrap;
    values.memoryDebugFlags = c.debugFlags;
    values.bootstrapPoolSize = 256 * 1024;
    values.staticPoolSize = 256 * 1024;
    // Deliberately not a multiple of 4: 65539 is rounded up to 65540, which the size checks below
    // expect.
    values.stringPoolSize = 64 * 1024 + 3;
    values.defaultPoolSize = 512 * 1024;
    Core::kwMemoryContext* context = Core::kwMemoryContext::create();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(Core::kwMemoryContext::create(), nullptr);  // one per process
    ASSERT_EQ(context->createInitialPools(), 0);
    EXPECT_EQ(context->_initialSystemPool->getPoolIndexValue(), 1);
    EXPECT_EQ(context->_stringPool->_size % 4, 0u);
    EXPECT_EQ(context->_stringPool->_size, 64u * 1024 + 4);
    auto* stringPool = static_cast<Core::kwBidirectionalHeapMemoryPool*>(context->_stringPool);
    ASSERT_EQ(stringPool->_binsCount, 1);
    EXPECT_EQ(stringPool->_bins[0].elementSize, 32u);
    EXPECT_EQ(stringPool->_bins[0].elementCount, (64u * 1024 + 4) / values.stringTableSize);
    // The frames are not active yet, so id 5 follows the fixed rule; after createDefaultFramePools
    // the same id leads to the default pool.
    EXPECT_EQ(kwGetMemoryPool(5), context->_bootstrapPool);
    // The initial pools' blocks come from the System pool.
    EXPECT_TRUE(context->_initialSystemPool->contains(context->_staticPool->_address));

    ASSERT_EQ(context->activateFrames(), 0);
    kwMemoryPool* debug = kwGetMemoryPool(6);
    ASSERT_NE(debug, nullptr);
    EXPECT_STREQ(debug->getName(), "Debug");
    // Bound does not mean usable: the Debug pool has a name and index 4, the next after the
    // initial pools' 0 to 3, but it is inactive and its allocate returns null.
    EXPECT_FALSE(debug->isActive());
    EXPECT_EQ(debug->allocate(16), nullptr);
    EXPECT_EQ(debug->getPoolIndexValue(), 4);

    ASSERT_EQ(context->createDefaultFramePools(), 0);
    kwMemoryPool* defaultPool = kwGetMemoryPool(5);
    ASSERT_NE(defaultPool, nullptr);
    EXPECT_STREQ(defaultPool->getName(), "Default");
    // Here the default pool is a range of fixed size, 524288 bytes, unlike the System kind that
    // the fixture selects.
    EXPECT_TRUE(defaultPool->isRangeBased());
    EXPECT_EQ(defaultPool->_size, values.defaultPoolSize);
    EXPECT_EQ(defaultPool->_useSentinels, c.debugFlags != 0);
    EXPECT_EQ(context->_staticPool->_fillMemory, c.debugFlags != 0);
    auto* block = static_cast<uint8_t*>(kwGetMemoryPool(Core::kwPoolIdImage)->allocate(1000));
    EXPECT_EQ(Core::kwFindPoolForAddress(block), defaultPool);
    if (c.debugFlags != 0) {
      // Byte 999 is the last one requested, so this shows that the fill reaches the end of the
      // block.
      EXPECT_EQ(block[999], Core::kwFillNew);
    }
    defaultPool->free(block);

    EXPECT_EQ(context->deactivate(), 0);
    // The default string pool (where the pools' names were interned) goes
    // before the String memory pool that holds it, as at Core shut-down.
    Core::kwStringPool::setDefaultPool(nullptr);
    context->destroyInitialPools();
    Core::kwMemoryContext::destroyContext();
    // The values are a reference to process-wide state, so they are restored before the next round
    // takes its own copy.
    values = saved;
  }
}

}  // namespace
