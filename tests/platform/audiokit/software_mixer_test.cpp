#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/audiokit/audio_kit.h"
#include "tests/platform/audiokit/kit_test_support.h"

using namespace ak;
using aktest::CaptureSink;
using aktest::FakeClock;

namespace {

constexpr int kMixRate = 48000;

class SoftwareMixer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(defaultKit()->systemCreate(&system), kOk);
    ASSERT_EQ(system->setSoftwareFormat(kMixRate, 2, 0, 6, 1), kOk);
    ASSERT_EQ(system->setDSPBufferSize(256, 4), kOk);
    ASSERT_EQ(system->init(32, 0, nullptr), kOk);
    system->setClock(&clock);
    system->setSink(&sink);
    ASSERT_EQ(system->update(), kOk);  // starts the clock
  }
  void TearDown() override {
    if (system != nullptr) system->release();
    for (const std::string& p : files) std::remove(p.c_str());
  }
  std::string ramp(const std::string& name, uint64_t frames, float start, float step, int channels = 1) {
    std::string path = aktest::scratchPath(name);
    aktest::writeRamp(path, kMixRate, channels, frames, start, step);
    files.push_back(path);
    return path;
  }
  Sound* sample(const std::string& path, unsigned mode = kModeLoopOff | kMode2D) {
    Sound* s = nullptr;
    EXPECT_EQ(system->createSound(path.c_str(), mode, nullptr, &s), kOk);
    return s;
  }
  void advance(double seconds) {
    clock.now += seconds;
    ASSERT_EQ(system->update(), kOk);
  }
  void mix(uint64_t frames) { advance(static_cast<double>(frames) / kMixRate); }

  System* system = nullptr;
  FakeClock clock;
  CaptureSink sink;
  std::vector<std::string> files;
};

TEST_F(SoftwareMixer, UpdateMixesTheTimeElapsedOnTheClock) {
  advance(0.5);
  EXPECT_EQ(sink.frames(), 24000u);
  advance(0.0);
  EXPECT_EQ(sink.frames(), 24000u);
  // A jump of the clock mixes at most ten seconds.
  advance(3600.0);
  EXPECT_EQ(sink.frames(), 24000u + 10u * kMixRate);
  EXPECT_EQ(sink.rate, kMixRate);
}

TEST_F(SoftwareMixer, ChannelTimesGroupVolumeThroughTheSpeakerMix) {
  Sound* s = sample(ramp("const", 4800, 0.5f, 0.0f));
  ASSERT_NE(s, nullptr);
  ChannelGroup* music = nullptr;
  ChannelGroup* parent = nullptr;
  ASSERT_EQ(system->createChannelGroup("music", &music), kOk);
  ASSERT_EQ(system->createChannelGroup("parent", &parent), kOk);
  ASSERT_EQ(system->channelGroupAddGroup(parent, music), kOk);
  EXPECT_EQ(system->channelGroupAddGroup(music, parent), kErrInvalidParam);  // a loop
  ChannelId ch = 0;
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
  ASSERT_EQ(system->channelSetChannelGroup(ch, music), kOk);
  ASSERT_EQ(system->channelSetVolume(ch, 0.5f), kOk);
  ASSERT_EQ(system->channelGroupSetVolume(music, 0.5f), kOk);
  ASSERT_EQ(system->channelGroupSetVolume(parent, 0.8f), kOk);
  mix(256);
  // mono plays on both front speakers by default
  EXPECT_FLOAT_EQ(sink.at(10, kSpeakerFrontLeft), 0.5f * 0.5f * 0.5f * 0.8f);
  EXPECT_FLOAT_EQ(sink.at(10, kSpeakerFrontRight), 0.5f * 0.5f * 0.5f * 0.8f);
  EXPECT_EQ(sink.at(10, kSpeakerFrontCenter), 0.0f);
  const float levels[kSpeakerCount] = {0.0f, 0.25f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f};
  ASSERT_EQ(system->channelSetSpeakerMix(ch, levels), kOk);
  mix(256);
  const float base = 0.5f * 0.5f * 0.5f * 0.8f;
  for (int sp = 0; sp < kSpeakerCount; ++sp) EXPECT_FLOAT_EQ(sink.at(300, sp), base * levels[sp]) << sp;
  // The kit clamps volumes to 0..1.
  ASSERT_EQ(system->channelSetVolume(ch, 3.0f), kOk);
  float v = 0.0f;
  ASSERT_EQ(system->channelGetVolume(ch, &v), kOk);
  EXPECT_EQ(v, 1.0f);
}

TEST_F(SoftwareMixer, StereoInputsFollowTheirSideAndPerInputLevels) {
  Sound* s = sample(ramp("stereo", 4800, 0.5f, 0.0f, 2));  // left 0.5, right -0.5
  ChannelId ch = 0;
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
  const float levels[kSpeakerCount] = {1, 1, 1, 0, 1, 1, 0, 0};
  ASSERT_EQ(system->channelSetSpeakerMix(ch, levels), kOk);
  const float side[2] = {0.0f, 0.5f};  // side left hears half the right input
  ASSERT_EQ(system->channelSetSpeakerLevels(ch, kSpeakerSideLeft, side, 2), kOk);
  float back[2] = {};
  ASSERT_EQ(system->channelGetSpeakerLevels(ch, kSpeakerSideLeft, back, 2), kOk);
  EXPECT_EQ(back[1], 0.5f);
  EXPECT_EQ(system->channelSetSpeakerLevels(ch, kSpeakerNull, side, 2), kErrInvalidParam);
  mix(256);
  EXPECT_FLOAT_EQ(sink.at(5, kSpeakerFrontLeft), 0.5f);
  EXPECT_FLOAT_EQ(sink.at(5, kSpeakerFrontRight), -0.5f);
  EXPECT_FLOAT_EQ(sink.at(5, kSpeakerFrontCenter), 0.0f);  // half of each
  EXPECT_FLOAT_EQ(sink.at(5, kSpeakerBackLeft), 0.5f);
  EXPECT_FLOAT_EQ(sink.at(5, kSpeakerSideLeft), -0.25f);
}

TEST_F(SoftwareMixer, PitchIsFrequencyTimesGroupPitchsByLinearResampling) {
  const float step = 1.0f / 4096.0f;
  Sound* s = sample(ramp("ramp", 20000, 0.0f, step));
  float frequency = 0.0f;
  int priority = 0;
  ASSERT_EQ(system->soundGetDefaults(s, &frequency, &priority), kOk);
  EXPECT_EQ(frequency, float(kMixRate));
  EXPECT_EQ(priority, 128);
  struct Case {
    float frequency;
    float groupPitch;
    float expectedStep;  // source frames per output frame
  } cases[] = {{96000.0f, 1.0f, 2.0f}, {96000.0f, 0.5f, 1.0f}, {24000.0f, 1.0f, 0.5f}, {12000.0f, 1.5f, 0.375f}};
  ChannelGroup* g = nullptr;
  ASSERT_EQ(system->createChannelGroup("pitched", &g), kOk);
  for (const Case& c : cases) {
    sink.samples.clear();
    ChannelId ch = 0;
    ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
    ASSERT_EQ(system->channelSetChannelGroup(ch, g), kOk);
    ASSERT_EQ(system->channelGroupSetPitch(g, c.groupPitch), kOk);
    ASSERT_EQ(system->channelSetFrequency(ch, c.frequency), kOk);
    mix(512);
    for (size_t k : {size_t{0}, size_t{1}, size_t{7}, size_t{300}}) {
      EXPECT_NEAR(sink.at(k, kSpeakerFrontLeft), step * c.expectedStep * k, 1e-6) << c.frequency << " frame " << k;
    }
    unsigned pcm = 0;
    ASSERT_EQ(system->channelGetPosition(ch, &pcm, kTimeUnitPcm), kOk);
    EXPECT_EQ(pcm, static_cast<unsigned>(512 * c.expectedStep));
    system->channelStop(ch);
    mix(256);  // its fade-out
  }
}

TEST_F(SoftwareMixer, LoopCountAndPosition) {
  Sound* s = sample(ramp("loop", 100, 0.25f, 0.0f), kModeLoopNormal | kMode2D);
  ChannelId ch = 0;
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
  ASSERT_EQ(system->channelSetLoopCount(ch, 2), kOk);  // three passes
  EXPECT_EQ(system->channelSetLoopCount(ch, -2), kErrInvalidParam);
  mix(1024);
  EXPECT_FLOAT_EQ(sink.at(299, kSpeakerFrontLeft), 0.25f);
  EXPECT_EQ(sink.at(300, kSpeakerFrontLeft), 0.0f);
  bool playing = true;
  EXPECT_EQ(system->channelIsPlaying(ch, &playing), kErrInvalidHandle);
  EXPECT_FALSE(playing);
  // Loop forever until stopped.
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
  mix(2048);
  EXPECT_FLOAT_EQ(sink.at(1024 + 2000, kSpeakerFrontLeft), 0.25f);
  ASSERT_EQ(system->channelStop(ch), kOk);

  // Positions in milliseconds on a 1 s ramp.
  Sound* r = sample(ramp("pos", kMixRate, 0.0f, 1.0f / kMixRate));
  ASSERT_EQ(system->playSound(kChannelFree, r, true, &ch), kOk);
  ASSERT_EQ(system->channelSetPosition(ch, 250, kTimeUnitMs), kOk);
  EXPECT_EQ(system->channelSetPosition(ch, 1000, kTimeUnitMs), kErrInvalidParam);
  mix(256);  // paused: does not move
  unsigned ms = 0;
  ASSERT_EQ(system->channelGetPosition(ch, &ms, kTimeUnitMs), kOk);
  EXPECT_EQ(ms, 250u);
  ASSERT_EQ(system->channelSetPaused(ch, false), kOk);
  const size_t first = sink.frames();
  mix(4800);
  EXPECT_NEAR(sink.at(first, kSpeakerFrontLeft), 0.25f, 1e-6);
  ASSERT_EQ(system->channelGetPosition(ch, &ms, kTimeUnitMs), kOk);
  EXPECT_EQ(ms, 350u);
  unsigned length = 0;
  ASSERT_EQ(system->soundGetLength(r, &length, kTimeUnitMs), kOk);
  EXPECT_EQ(length, 1000u);
}

TEST_F(SoftwareMixer, SoundGroupBehavioursAtTheirLimit) {
  Sound* s = sample(ramp("group", kMixRate, 0.5f, 0.0f));
  SoundGroup* g = nullptr;
  ASSERT_EQ(system->createSoundGroup("limited", &g), kOk);
  ASSERT_EQ(system->soundSetSoundGroup(s, g), kOk);
  ASSERT_EQ(system->soundGroupSetMaxAudible(g, 1), kOk);
  EXPECT_EQ(system->soundGroupSetMaxAudible(g, -2), kErrInvalidParam);
  EXPECT_EQ(system->soundGroupSetMuteFadeSpeed(g, -1.0f), kErrInvalidParam);

  // Fail: the second play is refused.
  ASSERT_EQ(system->soundGroupSetMaxAudibleBehavior(g, kSoundGroupFail), kOk);
  ChannelId a = 0, b = 0;
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &a), kOk);
  EXPECT_NE(system->playSound(kChannelFree, s, false, &b), kOk);
  EXPECT_EQ(b, 0u);

  // Steal lowest: the less important one gives way.
  ASSERT_EQ(system->soundGroupSetMaxAudibleBehavior(g, kSoundGroupStealLowest), kOk);
  ASSERT_EQ(system->channelSetPriority(a, 200), kOk);
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &b), kOk);
  bool playing = false;
  EXPECT_EQ(system->channelIsPlaying(a, &playing), kErrInvalidHandle);
  ASSERT_EQ(system->channelIsPlaying(b, &playing), kOk);
  EXPECT_TRUE(playing);
  mix(256);
  EXPECT_FLOAT_EQ(sink.at(100, kSpeakerFrontLeft), 0.5f);

  // Mute: both play, the newer one past the limit is silent; with a fade
  // it fades out over the fade time.
  ASSERT_EQ(system->soundGroupSetMaxAudibleBehavior(g, kSoundGroupMute), kOk);
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &a), kOk);
  int count = 0;
  ASSERT_EQ(system->getChannelsPlaying(&count), kOk);
  EXPECT_EQ(count, 2);
  size_t first = sink.frames();
  mix(256);
  EXPECT_FLOAT_EQ(sink.at(first + 100, kSpeakerFrontLeft), 0.5f);  // only b
  ASSERT_EQ(system->channelStop(a), kOk);
  // With a fade: a more important newcomer pushes b past the limit, and b
  // fades out over the fade time (1024 frames, four blocks).
  ASSERT_EQ(system->soundGroupSetMuteFadeSpeed(g, 1024.0f / kMixRate), kOk);
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &a), kOk);
  ASSERT_EQ(system->channelSetPriority(a, 10), kOk);
  first = sink.frames();
  mix(1024);
  EXPECT_NEAR(sink.at(first, kSpeakerFrontLeft), 1.0f, 1e-6);
  EXPECT_NEAR(sink.at(first + 511, kSpeakerFrontLeft), 0.75f, 1e-6);
  EXPECT_NEAR(sink.at(first + 1023, kSpeakerFrontLeft), 0.5f, 1e-6);
  // Behaviour values the kit does not know are refused.
  EXPECT_EQ(system->soundGroupSetMaxAudibleBehavior(g, 5), kErrInvalidParam);
}

TEST_F(SoftwareMixer, VirtualVoicesByPriorityAndStealing) {
  system->release();
  ASSERT_EQ(defaultKit()->systemCreate(&system), kOk);
  ASSERT_EQ(system->setSoftwareFormat(kMixRate, 2, 0, 6, 1), kOk);
  ASSERT_EQ(system->setSoftwareChannels(1), kOk);
  ASSERT_EQ(system->init(2, 0, nullptr), kOk);
  EXPECT_EQ(system->setSoftwareChannels(4), kErrInitialized);
  system->setClock(&clock);
  system->setSink(&sink);
  system->update();
  Sound* low = sample(ramp("low", kMixRate, 0.25f, 0.0f));
  Sound* high = sample(ramp("high", kMixRate, 0.5f, 0.0f));
  ChannelId a = 0, b = 0, c = 0;
  ASSERT_EQ(system->playSound(kChannelFree, low, false, &a), kOk);
  ASSERT_EQ(system->playSound(kChannelFree, high, false, &b), kOk);
  ASSERT_EQ(system->channelSetPriority(b, 10), kOk);
  EXPECT_EQ(system->channelSetPriority(b, 257), kErrInvalidParam);
  mix(256);
  EXPECT_FLOAT_EQ(sink.at(10, kSpeakerFrontLeft), 0.5f);  // only the important one is real
  bool isVirtual = false;
  ASSERT_EQ(system->channelIsVirtual(a, &isVirtual), kOk);
  EXPECT_TRUE(isVirtual);
  unsigned pcm = 0;
  ASSERT_EQ(system->channelGetPosition(a, &pcm, kTimeUnitPcm), kOk);
  EXPECT_EQ(pcm, 256u);  // virtual voices advance
  // All channels taken: a new sound steals the least important one.
  ASSERT_EQ(system->playSound(kChannelFree, high, false, &c), kOk);
  bool playing = false;
  EXPECT_EQ(system->channelIsPlaying(a, &playing), kErrInvalidHandle);
  ASSERT_EQ(system->channelIsPlaying(b, &playing), kOk);
  // The channel mode shows software mixing.
  unsigned mode = 0;
  ASSERT_EQ(system->channelGetMode(b, &mode), kOk);
  EXPECT_NE(mode & kModeSoftware, 0u);
}

// A heard voice that a more important one makes virtual fades out across
// the next block, as a stopped one does, and comes back from silence.
TEST_F(SoftwareMixer, AVoiceMadeVirtualFadesOutAndComesBackFromSilence) {
  system->release();
  ASSERT_EQ(defaultKit()->systemCreate(&system), kOk);
  ASSERT_EQ(system->setSoftwareFormat(kMixRate, 2, 0, 6, 1), kOk);
  ASSERT_EQ(system->setDSPBufferSize(256, 4), kOk);
  ASSERT_EQ(system->setSoftwareChannels(1), kOk);
  ASSERT_EQ(system->init(4, 0, nullptr), kOk);
  system->setClock(&clock);
  system->setSink(&sink);
  system->update();
  Sound* low = sample(ramp("low", kMixRate, 0.25f, 0.0f));
  Sound* high = sample(ramp("high", kMixRate, 0.5f, 0.0f));
  ChannelId a = 0, b = 0;
  ASSERT_EQ(system->playSound(kChannelFree, low, false, &a), kOk);
  mix(256);
  ASSERT_FLOAT_EQ(sink.at(255, kSpeakerFrontLeft), 0.25f);
  ASSERT_EQ(system->playSound(kChannelFree, high, false, &b), kOk);
  ASSERT_EQ(system->channelSetPriority(b, 10), kOk);
  size_t first = sink.frames();
  mix(512);
  for (size_t k = 0; k < 256; ++k) {
    const float fading = 0.25f * (1.0f - static_cast<float>(k + 1) / 256.0f);
    ASSERT_NEAR(sink.at(first + k, kSpeakerFrontLeft), 0.5f + fading, 1e-6) << k;
  }
  for (size_t k = 256; k < 512; ++k) ASSERT_NEAR(sink.at(first + k, kSpeakerFrontLeft), 0.5f, 1e-6) << k;
  unsigned pcm = 0;
  ASSERT_EQ(system->channelGetPosition(a, &pcm, kTimeUnitPcm), kOk);
  EXPECT_EQ(pcm, 768u) << "the fade-out moved the voice on as its block did";
  // Real again once the important one stops: from silence, not a step.
  ASSERT_EQ(system->channelStop(b), kOk);
  first = sink.frames();
  mix(256);
  EXPECT_LT(sink.at(first, kSpeakerFrontLeft), 0.5f * (1.0f - 1.0f / 256.0f) + 0.25f / 256.0f + 1e-6);
  EXPECT_NEAR(sink.at(first + 255, kSpeakerFrontLeft), 0.25f, 1e-6);
}

struct DspProbe {
  int calls = 0;
  unsigned length = 0;
  int channels = 0;
  float first = 0.0f;
};

Result probeCreate(DspState* state) {
  state->plugindata = dspStateUserData(state);
  return kOk;
}

// Doubles the signal and notes what it saw.
Result probeRead(DspState* state, float* in, float* out, unsigned length, int inChannels, int outChannels) {
  auto* probe = static_cast<DspProbe*>(state->plugindata);
  if (probe->calls++ == 0) probe->first = in[0];
  probe->length = length;
  probe->channels = inChannels;
  for (unsigned i = 0; i < length * static_cast<unsigned>(outChannels); ++i) out[i] = in[i] * 2.0f;
  return kOk;
}

TEST_F(SoftwareMixer, DspUnitsKeepParametersAndCustomUnitsReadTheMix) {
  Dsp* compressor = nullptr;
  ASSERT_EQ(system->createDSPByType(kDspCompressor, &compressor), kOk);
  Dsp* none = nullptr;
  EXPECT_EQ(system->createDSPByType(13, &none), kErrInvalidParam);
  EXPECT_EQ(none, nullptr);
  ASSERT_EQ(system->dspSetParameter(compressor, 15, 3.5f), kOk);
  EXPECT_EQ(system->dspSetParameter(compressor, 16, 1.0f), kErrInvalidParam);
  float value = 0.0f;
  ASSERT_EQ(system->dspGetParameter(compressor, 15, &value), kOk);
  EXPECT_EQ(value, 3.5f);
  ASSERT_EQ(system->dspSetBypass(compressor, true), kOk);
  bool bypass = false;
  ASSERT_EQ(system->dspGetBypass(compressor, &bypass), kOk);
  EXPECT_TRUE(bypass);

  DspProbe systemProbe, channelProbe;
  DspDescription d;
  d.create = &probeCreate;
  d.read = &probeRead;
  d.userdata = &systemProbe;
  Dsp* atOutput = nullptr;
  ASSERT_EQ(system->createDSP(&d, &atOutput), kOk);
  d.userdata = &channelProbe;
  Dsp* onChannel = nullptr;
  ASSERT_EQ(system->createDSP(&d, &onChannel), kOk);

  ChannelGroup* master = nullptr;
  ASSERT_EQ(system->getMasterChannelGroup(&master), kOk);
  ASSERT_EQ(system->channelGroupAddDSP(master, compressor, nullptr), kOk);  // built-in: passes audio through
  Connection* c = nullptr;
  ASSERT_EQ(system->addDSP(atOutput, &c), kOk);
  EXPECT_NE(c, nullptr);
  Sound* s = sample(ramp("dsp", kMixRate, 0.25f, 0.0f));
  ChannelId ch = 0;
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
  ASSERT_EQ(system->channelAddDSP(ch, onChannel, nullptr), kOk);
  mix(512);
  EXPECT_EQ(channelProbe.calls, 2);
  EXPECT_EQ(channelProbe.channels, 1);
  EXPECT_EQ(channelProbe.length, 256u);
  EXPECT_FLOAT_EQ(channelProbe.first, 0.25f);
  EXPECT_EQ(systemProbe.channels, kSpeakerCount);
  EXPECT_FLOAT_EQ(systemProbe.first, 0.5f);  // doubled by the channel's unit
  EXPECT_FLOAT_EQ(sink.at(100, kSpeakerFrontLeft), 1.0f);  // and again at the output
  ASSERT_EQ(system->dspRelease(onChannel), kOk);
  ASSERT_EQ(system->dspRelease(atOutput), kOk);
  mix(256);
  EXPECT_FLOAT_EQ(sink.at(600, kSpeakerFrontLeft), 0.25f);
}

}  // namespace

namespace {

// A caller-fed stream plays what its creator hands in, silence while it runs
// short, refuses what does not fit, and ends once ended and played out.
TEST_F(SoftwareMixer, CallerFedStreamPlaysWhatItIsHandedAndEndsWhenEnded) {
  CreateSoundInfo info;
  info.cbsize = sizeof info;
  info.numchannels = 1;
  info.defaultfrequency = kMixRate;
  info.decodebuffersize = 1000;
  Sound* s = nullptr;
  ASSERT_EQ(system->createSound("fed", kModeCallerFed | kMode2D, &info, &s), kOk);
  for (const auto& [channels, rate] : {std::pair{0, kMixRate}, std::pair{kMaxInputChannels + 1, kMixRate}, std::pair{1, 10}}) {
    CreateSoundInfo bad = info;
    bad.numchannels = channels;
    bad.defaultfrequency = rate;
    Sound* refused = nullptr;
    EXPECT_EQ(system->createSound("bad", kModeCallerFed, &bad, &refused), kErrInvalidParam);
    EXPECT_EQ(refused, nullptr);
  }
  std::vector<int16_t> half(600, 16384);  // 0.5
  unsigned taken = 0;
  ASSERT_EQ(system->soundFeed(s, half.data(), 600, &taken), kOk);
  EXPECT_EQ(taken, 600u);
  ASSERT_EQ(system->soundFeed(s, half.data(), 600, &taken), kOk);
  EXPECT_EQ(taken, 400u);  // the rest does not fit
  ChannelId ch = 0;
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
  mix(1024);
  EXPECT_FLOAT_EQ(sink.at(10, kSpeakerFrontLeft), 0.5f);
  EXPECT_FLOAT_EQ(sink.at(998, kSpeakerFrontLeft), 0.5f);
  EXPECT_EQ(sink.at(1010, kSpeakerFrontLeft), 0.0f);  // short: silence, still playing
  bool playing = false;
  ASSERT_EQ(system->channelIsPlaying(ch, &playing), kOk);
  EXPECT_TRUE(playing);
  // Fed again: the new samples follow (the ring has room once played).
  std::vector<int16_t> quarter(256, -8192);  // -0.25
  ASSERT_EQ(system->soundFeed(s, quarter.data(), 256, &taken), kOk);
  EXPECT_EQ(taken, 256u);
  ASSERT_EQ(system->soundFeedEnd(s), kOk);
  EXPECT_EQ(system->soundFeed(s, quarter.data(), 1, &taken), kErrInvalidParam);
  mix(1024);
  size_t fed = 0;
  for (size_t i = 1024; i < 2048; ++i) fed += sink.at(i, kSpeakerFrontLeft) == -0.25f;
  EXPECT_GE(fed, 254u);  // all of it, give or take the frames beside the gap
  playing = true;
  system->channelIsPlaying(ch, &playing);  // a channel that has ended is gone
  EXPECT_FALSE(playing);
  EXPECT_EQ(system->soundFeed(nullptr, quarter.data(), 1, &taken), kErrInvalidHandle);
  EXPECT_EQ(system->soundRelease(s), kOk);
}

// At half the mix rate each fed frame is read with the next for the frames
// between them: a fed ramp comes out as a smooth ramp.
TEST_F(SoftwareMixer, CallerFedStreamResamplesBetweenNeighbours) {
  CreateSoundInfo info;
  info.cbsize = sizeof info;
  info.numchannels = 1;
  info.defaultfrequency = kMixRate / 2;
  Sound* s = nullptr;
  ASSERT_EQ(system->createSound("fed", kModeCallerFed, &info, &s), kOk);
  std::vector<int16_t> ramp(400);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(64 * i);
  unsigned taken = 0;
  ASSERT_EQ(system->soundFeed(s, ramp.data(), 400, &taken), kOk);
  ChannelId ch = 0;
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
  mix(700);
  for (size_t i = 1; i < 700; ++i) EXPECT_NEAR(sink.at(i, kSpeakerFrontLeft), 64.0f * i / 2 / 32768.0f, 1e-6) << i;
  EXPECT_EQ(system->soundRelease(s), kOk);
}

}  // namespace

namespace {

// Three sounds in three groups of a tree; the tree's shape changes nothing
// but the routes (all volumes and pitches 1): the mix is the same to the
// bit, and the sub-mix memory does not grow with the count of groups.
TEST_F(SoftwareMixer, GroupTreesOfAnyShapeMixExactlyAsOneGroupDoes) {
  struct Run {
    std::vector<float> samples;
    uint64_t held = 0;
  };
  auto run = [&](int flat, int nested) {
    system->release();
    system = nullptr;
    sink.samples.clear();
    EXPECT_EQ(defaultKit()->systemCreate(&system), kOk);
    system->setSoftwareFormat(kMixRate, 2, 0, 6, 1);
    system->setDSPBufferSize(1024, 4);
    system->setVolatileBudget(1024 * 1024);  // the program's "AudioVolatile"
    EXPECT_EQ(system->init(32, 0, nullptr), kOk);
    system->setClock(&clock);
    system->setSink(&sink);
    system->update();
    Sound* a = sample(ramp("treeA", 3000, 0.25f, 0.0001f), kModeLoopNormal | kMode2D);
    Sound* b = sample(ramp("treeB", 2000, -0.5f, 0.0002f, 2), kModeLoopNormal | kMode2D);
    Sound* c = sample(ramp("treeC", 700, 0.125f, 0.0f), kModeLoopNormal | kMode2D);
    std::vector<ChannelGroup*> groups;
    ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    ChannelGroup* parent = master;
    for (int i = 0; i < flat + nested; ++i) {
      ChannelGroup* g = nullptr;
      char name[16];
      std::snprintf(name, sizeof name, "g%d", i);
      EXPECT_EQ(system->createChannelGroup(name, &g), kOk);
      if (i >= flat) {
        EXPECT_EQ(system->channelGroupAddGroup(parent, g), kOk);
        parent = g;
      }
      groups.push_back(g);
    }
    ChannelGroup* first = groups.empty() ? master : groups.front();
    ChannelGroup* last = groups.empty() ? master : groups.back();
    ChannelGroup* middle = groups.empty() ? master : groups[groups.size() / 2];
    const std::pair<Sound*, ChannelGroup*> plays[] = {{a, first}, {b, middle}, {c, last}};
    for (const auto& [sound, group] : plays) {
      ChannelId ch = 0;
      EXPECT_EQ(system->playSound(kChannelFree, sound, false, &ch), kOk);
      EXPECT_EQ(system->channelSetChannelGroup(ch, group), kOk);
    }
    mix(3 * kMixRate);
    Run r;
    r.samples = sink.samples;
    system->getVolatileUse(&r.held, nullptr);
    return r;
  };
  const Run two = run(1, 0);
  EXPECT_EQ(two.samples.size(), size_t{3 * kMixRate} * kSpeakerCount);
  for (const auto& [flat, nested] : {std::pair{200, 0}, std::pair{0, 32}, std::pair{100, 40}}) {
    const Run other = run(flat, nested);
    EXPECT_TRUE(other.samples == two.samples) << flat << " flat, " << nested << " nested";
    EXPECT_EQ(other.held, two.held) << flat << " flat, " << nested << " nested";
  }
}

// Groups with custom units each mix into a block of their level: three
// nested ones take three more blocks, and each unit sees its sub-mix.
TEST_F(SoftwareMixer, GroupsWithCustomUnitsNestTheirSubMixesByLevel) {
  uint64_t before = 0;
  system->getVolatileUse(&before, nullptr);
  DspDescription d;
  d.create = &probeCreate;
  d.read = &probeRead;
  DspProbe probes[3];
  ChannelGroup* master = nullptr;
  system->getMasterChannelGroup(&master);
  ChannelGroup* parent = master;
  ChannelGroup* inner = nullptr;
  for (DspProbe& probe : probes) {
    ChannelGroup* plain = nullptr;  // a group without units between them
    ASSERT_EQ(system->createChannelGroup("plain", &plain), kOk);
    ASSERT_EQ(system->channelGroupAddGroup(parent, plain), kOk);
    ASSERT_EQ(system->channelGroupSetVolume(plain, 0.5f), kOk);
    ChannelGroup* g = nullptr;
    ASSERT_EQ(system->createChannelGroup("doubling", &g), kOk);
    ASSERT_EQ(system->channelGroupAddGroup(plain, g), kOk);
    d.userdata = &probe;
    Dsp* unit = nullptr;
    ASSERT_EQ(system->createDSP(&d, &unit), kOk);
    ASSERT_EQ(system->channelGroupAddDSP(g, unit, nullptr), kOk);
    parent = inner = g;
  }
  uint64_t after = 0;
  system->getVolatileUse(&after, nullptr);
  EXPECT_EQ(after - before, 3u * 256u * kSpeakerCount * sizeof(float));
  Sound* s = sample(ramp("nestedDsp", kMixRate, 0.5f, 0.0f));
  ChannelId ch = 0;
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
  ASSERT_EQ(system->channelSetChannelGroup(ch, inner), kOk);
  mix(256);
  // Doubled three times and halved three times on the way.
  EXPECT_FLOAT_EQ(sink.at(100, kSpeakerFrontLeft), 0.5f);
  EXPECT_FLOAT_EQ(probes[2].first, 0.5f);   // the innermost sees the channel
  EXPECT_FLOAT_EQ(probes[1].first, 0.5f);   // 2 × 0.5 × 0.5
  EXPECT_FLOAT_EQ(probes[0].first, 0.5f);
  // Past the budget a deeper unit is refused and nothing changes.
  System* tight = nullptr;
  ASSERT_EQ(defaultKit()->systemCreate(&tight), kOk);
  ASSERT_EQ(tight->setDSPBufferSize(256, 4), kOk);
  ASSERT_EQ(tight->setVolatileBudget(256 * (8 + 16 + 16 + 8 + 8) * sizeof(float)), kOk);  // the mixer's own blocks
  ASSERT_EQ(tight->init(4, 0, nullptr), kOk);
  ChannelGroup* g = nullptr;
  ASSERT_EQ(tight->createChannelGroup("g", &g), kOk);
  Dsp* unit = nullptr;
  ASSERT_EQ(tight->createDSP(&d, &unit), kOk);
  EXPECT_EQ(tight->channelGroupAddDSP(g, unit, nullptr), kErrMemory);
  tight->release();
  // A budget smaller than the mixer's own blocks fails init.
  ASSERT_EQ(defaultKit()->systemCreate(&tight), kOk);
  ASSERT_EQ(tight->setVolatileBudget(4096), kOk);
  EXPECT_EQ(tight->init(4, 0, nullptr), kErrMemory);
  tight->release();
}

// The step of a channel is its frequency times every group's pitch, at
// most 16 source frames an output frame: 40 nested groups at the highest
// pitch (16 each, 16^40 together) move a channel as far as one group at 16
// does, and a one-frame loop wraps with one modulo per step.
TEST_F(SoftwareMixer, TheStepIsCappedAtSixteenThroughNestedGroups) {
  Sound* oneFrame = sample(ramp("oneFrame", 1, 0.5f, 0.0f), kModeLoopNormal | kMode2D);
  Sound* longer = sample(ramp("ninetySeven", 97, 0.0f, 0.01f), kModeLoopNormal | kMode2D);
  auto positions = [&](int depth) {
    ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    ChannelGroup* parent = master;
    for (int i = 0; i < depth; ++i) {
      ChannelGroup* g = nullptr;
      EXPECT_EQ(system->createChannelGroup("pitched", &g), kOk);
      EXPECT_EQ(system->channelGroupAddGroup(parent, g), kOk);
      EXPECT_EQ(system->channelGroupSetPitch(g, 1000.0f), kOk);  // the kit keeps 16
      parent = g;
    }
    std::vector<unsigned> out;
    for (Sound* s : {oneFrame, longer}) {
      ChannelId ch = 0;
      EXPECT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
      EXPECT_EQ(system->channelSetChannelGroup(ch, parent), kOk);
      EXPECT_EQ(system->channelSetFrequency(ch, 1.0e9f), kOk);  // the kit keeps 16 × the rate
      mix(kMixRate);  // a second: 48000 × 16 source frames
      unsigned pcm = 99;
      EXPECT_EQ(system->channelGetPosition(ch, &pcm, kTimeUnitPcm), kOk);
      out.push_back(pcm);
      system->channelStop(ch);
    }
    return out;
  };
  const std::vector<unsigned> one = positions(1);
  EXPECT_EQ(one, (std::vector<unsigned>{0u, (kMixRate * 16u) % 97u}));
  EXPECT_EQ(positions(40), one);
  mix(256);  // the last one's fade-out
  // A counted loop ends where its passes end: 3 passes of 100 frames at 16
  // a frame are done after 19 output frames.
  Sound* hundred = sample(ramp("hundred", 100, 0.0f, 0.01f), kModeLoopNormal | kMode2D);
  ChannelId ch = 0;
  ASSERT_EQ(system->playSound(kChannelFree, hundred, false, &ch), kOk);
  ASSERT_EQ(system->channelSetLoopCount(ch, 2), kOk);
  ASSERT_EQ(system->channelSetFrequency(ch, 16.0f * kMixRate), kOk);
  const size_t first = sink.frames();
  mix(256);
  EXPECT_NE(sink.at(first + 18, kSpeakerFrontLeft), 0.0f);
  EXPECT_EQ(sink.at(first + 19, kSpeakerFrontLeft), 0.0f);
}

// A volume change moves linearly across the next block from the last
// block's gain, a group's volume as well (through its channels), and a stop
// fades out across the block after it: every sample checked.
TEST_F(SoftwareMixer, GainsMoveAcrossTheBlockAndAStopFadesOut) {
  Sound* s = sample(ramp("gain", kMixRate, 0.5f, 0.0f));
  ChannelGroup* g = nullptr;
  ASSERT_EQ(system->createChannelGroup("faded", &g), kOk);
  ChannelId ch = 0;
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
  ASSERT_EQ(system->channelSetChannelGroup(ch, g), kOk);
  ASSERT_EQ(system->channelSetVolume(ch, 0.8f), kOk);
  mix(256);
  for (size_t k = 0; k < 256; ++k) ASSERT_FLOAT_EQ(sink.at(k, kSpeakerFrontLeft), 0.5f * 0.8f) << k;  // starts at its gain
  struct Step {
    float channel, group;
  } steps[] = {{0.4f, 1.0f}, {0.4f, 0.25f}, {1.0f, 0.5f}, {1.0f, 0.5f}};
  float last = 0.8f;
  for (const Step& step : steps) {
    ASSERT_EQ(system->channelSetVolume(ch, step.channel), kOk);
    ASSERT_EQ(system->channelGroupSetVolume(g, step.group), kOk);
    const size_t first = sink.frames();
    mix(256);
    const float target = step.channel * step.group;
    for (size_t k = 0; k < 256; ++k) {
      const float expected = 0.5f * (last + (target - last) * static_cast<float>(k + 1) / 256.0f);
      ASSERT_NEAR(sink.at(first + k, kSpeakerFrontLeft), expected, 1e-6) << target << " frame " << k;
    }
    last = target;
  }
  ASSERT_EQ(system->channelStop(ch), kOk);
  bool playing = true;
  EXPECT_EQ(system->channelIsPlaying(ch, &playing), kErrInvalidHandle);  // the voice is free at once
  const size_t first = sink.frames();
  mix(512);
  for (size_t k = 0; k < 256; ++k) {
    ASSERT_NEAR(sink.at(first + k, kSpeakerFrontLeft), 0.5f * last * (1.0f - static_cast<float>(k + 1) / 256.0f), 1e-6) << k;
  }
  for (size_t k = 256; k < 512; ++k) ASSERT_EQ(sink.at(first + k, kSpeakerFrontLeft), 0.0f) << k;
  // A voice stopped before it was heard leaves nothing.
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
  ASSERT_EQ(system->channelStop(ch), kOk);
  mix(256);
  EXPECT_EQ(sink.at(sink.frames() - 100, kSpeakerFrontLeft), 0.0f);
  // The master volume moves across the block too.
  ChannelGroup* master = nullptr;
  ASSERT_EQ(system->getMasterChannelGroup(&master), kOk);
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
  mix(256);
  ASSERT_EQ(system->channelGroupSetVolume(master, 0.0f), kOk);
  const size_t masterFirst = sink.frames();
  mix(256);
  EXPECT_NEAR(sink.at(masterFirst + 127, kSpeakerFrontLeft), 0.5f * 0.5f, 1e-6);
  EXPECT_NEAR(sink.at(masterFirst + 255, kSpeakerFrontLeft), 0.0f, 1e-6);
}

// In stereo speaker mode each channel's speaker levels fold into front
// left and right by power: a sound panned to the side is as loud as one
// panned ahead (their eight levels carry the same power), and the other
// planes stay silent.
TEST_F(SoftwareMixer, StereoModeFoldsEachVoiceByPower) {
  system->release();
  ASSERT_EQ(defaultKit()->systemCreate(&system), kOk);
  ASSERT_EQ(system->setSoftwareFormat(kMixRate, 2, 0, 6, 1), kOk);
  ASSERT_EQ(system->setDSPBufferSize(256, 4), kOk);
  ASSERT_EQ(system->setSpeakerMode(kSpeakerModeStereo), kOk);
  ASSERT_EQ(system->init(8, 0, nullptr), kOk);
  system->setClock(&clock);
  system->setSink(&sink);
  system->update();
  Sound* s = sample(ramp("stereoFold", kMixRate, 0.5f, 0.0f));
  struct Case {
    const char* name;
    float levels[kSpeakerCount];
    float left, right;
  } cases[] = {
      // the layer's pan of a sound ahead and one to the right side
      {"ahead", {std::sqrt(0.4975f), std::sqrt(0.5f), 0, 0, 0, 0, 0, 0}, std::sqrt(0.4975f), std::sqrt(0.5f)},
      {"side", {0, std::sqrt(0.319f), 0, 0, 0, std::sqrt(0.681f), 0, 0}, 0.0f, 1.0f},
      {"near", {0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0}, std::sqrt(0.5f), std::sqrt(0.5f)},
      {"centre", {0, 0, 1, 0, 0, 0, 0, 0}, std::sqrt(0.5f), std::sqrt(0.5f)},
      {"sides", {0, 0, 0, 0, 0, 0, 0.6f, 0.8f}, 0.6f, 0.8f},
  };
  for (const Case& c : cases) {
    ChannelId ch = 0;
    ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
    ASSERT_EQ(system->channelSetSpeakerMix(ch, c.levels), kOk);
    const size_t first = sink.frames();
    mix(256);
    EXPECT_NEAR(sink.at(first + 100, kSpeakerFrontLeft), 0.5f * c.left, 1e-6) << c.name;
    EXPECT_NEAR(sink.at(first + 100, kSpeakerFrontRight), 0.5f * c.right, 1e-6) << c.name;
    for (int sp = kSpeakerFrontCenter; sp < kSpeakerCount; ++sp) EXPECT_EQ(sink.at(first + 100, sp), 0.0f) << c.name;
    system->channelStop(ch);
    mix(256);
  }
}

}  // namespace

namespace {

// Blocks are cleared only as far as their last use wrote: a voice on one
// speaker, mixed in blocks of changing length (the planes' layout moves
// with the length), leaves every other speaker exactly silent, and after
// it stops every speaker is.
TEST_F(SoftwareMixer, BlocksClearedAsFarAsTheyWereUsedStartSilent) {
  Sound* s = sample(ramp("oneSpeaker", kMixRate, 0.5f, 0.0f));
  ASSERT_NE(s, nullptr);
  for (int speaker : {kSpeakerFrontRight, kSpeakerBackRight, kSpeakerSideRight}) {
    ChannelId ch = 0;
    ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
    float levels[kSpeakerCount] = {};
    levels[speaker] = 0.75f;
    ASSERT_EQ(system->channelSetSpeakerMix(ch, levels), kOk);
    for (uint64_t frames : {256u, 100u, 37u, 256u, 512u, 19u}) {
      const size_t first = sink.frames();
      mix(frames);
      ASSERT_EQ(sink.frames(), first + frames);
      for (size_t f = first; f < sink.frames(); ++f) {
        for (int sp = 0; sp < kSpeakerCount; ++sp) {
          if (sp == speaker) {
            EXPECT_NEAR(sink.at(f, sp), 0.5f * 0.75f, 1e-6) << "speaker " << sp << " frame " << f;
          } else {
            ASSERT_EQ(sink.at(f, sp), 0.0f) << "speaker " << sp << " frame " << f << " (voice on " << speaker << ")";
          }
        }
      }
    }
    system->channelStop(ch);
    mix(256);  // its fade-out
    for (uint64_t frames : {100u, 256u, 7u}) {
      const size_t first = sink.frames();
      mix(frames);
      for (size_t f = first; f < sink.frames(); ++f) {
        for (int sp = 0; sp < kSpeakerCount; ++sp) ASSERT_EQ(sink.at(f, sp), 0.0f) << "speaker " << sp << " frame " << f;
      }
    }
  }
}

}  // namespace
