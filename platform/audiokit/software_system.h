#pragma once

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
// 3. each real channel reads its sound by linear resampling at
//    frequency × (pitches of its group and every parent group) / output rate,
//    runs its DSP units, and adds its input channels into its group's
//    eight speaker planes through its level matrix × volume × group fade;
// 4. groups sum bottom up: children into the parent, then the group's DSP
//    units, then × the group's volume; the master group's result runs the
//    system DSP units and goes to the sink.
// Loop counts: -1 loops forever, 0 plays once, n plays n + 1 times (only for
// a sound or channel in loop-normal mode).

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
  float groupFade = 1.0f;
  float groupFadeTarget = 1.0f;
  bool fresh = true;  // not mixed yet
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

  // Mixes count frames at once (what update does for the elapsed time).
  void mixFrames(uint64_t count);

 private:
  ChannelSlot* find(ChannelId id);
  bool knowsSound(const Sound* sound) const;
  bool knowsGroup(const ChannelGroup* group) const;
  bool knowsSoundGroup(const SoundGroup* group) const;
  bool knowsDsp(const Dsp* dsp) const;
  void stopSlot(ChannelSlot& slot);
  void freeSound(Sound* sound);
  void joinOpeners();
  void defaultMatrix(ChannelSlot& slot);
  bool ensureBuffers();
  void mixBlock(unsigned frames);
  void chooseVoices();
  void renderChannel(ChannelSlot& slot, unsigned frames, float* out);
  void advanceChannel(ChannelSlot& slot, unsigned frames);
  // Mixes a sample's channel into target; false when it ended.
  bool mixSample(ChannelSlot& slot, unsigned frames, float* target, float fadeStart, float fadeEnd);
  bool stepPosition(ChannelSlot& slot, double step);
  void runDsps(const std::vector<Dsp*>& dsps, float*& in, float*& spare, unsigned frames, int channels);
  float* mixGroup(ChannelGroup* group, unsigned frames, int depth);
  // Group buffers hold one plane of the block per speaker; the sink and DSP
  // units take interleaved frames.
  static void interleave(const float* planes, float* frames, unsigned count);
  static void deinterleave(const float* frames, float* planes, unsigned count);
  float pitchOf(const ChannelGroup* group) const;
  ChannelId idOf(size_t index) const;
  int playingInSoundGroup(const SoundGroup* group, const ChannelSlot* except) const;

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
  std::vector<ChannelSlot*> _order;
};

}  // namespace ak
