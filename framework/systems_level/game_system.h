#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/game/live_edit_state.h"

class Level;

// The base of the per-level systems (physics, cameras, UI, effects,
// navigation, queries, light-mapped models): one life cycle. The level
// creates each system, stores itself in `_level` (not counted: the level
// owns the system), calls initialize(), then update() once per frame in its
// fixed order, and deinitialize() when it is destroyed. All three do nothing
// here.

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
