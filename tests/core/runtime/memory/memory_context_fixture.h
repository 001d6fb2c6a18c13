#pragma once

// Starts a memory context over four System-kind initial pools (the kind that
// needs no block of its own), activates the frames and, when asked, the
// default frame pools; tears all of it down again.

#include <gtest/gtest.h>

#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/platform/osx_system_memory_pool.h"
#include "core/runtime/text/string_pool.h"

namespace kwtest {

struct MemoryContextFixture : ::testing::Test {
  Core::kwMemoryContext* context = nullptr;
  Core::kwMemoryStartupValues savedValues;

  void SetUp() override { savedValues = Core::kwGetMemoryStartupValues(); }

  void startContext() {
    context = Core::kwMemoryContext::create();
    ASSERT_NE(context, nullptr);
    Core::kwOsxSystemMemoryPool* pools[4];
    for (int i = 0; i < 4; ++i) {
      pools[i] = Core::kwCreateWithMalloc<Core::kwOsxSystemMemoryPool>();
      pools[i]->setPoolIndexValue(i);
      ASSERT_EQ(pools[i]->activate(), 0);
    }
    // Index order: Bootstrap 0, System 1, Static 2, String 3.
    ASSERT_EQ(context->installInitialPools(pools[1], pools[0], pools[2], pools[3], true), 0);
  }

  void activate(bool defaultFramePools) {
    startContext();
    ASSERT_EQ(context->activateFrames(), 0);
    if (defaultFramePools) {
      Core::kwGetMemoryStartupValues().defaultPoolClassName = "kwSystemMemoryPool";
      ASSERT_EQ(context->createDefaultFramePools(), 0);
    }
  }

  void TearDown() override {
    if (context == nullptr) return;
    if (context->isActive()) context->deactivate();
    Core::kwStringPool::setDefaultPool(nullptr);  // it lives in the String pool
    context->destroyInitialPools();
    Core::kwMemoryContext::destroyContext();
    Core::kwGetMemoryStartupValues() = savedValues;
  }
};

}  // namespace kwtest
