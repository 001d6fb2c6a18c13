#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "core/object/containers/singleton.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/stat_handle_meta_field.h"
#include "gfx/display/window.h"
#include "platform/audiokit/audio_kit.h"

// The engine's audio context: the one owner of the audio kit's system. It
// routes every allocation of the kit into engine memory pools and every file
// read of the kit through the engine's file layer, and offers the sound
// layer thin operations on kit sounds, channels, groups and DSP units.
//
// Kit objects are opaque pointers; a channel is the kit's 64-bit channel id
// carried in a pointer-sized word (kwChannelHandle), 0 for none. Wrappers
// that return a kit object give null when the kit refuses; wrappers that
// return a value give 0 (or false); none reports the kit's error code.

namespace Audio {

// ---- Enums ----

#define KW_ENUM_AudioSessionCategory(E) \
  E(kDefault, 0) E(kAmbientSound, 1) E(kSoloAmbientSound, 2) E(kMediaPlayback, 3) E(kPlayAndRecord, 4)
#define KW_ENUM_kwDspType(E)                                                                                      \
  E(kUnknown, 0) E(kMixer, 1) E(kOscillator, 2) E(kLowpass, 3) E(kHighpass, 4) E(kEcho, 5) E(kFlange, 6)          \
  E(kDistortion, 7) E(kNormalize, 8) E(kParamEq, 9) E(kPitchShift, 10) E(kChorus, 11) E(kCompressor, 12)          \
  E(kSfxReverb, 13) E(kLowpassSimple, 14) E(kHighpassSimple, 15)
#define KW_ENUM_StreamBufferUnits(E) E(kUnitsBytes, 0) E(kUnitsMs, 1)

#define KW_AUDIO_ENUMERATOR(name, value) name = value,
enum AudioSessionCategory : int { KW_ENUM_AudioSessionCategory(KW_AUDIO_ENUMERATOR) };
enum kwDspType : int { KW_ENUM_kwDspType(KW_AUDIO_ENUMERATOR) };
enum StreamBufferUnits : int { KW_ENUM_StreamBufferUnits(KW_AUDIO_ENUMERATOR) };
#undef KW_AUDIO_ENUMERATOR

Core::kwMetaEnum* getAudioSessionCategoryMetaEnum();
Core::kwMetaEnum* getkwDspTypeMetaEnum();
Core::kwMetaEnum* getStreamBufferUnitsMetaEnum();
// Registers the Audio library's enums and classes.
void kwRegisterAudioClasses();

using kwChannelHandle = void*;
inline kwChannelHandle kwChannelFromKit(ak::ChannelId id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }
inline ak::ChannelId kwChannelToKit(kwChannelHandle channel) { return reinterpret_cast<uintptr_t>(channel); }

// Sound creation flags of createSound.
enum kwSoundCreateFlags : unsigned {
  kSoundCreateLoop = 0x1,
  kSoundCreate3D = 0x2,
  kSoundCreateStream = 0x4,
  kSoundCreateCompressed = 0x8,
  kSoundCreateLinearRolloff = 0x10,
};

// ---- The event system interface: every operation a stub with a fixed result ----

class kwSound;

class kwAudioEventSystemBase : public Core::kwObject {
  KW_CLASS(kwAudioEventSystemBase, Core::kwObject, KW_NO_FIELDS)
 public:
  kwAudioEventSystemBase() = default;
  virtual int open(unsigned /*flags*/) { return 1; }
  virtual void* getSystemObject() { return nullptr; }
  virtual int init(int /*maxChannels*/, unsigned /*flags*/, void* /*driverData*/) { return 1; }
  virtual void close() {}
  virtual void update() {}
  virtual int preloadFSB(const char* /*file*/, int /*index*/, kwSound* /*sound*/) { return 1; }
  virtual int unloadFSB(const char* /*file*/, int /*index*/) { return 1; }
  virtual int load(const char* /*path*/) { return 0; }
  virtual int load(const void* /*data*/, unsigned /*size*/) { return 0; }
  virtual void unload() {}
  virtual void* getProject(const char* /*name*/) { return nullptr; }
  virtual void* getProject(int /*index*/) { return nullptr; }
  virtual int getNumProjects() { return 0; }
  virtual void* getCategory(const char* /*name*/) { return nullptr; }
  virtual void* getCategory(int /*index*/) { return nullptr; }
  virtual int getNumCategories() { return 0; }
  virtual void* getGroup(const char* /*name*/, bool) { return nullptr; }
  virtual void* getEvent(const char* /*name*/, bool, bool) { return nullptr; }
  virtual void* getEvent(unsigned /*index*/, bool, bool) { return nullptr; }
  virtual int getNumEvents() { return 0; }
};

// ---- One kit sound ----

#define KW_FIELDS_kwSound(F)                                   \
  F(_sound, Core::kwRawRefMetaField, Core::kwNotPersistent())  \
  F(_channel, Core::kwRawRefMetaField, Core::kwNotPersistent())

class kwSound : public Core::kwObject {
  KW_CLASS(kwSound, Core::kwObject, KW_FIELDS_kwSound)
 public:
  kwSound() = default;
  // Releases the kit sound (when set); the channel is not touched.
  void userRelease() override;

  // Starts the sound on a free kit channel; 0 on success, 1 on failure.
  int play(bool paused);
  kwChannelHandle getChannel() const { return _channel; }
  // A new kwSound in this one's pool holding the kit sub-sound, or null.
  kwSound* getSubSound(int index);
  unsigned getLengthMs();
  int getNumSubSounds();
  void setSoundGroup(void* soundGroup);
  // 0 ready .. 6 playing; a failed query or a state of 7 or more reads 2.
  int getOpenState();
  // Why a stream's open failed (the kit's result; 0 while it has not).
  int getOpenResult();

  void* _sound = nullptr;  // the kit sound (ak::Sound*)
  kwChannelHandle _channel = nullptr;
};

// ---- The context ----

// The window field names its class once the display library has made its
// meta (the program registers the display first); without the display it
// takes any object, and no empty stand-in meta is made that nothing would
// release.
struct kwRefersToWindow {
  template <class K>
  void apply(K* field) const {
    if (Display::kwWindow::_classMeta != nullptr) field->setMetaObject(&Display::kwWindow::_classMeta, nullptr);
  }
};

#define KW_FIELDS_kwAudioContext(F)                                                                             \
  F(_system, Core::kwRawRefMetaField, Core::kwNotPersistent())                                                  \
  F(_eventSystem, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAudioEventSystemBase>())                       \
  F(_eventSystemCustomFlags, Core::kwUnsignedIntMetaField)                                                      \
  F(_systemCustomFlags, Core::kwUnsignedIntMetaField)                                                           \
  F(_maxChannels, Core::kwIntMetaField, Core::kwDefault(32))                                                    \
  F(_fileBlockSize, Core::kwIntMetaField, Core::kwDefault(2048))                                                \
  F(_softwareChannels, Core::kwIntMetaField, Core::kwDefault(64))                                               \
  F(_streamBufferSize, Core::kwIntMetaField, Core::kwDefault(16384))                                            \
  F(_dspBufferSize, Core::kwIntMetaField, Core::kwDefault(-1))                                                  \
  F(_dspBufferCount, Core::kwIntMetaField, Core::kwDefault(-1))                                                 \
  F(_maxInputChannels, Core::kwIntMetaField, Core::kwDefault(6))                                                \
  F(_mixerSampleRate, Core::kwIntMetaField, Core::kwDefault(-1))                                                \
  F(_streamBufferUnits, Core::kwEnumMetaField, Core::kwEnumOf{&getStreamBufferUnitsMetaEnum})                   \
  F(_usePrologic, Core::kwBoolMetaField)                                                                        \
  F(_useRightHanded, Core::kwBoolMetaField)                                                                     \
  F(_useSoftwareLowpassFilter, Core::kwBoolMetaField)                                                           \
  F(_disablePs3Dts, Core::kwBoolMetaField)                                                                      \
  F(_extraDriverData, Core::kwRawRefMetaField, Core::kwNotPersistent())                                         \
  F(_diskBusy, Core::kwBoolMetaField)                                                                           \
  F(_window, Core::kwObjectRefMetaField, kwRefersToWindow())                                                   \
  F(_useVolatileMemory, Core::kwBoolMetaField)                                                                  \
  F(_volatileMemoryPushCount, Core::kwIntMetaField)                                                             \
  F(_readTimeStat, Core::kwStatHandleMetaField)                                                                 \
  F(_enableEventSystem, Core::kwBoolMetaField)                                                                  \
  F(_hardwareChannels, Core::kwIntMetaField, Core::kwDefault(-1))

class kwAudioContext : public Core::kwTSingleton<kwAudioContext> {
  KW_CLASS_VIA(kwAudioContext, Core::kwSingleton, Core::kwTSingleton<kwAudioContext>, KW_FIELDS_kwAudioContext)
 public:
  explicit kwAudioContext(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void userRelease() override;

  // Virtual operations, in slot order.
  virtual int initializeSystem();
  virtual int initialize();
  virtual void shutdown();

  void update();
  void set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
  void set3DListenerCount(int count);
  kwSound* createSound(kwSound*& out, const char* name, unsigned fileOffset, unsigned length, unsigned flags,
                       int suggestedType);
  void* createDsp(kwDspType type);
  void* createCustomDsp(ak::DspReadCallback read, void* userData);
  void* addSystemDsp(void* dsp);
  void* createChannelGroup(const char* name);
  void* getMasterChannelGroup();
  void* createSoundGroup(const char* name);
  void* getMasterSoundGroup();

  // Static operations on kit objects.
  static void releaseDsp(void* dsp);
  static void setDspBypass(void* dsp, bool bypass);
  static void setDspParameter(void* dsp, int index, float value);
  static float getDspParameter(void* dsp, int index);
  static void stopChannel(kwChannelHandle channel);
  static void setChannelPaused(kwChannelHandle channel, bool paused);
  static bool getChannelPaused(kwChannelHandle channel);
  static void setChannelVolume(kwChannelHandle channel, float volume);
  static float getChannelVolume(kwChannelHandle channel);
  static void setChannelFrequency(kwChannelHandle channel, float hz);
  static float getChannelFrequency(kwChannelHandle channel);
  static void setChannelPriority(kwChannelHandle channel, int priority);
  static void setChannelPositionMs(kwChannelHandle channel, unsigned ms);
  static unsigned getChannelPositionMs(kwChannelHandle channel);
  static void setChannelGroup(kwChannelHandle channel, void* group);
  static void setChannelSpeakerMix(kwChannelHandle channel, float frontLeft, float frontRight, float centre,
                                   float lowFrequency, float backLeft, float backRight, float sideLeft, float sideRight);
  static void setChannelSpeakerLevels(kwChannelHandle channel, int speaker, const float* levels, int count);
  static void getChannelSpeakerLevels(kwChannelHandle channel, int speaker, float* levels, int count);
  static void* addChannelDsp(kwChannelHandle channel, void* dsp);
  static bool isChannelPlaying(kwChannelHandle channel);
  static bool isChannelSoftwareMixed(kwChannelHandle channel);
  static void setChannelLoopCount(kwChannelHandle channel, int count);
  static void setChannelGroupVolume(void* group, float volume);
  static float getChannelGroupVolume(void* group);
  static void setChannelGroupPitch(void* group, float pitch);
  static void addChannelGroupChild(void* parent, void* child);
  static void* addChannelGroupDsp(void* group, void* dsp);
  static void releaseSoundGroup(void* group);
  static void setSoundGroupMaxAudible(void* group, int count);
  static void setSoundGroupMaxAudibleBehavior(void* group, int behavior);
  static void setSoundGroupMuteFadeSpeed(void* group, float seconds);

  // The speaker index the kit is given for an index of the engine.
  static int mapSpeakerIndex(int index);
  // The pool the kit's memory of the given type bits comes from.
  Core::kwMemoryPool* selectMemoryPool(unsigned type) const;
  // The kit's volatile budget (its mixer blocks and stream windows): with
  // _useVolatileMemory, the size of the "AudioVolatile" pool less a
  // sixteenth (the pool's own records), else none (0).
  uint64_t volatileBudget() const;
  // What the reports of a pool that ran short name: the setting that sizes
  // the pool bound to a pool id (the framework names its budgets).
  static void setPoolSettingName(int poolId, const char* setting);
  // "the pool "NAME" (SIZE, the setting SETTING)", or without the setting
  // when none is named.
  static std::string describePool(Core::kwMemoryPool* pool);
  // The kit's result of the call that made initialize or createSound fail
  // last (0 when none did).
  int lastKitResult() const { return _lastKitResult; }

  // The kit calls (memory and files), public for the kit and for tests.
  static void* kitAlloc(unsigned size, unsigned type);
  static void* kitRealloc(void* block, unsigned size, unsigned type);
  static void kitFree(void* block, unsigned type);
  static ak::Result kitFileOpen(const char* name, int unicode, unsigned* size, void** handle, void** userData);
  static ak::Result kitFileClose(void* handle, void* userData);
  static ak::Result kitFileRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData);
  static ak::Result kitFileSeek(void* handle, unsigned position, void* userData);
  static ak::Result customDspCreate(ak::DspState* state);

  // The kit the context drives (the software kit unless a test gives another).
  static ak::Kit* getKit();
  static void setKit(ak::Kit* kit);

  ak::System* kitSystem() const { return static_cast<ak::System*>(_system); }
  static ak::System* currentKitSystem();

  // The volatile-memory section: kit allocations of the section may go to
  // "AudioVolatile". Never below 0.
  void pushVolatileMemory() { _volatileMemoryPushCount.fetch_add(1); }
  void popVolatileMemory();

  void* _system = nullptr;
  kwAudioEventSystemBase* _eventSystem = nullptr;
  unsigned _eventSystemCustomFlags = 0;
  unsigned _systemCustomFlags = 0;
  int _maxChannels = 32;
  int _fileBlockSize = 2048;
  int _softwareChannels = 64;
  int _streamBufferSize = 16384;
  int _dspBufferSize = -1;
  int _dspBufferCount = -1;
  int _maxInputChannels = 6;
  int _mixerSampleRate = -1;
  StreamBufferUnits _streamBufferUnits = kUnitsBytes;
  bool _usePrologic = false;
  bool _useRightHanded = false;
  bool _useSoftwareLowpassFilter = false;
  bool _disablePs3Dts = false;
  void* _extraDriverData = nullptr;
  bool _diskBusy = false;
  Display::kwWindow* _window = nullptr;
  bool _useVolatileMemory = false;
  // Read by the kit's threads (pool choice) while the main thread changes it.
  std::atomic<int> _volatileMemoryPushCount{0};
  int _readTimeStat = 0;  // statistic handle "Audio/ReadTime"
  bool _enableEventSystem = false;
  int _hardwareChannels = -1;

 public:
  // The pools of the five pool ids the kit's memory may take, as the thread
  // that initialised the context sees them: the kit's own threads (stream
  // opening, file reads) have no pool frames of the engine's, so they take
  // their pools from these, as if they had pushed the context's frame.
  static constexpr int kKitPoolIds[] = {Core::kwPoolIdAudio, Core::kwPoolIdAudioVolatile, Core::kwPoolIdTemporary,
                                        Core::kwPoolIdAuxiliary, Core::kwPoolIdVRAM};
  std::atomic<Core::kwMemoryPool*> _kitPools[5] = {};
  std::thread::id _ownerThread;
  Core::kwMemoryPool* poolForId(int id) const;
  void captureKitPools();

 private:
  int _lastKitResult = 0;
  // The disk-busy lock around every file read of the kit.
  static inline std::mutex sDiskLock;
  static inline std::atomic<bool> sDiskBusy{false};
};

static_assert(sizeof(std::atomic<int>) == sizeof(int), "the push count is stored as an int field");

// The iOS context: the audio-session controls.
#define KW_FIELDS_kwQuernAudioContext(F)                                                                          \
  F(_audioSessionCategory, Core::kwStaticMetaField,                                                               \
    Core::kwFieldStep<Core::kwStaticMetaField>{&Core::kwStaticStorage<&kwQuernAudioContext::_audioSessionCategory, \
                                                                      &kwQuernAudioContext::_classMeta,            \
                                                                      Core::kwEnumMetaField, SessionCategoryEnum>}) \
  F(_driverData, Core::kwRawRefMetaField, Core::kwNotPersistent())

class kwQuernAudioContext : public kwAudioContext {
  struct SessionCategoryEnum {
    void apply(Core::kwEnumMetaField* field) const { field->_getMetaEnumFunction = &getAudioSessionCategoryMetaEnum; }
  };
  KW_CLASS(kwQuernAudioContext, kwAudioContext, KW_FIELDS_kwQuernAudioContext)
 public:
  kwQuernAudioContext() = default;
  int initializeSystem() override;
  void shutdown() override;
  virtual bool isOtherAudioPlaying();
  virtual void setDuckOtherAudio(bool duck);
  virtual void setMixWithOtherAudio(bool mix);
  virtual void restoreAudioSession();

  inline static AudioSessionCategory _audioSessionCategory = kSoloAmbientSound;
  void* _driverData = nullptr;
};

// The iOS driver-data block handed to the kit: the session category word,
// then two flag bytes (8 bytes with padding).
struct kwAudioDriverData {
  uint32_t category;
  uint8_t flagA;
  uint8_t flagB;
};

}  // namespace Audio
