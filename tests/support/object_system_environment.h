#pragma once

#include <gtest/gtest.h>

#include "core/object/meta/meta_registry.h"
#include "core/runtime/text/string_pool.h"
#include "tests/support/tracking_test_pool.h"

// A test environment that runs the object model once per test program: one
// tracking pool stands for every pool id (until the memory context exists),
// the registry is started before the first test and stopped after the last.
// Tests that need the object system inactive live in their own program.
class ObjectSystemEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    pool = new TrackingTestPool("Objects");
    strings = Core::kwStringPool::create(pool);
    strings->initialize();
    Core::kwStringPool::setDefaultPool(strings);
    ASSERT_EQ(Core::kwMetaRegistry::init(), 0);
  }
  void TearDown() override {
    Core::kwMetaRegistry::shutdown();
    Core::kwStringPool::setDefaultPool(nullptr);
    strings->release();
    delete pool;
    pool = nullptr;
  }
  static inline TrackingTestPool* pool = nullptr;
  static inline Core::kwStringPool* strings = nullptr;
};

// Registers the environment once per program, however many test files of
// the program use it.
inline ::testing::Environment* const kwObjectSystemEnvironment [[maybe_unused]] =
    ::testing::AddGlobalTestEnvironment(new ObjectSystemEnvironment);
#define KW_OBJECT_SYSTEM_ENVIRONMENT() static_assert(true)
