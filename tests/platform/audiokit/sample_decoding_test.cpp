#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/audiokit/audio_kit.h"
#include "tests/platform/audiokit/kit_test_support.h"

using namespace ak;

namespace {

constexpr int kRate = 48000;

// File callbacks over a table of in-memory files, counting what they do.
struct MemoryFiles {
  static inline std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
  static inline int opens = 0, reads = 0, closes = 0;
  struct Handle {
    const std::vector<unsigned char>* data;
    size_t position;
  };
  static Result open(const char* name, int, unsigned* size, void** handle, void** user) {
    for (auto& f : files) {
      if (f.first == name) {
        ++opens;
        *handle = new Handle{&f.second, 0};
        *size = static_cast<unsigned>(f.second.size());
        *user = nullptr;
        return kOk;
      }
    }
    return kErrFileNotFound;
  }
  static Result close(void* handle, void*) {
    ++closes;
    delete static_cast<Handle*>(handle);
    return kOk;
  }
  static Result read(void* handle, void* buffer, unsigned size, unsigned* got, void*) {
    ++reads;
    auto* h = static_cast<Handle*>(handle);
    const size_t left = h->data->size() - h->position;
    const size_t n = size < left ? size : left;
    std::memcpy(buffer, h->data->data() + h->position, n);
    h->position += n;
    *got = static_cast<unsigned>(n);
    return n < size ? kErrFileEof : kOk;
  }
  static Result seek(void* handle, unsigned position, void*) {
    auto* h = static_cast<Handle*>(handle);
    if (position > h->data->size()) return kErrInvalidParam;
    h->position = position;
    return kOk;
  }
};

class SampleDecoding : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryFiles::files.clear();
    MemoryFiles::opens = MemoryFiles::reads = MemoryFiles::closes = 0;
    ASSERT_EQ(defaultKit()->systemCreate(&system), kOk);
    ASSERT_EQ(system->setFileSystem(&MemoryFiles::open, &MemoryFiles::close, &MemoryFiles::read, &MemoryFiles::seek, nullptr,
                                    nullptr, 2048),
              kOk);
    ASSERT_EQ(system->setSoftwareFormat(kRate, 2, 0, 6, 1), kOk);
    ASSERT_EQ(system->setDSPBufferSize(512, 4), kOk);
    ASSERT_EQ(system->init(32, 0, nullptr), kOk);
    system->setClock(&clock);
    system->setSink(&sink);
    system->update();
  }
  void TearDown() override {
    system->release();
    EXPECT_EQ(MemoryFiles::opens, MemoryFiles::closes);  // every file opened is closed
  }
  // A tone file made by libsndfile, kept in memory under name.
  const std::vector<unsigned char>& tone(const std::string& name, int format, uint64_t frames, double hz, double amplitude,
                                         int channels = 1) {
    const std::string path = aktest::scratchPath(name);
    aktest::writeTone(path, format, kRate, channels, frames, hz, amplitude);
    MemoryFiles::files.emplace_back(name, aktest::readBytes(path));
    std::remove(path.c_str());
    return MemoryFiles::files.back().second;
  }
  void add(const std::string& name, std::vector<unsigned char> bytes) { MemoryFiles::files.emplace_back(name, std::move(bytes)); }
  void mix(uint64_t frames) {
    clock.now += static_cast<double>(frames) / kRate;
    system->update();
  }
  // The open state shows at the next update.
  int waitOpen(Sound* s) {
    system->update();
    int state = kOpenLoading;
    system->soundGetOpenState(s, &state, nullptr, nullptr);
    return state;
  }

  System* system = nullptr;
  aktest::FakeClock clock;
  aktest::CaptureSink sink;
};

TEST_F(SampleDecoding, WavAndOggSamplesPlayTheirToneThroughTheFileCallbacks) {
  tone("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1000.0, 0.5);
  tone("tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, kRate, 1000.0, 0.5);
  for (const char* name : {"tone.wav", "tone.ogg"}) {
    sink.samples.clear();
    Sound* s = nullptr;
    const unsigned mode = std::strstr(name, "ogg") != nullptr ? kModeCreateCompressedSample : 0u;
    ASSERT_EQ(system->createSound(name, mode | kModeLoopOff | kMode2D, nullptr, &s), kOk) << name;
    unsigned ms = 0;
    ASSERT_EQ(system->soundGetLength(s, &ms, kTimeUnitMs), kOk);
    EXPECT_EQ(ms, 1000u);
    ChannelId ch = 0;
    ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
    mix(kRate / 2);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt 2.
    EXPECT_NEAR(sink.rms(kSpeakerFrontLeft, 4800, 9600), 0.5 / std::sqrt(2.0), 0.005) << name;
    EXPECT_LT(sink.rms(kSpeakerFrontCenter, 0, sink.frames()), 1e-9);
    system->soundRelease(s);
  }
  EXPECT_GT(MemoryFiles::reads, 0);
}

TEST_F(SampleDecoding, OffsetAndLengthPickTheSoundInsideALargerFile) {
  const std::vector<unsigned char> wav = tone("inner.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 4800, 500.0, 0.25);
  std::vector<unsigned char> outer(1000, 0xAB);
  for (unsigned char c : wav) outer.push_back(c);
  for (int i = 0; i < 300; ++i) outer.push_back(0xCD);
  add("outer.bin", outer);
  CreateSoundInfo info;
  info.cbsize = sizeof info;
  info.fileoffset = 1000;
  info.length = static_cast<unsigned>(wav.size());
  Sound* s = nullptr;
  ASSERT_EQ(system->createSound("outer.bin", kModeLoopOff, &info, &s), kOk);
  unsigned frames = 0;
  ASSERT_EQ(system->soundGetLength(s, &frames, kTimeUnitPcm), kOk);
  EXPECT_EQ(frames, 4800u);
  // Past the file: refused, nothing made.
  struct Bad {
    unsigned offset, length;
  } bad[] = {{static_cast<unsigned>(outer.size()) + 1, 0}, {1000, static_cast<unsigned>(wav.size()) + 301}, {0xFFFFFFF0u, 100}};
  for (const Bad& b : bad) {
    info.fileoffset = b.offset;
    info.length = b.length;
    Sound* none = reinterpret_cast<Sound*>(1);
    EXPECT_NE(system->createSound("outer.bin", kModeLoopOff, &info, &none), kOk) << b.offset;
    EXPECT_EQ(none, nullptr);
  }
  info.cbsize = 12;
  EXPECT_EQ(system->createSound("outer.bin", kModeLoopOff, &info, &s), kErrInvalidParam);
}

TEST_F(SampleDecoding, DamagedTruncatedAndForeignSamplesAreRefused) {
  const std::vector<unsigned char> wav = tone("good.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4800, 500.0, 0.25);
  tone("foreign.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 4800, 500.0, 0.25);
  std::vector<unsigned char> header(wav.begin(), wav.begin() + 44);  // no data
  std::vector<unsigned char> garbage(4000, 0x5A);
  std::vector<unsigned char> badBundle = {'A', 'K', 'S', 'B', 2, 0, 0, 0, 16, 0, 0, 0, 0xFF, 0xFF, 0, 0};
  std::vector<unsigned char> hugeBundle = {'A', 'K', 'S', 'B', 0xFF, 0xFF, 0xFF, 0x7F};
  add("header.wav", header);
  add("garbage.wav", garbage);
  add("bundle-bad", badBundle);
  add("bundle-huge", hugeBundle);
  add("empty", {});
  for (const char* name : {"header.wav", "garbage.wav", "foreign.aiff", "bundle-bad", "bundle-huge", "empty", "missing.wav"}) {
    Sound* s = reinterpret_cast<Sound*>(1);
    EXPECT_NE(system->createSound(name, kModeLoopOff, nullptr, &s), kOk) << name;
    EXPECT_EQ(s, nullptr) << name;
  }
  Sound* s = nullptr;
  EXPECT_EQ(system->createSound(nullptr, 0, nullptr, &s), kErrInvalidParam);
  // A wav cut inside its data keeps what it has.
  std::vector<unsigned char> cut(wav.begin(), wav.begin() + 44 + 2000);
  add("cut.wav", cut);
  ASSERT_EQ(system->createSound("cut.wav", kModeLoopOff, nullptr, &s), kOk);
  unsigned frames = 0;
  ASSERT_EQ(system->soundGetLength(s, &frames, kTimeUnitPcm), kOk);
  EXPECT_EQ(frames, 1000u);
  ChannelId ch = 0;
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
  mix(2048);
  EXPECT_EQ(sink.at(1500, kSpeakerFrontLeft), 0.0f);
}

TEST_F(SampleDecoding, BundlesGiveTheirSubSounds) {
  const std::string a = aktest::scratchPath("a.wav"), b = aktest::scratchPath("b.ogg"), bundle = aktest::scratchPath("ab");
  aktest::writeRamp(a, kRate, 1, 480, 0.5f, 0.0f);
  aktest::writeTone(b, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 2, 22050, 440.0, 0.5);
  aktest::writeBundle(bundle, {a, b});
  add("ab.bundle", aktest::readBytes(bundle));
  for (const std::string& p : {a, b, bundle}) std::remove(p.c_str());
  Sound* s = nullptr;
  ASSERT_EQ(system->createSound("ab.bundle", kModeLoopOff, nullptr, &s), kOk);
  int count = 0;
  ASSERT_EQ(system->soundGetNumSubSounds(s, &count), kOk);
  ASSERT_EQ(count, 2);
  Sound* first = nullptr;
  Sound* second = nullptr;
  ASSERT_EQ(system->soundGetSubSound(s, 0, &first), kOk);
  ASSERT_EQ(system->soundGetSubSound(s, 1, &second), kOk);
  EXPECT_EQ(system->soundGetSubSound(s, 2, &second), kErrInvalidParam);
  EXPECT_EQ(second, nullptr);
  ASSERT_EQ(system->soundGetSubSound(s, 1, &second), kOk);
  float hz = 0.0f;
  ASSERT_EQ(system->soundGetDefaults(second, &hz, nullptr), kOk);
  EXPECT_EQ(hz, 22050.0f);
  unsigned ms = 0;
  ASSERT_EQ(system->soundGetLength(second, &ms, kTimeUnitMs), kOk);
  EXPECT_EQ(ms, 1000u);
  ChannelId ch = 0;
  EXPECT_NE(system->playSound(kChannelFree, s, false, &ch), kOk);  // the bundle itself has no samples
  ASSERT_EQ(system->playSound(kChannelFree, first, false, &ch), kOk);
  mix(512);
  EXPECT_FLOAT_EQ(sink.at(100, kSpeakerFrontLeft), 0.5f);
  // Releasing the bundle stops and frees its sub-sounds' channels.
  ASSERT_EQ(system->soundRelease(s), kOk);
  bool playing = true;
  EXPECT_EQ(system->channelIsPlaying(ch, &playing), kErrInvalidHandle);
}

TEST_F(SampleDecoding, NonBlockingStreamsOpenOnAKitThreadAndDecodeAsTheyPlay) {
  tone("music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 3 * kRate, 250.0, 0.5, 2);
  Sound* s = nullptr;
  ASSERT_EQ(system->createSound("music.ogg", kModeLoopNormal | kMode2D | kModeCreateStream | kModeNonBlocking, nullptr, &s),
            kOk);
  ASSERT_NE(s, nullptr);
  int state = -1;
  ASSERT_EQ(system->soundGetOpenState(s, &state, nullptr, nullptr), kOk);
  EXPECT_EQ(state, kOpenLoading);  // however fast the opener was
  EXPECT_EQ(waitOpen(s), kOpenReady);
  ChannelId ch = 0;
  ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
  mix(kRate);
  EXPECT_NEAR(sink.rms(kSpeakerFrontLeft, 4800, 19200), 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(sink.rms(kSpeakerFrontRight, 4800, 19200), 0.25 / std::sqrt(2.0), 0.01);
  // Jump near the end: the stream seeks and loops back to the start.
  ASSERT_EQ(system->channelSetPosition(ch, 2900, kTimeUnitMs), kOk);
  mix(kRate / 2);
  unsigned ms = 0;
  ASSERT_EQ(system->channelGetPosition(ch, &ms, kTimeUnitMs), kOk);
  EXPECT_EQ(ms, 400u);
  EXPECT_NEAR(sink.rms(kSpeakerFrontLeft, kRate + 9600, 9600), 0.5 / std::sqrt(2.0), 0.01);

  // A damaged stream ends in the error state, never a crash.
  std::vector<unsigned char> bad = aktest::readBytes("/dev/null");
  bad.assign(5000, 0x33);
  std::memcpy(bad.data(), "OggS", 4);
  add("bad.ogg", bad);
  Sound* broken = nullptr;
  ASSERT_EQ(system->createSound("bad.ogg", kModeCreateStream | kModeNonBlocking, nullptr, &broken), kOk);
  EXPECT_EQ(waitOpen(broken), kOpenError);
  EXPECT_EQ(system->playSound(kChannelFree, broken, false, &ch), kErrNotReady);
  // A stream cut after its first pages either fails to open or plays what
  // it has and ends.
  const std::vector<unsigned char>& good = MemoryFiles::files[0].second;
  add("cut.ogg", std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(good.size() / 3)));
  Sound* cut = nullptr;
  if (system->createSound("cut.ogg", kModeCreateStream, nullptr, &cut) == kOk) {
    ASSERT_EQ(system->playSound(kChannelFree, cut, false, &ch), kOk);
    mix(4 * kRate);
    bool playing = true;
    EXPECT_EQ(system->channelIsPlaying(ch, &playing), kErrInvalidHandle);
  } else {
    EXPECT_EQ(cut, nullptr);
  }
  EXPECT_EQ(system->soundRelease(broken), kOk);
}

TEST_F(SampleDecoding, TheWavSinkWritesTheMix) {
  const std::string out = aktest::scratchPath("mix.wav");
  {
    WavSink wav(out.c_str());
    system->setSink(&wav);
    tone("t.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 100.0, 0.5);
    Sound* s = nullptr;
    ASSERT_EQ(system->createSound("t.wav", 0, nullptr, &s), kOk);
    ChannelId ch = 0;
    ASSERT_EQ(system->playSound(kChannelFree, s, false, &ch), kOk);
    mix(4800);
    system->setSink(nullptr);
  }
  SF_INFO info{};
  SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.channels, kSpeakerCount);
  EXPECT_EQ(info.samplerate, kRate);
  EXPECT_EQ(info.frames, 4800);
  std::vector<float> frames(4800 * kSpeakerCount);
  sf_readf_float(f, frames.data(), 4800);
  sf_close(f);
  std::remove(out.c_str());
  EXPECT_NEAR(frames[120 * kSpeakerCount], 0.5 * std::sin(2.0 * M_PI * 100.0 * 120 / kRate), 1e-6);
}

}  // namespace
