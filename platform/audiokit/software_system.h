#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/audiokit/kit_objects.h"

// The kit's system: settings, objects and the software mixer.
//
// The mixer renders blocks of the DSP buffer length. Each block:
// 1. voices: the playing, unpaused channels ordered by priority (0 most
//    important), then by volume (louder first), then by age (older first);
//    the first `softwareChannels` are real, the others virtual (they advance
//    but are not heard);
// 2. sound groups in mute behaviour rank their channels the same way: those
//    past the audible limit fade to silence at the group's fade speed, and
//    fade back when they rise into the limit;
// 3. groups route: a group with custom DSP units (and the master group) has
//    a sub-mix block of its own, one block per level of nesting of such
//    groups, so the memory grows with that depth, never with the count of
//    groups; every other group passes its channels on to the nearest such
//    group above it, its volume folded into their gain (built-in units
//    pass audio through and need no block);
// 4. each real channel reads its sound by linear resampling, at a step of
//    frequency × (pitches of its group and every parent group), at most 16
//    source frames per output frame, and adds its input channels into its
//    block's eight speaker planes through its level matrix × volume × group
//    volumes × group fade; the gain moves linearly across the block from
//    the last block's value, so fades are smooth;
// 5. blocks sum bottom up: a sub-mix runs its group's DSP units and goes
//    into its parent's block × the group's volume (moving across the block
//    as well); the master block (with the fade-outs of channels stopped
//    since the last block) × the master volume runs the system DSP units
//    and goes to the sink.
// A stop of a channel that was heard fades it out across the next block
// instead of cutting it (its voice is free at once). In stereo speaker mode
// (2) each channel's eight speaker levels fold into front left and right by
// power, so that the stereo image is as loud as the eight speakers were,
// wherever the sound sits; the other planes stay silent.
// Loop counts: -1 loops forever, 0 plays once, n plays n + 1 times (only for
// a sound or channel in loop-normal mode); a position past the end wraps
// with one modulo however far it went.
//
// Non-blocking streams open on kit threads, one at a time in the order they
// were created; the open state a caller sees changes at the first update
// after an opener ended, so every run sees a stream ready at the same point.

namespace ak {

struct ChannelSlot {
  uint32_t generation = 1;
  bool active = false;
  Sound* sound = nullptr;
  double position = 0.0;  // source frames
  float frequency = 0.0f;
  float volume = 1.0f;
  bool paused = false;
  int priority = 128;
  int loopCount = 0;
  unsigned mode = 0;
  ChannelGroup* group = nullptr;
  // matrix[speaker][input]
  float matrix[kSpeakerCount][kMaxInputChannels] = {};
  std::vector<Dsp*> dsps;
  uint64_t startOrder = 0;
  bool isVirtual = false;
  bool wentVirtual = false;  // heard in the last block, virtual in this one
  float groupFade = 1.0f;
  float groupFadeTarget = 1.0f;
  float fadeStart = 1.0f;  // the group fade at the start of the block being mixed
  bool fresh = true;  // not mixed yet
  float lastGain = 0.0f;        // volume × group volumes to its block, at the end of the last block
  float lastMasterGain = 0.0f;  // the same to the master block (for its fade-out)
};


class SoftwareSystem : public System {
 public:
  SoftwareSystem();
  ~SoftwareSystem() override;
  Result release() override;

  Result getVersion(unsigned* version) override;
  Result setAdvancedOption(unsigned word) override;
  Result getAdvancedOption(unsigned* word) override;
  Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek,
                       FileAsyncCallback asyncRead, FileAsyncCallback asyncCancel, int blockAlign) override;
  Result setSoftwareChannels(int count) override;
  Result getSoftwareChannels(int* count) override;
  Result setHardwareChannels(int count) override;
  Result setStreamBufferSize(unsigned size, unsigned unit) override;
  Result getStreamBufferSize(unsigned* size, unsigned* unit) override;
  Result getDSPBufferSize(unsigned* length, int* count) override;
  Result setDSPBufferSize(unsigned length, int count) override;
  Result setSpeakerMode(int mode) override;
  Result getSpeakerMode(int* mode) override;
  Result getSoftwareFormat(int* rate, int* format, int* outputChannels, int* maxInputChannels, int* resampler,
                           int* bits) override;
  Result setSoftwareFormat(int rate, int format, int outputChannels, int maxInputChannels, int resampler) override;
  Result init(int maxChannels, unsigned flags, void* extraDriverData) override;

  Result update() override;
  Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) override;
  Result set3DNumListeners(int count) override;
  Result createSound(const char* name, unsigned mode, CreateSoundInfo* info, Sound** sound) override;
  Result playSound(int channelIndex, Sound* sound, bool paused, ChannelId* channel) override;
  Result createDSPByType(int type, Dsp** dsp) override;
  Result createDSP(const DspDescription* description, Dsp** dsp) override;
  Result addDSP(Dsp* dsp, Connection** connection) override;
  Result createChannelGroup(const char* name, ChannelGroup** group) override;
  Result getMasterChannelGroup(ChannelGroup** group) override;
  Result createSoundGroup(const char* name, SoundGroup** group) override;
  Result getMasterSoundGroup(SoundGroup** group) override;
  Result getChannelsPlaying(int* count) override;

  Result isOtherAudioPlaying(bool* playing) override;
  Result setDuckOtherAudio(bool duck) override;
  Result setMixWithOtherAudio(bool mix) override;
  Result restoreAudioSession() override;

  Result soundRelease(Sound* sound) override;
  Result soundFeed(Sound* sound, const int16_t* samples, unsigned frames, unsigned* taken) override;
  Result soundFeedEnd(Sound* sound) override;
  Result soundGetSubSound(Sound* sound, int index, Sound** subSound) override;
  Result soundGetNumSubSounds(Sound* sound, int* count) override;
  Result soundGetLength(Sound* sound, unsigned* length, unsigned unit) override;
  Result soundSetSoundGroup(Sound* sound, SoundGroup* group) override;
  Result soundGetOpenState(Sound* sound, int* state, unsigned* percentBuffered, bool* starving) override;
  Result soundGetDefaults(Sound* sound, float* frequency, int* priority) override;

  Result channelStop(ChannelId channel) override;
  Result channelSetPaused(ChannelId channel, bool paused) override;
  Result channelGetPaused(ChannelId channel, bool* paused) override;
  Result channelSetVolume(ChannelId channel, float volume) override;
  Result channelGetVolume(ChannelId channel, float* volume) override;
  Result channelSetFrequency(ChannelId channel, float frequency) override;
  Result channelGetFrequency(ChannelId channel, float* frequency) override;
  Result channelSetPriority(ChannelId channel, int priority) override;
  Result channelSetPosition(ChannelId channel, unsigned position, unsigned unit) override;
  Result channelGetPosition(ChannelId channel, unsigned* position, unsigned unit) override;
  Result channelSetChannelGroup(ChannelId channel, ChannelGroup* group) override;
  Result channelSetSpeakerMix(ChannelId channel, const float levels[kSpeakerCount]) override;
  Result channelSetSpeakerLevels(ChannelId channel, int speaker, const float* levels, int count) override;
  Result channelGetSpeakerLevels(ChannelId channel, int speaker, float* levels, int count) override;
  Result channelAddDSP(ChannelId channel, Dsp* dsp, Connection** connection) override;
  Result channelIsPlaying(ChannelId channel, bool* playing) override;
  Result channelIsVirtual(ChannelId channel, bool* isVirtual) override;
  Result channelGetMode(ChannelId channel, unsigned* mode) override;
  Result channelSetLoopCount(ChannelId channel, int count) override;

  Result channelGroupSetVolume(ChannelGroup* group, float volume) override;
  Result channelGroupGetVolume(ChannelGroup* group, float* volume) override;
  Result channelGroupSetPitch(ChannelGroup* group, float pitch) override;
  Result channelGroupGetPitch(ChannelGroup* group, float* pitch) override;
  Result channelGroupAddGroup(ChannelGroup* parent, ChannelGroup* child) override;
  Result channelGroupAddDSP(ChannelGroup* group, Dsp* dsp, Connection** connection) override;

  Result soundGroupRelease(SoundGroup* group) override;
  Result soundGroupSetMaxAudible(SoundGroup* group, int count) override;
  Result soundGroupGetMaxAudible(SoundGroup* group, int* count) override;
  Result soundGroupSetMaxAudibleBehavior(SoundGroup* group, int behavior) override;
  Result soundGroupGetMaxAudibleBehavior(SoundGroup* group, int* behavior) override;
  Result soundGroupSetMuteFadeSpeed(SoundGroup* group, float seconds) override;

  Result dspRelease(Dsp* dsp) override;
  Result dspSetBypass(Dsp* dsp, bool bypass) override;
  Result dspGetBypass(Dsp* dsp, bool* bypass) override;
  Result dspSetParameter(Dsp* dsp, int index, float value) override;
  Result dspGetParameter(Dsp* dsp, int index, float* value) override;
  Result dspGetType(Dsp* dsp, int* type) override;
  Result dspGetUserData(Dsp* dsp, void** userData) override;

  void setClock(Clock* clock) override { _clock = clock; }
  void setSink(Sink* sink) override { _sink = sink; }
  uint64_t getMixedFrames() override { return _mixedFrames; }
  Result setVolatileBudget(uint64_t bytes) override;
  Result getVolatileUse(uint64_t* held, uint64_t* budget) override;
  Result soundGetOpenResult(Sound* sound, Result* result) override;

  // Mixes count frames at once (what update does for the elapsed time).
  void mixFrames(uint64_t count);

 private:
  ChannelSlot* find(ChannelId id);
  bool knowsSound(const Sound* sound) const;
  bool knowsGroup(const ChannelGroup* group) const;
  bool knowsSoundGroup(const SoundGroup* group) const;
  bool knowsDsp(const Dsp* dsp) const;
  // Frees the voice; one that was heard fades out across the next block.
  void stopSlot(ChannelSlot& slot, bool fadeOut = false);
  void freeSound(Sound* sound);
  void joinOpeners();
  void defaultMatrix(ChannelSlot& slot);
  bool ensureBuffers();
  // The sub-mix blocks the group tree needs (one per level of groups with
  // custom DSP units); false when the budget or the memory refuses.
  bool ensureLevels();
  int levelsNeeded() const;
  void routeGroups();
  void mixBlock(unsigned frames);
  void mixLevel(ChannelGroup* group, unsigned frames);
  // Adds the channel into target (a block of frames × 8 floats, planar);
  // used grows to cover every float it wrote.
  void mixChannel(ChannelSlot& slot, unsigned frames, float* target, size_t& used);
  void chooseVoices();
  void renderChannel(ChannelSlot& slot, unsigned frames, float* out);
  // A block of the voice fading from its last gain to silence into the
  // master's fade-out block (a stop, or a voice going virtual); the frames
  // it rendered (and moved the voice on by), 0 for a voice not heard.
  unsigned renderFadeOut(ChannelSlot& slot);
  void advanceChannel(ChannelSlot& slot, unsigned frames);
  // Source frames per output frame: frequency × the group path's pitch, at
  // most 16.
  double stepOf(const ChannelSlot& slot) const;
  // The level matrix the mixer uses (folded to stereo in stereo mode).
  const float (*mixMatrix(const ChannelSlot& slot, float (&folded)[kSpeakerCount][kMaxInputChannels]) const)[kMaxInputChannels];
  // Mixes a sample's channel into target; false when it ended. The gain
  // moves from gainStart to gainEnd across the block, the fade from
  // fadeStart to fadeEnd.
  bool mixSample(ChannelSlot& slot, unsigned frames, float* target, float gainStart, float gainEnd, float fadeStart,
                 float fadeEnd, size_t& used);
  bool stepPosition(ChannelSlot& slot, double step);
  void runDsps(const std::vector<Dsp*>& dsps, float*& in, float*& spare, unsigned frames, int channels);
  static bool hasCustomDsp(const ChannelGroup* group);
  // Group buffers hold one plane of the block per speaker; the sink and DSP
  // units take interleaved frames.
  // used: how many leading floats of planes may be other than zero.
  static void interleave(const float* planes, float* frames, unsigned count, size_t used);
  static void deinterleave(const float* frames, float* planes, unsigned count);
  ChannelId idOf(size_t index) const;
  int playingInSoundGroup(const SoundGroup* group, const ChannelSlot* except) const;
  bool allocateVolatile(KitBlock& block, size_t floats);
  void releaseVolatile(KitBlock& block);

  bool _initialized = false;
  unsigned _option = 0;
  FileSystem _fs;
  int _softwareChannels = 64;
  int _hardwareChannels = 0;
  unsigned _streamBufferSize = 16384;
  unsigned _streamBufferUnit = kTimeUnitRawBytes;
  unsigned _dspBufferLength = 1024;
  int _dspBufferCount = 4;
  int _speakerMode = 3;
  int _rate = 44100;
  int _format = 2;
  int _maxInputChannels = 6;
  int _resampler = 1;
  unsigned _initFlags = 0;
  void* _driverData = nullptr;
  float _dopplerScale = 1.0f, _distanceFactor = 1.0f, _rolloffScale = 1.0f;
  int _listeners = 1;
  bool _duckOthers = false, _mixWithOthers = false;

  std::vector<ChannelSlot> _channels;
  uint64_t _startCounter = 0;
  std::vector<Sound*> _sounds;
  std::vector<ChannelGroup*> _groups;  // [0] is the master group
  std::vector<SoundGroup*> _soundGroups;  // [0] is the master sound group
  std::vector<Dsp*> _dsps;
  std::vector<Dsp*> _systemDsps;
  std::vector<Connection*> _connections;

  Clock* _clock = nullptr;
  Sink* _sink = nullptr;
  NullSink _nullSink;
  bool _clockStarted = false;
  double _clockStart = 0.0;
  uint64_t _mixedFrames = 0;
  uint64_t _clockFrames = 0;  // frames the clock has asked for

  KitBlock _output;   // eight channels of one block
  KitBlock _scratchA;  // channel input, kMaxInputChannels of one block
  KitBlock _scratchB;
  KitBlock _fadeOuts;  // eight planes of one block: the fade-outs of stopped channels
  unsigned _fadeOutFrames = 0;  // of it still to be mixed
  std::vector<KitBlock> _levels;  // sub-mix blocks by level, [0] the master group's
  // By level: how many leading floats of the block may be other than zero
  // (every float past them is zero), so that a block is cleared only as
  // far as its last use wrote (in stereo mode only the front planes).
  std::vector<size_t> _levelUsed;
  std::vector<ChannelSlot*> _order;
  VolatileBudget _volatile;
  // Stream openers take turns in the order of their tickets.
  std::mutex _openMutex;
  std::condition_variable _openTurn;
  uint64_t _openTickets = 0;
  uint64_t _openServing = 0;
};

}  // namespace ak
