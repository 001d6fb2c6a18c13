/*
 * Takes memory pools from configuration to use: config objects made through their metas become
 * pools in createPool or createPools, and applyFrameConfigs binds the results to numeric ids in
 * the current frame. An id with no binding in the top frame is looked up further down, so many
 * checks tell a configured pool from the tracking pool by what kwGetMemoryPool returns. Frames and
 * debug flags belong to the whole process, so the fixture counts the frames a test pushes and
 * undoes both in teardown. Calls report 0 for success and 1 for refusal.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime/memory/alias_memory_pool.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_context_link.h"
#include "core/runtime/memory/memory_frame_config.h"
#include "core/runtime/memory/memory_pool_config.h"
#include "core/runtime/memory/memory_pool_lists.h"
#include "core/runtime/memory/memory_startup_values.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/system_memory_pool.h"
#include "core/runtime/text/string_ref.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// The environment's tracking pool is bound to every built-in id in the frame
// below; each test pushes a frame of its own on top (binding nothing yet),
// so that configured pools take their blocks from the tracking pool.
class PoolConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    context = kwMemoryContext::get();
    ASSERT_NE(context, nullptr);
    pushFrame();
    savedDebugFlags = kwGetMemoryStartupValues().memoryDebugFlags;
  }
  // Frames are popped by count, so a test that pushes a second one needs no clean-up of its own:
  // with pushed at 2 the loop pops twice and then stops. The flags are restored first, whatever
  // value the test left behind.
  void TearDown() override {
    kwGetMemoryStartupValues().memoryDebugFlags = savedDebugFlags;
    while (pushed-- > 0) context->popMemoryPoolFrame();
  }
  // The count rises only after both asserts have passed, so teardown does not pop a frame that
  // failed to go on. A failed assert here leaves this helper but not the test that called it.
  void pushFrame() {
    kwMemoryPoolFrame* frame = nullptr;
    ASSERT_EQ(context->createMemoryPoolFrame(&frame, context->_bootstrapPool, 0), 0);
    ASSERT_EQ(context->pushMemoryPoolFrame(frame), 0);
    // The local reference is given up once the frame is on the stack; from then on the frame is
    // reached through the context.
    kwObjectRelease(frame);
    ++pushed;
  }
  // The alignment of 4 replaces the registered -1, with which createPool reports failure. The meta
  // must belong to a pool config class, since the cast is unchecked. The caller releases the
  // result.
  static kwMemoryPoolConfig* newConfig(kwMetaObject* meta, const char* name, size_t size, uint32_t flags) {
    auto* config = static_cast<kwMemoryPoolConfig*>(meta->createInstance(nullptr));
    kwMemoryPoolConfig::set(config, name, size, 4, flags, nullptr);
    return config;
  }
  static kwMemoryFrameConfig* frameConfig(int id, const char* poolName, const char* alias = nullptr) {
    kwMemoryFrameConfig* config = nullptr;
    // EXPECT is needed here because ASSERT returns without a value and so does not compile in a
    // function that returns a pointer. The caller owns the config.
    EXPECT_EQ(kwMemoryFrameConfig::create(&config, id, poolName, alias), 0);
    return config;
  }

  kwMemoryContext* context = nullptr;
  uint32_t savedDebugFlags = 0;
  // Raised by pushFrame and counted down in TearDown.
  int pushed = 0;
};

TEST_F(PoolConfig, VariantsRegisterTheirPoolClassAndDefaults) {
  struct Case {
    kwMetaObject* config;
    kwMetaObject* poolType;
    int frameOffset;
  };
  const Case cases[] = {
      {kwMemoryPoolConfig::getClassMetaSafe(), nullptr, 1},
      {kwHeapMemoryPoolConfig::getClassMetaSafe(), kwHeapMemoryPool::getClassMetaSafe(), 1},
      {kwSystemMemoryPoolConfig::getClassMetaSafe(), kwSystemMemoryPool::getClassMetaSafe(), 1},
      {kwAliasMemoryPoolConfig::getClassMetaSafe(), kwAliasMemoryPool::getClassMetaSafe(), 0},
  };
  // Two columns vary by kind, the pool class and the frame offset. Alignment and parent handle
  // start at -1 and size at 0 for each kind, so a config has to be filled in before a pool can be
  // made from it.
  for (const Case& c : cases) {
    auto* config = static_cast<kwMemoryPoolConfig*>(c.config->createInstance(nullptr));
    ASSERT_NE(config, nullptr) << c.config->_name.c_str();
    EXPECT_EQ(config->_poolType, c.poolType) << c.config->_name.c_str();
    EXPECT_EQ(config->_frameOffset, c.frameOffset) << c.config->_name.c_str();
    EXPECT_EQ(config->_alignment, -1);
    EXPECT_EQ(config->_parentHandle, -1);
    EXPECT_EQ(config->_size, 0u);
    EXPECT_TRUE(config->_name.isEmpty());
    kwObjectRelease(config);
  }
  // The parent's field keeps its own (null) default: see the first row.

  kwMemoryFrameConfig* frame = kwMemoryFrameConfig::instantiateFromPool(nullptr);
  ASSERT_NE(frame, nullptr);
  // With both handles at -1 a new frame config points at neither a pool nor another id to share;
  // the sharing test sets _sharedHandle by hand.
  EXPECT_EQ(frame->_poolHandle, -1);
  EXPECT_EQ(frame->_sharedHandle, -1);
  kwObjectRelease(frame);
}

TEST_F(PoolConfig, HeapPoolTakesItsBlockFromTheDefaultIdOneFrameDown) {
  // The flags 0x11 are 0x1 plus 0x10: the first turns the sentinels on and the second gives the
  // pool a lock, which the checks below confirm.
  kwMemoryPoolConfig* config = newConfig(kwHeapMemoryPoolConfig::getClassMetaSafe(), "AppHeap", 65536, 0x11);
  kwMemoryPool* pool = nullptr;
  ASSERT_EQ(kwMemoryPoolConfig::createPool(&pool, config), 0);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->getMeta(), kwHeapMemoryPool::getClassMetaSafe());
  EXPECT_TRUE(pool->isActive());
  EXPECT_STREQ(pool->getName(), "AppHeap");
  EXPECT_EQ(pool->getNameRef(), config->_name);  // the same interned string
  EXPECT_TRUE(pool->_useSentinels);
  EXPECT_NE(pool->_lock, nullptr);
  EXPECT_EQ(pool->_size, 65536u);
  // No parent was chosen, so the block comes from the Default id. The search starts one frame
  // down, which skips the frame pushed in SetUp and ends at the tracking pool.
  EXPECT_TRUE(ObjectSystemEnvironment::pool->contains(pool->_address));
  void* block = pool->allocate(100);
  EXPECT_NE(block, nullptr);
  pool->free(block);
  kwObjectRelease(pool);
  kwObjectRelease(config);
}

TEST_F(PoolConfig, OptionBitsAndTheMemoryDebugFlags) {
  struct Case {
    uint32_t flags;
    uint32_t debugFlags;
    bool sentinels;
    bool fill;
    bool threadSafe;
  };
  // Bit 0x1 turns sentinels on, 0x4 filling and 0x10 the lock. With 0x2 the sentinels follow the
  // debug flag, off in one row and on in the next, and 0x8 together with the fill debug flag gives
  // a filling pool. The last row, 0x15, is 0x10 + 0x4 + 0x1 and so turns on all three.
  const Case cases[] = {
      {0x0, 0, false, false, false},
      {0x1, 0, true, false, false},
      {0x2, 0, false, false, false},
      // Activation comes last and applies the debug flag.
      {0x2, kwMemoryDebugSentinels, true, false, false},
      {0x4, 0, false, true, false},
      {0x8, kwMemoryDebugFill, false, true, false},
      {0x10, 0, false, false, true},
      {0x15, 0, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " debug " << c.debugFlags);
    // Set before createPool, because the debug flags take effect while the pool is created and
    // activated.
    kwGetMemoryStartupValues().memoryDebugFlags = c.debugFlags;
    kwMemoryPoolConfig* config = newConfig(kwHeapMemoryPoolConfig::getClassMetaSafe(), "Flags", 16384, c.flags);
    kwMemoryPool* pool = nullptr;
    ASSERT_EQ(kwMemoryPoolConfig::createPool(&pool, config), 0);
    EXPECT_EQ(pool->_useSentinels, c.sentinels);
    EXPECT_EQ(pool->_fillMemory, c.fill);
    // Thread safety shows only in whether a lock object exists.
    EXPECT_EQ(pool->_lock != nullptr, c.threadSafe);
    kwObjectRelease(pool);
    kwObjectRelease(config);
  }
}

TEST_F(PoolConfig, SystemKindTakesNoParentBlock) {
  kwMemoryPoolConfig* config = newConfig(kwSystemMemoryPoolConfig::getClassMetaSafe(), "AppImage", 1 << 20, 0x1);
  // Counted after the config was made, so that its own blocks stay out of the difference checked
  // below.
  const size_t before = ObjectSystemEnvironment::pool->liveBlocks();
  kwMemoryPool* pool = nullptr;
  ASSERT_EQ(kwMemoryPoolConfig::createPool(&pool, config), 0);
  ASSERT_NE(pool, nullptr);
  EXPECT_TRUE(pool->getMeta()->isOfType(kwSystemMemoryPool::getClassMetaSafe()));
  // The config asked for 1 << 20, or 1048576 bytes, but a pool of this kind reserves nothing up
  // front and reports 0 for both size and available bytes.
  EXPECT_EQ(pool->_size, 0u);
  EXPECT_EQ(pool->getAvailableBytes(), 0u);
  EXPECT_TRUE(pool->isActive());
  // Only the pool object itself came from the Default id's pool.
  EXPECT_EQ(ObjectSystemEnvironment::pool->liveBlocks(), before + 1);
  kwObjectRelease(pool);
  kwObjectRelease(config);
}

TEST_F(PoolConfig, FaultyConfigurationsFailWithoutAPool) {
  // The registered alignment was never filled in.
  auto* unset = kwHeapMemoryPoolConfig::instantiateFromPool(nullptr);
  kwMemoryPool* pool = nullptr;
  // This failure still hands out a pool object, left inactive, so the caller has to release it
  // even though the result is 1.
  EXPECT_EQ(kwMemoryPoolConfig::createPool(&pool, unset), 1);
  ASSERT_NE(pool, nullptr);
  EXPECT_FALSE(pool->isActive());
  kwObjectRelease(pool);

  // A pool type that is not a pool class (as a file could name it).
  unset->_poolType = kwMemoryFrameConfig::getClassMetaSafe();
  kwObjectAddRef(unset->_poolType);
  // The variable still holds the address of the pool released above, so the null check that
  // follows proves that a refused creation clears its output.
  EXPECT_EQ(kwMemoryPoolConfig::createPool(&pool, unset), 1);
  EXPECT_EQ(pool, nullptr);
  kwObjectRelease(unset);

  // The plain config registers no pool class, as the first row of the defaults test shows, so
  // there is nothing to create.
  auto* none = kwMemoryPoolConfig::instantiateFromPool(nullptr);
  EXPECT_EQ(kwMemoryPoolConfig::createPool(&pool, none), 1);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(none->setupPool(nullptr), 1);
  kwObjectRelease(none);
}

// The application's start-up: pools for ids 44 and up bound by name, built-in
// ids re-routed to them, then an alias over id 44 in a second frame.
TEST_F(PoolConfig, ApplicationPoolsAreCreatedAndBound) {
  kwMemoryPoolConfig* configs[] = {
      newConfig(kwHeapMemoryPoolConfig::getClassMetaSafe(), "AppPersistent", 131072, 0x1),
      newConfig(kwHeapMemoryPoolConfig::getClassMetaSafe(), "AppTemporary", 65536, 0x11),
      newConfig(kwSystemMemoryPoolConfig::getClassMetaSafe(), "AppImage", 0, 0x1),
  };
  kwMemoryPoolList* pools = nullptr;
  // The list keeps the order of the configs, which the getAt calls below rely on to tell the three
  // pools apart.
  ASSERT_EQ(context->createPools(&pools, configs, 3), 0);
  ASSERT_NE(pools, nullptr);
  ASSERT_EQ(pools->getCount(), 3);
  kwMemoryPool* persistent = pools->getAt(0);
  kwMemoryPool* temporary = pools->getAt(1);
  kwMemoryPool* image = pools->getAt(2);

  // Two ids lead to each pool, one of the application's own and one built-in. Ids 7 and 26 are the
  // ones read back below as kwPoolIdDefault and kwPoolIdTemporary.
  kwMemoryFrameConfig* binds[] = {
      frameConfig(44, "AppPersistent"), frameConfig(45, "AppTemporary"), frameConfig(46, "AppImage"),
      frameConfig(7, "AppPersistent"),  frameConfig(26, "AppTemporary"), frameConfig(19, "AppImage"),
  };
  ASSERT_EQ(context->applyFrameConfigs(binds, 6, pools), 0);
  EXPECT_EQ(kwGetMemoryPool(44), persistent);
  EXPECT_EQ(kwGetMemoryPool(45), temporary);
  EXPECT_EQ(kwGetMemoryPool(19), image);
  EXPECT_EQ(kwGetMemoryPool(kwPoolIdDefault), persistent);
  EXPECT_EQ(kwGetMemoryPool(kwPoolIdTemporary), temporary);
  EXPECT_EQ(kwGetMemoryPool(52), persistent);  // bound nowhere: falls back to 7
  // Ids from 43 up are bound under the pool's name, built-in ids under theirs.
  EXPECT_STREQ(context->getPoolNameOfId(44, -1), "AppPersistent");
  EXPECT_STREQ(context->getPoolNameOfId(7, -1), "Default");
  EXPECT_STREQ(context->getPoolNameOfId(19, -1), "Image");
  // Ids 45 and 26 share this pool, but 26 keeps its built-in name, so the pool's name leads to 45.
  EXPECT_EQ(context->getPoolIdByName("AppTemporary", -1), 45);

  // Second frame: an alias over whatever id 44 names, bound to 51 and 40.
  pushFrame();
  kwMemoryPoolConfig* alias = nullptr;
  // Given an id to stand over, create yields the alias kind. Size 0 is enough, because the blocks
  // come from the pool behind id 44.
  ASSERT_EQ(kwMemoryPoolConfig::create(&alias, 44, "AppDotNet", 0, 4, 0x1), 0);
  EXPECT_EQ(alias->getMeta(), kwAliasMemoryPoolConfig::getClassMetaSafe());
  kwMemoryPoolList* aliases = nullptr;
  ASSERT_EQ(context->createPools(&aliases, &alias, 1), 0);
  ASSERT_EQ(aliases->getCount(), 1);
  auto* dotNet = static_cast<kwAliasMemoryPool*>(aliases->getAt(0));
  EXPECT_EQ(dotNet->_actualPool, persistent);
  kwMemoryFrameConfig* aliasBinds[] = {frameConfig(51, "AppDotNet"), frameConfig(40, "AppDotNet", "DotNet")};
  ASSERT_EQ(context->applyFrameConfigs(aliasBinds, 2, aliases), 0);
  EXPECT_EQ(kwGetMemoryPool(40), dotNet);
  EXPECT_EQ(kwGetMemoryPool(51), dotNet);
  EXPECT_STREQ(context->getPoolNameOfId(40, -1), "DotNet");
  void* block = kwGetMemoryPool(40)->allocate(64);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(persistent->contains(block));
  // The block lies in the persistent pool's memory, yet the address search answers with the alias,
  // so it is also freed through the alias.
  EXPECT_EQ(kwFindPoolForAddress(block), dotNet);
  dotNet->free(block);

  // The bindings do not need the configs any more; the pools stay bound until TearDown pops both
  // frames.
  for (kwMemoryFrameConfig* c : aliasBinds) kwObjectRelease(c);
  for (kwMemoryFrameConfig* c : binds) kwObjectRelease(c);
  for (kwMemoryPoolConfig* c : configs) kwObjectRelease(c);
  kwObjectRelease(alias);
  // The frames hold the pools; the lists go first.
  kwObjectRelease(aliases);
  kwObjectRelease(pools);
}

TEST_F(PoolConfig, FrameConfigsShareIdsAndClearMissingPools) {
  kwMemoryPoolConfig* config = newConfig(kwHeapMemoryPoolConfig::getClassMetaSafe(), "AppAudio", 32768, 0x1);
  kwMemoryPoolList* pools = nullptr;
  ASSERT_EQ(context->createPools(&pools, &config, 1), 0);
  kwMemoryPool* audio = pools->getAt(0);

  kwMemoryFrameConfig* first = frameConfig(48, "AppAudio");
  kwMemoryFrameConfig* shared = frameConfig(60, nullptr, "Shared");
  // Id 60 names no pool and takes over the one bound to 48. The config for 48 stands earlier in
  // the array, so that binding exists by the time 60 is handled.
  shared->_sharedHandle = 48;
  // A pool named nowhere: the id is cleared, not bound to some unnamed pool.
  kwMemoryFrameConfig* missing = frameConfig(23, "NoSuchPool");
  kwMemoryFrameConfig* configs[] = {first, shared, missing};
  // A pool name that is not in the list does not make the call fail: it still returns 0, and only
  // id 23 is left without a pool in this frame.
  ASSERT_EQ(context->applyFrameConfigs(configs, 3, pools), 0);
  EXPECT_EQ(kwGetMemoryPool(60), audio);
  EXPECT_STREQ(context->getPoolNameOfId(60, -1), "Shared");
  EXPECT_EQ(kwGetMemoryPool(23), ObjectSystemEnvironment::pool);  // resolved through the frame below

  // Neither a shared id nor a pool name: refused, later configs untouched.
  kwMemoryFrameConfig* empty = frameConfig(61, nullptr);
  kwMemoryFrameConfig* after = frameConfig(62, "AppAudio");
  // The faulty config comes first on purpose: the call stops there, so 62 still resolves to the
  // tracking pool although its own config is valid.
  kwMemoryFrameConfig* bad[] = {empty, after};
  EXPECT_EQ(context->applyFrameConfigs(bad, 2, pools), 1);
  EXPECT_EQ(kwGetMemoryPool(62), ObjectSystemEnvironment::pool);
  // An id beyond the frame's tables is refused too.
  kwMemoryFrameConfig* wide = frameConfig(500, "AppAudio");
  EXPECT_EQ(context->applyFrameConfigs(&wide, 1, pools), 1);

  for (kwMemoryFrameConfig* c : {first, shared, missing, empty, after, wide}) kwObjectRelease(c);
  kwObjectRelease(config);
  kwObjectRelease(pools);
}

}  // namespace
