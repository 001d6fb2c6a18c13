#pragma once

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/matrix44.h"
#include "math/quaternion.h"
#include "math/vec3.h"

class Entity;

// Engine units and conventions against the physics world's.
//
// A length in physics units is the engine length times `_scale` (0.0254 by
// default: one engine unit is an inch when physics units are metres); the
// way back divides by it. The engine's quaternion w is negated for Bullet
// (the same physical rotation in Bullet's column-vector convention), in
// both directions, so a round trip keeps an orientation. Directions and
// normals are copied without scaling (copyVector). Everything is btScalar,
// which the build requires to be float.

#define KW_FIELDS_PhysicsInteropt(F)                                                                  \
  F(_scale, ::Core::kwStaticMetaField,                                                                \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                   \
        &::Core::kwStaticStorage<&PhysicsInteropt::_scale, &PhysicsInteropt::_classMeta,                   \
                                 ::Core::kwFloatMetaField>})

class PhysicsInteropt : public Core::kwObject {
  KW_CLASS(PhysicsInteropt, Core::kwObject, KW_FIELDS_PhysicsInteropt)
 public:
  explicit PhysicsInteropt(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  static inline float _scale = 0.0254f;  // physics units per engine unit

  static btScalar toPhysicsLength(float length) { return btScalar(length * _scale); }
  static float toEngineLength(btScalar length) { return float(length) / _scale; }
  static btVector3 toPhysicsVector(const Math::kwVec3f& v) {
    return btVector3(v.x * _scale, v.y * _scale, v.z * _scale);
  }
  static Math::kwVec3f toEngineVector(const btVector3& v) {
    const float inverse = 1.0f / _scale;
    return Math::kwVec3f(v.x() * inverse, v.y() * inverse, v.z() * inverse);
  }
  static btVector3 copyVector(const Math::kwVec3f& v) { return btVector3(v.x, v.y, v.z); }
  static btQuaternion toPhysicsQuaternion(const Math::kwQuaternionf& q) { return btQuaternion(q.x, q.y, q.z, -q.w); }
  // Orientation and position (engine units) of a Bullet transform.
  static void toEngineTransform(const btTransform& t, Math::kwQuaternionf& orientation, Math::kwVec3f& position);
  // A row-vector matrix (translation in the last row, rows possibly scaled).
  static btTransform toPhysicsTransform(const Math::kwMatrix44f& m);
  // The entity's world matrix as a Bullet transform.
  static btTransform entityToPhysicsTransform(const Entity* entity);
  // An offset in the entity's own axes (engine units) turned by its world
  // matrix, scale included, into world axes (engine units): a shape scaled
  // with the entity keeps its place on it. Unchanged without an entity.
  static Math::kwVec3f turnOffset(const Entity* entity, const Math::kwVec3f& offset);
};
