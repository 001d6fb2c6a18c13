#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "online/sdk/nhCore/nh_core.h"
#include "online/sdk/nhMemory/nh_malloc_memory.h"
#include "online/sdk/nhUtilities/nh_platform_timing.h"

// Starts the SDK core (default allocator) and a stepped SDK clock for each
// test; at the end every block must be back.
class OnlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nhCore::init(true);
    nhPlatformTiming::setClock(&_clock);
  }
  void TearDown() override {
    nhPlatformTiming::setClock(nullptr);
    if (nhCore::isInitialized()) {
      nhCore::quit();
      EXPECT_EQ(nhMallocMemory::getTotalBytes(), 0u) << "blocks left at the end of the test";
    }
  }
  nhManualClock _clock;
};

// A scratch folder per test, removed afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / ("lf_test_" + std::to_string(getpid()) + "_XXXXXX")).string();
    char* made = mkdtemp(pattern.data());
    if (made) _path = made;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
  }
  const std::string& path() const { return _path; }

 private:
  std::string _path;
};
