// libFuzzer target: sample data through the audio kit. Input: one byte of
// switches (bit 0 loop, bit 1 stream, bit 2 a window from the next two
// bytes, bit 3 play at double speed, bit 4 play each sub-sound), then the
// file's bytes, read only through the kit's file callbacks. A sound that is
// made is played and mixed for a tenth of a second: damaged, truncated or
// foreign data must fail or end quietly, never read past what it has.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/audiokit/audio_kit.h"

namespace {

struct Input {
  const uint8_t* data = nullptr;
  size_t size = 0;
};
Input gInput;

struct Handle {
  size_t position = 0;
};

ak::Result fileOpen(const char* name, int, unsigned* size, void** handle, void** user) {
  if (name == nullptr || std::strcmp(name, "input") != 0) return ak::kErrFileNotFound;
  *size = static_cast<unsigned>(gInput.size);
  *handle = new Handle;
  *user = nullptr;
  return ak::kOk;
}
ak::Result fileClose(void* handle, void*) {
  if (handle == nullptr) return ak::kErrInvalidParam;
  delete static_cast<Handle*>(handle);
  return ak::kOk;
}
ak::Result fileRead(void* handle, void* buffer, unsigned size, unsigned* got, void*) {
  if (handle == nullptr || got == nullptr) return ak::kErrInvalidParam;
  auto* h = static_cast<Handle*>(handle);
  const size_t left = h->position < gInput.size ? gInput.size - h->position : 0;
  const size_t n = size < left ? size : left;
  if (n > 0) std::memcpy(buffer, gInput.data + h->position, n);
  h->position += n;
  *got = static_cast<unsigned>(n);
  return n < size ? ak::kErrFileEof : ak::kOk;
}
ak::Result fileSeek(void* handle, unsigned position, void*) {
  if (handle == nullptr || position > gInput.size) return ak::kErrInvalidParam;
  static_cast<Handle*>(handle)->position = position;
  return ak::kOk;
}

class StepClock : public ak::Clock {
 public:
  double seconds() override { return now; }
  double now = 0.0;
};

StepClock gClock;
ak::System* gSystem = nullptr;

}  // namespace

// The system's Vorbis decoder keeps its setup block when libsndfile gives up
// on some damaged headers (the file is refused and nothing of ours stays):
// that block is not reported as our leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ak::defaultKit()->systemCreate(&gSystem);
  gSystem->setFileSystem(&fileOpen, &fileClose, &fileRead, &fileSeek, nullptr, nullptr, 2048);
  gSystem->setSoftwareFormat(48000, 2, 0, 6, 1);
  gSystem->setDSPBufferSize(1024, 4);
  gSystem->init(16, 0, nullptr);
  gSystem->setClock(&gClock);
  gSystem->update();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  const uint8_t switches = data[0];
  ak::CreateSoundInfo info;
  info.cbsize = sizeof info;
  if ((switches & 0x4) != 0) {
    info.fileoffset = data[1];
    info.length = data[2] != 0 ? static_cast<unsigned>(size - 3) - (data[2] % 16) : 0;
  }
  gInput = {data + 3, size - 3};
  unsigned mode = ak::kMode2D | ((switches & 0x1) != 0 ? ak::kModeLoopNormal : ak::kModeLoopOff);
  if ((switches & 0x2) != 0) mode |= ak::kModeCreateStream;
  ak::Sound* sound = nullptr;
  if (gSystem->createSound("input", mode, &info, &sound) != ak::kOk) {
    if (sound != nullptr) __builtin_trap();  // a failure leaves no sound
    return 0;
  }
  int count = 0;
  gSystem->soundGetNumSubSounds(sound, &count);
  std::vector<ak::Sound*> playing;
  if ((switches & 0x10) != 0 && count > 0) {
    for (int i = 0; i < count && i < 8; ++i) {
      ak::Sound* sub = nullptr;
      if (gSystem->soundGetSubSound(sound, i, &sub) == ak::kOk) playing.push_back(sub);
    }
  } else {
    playing.push_back(sound);
  }
  for (ak::Sound* s : playing) {
    ak::ChannelId channel = 0;
    if (gSystem->playSound(ak::kChannelFree, s, false, &channel) != ak::kOk) continue;
    float hz = 0.0f;
    gSystem->channelGetFrequency(channel, &hz);
    if ((switches & 0x8) != 0) gSystem->channelSetFrequency(channel, hz * 2.0f);
    unsigned length = 0;
    if (gSystem->soundGetLength(s, &length, ak::kTimeUnitMs) == ak::kOk && length > 10) {
      gSystem->channelSetPosition(channel, length / 2, ak::kTimeUnitMs);
    }
  }
  gClock.now += 0.1;
  gSystem->update();
  int state = 0;
  gSystem->soundGetOpenState(sound, &state, nullptr, nullptr);
  gSystem->soundRelease(sound);
  return 0;
}
