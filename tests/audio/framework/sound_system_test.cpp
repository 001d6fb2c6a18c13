#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/framework/sound_system.h"
#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "tests/support/report_capture.h"

// The framework's sound system drives whatever sound layer the program
// installed, and knows nothing else of it.

namespace {

class RecordingLayer final : public SoundLayer {
 public:
  void initialize() override {
    calls.push_back("initialize");
    initialized = comesUp;
  }
  bool isInitialized() const override { return initialized; }
  void update(float time) override { times.push_back(time); }
  void shutdown() override {
    calls.push_back("shutdown");
    initialized = false;
  }
  bool comesUp = true;
  bool initialized = false;
  std::vector<std::string> calls;
  std::vector<float> times;
};

class FrameworkSoundSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    sound = SoundSystem::getInstance();
    ASSERT_NE(sound, nullptr);
  }
  void TearDown() override {
    SoundSystem::setSoundLayer(nullptr);
    Core::kwCoreShutdown();
  }
  SoundSystem* sound = nullptr;
  RecordingLayer layer;
};

TEST_F(FrameworkSoundSystem, StartUpBringsTheLayerUpOnceAndDrivesIt) {
  SoundSystem::setSoundLayer(&layer);
  EXPECT_TRUE(sound->startup());
  EXPECT_TRUE(sound->startup());
  EXPECT_TRUE(sound->_started);
  EXPECT_EQ(layer.calls, std::vector<std::string>{"initialize"});
  sound->update(0.25f);
  sound->update(0.5f);
  EXPECT_EQ(layer.times, (std::vector<float>{0.25f, 0.75f}));  // the running time
  sound->shutdown();
  sound->shutdown();  // once per start-up
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"initialize", "shutdown"}));
  EXPECT_FALSE(sound->_started);
}

TEST_F(FrameworkSoundSystem, WithoutALayerOrWhenItFailsTheGameRunsSilent) {
  EXPECT_TRUE(sound->startup());  // nothing to wait for
  EXPECT_FALSE(sound->_started);
  sound->update(0.1f);
  sound->shutdown();
  layer.comesUp = false;
  SoundSystem::setSoundLayer(&layer);
  Core::kwReportCapture capture;
  EXPECT_TRUE(sound->startup());
  EXPECT_FALSE(sound->_started);
  EXPECT_EQ(capture.count(Core::kWarning), 1);
  sound->update(0.1f);
  EXPECT_TRUE(layer.times.empty());
}

}  // namespace
