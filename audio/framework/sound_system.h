#pragma once

#include "audio/sound/sound_runtime.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/stat_handle_meta_field.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"

class SoundAuditioner;
class CSubSound;
class Entity;

// The game framework's face of the sound layer (CSoundSystem).
//
// Start-up wires the layer to the framework (data paths, memory pool,
// platform flags and the eight callbacks through which the layer asks for
// entity positions, the camera and listener, an entity's sound banks and
// debug text) and brings it up; post-initialisation repeats that every frame
// until the layer reports itself initialised. Each frame the sound clock
// advances (wrapping at the time-wrap period) and drives the layer; a
// listener position set by a script or tool applies to the one update that
// follows it. The rest forwards to the layer, fetched at the time of the
// call.
//
// Main thread only; the callbacks run inside the layer's update.

#define KW_SOUNDSYSTEM_STATIC(F, name)                                                                             \
  F(name, Core::kwStaticMetaField,                                                                                 \
    Core::kwFieldStep<Core::kwStaticMetaField>{                                                                    \
        &Core::kwStaticStorage<&SoundSystem::name, &SoundSystem::_classMeta, Core::kwBoolMetaField>})

#define KW_FIELDS_SoundSystem(F)                                                                                 \
  F(_time, Core::kwFloatMetaField, Core::kwNotPersistent())                                                      \
  F(_listenerPosition, Math::kwVec3fMetaField, Core::kwNotPersistent(),                                          \
    kwOnChange{&SoundSystem::listenerPositionChanged})                                                           \
  F(_listenerPositionSet, Core::kwBoolMetaField, Core::kwNotPersistent())                                        \
  F(_soundAuditioner, Core::kwObjectRefMetaField, Core::kwRefersTo<SoundAuditioner>(), Core::kwNotPersistent())  \
  F(_soundSystemStat, Core::kwStatHandleMetaField, Core::kwNotPersistent())                                      \
  KW_SOUNDSYSTEM_STATIC(F, _printSoundPlay)                                                                      \
  KW_SOUNDSYSTEM_STATIC(F, _printSoundNotFound)

class SoundSystem : public Core::kwTSingleton<SoundSystem> {
  KW_CLASS_VIA(SoundSystem, Core::kwSingleton, Core::kwTSingleton<SoundSystem>, KW_FIELDS_SoundSystem)
 public:
  explicit SoundSystem(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  // Takes its statistic ("Pyrewell/SoundSystem"), which nothing counts yet.
  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  // Wires the layer to the framework and calls its start-up; whether that
  // worked shows in isInitialized. Without the sound layer's classes (a
  // program that registered no sound module), or when the layer's data
  // cannot start it (it reported why and stays off), there is nothing to
  // wait for: isInitialized answers true and nothing is audible.
  virtual void loadSoundData();
  static bool isInitialized();
  // One frame: the sound clock advances by dt (wrapped) and drives the
  // layer; the script listener position is used up.
  virtual void update(float dt);
  virtual void shutdown();

  // Sound lookups; null handles when nothing is found.
  Core::kwHandle getSound(const char* soundName, const char* bankName) const;
  Core::kwHandle getSoundForEntity(Core::kwObject* entity, const char* soundName) const;
  // Plays; the instance handle (null when nothing plays).
  Core::kwHandle playSound(const Core::kwHandle& sound, const Core::kwHandle& entity, const Math::kwVec3f& position,
                           float volume);
  Core::kwHandle playSoundForEntity(const char* soundName, const Core::kwHandle& entity,
                                    const Math::kwVec3f& position, float volume);
  Core::kwHandle playSoundByName(const char* soundName, const char* bankName, const Core::kwHandle& entity,
                                 const Math::kwVec3f& position, float volume);
  void playCollisionImpactSound(int material, int otherMaterial, float speed, const Math::kwVec3f& position);
  void playCombatImpactSound(int material, const Math::kwVec3f& position, float intensity);
  void playMaterialDeathSound(int material, const Math::kwVec3f& position, float volume);
  bool isPlaying(const Core::kwHandle& instance) const;
  void setMapStarting(bool starting);
  int stopSound(const Core::kwHandle& instance, bool fade);
  void stopSoundByEntity(const Core::kwHandle& sound, const Core::kwHandle& entity, bool fade);
  void stopSoundBySubSound(CSubSound* subSound);
  void stopAllSounds();
  void setPauseState(unsigned level, bool on);
  int getMostSignificantPauseState() const;
  void fadeSoundToVolume(const Core::kwHandle& instance, float volume, float seconds, bool stopOnComplete);
  void setChannelGroupVolume(const char* name, float volume);
  float getChannelGroupVolume(const char* name) const;
  bool isOtherAudioPlaying() const;
  void setDuckOtherAudio(bool duck);
  void setMixWithOtherAudio(bool mix);
  void restoreAudioSession();

  // The listener position of scripts and tools: used by the next update
  // only.
  void setListenerPosition(const Math::kwVec3f& position);
  // The change hook of _listenerPosition: marks the position given (only
  // on a SoundSystem).
  static void listenerPositionChanged(Core::kwObject* object);

  // Instances created and removed since the program started (the game's
  // summary line).
  static int instancesStarted();
  static int instancesEnded();

  float _time = 0.0f;
  Math::kwVec3f _listenerPosition{0.0f, 0.0f, 0.0f};
  bool _listenerPositionSet = false;
  SoundAuditioner* _soundAuditioner = nullptr;  // counted
  int _soundSystemStat = 0;
  inline static bool _printSoundPlay = false;
  inline static bool _printSoundNotFound = false;
};

// The framework's callbacks into the layer (installed by loadSoundData).
namespace SoundSystemCallbacks {
void entityPosition(void* entity, Math::kwVec3f* position, Math::kwVec3f* forward);
void cameraParameters(Math::kwVec3f* cameraPosition, Math::kwVec3f* listenerPosition, Math::kwVec3f* forward,
                      Math::kwVec3f* right, Math::kwVec3f* up);
void* entitySoundBankList(void* list, void* entity);
int profilingAudioMemory();
void handleCriticalOperations();
int materialName(int material);
void print(int x, int y, const char* text);
void printWorldSpace(const Math::kwVec3f* position, const char* text);
// How an entity's sound banks are found: the media components install the
// reader of their bank component (null: no entity has banks).
using BankListReader = Core::kwObject* (*)(Entity* entity);
void setBankListReader(BankListReader reader);
}  // namespace SoundSystemCallbacks

// Plays and stops sounds by bank and name for the developer tools, through
// the meta functions "playCSound" (bank name, sound name) and "stopCSound".
#define KW_FIELDS_SoundAuditioner(F) \
  F(_soundList, Core::kwObjectRefMetaField, Core::kwRefersTo<CSoundInstanceHandleList>())

class SoundAuditioner : public Core::kwObject {
  KW_CLASS(SoundAuditioner, Core::kwObject, KW_FIELDS_SoundAuditioner)
 public:
  SoundAuditioner() = default;
  void userInstantiate(bool fromFile) override;
  void userRelease() override;
  void playCSound(const char* bankName, const char* soundName);
  void stopCSound();
  CSoundInstanceHandleList* _soundList = nullptr;  // counted
};

// Handles to sound banks, and an object holding such a list: reflected so
// that files holding them load and can be inspected.
class SoundBankHandleList : public Core::kwSmartHandleList {
  KW_CLASS(SoundBankHandleList, Core::kwSmartHandleList, KW_NO_FIELDS)
 public:
  explicit SoundBankHandleList(Core::kwMemoryPool* pool = nullptr) : Core::kwSmartHandleList(pool) {}
};

#define KW_FIELDS_SoundBankData(F)                                                                    \
  F(_soundBankHandleList, Core::kwObjectRefMetaField, Core::kwRefersTo<SoundBankHandleList>(),        \
    Core::kwConstruct(), Core::kwReconstruct(), Core::kwDestruct())

class SoundBankData : public Core::kwObject {
  KW_CLASS(SoundBankData, Core::kwObject, KW_FIELDS_SoundBankData)
 public:
  SoundBankData() = default;
  SoundBankHandleList* _soundBankHandleList = nullptr;  // counted
};

// Registers the framework's sound classes and the script bindings of the
// sound layer's classes (with the sound module: the layer's classes must be
// registered first).
void registerFrameworkSoundClasses();
