#pragma once

#include <gtest/gtest.h>

#include "core/object/meta/meta_registry.h"
#include "core/runtime/text/string_pool.h"
#include "tests/support/tracking_test_pool.h"

// A test environment that runs the object model once per test program: one
// tracking pool stands for every pool id (until the memory context exists),
// the registry is started before the first test and stopped after the last.
// Tests that need the object system inactive live in their own program, and
// so do tests that start the Core (it refuses to start over the memory
// context and registry this environment runs).
class ObjectSystemEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    pool = new TrackingTestPool("Objects");
    // The memory context names its pools in the default string pool; when
    // it made one already, the tests intern there too (replacing it would
    // free the names it holds).
    strings = Core::kwStringPool::getExistingDefaultPool();
    adopted = strings != nullptr;
    if (adopted) {
      Core::kwObjectAddRef(strings);
    } else {
      strings = Core::kwStringPool::create(pool);
      strings->initialize();
      Core::kwStringPool::setDefaultPool(strings);
    }
    ASSERT_EQ(Core::kwMetaRegistry::init(), 0);
  }
  void TearDown() override {
    Core::kwMetaRegistry::shutdown();
    delete pool;  // drops its name first
    pool = nullptr;
    if (!adopted) Core::kwStringPool::setDefaultPool(nullptr);
    strings->release();
  }
  static inline bool adopted = false;
  static inline TrackingTestPool* pool = nullptr;
  static inline Core::kwStringPool* strings = nullptr;
};

// Registers the environment once per program, however many test files of
// the program use it.
inline ::testing::Environment* const kwObjectSystemEnvironment [[maybe_unused]] =
    ::testing::AddGlobalTestEnvironment(new ObjectSystemEnvironment);
#define KW_OBJECT_SYSTEM_ENVIRONMENT() static_assert(true)
