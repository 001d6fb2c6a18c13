#pragma once

#include <gtest/gtest.h>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/platform/device_kind.h"
#include "framework/memory/memory_system.h"

// Starts the Core the way framework start-up does: budgets first (for the
// given device kind), then the Core, then the memory system's pools. Each
// test case runs in a process of its own, so the Core starts once per case.
class MemorySystemTest : public ::testing::Test {
 protected:
  void startCore(int deviceKind = Core::KW_CORE_DEVICE_UNKNOWN) {
    MemorySystem::computeBudgetsFor(deviceKind, nullptr);
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    memory = MemorySystem::getInstance();
    ASSERT_NE(memory, nullptr);
  }
  void TearDown() override {
    if (memory != nullptr) Core::kwCoreShutdown();
  }

  MemorySystem* memory = nullptr;
};
