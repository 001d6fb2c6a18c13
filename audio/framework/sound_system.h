#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

// The framework's sound system.
//
// First form: start-up initialises the game audio system and reports its
// data loaded once that has happened; updates are counted. The framework
// sound system's own part completes it.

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
