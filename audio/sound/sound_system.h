#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

// The game audio system and the framework's sound system.
//
// First form: the audio context initialises at once (no sound device, no
// banks), so the sound system's start-up reports its data loaded on the
// first call; updates are counted. The audio and movie playback parts
// complete them.

#define KW_FIELDS_CSoundSystem(F) F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())

class CSoundSystem : public Core::kwTSingleton<CSoundSystem> {
  KW_CLASS_VIA(CSoundSystem, Core::kwSingleton, Core::kwTSingleton<CSoundSystem>, KW_FIELDS_CSoundSystem)
 public:
  explicit CSoundSystem(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void initialize() { _initialized = true; }
  bool isInitialized() const { return _initialized; }

  bool _initialized = false;
};

#define KW_FIELDS_SoundSystem(F)                                      \
  F(_started, Core::kwBoolMetaField, Core::kwNotPersistent())         \
  F(_startupCalls, Core::kwIntMetaField, Core::kwNotPersistent())     \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())

class SoundSystem : public Core::kwTSingleton<SoundSystem> {
  KW_CLASS_VIA(SoundSystem, Core::kwSingleton, Core::kwTSingleton<SoundSystem>, KW_FIELDS_SoundSystem)
 public:
  explicit SoundSystem(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  // Loads the sound data once the game audio system is initialised; true
  // when that has happened (callers repeat it until then).
  virtual bool startup();
  virtual void update(float) { ++_updateCount; }
  virtual void shutdown() { _started = false; }

  bool _started = false;
  int _startupCalls = 0;
  int _updateCount = 0;
};
