#pragma once

#include <vector>

#include "core/object/handles/handle.h"
#include "math/matrix44.h"
#include "math/vec3.h"

#include "components/physics/physics_system.h"
#include "core/object/fields/handle_kind.h"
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
#include "framework/systems_level/light_mapped_model.h"
#include "framework/systems_level/query_system.h"
#include "effects/framework/vfx_system.h"
#include "ui/framework/ui_system.h"

class Entity;

// The per-level systems: one life cycle (initialise, update each frame,
// deinitialise) for physics, cameras, UI, effects, navigation, queries and
// light-mapped models (the effect systems are in effects/framework).

#define KW_FIELDS_LightMappedModelSystem(F)                                                                  \
  F(_model, Core::kwHandleMetaField, Core::kwRefersTo<LightMappedModel>(), Core::kwNotPersistent())           \
  F(_isActive, Core::kwBoolMetaField)

// The level's light-mapped scenery: finds the level's LightMappedModel
// (handle name "<level name>.LightMappedModel"), shows its scene while the
// level is enabled and follows the level's file loads. `_isActive`: the
// light map was valid at the last refresh (a sub-level added). Without a
// LightMappedModel every hook does nothing.
class LightMappedModelSystem : public GameSystem {
  KW_CLASS(LightMappedModelSystem, GameSystem, KW_FIELDS_LightMappedModelSystem)
 public:
  explicit LightMappedModelSystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}
  void initialize() override;
  void deinitialize() override;
  // After a sub-level was added: the light map checked against every
  // entity of the level, the scene shown or hidden when that changed.
  virtual void refresh();
  virtual void onLevelFileUnloaded(const char* path);
  virtual void onLevelFileLoaded(const char* path);
  // The level's new enabled state: shows or hides the scene whatever the
  // last refresh found.
  virtual void setVisible(bool enabled);
  LightMappedModel* getModel() const;

  Core::kwHandle _model;
  bool _isActive = false;
};
