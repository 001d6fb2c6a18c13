#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audiokit/audio_kit.h"

// The kit's objects behind the opaque pointers of audio_kit.h. Only the
// software system and the sample decoder see these.

namespace ak {

class SoftwareSystem;

// Kit memory that remembers how it was taken: freeWith is the free callback
// of the memory callbacks that gave it, or null for the C heap (so that a
// block outlives a change of the callbacks safely).
void* kitAllocateWith(size_t size, unsigned type, FreeCallback* freeWith);

// A block of kit memory of one memory type, freed the way it was taken.
class KitBlock {
 public:
  KitBlock() = default;
  ~KitBlock() { reset(); }
  KitBlock(const KitBlock&) = delete;
  KitBlock& operator=(const KitBlock&) = delete;
  KitBlock(KitBlock&& other) noexcept { swapWith(other); }
  KitBlock& operator=(KitBlock&& other) noexcept {
    if (this != &other) {
      reset();
      swapWith(other);
    }
    return *this;
  }
  // Replaces the block by one of count floats (zeroed); false when refused.
  bool allocateFloats(size_t count, unsigned type);
  void reset();
  float* floats() const { return static_cast<float*>(_block); }
  void swapWith(KitBlock& other) {
    std::swap(_block, other._block);
    std::swap(_count, other._count);
    std::swap(_type, other._type);
    std::swap(_freeWith, other._freeWith);
  }
  size_t count() const { return _count; }

 private:
  void* _block = nullptr;
  size_t _count = 0;
  unsigned _type = 0;
  FreeCallback _freeWith = nullptr;
};

// The kit's volatile memory (mixer blocks and stream windows, the memory
// types kMemoryMixerOutput and kMemoryStreamDecode) counted against one
// budget, so that a stream takes a smaller window rather than fail when the
// budget runs short, and nothing asks the memory callbacks for more than the
// budget holds. A limit of 0 counts without limiting. Reserved on the owning
// thread and on the stream openers.
class VolatileBudget {
 public:
  void setLimit(uint64_t bytes) { _limit.store(bytes); }
  uint64_t limit() const { return _limit.load(); }
  uint64_t held() const { return _held.load(); }
  // Reserves bytes; false (nothing reserved) when the limit would pass.
  bool reserve(uint64_t bytes) {
    uint64_t held = _held.load();
    for (;;) {
      const uint64_t limit = _limit.load();
      if (limit != 0 && (held > limit || bytes > limit - held)) return false;
      if (_held.compare_exchange_weak(held, held + bytes)) return true;
    }
  }
  void give(uint64_t bytes) { _held.fetch_sub(std::min(bytes, _held.load())); }

  // The streams the budget keeps room for (the voices that can play at
  // once): a stream's window is more than least only out of what is left
  // once every stream that may still open has room for its least window,
  // so the first streams never take the room the later ones need.
  void setStreamSlots(uint64_t slots) { _slots.store(slots); }
  // Reserves a stream window of frameBytes frames, between least and most,
  // under that rule (counted as an open stream until giveStream); 0
  // (nothing reserved) when not even least fits.
  uint64_t reserveStreamFrames(uint64_t least, uint64_t most, uint64_t frameBytes) {
    for (;;) {
      const uint64_t limit = _limit.load();
      uint64_t held = _held.load();
      uint64_t frames = most;
      if (limit != 0) {
        const uint64_t room = held < limit ? limit - held : 0;
        const uint64_t open = _streams.load() + 1;
        const uint64_t slots = _slots.load();
        const uint64_t others = slots > open ? slots - open : 0;
        const uint64_t keep = others * least * frameBytes;
        const uint64_t share = room > keep ? (room - keep) / frameBytes : 0;
        frames = std::min(most, std::max(least, share));
        if (frames * frameBytes > room) return 0;
      }
      if (_held.compare_exchange_weak(held, held + frames * frameBytes)) {
        _streams.fetch_add(1);
        return frames;
      }
    }
  }
  void giveStream(uint64_t bytes) {
    give(bytes);
    uint64_t open = _streams.load();
    while (open > 0 && !_streams.compare_exchange_weak(open, open - 1)) {
    }
  }

 private:
  std::atomic<uint64_t> _limit{0};
  std::atomic<uint64_t> _held{0};
  std::atomic<uint64_t> _slots{0};
  std::atomic<uint64_t> _streams{0};
};

// The file callbacks a system reads through.
struct FileSystem {
  FileOpenCallback open = nullptr;
  FileCloseCallback close = nullptr;
  FileReadCallback read = nullptr;
  FileSeekCallback seek = nullptr;
  int blockAlign = 2048;
};

// A window [base, base + length) of one open kit file, read through the
// callbacks (or the C library when the system has none).
class KitFile {
 public:
  KitFile() = default;
  ~KitFile() { close(); }
  KitFile(const KitFile&) = delete;
  KitFile& operator=(const KitFile&) = delete;
  // Opens name and narrows it to the window; a window past the file's end
  // fails with kErrFileBad.
  Result open(const FileSystem& fs, const char* name, unsigned offset, unsigned length);
  void close();
  // A sub-window of this file (relative offset and length), sharing nothing:
  // it reopens the file.
  uint64_t length() const { return _length; }
  uint64_t position() const { return _position; }
  bool seek(uint64_t position);
  // Bytes read into buffer (short at the window's end or on a read error).
  size_t read(void* buffer, size_t size);
  bool failed() const { return _failed; }

 private:
  FileSystem _fs;
  void* _handle = nullptr;
  void* _user = nullptr;
  void* _stdio = nullptr;
  uint64_t _base = 0;
  uint64_t _length = 0;
  uint64_t _position = 0;
  uint64_t _filePosition = UINT64_MAX;
  bool _failed = false;
};

// Reads a stream block by block as it plays.
struct StreamReader {
  KitFile file;
  void* sndfile = nullptr;  // SNDFILE*
  void* io = nullptr;       // the virtual-IO record
  int channels = 0;
  uint64_t frames = 0;
  KitBlock window;
  uint64_t windowFrames = 0;  // capacity in frames
  uint64_t windowStart = 0;
  uint64_t windowLength = 0;
  float firstFrame[kMaxInputChannels] = {};
  bool damaged = false;
  VolatileBudget* budget = nullptr;  // what the window holds of it
  uint64_t reserved = 0;

  ~StreamReader();
  // Frame i (in the window after reading), null past the end or on a
  // decode failure (then damaged is set).
  const float* frame(uint64_t i);
};

// The samples a caller-fed stream holds: a ring of frames from `start` on
// (absolute frame numbers), written by its creator, read by the mixer.
struct CallerFeed {
  std::mutex mutex;
  std::vector<float> ring;  // capacity × channels
  uint64_t capacity = 0;    // frames
  uint64_t start = 0;       // first frame held
  uint64_t count = 0;       // frames held
  bool finished = false;
  float silence[kMaxInputChannels] = {};

  // Frame i: held, silence while the stream runs short (the next samples
  // handed in then follow from the frame asked), null once it is ended and
  // played out. Frames before i - 1 are given up (the mixer moves forward
  // only), so the pointer stays valid until a later frame is asked.
  const float* frame(uint64_t i, int channels) {
    std::lock_guard<std::mutex> lock(mutex);
    if (i < start) return silence;
    // The frame before i stays: the mixer reads a frame and the next.
    const uint64_t drop = i > start ? std::min(i - start - 1, count) : 0;
    start += drop;
    count -= drop;
    if (i >= start + count) {
      if (finished) return nullptr;
      // Running short: what comes next plays from here on.
      start = i;
      count = 0;
      return silence;
    }
    return ring.data() + (i % capacity) * static_cast<uint64_t>(channels);
  }
};

class Sound {
 public:
  SoftwareSystem* system = nullptr;
  std::string name;
  unsigned mode = 0;
  unsigned offset = 0;
  unsigned length = 0;
  int channels = 0;
  int rate = 0;
  uint64_t frames = 0;
  int priority = 128;
  KitBlock data;  // frames × channels floats (samples)
  Sound* parent = nullptr;
  std::vector<Sound*> subSounds;
  SoundGroup* group = nullptr;
  // What the owner sees: a non-blocking open shows kOpenLoading until the
  // first update after its opener ended, so that every run sees it ready at
  // the same point.
  std::atomic<int> openState{kOpenReady};
  std::atomic<int> openedState{kOpenReady};  // the opener's outcome
  Result openResult = kOk;                   // why an open failed
  uint64_t openTicket = 0;
  bool stream = false;
  StreamReader* reader = nullptr;
  std::unique_ptr<CallerFeed> feed;  // caller-fed streams only
  std::thread opener;

  // Frame i of a sample, or of a stream through its reader or its feed;
  // null past the end.
  const float* frame(uint64_t i) {
    if (i >= frames) return nullptr;
    if (!stream) return data.floats() + i * static_cast<uint64_t>(channels);
    if (feed != nullptr) return feed->frame(i, channels);
    return reader != nullptr ? reader->frame(i) : nullptr;
  }
  const float* firstFrame() {
    if (!stream) return frames > 0 ? data.floats() : nullptr;
    return reader != nullptr ? reader->firstFrame : nullptr;
  }
};

class Dsp {
 public:
  int type = kDspUnknown;
  bool bypass = false;
  float parameters[kDspParameterCount] = {};
  DspDescription description;
  DspState state;
  bool custom = false;
};

class Connection {
 public:
  Dsp* dsp = nullptr;
};

class ChannelGroup {
 public:
  std::string name;
  float volume = 1.0f;
  float pitch = 1.0f;
  ChannelGroup* parent = nullptr;
  std::vector<ChannelGroup*> children;
  std::vector<Dsp*> dsps;
  // Of the block being mixed (see the mixer in software_system.h): the
  // group whose sub-mix block this group's channels go to, the volumes on
  // the way there and to the master group, the pitch of the whole path,
  // and the level (nesting) of the block when the group has one.
  ChannelGroup* sink = nullptr;
  float gainToSink = 1.0f;
  float gainToMaster = 1.0f;
  double pathPitch = 1.0;
  int level = -1;
  float lastOutputGain = -1.0f;  // its sub-mix's gain into its parent's block, last block
};

class SoundGroup {
 public:
  std::string name;
  int maxAudible = -1;
  int behavior = kSoundGroupFail;
  float muteFadeSpeed = 0.0f;
};

// How a stream's window is sized: the stream buffer setting (milliseconds
// at the stream's rate, or bytes of decoded floats), never more than the
// stream's frames nor kMaxStreamWindowFrames, and within the budget (down to
// kLeastStreamWindowFrames before the open fails with kErrMemory).
struct StreamWindowRule {
  unsigned bufferSize = 16384;
  unsigned bufferUnit = kTimeUnitRawBytes;
  VolatileBudget* budget = nullptr;
};
constexpr uint64_t kMaxStreamWindowFrames = 16384;
constexpr uint64_t kLeastStreamWindowFrames = 1024;
uint64_t streamWindowFrames(const StreamWindowRule& rule, uint64_t frames, int rate, int channels);

// Decodes a whole sample (a sound or each sub-sound of a container) or opens
// a stream; fills the sound's format fields. Only files that start with
// "RIFF", "RF64" or "OggS" reach the decoder (kErrFormat otherwise).
Result decodeSample(const FileSystem& fs, Sound* sound);
Result openStream(const FileSystem& fs, Sound* sound, const StreamWindowRule& rule);

}  // namespace ak
