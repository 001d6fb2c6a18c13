// The script natives of the sound layer's CSound and CSoundInstance (their
// binding classes) and of the framework's SoundSystem.
//
// A native whose `this` is missing or of another class does nothing and
// stores its empty result (0, false, null); so does an object argument of
// another class, which reads as null. A missing Vector3, Duration or Time
// argument reads as zero. Every vector, duration and time answered is a
// fresh value of the script value pools holding a copy.
#include "audio/framework/sound_bindings.h"

#include "audio/framework/sound_system.h"
#include "audio/sound/sound_system.h"
#include "framework/bindings/native_arguments.h"
#include "framework/entity/entity.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// Can return null, so returnDuration and returnTime test the pointer before allocating. The
// instance is looked up on each call and not kept in a static here.
DotNetPools* pools() { return Core::kwTSingleton<DotNetPools>::getInstance(); }

// Turns a plain float of seconds, the form in which the sound fields hold a duration, into a
// script value. Without a pool instance the answer is null, not a zero duration. The value goes
// out through returnCreated, as it was made for this call; objects that exist already go through
// returnObject.
int returnDuration(DotNetData* result, float seconds) {
  DotNetPools* p = pools();
  return returnCreated(result, p != nullptr ? p->allocateDuration(seconds) : nullptr);
}
// The Time counterpart of returnDuration, with the same null answer when there are no pools. The
// field holds a bare float either way, so the choice between the two functions alone decides which
// script type the caller sees.
int returnTime(DotNetData* result, float seconds) {
  DotNetPools* p = pools();
  return returnCreated(result, p != nullptr ? p->allocateTime(seconds) : nullptr);
}
// The seconds of a Time or Duration argument (either kind); 0 without one.
float secondsOf(DotNetMethodCall* call, int i) {
  // Both kinds keep their seconds in _storage, so no conversion is needed. Because either is
  // accepted, a setter for a time also takes a Duration: one of 2.5 seconds stores 2.5.
  if (const auto* t = objectOf<Time>(call, i)) return t->_storage;
  if (const auto* d = objectOf<Duration>(call, i)) return d->_storage;
  return 0.0f;
}
// A Vector3 argument; (0, 0, 0) without one.
Math::kwVec3f positionOf(DotNetMethodCall* call, int i) {
  // The zeros are the fallback: the outcome of vector3Of is not looked at, so v has to hold a
  // valid answer before the call.
  Math::kwVec3f v{0.0f, 0.0f, 0.0f};
  vector3Of(call, i, v);
  return v;
}
// Wraps a raw object for the calls that take handles. Null gives a default-constructed handle, so
// callers can pass the outcome of objectOf straight in without testing it.
Core::kwHandle handleOf(Core::kwObject* object) {
  Core::kwHandle h;
  if (object != nullptr) h.assignObject(object);
  return h;
}
// A handle field set from a script object (null stores a null handle).
template <class Field>
void assignHandle(Field& field, Core::kwObject* object) {
  // Field is a template parameter so that one helper serves each handle member that can be
  // assigned from a kwHandle, such as _entity, _sound, _subSound and _nextSound.
  Core::kwHandle h = handleOf(object);
  field = h;
}
// A counted object field replaced.
template <class T>
void replaceReference(T*& field, T* object) {
  // The new object is referenced before the old one is released. If a script assigns the object
  // the field already holds and that is its last reference, releasing first would destroy it and
  // leave the field dangling. Both calls are also reached with null: for a script null, and for a
  // field that was empty.
  Core::kwObjectAddRef(object);
  Core::kwObjectRelease(field);
  field = object;
}
// Answers a play call. The cast gives null both for a handle without an object and for an object
// of another class, so a sound that did not start reaches the script as null.
int returnInstance(DotNetData* result, const Core::kwHandle& instance) {
  return returnObject(result, dynamic_cast<CSoundInstance*>(instance.getObject()));
}
// Keeps a null text away from the kwStringRef constructor that takes a character pointer; a null
// argument becomes a default-constructed reference instead. The string setters rely on this, so
// assigning null from a script clears the name.
Core::kwStringRef textRef(DotNetMethodCall* call, int i) {
  const char* text = textOf(call, i);
  return text != nullptr ? Core::kwStringRef(text) : Core::kwStringRef();
}
// Writes a result back into a by-reference argument; getInterleavedVolumeWrapped uses it once for
// each of its five slots.
void writeFloat(DotNetMethodCall* call, int i, float value) {
  DotNetData& slot = call->_parameters[i];
  // The mask ignores bit 0, so representations 0 and 1 both count as plain values and are left
  // alone; from 2 up, within the low byte, the store goes ahead.
  if ((slot.getRepresentation() & 0xFEu) == 0) return;  // not by reference
  // The float travels in a temporary DotNetData, as storeIndirect takes that type. It is released
  // only after the store has read it.
  DotNetData v;
  v.setFloat(value);
  slot.storeIndirect(v);
  v.release();
}

// The R_ macros are the empty results handed to the native macros below. They expand inside the
// native's body, where result is in scope, and run only when the target object is missing.
#define R_NULL returnObject(result, nullptr)
#define R_FALSE returnBool(result, false)
#define R_ZERO_I returnInt(result, 0)
#define R_ZERO_U returnUInt(result, 0u)
#define R_ZERO_F returnFloat(result, 0.0f)
// For natives without a value: nothing is written to result.
#define R_NONE returnNone()

// ---- CSoundBindings ----

#define KW_SOUND(name, empty, ...) \
  KW_NATIVE(name, CSound* s = thisOf<CSound>(call); if (s == nullptr) return empty; __VA_ARGS__)
// The body gets its own braces, which keep its locals apart from the surrounding native, and the
// closing return is supplied here. Bodies passed in therefore need no return of their own.
#define KW_SOUND_VOID(name, ...) KW_SOUND(name, R_NONE, {__VA_ARGS__} return returnNone();)
// Joins the prefix and the property name into the native's name: Volume gives "get_Volume". The
// expression has to be a complete return helper call, since its value is what the native returns.
#define KW_SOUND_GET(Prop, empty, expression) KW_SOUND("get_" #Prop, empty, return expression;)
// Slot 0 holds the object itself, so the value being assigned is read from slot 1.
#define KW_SOUND_SET(Prop, ...) KW_SOUND_VOID("set_" #Prop, __VA_ARGS__)
// One use expands to two table entries, getter and setter, joined by a comma. The setter narrows
// without clamping: 300 is stored as 44, 256 as 0 and -1 as 255.
#define KW_SOUND_BYTE(Prop, field)                              \
  KW_SOUND_GET(Prop, R_ZERO_I, returnInt(result, s->field)),    \
      KW_SOUND_SET(Prop, s->field = static_cast<uint8_t>(intOf(call, 1));)
// The float is stored as it comes, with no range check, and no method of the sound is told about
// the change.
#define KW_SOUND_FLOAT(Prop, field) \
  KW_SOUND_GET(Prop, R_ZERO_F, returnFloat(result, s->field)), KW_SOUND_SET(Prop, s->field = floatOf(call, 1);)
// The getter hands the stored name to returnName; the setter goes through textRef, so null is
// accepted.
#define KW_SOUND_STRING(Prop, field) \
  KW_SOUND_GET(Prop, R_NULL, returnName(result, s->field)), KW_SOUND_SET(Prop, s->field = textRef(call, 1);)
// The accessor names are pasted together: _looping becomes get_looping and set_looping. Any
// non-zero bit reads as true, and the setter passes exactly 1 or 0.
#define KW_SOUND_BIT(Prop, bit)                                               \
  KW_SOUND_GET(Prop, R_FALSE, returnBool(result, s->get##bit() != 0)),        \
      KW_SOUND_SET(Prop, s->set##bit(boolOf(call, 1) ? 1u : 0u);)
// For enum fields set through a two-bit mask. The setter keeps the low two bits, so 0 to 3 pass
// unchanged while 5 becomes 1, 4 becomes 0 and -1 becomes 3.
#define KW_SOUND_ENUM_BITS(Prop, bit)                                                         \
  KW_SOUND_GET(Prop, R_ZERO_I, returnInt(result, static_cast<int32_t>(s->get##bit()))),      \
      KW_SOUND_SET(Prop, s->set##bit(static_cast<unsigned>(intOf(call, 1)) & 3u);)
// The flag is stored first so that updateMuteSolo sees the new state of the sound. The update runs
// even if the value did not change. With no CSoundSystem instance the flag is still stored and the
// update is skipped.
#define KW_SOUND_MUTE_SOLO(Prop, bit)                                                \
  KW_SOUND_GET(Prop, R_FALSE, returnBool(result, s->get##bit() != 0)),               \
      KW_SOUND_SET(Prop, {                                                           \
        s->set##bit(boolOf(call, 1) ? 1u : 0u);                                      \
        if (CSoundSystem* system = CSoundSystem::findInstance()) system->updateMuteSolo(s); \
      })

// Some properties go one way: Volume, VolumeRandomnessRange, NumSubSoundsToLoad, the fades, Delay,
// DuckingAmount, PauseType and CurrentlyPlayingSounds can only be read here, SpeakerVolumes only
// set. unloadSoundWrapped answers true even without a sound, an exception to the usual false.
// initializeWrapped still runs without a bank and then passes a null archive. SubSoundList and
// SpeakerVolumes are counted references and must be set through replaceReference, not by plain
// assignment.
constexpr NativeEntry kSoundEntries[] = {
    KW_SOUND_VOID("initializeWrapped", {
      CAudioArchive* bank = objectOf<CAudioArchive>(call, 1);
      s->initialize(bank != nullptr ? bank->_archive : nullptr);
    }),
    KW_SOUND("unloadSoundWrapped", returnBool(result, true), s->unloadSound(); return returnBool(result, true);),
    KW_SOUND("playSoundWrapped", R_NULL,
             return returnInstance(result, s->playSound(handleOf(objectOf<Entity>(call, 1)), positionOf(call, 2),
                                                        floatOf(call, 3)));),
    KW_SOUND_VOID("stopSoundWrapped", s->stopSound();),
    KW_SOUND_STRING(Name, _name),
    KW_SOUND_GET(SubSoundList, R_NULL, returnObject(result, s->_subSoundList)),
    KW_SOUND_SET(SubSoundList, replaceReference(s->_subSoundList, objectOf<CSubSoundList>(call, 1));),
    KW_SOUND_GET(CurrentlyPlayingSounds, R_NULL, returnObject(result, s->_currentlyPlayingSounds)),
    KW_SOUND_BYTE(Priority, _priority),
    KW_SOUND_BYTE(Pitch, _pitch),
    KW_SOUND_BYTE(PitchRandomnessRange, _pitchRandomnessRange),
    KW_SOUND_BYTE(MaxPlaybacks, _maxPlaybacks),
    KW_SOUND_BYTE(PlayPercentage, _playPercentage),
    KW_SOUND_BYTE(DuckingGroup, _duckingGroup),
    KW_SOUND_GET(Volume, R_ZERO_F, returnFloat(result, s->_volume)),
    KW_SOUND_GET(VolumeRandomnessRange, R_ZERO_F, returnFloat(result, s->_volumeRandomnessRange)),
    KW_SOUND_SET(SpeakerVolumes, replaceReference(s->_speakerVolumes, objectOf<CSpeakerVolumes>(call, 1));),
    KW_SOUND_GET(NumSubSoundsToLoad, R_ZERO_I, returnInt(result, s->_numSubSoundsToLoad)),
    KW_SOUND_FLOAT(Max3d, _max3d),
    KW_SOUND_FLOAT(Min3d, _min3d),
    KW_SOUND_GET(FadeIn, R_NULL, returnDuration(result, s->_fadeIn)),
    KW_SOUND_GET(FadeOut, R_NULL, returnDuration(result, s->_fadeOut)),
    KW_SOUND_GET(Delay, R_NULL, returnDuration(result, s->_delay)),
    KW_SOUND_GET(DuckingAmount, R_ZERO_F, returnFloat(result, s->_duckingAmount)),
    KW_SOUND_STRING(ChannelGroupName, _channelGroupName),
    KW_SOUND_STRING(SoundGroupName, _soundGroupName),
    KW_SOUND_FLOAT(ConeInsideAngle, _coneInsideAngle),
    KW_SOUND_FLOAT(ConeOutsideAngle, _coneOutsideAngle),
    KW_SOUND_FLOAT(ConeOutsideLevel, _coneOutsideLevel),
    KW_SOUND_GET(EdcSynced, R_FALSE, returnBool(result, s->_edcSynced)),
    KW_SOUND_SET(EdcSynced, s->_edcSynced = boolOf(call, 1);),
    KW_SOUND_BIT(Initialized, _initialized),
    KW_SOUND_BIT(ShouldLoad, _shouldLoad),
    KW_SOUND_BIT(IsStreamed, _isStreamed),
    KW_SOUND_ENUM_BITS(ThreeDBehavior, _threeDBehavior),
    KW_SOUND_BIT(Streaming, _streaming),
    KW_SOUND_BIT(Looping, _looping),
    KW_SOUND_BIT(DuckingInverted, _duckingInverted),
    KW_SOUND_BIT(UseDuckingGainDirectly, _useDuckingGainDirectly),
    KW_SOUND_GET(PauseType, R_ZERO_I, returnInt(result, static_cast<int32_t>(s->get_pauseType()))),
    KW_SOUND_ENUM_BITS(PlayFeature, _playFeature),
    KW_SOUND_ENUM_BITS(PlayBehavior, _playBehavior),
    KW_SOUND_MUTE_SOLO(Mute, _mute),
    KW_SOUND_MUTE_SOLO(Solo, _solo),
    KW_SOUND_BIT(PlayingAdditionalSounds, _playingAdditionalSounds),
};

// ---- CSoundInstanceBindings ----

#define KW_INSTANCE(name, empty, ...) \
  KW_NATIVE(name, CSoundInstance* s = thisOf<CSoundInstance>(call); if (s == nullptr) return empty; __VA_ARGS__)
// Same shape as KW_SOUND_VOID, but the target has to be a CSoundInstance.
#define KW_INSTANCE_VOID(name, ...) KW_INSTANCE(name, R_NONE, {__VA_ARGS__} return returnNone();)
#define KW_INSTANCE_GET(Prop, empty, expression) KW_INSTANCE("get_" #Prop, empty, return expression;)
// As with sounds, the assigned value sits in slot 1, behind the instance.
#define KW_INSTANCE_SET(Prop, ...) KW_INSTANCE_VOID("set_" #Prop, __VA_ARGS__)
// A plain field write. Setting a volume part such as FadeVolume does not call updateVolume; a
// script does that through updateVolumeWrapped.
#define KW_INSTANCE_FLOAT(Prop, field) \
  KW_INSTANCE_GET(Prop, R_ZERO_F, returnFloat(result, s->field)), KW_INSTANCE_SET(Prop, s->field = floatOf(call, 1);)
#define KW_INSTANCE_BOOL(Prop, field) \
  KW_INSTANCE_GET(Prop, R_FALSE, returnBool(result, s->field)), KW_INSTANCE_SET(Prop, s->field = boolOf(call, 1);)
// Getter and setter are not symmetric in type: the getter always makes a Time, while the setter
// takes whatever secondsOf accepts. Assigning null stores 0 seconds.
#define KW_INSTANCE_TIME(Prop, field) \
  KW_INSTANCE_GET(Prop, R_NULL, returnTime(result, s->field)), KW_INSTANCE_SET(Prop, s->field = secondsOf(call, 1);)
// Differs from KW_INSTANCE_TIME only in the script type the getter creates; the setter is the
// same.
#define KW_INSTANCE_DURATION(Prop, field)                             \
  KW_INSTANCE_GET(Prop, R_NULL, returnDuration(result, s->field)),    \
      KW_INSTANCE_SET(Prop, s->field = secondsOf(call, 1);)
// Assigning null moves the field to (0, 0, 0), as positionOf has no way to report a missing
// vector.
#define KW_INSTANCE_VECTOR(Prop, field)                                   \
  KW_INSTANCE_GET(Prop, R_NULL, returnVector3Const(result, s->field)),    \
      KW_INSTANCE_SET(Prop, s->field = positionOf(call, 1);)

// getInterleavedVolumeWrapped copies slots 1 to 5 into v[0] to v[4], lets the instance work on
// them, then writes them back to the same slots. setPositionWrapped takes a single float and is
// separate from the vector property Position. Sound, SubSound and NextSound can only be set, and
// like Entity they are held as handles, so assigning one goes through assignHandle. Paused has no
// setter; changing it goes through setPausedWrapped.
constexpr NativeEntry kSoundInstanceEntries[] = {
    KW_INSTANCE_VOID("tryPlayWrapped", s->tryPlay();),
    KW_INSTANCE_VOID("stopSoundWrapped", s->stopSound();),
    KW_INSTANCE_VOID("setPausedWrapped", s->setPaused(boolOf(call, 1));),
    KW_INSTANCE_VOID("updatePausedWrapped", s->updatePaused(intOf(call, 1));),
    KW_INSTANCE_VOID("updateVolumeWrapped", s->updateVolume();),
    KW_INSTANCE("getBaseVolumeWrapped", R_ZERO_F, return returnFloat(result, s->getBaseVolume());),
    KW_INSTANCE_VOID("setInterleavedVolumeWrapped", s->setInterleavedVolume(floatOf(call, 1), floatOf(call, 2),
                                                                            floatOf(call, 3), floatOf(call, 4),
                                                                            floatOf(call, 5));),
    KW_INSTANCE_VOID("getInterleavedVolumeWrapped", {
      float v[5];
      for (int i = 0; i < 5; ++i) v[i] = floatOf(call, i + 1);
      s->getInterleavedVolume(v[0], v[1], v[2], v[3], v[4]);
      for (int i = 0; i < 5; ++i) writeFloat(call, i + 1, v[i]);
    }),
    KW_INSTANCE("getPitchWrapped", R_ZERO_F, return returnFloat(result, s->getPitch());),
    KW_INSTANCE_VOID("setPitchWrapped", s->setPitch(floatOf(call, 1));),
    KW_INSTANCE_VOID("setPositionWrapped", s->setPosition(floatOf(call, 1));),
    KW_INSTANCE("getProgressWrapped", R_ZERO_U, return returnUInt(result, s->getProgress());),
    KW_INSTANCE("getAdditionalSoundsPlayingWrapped", R_FALSE,
                return returnBool(result, s->getAdditionalSoundsPlaying());),
    // What the instance's release does to its sound: it stops. The object
    // itself stays whole while the script refers to it.
    KW_INSTANCE_VOID("userReleaseWrapped", s->stopSound();),
    KW_INSTANCE_GET(Entity, R_NULL, returnObject(result, dynamic_cast<Entity*>(s->_entity.getObject()))),
    KW_INSTANCE_SET(Entity, assignHandle(s->_entity, objectOf<Entity>(call, 1));),
    KW_INSTANCE_SET(Sound, assignHandle(s->_sound, objectOf<CSound>(call, 1));),
    KW_INSTANCE_SET(SubSound, assignHandle(s->_subSound, objectOf<CSubSound>(call, 1));),
    KW_INSTANCE_SET(NextSound, assignHandle(s->_nextSound, objectOf<CSound>(call, 1));),
    KW_INSTANCE_GET(RawPcmVolume, R_ZERO_F, returnFloat(result, s->_rawPcmVolume)),
    KW_INSTANCE_TIME(FirstTryPlayTime, _firstTryPlayTime),
    KW_INSTANCE_TIME(SoundBufferStartTime, _soundBufferStartTime),
    KW_INSTANCE_DURATION(SoundBufferDuration, _soundBufferDuration),
    KW_INSTANCE_TIME(StartEdcTime, _startEdcTime),
    KW_INSTANCE_FLOAT(DistanceToFocus, _distanceToFocus),
    KW_INSTANCE_VECTOR(Position, _position),
    KW_INSTANCE_VECTOR(Forward, _forward),
    KW_INSTANCE_BOOL(Loading, _loading),
    KW_INSTANCE_GET(Paused, R_FALSE, returnBool(result, s->_paused)),
    KW_INSTANCE_BOOL(PositionUpdatedExternally, _positionUpdatedExternally),
    KW_INSTANCE_BOOL(FirstUnpauseFadeIn, _firstUnpauseFadeIn),
    KW_INSTANCE_GET(Length, R_ZERO_U, returnUInt(result, s->_length)),
    KW_INSTANCE_BOOL(IsDelayed, _isDelayed),
    KW_INSTANCE_FLOAT(InitialVolume, _initialVolume),
    KW_INSTANCE_FLOAT(FadeVolume, _fadeVolume),
    KW_INSTANCE_FLOAT(DuckingVolume, _duckingVolume),
    KW_INSTANCE_FLOAT(Attenuation3dVolume, _attenuation3dVolume),
    KW_INSTANCE_GET(AdditionalSoundInstances, R_NULL, returnObject(result, s->_additionalSoundInstances)),
};

// ---- SoundSystem ----

SoundSystem* sound() { return SoundSystem::getInstance(); }

// Works on the singleton, not on a script object, so slot 0 already holds the first argument. Keep
// this in mind when moving a native between this table and the two above, where arguments start at
// slot 1.
#define KW_SYSTEM(name, empty, ...) \
  KW_NATIVE(name, SoundSystem* ss = sound(); if (ss == nullptr) return empty; __VA_ARGS__)
#define KW_SYSTEM_VOID(name, ...) KW_SYSTEM(name, R_NONE, {__VA_ARGS__} return returnNone();)
// A missing object or one of another class gives a null handle, and the system call is still made
// with it.
#define KW_HANDLE(i, T) handleOf(objectOf<T>(call, i))

// The play overloads: a CSound in slot 0, then entity, position and volume
// as far as the overload takes them.
#define KW_PLAY_SOUND(name, entity, position, volume) \
  KW_SYSTEM(name, R_NULL, return returnInstance(result, ss->playSound(KW_HANDLE(0, CSound), entity, position, volume));)
// Slot 0 is a text here instead of a CSound; the later slots match KW_PLAY_SOUND. The text may be
// null and is passed on as it is. The entity, position and volume arguments are pasted into the
// native's body, so expressions such as positionOf(call, 2) are evaluated at each call, not when
// the table is built.
#define KW_PLAY_FOR_ENTITY(name, entity, position, volume) \
  KW_SYSTEM(name, R_NULL,                                  \
            return returnInstance(result, ss->playSoundForEntity(textOf(call, 0), entity, position, volume));)
// Two texts occupy slots 0 and 1, which moves the rest up by one: entity in 2, position in 3,
// volume in 4.
#define KW_PLAY_BY_NAME(name, entity, position, volume)                                                       \
  KW_SYSTEM(name, R_NULL,                                                                                     \
            return returnInstance(result, ss->playSoundByName(textOf(call, 0), textOf(call, 1), entity, position, \
                                                              volume));)

// The position for overloads that take none; they also pass a volume of 1 unless the script gives
// one.
constexpr Math::kwVec3f kOrigin{0.0f, 0.0f, 0.0f};

// Overloads are told apart by number suffix and fill in what the script leaves out:
// stopSoundWrapped passes true, and the short fadeSoundToVolume forms use 1, 1 and false.
// getSoundWrapped1 reads its text from slot 0 and its entity from slot 1, though the system call
// takes them in reverse. stopSoundBySubSound and setChannelGroupVolume do nothing on a null
// argument. The two ListenerPosition natives are the exception to the singleton rule: they use
// their own object, so the vector is in slot 1, and the setter calls setListenerPosition instead
// of writing the field.
constexpr NativeEntry kSoundSystemEntries[] = {
    KW_SYSTEM_VOID("setMapStarting", ss->setMapStarting(boolOf(call, 0));),
    KW_SYSTEM_VOID("stopSoundBySubSound", if (CSubSound* sub = objectOf<CSubSound>(call, 0)) ss->stopSoundBySubSound(sub);),
    KW_SYSTEM_VOID("stopAllSounds", ss->stopAllSounds();),
    KW_SYSTEM_VOID("setPauseState", ss->setPauseState(static_cast<unsigned>(intOf(call, 0)), boolOf(call, 1));),
    KW_SYSTEM("getMostSignificantPauseState", R_ZERO_I, return returnInt(result, ss->getMostSignificantPauseState());),
    KW_SYSTEM_VOID("setChannelGroupVolume", if (const char* group = textOf(call, 0)) ss->setChannelGroupVolume(group, floatOf(call, 1));),
    KW_SYSTEM("getChannelGroupVolume", R_ZERO_F, {
      const char* group = textOf(call, 0);
      return returnFloat(result, group != nullptr ? ss->getChannelGroupVolume(group) : 0.0f);
    }),
    KW_SYSTEM("isOtherAudioPlaying", R_FALSE, return returnBool(result, ss->isOtherAudioPlaying());),
    KW_SYSTEM_VOID("setDuckOtherAudio", ss->setDuckOtherAudio(boolOf(call, 0));),
    KW_SYSTEM_VOID("setMixWithOtherAudio", ss->setMixWithOtherAudio(boolOf(call, 0));),
    KW_SYSTEM_VOID("restoreAudioSession", ss->restoreAudioSession();),
    KW_SYSTEM("getSoundWrapped", R_NULL,
              return returnObject(result, dynamic_cast<CSound*>(ss->getSound(textOf(call, 0), textOf(call, 1)).getObject()));),
    KW_SYSTEM("getSoundWrapped1", R_NULL,
              return returnObject(result, dynamic_cast<CSound*>(
                                              ss->getSoundForEntity(objectOf<Entity>(call, 1), textOf(call, 0)).getObject()));),
    KW_PLAY_SOUND("playSoundWrapped", Core::kwHandle{}, kOrigin, 1.0f),
    KW_PLAY_SOUND("playSoundWrapped1", KW_HANDLE(1, Entity), kOrigin, 1.0f),
    KW_PLAY_SOUND("playSoundWrapped2", KW_HANDLE(1, Entity), positionOf(call, 2), 1.0f),
    KW_PLAY_SOUND("playSoundWrapped3", KW_HANDLE(1, Entity), positionOf(call, 2), floatOf(call, 3)),
    KW_PLAY_FOR_ENTITY("playSoundWrapped4", Core::kwHandle{}, kOrigin, 1.0f),
    KW_PLAY_FOR_ENTITY("playSoundWrapped5", KW_HANDLE(1, Entity), kOrigin, 1.0f),
    KW_PLAY_FOR_ENTITY("playSoundWrapped6", KW_HANDLE(1, Entity), positionOf(call, 2), 1.0f),
    KW_PLAY_FOR_ENTITY("playSoundWrapped7", KW_HANDLE(1, Entity), positionOf(call, 2), floatOf(call, 3)),
    KW_PLAY_BY_NAME("playSoundWrapped8", Core::kwHandle{}, kOrigin, 1.0f),
    KW_PLAY_BY_NAME("playSoundWrapped9", KW_HANDLE(2, Entity), kOrigin, 1.0f),
    KW_PLAY_BY_NAME("playSoundWrapped10", KW_HANDLE(2, Entity), positionOf(call, 3), 1.0f),
    KW_PLAY_BY_NAME("playSoundWrapped11", KW_HANDLE(2, Entity), positionOf(call, 3), floatOf(call, 4)),
    KW_SYSTEM_VOID("playCollisionImpactSoundWrapped",
                   ss->playCollisionImpactSound(intOf(call, 0), intOf(call, 1), floatOf(call, 2), positionOf(call, 3));),
    KW_SYSTEM_VOID("playCombatImpactSoundWrapped",
                   ss->playCombatImpactSound(intOf(call, 0), positionOf(call, 1), floatOf(call, 2));),
    KW_SYSTEM_VOID("playMaterialDeathSoundWrapped",
                   ss->playMaterialDeathSound(intOf(call, 0), positionOf(call, 1), floatOf(call, 2));),
    KW_SYSTEM("isPlayingWrapped", R_FALSE, return returnBool(result, ss->isPlaying(KW_HANDLE(0, CSoundInstance)));),
    KW_SYSTEM("stopSoundWrapped", returnBool(result, true),
              ss->stopSound(KW_HANDLE(0, CSoundInstance), true); return returnBool(result, true);),
    KW_SYSTEM("stopSoundWrapped1", returnBool(result, true),
              ss->stopSound(KW_HANDLE(0, CSoundInstance), boolOf(call, 1)); return returnBool(result, true);),
    KW_SYSTEM_VOID("stopSoundByEntityWrapped",
                   ss->stopSoundByEntity(KW_HANDLE(0, CSound), KW_HANDLE(1, Entity), boolOf(call, 2));),
    KW_SYSTEM_VOID("fadeSoundToVolumeWrapped", ss->fadeSoundToVolume(KW_HANDLE(0, CSoundInstance), 1.0f, 1.0f, false);),
    KW_SYSTEM_VOID("fadeSoundToVolumeWrapped1",
                   ss->fadeSoundToVolume(KW_HANDLE(0, CSoundInstance), floatOf(call, 1), 1.0f, false);),
    KW_SYSTEM_VOID("fadeSoundToVolumeWrapped2",
                   ss->fadeSoundToVolume(KW_HANDLE(0, CSoundInstance), floatOf(call, 1), floatOf(call, 2), false);),
    KW_SYSTEM_VOID("fadeSoundToVolumeWrapped3", ss->fadeSoundToVolume(KW_HANDLE(0, CSoundInstance), floatOf(call, 1),
                                                                      floatOf(call, 2), boolOf(call, 3));),
    KW_NATIVE("get_ListenerPosition", {
      const SoundSystem* self = thisOf<SoundSystem>(call);
      return self != nullptr ? returnVector3Const(result, self->_listenerPosition) : returnObject(result, nullptr);
    }),
    KW_NATIVE("set_ListenerPosition", {
      if (SoundSystem* self = thisOf<SoundSystem>(call)) self->setListenerPosition(positionOf(call, 1));
      return returnNone();
    }),
};

}  // namespace

// Counts entries after macro expansion, so a property with getter and setter adds two. Adding or
// dropping a native stops the build until the number is changed with it.
static_assert(sizeof(kSoundEntries) / sizeof(kSoundEntries[0]) == 72);
// Here the TIME, DURATION, VECTOR, FLOAT and BOOL macros count double; single GET, SET and method
// entries count once.
static_assert(sizeof(kSoundInstanceEntries) / sizeof(kSoundInstanceEntries[0]) == 53);
// Each line of this table is one entry, the twelve play overloads included.
static_assert(sizeof(kSoundSystemEntries) / sizeof(kSoundSystemEntries[0]) == 38);

// The string is the class name the table is filed under: natives of CSound are listed under its
// binding class, not under CSound itself.
KW_BINDING_NATIVE_TABLE(kCSoundBindingsNatives, "CSoundBindings", kSoundEntries);
KW_BINDING_NATIVE_TABLE(kCSoundInstanceBindingsNatives, "CSoundInstanceBindings", kSoundInstanceEntries);
// This table carries the name of the framework class itself, as its natives have no separate
// binding class.
KW_BINDING_NATIVE_TABLE(kSoundSystemNatives, "SoundSystem", kSoundSystemEntries);

// Registers the binding class with its native table and ties it to CSound, the class that thisOf
// expects in these natives. Table, binding class and bound class have to be kept matching; the
// registration after it does the same for CSoundInstance.
KW_REGISTER_CLASS(CSoundBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kCSoundBindingsNatives),
                  KW_BINDING_BINDS(CSound, CSoundBindings))
KW_REGISTER_CLASS(CSoundInstanceBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kCSoundInstanceBindingsNatives),
                  KW_BINDING_BINDS(CSoundInstance, CSoundInstanceBindings))
