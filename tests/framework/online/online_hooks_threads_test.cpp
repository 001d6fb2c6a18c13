// The memory hooks the online manager hands the online layer are called
// from the SDK's and the HTTP client's worker threads at once.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "framework/memory/memory_system.h"
#include "online/services/front/init_parameters.h"
#include "online/services/loamfast/loamfast_manager.h"

namespace {

TEST(OnlineMemoryHooks, WorkerThreadsAllocateAtOnce) {
  MemorySystem::computeBudgetsFor(0, nullptr);
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  MemorySystem::getInstance();
  LoamfastSettings* settings = LoamfastSettings::instantiateFromPool(nullptr);
  ASSERT_NE(settings, nullptr);
  LoamfastManager::getInstance()->applySettings(settings);
  // The record is copied by value once applySettings has filled it, so the workers read a constant
  // copy of the function pointers and share nothing else of the settings object.
  const loamfast::lfInitParameters record = *settings->_initSettings;
  ASSERT_NE(record.allocateFunction, nullptr);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&record, t] {
      for (int i = 0; i < 500; ++i) {
        // Sizes run from 32 to 95 bytes, so byte 31 lies inside even the smallest block; the check
        // on it expects the hook to return zeroed memory.
        auto* block = static_cast<unsigned char*>(record.allocateFunction(32 + static_cast<uint32_t>(i % 64)));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[31], 0);
        block[0] = static_cast<unsigned char>(t);
        // 200 is more than the largest first size, so the block has to grow and still keep byte 0,
        // which holds the number of its own thread.
        block = static_cast<unsigned char*>(record.reallocateFunction(block, 200));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[0], t);
        record.deallocateFunction(block);
        void* aligned = record.alignedAllocateFunction(48, 16);
        ASSERT_NE(aligned, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 16, 0u);
        record.alignedDeallocateFunction(aligned);
      }
    });
  }
  // The workers call the hooks until they end, so they are joined before the settings and the core
  // go away.
  for (std::thread& worker : workers) worker.join();
  settings->release();
  Core::kwCoreShutdown();
}

}  // namespace
