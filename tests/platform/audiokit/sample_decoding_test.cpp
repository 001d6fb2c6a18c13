#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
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
  // A new system over the memory files for streams of 2 s windows: blocks
  // of 1,024 frames, the volatile budget and the voices given.
  void restartForStreams(uint64_t budget, int voices) {
    system->release();
    ASSERT_EQ(defaultKit()->systemCreate(&system), kOk);
    ASSERT_EQ(system->setFileSystem(&MemoryFiles::open, &MemoryFiles::close, &MemoryFiles::read, &MemoryFiles::seek,
                                    nullptr, nullptr, 2048),
              kOk);
    ASSERT_EQ(system->setSoftwareFormat(kRate, 2, 0, 6, 1), kOk);
    ASSERT_EQ(system->setDSPBufferSize(1024, 4), kOk);
    ASSERT_EQ(system->setStreamBufferSize(2000, kTimeUnitMs), kOk);
    ASSERT_EQ(system->setVolatileBudget(budget), kOk);
    ASSERT_EQ(system->init(voices, 0, nullptr), kOk);
    system->setClock(&clock);
    system->setSink(&sink);
    system->update();
  }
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

namespace {

// Only "RIFF", "RF64" and "OggS" files reach libsndfile: a file of any
// other kind (one it would read: FLAC, AIFF, MPEG, ...) is refused after
// its first four bytes, as a sample and as a stream.
TEST_F(SampleDecoding, OnlyWavAndOggMagicReachesTheDecoder) {
  tone("aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 4800, 500.0, 0.25);
  tone("flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 4800, 500.0, 0.25);
  tone("au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 4800, 500.0, 0.25);
  std::vector<unsigned char> mpeg(3000, 0x55);
  mpeg[0] = 0xFF, mpeg[1] = 0xFB, mpeg[2] = 0x90, mpeg[3] = 0x44;
  add("mpeg", mpeg);
  std::vector<unsigned char> id3(3000, 0x00);
  std::memcpy(id3.data(), "ID3\x03", 4);
  add("id3", id3);
  std::vector<unsigned char> riffx = tone("riffx", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 480, 500.0, 0.25);
  std::memcpy(MemoryFiles::files.back().second.data(), "RIFX", 4);
  for (const char* name : {"aiff", "flac", "au", "mpeg", "id3", "riffx"}) {
    for (const unsigned mode : {unsigned{kModeLoopOff}, unsigned{kModeCreateStream}}) {
      const int before = MemoryFiles::reads;
      Sound* s = reinterpret_cast<Sound*>(1);
      EXPECT_EQ(system->createSound(name, mode, nullptr, &s), kErrFormat) << name;
      EXPECT_EQ(s, nullptr);
      // The bundle test's eight bytes and the magic: nothing more was read.
      EXPECT_LE(MemoryFiles::reads - before, 2) << name;
    }
  }
  // RF64 (large WAV) and Ogg pass.
  tone("rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 4800, 500.0, 0.25);
  tone("ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 4800, 500.0, 0.25);
  for (const char* name : {"rf64", "ogg"}) {
    Sound* s = nullptr;
    ASSERT_EQ(system->createSound(name, kModeLoopOff, nullptr, &s), kOk) << name;
    unsigned frames = 0;
    ASSERT_EQ(system->soundGetLength(s, &frames, kTimeUnitPcm), kOk);
    EXPECT_EQ(frames, 4800u) << name;
    system->soundRelease(s);
  }
}

// A stream's window holds the stream buffer's time at the stream's rate,
// never more than the stream nor 16,384 frames; windows and the mixer's
// blocks share the volatile budget: a stream takes more than 1,024 frames
// only out of what is left once each voice that may still open a stream
// (four here) has room for 1,024 frames, one that finds too little does not
// open (kErrMemory). Non-blocking opens run in the order they were made and
// show at the next update, so the budget is shared out alike on every run.
TEST_F(SampleDecoding, StreamWindowsTakeTheirFramesAndShareTheBudget) {
  const uint64_t mixer = 1024 * (8 + 16 + 16 + 8 + 8) * sizeof(float);
  ASSERT_NO_FATAL_FAILURE(restartForStreams(mixer + 200000, 4));
  uint64_t held = 0, budget = 0;
  ASSERT_EQ(system->getVolatileUse(&held, &budget), kOk);
  EXPECT_EQ(held, mixer);
  EXPECT_EQ(budget, mixer + 200000);
  tone("short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3000, 500.0, 0.25);        // 3,000 frames
  tone("long.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 4 * kRate, 500.0, 0.25, 2);  // 4 s stereo
  struct Open {
    const char* name;
    Result result;
    uint64_t windowBytes;  // what its window took of the budget
  } opens[] = {
      {"short.wav", kOk, 3000 * 4},  // its own length
      {"long.ogg", kOk, 16384 * 8},  // 2 s asked, 16,384 frames kept
      // what is left but 1,024 frames of the fourth voice (taken at this
      // stream's 8 bytes a frame)
      {"long.ogg", kOk, (200000 - 12000 - 131072 - 1024 * 8) / 8 * 8},
      {"short.wav", kOk, 1024 * 8},  // the room kept: 2,048 mono frames
      {"short.wav", kErrMemory, 0},  // not even 1,024 frames left
  };
  std::vector<Sound*> made;
  for (const Open& o : opens) {
    Sound* s = nullptr;
    ASSERT_EQ(system->createSound(o.name, kModeCreateStream | kModeNonBlocking, nullptr, &s), kOk);
    made.push_back(s);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the openers may well be done
  for (Sound* s : made) {
    int state = -1;
    system->soundGetOpenState(s, &state, nullptr, nullptr);
    EXPECT_EQ(state, kOpenLoading);  // until the next update, however fast they were
  }
  system->update();
  uint64_t expected = mixer;
  for (size_t i = 0; i < made.size(); ++i) {
    int state = -1;
    system->soundGetOpenState(made[i], &state, nullptr, nullptr);
    Result why = kOk;
    ASSERT_EQ(system->soundGetOpenResult(made[i], &why), kOk);
    EXPECT_EQ(state, opens[i].result == kOk ? kOpenReady : kOpenError) << i;
    EXPECT_EQ(why, opens[i].result) << i;
    expected += opens[i].windowBytes;
  }
  ASSERT_EQ(system->getVolatileUse(&held, nullptr), kOk);
  EXPECT_EQ(held, expected);
  // The smaller window plays the same: a loop through the whole stream.
  system->soundRelease(made.back());
  made.pop_back();
  ChannelId a = 0, b = 0;
  ASSERT_EQ(system->playSound(kChannelFree, made[1], false, &a), kOk);
  ASSERT_EQ(system->playSound(kChannelFree, made[2], false, &b), kOk);
  const float levels[kSpeakerCount] = {1, 0, 0, 0, 0, 0, 0, 0};
  const float other[kSpeakerCount] = {0, 0, 0, 0, 1, 0, 0, 0};
  ASSERT_EQ(system->channelSetSpeakerMix(a, levels), kOk);
  ASSERT_EQ(system->channelSetSpeakerMix(b, other), kOk);
  mix(3 * kRate);
  // The left input of each: to front left and to back left.
  for (size_t k = 0; k < sink.frames(); ++k) {
    ASSERT_EQ(sink.at(k, kSpeakerFrontLeft), sink.at(k, kSpeakerBackLeft)) << k;
  }
  EXPECT_GT(sink.rms(kSpeakerBackLeft, 0, sink.frames()), 0.1);
  for (Sound* s : made) system->soundRelease(s);
  ASSERT_EQ(system->getVolatileUse(&held, nullptr), kOk);
  EXPECT_EQ(held, mixer);  // every window given back
}

// The program's budget (1 MiB) opens as many streams as it has voices (64)
// with the largest window asked: the first ones leave the others their
// 1,024 frames.
TEST_F(SampleDecoding, TheDefaultBudgetOpensAStreamOnEveryVoice) {
  ASSERT_NO_FATAL_FAILURE(restartForStreams(1024 * 1024, 64));
  tone("voice.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4 * kRate, 500.0, 0.25);
  std::vector<Sound*> made(64, nullptr);
  for (Sound*& s : made) {
    ASSERT_EQ(system->createSound("voice.wav", kModeCreateStream | kModeNonBlocking, nullptr, &s), kOk);
  }
  system->update();
  int ready = 0;
  for (Sound* s : made) {
    int state = -1;
    system->soundGetOpenState(s, &state, nullptr, nullptr);
    ready += state == kOpenReady ? 1 : 0;
  }
  EXPECT_EQ(ready, 64);
  uint64_t held = 0;
  ASSERT_EQ(system->getVolatileUse(&held, nullptr), kOk);
  EXPECT_LE(held, 1024u * 1024u);
  EXPECT_GT(held, 1024u * 56u * 4u + 64u * 1024u * 4u) << "the first windows are larger than the least";
  for (Sound* s : made) system->soundRelease(s);
}

// The WAV sink folds the eight speakers to stereo with weights whose
// squares add to 1 per speaker, writes a valid WAV of no frames when it got
// none, and keeps the failure of a write or of its close: a full device,
// and a disk that fills after 57,344 bytes.
TEST_F(SampleDecoding, TheStereoWavSinkFoldsByPowerAndKeepsItsErrors) {
  const std::string out = aktest::scratchPath("stereo.wav");
  std::vector<float> frames(kSpeakerCount * kSpeakerCount, 0.0f);
  for (int sp = 0; sp < kSpeakerCount; ++sp) frames[static_cast<size_t>(sp) * kSpeakerCount + sp] = 0.5f;
  {
    WavSink wav(out.c_str(), WavSink::kStereoPcm16);
    wav.write(frames.data(), kSpeakerCount, kRate);
    EXPECT_TRUE(wav.close());
    EXPECT_EQ(wav.framesWritten(), static_cast<uint64_t>(kSpeakerCount));
  }
  SF_INFO info{};
  SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.frames, kSpeakerCount);
  std::vector<float> lr(2 * kSpeakerCount);
  sf_readf_float(f, lr.data(), kSpeakerCount);
  sf_close(f);
  // front left, front right, centre, low frequency, back left, back right, side left, side right
  const float left[kSpeakerCount] = {1, 0, 0.70710678f, 0.70710678f, 1, 0, 1, 0};
  for (int sp = 0; sp < kSpeakerCount; ++sp) {
    const float l = left[sp];
    const float r = sp == 2 || sp == 3 ? l : 1.0f - l;
    EXPECT_NEAR(l * l + r * r, 1.0f, 1e-6) << sp;
    EXPECT_NEAR(lr[2 * sp], 0.5f * l, 1.0f / 32768) << sp;
    EXPECT_NEAR(lr[2 * sp + 1], 0.5f * r, 1.0f / 32768) << sp;
  }
  // Given nothing: a WAV of no frames at the rate it was told.
  {
    WavSink wav(out.c_str(), WavSink::kStereoPcm16, 22050);
    EXPECT_TRUE(wav.close());
  }
  f = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.frames, 0);
  EXPECT_EQ(info.samplerate, 22050);
  sf_close(f);
  EXPECT_EQ(aktest::readBytes(out).size(), 44u);
  // A device that takes nothing.
  {
    WavSink wav("/dev/full", WavSink::kStereoPcm16);
    for (int i = 0; i < 4; ++i) wav.write(frames.data(), kSpeakerCount, kRate);
    EXPECT_FALSE(wav.close());
    EXPECT_TRUE(wav.failed());
    EXPECT_NE(std::string(wav.error()).find("No space left on device"), std::string::npos) << wav.error();
  }
  // A disk that fills after 57,344 bytes: the process's file size limit
  // stands in for it.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 57344;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::vector<float> second(static_cast<size_t>(kRate) * kSpeakerCount, 0.25f);
  bool failedEarly = false;
  bool closed = true;
  {
    WavSink wav(out.c_str(), WavSink::kStereoPcm16);
    wav.write(second.data(), kRate, kRate);  // a second: 192,000 bytes
    failedEarly = wav.failed();
    closed = wav.close();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(failedEarly);
  EXPECT_FALSE(closed);
  std::remove(out.c_str());
}

}  // namespace
