/*
 * Keeps the state of playing sounds and changes it over time. The tuning, instance and
 * interpolator classes each pair a KW_FIELDS list, which reflection reads, with C++ members of the
 * same names, so the two must be edited together. CSoundInterpolator owns the running
 * interpolators: addInterpolator starts or replaces one, update turns the clock into a capped
 * step, and advance applies that step and retires those that are done. Volume and delay
 * interpolators act on a CSoundInstance through handles, while the channel group and DSP ones use
 * uncounted pointers. An instance's audible level is a product of separate factors, so a fade,
 * ducking and 3D attenuation can change independently.
 */
#pragma once

#include <cstdint>

#include "audio/sound/sound_data.h"
#include "core/object/containers/hash_tables.h"
#include "core/utils/random_state.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"

// The sound layer's run-time data: the global tuning object, sound
// instances, the interpolators that run fades and delays, their containers
// and the layer's random draws.

class CSoundInstance;
class CSoundBaseInterpolator;

// ---- Random draws of the layer's generator ----

// Integer draw: seed × 16807 (mod 2^32), the new seed rotated right by 12.
uint32_t kwSoundRandomInt(Utils::kwRandomState& rng);
// A draw modulo n; 0 without advancing the seed for n below 2.
uint32_t kwSoundRandomIntModulo(Utils::kwRandomState& rng, uint32_t n);
// Float draw: the cached float - 1 (0 for the first draw), then the seed
// advances and the cached float becomes 1.mantissa of its low 23 bits.
float kwSoundRandomFloat(Utils::kwRandomState& rng);

// ---- Global tuning ----

#define KW_FIELDS_CSoundSystemDataConfig(F)                                                         \
  F(_duckingMaxRateOfChange, Core::kwFloatMetaField, Core::kwDefault(0.2f))                         \
  F(_duckingMaxChange, Core::kwFloatMetaField, Core::kwDefault(0.4f))                               \
  F(_duckingIdealAsymptoticApproach, Core::kwFloatMetaField, Core::kwDefault(0.666f))               \
  F(_soundSpread, Core::kwFloatMetaField, Core::kwDefault(70.0f))                                   \
  F(_minSpatializationRadius, Core::kwFloatMetaField, Core::kwDefault(60.0f))                       \
  F(_maxSpatializationRadius, Core::kwFloatMetaField, Core::kwDefault(120.0f))                      \
  F(_ellipticalListenerInterpolationWideFactor, Core::kwFloatMetaField, Core::kwDefault(2.0f))      \
  F(_angularAttenuationInnerAngle, Core::kwFloatMetaField, Core::kwDefault(22.5f))                  \
  F(_angularAttenuationOuterAngle, Core::kwFloatMetaField, Core::kwDefault(90.0f))                  \
  F(_angularAttenuation, Core::kwFloatMetaField, Core::kwDefault(1.0f))                             \
  F(_loudnessFactor, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                 \
  F(_soundRangeShutoffScale, Core::kwFloatMetaField, Core::kwDefault(1.5f))                         \
  F(_pauseFadeIn, Core::kwFloatMetaField, Core::kwDefault(0.2f))                                    \
  F(_dspOverrideFade, Core::kwFloatMetaField, Core::kwDefault(2.0f))                                \
  F(_permanentAudioBanks, Core::kwObjectRefMetaField, Core::kwRefersTo<CAudioArchiveList>())        \
  F(_rearSpeakersAttenuation, Core::kwFloatMetaField, Core::kwDefault(0.5f))                        \
  F(_channelCount, Core::kwIntMetaField, Core::kwDefault(128))                                      \
  F(_defaultAudioArchiveCount, Core::kwIntMetaField, Core::kwDefault(32))                           \
  F(_specificAudioArchiveCount, Core::kwIntMetaField, Core::kwDefault(128))                         \
  F(_soundInstanceCount, Core::kwIntMetaField, Core::kwDefault(128))                                \
  F(_channelGroupCount, Core::kwIntMetaField, Core::kwDefault(128))                                 \
  F(_soundGroupCount, Core::kwIntMetaField, Core::kwDefault(128))                                   \
  F(_streamBufferLength, Core::kwFloatMetaField, Core::kwDefault(2.0f))                             \
  F(_minEdcSyncPitch, Core::kwFloatMetaField, Core::kwDefault(0.97f))                               \
  F(_maxEdcSyncPitch, Core::kwFloatMetaField, Core::kwDefault(1.03f))                               \
  F(_edcSyncSmoothTime, Core::kwFloatMetaField, Core::kwDefault(2.0f))                              \
  F(_maxTotalStreamedSounds, Core::kwIntMetaField, Core::kwDefault(6))                              \
  F(_maxBufferingOrPlayingStreamedSounds, Core::kwIntMetaField, Core::kwDefault(3))

// Every default stands twice, once in the field list as kwDefault and once as a member
// initializer, for example 70 for _soundSpread. Change both, or an object built by the constructor
// and a value reset through reflection would disagree.
class CSoundSystemDataConfig : public Core::kwObject {
  // The field list names members by identifier, so renaming a member means renaming its entry as
  // well.
  KW_CLASS(CSoundSystemDataConfig, Core::kwObject, KW_FIELDS_CSoundSystemDataConfig)
 public:
  CSoundSystemDataConfig() = default;
  float _duckingMaxRateOfChange = 0.2f;
  float _duckingMaxChange = 0.4f;
  float _duckingIdealAsymptoticApproach = 0.666f;
  float _soundSpread = 70.0f;
  float _minSpatializationRadius = 60.0f;
  // Forms a range with _minSpatializationRadius, 60 to 120 by default. Keep the minimum below the
  // maximum when tuning either one.
  float _maxSpatializationRadius = 120.0f;
  float _ellipticalListenerInterpolationWideFactor = 2.0f;
  float _angularAttenuationInnerAngle = 22.5f;
  // The outer angle is the wider of the pair, 90 against 22.5 by default. Move the two together so
  // that the inner one stays smaller.
  float _angularAttenuationOuterAngle = 90.0f;
  float _angularAttenuation = 1.0f;
  float _loudnessFactor = 1.0f;
  float _soundRangeShutoffScale = 1.5f;
  float _pauseFadeIn = 0.2f;
  float _dspOverrideFade = 2.0f;
  // Null until it is assigned, so a config without permanent banks is a valid state that readers
  // have to handle. Its field entry has no kwNotCounted, unlike the target pointers of the
  // interpolators further down.
  CAudioArchiveList* _permanentAudioBanks = nullptr;
  float _rearSpeakersAttenuation = 0.5f;
  int _channelCount = 128;
  int _defaultAudioArchiveCount = 32;
  int _specificAudioArchiveCount = 128;
  int _soundInstanceCount = 128;
  int _channelGroupCount = 128;
  int _soundGroupCount = 128;
  float _streamBufferLength = 2.0f;
  // Together with _maxEdcSyncPitch this gives a band of 3% either side of the neutral pitch 1. The
  // band has to keep containing 1, or an unchanged pitch would fall outside it.
  float _minEdcSyncPitch = 0.97f;
  float _maxEdcSyncPitch = 1.03f;
  float _edcSyncSmoothTime = 2.0f;
  int _maxTotalStreamedSounds = 6;
  // By default a stricter limit than _maxTotalStreamedSounds: 3 against 6. A value above the total
  // would have no effect as a separate limit.
  int _maxBufferingOrPlayingStreamedSounds = 3;
};

// ---- Sound instances ----

#define KW_SOUND_TRANSIENT Core::kwNotPersistent()

// Entries tagged KW_SOUND_TRANSIENT are not persistent. Those without the tag are the entity,
// sound and sub-sound handles, the default frequency, the four volume factors from _initialVolume
// to _attenuation3dVolume, and the list of additional instances. A new field that only makes sense
// while a channel is live, such as a pointer or a buffer time, needs the tag.
#define KW_FIELDS_CSoundInstance(F)                                                                         \
  F(_channel, Core::kwRawRefMetaField, KW_SOUND_TRANSIENT)                                                  \
  F(_entity, Core::kwHandleMetaField, Core::kwRefersTo<Core::kwObject>())                                   \
  F(_sound, Core::kwHandleMetaField, Core::kwRefersTo<CSound>())                                            \
  F(_subSound, Core::kwHandleMetaField, Core::kwRefersTo<CSubSound>())                                      \
  F(_defaultFrequency, Core::kwFloatMetaField)                                                              \
  F(_nextSound, Core::kwHandleMetaField, Core::kwRefersTo<CSound>(), KW_SOUND_TRANSIENT)                    \
  F(_rawPcmVolume, Core::kwFloatMetaField, KW_SOUND_TRANSIENT)                                              \
  F(_firstTryPlayTime, Core::kwFloatMetaField, Core::kwDefault(-1.0f), KW_SOUND_TRANSIENT)                  \
  F(_soundBufferStartTime, Core::kwFloatMetaField, KW_SOUND_TRANSIENT)                                      \
  F(_soundBufferDuration, Core::kwFloatMetaField, KW_SOUND_TRANSIENT)                                       \
  F(_startEdcTime, Core::kwFloatMetaField, KW_SOUND_TRANSIENT)                                              \
  F(_dsp, Core::kwRawRefMetaField, KW_SOUND_TRANSIENT)                                                      \
  F(_dspCallbackOutput, Core::kwFloatMetaField, KW_SOUND_TRANSIENT)                                         \
  F(_distanceToFocus, Core::kwFloatMetaField, KW_SOUND_TRANSIENT)                                           \
  F(_position, Math::kwVec3fMetaField, KW_SOUND_TRANSIENT)                                                  \
  F(_forward, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f{1.0f, 0.0f, 0.0f}), KW_SOUND_TRANSIENT)                                                   \
  F(_loading, Core::kwBoolMetaField, KW_SOUND_TRANSIENT)                                                    \
  F(_paused, Core::kwBoolMetaField, KW_SOUND_TRANSIENT)                                                     \
  F(_positionUpdatedExternally, Core::kwBoolMetaField, KW_SOUND_TRANSIENT)                                  \
  F(_hasBeenUnpaused, Core::kwBoolMetaField, KW_SOUND_TRANSIENT)                                            \
  F(_firstUnpauseFadeIn, Core::kwBoolMetaField, KW_SOUND_TRANSIENT)                                         \
  F(_length, Core::kwUnsignedIntMetaField, KW_SOUND_TRANSIENT)                                              \
  F(_isDelayed, Core::kwBoolMetaField, KW_SOUND_TRANSIENT)                                                  \
  F(_initialVolume, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                          \
  F(_fadeVolume, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                             \
  F(_duckingVolume, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                          \
  F(_attenuation3dVolume, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                    \
  F(_initialRandomness, Core::kwFloatMetaField, KW_SOUND_TRANSIENT)                                         \
  F(_additionalSoundInstances, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CSoundInstanceHandleList))

// One playback of a CSound through one of its sub-sounds. An instance can exist before it has a
// channel: tryPlay is repeated each frame while the sample loads, and stopSound ends playback.
// userRelease goes through that stop, so releasing an instance also starts its next sound if one
// is set.
class CSoundInstance : public Core::kwObject {
  KW_CLASS(CSoundInstance, Core::kwObject, KW_FIELDS_CSoundInstance)
 public:
  CSoundInstance() = default;
  // Stops the sound first.
  void userRelease() override;

  // Stops the channel at once, releases streamed data and the level
  // meter, and starts the next sound.
  void stopSound();
  // Starts the channel when the sample is ready (again each frame while
  // the instance is loading).
  void tryPlay();
  // The sound's volume × the sub-sound's × the play request's factor, plus
  // the random offset chosen at start, within 0..1; 0 when either is gone.
  float getBaseVolume() const;
  // mute × 3D attenuation × ducking × base × fade.
  float getEffectiveVolume() const;
  void setPaused(bool paused);
  void updatePaused(int level);
  void updateVolume();
  float getPitch() const;
  void setPitch(float pitch);
  void setPosition(float seconds);
  unsigned getProgress() const;
  // The five values are plain floats in a fixed order, so the compiler can't catch two swapped
  // arguments. Keep the order identical to getInterleavedVolume.
  void setInterleavedVolume(float a, float b, float c, float d, float e);
  // Hands the values back through its reference parameters, so the caller needs five variables,
  // passed in the same order as for setInterleavedVolume.
  void getInterleavedVolume(float& a, float& b, float& c, float& d, float& e) const;
  // isPlaying of this instance or, recursively, of an additional one.
  bool getAdditionalSoundsPlaying(int depth = 0) const;

  // Null at construction and until tryPlay manages to start a channel. Code that can run while the
  // instance is loading or delayed has to allow for null.
  Audio::kwChannelHandle _channel = nullptr;
  Core::kwHandle _entity;
  // A handle, not an owning pointer, so the sound may disappear while this instance still exists.
  // The volume code relies on being able to notice that: getBaseVolume then returns 0, which makes
  // the whole product in getEffectiveVolume 0.
  Core::kwSmartHandle<CSound> _sound;
  Core::kwSmartHandle<CSubSound> _subSound;
  float _defaultFrequency = 0.0f;
  // The follow-up that stopSound starts. Clear it before stopping when nothing should play
  // afterwards.
  Core::kwSmartHandle<CSound> _nextSound;
  float _rawPcmVolume = 0.0f;
  // Starts at -1 whereas the other times here start at 0, so a first attempt made at time 0 can be
  // told from no attempt at all.
  float _firstTryPlayTime = -1.0f;
  float _soundBufferStartTime = 0.0f;
  float _soundBufferDuration = 0.0f;
  float _startEdcTime = 0.0f;
  // Untyped, so the compiler can't check what is stored or cast back. Each use has to agree on the
  // real type behind it.
  void* _dsp = nullptr;
  // Written by the instance's level meter on the mixer side.
  std::atomic<float> _dspCallbackOutput{0.0f};
  float _distanceToFocus = 0.0f;
  Math::kwVec3f _position{0.0f, 0.0f, 0.0f};
  // Starts as the unit vector along x and not as zero, so that there is a valid direction before
  // the first position update. The field list repeats the same value.
  Math::kwVec3f _forward{1.0f, 0.0f, 0.0f};
  bool _loading = false;
  bool _paused = false;
  bool _positionUpdatedExternally = false;
  bool _hasBeenUnpaused = false;
  bool _firstUnpauseFadeIn = false;
  unsigned _length = 0;
  bool _isDelayed = false;
  // The volume factors start at 1, the neutral value of a product, so a factor that nobody has set
  // leaves the level alone. With no mute, attenuation 0.5, ducking 0.8, base 0.5 and fade 0.5 the
  // effective volume is 0.1, and a single factor of 0 silences the sound whatever the others are.
  float _initialVolume = 1.0f;
  // Kept apart from the other factors so that a fade can run without overwriting ducking or 3D
  // attenuation, which may change during the same frames.
  float _fadeVolume = 1.0f;
  float _duckingVolume = 1.0f;
  float _attenuation3dVolume = 1.0f;
  float _initialRandomness = 0.0f;
  // Null when there are no additional instances. The list object itself is owned, but its elements
  // are handles, so an entry may refer to an instance that is already gone.
  // getAdditionalSoundsPlaying walks this list recursively.
  CSoundInstanceHandleList* _additionalSoundInstances = nullptr;
  // Counted among the instances the layer started (not reflected).
  bool _counted = false;
};

// The field list describes _dspCallbackOutput as a plain float while the member is atomic.
// Reflection reads and writes the member as a float's storage, so a platform where the atomic
// needs extra bytes must fail to build here.
static_assert(sizeof(std::atomic<float>) == sizeof(float), "meter floats are stored as float fields");

// Stands after CSoundInstance so that the list type is generated for a complete class. The macro
// supplies its own ending, hence no semicolon.
KW_SOUND_OBJECT_LIST(CSoundInstanceList, CSoundInstance)

// ---- Interpolators ----

#define KW_FIELDS_CSoundBaseInterpolator(F)   \
  F(_startDuration, Core::kwFloatMetaField)   \
  F(_duration, Core::kwFloatMetaField)

class CSoundBaseInterpolator : public Core::kwObject {
  // The two fields listed here belong to every interpolator, so the derived classes list only what
  // they add.
  KW_CLASS(CSoundBaseInterpolator, Core::kwObject, KW_FIELDS_CSoundBaseInterpolator)
 public:
  CSoundBaseInterpolator() = default;
  // Does the other drive the same target?
  virtual bool operator==(const CSoundBaseInterpolator& other) const = 0;
  // The place to record starting values before the first update. The default does nothing, which
  // suits an interpolator that only waits.
  virtual void initialize() {}
  // Counts _duration down by the step (no floor at 0).
  virtual void update(float step);
  // Runs only when time has run out, not when the interpolator is replaced. The channel group and
  // DSP interpolators keep this empty version, so their final values have to be written by update
  // itself.
  virtual void onComplete() {}
  // Called on the newcomer with the interpolator it displaces. The empty default carries nothing
  // over; of the classes here only CSoundVolumeInterpolator overrides it.
  virtual void onReplace(CSoundBaseInterpolator* /*replaced*/) {}

  // Holds the full length next to the remaining time in _duration. With 2 here and 0.5 remaining,
  // 1.5 s or 75% has passed. The 0.01 s minimum in addInterpolator keeps it above zero, so it can
  // be divided by.
  float _startDuration = 0.0f;
  // Can end below zero: 0.05 s left minus a step of 0.1 s gives -0.05. A fraction computed from it
  // has to be limited, or the last update would overshoot the target.
  float _duration = 0.0f;
};

KW_SOUND_OBJECT_LIST(CSoundBaseInterpolatorList, CSoundBaseInterpolator)

#define KW_FIELDS_CSoundVolumeInterpolator(F)                                           \
  F(_soundInstance, Core::kwHandleMetaField, Core::kwRefersTo<CSoundInstance>())         \
  F(_stopOnComplete, Core::kwBoolMetaField)                                             \
  F(_volume, Core::kwFloatMetaField)                                                    \
  F(_startVolume, Core::kwFloatMetaField)

class CSoundVolumeInterpolator : public CSoundBaseInterpolator {
  // Fades one sound instance from _startVolume to _volume, and can stop the instance at the end.
  KW_CLASS(CSoundVolumeInterpolator, CSoundBaseInterpolator, KW_FIELDS_CSoundVolumeInterpolator)
 public:
  CSoundVolumeInterpolator() = default;
  // The argument may be an interpolator of another kind, since one list holds them all. The kind
  // has to be settled before any volume-specific member is read.
  bool operator==(const CSoundBaseInterpolator& other) const override;
  void initialize() override;
  void update(float step) override;
  void onComplete() override;
  // The displaced fade never reaches its onComplete. Whatever it still had to do at its end, such
  // as a stop requested by _stopOnComplete, survives only if it is taken over here.
  void onReplace(CSoundBaseInterpolator* replaced) override;
  // A handle because the instance can be released in the middle of a fade. Resolve it again at
  // each use and expect it to be empty.
  Core::kwSmartHandle<CSoundInstance> _soundInstance;
  bool _stopOnComplete = false;
  float _volume = 0.0f;
  float _startVolume = 0.0f;
};

#define KW_FIELDS_CSoundPlayDelayInterpolator(F) \
  F(_soundInstance, Core::kwHandleMetaField, Core::kwRefersTo<CSoundInstance>())

// Has no value to move: it inherits the plain countdown from the base, and its whole effect is in
// onComplete.
class CSoundPlayDelayInterpolator : public CSoundBaseInterpolator {
  KW_CLASS(CSoundPlayDelayInterpolator, CSoundBaseInterpolator, KW_FIELDS_CSoundPlayDelayInterpolator)
 public:
  CSoundPlayDelayInterpolator() = default;
  // Never equal, not even to itself, so addInterpolator always appends a delay and never replaces
  // one. Two delays added for the same instance run side by side, and both complete.
  bool operator==(const CSoundBaseInterpolator&) const override { return false; }
  void onComplete() override;
  Core::kwSmartHandle<CSoundInstance> _soundInstance;
};

// The default of _parameterType is the number 6 here but kParameterCount on the member. Adding a
// Parameter before the count would move only the member's default, so check this number whenever
// that enum changes.
#define KW_FIELDS_CChannelGroupVolumeInterpolator(F)                                                       \
  F(_channelGroup, Core::kwObjectRefMetaField, Core::kwRefersTo<CChannelGroup>(), Core::kwNotCounted())    \
  F(_parameterType, Core::kwEnumMetaField, KW_SOUND_ENUM(Parameter), Core::kwDefault(6))                   \
  F(_volume, Core::kwFloatMetaField)                                                                       \
  F(_startVolume, Core::kwFloatMetaField)

// Moves one parameter of a channel group. It declares no onComplete or onReplace, so nothing is
// handed over when a new one displaces it, and the new one starts from what its own initialize
// records.
class CChannelGroupVolumeInterpolator : public CSoundBaseInterpolator {
  KW_CLASS(CChannelGroupVolumeInterpolator, CSoundBaseInterpolator, KW_FIELDS_CChannelGroupVolumeInterpolator)
 public:
  CChannelGroupVolumeInterpolator() = default;
  // What is driven is a group together with a parameter type, so two interpolators on one group
  // are rivals only when they address the same parameter.
  bool operator==(const CSoundBaseInterpolator& other) const override;
  void initialize() override;
  void update(float step) override;
  // Doesn't keep the group alive, and unlike a handle it doesn't show that the group is gone. The
  // group has to outlive this interpolator's stay in the list.
  CChannelGroup* _channelGroup = nullptr;  // not counted
  // Starts at the count, which is not itself a parameter. Set a real type before passing the
  // object to addInterpolator.
  Parameter _parameterType = kParameterCount;
  float _volume = 0.0f;
  float _startVolume = 0.0f;
};

// The 16 given to kwNum has to equal the size of the _startValues array, because reflection takes
// the element count from here.
#define KW_FIELDS_CDspInterpolator(F)                                                                 \
  F(_dsp, Core::kwObjectRefMetaField, Core::kwRefersTo<CDsp>(), Core::kwNotCounted())                 \
  F(_dspOverride, Core::kwObjectRefMetaField, Core::kwRefersTo<CDspOverride>(), Core::kwNotCounted()) \
  F(_startValues, Core::kwFloatArrayMetaField, Core::kwNum(16))

// Moves the parameters of a DSP unit together towards the values held by the object that target()
// returns. Matching is by field name, so renaming a field on one side alone breaks the pairing.
class CDspInterpolator : public CSoundBaseInterpolator {
  KW_CLASS(CDspInterpolator, CSoundBaseInterpolator, KW_FIELDS_CDspInterpolator)
 public:
  CDspInterpolator() = default;
  bool operator==(const CSoundBaseInterpolator& other) const override;
  // Captures the unit's current parameters; completes at once when none
  // differs from its target.
  void initialize() override;
  // Works from the values captured in initialize, so both methods must visit the parameters in the
  // same order for each start value to meet its own target.
  void update(float step) override;
  // The object whose same-named fields are the targets.
  Core::kwObject* target() const;

  CDsp* _dsp = nullptr;                  // not counted
  CDspOverride* _dspOverride = nullptr;  // not counted
  // One slot per parameter, which limits a unit to 16 interpolated parameters. Enlarging it also
  // means changing kwNum in the field list.
  float _startValues[16] = {};
};

#define KW_FIELDS_CSoundInterpolator(F)                                                           \
  F(_interpolators, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CSoundBaseInterpolatorList))       \
  F(_lastUpdateTime, Core::kwFloatMetaField)

// Runs the fades and delays from a single clock. Because update caps its step at 0.1 s, a frame
// that took 0.5 s advances them by 0.1 s only, and they finish 0.4 s later than the clock would
// suggest. This keeps a long hitch from skipping a whole fade at once.
class CSoundInterpolator : public Core::kwObject {
  KW_CLASS(CSoundInterpolator, Core::kwObject, KW_FIELDS_CSoundInterpolator)
 public:
  CSoundInterpolator() = default;
  void userInstantiate(bool fromFile) override;
  // Starts an interpolator over a duration (at least 0.01 s): it replaces
  // the first one driving the same target (taking over through onReplace;
  // the replaced one never completes), or joins the list.
  void addInterpolator(CSoundBaseInterpolator* interpolator, float duration);
  // Advances the interpolators by the time since the last update (at most
  // 0.1 s).
  void update(float time);
  // Advances every interpolator by the step; completed ones run onComplete
  // and leave the list.
  void advance(float step);

  // Null straight after construction, and owned by this object. The list has to exist before an
  // interpolator is added or advanced.
  CSoundBaseInterpolatorList* _interpolators = nullptr;
  // Starts at 0, so a first update at time 50 sees a gap of 50 s, which the cap reduces to 0.1 s.
  float _lastUpdateTime = 0.0f;
};

// ---- Tables ----

#define KW_SOUND_STRING_TABLE(Name, Element)                                                                 \
  using Name##Base = Core::kwTUHashTable<Core::kwStringRef, Core::kwSmartPointer<Element>,                   \
                                         Core::kwHashTraits<Core::kwStringRef>>;                             \
  class Name : public Name##Base {                                                                           \
    KW_CLASS_VIA(Name, Core::kwHashTable, Name##Base, KW_NO_FIELDS)                                          \
   public:                                                                                                   \
    explicit Name(Core::kwMemoryPool* pool = nullptr) : Name##Base(pool) {}                                  \
    static constexpr Core::kwHashTableElementKinds kElementKinds{"kwStringMetaField", true,                  \
                                                                 "kwObjectRefMetaField", true};              \
    Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }                 \
    inline static ::Core::kwMetaField* _valuesMetaField = nullptr;                                           \
    inline static ::Core::kwMetaField* _keysMetaField = nullptr;                                             \
  };

// Looks up groups by name. The values are smart pointers, so an entry holds a reference to its
// group, and the element kinds mark both key and value with true.
KW_SOUND_STRING_TABLE(CChannelGroupStringHashTable, CChannelGroup)
KW_SOUND_STRING_TABLE(CSoundGroupStringHashTable, CSoundGroup)

using kwMemoryPoolTableBase =
    Core::kwTUHashTable<Core::kwMemoryPool*, Core::kwMemoryPool*, Core::kwHashTraits<Core::kwMemoryPool*>>;
// Maps one memory pool to another with raw pointers on both sides. An entry keeps neither pool
// alive, so it has to be removed before either pool is destroyed.
class kwNonRefCountedMemoryPoolNonRefCountedMemoryPoolHashTable : public kwMemoryPoolTableBase {
  KW_CLASS_VIA(kwNonRefCountedMemoryPoolNonRefCountedMemoryPoolHashTable, Core::kwHashTable, kwMemoryPoolTableBase,
               KW_NO_FIELDS)
 public:
  explicit kwNonRefCountedMemoryPoolNonRefCountedMemoryPoolHashTable(Core::kwMemoryPool* pool = nullptr)
      : kwMemoryPoolTableBase(pool) {}
  // Both flags are false to match the raw pointers. With true, as in the string tables, generic
  // code would treat the pools as counted objects.
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwObjectRefMetaField", false, "kwObjectRefMetaField",
                                                               false};
  // Virtual so that code holding only a kwHashTable can learn the element kinds without knowing
  // the template arguments.
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  // Inline static gives the whole program one copy although the header is included in many places.
  // Each table class declares its own pair, so the tables don't share meta fields.
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;
};

void registerSoundRuntimeClasses();
