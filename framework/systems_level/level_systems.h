#pragma once

#include <vector>

#include "core/object/handles/handle.h"
#include "math/matrix44.h"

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
class kwVfxManager;
class kwVfxSpawnedEffect;
}
namespace Render {
class kwModel;
}
class Entity;

// The per-level systems: one life cycle (initialise, update each frame,
// deinitialise) for physics, cameras, UI, effects, navigation, queries and
// light-mapped models.

#define KW_FIELDS_VfxSystem(F)                                            \
  F(_renderClass, Core::kwStringMetaField, Core::kwNotPersistent())       \
  F(_enabled, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent()) \
  F(_budget, Core::kwObjectRefMetaField, Core::kwNotCounted(), Core::kwNotPersistent())

// A level's world or screen effect system: one effect manager, drawn through
// a render-context model of the system's render class, following the camera
// of that name (else "main").
//
// First form: the manager is sized by the engine budget's defaults (or the
// engine budget it is given), and an effect spawned for an entity rides on
// a plain bolt that the system places at the entity's transform times the
// local matrix before each update. The framework effect system completes
// budgets, entity bolts, script handles and natives.
class VfxSystem : public GameSystem {
  KW_CLASS(VfxSystem, GameSystem, KW_FIELDS_VfxSystem)
 public:
  explicit VfxSystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}
  // A new manager sized by the budget (an engine effect budget; anything
  // else, or null, leaves the engine's defaults), activated, and its scene
  // drawn through a model of the render class once the system is enabled.
  virtual void initializeWithBudget(Core::kwObject* budget);
  // The manager's end of frame (the batches waited for, the geometry hung).
  virtual void finishUpdate();
  // Puts the system's model into the render context or takes it out.
  virtual void setEnabled(bool enabled);
  // Ends at once every spawned effect whose source is an object of the
  // directory (null: nothing).
  virtual void killDirectoryEffects(Core::kwObjectDirectory* directory);
  // The camera handed to the manager, the bolts placed, then the manager's
  // update (a zero step in edit mode).
  void update(float step, ELiveEditState state) override;
  void userRelease() override;

  // When the effect (a Vfx::kwVfxEffect the handle resolves to) and the
  // entity exist: a new spawned effect on a bolt at the entity's transform
  // times the local matrix (with the entity's scale when asked), and a
  // runtime handle to it in out; otherwise out is empty. The second entity
  // is not followed yet.
  void spawnEffect(Core::kwHandle& out, const Core::kwHandle& effect, Entity* entity, const Math::kwMatrix44f& local,
                   bool useEntityScale, Entity* secondEntity, const Math::kwMatrix44f& secondLocal,
                   bool secondUseScale);
  // immediate: the spawned effect ends at once; otherwise it fades (its
  // manager's soft kill) and ends when it has played out. Nothing for an
  // empty or dead handle.
  void killEffect(const Core::kwHandle& handle, bool immediate);
  // Ends the spawned effect now, as an effect that has run its course does
  // (its handles stop resolving).
  void endEffect(const Core::kwHandle& handle);
  // Spawned effects that have not ended.
  int getSpawnedCount() const;
  // The handle refers to a spawned effect that has not ended.
  static bool isLive(const Core::kwHandle& handle);
  Vfx::kwVfxManager* getManager() const { return _manager; }

  Core::kwStringRef _renderClass;
  bool _enabled = true;
  Core::kwObject* _budget = nullptr;

 private:
  // A spawned effect with the entity its bolt follows, its place relative
  // to it and whether it takes the entity's scale.
  struct Spawned {
    Core::kwHandle effect;
    Core::kwHandle entity;
    Math::kwMatrix44f local;
    bool useEntityScale = false;
  };
  void placeBolts(float step);
  void endNow(Vfx::kwVfxSpawnedEffect* spawned);
  Vfx::kwVfxManager* _manager = nullptr;  // counted
  Render::kwModel* _vfxModel = nullptr;    // counted
  bool _addedToRenderer = false;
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
