#pragma once

#include <string>
#include <vector>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/game/live_edit_state.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec3.h"

class Level;
class Entity;
namespace Core {
class kwObjectDirectory;
}

// The per-level systems: one life cycle (initialise, update each frame,
// deinitialise) for physics, cameras, UI, effects, navigation, queries and
// light-mapped models.
//
// First form: each system does nothing beyond its life cycle and the calls
// the level and sub-levels make of it; the physics world, the UI side, the
// effect systems and the light-mapped models come with their own systems,
// and the camera, navigation and query systems with the game-system work
// that gives them cameras, a navigation mesh and a spatial index.

// What every system is told, for tools and tests that follow the level's
// order: the system, the operation's name and the step (0 when none).
using GameSystemTrace = void (*)(const class GameSystem* system, const char* operation, float step);

#define KW_FIELDS_GameSystem(F) \
  F(_level, Core::kwObjectRefMetaField, Core::kwRefersTo<Level>(), Core::kwNotCounted(), Core::kwNotPersistent())

class GameSystem : public Core::kwObject {
  KW_CLASS(GameSystem, Core::kwObject, KW_FIELDS_GameSystem)
 public:
  explicit GameSystem(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  virtual void initialize() { trace("initialize"); }
  virtual void deinitialize() { trace("deinitialize"); }
  virtual void update(float step, ELiveEditState) { trace("update", step); }

  void trace(const char* operation, float step = 0.0f) const {
    if (_trace != nullptr) _trace(this, operation, step);
  }
  static inline GameSystemTrace _trace = nullptr;

  Level* _level = nullptr;  // not counted: the level owns the system
};

#define KW_FIELDS_PhysicsSystem(F)          \
  F(_gravity, Math::kwVec3fMetaField)       \
  F(_maxSubSteps, Core::kwIntMetaField)     \
  F(_fixedTimeStep, Core::kwFloatMetaField) \
  F(_worldAabbMin, Math::kwVec3fMetaField)  \
  F(_worldAabbMax, Math::kwVec3fMetaField)  \
  F(_debugDrawEnabled, Core::kwBoolMetaField)

class PhysicsSystem : public GameSystem {
  KW_CLASS(PhysicsSystem, GameSystem, KW_FIELDS_PhysicsSystem)
 public:
  explicit PhysicsSystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}

  Math::kwVec3f _gravity{0.0f, -9.81f, 0.0f};
  int _maxSubSteps = 1;
  float _fixedTimeStep = 1.0f / 60.0f;
  Math::kwVec3f _worldAabbMin{-1000.0f, -1000.0f, -1000.0f};
  Math::kwVec3f _worldAabbMax{1000.0f, 1000.0f, 1000.0f};
  bool _debugDrawEnabled = false;
};

#define KW_FIELDS_CameraSystem(F) F(_defaultCameraReady, Core::kwBoolMetaField, Core::kwNotPersistent())

class CameraSystem : public GameSystem {
  KW_CLASS(CameraSystem, GameSystem, KW_FIELDS_CameraSystem)
 public:
  explicit CameraSystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}
  virtual void setupDefaultCamera() { _defaultCameraReady = true; }

  // The published main camera: view x projection and the viewport. Every
  // camera system reads them; the active one publishes them.
  static void publish(const Math::kwMatrix44f& viewProj, const Math::kwVec2f& viewportSize);
  // A world point in pixels, origin at the top left, y growing downwards;
  // (0, 0) before anything was published.
  static Math::kwVec2f worldToScreen(const Math::kwVec3f& p);
  static void resetPublished();

  static Math::kwMatrix44f _currentViewProjMatrix;
  static inline Math::kwVec2f _currentViewportSize{0.0f, 0.0f};
  static inline Math::kwVec2f _currentScreenMid{0.0f, 0.0f};
  static inline Math::kwVec2f _currentInvScreenMid{0.0f, 0.0f};
  static inline bool _currentIsOrtho = false;

  bool _defaultCameraReady = false;
};

class UISystem : public GameSystem {
  KW_CLASS(UISystem, GameSystem, KW_NO_FIELDS)
 public:
  explicit UISystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}
};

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

class AISystem : public GameSystem {
  KW_CLASS(AISystem, GameSystem, KW_NO_FIELDS)
 public:
  explicit AISystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}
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

// The query system's set-up: the world box and the voxel grid.
struct QuerySystemParams {
  Math::kwVec3f worldMinimum{-1000.0f, -1000.0f, -1000.0f};
  Math::kwVec3f worldMaximum{1000.0f, 1000.0f, 1000.0f};
  int voxelDimensions[4] = {32, 32, 32, 0};
  unsigned voxelLevels = 8;
  unsigned voxelItemPoolSize = 1000;
  bool allowVoxelItemPoolResize = false;
};

#define KW_FIELDS_QuerySystem(F) F(_active, Core::kwBoolMetaField, Core::kwNotPersistent())

class QuerySystem : public GameSystem {
  KW_CLASS(QuerySystem, GameSystem, KW_FIELDS_QuerySystem)
 public:
  explicit QuerySystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}
  // With the voxel switch off no spatial index is built and the system
  // stays inactive.
  virtual void initialize(bool enableVoxels) {
    _active = enableVoxels;
    trace("initialize");
  }
  void initialize() override { initialize(false); }
  bool isActive() const { return _active; }
  virtual void updateEntity(Entity*) { trace("updateEntity"); }
  virtual void removeEntity(Entity*) { trace("removeEntity"); }

  QuerySystemParams _params;
  bool _active = false;
};
