#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

// The sound layer below the framework's sound system. The framework knows
// it only through this interface: the program installs one (and registers
// the layer's classes through the sound module's registration hook,
// Framework::setModuleRegistration); without one the game runs silent.
class SoundLayer {
 public:
  virtual ~SoundLayer() = default;
  // Brings the layer up; isInitialized tells whether that worked.
  virtual void initialize() = 0;
  virtual bool isInitialized() const = 0;
  // One frame of the layer at the framework's running sound time.
  virtual void update(float time) = 0;
  virtual void shutdown() = 0;
};

// The framework's sound system.
//
// First form: start-up brings the installed sound layer up once and reports
// the sound data loaded when that worked (or when start-up has been tried
// and there is no sound); updates drive the layer with the running time.
// The framework sound system's own part completes it.

#define KW_FIELDS_SoundSystem(F)                                      \
  F(_started, Core::kwBoolMetaField, Core::kwNotPersistent())         \
  F(_startupCalls, Core::kwIntMetaField, Core::kwNotPersistent())     \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())      \
  F(_runningTime, Core::kwFloatMetaField, Core::kwNotPersistent())

class SoundSystem : public Core::kwTSingleton<SoundSystem> {
  KW_CLASS_VIA(SoundSystem, Core::kwSingleton, Core::kwTSingleton<SoundSystem>, KW_FIELDS_SoundSystem)
 public:
  explicit SoundSystem(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  // Brings the sound layer up on the first call; true once it is up, or
  // once it has been tried and there is no sound (no layer, or the layer
  // did not come up), so that callers repeating it until then go on.
  virtual bool startup();
  virtual void update(float dt);
  // Takes the sound layer down (once per start-up).
  virtual void shutdown();

  // The layer the sound system drives (null: none). Not owned.
  static void setSoundLayer(SoundLayer* layer) { sLayer = layer; }
  static SoundLayer* getSoundLayer() { return sLayer; }

  bool _started = false;
  int _startupCalls = 0;
  int _updateCount = 0;
  float _runningTime = 0.0f;

 private:
  inline static SoundLayer* sLayer = nullptr;
};
