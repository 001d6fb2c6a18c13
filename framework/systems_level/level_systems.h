#pragma once

#include "components/physics/physics_system.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/systems_level/ai_system.h"
#include "framework/systems_level/camera_system.h"
#include "framework/systems_level/game_system.h"
#include "framework/systems_level/query_system.h"
#include "ui/ui_system.h"

namespace Core {
class kwObjectDirectory;
}

// The per-level systems: one life cycle (initialise, update each frame,
// deinitialise) for physics, cameras, UI, effects, navigation, queries and
// light-mapped models.
//
// First form: the effect systems and the light-mapped models do nothing
// beyond their life cycle and the calls the level and sub-levels make of
// them; the visual effects and the render context complete them.

#define KW_FIELDS_VfxSystem(F)                                            \
  F(_renderClass, Core::kwStringMetaField, Core::kwNotPersistent())       \
  F(_enabled, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent()) \
  F(_budget, Core::kwObjectRefMetaField, Core::kwNotCounted(), Core::kwNotPersistent())

class VfxSystem : public GameSystem {
  KW_CLASS(VfxSystem, GameSystem, KW_FIELDS_VfxSystem)
 public:
  explicit VfxSystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}
  // The budget may be null (the system's own limits hold).
  virtual void initializeWithBudget(Core::kwObject* budget) {
    _budget = budget;
    trace("initialize");
  }
  virtual void finishUpdate() { trace("finishUpdate"); }
  virtual void setEnabled(bool enabled) {
    _enabled = enabled;
    trace(enabled ? "enable" : "disable");
  }
  virtual void killDirectoryEffects(Core::kwObjectDirectory*) { trace("killDirectoryEffects"); }

  Core::kwStringRef _renderClass;
  bool _enabled = true;
  Core::kwObject* _budget = nullptr;
};

#define KW_FIELDS_LightMappedModelSystem(F) \
  F(_enabled, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())

class LightMappedModelSystem : public GameSystem {
  KW_CLASS(LightMappedModelSystem, GameSystem, KW_FIELDS_LightMappedModelSystem)
 public:
  explicit LightMappedModelSystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}
  virtual void setEnabled(bool enabled) {
    _enabled = enabled;
    trace(enabled ? "enable" : "disable");
  }
  virtual void refreshModels() { trace("refreshModels"); }
  virtual void onPreAssetUpdate(const char*) { trace("onPreAssetUpdate"); }
  virtual void onPostAssetUpdate(const char*) { trace("onPostAssetUpdate"); }

  bool _enabled = true;
};
