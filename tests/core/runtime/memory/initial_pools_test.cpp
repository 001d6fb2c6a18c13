#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime/memory/bidirectional_heap_memory_pool.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/system_memory_pool.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/text/string_ref.h"
#include "tests/support/test_memory_context.h"
#include "tests/support/cases_apart.h"

// The memory start-up as the Core runs it: the initial pools, then the
// frames, then the default string pool created on first use in the String
// memory pool.

namespace {

using namespace Core;

TEST(InitialPools, DefaultStringPoolLivesInTheStringMemoryPool) {
  kwtest::ensureMemoryContext();
  kwMemoryPool* stringMemory = kwGetMemoryPool(kwPoolIdString);
  ASSERT_NE(stringMemory, nullptr);
  EXPECT_NE(dynamic_cast<kwBidirectionalHeapMemoryPool*>(stringMemory), nullptr);
  EXPECT_STREQ(stringMemory->getName(), "String");
  // The pools' names are interned there too.
  EXPECT_TRUE(stringMemory->contains(stringMemory->getName()));

  const size_t before = stringMemory->_blocksAllocated;
  {
    kwStringRef a("Sg::kwModelNode");
    kwStringRef b("Sg::kwModelNode");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(kwStringPool::getRefCount(a.get()), 2u);
    EXPECT_TRUE(stringMemory->contains(a.get()));
    EXPECT_EQ(kwMemoryContext::get()->findPoolForAddress(a.get()), stringMemory);
    EXPECT_GE(stringMemory->_blocksAllocated, before);
  }
  // The string pool object itself and its first block stay; the entry went.
  kwStringRef again("Sg::kwModelNode");
  EXPECT_EQ(kwStringPool::getRefCount(again.get()), 1u);
}

TEST(InitialPools, LookupsBeforeAndAfterTheFrames) {
  kwMemoryContext* context = kwMemoryContext::create();
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(context->createInitialPools(), 0);
  // Before the frames: fixed lookups over the four initial pools.
  EXPECT_EQ(kwGetMemoryPool(kwPoolIdKernel), context->_bootstrapPool);
  EXPECT_EQ(kwGetMemoryPool(kwPoolIdSystem), static_cast<kwMemoryPool*>(context->_initialSystemPool));
  EXPECT_EQ(kwGetMemoryPool(kwPoolIdString), context->_stringPool);
  ASSERT_EQ(context->activateFrames(), 0);
  ASSERT_EQ(context->createDefaultFramePools(), 0);
  kwMemoryPool* defaultPool = kwGetMemoryPool(kwPoolIdDefault);
  ASSERT_NE(defaultPool, nullptr);
  EXPECT_STREQ(defaultPool->getName(), "Default");
  // Kernel (5) is unbound and falls back to Default.
  EXPECT_EQ(kwGetMemoryPool(kwPoolIdKernel), defaultPool);
  void* block = defaultPool->allocate(100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(context->findPoolForAddress(block), defaultPool);
  defaultPool->free(block);
}

}  // namespace
