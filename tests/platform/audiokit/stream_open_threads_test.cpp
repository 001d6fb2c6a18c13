#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/audiokit/audio_kit.h"
#include "tests/platform/audiokit/kit_test_support.h"

// Non-blocking streams open on kit threads (file and memory callbacks run
// there) while the owning thread polls their open state, mixes and releases
// them; the memory callbacks count from both sides.

using namespace ak;

namespace {

std::atomic<int> gAllocations{0};
void* countingAlloc(unsigned size, unsigned) {
  gAllocations.fetch_add(1);
  return std::malloc(size == 0 ? 1 : size);
}
void* countingRealloc(void* block, unsigned size, unsigned) { return std::realloc(block, size); }
void countingFree(void* block, unsigned) { std::free(block); }

TEST(StreamOpenThreads, OpenStatesAndReleasesRaceNothing) {
  ASSERT_EQ(defaultKit()->memoryInitialize(nullptr, 0, &countingAlloc, &countingRealloc, &countingFree, 0xFFFFFFFFu), kOk);
  const std::string path = aktest::scratchPath("threads.ogg");
  ASSERT_TRUE(aktest::writeTone(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 1, 48000, 300.0, 0.5));
  System* system = nullptr;
  ASSERT_EQ(defaultKit()->systemCreate(&system), kOk);
  ASSERT_EQ(system->setSoftwareFormat(48000, 2, 0, 6, 1), kOk);
  ASSERT_EQ(system->init(16, 0, nullptr), kOk);
  aktest::FakeClock clock;
  system->setClock(&clock);
  system->update();
  for (int round = 0; round < 4; ++round) {
    std::vector<Sound*> sounds;
    for (int i = 0; i < 4; ++i) {
      Sound* s = nullptr;
      ASSERT_EQ(system->createSound(path.c_str(), kModeCreateStream | kModeNonBlocking | kModeLoopNormal, nullptr, &s), kOk);
      sounds.push_back(s);
    }
    // Release one while it may still be opening.
    system->soundRelease(sounds.back());
    sounds.pop_back();
    for (Sound* s : sounds) {
      int state = kOpenLoading;
      for (int i = 0; i < 5000 && state == kOpenLoading; ++i) {
        system->soundGetOpenState(s, &state, nullptr, nullptr);
        clock.now += 0.01;
        system->update();
        if (state == kOpenLoading) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      EXPECT_EQ(state, kOpenReady);
      ChannelId ch = 0;
      EXPECT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
    }
    clock.now += 0.1;
    system->update();
    for (Sound* s : sounds) system->soundRelease(s);
  }
  system->release();
  EXPECT_GT(gAllocations.load(), 0);
  defaultKit()->memoryInitialize(nullptr, 0, nullptr, nullptr, nullptr, 0);
  std::remove(path.c_str());
}

// Openers take turns in the order the streams were made, so a budget that
// holds two windows gives them to the first two of four every round, and
// the open states change at the update, whatever the threads' speed.
TEST(StreamOpenThreads, OpenersShareTheBudgetInTheOrderTheStreamsWereMade) {
  const std::string path = aktest::scratchPath("turns.wav");
  ASSERT_TRUE(aktest::writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 48000, 300.0, 0.5));
  System* system = nullptr;
  ASSERT_EQ(defaultKit()->systemCreate(&system), kOk);
  ASSERT_EQ(system->setSoftwareFormat(48000, 2, 0, 6, 1), kOk);
  ASSERT_EQ(system->setDSPBufferSize(1024, 4), kOk);
  ASSERT_EQ(system->setStreamBufferSize(1000, kTimeUnitMs), kOk);
  const uint64_t mixer = 1024 * 56 * sizeof(float);
  const uint64_t window = 16384 * sizeof(float);
  ASSERT_EQ(system->setVolatileBudget(mixer + 2 * window + 1000), kOk);
  ASSERT_EQ(system->init(2, 0, nullptr), kOk);  // two voices: no room kept for more
  aktest::FakeClock clock;
  system->setClock(&clock);
  system->update();
  for (int round = 0; round < 4; ++round) {
    std::vector<Sound*> sounds;
    for (int i = 0; i < 4; ++i) {
      Sound* s = nullptr;
      ASSERT_EQ(system->createSound(path.c_str(), kModeCreateStream | kModeNonBlocking, nullptr, &s), kOk);
      sounds.push_back(s);
    }
    for (Sound* s : sounds) {
      int state = -1;
      system->soundGetOpenState(s, &state, nullptr, nullptr);
      EXPECT_EQ(state, kOpenLoading);
    }
    clock.now += 0.01;
    system->update();
    for (size_t i = 0; i < sounds.size(); ++i) {
      int state = -1;
      system->soundGetOpenState(sounds[i], &state, nullptr, nullptr);
      EXPECT_EQ(state, i < 2 ? kOpenReady : kOpenError) << round << " " << i;
    }
    for (Sound* s : sounds) system->soundRelease(s);
  }
  system->release();
  std::remove(path.c_str());
}

}  // namespace
