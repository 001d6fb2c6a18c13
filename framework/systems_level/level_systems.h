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
#include "ui/ui_system.h"

namespace Core {
class kwObjectDirectory;
}
namespace Vfx {
class kwVfxSpawnedEffect;
}
class Entity;

// The per-level systems: one life cycle (initialise, update each frame,
// deinitialise) for physics, cameras, UI, effects, navigation, queries and
// light-mapped models.
//
// First form: the effect systems record the effects they spawn and kill;
// the visual effects complete them.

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
  // Ends at once every spawned effect whose source is an object of the
  // directory (null: nothing).
  virtual void killDirectoryEffects(Core::kwObjectDirectory* directory);
  // Soft-killed effects end here (they have faded).
  void update(float step, ELiveEditState state) override;
  void userRelease() override;

  // When the effect (a Vfx::kwVfxEffect the handle resolves to) and the
  // entity exist: a new spawned effect that follows the entity at the local
  // matrix (with the entity's scale when asked), and a runtime handle to it
  // in out; otherwise out is empty.
  //
  // First form: the effect is recorded with the entity it follows, its
  // place and its kill flags; no bolt, second entity or primitives are
  // made. The visual effects' manager completes it.
  void spawnEffect(Core::kwHandle& out, const Core::kwHandle& effect, Entity* entity, const Math::kwMatrix44f& local,
                   bool useEntityScale, Entity* secondEntity, const Math::kwMatrix44f& secondLocal,
                   bool secondUseScale);
  // Marks the spawned effect the handle refers to for removal: immediate
  // ORs 2 into its flags and ends it at once, otherwise 1 (it fades and
  // ends at the next update). Nothing for an empty or dead handle.
  void killEffect(const Core::kwHandle& handle, bool immediate);
  // Ends the spawned effect now, as an effect that has run its course does
  // (its handles stop resolving).
  void endEffect(const Core::kwHandle& handle);
  int getSpawnedCount() const { return static_cast<int>(_spawned.size()); }
  // The handle refers to a spawned effect that has not ended.
  static bool isLive(const Core::kwHandle& handle);
  // The wind the system's effects use (the level's wind manager sets it
  // every update).
  //
  // First form: the vector is kept; the visual effects' particles read it.
  virtual void setWind(const Math::kwVec3f& wind) { _wind = wind; }
  const Math::kwVec3f& getWind() const { return _wind; }

  Core::kwStringRef _renderClass;
  bool _enabled = true;
  Core::kwObject* _budget = nullptr;

 private:
  Math::kwVec3f _wind{0.0f, 0.0f, 0.0f};
  // A spawned effect with the entity it follows, its place relative to it
  // and whether it takes the entity's scale.
  struct Spawned {
    Vfx::kwVfxSpawnedEffect* effect = nullptr;  // counted
    Core::kwHandle entity;
    Math::kwMatrix44f local;
    bool useEntityScale = false;
  };
  void endAt(size_t index);
  std::vector<Spawned> _spawned;  // in spawning order
};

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
