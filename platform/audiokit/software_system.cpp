/*
 * Implements the kit as a software mixer driven by the caller. update turns the clock's elapsed
 * seconds into a number of due frames and mixes them in blocks: voices are ranked, groups are
 * routed to sub-mix blocks, voices are resampled and summed, and the result passes through fades,
 * DSP units and the master volume to a sink. Playing voices sit in a fixed array of slots named by
 * ids that carry a generation, so an id dies with its voice. Settings that size buffers must be
 * made before init. Sounds opened in the background become visible only when update joins their
 * threads.
 */
#include "platform/audiokit/software_system.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ak {

namespace {

// The installed memory callbacks (process-wide, like the kit's entry points).
std::atomic<AllocCallback> gAlloc{nullptr};
std::atomic<FreeCallback> gFree{nullptr};
std::atomic<unsigned> gTypeMask{0};

class SteadyClock : public Clock {
 public:
  double seconds() override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
};
SteadyClock gSteadyClock;

// At most this many seconds are mixed by one update; a longer gap is
// skipped (the clock jumped).
constexpr double kMaxMixSeconds = 10.0;

bool isKnownDspType(int type) {
  switch (type) {
    case kDspOscillator:
    case kDspLowpass:
    case kDspItLowpass:
    case kDspHighpass:
    case kDspEcho:
    case kDspFlange:
    case kDspDistortion:
    case kDspNormalize:
    case kDspParamEq:
    case kDspPitchShift:
    case kDspChorus:
    case kDspCompressor:
    case kDspLowpassSimple:
    case kDspHighpassSimple:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- Kit entry points and memory ----

namespace {

// Both callbacks must be installed, and then the type decides: with mask 3, a block of type 2 goes
// to the callbacks and one of type 4 to malloc. Type 0 goes to the callbacks whatever the mask.
bool callbacksTake(unsigned type) {
  const unsigned mask = gTypeMask.load();
  return gAlloc.load() != nullptr && gFree.load() != nullptr && ((type & mask) != 0 || type == 0 || mask == 0xFFFFFFFFu);
}

}  // namespace

// Also hands back the function that must free the block, or null for std::free. A caller that
// keeps it can free correctly after the installed callbacks have changed. Sizes over 32 bits are
// refused, because the callback takes an unsigned and a cast would ask for too little.
void* kitAllocateWith(size_t size, unsigned type, FreeCallback* freeWith) {
  *freeWith = nullptr;
  if (callbacksTake(type)) {
    if (size > 0xFFFFFFFFu) return nullptr;
    *freeWith = gFree.load();
    return gAlloc.load()(static_cast<unsigned>(size), type);
  }
  // malloc(0) may return null, which callers would read as out of memory, so at least one byte is
  // asked for.
  return std::malloc(size == 0 ? 1 : size);
}

void* kitAllocate(size_t size, unsigned type) {
  FreeCallback unused = nullptr;
  return kitAllocateWith(size, type, &unused);
}

// Chooses the way to free from the callbacks and mask installed now, so these and the type must be
// the same as when the block was made. KitBlock does not depend on this, as it stores its free
// function.
void kitFree(void* block, unsigned type) {
  if (block == nullptr) return;
  if (callbacksTake(type)) {
    gFree.load()(block, type);
    return;
  }
  std::free(block);
}

Result Kit::memoryInitialize(void* poolMemory, int poolLength, AllocCallback alloc, ReallocCallback realloc, FreeCallback free,
                             unsigned typeMask) {
  (void)realloc;
  if (poolMemory != nullptr || poolLength != 0) return kErrInvalidParam;  // no fixed pool in this kit
  if ((alloc == nullptr) != (free == nullptr)) return kErrInvalidParam;
  // The allocator is stored last: callbacksTake needs both functions, so during a first
  // installation no block can come from the new allocator before its free function and mask are in
  // place. Passing null for both goes back to malloc.
  gTypeMask.store(typeMask);
  gFree.store(free);
  gAlloc.store(alloc);
  return kOk;
}

Result Kit::systemCreate(System** system) {
  if (system == nullptr) return kErrInvalidParam;
  *system = new (std::nothrow) SoftwareSystem;
  return *system != nullptr ? kOk : kErrMemory;
}

Result Kit::debugSetLevel(unsigned) { return kOk; }

void* dspStateUserData(const DspState* state) {
  return state != nullptr && state->instance != nullptr ? state->instance->description.userdata : nullptr;
}

Kit* defaultKit() {
  static Kit kit;
  return &kit;
}

// ---- The WAV sink ----

WavSink::WavSink(const char* path, Format format, int rate) : _emptyRate(rate), _format(format) {
  std::strncpy(_pathCopy, path != nullptr ? path : "", sizeof _pathCopy - 1);
}

WavSink::~WavSink() { close(); }

// Keeps the first error, since later ones tend to follow from it. With no file open,
// sf_strerror(nullptr) gives the reason the last open failed.
void WavSink::fail(const char* what) {
  if (failed()) return;
  const char* why = _file != nullptr ? sf_strerror(static_cast<SNDFILE*>(_file)) : sf_strerror(nullptr);
  std::snprintf(_error, sizeof _error, "%s: %s", what, why != nullptr && why[0] != '\0' ? why : "unknown error");
}

// Called at the first write, when the mixing rate is known, or by close with _emptyRate. The
// format decides the layout: two channels of 16-bit samples, or one float channel for each
// speaker.
bool WavSink::open(int rate) {
  SF_INFO info{};
  const bool stereo = _format == kStereoPcm16;
  info.samplerate = rate > 0 ? rate : 48000;
  info.channels = stereo ? 2 : kSpeakerCount;
  info.format = stereo ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16) : (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  _rate = info.samplerate;
  _file = sf_open(_pathCopy, SFM_WRITE, &info);
  if (_file == nullptr) fail("it could not be made");
  return _file != nullptr;
}

void WavSink::write(const float* frames, unsigned count, int rate) {
  // After a close or an error the frames are dropped without a sign; the caller learns of an error
  // from close. The rate counts just for the write that opens the file.
  if (_closed || failed()) return;
  if (_file == nullptr && !open(rate)) return;
  auto* file = static_cast<SNDFILE*>(_file);
  if (_format != kStereoPcm16) {
    if (sf_writef_float(file, frames, count) != static_cast<sf_count_t>(count)) {
      fail("a write failed");
      return;
    }
    _frames += count;
    return;
  }
  // Speakers: front left, front right, centre, low frequency, back left,
  // back right, side left, side right.
  constexpr unsigned kBlock = 1024;
  constexpr float kHalfPower = 0.70710678f;
  short out[2 * kBlock];
  // Clipping comes before the scaling, as a sum of speakers can pass full scale and would not fit
  // a short: 1.3 becomes 1.0 and then 32767.
  auto pcm = [](float v) {
    const float clipped = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
    return static_cast<short>(std::lrint(clipped * 32767.0f));
  };
  for (unsigned done = 0; done < count;) {
    // Works through a fixed stack buffer, so no memory is allocated: 2500 frames go out as 1024,
    // 1024 and 452.
    const unsigned n = count - done < kBlock ? count - done : kBlock;
    for (unsigned i = 0; i < n; ++i) {
      const float* f = frames + static_cast<size_t>(done + i) * kSpeakerCount;
      // The centre and low-frequency speakers go to both sides at about 0.707. With front left 0.5
      // and centre 0.4, the left sum is 0.5 + 0.283 = 0.783, written as 25651.
      const float both = kHalfPower * (f[kSpeakerFrontCenter] + f[kSpeakerLowFrequency]);
      out[2 * i] = pcm(f[kSpeakerFrontLeft] + both + f[kSpeakerBackLeft] + f[kSpeakerSideLeft]);
      out[2 * i + 1] = pcm(f[kSpeakerFrontRight] + both + f[kSpeakerBackRight] + f[kSpeakerSideRight]);
    }
    if (sf_writef_short(file, out, n) != static_cast<sf_count_t>(n)) {
      fail("a write failed");
      return;
    }
    _frames += n;
    done += n;
  }
}

bool WavSink::close() {
  // A second close, such as the destructor's after an explicit one, just repeats the first one's
  // outcome.
  if (_closed) return !failed();
  _closed = true;
  // Nothing mixed: still a valid file, of no frames.
  if (_file == nullptr && !failed()) open(_emptyRate);
  if (_file != nullptr) {
    // The handle is gone after this call, so the message comes from the returned error number and
    // not through fail, which would ask the file.
    const int result = sf_close(static_cast<SNDFILE*>(_file));
    _file = nullptr;
    if (result != 0 && !failed()) {
      std::snprintf(_error, sizeof _error, "its close failed: %s", sf_error_number(result));
    }
  }
  return !failed();
}

// ---- The system ----

SoftwareSystem::SoftwareSystem() {
  // The first entry of both lists is the master group. The rest of the class relies on index 0 for
  // it, so the master must be added first and stay in place.
  auto* master = new ChannelGroup;
  master->name = "master";
  _groups.push_back(master);
  auto* masterSounds = new SoundGroup;
  masterSounds->name = "master";
  _soundGroups.push_back(masterSounds);
}

SoftwareSystem::~SoftwareSystem() {
  // Opener threads use their sounds, the budget and the turn lock, so they have to end before
  // anything is freed.
  joinOpeners();
  // With the slots inactive, freeSound finds no voice to stop and does not render fade-outs that
  // would not be heard.
  for (ChannelSlot& slot : _channels) slot.active = false;
  for (Sound* s : _sounds) freeSound(s);
  _sounds.clear();
  for (ChannelGroup* g : _groups) delete g;
  for (SoundGroup* g : _soundGroups) delete g;
  for (Dsp* d : _dsps) {
    if (d->custom && d->description.release != nullptr) d->description.release(&d->state);
    delete d;
  }
  for (Connection* c : _connections) delete c;
}

Result SoftwareSystem::release() {
  // The system deletes itself, so the pointer must not be used after this call.
  delete this;
  return kOk;
}

Result SoftwareSystem::getVersion(unsigned* version) {
  if (version == nullptr) return kErrInvalidParam;
  *version = kVersion;
  return kOk;
}

Result SoftwareSystem::setAdvancedOption(unsigned word) {
  _option = word;
  return kOk;
}
Result SoftwareSystem::getAdvancedOption(unsigned* word) {
  if (word == nullptr) return kErrInvalidParam;
  *word = _option;
  return kOk;
}

Result SoftwareSystem::setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                                     FileSeekCallback seek, FileAsyncCallback, FileAsyncCallback, int blockAlign) {
  if (_initialized) return kErrInitialized;
  if (blockAlign < 0) return kErrInvalidParam;
  // Open and read come as a pair: a handle from a custom open means nothing to stdio. Passing null
  // for both selects the stdio path of KitFile.
  if ((open == nullptr) != (read == nullptr)) return kErrInvalidParam;
  _fs.open = open;
  _fs.close = close;
  _fs.read = read;
  _fs.seek = seek;
  _fs.blockAlign = blockAlign;
  return kOk;
}

Result SoftwareSystem::setSoftwareChannels(int count) {
  if (_initialized) return kErrInitialized;
  if (count < 0 || count > 4096) return kErrInvalidParam;
  _softwareChannels = count;
  return kOk;
}
Result SoftwareSystem::getSoftwareChannels(int* count) {
  if (count == nullptr) return kErrInvalidParam;
  *count = _softwareChannels;
  return kOk;
}
Result SoftwareSystem::setHardwareChannels(int count) {
  if (_initialized) return kErrInitialized;
  if (count < 0) return kErrInvalidParam;
  _hardwareChannels = count;
  return kOk;
}

Result SoftwareSystem::setStreamBufferSize(unsigned size, unsigned unit) {
  if (_initialized) return kErrInitialized;
  if (size == 0 || (unit != kTimeUnitMs && unit != kTimeUnitPcm && unit != kTimeUnitPcmBytes && unit != kTimeUnitRawBytes)) {
    return kErrInvalidParam;
  }
  _streamBufferSize = size;
  _streamBufferUnit = unit;
  return kOk;
}
Result SoftwareSystem::getStreamBufferSize(unsigned* size, unsigned* unit) {
  if (size != nullptr) *size = _streamBufferSize;
  if (unit != nullptr) *unit = _streamBufferUnit;
  return kOk;
}

Result SoftwareSystem::getDSPBufferSize(unsigned* length, int* count) {
  if (length != nullptr) *length = _dspBufferLength;
  if (count != nullptr) *count = _dspBufferCount;
  return kOk;
}
Result SoftwareSystem::setDSPBufferSize(unsigned length, int count) {
  // Locked after init, because the sizes of the mixing blocks and the fade-out planes follow from
  // this length.
  if (_initialized) return kErrInitialized;
  if (length < 16 || length > 16384 || count < 2 || count > 64) return kErrInvalidParam;
  _dspBufferLength = length;
  _dspBufferCount = count;
  return kOk;
}

Result SoftwareSystem::setSpeakerMode(int mode) {
  if (_initialized) return kErrInitialized;
  if (mode < 0 || mode > 9) return kErrInvalidParam;
  _speakerMode = mode;
  return kOk;
}
Result SoftwareSystem::getSpeakerMode(int* mode) {
  if (mode == nullptr) return kErrInvalidParam;
  *mode = _speakerMode;
  return kOk;
}

Result SoftwareSystem::getSoftwareFormat(int* rate, int* format, int* outputChannels, int* maxInputChannels, int* resampler,
                                         int* bits) {
  if (rate != nullptr) *rate = _rate;
  if (format != nullptr) *format = _format;
  if (outputChannels != nullptr) *outputChannels = 0;
  if (maxInputChannels != nullptr) *maxInputChannels = _maxInputChannels;
  if (resampler != nullptr) *resampler = _resampler;
  if (bits != nullptr) *bits = 16;
  return kOk;
}
Result SoftwareSystem::setSoftwareFormat(int rate, int format, int outputChannels, int maxInputChannels, int resampler) {
  if (_initialized) return kErrInitialized;
  if (rate < 8000 || rate > 192000 || outputChannels < 0 || outputChannels > kSpeakerCount || maxInputChannels < 1 ||
      maxInputChannels > kMaxInputChannels) {
    return kErrInvalidParam;
  }
  _rate = rate;
  _format = format;
  _maxInputChannels = maxInputChannels;
  _resampler = resampler;
  return kOk;
}

Result SoftwareSystem::init(int maxChannels, unsigned flags, void* extraDriverData) {
  if (_initialized) return kErrInitialized;
  if (maxChannels < 1 || maxChannels > 4093) return kErrInvalidParam;
  // The array keeps this size while the system runs. The mixer's order list holds pointers into
  // it, and ids hold indices, so resizing it later would break both.
  _channels.assign(static_cast<size_t>(maxChannels), ChannelSlot{});
  // Every voice that can play may be a stream: each keeps room for its
  // least window.
  _volatile.setStreamSlots(static_cast<uint64_t>(std::min(maxChannels, _softwareChannels)));
  _initFlags = flags;
  _driverData = extraDriverData;
  // On failure _initialized stays false, so the calls that need an initialised system go on
  // refusing.
  if (!ensureBuffers()) return kErrMemory;
  _initialized = true;
  return kOk;
}

Result SoftwareSystem::setVolatileBudget(uint64_t bytes) {
  if (_initialized) return kErrInitialized;
  _volatile.setLimit(bytes);
  return kOk;
}

Result SoftwareSystem::getVolatileUse(uint64_t* held, uint64_t* budget) {
  if (held != nullptr) *held = _volatile.held();
  if (budget != nullptr) *budget = _volatile.limit();
  return kOk;
}

// Makes the block exactly this big within the volatile budget. A block of the right size is kept
// with its content, so calling this before each mix costs little. Otherwise the old block is given
// up first, and on failure the block is empty and nothing stays reserved for it.
bool SoftwareSystem::allocateVolatile(KitBlock& block, size_t floats) {
  if (block.count() == floats) return true;
  releaseVolatile(block);
  if (!_volatile.reserve(floats * sizeof(float))) return false;
  if (!block.allocateFloats(floats, kMemoryMixerOutput)) {
    _volatile.give(floats * sizeof(float));
    return false;
  }
  return true;
}

void SoftwareSystem::releaseVolatile(KitBlock& block) {
  // The count must be read before reset, which sets it to 0 and would leave the bytes booked for
  // good.
  _volatile.give(block.count() * sizeof(float));
  block.reset();
}

bool SoftwareSystem::ensureBuffers() {
  // Output and fade-outs hold eight speakers a frame, the scratch blocks kMaxInputChannels.
  // _scratchB is the spare for both _scratchA and _output when DSP units run, so kMaxInputChannels
  // must not fall below kSpeakerCount.
  const size_t n = _dspBufferLength;
  if (!allocateVolatile(_output, n * kSpeakerCount)) return false;
  if (!allocateVolatile(_scratchA, n * kMaxInputChannels)) return false;
  if (!allocateVolatile(_scratchB, n * kMaxInputChannels)) return false;
  if (!allocateVolatile(_fadeOuts, n * kSpeakerCount)) return false;
  return ensureLevels();
}

// Built-in units do not change the audio, so they give a group no block of its own; a custom unit
// does, even while it is bypassed.
bool SoftwareSystem::hasCustomDsp(const ChannelGroup* group) {
  for (const Dsp* d : group->dsps) {
    if (d->custom) return true;
  }
  return false;
}

// Counts the blocks needed so that no group shares one with a group above it. For master, A
// (custom unit), B (none) and C (custom unit), each inside the one before, A is level 1 and C
// level 2, so 3 blocks are needed. Without custom units the answer is 1.
int SoftwareSystem::levelsNeeded() const {
  // Level of a group with a block: 1 + the level of the nearest one above
  // it (the master group is level 0). Nesting is at most 64 deep.
  int most = 0;
  for (const ChannelGroup* g : _groups) {
    if (g == _groups[0] || !hasCustomDsp(g)) continue;
    int level = 1;
    int depth = 0;
    for (const ChannelGroup* p = g->parent; p != nullptr && p != _groups[0] && depth < 64; p = p->parent, ++depth) {
      if (hasCustomDsp(p)) ++level;
    }
    most = std::max(most, level);
  }
  return most + 1;
}

// Grows the list of blocks and does not shrink it, so removing a unit leaves spare levels. It must
// run after a change to the group tree or to a group's units, since levelsNeeded reads both.
bool SoftwareSystem::ensureLevels() {
  const size_t wanted = static_cast<size_t>(levelsNeeded());
  if (_levels.size() < wanted) _levels.resize(wanted);
  if (_levelUsed.size() < _levels.size()) _levelUsed.resize(_levels.size(), 0);
  for (size_t i = 0; i < wanted; ++i) {
    const size_t floats = static_cast<size_t>(_dspBufferLength) * kSpeakerCount;
    // A block made anew is cleared whole before its first use.
    if (_levels[i].count() != floats) _levelUsed[i] = floats;
    if (!allocateVolatile(_levels[i], floats)) return false;
  }
  return true;
}

void SoftwareSystem::joinOpeners() {
  // An open ended since the last update shows now, and one still running
  // is waited for: what a run sees does not depend on the opener's speed.
  for (Sound* s : _sounds) {
    if (!s->opener.joinable()) continue;
    // The opener writes openedState, and the caller's side reads openState. Copying one to the
    // other only here, after the join, makes a sound change state at an update and not at a random
    // moment between two calls. The join also makes the reader and openResult visible to this
    // thread.
    s->opener.join();
    s->openState.store(s->openedState.load());
  }
}

Result SoftwareSystem::update() {
  if (!_initialized) return kErrUninitialized;
  joinOpeners();
  Clock* clock = _clock != nullptr ? _clock : &gSteadyClock;
  const double now = clock->seconds();
  // The first update just sets the zero point, so the time between init and it is not mixed.
  if (!_clockStarted) {
    _clockStarted = true;
    _clockStart = now;
    _clockFrames = 0;
    return kOk;
  }
  // Time is counted from the start and not from the last update, so rounding does not add up. At
  // 48000 Hz, 0.5 s gives a target of 24000 frames; if 23900 are mixed already, 100 are due.
  const double elapsed = now - _clockStart;
  if (!(elapsed > 0.0)) return kOk;
  // A frame that is due up to a millionth of a frame early counts as due
  // (the clock's seconds carry rounding).
  const auto target = static_cast<uint64_t>(std::floor(elapsed * _rate + 1e-6));
  if (target <= _clockFrames) return kOk;
  uint64_t due = target - _clockFrames;
  const auto cap = static_cast<uint64_t>(kMaxMixSeconds * _rate);
  // The clock is moved to the target before the cap is applied. After a gap of 60 s at 48000 Hz,
  // 2880000 frames are due, 480000 are mixed, and the others are not made up later.
  _clockFrames = target;
  if (due > cap) due = cap;
  mixFrames(due);
  return kOk;
}

void SoftwareSystem::mixFrames(uint64_t count) {
  // Checked on each call because a level block may be missing; blocks that already have the right
  // size return at once.
  if (!_initialized || !ensureBuffers()) return;
  while (count > 0) {
    // The last block may be shorter: with a buffer of 512, 1000 frames become 512 and 488. Code
    // below must therefore use the block's own frame count as the distance between planes.
    const unsigned n = count > _dspBufferLength ? _dspBufferLength : static_cast<unsigned>(count);
    mixBlock(n);
    count -= n;
  }
}

Result SoftwareSystem::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) {
  // Written as negated comparisons so that NaN, which fails each comparison, is refused as well.
  if (!(distanceFactor > 0.0f) || !(dopplerScale >= 0.0f) || !(rolloffScale >= 0.0f)) return kErrInvalidParam;
  _dopplerScale = dopplerScale;
  _distanceFactor = distanceFactor;
  _rolloffScale = rolloffScale;
  return kOk;
}

Result SoftwareSystem::set3DNumListeners(int count) {
  if (count < 1 || count > 4) return kErrInvalidParam;
  _listeners = count;
  return kOk;
}

Result SoftwareSystem::createSound(const char* name, unsigned mode, CreateSoundInfo* info, Sound** out) {
  if (out == nullptr) return kErrInvalidParam;
  *out = nullptr;
  if (!_initialized) return kErrUninitialized;
  if (name == nullptr) return kErrInvalidParam;
  // A different size means the caller was built against another layout of the struct, so its
  // fields cannot be read.
  if (info != nullptr && info->cbsize != static_cast<int>(sizeof(CreateSoundInfo))) return kErrInvalidParam;
  auto* sound = new (std::nothrow) Sound;
  if (sound == nullptr) return kErrMemory;
  sound->system = this;
  sound->name = name;
  sound->mode = mode;
  sound->offset = info != nullptr ? info->fileoffset : 0;
  sound->length = info != nullptr ? info->length : 0;
  sound->group = _soundGroups[0];
  // Caller-fed sounds count as streams too, which sends them through renderChannel and limits them
  // to one channel at a time.
  sound->stream = (mode & (kModeCreateStream | kModeCallerFed)) != 0;
  if ((mode & kModeCallerFed) != 0) {
    // Channels and rate from the info; at most four seconds held.
    const int channels = info != nullptr ? info->numchannels : 0;
    const int rate = info != nullptr ? info->defaultfrequency : 0;
    if (channels < 1 || channels > kMaxInputChannels || rate < 1000 || rate > 192000) {
      freeSound(sound);
      return kErrInvalidParam;
    }
    auto feed = std::make_unique<CallerFeed>();
    // With no size given the ring holds one second. At 48000 Hz a request for 500000 frames is cut
    // to 192000, four seconds.
    const uint64_t wanted = info->decodebuffersize > 0 ? info->decodebuffersize : static_cast<uint64_t>(rate);
    feed->capacity = std::min<uint64_t>(wanted, static_cast<uint64_t>(rate) * 4);
    feed->ring.assign(feed->capacity * static_cast<uint64_t>(channels), 0.0f);
    sound->channels = channels;
    sound->rate = rate;
    // Large enough not to be reached in play, yet still a whole number that a double holds
    // exactly, which the slot's position needs.
    sound->frames = uint64_t{1} << 52;  // until its creator ends it
    sound->feed = std::move(feed);
  } else if (sound->stream) {
    StreamWindowRule rule;
    rule.bufferSize = _streamBufferSize;
    rule.bufferUnit = _streamBufferUnit;
    rule.budget = &_volatile;
    if ((mode & kModeNonBlocking) != 0) {
      sound->openState.store(kOpenLoading);
      sound->openedState.store(kOpenLoading);
      // The ticket is drawn on the caller's thread, so it follows the order of the calls and not
      // the order in which the threads happen to start.
      sound->openTicket = _openTickets++;
      // The thread gets its own copies of the file callbacks and the window rule, and shares just
      // the system and the sound. Both outlive it, because freeSound and the destructor join it
      // first.
      const FileSystem fs = _fs;
      sound->opener = std::thread([this, sound, fs, rule] {
        // One open at a time, in the order of creation: the budget is
        // shared out the same way on every run.
        std::unique_lock<std::mutex> turn(_openMutex);
        _openTurn.wait(turn, [this, sound] { return _openServing == sound->openTicket; });
        const Result r = openStream(fs, sound, rule);
        sound->openResult = r;
        sound->openedState.store(r == kOk ? kOpenReady : kOpenError);
        // Moved on after a failed open as well; a ticket left unserved would block the openers
        // behind it for ever. The lock is still held here, so a waiting thread cannot miss the
        // change.
        ++_openServing;
        _openTurn.notify_all();
      });
      _sounds.push_back(sound);
      *out = sound;
      return kOk;
    }
    const Result r = openStream(_fs, sound, rule);
    if (r != kOk) {
      freeSound(sound);
      return r;
    }
  } else {
    // On failure freeSound also frees the sub-sounds that decodeSample had listed before it
    // stopped.
    const Result r = decodeSample(_fs, sound);
    if (r != kOk) {
      freeSound(sound);
      return r;
    }
  }
  _sounds.push_back(sound);
  *out = sound;
  return kOk;
}

void SoftwareSystem::freeSound(Sound* sound) {
  // The opener writes into the sound, so it has to finish first. As opens run in turn, this may
  // also wait for the ones queued before it.
  if (sound->opener.joinable()) sound->opener.join();
  // Voices are stopped while the sound still exists, because their fade-out reads its samples once
  // more. For a bundle this covers voices that play its sub-sounds.
  for (ChannelSlot& slot : _channels) {
    if (slot.active && (slot.sound == sound || (slot.sound != nullptr && slot.sound->parent == sound))) stopSlot(slot, true);
  }
  for (Sound* sub : sound->subSounds) {
    if (sub != nullptr) freeSound(sub);
  }
  delete sound->reader;
  delete sound;
}

bool SoftwareSystem::knowsSound(const Sound* sound) const {
  if (sound == nullptr) return false;
  // Sub-sounds are not in _sounds. They are known through their parent, which must be listed and
  // must still hold them.
  const Sound* top = sound->parent != nullptr ? sound->parent : sound;
  if (std::find(_sounds.begin(), _sounds.end(), top) == _sounds.end()) return false;
  if (top == sound) return true;
  return std::find(top->subSounds.begin(), top->subSounds.end(), sound) != top->subSounds.end();
}

Result SoftwareSystem::soundRelease(Sound* sound) {
  if (!knowsSound(sound)) return kErrInvalidHandle;
  if (sound->parent != nullptr) {
    auto& subs = sound->parent->subSounds;
    // The place in the list is emptied, not removed, so the other sub-sounds keep their indices.
    // After releasing sub-sound 1 of 3 the count is still 3, and asking for index 1 gives
    // kErrInvalidParam.
    std::replace(subs.begin(), subs.end(), sound, static_cast<Sound*>(nullptr));
  } else {
    _sounds.erase(std::find(_sounds.begin(), _sounds.end(), sound));
  }
  freeSound(sound);
  return kOk;
}

Result SoftwareSystem::soundFeed(Sound* sound, const int16_t* samples, unsigned frames, unsigned* taken) {
  if (taken != nullptr) *taken = 0;
  if (!knowsSound(sound) || sound->feed == nullptr) return kErrInvalidHandle;
  if (samples == nullptr && frames > 0) return kErrInvalidParam;
  CallerFeed& feed = *sound->feed;
  // Held while the ring is read and changed, as start, count and the samples must agree with each
  // other.
  std::lock_guard<std::mutex> lock(feed.mutex);
  if (feed.finished) return kErrInvalidParam;
  // Takes what fits and reports it in taken, so the caller has to offer the rest again later. A
  // full ring is no error: the call returns kOk with 0 taken.
  const uint64_t room = feed.capacity - feed.count;
  const uint64_t n = std::min<uint64_t>(frames, room);
  const auto ch = static_cast<uint64_t>(sound->channels);
  for (uint64_t k = 0; k < n; ++k) {
    // The write position wraps round the ring: with capacity 48000, start 47000 and count 2000,
    // the first new frame goes to 49000 % 48000 = 1000. Dividing by 32768 maps the 16-bit range to
    // -1.0 up to just under 1.0.
    float* out = feed.ring.data() + ((feed.start + feed.count + k) % feed.capacity) * ch;
    for (uint64_t c = 0; c < ch; ++c) out[c] = static_cast<float>(samples[k * ch + c]) / 32768.0f;
  }
  feed.count += n;
  if (taken != nullptr) *taken = static_cast<unsigned>(n);
  return kOk;
}

Result SoftwareSystem::soundFeedEnd(Sound* sound) {
  if (!knowsSound(sound) || sound->feed == nullptr) return kErrInvalidHandle;
  std::lock_guard<std::mutex> lock(sound->feed->mutex);
  // After this soundFeed refuses more samples, and nothing here takes the mark back.
  sound->feed->finished = true;
  return kOk;
}

Result SoftwareSystem::soundGetSubSound(Sound* sound, int index, Sound** subSound) {
  if (subSound == nullptr) return kErrInvalidParam;
  *subSound = nullptr;
  if (!knowsSound(sound)) return kErrInvalidHandle;
  if (index < 0 || static_cast<size_t>(index) >= sound->subSounds.size() || sound->subSounds[static_cast<size_t>(index)] == nullptr) {
    return kErrInvalidParam;
  }
  *subSound = sound->subSounds[static_cast<size_t>(index)];
  return kOk;
}

Result SoftwareSystem::soundGetNumSubSounds(Sound* sound, int* count) {
  if (count == nullptr) return kErrInvalidParam;
  if (!knowsSound(sound)) return kErrInvalidHandle;
  *count = static_cast<int>(sound->subSounds.size());
  return kOk;
}

Result SoftwareSystem::soundGetLength(Sound* sound, unsigned* length, unsigned unit) {
  if (length == nullptr) return kErrInvalidParam;
  if (!knowsSound(sound)) return kErrInvalidHandle;
  if (sound->openState.load() != kOpenReady) return kErrNotReady;
  // 66150 frames at 44100 Hz are 1500 ms. Results that do not fit 32 bits become 0xFFFFFFFF, which
  // is what a caller-fed sound reports in frames. A bundle has 0 frames and so length 0.
  if (unit == kTimeUnitMs) {
    *length = sound->rate > 0 ? static_cast<unsigned>(std::min<uint64_t>(sound->frames * 1000 / static_cast<uint64_t>(sound->rate), 0xFFFFFFFFu)) : 0;
  } else if (unit == kTimeUnitPcm) {
    *length = static_cast<unsigned>(std::min<uint64_t>(sound->frames, 0xFFFFFFFFu));
  } else {
    return kErrInvalidParam;
  }
  return kOk;
}

Result SoftwareSystem::soundSetSoundGroup(Sound* sound, SoundGroup* group) {
  if (!knowsSound(sound)) return kErrInvalidHandle;
  if (!knowsSoundGroup(group)) return kErrInvalidParam;
  sound->group = group;
  // Sub-sounds carry their own group pointer, which is the one playSound looks at, so the change
  // is passed on to them.
  for (Sound* sub : sound->subSounds) {
    if (sub != nullptr) sub->group = group;
  }
  return kOk;
}

// The stored result is used only once the state says the open failed, which is after the opener
// was joined. A stream that opened well but broke while playing reports kErrFormat from then on.
Result SoftwareSystem::soundGetOpenResult(Sound* sound, Result* result) {
  if (result == nullptr) return kErrInvalidParam;
  if (!knowsSound(sound)) return kErrInvalidHandle;
  *result = sound->openState.load() == kOpenError ? sound->openResult : kOk;
  if (*result == kOk && sound->reader != nullptr && sound->reader->damaged) *result = kErrFormat;
  return kOk;
}

Result SoftwareSystem::soundGetOpenState(Sound* sound, int* state, unsigned* percentBuffered, bool* starving) {
  if (!knowsSound(sound)) return kErrInvalidHandle;
  int s = sound->openState.load();
  if (s == kOpenReady && sound->reader != nullptr && sound->reader->damaged) s = kOpenError;
  if (state != nullptr) *state = s;
  if (percentBuffered != nullptr) *percentBuffered = s == kOpenReady ? 100 : 0;
  if (starving != nullptr) *starving = false;
  return kOk;
}

Result SoftwareSystem::soundGetDefaults(Sound* sound, float* frequency, int* priority) {
  if (!knowsSound(sound)) return kErrInvalidHandle;
  if (frequency != nullptr) *frequency = static_cast<float>(sound->rate);
  if (priority != nullptr) *priority = sound->priority;
  return kOk;
}

// ---- Channels ----

ChannelId SoftwareSystem::idOf(size_t index) const {
  // The upper half is the slot's generation and the lower half its index plus one: slot 2 in
  // generation 5 gives 0x500000003. As the lower half is at least 1, an id of 0 can stand for no
  // channel.
  return (static_cast<uint64_t>(_channels[index].generation) << 32) | static_cast<uint64_t>(index + 1);
}

ChannelSlot* SoftwareSystem::find(ChannelId id) {
  // The reverse of idOf. An id fails when its slot is idle or has been used again, since stopSlot
  // raised the generation. The pointer is good for the current call; keep the id, not the slot.
  const uint64_t low = id & 0xFFFFFFFFu;
  if (low == 0 || low > _channels.size()) return nullptr;
  ChannelSlot& slot = _channels[low - 1];
  if (!slot.active || slot.generation != static_cast<uint32_t>(id >> 32)) return nullptr;
  return &slot;
}

void SoftwareSystem::stopSlot(ChannelSlot& slot, bool fadeOut) {
  // The fade-out has to be rendered first, as it needs the sound and the levels that are cleared
  // below.
  if (fadeOut && slot.active) renderFadeOut(slot);
  slot.active = false;
  slot.sound = nullptr;
  slot.dsps.clear();
  // This is what makes old ids invalid. The value 0 is skipped when the counter wraps.
  ++slot.generation;
  if (slot.generation == 0) slot.generation = 1;
}

void SoftwareSystem::defaultMatrix(ChannelSlot& slot) {
  std::memset(slot.matrix, 0, sizeof slot.matrix);
  // A mono sound goes to both front speakers at full level; otherwise input i goes to speaker i,
  // and inputs past the last speaker are not heard.
  const int inputs = slot.sound != nullptr ? slot.sound->channels : 1;
  if (inputs == 1) {
    slot.matrix[kSpeakerFrontLeft][0] = 1.0f;
    slot.matrix[kSpeakerFrontRight][0] = 1.0f;
  } else {
    for (int i = 0; i < inputs && i < kSpeakerCount; ++i) slot.matrix[i][i] = 1.0f;
  }
}

int SoftwareSystem::playingInSoundGroup(const SoundGroup* group, const ChannelSlot* except) const {
  int n = 0;
  for (const ChannelSlot& slot : _channels) {
    if (&slot != except && slot.active && slot.sound != nullptr && slot.sound->group == group) ++n;
  }
  return n;
}

Result SoftwareSystem::playSound(int channelIndex, Sound* sound, bool paused, ChannelId* channel) {
  if (channel == nullptr) return kErrInvalidParam;
  *channel = 0;
  if (!_initialized) return kErrUninitialized;
  if (!knowsSound(sound)) return kErrInvalidHandle;
  if (sound->openState.load() != kOpenReady) return kErrNotReady;
  // Also turns away a bundle, which has no frames of its own; a caller has to play one of its
  // sub-sounds.
  if (sound->frames == 0 || sound->channels < 1) return kErrFormat;
  if (channelIndex < kChannelFree || channelIndex >= static_cast<int>(_channels.size())) return kErrInvalidParam;
  // A stream plays on one channel at a time: a new play restarts it.
  if (sound->stream) {
    // Done before the sound group is counted, so a stream that is restarted does not stand in the
    // way of its own limit.
    for (ChannelSlot& slot : _channels) {
      if (slot.active && slot.sound == sound) stopSlot(slot, true);
    }
  }
  SoundGroup* group = sound->group;
  // A negative limit means none. With the mute behaviour nothing is refused or stopped here: the
  // voice starts, and chooseVoices decides whether it is heard.
  if (group != nullptr && group->maxAudible >= 0 && playingInSoundGroup(group, nullptr) >= group->maxAudible) {
    if (group->behavior == kSoundGroupFail) return kErrChannelAlloc;
    if (group->behavior == kSoundGroupStealLowest) {
      ChannelSlot* lowest = nullptr;
      for (ChannelSlot& slot : _channels) {
        if (!slot.active || slot.sound == nullptr || slot.sound->group != group) continue;
        // A larger priority number matters less, so it goes first. Among equals the quieter voice
        // goes, and at the same volume the older one. With a limit of 0 there may be nothing to
        // steal, and the play is refused.
        if (lowest == nullptr || slot.priority > lowest->priority ||
            (slot.priority == lowest->priority &&
             (slot.volume < lowest->volume || (slot.volume == lowest->volume && slot.startOrder < lowest->startOrder)))) {
          lowest = &slot;
        }
      }
      if (lowest == nullptr) return kErrChannelAlloc;
      stopSlot(*lowest, true);
    }
  }
  ChannelSlot* slot = nullptr;
  if (channelIndex >= 0) {
    slot = &_channels[static_cast<size_t>(channelIndex)];
    // Asking for a certain channel takes it from whatever plays there, without comparing
    // priorities.
    if (slot->active) stopSlot(*slot, true);
  } else {
    for (ChannelSlot& s : _channels) {
      if (!s.active) {
        slot = &s;
        break;
      }
    }
    if (slot == nullptr) {
      // Steal the least important voice, unless the new one matters less.
      ChannelSlot* victim = nullptr;
      for (ChannelSlot& s : _channels) {
        if (victim == nullptr || s.priority > victim->priority ||
            (s.priority == victim->priority && s.startOrder < victim->startOrder)) {
          victim = &s;
        }
      }
      // Equal priorities may steal, so a new voice of priority 128 replaces the oldest of 128, but
      // is refused when the least important voice has 100.
      if (victim == nullptr || victim->priority < sound->priority) return kErrChannelAlloc;
      stopSlot(*victim, true);
      slot = victim;
    }
  }
  slot->active = true;
  slot->sound = sound;
  slot->position = 0.0;
  slot->frequency = static_cast<float>(sound->rate);
  slot->volume = 1.0f;
  slot->paused = paused;
  slot->priority = sound->priority;
  slot->mode = (sound->mode & ~static_cast<unsigned>(kModeHardware)) | kModeSoftware;
  // -1 loops without end and 0 plays once. Looping needs the loop mode as well, so a later
  // channelSetLoopCount has no effect on a sound without it.
  slot->loopCount = (sound->mode & kModeLoopNormal) != 0 ? -1 : 0;
  // A slot keeps nothing from its last voice: it returns to the master group, with no DSP units
  // and full volume. The caller has to set these again for each play.
  slot->group = _groups[0];
  slot->dsps.clear();
  slot->startOrder = ++_startCounter;
  slot->isVirtual = false;
  slot->wentVirtual = false;
  slot->groupFade = 1.0f;
  slot->groupFadeTarget = 1.0f;
  slot->fadeStart = 1.0f;
  // Marks a voice that has not been mixed yet. Its first block then starts at full gain without a
  // ramp, and stopping it before that renders no fade-out.
  slot->fresh = true;
  slot->lastGain = 0.0f;
  slot->lastMasterGain = 0.0f;
  // Needs slot->sound, as the matrix depends on the number of inputs.
  defaultMatrix(*slot);
  *channel = idOf(static_cast<size_t>(slot - _channels.data()));
  return kOk;
}

Result SoftwareSystem::channelStop(ChannelId channel) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  stopSlot(*slot, true);
  return kOk;
}

Result SoftwareSystem::channelSetPaused(ChannelId channel, bool paused) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  slot->paused = paused;
  return kOk;
}
Result SoftwareSystem::channelGetPaused(ChannelId channel, bool* paused) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (paused == nullptr) return kErrInvalidParam;
  *paused = slot->paused;
  return kOk;
}

Result SoftwareSystem::channelSetVolume(ChannelId channel, float volume) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (std::isnan(volume)) return kErrInvalidParam;
  slot->volume = std::clamp(volume, 0.0f, 1.0f);
  return kOk;
}
Result SoftwareSystem::channelGetVolume(ChannelId channel, float* volume) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (volume == nullptr) return kErrInvalidParam;
  *volume = slot->volume;
  return kOk;
}

Result SoftwareSystem::channelSetFrequency(ChannelId channel, float frequency) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (!std::isfinite(frequency)) return kErrInvalidParam;
  // The kit plays forward only and at most 16 source frames per output frame.
  slot->frequency = std::clamp(frequency, 0.0f, static_cast<float>(_rate) * 16.0f);
  return kOk;
}
Result SoftwareSystem::channelGetFrequency(ChannelId channel, float* frequency) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (frequency == nullptr) return kErrInvalidParam;
  *frequency = slot->frequency;
  return kOk;
}

Result SoftwareSystem::channelSetPriority(ChannelId channel, int priority) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (priority < 0 || priority > 256) return kErrInvalidParam;
  // Takes effect with the next block, when chooseVoices sorts again.
  slot->priority = priority;
  return kOk;
}

Result SoftwareSystem::channelSetPosition(ChannelId channel, unsigned position, unsigned unit) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  uint64_t frame = 0;
  if (unit == kTimeUnitMs) {
    frame = uint64_t{position} * static_cast<uint64_t>(slot->sound->rate) / 1000;
  } else if (unit == kTimeUnitPcm) {
    frame = position;
  } else {
    return kErrInvalidParam;
  }
  // The position must stay below the frame count, because the mixer uses it as an index. 1500 ms
  // at 44100 Hz is frame 66150, which a sound of exactly 66150 frames refuses.
  if (frame >= slot->sound->frames) return kErrInvalidParam;
  slot->position = static_cast<double>(frame);
  return kOk;
}
Result SoftwareSystem::channelGetPosition(ChannelId channel, unsigned* position, unsigned unit) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (position == nullptr) return kErrInvalidParam;
  // Drops the fraction between two source frames, so the answer is the frame that is being played.
  const auto frame = static_cast<uint64_t>(slot->position);
  if (unit == kTimeUnitMs) {
    *position = static_cast<unsigned>(frame * 1000 / static_cast<uint64_t>(slot->sound->rate));
  } else if (unit == kTimeUnitPcm) {
    *position = static_cast<unsigned>(frame);
  } else {
    return kErrInvalidParam;
  }
  return kOk;
}

bool SoftwareSystem::knowsGroup(const ChannelGroup* group) const {
  return group != nullptr && std::find(_groups.begin(), _groups.end(), group) != _groups.end();
}
bool SoftwareSystem::knowsSoundGroup(const SoundGroup* group) const {
  return group != nullptr && std::find(_soundGroups.begin(), _soundGroups.end(), group) != _soundGroups.end();
}
bool SoftwareSystem::knowsDsp(const Dsp* dsp) const {
  return dsp != nullptr && std::find(_dsps.begin(), _dsps.end(), dsp) != _dsps.end();
}

Result SoftwareSystem::channelSetChannelGroup(ChannelId channel, ChannelGroup* group) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (!knowsGroup(group)) return kErrInvalidParam;
  slot->group = group;
  return kOk;
}

Result SoftwareSystem::channelSetSpeakerMix(ChannelId channel, const float levels[kSpeakerCount]) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (levels == nullptr) return kErrInvalidParam;
  std::memset(slot->matrix, 0, sizeof slot->matrix);
  const int inputs = slot->sound->channels;
  for (int s = 0; s < kSpeakerCount; ++s) {
    // NaN and infinity become silence, as one bad level would otherwise spread through the sums of
    // the whole mix. Levels up to 5 may amplify.
    const float level = std::isfinite(levels[s]) ? std::clamp(levels[s], 0.0f, 5.0f) : 0.0f;
    if (inputs == 1) {
      slot->matrix[s][0] = level;
    } else if (inputs == 2) {
      // Left-side speakers take the left input, right-side ones the right;
      // the centre and the low frequency take half of each.
      if (s == kSpeakerFrontLeft || s == kSpeakerBackLeft || s == kSpeakerSideLeft) slot->matrix[s][0] = level;
      else if (s == kSpeakerFrontRight || s == kSpeakerBackRight || s == kSpeakerSideRight) slot->matrix[s][1] = level;
      else slot->matrix[s][0] = slot->matrix[s][1] = level * 0.5f;
    } else if (s < inputs) {
      slot->matrix[s][s] = level;
    }
  }
  return kOk;
}

Result SoftwareSystem::channelSetSpeakerLevels(ChannelId channel, int speaker, const float* levels, int count) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (speaker < 0 || speaker >= kSpeakerCount || levels == nullptr || count < 0 || count > kMaxInputChannels) {
    return kErrInvalidParam;
  }
  for (int i = 0; i < kMaxInputChannels; ++i) {
    // Replaces the whole row of this speaker: inputs from count on are set to 0 and do not keep
    // their old level.
    slot->matrix[speaker][i] = i < count && std::isfinite(levels[i]) ? std::clamp(levels[i], 0.0f, 5.0f) : 0.0f;
  }
  return kOk;
}

Result SoftwareSystem::channelGetSpeakerLevels(ChannelId channel, int speaker, float* levels, int count) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (speaker < 0 || speaker >= kSpeakerCount || levels == nullptr || count < 0 || count > kMaxInputChannels) {
    return kErrInvalidParam;
  }
  for (int i = 0; i < count; ++i) levels[i] = slot->matrix[speaker][i];
  return kOk;
}

Result SoftwareSystem::channelAddDSP(ChannelId channel, Dsp* dsp, Connection** connection) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (!knowsDsp(dsp)) return kErrInvalidParam;
  slot->dsps.push_back(dsp);
  auto* c = new Connection;
  c->dsp = dsp;
  // Connections are kept in this list until the system is destroyed, so the caller must not delete
  // the one it gets.
  _connections.push_back(c);
  if (connection != nullptr) *connection = c;
  return kOk;
}

Result SoftwareSystem::channelIsPlaying(ChannelId channel, bool* playing) {
  if (playing == nullptr) return kErrInvalidParam;
  ChannelSlot* slot = find(channel);
  *playing = slot != nullptr;
  return slot != nullptr ? kOk : kErrInvalidHandle;
}

Result SoftwareSystem::channelIsVirtual(ChannelId channel, bool* isVirtual) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (isVirtual == nullptr) return kErrInvalidParam;
  *isVirtual = slot->isVirtual;
  return kOk;
}

Result SoftwareSystem::channelGetMode(ChannelId channel, unsigned* mode) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (mode == nullptr) return kErrInvalidParam;
  *mode = slot->mode;
  return kOk;
}

Result SoftwareSystem::channelSetLoopCount(ChannelId channel, int count) {
  ChannelSlot* slot = find(channel);
  if (slot == nullptr) return kErrInvalidHandle;
  if (count < -1) return kErrInvalidParam;
  slot->loopCount = count;
  return kOk;
}

// ---- Channel groups ----

Result SoftwareSystem::createChannelGroup(const char* name, ChannelGroup** group) {
  if (group == nullptr) return kErrInvalidParam;
  *group = nullptr;
  auto* g = new (std::nothrow) ChannelGroup;
  if (g == nullptr) return kErrMemory;
  g->name = name != nullptr ? name : "";
  g->parent = _groups[0];
  // A new group hangs under the master until channelGroupAddGroup moves it; both the parent link
  // and the parent's list of children must be kept in step.
  _groups[0]->children.push_back(g);
  _groups.push_back(g);
  *group = g;
  return kOk;
}

Result SoftwareSystem::getMasterChannelGroup(ChannelGroup** group) {
  if (group == nullptr) return kErrInvalidParam;
  *group = _groups[0];
  return kOk;
}

Result SoftwareSystem::channelGroupSetVolume(ChannelGroup* group, float volume) {
  if (!knowsGroup(group)) return kErrInvalidHandle;
  if (std::isnan(volume)) return kErrInvalidParam;
  group->volume = std::clamp(volume, 0.0f, 1.0f);
  return kOk;
}
Result SoftwareSystem::channelGroupGetVolume(ChannelGroup* group, float* volume) {
  if (!knowsGroup(group)) return kErrInvalidHandle;
  if (volume == nullptr) return kErrInvalidParam;
  *volume = group->volume;
  return kOk;
}
Result SoftwareSystem::channelGroupSetPitch(ChannelGroup* group, float pitch) {
  if (!knowsGroup(group)) return kErrInvalidHandle;
  if (!std::isfinite(pitch) || pitch < 0.0f) return kErrInvalidParam;
  group->pitch = std::min(pitch, 16.0f);
  return kOk;
}
Result SoftwareSystem::channelGroupGetPitch(ChannelGroup* group, float* pitch) {
  if (!knowsGroup(group)) return kErrInvalidHandle;
  if (pitch == nullptr) return kErrInvalidParam;
  *pitch = group->pitch;
  return kOk;
}

Result SoftwareSystem::channelGroupAddGroup(ChannelGroup* parent, ChannelGroup* child) {
  if (!knowsGroup(parent) || !knowsGroup(child)) return kErrInvalidHandle;
  if (child == _groups[0]) return kErrInvalidParam;
  // Walking up from the new parent also catches a group being added to itself. A loop in the tree
  // would make the walks over parents go round.
  for (const ChannelGroup* g = parent; g != nullptr; g = g->parent) {
    if (g == child) return kErrInvalidParam;  // would close a loop
  }
  ChannelGroup* before = child->parent;
  // The links are changed first because ensureLevels measures the tree as it stands. If there is
  // no memory for the deeper nesting, the same function moves the child back, to the end of its
  // old parent's list.
  auto move = [child](ChannelGroup* from, ChannelGroup* to) {
    if (from != nullptr) {
      auto& siblings = from->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    child->parent = to;
    to->children.push_back(child);
  };
  move(before, parent);
  // A deeper nesting of groups with DSP units needs another sub-mix block.
  if (_initialized && !ensureLevels()) {
    move(parent, before != nullptr ? before : _groups[0]);
    return kErrMemory;
  }
  return kOk;
}

Result SoftwareSystem::channelGroupAddDSP(ChannelGroup* group, Dsp* dsp, Connection** connection) {
  if (!knowsGroup(group)) return kErrInvalidHandle;
  if (!knowsDsp(dsp)) return kErrInvalidParam;
  // Added before the check, since this unit may be what gives the group a block of its own, and
  // taken off again when there is no memory for it.
  group->dsps.push_back(dsp);
  if (_initialized && !ensureLevels()) {
    group->dsps.pop_back();
    return kErrMemory;
  }
  auto* c = new Connection;
  c->dsp = dsp;
  _connections.push_back(c);
  if (connection != nullptr) *connection = c;
  return kOk;
}

// ---- Sound groups ----

Result SoftwareSystem::createSoundGroup(const char* name, SoundGroup** group) {
  if (group == nullptr) return kErrInvalidParam;
  auto* g = new (std::nothrow) SoundGroup;
  *group = g;
  if (g == nullptr) return kErrMemory;
  g->name = name != nullptr ? name : "";
  _soundGroups.push_back(g);
  return kOk;
}

Result SoftwareSystem::getMasterSoundGroup(SoundGroup** group) {
  if (group == nullptr) return kErrInvalidParam;
  *group = _soundGroups[0];
  return kOk;
}

Result SoftwareSystem::soundGroupRelease(SoundGroup* group) {
  if (!knowsSoundGroup(group)) return kErrInvalidHandle;
  if (group == _soundGroups[0]) return kErrInvalidParam;
  // Sounds and sub-sounds go back to the master group before the delete. Playing voices reach the
  // group through their sound, so this covers them too.
  for (Sound* s : _sounds) {
    if (s->group == group) s->group = _soundGroups[0];
    for (Sound* sub : s->subSounds) {
      if (sub != nullptr && sub->group == group) sub->group = _soundGroups[0];
    }
  }
  _soundGroups.erase(std::find(_soundGroups.begin(), _soundGroups.end(), group));
  delete group;
  return kOk;
}

Result SoftwareSystem::soundGroupSetMaxAudible(SoundGroup* group, int count) {
  if (!knowsSoundGroup(group)) return kErrInvalidHandle;
  // -1 removes the limit, while 0 lets no voice of the group be heard or started, depending on the
  // behaviour.
  if (count < -1) return kErrInvalidParam;
  group->maxAudible = count;
  return kOk;
}
Result SoftwareSystem::soundGroupGetMaxAudible(SoundGroup* group, int* count) {
  if (!knowsSoundGroup(group)) return kErrInvalidHandle;
  if (count == nullptr) return kErrInvalidParam;
  *count = group->maxAudible;
  return kOk;
}
Result SoftwareSystem::soundGroupSetMaxAudibleBehavior(SoundGroup* group, int behavior) {
  if (!knowsSoundGroup(group)) return kErrInvalidHandle;
  if (behavior < kSoundGroupFail || behavior > kSoundGroupStealLowest) return kErrInvalidParam;
  group->behavior = behavior;
  return kOk;
}
Result SoftwareSystem::soundGroupGetMaxAudibleBehavior(SoundGroup* group, int* behavior) {
  if (!knowsSoundGroup(group)) return kErrInvalidHandle;
  if (behavior == nullptr) return kErrInvalidParam;
  *behavior = group->behavior;
  return kOk;
}
Result SoftwareSystem::soundGroupSetMuteFadeSpeed(SoundGroup* group, float seconds) {
  if (!knowsSoundGroup(group)) return kErrInvalidHandle;
  if (!(seconds >= 0.0f) || !std::isfinite(seconds)) return kErrInvalidParam;
  // The seconds for a fade over the whole range from 1 to 0. At 0 the change takes a single block.
  group->muteFadeSpeed = seconds;
  return kOk;
}

// ---- DSP units ----

Result SoftwareSystem::createDSPByType(int type, Dsp** dsp) {
  if (dsp == nullptr) return kErrInvalidParam;
  *dsp = nullptr;
  // These units store their type and parameters, but runDsps skips them, so adding one does not
  // change the sound.
  if (!isKnownDspType(type)) return kErrInvalidParam;
  auto* d = new (std::nothrow) Dsp;
  if (d == nullptr) return kErrMemory;
  d->type = type;
  d->state.instance = d;
  _dsps.push_back(d);
  *dsp = d;
  return kOk;
}

Result SoftwareSystem::createDSP(const DspDescription* description, Dsp** dsp) {
  if (dsp == nullptr) return kErrInvalidParam;
  *dsp = nullptr;
  if (description == nullptr) return kErrInvalidParam;
  auto* d = new (std::nothrow) Dsp;
  if (d == nullptr) return kErrMemory;
  d->custom = true;
  d->description = *description;
  d->state.instance = d;
  if (d->description.create != nullptr) {
    // The create callback finds the description's user data on the unit.
    d->state.plugindata = nullptr;
    const Result r = d->description.create(&d->state);
    // A unit whose create callback failed was not set up, so it is deleted without calling release
    // and does not get listed.
    if (r != kOk) {
      delete d;
      return r;
    }
  }
  _dsps.push_back(d);
  *dsp = d;
  return kOk;
}

Result SoftwareSystem::addDSP(Dsp* dsp, Connection** connection) {
  if (!knowsDsp(dsp)) return kErrInvalidParam;
  _systemDsps.push_back(dsp);
  auto* c = new Connection;
  c->dsp = dsp;
  _connections.push_back(c);
  if (connection != nullptr) *connection = c;
  return kOk;
}

Result SoftwareSystem::dspRelease(Dsp* dsp) {
  if (!knowsDsp(dsp)) return kErrInvalidHandle;
  // The unit is taken out of the system, group and channel chains before its release callback
  // runs, so the next block cannot call a unit that has been torn down. A unit may stand in a
  // chain several times; remove takes them all.
  auto drop = [dsp](std::vector<Dsp*>& list) { list.erase(std::remove(list.begin(), list.end(), dsp), list.end()); };
  drop(_systemDsps);
  for (ChannelGroup* g : _groups) drop(g->dsps);
  for (ChannelSlot& s : _channels) drop(s.dsps);
  drop(_dsps);
  if (dsp->custom && dsp->description.release != nullptr) dsp->description.release(&dsp->state);
  delete dsp;
  return kOk;
}

Result SoftwareSystem::dspSetBypass(Dsp* dsp, bool bypass) {
  if (!knowsDsp(dsp)) return kErrInvalidHandle;
  dsp->bypass = bypass;
  return kOk;
}
Result SoftwareSystem::dspGetBypass(Dsp* dsp, bool* bypass) {
  if (!knowsDsp(dsp)) return kErrInvalidHandle;
  if (bypass == nullptr) return kErrInvalidParam;
  *bypass = dsp->bypass;
  return kOk;
}
Result SoftwareSystem::dspSetParameter(Dsp* dsp, int index, float value) {
  if (!knowsDsp(dsp)) return kErrInvalidHandle;
  // Custom units have no parameter table here; they are reached through their own callbacks and
  // user data.
  if (index < 0 || index >= kDspParameterCount || dsp->custom) return kErrInvalidParam;
  dsp->parameters[index] = value;
  return kOk;
}
Result SoftwareSystem::dspGetParameter(Dsp* dsp, int index, float* value) {
  if (!knowsDsp(dsp)) return kErrInvalidHandle;
  if (index < 0 || index >= kDspParameterCount || value == nullptr || dsp->custom) return kErrInvalidParam;
  *value = dsp->parameters[index];
  return kOk;
}
Result SoftwareSystem::dspGetType(Dsp* dsp, int* type) {
  if (!knowsDsp(dsp)) return kErrInvalidHandle;
  if (type == nullptr) return kErrInvalidParam;
  *type = dsp->type;
  return kOk;
}

Result SoftwareSystem::dspGetUserData(Dsp* dsp, void** userData) {
  if (dsp == nullptr || userData == nullptr) return kErrInvalidParam;
  // Asked by create callbacks too, before the unit is listed.
  *userData = dsp->description.userdata;
  return kOk;
}

Result SoftwareSystem::getChannelsPlaying(int* count) {
  if (count == nullptr) return kErrInvalidParam;
  int n = 0;
  // Counts paused and virtual voices as well, so the number can be above the software channel
  // count.
  for (const ChannelSlot& s : _channels) n += s.active ? 1 : 0;
  *count = n;
  return kOk;
}

// ---- Audio session ----

Result SoftwareSystem::isOtherAudioPlaying(bool* playing) {
  if (playing == nullptr) return kErrInvalidParam;
  *playing = false;
  return kOk;
}
Result SoftwareSystem::setDuckOtherAudio(bool duck) {
  _duckOthers = duck;
  return kOk;
}
Result SoftwareSystem::setMixWithOtherAudio(bool mix) {
  _mixWithOthers = mix;
  return kOk;
}
Result SoftwareSystem::restoreAudioSession() { return kOk; }

// ---- The mixer ----

void SoftwareSystem::chooseVoices() {
  // Rebuilds the order for each block, as priorities, volumes and pauses may have changed since
  // the last one. Paused voices are left out, so they neither take a place nor move on.
  _order.clear();
  for (ChannelSlot& s : _channels) {
    if (s.active && !s.paused) _order.push_back(&s);
  }
  std::stable_sort(_order.begin(), _order.end(), [](const ChannelSlot* a, const ChannelSlot* b) {
    // Most important first: the smaller priority number, then the louder, then the older voice.
    // Start orders differ between voices, so the result does not hang on the slot index.
    if (a->priority != b->priority) return a->priority < b->priority;
    if (a->volume != b->volume) return a->volume > b->volume;
    return a->startOrder < b->startOrder;
  });
  for (size_t i = 0; i < _order.size(); ++i) {
    ChannelSlot* s = _order[i];
    const bool now = i >= static_cast<size_t>(_softwareChannels);
    // One displaced by a more important voice fades out, as a stopped one.
    s->wentVirtual = now && !s->isVirtual && !s->fresh;
    // With 2 software channels, places 0 and 1 are mixed and the rest are virtual: they keep their
    // position moving but are not rendered. wentVirtual lasts for one block, in which the fade-out
    // is made.
    s->isVirtual = now;
  }
  // Sound groups that mute past their limit: the same order decides.
  for (SoundGroup* g : _soundGroups) {
    if (g->behavior != kSoundGroupMute || g->maxAudible < 0) continue;
    int rank = 0;
    for (ChannelSlot* s : _order) {
      if (s->sound == nullptr || s->sound->group != g) continue;
      // Only the target is set here; mixBlock moves the fade towards it. With a limit of 2, the
      // third voice in the order fades to 0 and comes back when one before it ends.
      s->groupFadeTarget = rank < g->maxAudible ? 1.0f : 0.0f;
      ++rank;
    }
  }
}

bool SoftwareSystem::stepPosition(ChannelSlot& slot, double step) {
  // Returns false when the sound is over. Callers that moved the position themselves pass a step
  // of 0, just to have the wrap and the loop count handled.
  slot.position += step;
  const auto frames = static_cast<double>(slot.sound->frames);
  if (slot.position < frames) return true;
  const bool loops = (slot.mode & kModeLoopNormal) != 0 && slot.loopCount != 0;
  if (!loops || !(frames > 0.0) || !std::isfinite(slot.position)) return false;
  // One modulo, however many passes the step went over.
  const double passes = std::floor(slot.position / frames);
  // For a sound of 100 frames and 2 loops left, position 250 is 2 passes: it becomes 50 with 0
  // loops left. Position 350 is 3 passes, more than are left, so the voice ends.
  if (slot.loopCount > 0 && passes > static_cast<double>(slot.loopCount)) {
    slot.loopCount = 0;
    return false;
  }
  slot.position = std::fmod(slot.position, frames);
  if (slot.loopCount > 0) slot.loopCount -= static_cast<int>(passes);
  return true;
}

double SoftwareSystem::stepOf(const ChannelSlot& slot) const {
  const double pitch = slot.group != nullptr ? slot.group->pathPitch : 1.0;
  // The step is source frames per output frame: 44100 Hz at path pitch 1.5 and rate 48000 gives
  // 66150 / 48000 = 1.378. pathPitch comes from routeGroups, which must have run for this block.
  // The cap applies again here because pitch can raise a frequency that was within it.
  const double hz = std::min(static_cast<double>(slot.frequency) * pitch, 16.0 * _rate);
  return hz > 0.0 ? hz / _rate : 0.0;
}

const float (*SoftwareSystem::mixMatrix(const ChannelSlot& slot,
                                         float (&folded)[kSpeakerCount][kMaxInputChannels]) const)[kMaxInputChannels] {
  // Other speaker modes use the slot's own matrix. In stereo the result points into the caller's
  // folded array, so that array must live as long as the returned pointer is used.
  if (_speakerMode != kSpeakerModeStereo) return slot.matrix;
  // Each input's speaker levels into front left and right by power: the
  // left-hand speakers to the left, the right-hand ones to the right, the
  // centre and the low frequency half of their power to each.
  std::memset(folded, 0, sizeof folded);
  const int inputs = slot.sound != nullptr ? std::min(slot.sound->channels, kMaxInputChannels) : 0;
  for (int c = 0; c < inputs; ++c) {
    // Squares are added and the root taken, so levels combine by power and not by sum: front left
    // 1 and centre 1 give sqrt(1 + 0.5) = 1.22. The other six speakers stay at 0.
    auto sq = [&](int speaker) { return slot.matrix[speaker][c] * slot.matrix[speaker][c]; };
    const float both = 0.5f * (sq(kSpeakerFrontCenter) + sq(kSpeakerLowFrequency));
    folded[kSpeakerFrontLeft][c] = std::sqrt(sq(kSpeakerFrontLeft) + sq(kSpeakerBackLeft) + sq(kSpeakerSideLeft) + both);
    folded[kSpeakerFrontRight][c] = std::sqrt(sq(kSpeakerFrontRight) + sq(kSpeakerBackRight) + sq(kSpeakerSideRight) + both);
  }
  return folded;
}

// Moves a virtual voice by a whole block in one step without reading samples, so it is at the
// right place if it is heard again.
void SoftwareSystem::advanceChannel(ChannelSlot& slot, unsigned frames) {
  if (!stepPosition(slot, stepOf(slot) * frames)) stopSlot(slot);
}

// Mixes a decoded sample straight into target, which holds one plane of `frames` floats per
// speaker. It returns false when the sample ended in this block; the frames made before that are
// still mixed. `used` is raised to the highest float written, so that clearing and interleaving
// can skip the rest.
bool SoftwareSystem::mixSample(ChannelSlot& slot, unsigned frames, float* target, float gainStart, float gainEnd,
                               float fadeStart, float fadeEnd, size_t& used) {
  Sound* sound = slot.sound;
  const int ch = sound->channels;
  const float* data = sound->data.floats();
  const uint64_t count = sound->frames;
  const auto total = static_cast<double>(count);
  const double step = stepOf(slot);
  const bool loopMode = (slot.mode & kModeLoopNormal) != 0;
  // 1. Resample into the scratch block. While both neighbours lie inside
  //    the sample, the position runs in 32.32 fixed point; the frames at
  //    the end (and the wrap of a loop) take the general step.
  float* xs = _scratchA.floats();
  unsigned made = 0;
  double position = slot.position;
  bool playing = true;
  while (made < frames && playing) {
    // Mono samples take a faster path with whole-number positions. One frame has no right-hand
    // neighbour to blend with, so it goes the general way.
    if (ch == 1 && count > 1) {
      constexpr double kOne = 4294967296.0;
      uint64_t fixed = static_cast<uint64_t>(position * kOne);
      const uint64_t fixedStep = static_cast<uint64_t>(step * kOne);
      const uint64_t limit = (count - 1) << 32;
      constexpr float kFraction = 1.0f / 4294967296.0f;
      // The limit is the last frame, so data[i + 1] exists. Position 10.25 becomes 10 in the upper
      // half and a quarter in the lower: the output is data[10] plus 0.25 of the way to data[11].
      while (made < frames && fixed < limit) {
        const uint64_t i = fixed >> 32;
        const float frac = static_cast<float>(static_cast<uint32_t>(fixed)) * kFraction;
        xs[made++] = data[i] + (data[i + 1] - data[i]) * frac;
        fixed += fixedStep;
      }
      // The two halves are converted apart, which keeps the full fraction for the next block.
      position = static_cast<double>(fixed >> 32) + static_cast<double>(static_cast<uint32_t>(fixed)) / kOne;
    }
    // A step of more than a frame can pass the end: wrap (or end) first.
    if (position >= total) {
      slot.position = position;
      playing = stepPosition(slot, 0.0);
      position = slot.position;
      continue;
    }
    if (made == frames) break;
    // One general frame.
    const auto i = static_cast<uint64_t>(position);
    const float frac = static_cast<float>(position - static_cast<double>(i));
    const float* a = data + i * static_cast<uint64_t>(ch);
    // The last frame has no right-hand neighbour: a loop that goes on blends into its first frame,
    // which avoids a click, and otherwise the frame is blended with itself.
    const float* b = i + 1 < count ? a + ch : (loopMode && slot.loopCount != 0 ? data : a);
    float* x = xs + static_cast<size_t>(made) * static_cast<size_t>(ch);
    for (int c = 0; c < ch; ++c) x[c] = a[c] + (b[c] - a[c]) * frac;
    ++made;
    position += step;
    // Wrapping at once keeps the stored position inside the sound when the block ends here.
    if (position >= total) {
      slot.position = position;
      playing = stepPosition(slot, 0.0);
      position = slot.position;
    }
  }
  slot.position = position;
  // 2. Into the block's speaker planes, through the level of each input
  //    with the channel's gain and the group fade, both moving linearly
  //    across the block (speakers at level 0 are skipped).
  const float fadeStep = frames > 1 ? (fadeEnd - fadeStart) / static_cast<float>(frames - 1) : 0.0f;
  // The ramp uses k + 1, so the last frame reaches the new gain and the next block goes on from
  // it: from 0.2 to 0.6 over 4 frames gives 0.3, 0.4, 0.5, 0.6.
  const float gainStep = (gainEnd - gainStart) / static_cast<float>(frames);
  const bool ramp = gainStep != 0.0f;
  if (fadeStart != 1.0f || fadeStep != 0.0f || ramp) {
    for (unsigned k = 0; k < made; ++k) {
      float scale = fadeStart + fadeStep * static_cast<float>(k);
      if (ramp) scale *= gainStart + gainStep * static_cast<float>(k + 1);
      for (int c = 0; c < ch; ++c) xs[static_cast<size_t>(k) * static_cast<size_t>(ch) + static_cast<size_t>(c)] *= scale;
    }
  }
  float folded[kSpeakerCount][kMaxInputChannels];
  const float(*matrix)[kMaxInputChannels] = mixMatrix(slot, folded);
  // When the gain moves it has already been multiplied into the scratch samples, so applying it
  // again would count it twice.
  const float gain = ramp ? 1.0f : gainEnd;
  for (int sp = 0; sp < kSpeakerCount; ++sp) {
    float* plane = target + static_cast<size_t>(sp) * frames;
    for (int c = 0; c < ch; ++c) {
      const float g = matrix[sp][c] * gain;
      if (g == 0.0f) continue;
      // With 512 frames, writing the front right plane (index 1) in full raises this to 1024; the
      // six planes above stay known as zero.
      used = std::max(used, static_cast<size_t>(sp) * frames + made);
      if (ch == 1) {
        for (unsigned k = 0; k < made; ++k) plane[k] += g * xs[k];
      } else {
        for (unsigned k = 0; k < made; ++k) plane[k] += g * xs[static_cast<size_t>(k) * static_cast<size_t>(ch) + static_cast<size_t>(c)];
      }
    }
  }
  return playing;
}

// The general way to render, for streams, fade-outs and voices with DSP units. It writes
// interleaved frames at the sound's own channel count, without any gain. The block is cleared
// first, so a voice that ends early leaves silence behind it.
void SoftwareSystem::renderChannel(ChannelSlot& slot, unsigned frames, float* out) {
  Sound* sound = slot.sound;
  const int ch = sound->channels;
  const double step = stepOf(slot);
  std::memset(out, 0, sizeof(float) * frames * static_cast<size_t>(ch));
  bool ended = false;
  for (unsigned k = 0; k < frames; ++k) {
    const auto i = static_cast<uint64_t>(slot.position);
    const float frac = static_cast<float>(slot.position - static_cast<double>(i));
    const float* a = sound->frame(i);
    if (a == nullptr) {
      ended = true;
      break;
    }
    float first[kMaxInputChannels];
    // Copied because asking for the next frame may refill a stream's window and overwrite the
    // memory that a points to.
    std::memcpy(first, a, sizeof(float) * static_cast<size_t>(ch));
    const float* b = sound->frame(i + 1);
    if (b == nullptr) {
      // No next frame means the end, or a stream that cannot go on: a loop blends into its first
      // frame, and otherwise the current frame is held.
      const bool loops = (slot.mode & kModeLoopNormal) != 0 && slot.loopCount != 0;
      b = loops ? sound->firstFrame() : first;
      if (b == nullptr) b = first;
    }
    float* o = out + static_cast<size_t>(k) * static_cast<size_t>(ch);
    for (int c = 0; c < ch; ++c) o[c] = first[c] + (b[c] - first[c]) * frac;
    if (!stepPosition(slot, step)) {
      ended = true;
      break;
    }
  }
  if (sound->stream && sound->reader != nullptr && sound->reader->damaged) ended = true;
  if (ended) slot.active = false;  // stopped after this block is mixed
}

// Renders one more buffer of a voice that is about to go silent and adds it to the pending
// fade-outs, so it does not stop with a click. It returns the frames by which the voice moved on,
// so that mixBlock does not move it a second time. It uses _scratchA, so it must not run while a
// voice is being rendered there.
unsigned SoftwareSystem::renderFadeOut(ChannelSlot& slot) {
  // Only a voice that was heard, and not while it was paused or virtual
  // (but in the block it goes virtual).
  if (!_initialized || slot.fresh || slot.paused || (slot.isVirtual && !slot.wentVirtual) || slot.sound == nullptr) {
    return 0;
  }
  // The planes are added to the master block directly, so this takes the gain over the whole path
  // to the master and not the gain to the group's block.
  const float start = slot.lastMasterGain * slot.groupFade;
  if (!(start > 0.0f) || _fadeOuts.floats() == nullptr || _scratchA.floats() == nullptr) return 0;
  const unsigned n = _dspBufferLength;
  float* in = _scratchA.floats();
  renderChannel(slot, n, in);
  const int ch = slot.sound->channels;
  float folded[kSpeakerCount][kMaxInputChannels];
  const float(*matrix)[kMaxInputChannels] = mixMatrix(slot, folded);
  float* planes = _fadeOuts.floats();
  for (unsigned k = 0; k < n; ++k) {
    // From the last block's gain down to 0 at the block's last frame.
    const float gain = start * (1.0f - static_cast<float>(k + 1) / static_cast<float>(n));
    const float* x = in + static_cast<size_t>(k) * static_cast<size_t>(ch);
    for (int sp = 0; sp < kSpeakerCount; ++sp) {
      float sum = 0.0f;
      for (int c = 0; c < ch; ++c) sum += matrix[sp][c] * x[c];
      // Added and not stored, as several voices may stop between two blocks. With 4 frames and a
      // start of 0.8 the gains are 0.6, 0.4, 0.2 and 0.
      planes[static_cast<size_t>(sp) * n + k] += sum * gain;
    }
  }
  // Set to a full buffer, not added up: the fade starts at the front of the planes, where what is
  // left of earlier ones also begins.
  _fadeOutFrames = n;
  return n;
}

// Each unit reads one buffer and writes the other, and then they change places. Both pointers are
// references, so after the call `in` is where the result lies, which need not be the buffer the
// caller passed. Null read callbacks and bypassed units are skipped without a copy.
void SoftwareSystem::runDsps(const std::vector<Dsp*>& dsps, float*& in, float*& spare, unsigned frames, int channels) {
  for (Dsp* d : dsps) {
    if (!d->custom || d->bypass || d->description.read == nullptr) continue;  // built-in units pass audio through
    d->description.read(&d->state, in, spare, frames, channels, channels);
    std::swap(in, spare);
  }
}

// The planes lie `count` floats apart. With count 512 and used 1024, two planes are live, and a
// used of 1025 makes it three; the speakers above get zeros.
void SoftwareSystem::interleave(const float* planes, float* frames, unsigned count, size_t used) {
  // Frame by frame, each frame's eight floats stored together; the planes
  // past `used` floats are known to be zero and are not read.
  const int live = count == 0 ? 0 : static_cast<int>(std::min<size_t>(kSpeakerCount, (used + count - 1) / count));
  for (unsigned k = 0; k < count; ++k) {
    float* frame = frames + static_cast<size_t>(k) * kSpeakerCount;
    for (int sp = 0; sp < kSpeakerCount; ++sp) frame[sp] = sp < live ? planes[static_cast<size_t>(sp) * count + k] : 0.0f;
  }
}

// Writes the eight planes in full, so the caller has to count the whole block as used afterwards.
void SoftwareSystem::deinterleave(const float* frames, float* planes, unsigned count) {
  for (int sp = 0; sp < kSpeakerCount; ++sp) {
    float* plane = planes + static_cast<size_t>(sp) * count;
    for (unsigned k = 0; k < count; ++k) plane[k] = frames[static_cast<size_t>(k) * kSpeakerCount + static_cast<size_t>(sp)];
  }
}

// Works out, for each group, where its voices are mixed and with what gain and pitch. It must run
// before any voice of the block is rendered, since stepOf, mixChannel and mixLevel read these
// results.
void SoftwareSystem::routeGroups() {
  // Parents before children is not the order of _groups (a group may be
  // moved under a later one): each group walks up its own path, at most
  // 64 deep.
  ChannelGroup* master = _groups[0];
  for (ChannelGroup* g : _groups) {
    const bool own = g == master || hasCustomDsp(g);
    ChannelGroup* sink = g;
    float toSink = 1.0f;
    float toMaster = 1.0f;
    double pitch = 1.0;
    int levelAbove = 0;
    int depth = 0;
    bool reached = own;
    // Take A (custom unit, volume 0.5) under the master and B (no unit, volume 0.8) inside A. B's
    // voices go into A's block at 0.8, and their gain to the master is 0.4. A's own voices go into
    // its block at 1, because its volume is applied when the block is added further up.
    for (ChannelGroup* p = g; p != nullptr && depth < 64; p = p->parent, ++depth) {
      pitch *= static_cast<double>(p->pitch);
      // The master's volume is left out of both gains, as mixBlock applies it once to the finished
      // mix.
      if (p != master) toMaster *= p->volume;
      const bool pOwns = p == master || hasCustomDsp(p);
      if (p != g && pOwns) {
        if (!reached) {
          sink = p;
          reached = true;
        }
        if (p != master) ++levelAbove;
      }
      if (!reached) toSink *= p->volume;
    }
    g->sink = reached ? sink : master;
    g->gainToSink = own ? 1.0f : toSink;
    g->gainToMaster = toMaster;
    g->pathPitch = pitch;
    // A group with a block is one level below the nearest one above it;
    // past the blocks there are, it mixes into its parent's block (its DSP
    // units are skipped).
    g->level = g == master ? 0 : (own ? levelAbove + 1 : -1);
    // Without this check mixLevel would reach past the end of _levels.
    if (own && g != master && g->level >= static_cast<int>(_levels.size())) g->level = -1;
  }
  // Groups whose block is missing route like groups without units.
  for (ChannelGroup* g : _groups) {
    // Walks up to the nearest group that really has a block and multiplies the volumes on the way.
    // The first pass may have chosen a sink that lost its level only later in that pass, so this
    // has to be a second loop.
    if (g == master || g->level >= 0) continue;
    ChannelGroup* sink = g->parent != nullptr ? g->parent : master;
    float toSink = g->volume;
    for (int depth = 0; sink != master && sink->level < 0 && depth < 64; ++depth) {
      toSink *= sink->volume;
      sink = sink->parent != nullptr ? sink->parent : master;
    }
    g->sink = sink;
    g->gainToSink = toSink;
  }
}

void SoftwareSystem::mixChannel(ChannelSlot& slot, unsigned frames, float* target, size_t& used) {
  ChannelGroup* group = slot.group != nullptr ? slot.group : _groups[0];
  const float gainEnd = slot.volume * group->gainToSink;
  if (slot.fresh) slot.lastGain = gainEnd;  // a new voice starts at its gain
  // The gain of the last block is the start of this one, so a change of volume or routing becomes
  // a ramp and not a jump.
  const float gainStart = slot.lastGain;
  slot.fresh = false;
  slot.lastGain = gainEnd;
  // Remembered for renderFadeOut, which may run after the next change of volume and must start at
  // the gain that was last heard.
  slot.lastMasterGain = slot.volume * group->gainToMaster;
  if (!slot.sound->stream && slot.dsps.empty()) {
    // Samples without DSP units: resampled straight into the block.
    if (!mixSample(slot, frames, target, gainStart, gainEnd, slot.fadeStart, slot.groupFade, used)) slot.active = false;
    // mixSample may have ended the voice; the slot is given up only now, as its sound was in use
    // until here.
    if (!slot.active) stopSlot(slot);
    return;
  }
  float* in = _scratchA.floats();
  float* spare = _scratchB.floats();
  // A voice that ends in this block is just marked inactive. Its sound, units and matrix are still
  // needed below, so stopSlot waits until the end.
  renderChannel(slot, frames, in);
  const int ch = slot.sound != nullptr ? slot.sound->channels : 0;
  runDsps(slot.dsps, in, spare, frames, ch);
  float folded[kSpeakerCount][kMaxInputChannels];
  const float(*matrix)[kMaxInputChannels] = mixMatrix(slot, folded);
  const float gainStep = (gainEnd - gainStart) / static_cast<float>(frames);
  // Each speaker plane is written below, even at level 0, so the block counts as used in full.
  used = std::max(used, static_cast<size_t>(frames) * kSpeakerCount);
  for (unsigned k = 0; k < frames; ++k) {
    // The gain and the group fade move linearly across the block.
    const float t = frames > 1 ? static_cast<float>(k) / static_cast<float>(frames - 1) : 1.0f;
    const float ramped = gainStep != 0.0f ? gainStart + gainStep * static_cast<float>(k + 1) : gainEnd;
    const float gain = ramped * (slot.fadeStart + (slot.groupFade - slot.fadeStart) * t);
    const float* x = in + static_cast<size_t>(k) * static_cast<size_t>(ch);
    for (int s = 0; s < kSpeakerCount; ++s) {
      float sum = 0.0f;
      for (int c = 0; c < ch; ++c) sum += matrix[s][c] * x[c];
      target[static_cast<size_t>(s) * frames + k] += sum * gain;
    }
  }
  if (!slot.active) stopSlot(slot);
}

// Builds the block of one group: its voices first, then the finished blocks of the groups below
// it, then its own units. A child's level is deeper than this one, so the recursion cannot
// overwrite the block being filled.
void SoftwareSystem::mixLevel(ChannelGroup* group, unsigned frames) {
  const auto level = static_cast<size_t>(group->level);
  float* block = _levels[level].floats();
  const size_t values = static_cast<size_t>(frames) * kSpeakerCount;
  // Only what the block's last use wrote needs clearing: the rest is zero.
  size_t& used = _levelUsed[level];
  std::memset(block, 0, sizeof(float) * std::min(used, _levels[level].count()));
  used = 0;
  for (ChannelSlot* slot : _order) {
    // The order was made at the start of the block, and a voice in it may have been stopped since
    // then and have no sound any more.
    if (!slot->active || slot->isVirtual) continue;
    const ChannelGroup* g = slot->group != nullptr ? slot->group : _groups[0];
    if (g->sink == group) mixChannel(*slot, frames, block, used);
  }
  // The sub-mixes of the groups with blocks right below this one.
  for (ChannelGroup* child : _groups) {
    if (child == _groups[0] || child->level < 0 || child->parent == nullptr) continue;
    // A child's parent may have no block of its own; what the child makes then belongs to the
    // parent's sink.
    const ChannelGroup* above = child->parent->level >= 0 ? child->parent : child->parent->sink;
    if (above != group) continue;
    // Children at the same level share one block, so each is added to this block before the next
    // one is mixed.
    mixLevel(child, frames);
    const float* sub = _levels[static_cast<size_t>(child->level)].floats();
    // The child's volume comes after its units. When its parent has no block, the parent's gain is
    // included: a child at 0.5 under a parent at 0.8 is added at 0.4.
    const float end = child->volume * (child->parent->level >= 0 ? 1.0f : child->parent->gainToSink);
    // A negative value means the group has not been mixed yet, so its first block starts at the
    // right gain and does not slide up to it.
    const float start = child->lastOutputGain < 0.0f ? end : child->lastOutputGain;
    child->lastOutputGain = end;
    const float step = (end - start) / static_cast<float>(frames);
    used = std::max(used, values);
    for (int sp = 0; sp < kSpeakerCount; ++sp) {
      float* plane = block + static_cast<size_t>(sp) * frames;
      const float* in = sub + static_cast<size_t>(sp) * frames;
      for (unsigned k = 0; k < frames; ++k) plane[k] += in[k] * (start + step * static_cast<float>(k + 1));
    }
  }
  if (group != _groups[0] && !group->dsps.empty()) {
    // DSP units see interleaved frames.
    used = std::max(used, values);
    // _output is free to use here: the final mix is written into it at the end of mixBlock, after
    // the levels are done.
    float* in = _output.floats();
    float* spare = _scratchB.floats();
    interleave(block, in, frames, used);
    runDsps(group->dsps, in, spare, frames, kSpeakerCount);
    deinterleave(in, block, frames);
  }
}

// Runs one block from the choice of voices to the sink, and the order matters. Ranking sets the
// fade targets, routing sets the pitch and gains that rendering needs, fade-outs are made before
// they are added to the master, and the system's units come last, after the master volume.
void SoftwareSystem::mixBlock(unsigned frames) {
  chooseVoices();
  routeGroups();
  for (ChannelSlot* slot : _order) {
    // Sound-group fades move every block.
    SoundGroup* sg = slot->sound->group;
    const float fadeSpeed = sg != nullptr ? sg->muteFadeSpeed : 0.0f;
    // The share of a full fade that fits into this block: 480 frames at 48000 Hz with a speed of
    // 0.1 s give 480 / 4800 = 0.1, so a full fade takes 10 blocks.
    const float stepFade = fadeSpeed > 0.0f ? static_cast<float>(frames) / (static_cast<float>(_rate) * fadeSpeed) : 1.0f;
    if (slot->fresh) {
      // A channel starts at its group's level (a muted one starts silent).
      slot->groupFade = slot->groupFadeTarget;
    }
    slot->fadeStart = slot->groupFade;
    // The start of the fade was saved just above, so the mixer can move from there to the new
    // value within the block. The limits keep a step from passing the target.
    if (slot->groupFade < slot->groupFadeTarget) slot->groupFade = std::min(slot->groupFadeTarget, slot->groupFade + stepFade);
    if (slot->groupFade > slot->groupFadeTarget) slot->groupFade = std::max(slot->groupFadeTarget, slot->groupFade - stepFade);
    if (slot->isVirtual) {
      // Not heard (after the block of its fade-out): it comes back from
      // silence.
      const unsigned faded = slot->wentVirtual ? renderFadeOut(*slot) : 0;
      slot->wentVirtual = false;
      slot->fresh = false;
      // The gain starts from 0, so a voice that becomes audible again ramps up over its first
      // block.
      slot->lastGain = 0.0f;
      slot->lastMasterGain = 0.0f;
      // The sound may have ended inside the fade-out. The fade is already rendered, so the slot is
      // stopped without asking for another.
      if (!slot->active) {
        stopSlot(*slot, false);
      } else if (faded < frames) {
        advanceChannel(*slot, frames - faded);
      }
    }
  }
  ChannelGroup* master = _groups[0];
  mixLevel(master, frames);
  float* block = _levels[0].floats();
  // What follows may write any float of the master block.
  if (_fadeOutFrames > 0 || !master->dsps.empty() || master->volume != 1.0f || master->lastOutputGain != 1.0f) {
    // Marking the whole block makes interleave read all the planes now and makes mixLevel clear
    // them next time; otherwise leftovers of this block could be heard in the next.
    _levelUsed[0] = std::max(_levelUsed[0], static_cast<size_t>(frames) * kSpeakerCount);
  }
  if (_fadeOutFrames > 0) {
    // The fade-outs of the channels stopped since the last block.
    const unsigned n = _dspBufferLength;
    // A block shorter than the buffer takes just the front of the fades. The pending planes lie a
    // full buffer apart and the block's planes `frames` apart, so the two use different offsets.
    const unsigned take = std::min(frames, _fadeOutFrames);
    float* planes = _fadeOuts.floats();
    for (int sp = 0; sp < kSpeakerCount; ++sp) {
      float* plane = block + static_cast<size_t>(sp) * frames;
      float* pending = planes + static_cast<size_t>(sp) * n;
      for (unsigned k = 0; k < take; ++k) plane[k] += pending[k];
      // What is left moves to the front and the tail is cleared, because renderFadeOut adds to
      // these planes from their start. With a buffer of 1024 and a block of 256, 768 frames stay
      // pending.
      std::memmove(pending, pending + take, sizeof(float) * (n - take));
      std::memset(pending + (n - take), 0, sizeof(float) * take);
    }
    _fadeOutFrames -= take;
  }
  if (!master->dsps.empty()) {
    float* in = _output.floats();
    float* spare = _scratchB.floats();
    interleave(block, in, frames, _levelUsed[0]);
    runDsps(master->dsps, in, spare, frames, kSpeakerCount);
    deinterleave(in, block, frames);
  }
  // Applied after the master's units, so they hear the mix before the volume. The ramp is skipped
  // when the gain stays at 1.
  const float end = master->volume;
  const float start = master->lastOutputGain < 0.0f ? end : master->lastOutputGain;
  master->lastOutputGain = end;
  if (start != 1.0f || end != 1.0f) {
    const float step = (end - start) / static_cast<float>(frames);
    for (int sp = 0; sp < kSpeakerCount; ++sp) {
      float* plane = block + static_cast<size_t>(sp) * frames;
      for (unsigned k = 0; k < frames; ++k) plane[k] *= start + step * static_cast<float>(k + 1);
    }
  }
  float* in = _output.floats();
  float* spare = _scratchB.floats();
  // The final mix stays interleaved from here on, which is what both the system's units and the
  // sink take. The sink gets `in` and not _output, as the units may have swapped the two buffers.
  interleave(block, in, frames, _levelUsed[0]);
  runDsps(_systemDsps, in, spare, frames, kSpeakerCount);
  // Without a sink the block goes to a null one, so voices, fades and positions move on in the
  // same way.
  Sink* sink = _sink != nullptr ? _sink : &_nullSink;
  sink->write(in, frames, _rate);
  _mixedFrames += frames;
}

}  // namespace ak
