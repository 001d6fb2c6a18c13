#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

// The game audio system.
//
// First form: initialisation succeeds at once (no audio context, no banks);
// the sound layer's start-up completes it.

#define KW_FIELDS_CSoundSystem(F) F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())

class CSoundSystem : public Core::kwTSingleton<CSoundSystem> {
  KW_CLASS_VIA(CSoundSystem, Core::kwSingleton, Core::kwTSingleton<CSoundSystem>, KW_FIELDS_CSoundSystem)
 public:
  explicit CSoundSystem(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void initialize() { _initialized = true; }
  bool isInitialized() const { return _initialized; }

  bool _initialized = false;
};

// First form: the framework still reaches its own sound system through this
// header; once it includes audio/framework/sound_system.h itself, this
// include goes.
#include "audio/framework/sound_system.h"
