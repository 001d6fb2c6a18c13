#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/systems_level/game_system.h"
#include "math/meta/math_meta_fields.h"
#include "math/ray.h"
#include "math/vec3.h"

class Component;

// The level's physics and its queries.
//
// First form: the system has its settings and no physics world: every probe
// and sweep answers a result without a hit (or an empty list), and gravity
// goes nowhere. The physics system of the components layer completes it
// with the world, its stepping and the queries against it.

#define KW_FIELDS_ProbeResult(F)                                                   \
  F(_hasHit, Core::kwBoolMetaField)                                                \
  F(_distance, Core::kwFloatMetaField, Core::kwDefault(-1.0f))                     \
  F(_normal, Math::kwVec3fMetaField)                                               \
  F(_worldPos, Math::kwVec3fMetaField)                                             \
  F(_relativePos, Math::kwVec3fMetaField)                                          \
  F(_hitComponent, Core::kwObjectRefMetaField, Core::kwRefersTo<Component>(), Core::kwNotCounted())

// The answer of a ray or sweep query.
class ProbeResult : public Core::kwObject {
  KW_CLASS(ProbeResult, Core::kwObject, KW_FIELDS_ProbeResult)
 public:
  explicit ProbeResult(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  bool _hasHit = false;
  float _distance = -1.0f;
  Math::kwVec3f _normal{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _worldPos{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _relativePos{0.0f, 0.0f, 0.0f};
  Component* _hitComponent = nullptr;  // not counted
};

class ProbeResultList : public Core::kwTObjectList<ProbeResult> {
  KW_CLASS_VIA(ProbeResultList, Core::kwObjectList, Core::kwTObjectList<ProbeResult>, KW_NO_FIELDS)
  explicit ProbeResultList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<ProbeResult>(pool) {}
};

#define KW_FIELDS_PhysicsSystem(F)                                                              \
  F(_gravity, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(0.0f, 0.0f, -9.8f)))        \
  F(_maxSubSteps, Core::kwIntMetaField, Core::kwDefault(3))                                     \
  F(_fixedTimeStep, Core::kwFloatMetaField, Core::kwDefault(1.0f / 60.0f))                      \
  F(_worldAabbMin, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(-1000.0f, -1000.0f, -1000.0f))) \
  F(_worldAabbMax, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(1000.0f, 1000.0f, 1000.0f)))    \
  F(_debugDrawEnabled, Core::kwBoolMetaField)

class PhysicsSystem : public GameSystem {
  KW_CLASS(PhysicsSystem, GameSystem, KW_FIELDS_PhysicsSystem)
 public:
  explicit PhysicsSystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}

  // Gives the world `_gravity` (nothing without a world).
  virtual void applyGravity() {}
  // New results (the system's pool), each held by one reference for the
  // caller.
  ProbeResult* probeClosest(const Math::kwRay& ray);
  ProbeResult* probeClosest(const Math::kwVec3f& from, const Math::kwVec3f& to);
  // A null ray gives an empty list.
  ProbeResultList* probe(const Math::kwRay* ray);
  ProbeResultList* probe(const Math::kwVec3f& from, const Math::kwVec3f& to);
  ProbeResult* closestConvexSweepTest(Component* collider, const Math::kwVec3f& from, const Math::kwVec3f& to,
                                      int mask);

  Math::kwVec3f _gravity{0.0f, 0.0f, -9.8f};
  int _maxSubSteps = 3;
  float _fixedTimeStep = 1.0f / 60.0f;
  Math::kwVec3f _worldAabbMin{-1000.0f, -1000.0f, -1000.0f};
  Math::kwVec3f _worldAabbMax{1000.0f, 1000.0f, 1000.0f};
  bool _debugDrawEnabled = false;

 private:
  ProbeResult* newResult() const;
};
