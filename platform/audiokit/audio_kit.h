#pragma once

#include <atomic>
#include <cstdint>

// The audio kit: our own small audio library that the engine's audio context
// drives. It offers a system object with its settings, sounds decoded from
// PCM WAV and Ogg Vorbis files (through libsndfile, reading only through the
// file callbacks it was given), channels (real and virtual voices chosen by
// priority), nested channel groups, sound groups with an audible limit, and
// DSP units; a deterministic software mixer advances in `update` by the time
// elapsed on the system's clock into eight speaker channels and hands them
// to an output sink (a null sink counting frames by default, or a WAV file).
//
// Every operation returns a Result (0 success). Objects are plain pointers
// owned by the system; channels are 64-bit ids (slot and generation), so a
// channel that ended or was stolen answers kErrInvalidHandle instead of
// touching another voice.
//
// Threads: every call runs on the thread that owns the system. Non-blocking
// streams open on a kit thread of their own, which calls the file and memory
// callbacks; the sound's open state is atomic and the opener is joined by
// the next update or by the sound's release.

namespace ak {

enum Result : int {
  kOk = 0,
  kErrBadCommand = 1,
  kErrChannelAlloc = 2,
  kErrFormat = 19,
  kErrFileBad = 21,
  kErrFileEof = 22,
  kErrFileNotFound = 23,
  kErrInitialized = 32,
  kErrInvalidHandle = 36,
  kErrInvalidParam = 37,
  kErrMemory = 43,
  kErrNotReady = 46,
  kErrUninitialized = 67,
  kErrVersion = 69,
};

// The kit's version word (major.minor.patch as 0xMMMMmmpp).
constexpr uint32_t kVersion = 0x00044303;

// Memory-type bits handed to the memory callbacks.
enum MemoryType : uint32_t {
  kMemoryNormal = 0x0,
  kMemoryStreamFile = 0x1,    // stream file buffers
  kMemoryStreamDecode = 0x2,  // stream decode buffers
  kMemorySampleData = 0x4,    // decoded sample data
  kMemoryMixerOutput = 0x8,   // mixer output buffers
  kMemorySecondary = 0x100000,
  kMemoryPersistent = 0x200000,
  kMemoryPhysical = 0x400000,
  kMemoryTemporary = 0x800000,
};

using AllocCallback = void* (*)(unsigned size, unsigned type);
using ReallocCallback = void* (*)(void* block, unsigned size, unsigned type);
using FreeCallback = void (*)(void* block, unsigned type);

using FileOpenCallback = Result (*)(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
using FileCloseCallback = Result (*)(void* handle, void* userData);
using FileReadCallback = Result (*)(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData);
using FileSeekCallback = Result (*)(void* handle, unsigned position, void* userData);
using FileAsyncCallback = Result (*)(void* info, void* userData);

// Sound and channel mode bits.
enum Mode : uint32_t {
  kModeLoopOff = 0x1,
  kModeLoopNormal = 0x2,
  kModeLoopBidi = 0x4,
  kMode2D = 0x8,
  kMode3D = 0x10,
  kModeHardware = 0x20,
  kModeSoftware = 0x40,
  kModeCreateStream = 0x80,
  kModeCreateSample = 0x100,
  kModeCreateCompressedSample = 0x200,
  // A stream whose samples its creator hands in as it makes them (the name
  // is only a label; CreateSoundInfo gives the channels, the rate and in
  // decodebuffersize the frames it holds). It plays silence while it runs
  // short and ends once its creator has ended it and it has played out.
  kModeCallerFed = 0x400,
  kModeNonBlocking = 0x10000,
  kMode3DLinearRolloff = 0x200000,
  kModeLowMemory = 0x08000000,
};

// Init flags of System::init.
enum InitFlags : uint32_t {
  kInitRightHanded3D = 0x2,
  kInitSoftwareLowpass = 0x10,
  kInitDisableDts = 0x10000000,
};

enum TimeUnit : uint32_t { kTimeUnitMs = 1, kTimeUnitPcm = 2, kTimeUnitPcmBytes = 4, kTimeUnitRawBytes = 8 };

enum OpenState : int {
  kOpenReady = 0,
  kOpenLoading = 1,
  kOpenError = 2,
  kOpenConnecting = 3,
  kOpenBuffering = 4,
  kOpenSeeking = 5,
  kOpenPlaying = 6,
};

// Output speakers, in the order of the interleaved eight-channel output.
enum Speaker : int {
  kSpeakerFrontLeft = 0,
  kSpeakerFrontRight = 1,
  kSpeakerFrontCenter = 2,
  kSpeakerLowFrequency = 3,
  kSpeakerBackLeft = 4,
  kSpeakerBackRight = 5,
  kSpeakerSideLeft = 6,
  kSpeakerSideRight = 7,
  kSpeakerCount = 8,
  kSpeakerNull = 0xFFFF,
};

// The speaker mode the mixer folds to stereo in (setSpeakerMode); every
// other mode mixes the eight speakers.
constexpr int kSpeakerModeStereo = 2;

constexpr int kMaxInputChannels = 16;
constexpr int kDspParameterCount = 16;

enum SoundGroupBehavior : int { kSoundGroupFail = 0, kSoundGroupMute = 1, kSoundGroupStealLowest = 2 };

// Built-in DSP types the kit knows (the others are refused).
enum DspType : int {
  kDspUnknown = 0,
  kDspMixer = 1,
  kDspOscillator = 2,
  kDspLowpass = 3,
  kDspItLowpass = 4,
  kDspHighpass = 5,
  kDspEcho = 6,
  kDspFlange = 7,
  kDspDistortion = 8,
  kDspNormalize = 9,
  kDspParamEq = 10,
  kDspPitchShift = 11,
  kDspChorus = 12,
  kDspCompressor = 16,
  kDspLowpassSimple = 18,
  kDspHighpassSimple = 22,
};

class Sound;
class ChannelGroup;
class SoundGroup;
class Dsp;
class Connection;
using ChannelId = uint64_t;  // 0 is no channel
constexpr int kChannelFree = -1;

// The state a DSP callback sees: the unit and the plug-in data word.
struct DspState {
  Dsp* instance = nullptr;
  void* plugindata = nullptr;
};
// The user data of the unit's description (what a create callback copies
// into the plug-in data word).
void* dspStateUserData(const DspState* state);
using DspCreateCallback = Result (*)(DspState* state);
using DspReleaseCallback = Result (*)(DspState* state);
// Reads length frames of in (inChannels interleaved) and writes out
// (outChannels interleaved).
using DspReadCallback = Result (*)(DspState* state, float* in, float* out, unsigned length, int inChannels, int outChannels);

struct DspDescription {
  char name[32] = {};
  unsigned version = 0;
  int channels = 0;
  DspCreateCallback create = nullptr;
  DspReleaseCallback release = nullptr;
  DspReadCallback read = nullptr;
  void* userdata = nullptr;
};

// Sound creation details (the record size must be sizeof(CreateSoundInfo)).
struct CreateSoundInfo {
  int cbsize = 0;
  unsigned length = 0;      // bytes of the file to use; 0 to its end
  unsigned fileoffset = 0;  // first byte of the sound inside the file
  int numchannels = 0;
  int defaultfrequency = 0;
  int format = 0;
  unsigned decodebuffersize = 0;
  int initialsubsound = 0;
  int numsubsounds = 0;
  int* inclusionlist = nullptr;
  int inclusionlistnum = 0;
  void* pcmreadcallback = nullptr;
  void* pcmsetposcallback = nullptr;
  void* nonblockcallback = nullptr;
  const char* dlsname = nullptr;
  const char* encryptionkey = nullptr;
  int maxpolyphony = 0;
  void* userdata = nullptr;
  int suggestedsoundtype = 0;
  void* useropen = nullptr;
  void* userclose = nullptr;
  void* userread = nullptr;
  void* userseek = nullptr;
  void* userasyncread = nullptr;
  void* userasynccancel = nullptr;
  int speakermap = 0;
  void* initialsoundgroup = nullptr;
  unsigned initialseekposition = 0;
  int initialseekpostype = 0;
};

// The clock the mixer advances on, in seconds.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double seconds() = 0;
};

// Where mixed audio goes: frames of kSpeakerCount interleaved floats.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const float* frames, unsigned count, int rate) = 0;
};

// The default sink: counts the frames it is given.
class NullSink : public Sink {
 public:
  void write(const float*, unsigned count, int) override { _frames += count; }
  uint64_t frames() const { return _frames; }

 private:
  uint64_t _frames = 0;
};

// The system object. Every operation is virtual so that a test can stand a
// recording system in front of the software one.
class System {
 public:
  virtual ~System() = default;
  virtual Result release() = 0;

  // Settings before init.
  virtual Result getVersion(unsigned* version) = 0;
  virtual Result setAdvancedOption(unsigned word) = 0;  // the option word
  virtual Result getAdvancedOption(unsigned* word) = 0;
  virtual Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek,
                               FileAsyncCallback asyncRead, FileAsyncCallback asyncCancel, int blockAlign) = 0;
  virtual Result setSoftwareChannels(int count) = 0;
  virtual Result getSoftwareChannels(int* count) = 0;
  virtual Result setHardwareChannels(int count) = 0;
  virtual Result setStreamBufferSize(unsigned size, unsigned unit) = 0;
  virtual Result getStreamBufferSize(unsigned* size, unsigned* unit) = 0;
  virtual Result getDSPBufferSize(unsigned* length, int* count) = 0;
  virtual Result setDSPBufferSize(unsigned length, int count) = 0;
  virtual Result setSpeakerMode(int mode) = 0;
  virtual Result getSpeakerMode(int* mode) = 0;
  virtual Result getSoftwareFormat(int* rate, int* format, int* outputChannels, int* maxInputChannels, int* resampler,
                                   int* bits) = 0;
  virtual Result setSoftwareFormat(int rate, int format, int outputChannels, int maxInputChannels, int resampler) = 0;
  virtual Result init(int maxChannels, unsigned flags, void* extraDriverData) = 0;

  // Running.
  virtual Result update() = 0;
  virtual Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) = 0;
  virtual Result set3DNumListeners(int count) = 0;
  virtual Result createSound(const char* name, unsigned mode, CreateSoundInfo* info, Sound** sound) = 0;
  virtual Result playSound(int channelIndex, Sound* sound, bool paused, ChannelId* channel) = 0;
  virtual Result createDSPByType(int type, Dsp** dsp) = 0;
  virtual Result createDSP(const DspDescription* description, Dsp** dsp) = 0;
  virtual Result addDSP(Dsp* dsp, Connection** connection) = 0;
  virtual Result createChannelGroup(const char* name, ChannelGroup** group) = 0;
  virtual Result getMasterChannelGroup(ChannelGroup** group) = 0;
  virtual Result createSoundGroup(const char* name, SoundGroup** group) = 0;
  virtual Result getMasterSoundGroup(SoundGroup** group) = 0;
  virtual Result getChannelsPlaying(int* count) = 0;

  // Audio-session calls of the handheld output: here there is never other
  // audio, and the switches only record their value.
  virtual Result isOtherAudioPlaying(bool* playing) = 0;
  virtual Result setDuckOtherAudio(bool duck) = 0;
  virtual Result setMixWithOtherAudio(bool mix) = 0;
  virtual Result restoreAudioSession() = 0;

  // Sounds.
  virtual Result soundRelease(Sound* sound) = 0;
  // Hands frames × channels interleaved samples to a caller-fed stream;
  // `taken` gets the frames that fitted (the rest is dropped).
  virtual Result soundFeed(Sound* sound, const int16_t* samples, unsigned frames, unsigned* taken) = 0;
  // No more samples come: the stream ends once what it holds has played.
  virtual Result soundFeedEnd(Sound* sound) = 0;
  virtual Result soundGetSubSound(Sound* sound, int index, Sound** subSound) = 0;
  virtual Result soundGetNumSubSounds(Sound* sound, int* count) = 0;
  virtual Result soundGetLength(Sound* sound, unsigned* length, unsigned unit) = 0;
  virtual Result soundSetSoundGroup(Sound* sound, SoundGroup* group) = 0;
  virtual Result soundGetOpenState(Sound* sound, int* state, unsigned* percentBuffered, bool* starving) = 0;
  virtual Result soundGetDefaults(Sound* sound, float* frequency, int* priority) = 0;

  // Channels.
  virtual Result channelStop(ChannelId channel) = 0;
  virtual Result channelSetPaused(ChannelId channel, bool paused) = 0;
  virtual Result channelGetPaused(ChannelId channel, bool* paused) = 0;
  virtual Result channelSetVolume(ChannelId channel, float volume) = 0;
  virtual Result channelGetVolume(ChannelId channel, float* volume) = 0;
  virtual Result channelSetFrequency(ChannelId channel, float frequency) = 0;
  virtual Result channelGetFrequency(ChannelId channel, float* frequency) = 0;
  virtual Result channelSetPriority(ChannelId channel, int priority) = 0;
  virtual Result channelSetPosition(ChannelId channel, unsigned position, unsigned unit) = 0;
  virtual Result channelGetPosition(ChannelId channel, unsigned* position, unsigned unit) = 0;
  virtual Result channelSetChannelGroup(ChannelId channel, ChannelGroup* group) = 0;
  virtual Result channelSetSpeakerMix(ChannelId channel, const float levels[kSpeakerCount]) = 0;
  virtual Result channelSetSpeakerLevels(ChannelId channel, int speaker, const float* levels, int count) = 0;
  virtual Result channelGetSpeakerLevels(ChannelId channel, int speaker, float* levels, int count) = 0;
  virtual Result channelAddDSP(ChannelId channel, Dsp* dsp, Connection** connection) = 0;
  virtual Result channelIsPlaying(ChannelId channel, bool* playing) = 0;
  virtual Result channelIsVirtual(ChannelId channel, bool* isVirtual) = 0;
  virtual Result channelGetMode(ChannelId channel, unsigned* mode) = 0;
  virtual Result channelSetLoopCount(ChannelId channel, int count) = 0;

  // Channel groups.
  virtual Result channelGroupSetVolume(ChannelGroup* group, float volume) = 0;
  virtual Result channelGroupGetVolume(ChannelGroup* group, float* volume) = 0;
  virtual Result channelGroupSetPitch(ChannelGroup* group, float pitch) = 0;
  virtual Result channelGroupGetPitch(ChannelGroup* group, float* pitch) = 0;
  virtual Result channelGroupAddGroup(ChannelGroup* parent, ChannelGroup* child) = 0;
  virtual Result channelGroupAddDSP(ChannelGroup* group, Dsp* dsp, Connection** connection) = 0;

  // Sound groups.
  virtual Result soundGroupRelease(SoundGroup* group) = 0;
  virtual Result soundGroupSetMaxAudible(SoundGroup* group, int count) = 0;
  virtual Result soundGroupGetMaxAudible(SoundGroup* group, int* count) = 0;
  virtual Result soundGroupSetMaxAudibleBehavior(SoundGroup* group, int behavior) = 0;
  virtual Result soundGroupGetMaxAudibleBehavior(SoundGroup* group, int* behavior) = 0;
  virtual Result soundGroupSetMuteFadeSpeed(SoundGroup* group, float seconds) = 0;

  // DSP units.
  virtual Result dspRelease(Dsp* dsp) = 0;
  virtual Result dspSetBypass(Dsp* dsp, bool bypass) = 0;
  virtual Result dspGetBypass(Dsp* dsp, bool* bypass) = 0;
  virtual Result dspSetParameter(Dsp* dsp, int index, float value) = 0;
  virtual Result dspGetParameter(Dsp* dsp, int index, float* value) = 0;
  virtual Result dspGetType(Dsp* dsp, int* type) = 0;
  virtual Result dspGetUserData(Dsp* dsp, void** userData) = 0;

  // Of this kit only: the mixer's clock and sink (neither is owned; null
  // restores the default).
  virtual void setClock(Clock* clock) = 0;
  virtual void setSink(Sink* sink) = 0;
  virtual uint64_t getMixedFrames() = 0;
  // Of this kit only: the bytes of volatile memory (the memory types
  // kMemoryMixerOutput and kMemoryStreamDecode: the mixer's blocks and the
  // streams' windows) the system may hold at once; 0, the default, sets no
  // limit. Before init. A stream that finds less room takes a smaller
  // window; one that finds too little for the least window fails to open
  // with kErrMemory; init fails with kErrMemory when the mixer's blocks do
  // not fit.
  virtual Result setVolatileBudget(uint64_t bytes) = 0;
  virtual Result getVolatileUse(uint64_t* held, uint64_t* budget) = 0;
  // Why a stream's open failed (kOk while it has not).
  virtual Result soundGetOpenResult(Sound* sound, Result* result) = 0;
};

// The process-wide entry points: the memory callbacks (before any system is
// created; the type mask selects which allocations they see), system
// creation and the debug-log level.
class Kit {
 public:
  virtual ~Kit() = default;
  virtual Result memoryInitialize(void* poolMemory, int poolLength, AllocCallback alloc, ReallocCallback realloc,
                                  FreeCallback free, unsigned typeMask);
  virtual Result systemCreate(System** system);
  virtual Result debugSetLevel(unsigned level);
};

// The kit the engine uses unless a test installs another.
Kit* defaultKit();

// Kit memory: through the installed callbacks when the type passes their
// mask, else the C heap. Sizes are bytes; null when refused.
void* kitAllocate(size_t size, unsigned type);
void kitFree(void* block, unsigned type);

// The WAV sink, written through libsndfile: the eight speaker channels as
// 32-bit float, or folded down to stereo as 16-bit PCM. The fold keeps each
// speaker's power: front left, back left and side left go to the left
// channel, their right-hand twins to the right, the centre and the low
// frequency to both at 0.7071 (each speaker's two weights square to 1);
// the result is clipped to full scale. A system in stereo speaker mode
// hands it front left and right only (folded by power per channel), which
// pass unchanged.
//
// The file is made at the first block written (the mixer's rate is known
// then); a sink that was given nothing still writes a valid WAV, of no
// frames, at `rate`. A write or the close that fails is kept (failed,
// error); nothing more is written after a failed write.
class WavSink : public Sink {
 public:
  enum Format { kEightChannelFloat, kStereoPcm16 };
  explicit WavSink(const char* path, Format format = kEightChannelFloat, int rate = 48000);
  ~WavSink() override;
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;
  bool isOpen() const { return _file != nullptr; }
  void write(const float* frames, unsigned count, int rate) override;
  // Finishes the file; false when it, or a write before it, failed.
  bool close();
  bool failed() const { return _error[0] != '\0'; }
  // Why it failed ("" when it did not).
  const char* error() const { return _error; }
  uint64_t framesWritten() const { return _frames; }

 private:
  bool open(int rate);
  void fail(const char* what);

  char _pathCopy[512] = {};
  void* _file = nullptr;
  int _rate = 0;
  int _emptyRate = 48000;
  bool _closed = false;
  uint64_t _frames = 0;
  char _error[256] = {};
  Format _format = kEightChannelFloat;
};

}  // namespace ak
