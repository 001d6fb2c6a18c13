// The software mixer of the audio kit: 128 looping mono voices of one
// second of a 48 kHz sample, each at its own pitch (0.5x to 2x) and gain,
// each with its own eight-speaker level set, rendering 10 s of 48 kHz output
// into eight speaker channels (floats) with linear resampling.
//
// - Ours/Mixer: the kit's software system with its null sink, mixing in
//   blocks of 1024 frames (mixFrames).
// - Peer/OpenAlLoopback: OpenAL Soft rendering the same voices (same sample,
//   pitches, gains, looping) through its loopback device into 7.1 floats,
//   1024 frames a call, with its linear resampler and no distance model;
//   its panning gives the eight speaker levels.
//
// The counter "ns_per_frame" is the time per output frame of each side.
// Goal: ours/peer at most 1.0, at worst 1.5.
//
// - Ours/GroupTree: 16 looping voices in the deepest of a chain of nested
//   channel groups, each group at the kit's highest pitch (16), beside 200
//   flat groups; the argument is the chain's depth. The step of a channel
//   stops at 16 source frames an output frame however deep the chain, and
//   groups without custom units take no block of their own, so depth 40
//   costs what depth 1 does (it used to cost more than a block's time per
//   block at depth 32, and never finish at 40).

#include <benchmark/benchmark.h>
#if KW_HAVE_OPENAL
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audiokit/software_system.h"

namespace {

constexpr int kRate = 48000;
constexpr int kVoices = 128;
constexpr int kSeconds = 10;
constexpr unsigned kBlock = 1024;

std::vector<float> makeSample() {
  std::vector<float> s(kRate);
  for (int i = 0; i < kRate; ++i) s[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * i / kRate) + 0.1f * std::sin(i * 0.37f);
  return s;
}

float pitchOf(int v) { return 0.5f + 1.5f * static_cast<float>(v) / (kVoices - 1); }
float gainOf(int v) { return 0.2f + 0.8f * static_cast<float>((v * 37) % kVoices) / kVoices; }

// The kit reads the sample from memory through its file callbacks.
std::vector<unsigned char> gWav;
struct MemoryHandle {
  size_t position = 0;
};
ak::Result open(const char*, int, unsigned* size, void** handle, void** user) {
  *size = static_cast<unsigned>(gWav.size());
  *handle = new MemoryHandle;
  *user = nullptr;
  return ak::kOk;
}
ak::Result close(void* handle, void*) {
  delete static_cast<MemoryHandle*>(handle);
  return ak::kOk;
}
ak::Result read(void* handle, void* buffer, unsigned size, unsigned* got, void*) {
  auto* h = static_cast<MemoryHandle*>(handle);
  const size_t n = std::min<size_t>(size, gWav.size() - h->position);
  std::memcpy(buffer, gWav.data() + h->position, n);
  h->position += n;
  *got = static_cast<unsigned>(n);
  return n < size ? ak::kErrFileEof : ak::kOk;
}
ak::Result seek(void* handle, unsigned position, void*) {
  static_cast<MemoryHandle*>(handle)->position = position;
  return ak::kOk;
}

// A float WAV of the sample, in memory.
std::vector<unsigned char> makeWav(const std::vector<float>& sample) {
  const uint32_t bytes = static_cast<uint32_t>(sample.size() * 4);
  std::vector<unsigned char> out(44 + bytes);
  unsigned char* p = out.data();
  auto u32 = [](unsigned char* at, uint32_t v) { std::memcpy(at, &v, 4); };
  auto u16 = [](unsigned char* at, uint16_t v) { std::memcpy(at, &v, 2); };
  std::memcpy(p, "RIFF", 4);
  u32(p + 4, 36 + bytes);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  u32(p + 16, 16);
  u16(p + 20, 3);  // IEEE float
  u16(p + 22, 1);
  u32(p + 24, kRate);
  u32(p + 28, kRate * 4);
  u16(p + 32, 4);
  u16(p + 34, 32);
  std::memcpy(p + 36, "data", 4);
  u32(p + 40, bytes);
  std::memcpy(p + 44, sample.data(), bytes);
  return out;
}

void speakerLevels(int v, float levels[8]) {
  const float angle = 2.0f * 3.14159265f * static_cast<float>(v) / kVoices;
  for (int s = 0; s < 8; ++s) {
    const float d = std::cos(angle - 2.0f * 3.14159265f * s / 8.0f);
    levels[s] = d > 0.0f ? d : 0.0f;
  }
}

void Ours_Mixer(benchmark::State& state) {
  const std::vector<float> sample = makeSample();
  gWav = makeWav(sample);
  ak::SoftwareSystem system;
  system.setFileSystem(&open, &close, &read, &seek, nullptr, nullptr, 2048);
  system.setSoftwareFormat(kRate, 2, 0, 6, 1);
  system.setSoftwareChannels(kVoices);
  system.setDSPBufferSize(kBlock, 4);
  if (system.init(kVoices, 0, nullptr) != ak::kOk) {
    state.SkipWithError("init");
    return;
  }
  ak::Sound* sound = nullptr;
  if (system.createSound("sample", ak::kModeLoopNormal | ak::kMode2D, nullptr, &sound) != ak::kOk) {
    state.SkipWithError("sound");
    return;
  }
  for (int v = 0; v < kVoices; ++v) {
    ak::ChannelId ch = 0;
    system.playSound(ak::kChannelFree, sound, false, &ch);
    system.channelSetFrequency(ch, kRate * pitchOf(v));
    system.channelSetVolume(ch, gainOf(v));
    float levels[8];
    speakerLevels(v, levels);
    system.channelSetSpeakerMix(ch, levels);
  }
  for (auto _ : state) {
    system.mixFrames(uint64_t{kRate} * kSeconds);
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(kRate) * kSeconds,
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Ours_GroupTree(benchmark::State& state) {
  const std::vector<float> sample = makeSample();
  gWav = makeWav(sample);
  ak::SoftwareSystem system;
  system.setFileSystem(&open, &close, &read, &seek, nullptr, nullptr, 2048);
  system.setSoftwareFormat(kRate, 2, 0, 6, 1);
  system.setDSPBufferSize(kBlock, 4);
  if (system.init(32, 0, nullptr) != ak::kOk) {
    state.SkipWithError("init");
    return;
  }
  ak::ChannelGroup* parent = nullptr;
  system.getMasterChannelGroup(&parent);
  for (int i = 0; i < 200; ++i) {
    ak::ChannelGroup* flat = nullptr;
    system.createChannelGroup("flat", &flat);
  }
  for (int64_t i = 0; i < state.range(0); ++i) {
    ak::ChannelGroup* g = nullptr;
    system.createChannelGroup("nested", &g);
    system.channelGroupAddGroup(parent, g);
    system.channelGroupSetPitch(g, 16.0f);
    parent = g;
  }
  ak::Sound* sound = nullptr;
  if (system.createSound("sample", ak::kModeLoopNormal | ak::kMode2D, nullptr, &sound) != ak::kOk) {
    state.SkipWithError("sound");
    return;
  }
  for (int v = 0; v < 16; ++v) {
    ak::ChannelId ch = 0;
    system.playSound(ak::kChannelFree, sound, false, &ch);
    system.channelSetChannelGroup(ch, parent);
    system.channelSetVolume(ch, gainOf(v));
  }
  for (auto _ : state) {
    system.mixFrames(uint64_t{kRate});
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(kRate),
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

#if KW_HAVE_OPENAL
void Peer_OpenAlLoopback(benchmark::State& state) {
  auto loopbackOpen = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (loopbackOpen == nullptr || render == nullptr) {
    state.SkipWithError("no loopback device");
    return;
  }
  ALCdevice* device = loopbackOpen(nullptr);
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_7POINT1_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, kRate, ALC_MONO_SOURCES, kVoices, ALC_HRTF_SOFT, ALC_FALSE, 0};
  ALCcontext* context = device != nullptr ? alcCreateContext(device, attributes) : nullptr;
  if (context == nullptr) {
    state.SkipWithError("no context");
    if (device != nullptr) alcCloseDevice(device);
    return;
  }
  alcMakeContextCurrent(context);
  alDistanceModel(AL_NONE);
  const std::vector<float> sample = makeSample();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, sample.data(), static_cast<ALsizei>(sample.size() * 4), kRate);
  ALint linear = -1;
  if (alIsExtensionPresent("AL_SOFT_source_resampler")) {
    auto name = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
    const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    for (ALint i = 0; name != nullptr && i < count; ++i) {
      if (std::strcmp(name(AL_RESAMPLER_NAME_SOFT, i), "Linear") == 0) linear = i;
    }
  }
  std::vector<ALuint> sources(kVoices);
  alGenSources(kVoices, sources.data());
  for (int v = 0; v < kVoices; ++v) {
    const ALuint s = sources[v];
    alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(s, AL_LOOPING, AL_TRUE);
    alSourcef(s, AL_PITCH, pitchOf(v));
    alSourcef(s, AL_GAIN, gainOf(v));
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    const float angle = 2.0f * 3.14159265f * static_cast<float>(v) / kVoices;
    alSource3f(s, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
    if (linear >= 0) alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, linear);
  }
  alSourcePlayv(kVoices, sources.data());
  std::vector<float> out(kBlock * 8);
  for (auto _ : state) {
    for (int done = 0; done < kRate * kSeconds; done += static_cast<int>(kBlock)) {
      render(device, out.data(), static_cast<ALCsizei>(kBlock));
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(kRate) * kSeconds,
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  alSourceStopv(kVoices, sources.data());
  alDeleteSources(kVoices, sources.data());
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}

#endif

BENCHMARK(Ours_Mixer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours_GroupTree)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();
#if KW_HAVE_OPENAL
BENCHMARK(Peer_OpenAlLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
