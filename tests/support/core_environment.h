#pragma once

#include <gtest/gtest.h>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"

// Starts the Core once per test program, before its first test, and stops
// it after the last, however many test files of the program include it.
class CoreEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
  }
  void TearDown() override { Core::kwCoreShutdown(); }
};

inline ::testing::Environment* const kwCoreEnvironment [[maybe_unused]] =
    ::testing::AddGlobalTestEnvironment(new CoreEnvironment);
