#pragma once

#include "components/component/component.h"
#include "core/object/fields/handle_kind.h"
#include "effects/framework/vfx_budget.h"
#include "framework/systems_level/light_mapped_model.h"

// The placement of an entity: position, rotation angles (degrees) and scale
// relative to its parent entity, the orientation as a quaternion, the cached
// local matrix (scale, then rotation, then translation; rebuilt when read
// after a change) and the entity's forward, right and up axes. World values
// compose with the parent chain (a walk that stops at a repeated entity).

#define KW_FIELDS_TransformComponent(F)                                                                        \
  F(_rotationAngles, Math::kwVec3fMetaField, Core::kwFieldAttribute<LightMappedFieldAttribute>{})                                                                   \
  F(_position, Math::kwVec3fMetaField, Core::kwFieldAttribute<LightMappedFieldAttribute>{})                                                                         \
  F(_scale, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(1.0f, 1.0f, 1.0f)), Core::kwFieldAttribute<LightMappedFieldAttribute>{})                          \
  F(_orientation, Math::kwQuaternionfMetaField, Core::kwDefault(Math::kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f)),  \
    Core::kwNotPersistent())                                                                                   \
  F(_transform, Math::kwMatrix44fMetaField, Core::kwNotPersistent())                                           \
  F(_dirty, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())                             \
  F(_forwardAxis, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(0.0f, 1.0f, 0.0f)), Core::kwNotPersistent()) \
  F(_rightAxis, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(1.0f, 0.0f, 0.0f)), Core::kwNotPersistent())   \
  F(_upAxis, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(0.0f, 0.0f, 1.0f)), Core::kwNotPersistent())

class TransformComponent : public Component {
  KW_CLASS(TransformComponent, Component, KW_FIELDS_TransformComponent)
 public:
  explicit TransformComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) { _transform.makeIdentity(); }

  // The orientation from the stored angles, the project's axes; dirty.
  void onInitialize() override;

  // Sets `_dirty`; the first change of a cycle reports the entity moved.
  void markDirty();

  // Matrices: local is the identity, parent the cached `_transform`, world
  // that times the parent's world matrix.
  Math::kwMatrix44f getTransform(TransformEvaluationSpace space) const;
  void getTransform(Math::kwMatrix44f& out, TransformEvaluationSpace space) const { out = getTransform(space); }
  // The matrix becomes the cache and is decomposed into the stored values;
  // one that does not decompose leaves position, angles and scale as they
  // were.
  void setTransform(const Math::kwMatrix44f& m, TransformEvaluationSpace space);

  Math::kwVec3f getPosition(TransformEvaluationSpace space) const;
  void setPosition(const Math::kwVec3f& position, TransformEvaluationSpace space);
  Math::kwQuaternionf getOrientation(TransformEvaluationSpace space) const;
  void setOrientation(const Math::kwQuaternionf& orientation, TransformEvaluationSpace space);
  // Euler angles in degrees.
  Math::kwVec3f getRotationAngles(TransformEvaluationSpace space) const;
  void setRotationAngles(const Math::kwVec3f& degrees, TransformEvaluationSpace space);
  Math::kwVec3f getScale(TransformEvaluationSpace space) const;
  void setScale(const Math::kwVec3f& scale, TransformEvaluationSpace space);

  // Along the forward, right and up axes of the space.
  void move(float forward, float right, float up, TransformEvaluationSpace space);
  // By a vector given in the space.
  void move(const Math::kwVec3f& delta, TransformEvaluationSpace space);
  // `_orientation` = normalise(`_orientation` x r).
  void rotate(const Math::kwQuaternionf& rotation);
  // a about the space's up axis, b about its right axis, c about its forward
  // axis.
  void rotateDegrees(float a, float b, float c, TransformEvaluationSpace space);
  void rotateRadians(float a, float b, float c, TransformEvaluationSpace space);
  void rotateDegrees(const Math::kwVec3f& v, TransformEvaluationSpace space) { rotateDegrees(v.x, v.y, v.z, space); }
  void rotateRadians(const Math::kwVec3f& v, TransformEvaluationSpace space) { rotateRadians(v.x, v.y, v.z, space); }

  // Turns the forward axis towards a world point, all at once: false for
  // the own position (or a point along a preserved axis), else true.
  bool lookAt(const Math::kwVec3f& target, LookAtRestriction restriction = LAR_NoRestriction);
  // By at most degreesPerSecond x step: true when this step reaches it.
  bool rotateTowards(const Math::kwVec3f& target, float degreesPerSecond, float step,
                     LookAtRestriction restriction = LAR_NoRestriction);

  // The forward, up and right axes of the space.
  void getTransformAxes(Math::kwVec3f& forward, Math::kwVec3f& up, Math::kwVec3f& right,
                        TransformEvaluationSpace space) const;
  // The component's own axes in world coordinates.
  void getAxes(Math::kwVec3f& forward, Math::kwVec3f& up, Math::kwVec3f& right) const {
    getTransformAxes(forward, up, right, TES_LOCAL);
  }
  void getDirectionAxes(Math::kwVec3f& forward, Math::kwVec3f& up, Math::kwVec3f& right) const {
    getAxes(forward, up, right);
  }
  Math::kwVec3f getTransformedUp(TransformEvaluationSpace space) const { return transformAxis(_upAxis, space); }
  Math::kwVec3f getTransformedRight(TransformEvaluationSpace space) const { return transformAxis(_rightAxis, space); }
  Math::kwVec3f getTransformedForward(TransformEvaluationSpace space) const {
    return transformAxis(_forwardAxis, space);
  }
  Math::kwVec3f getTransformedX(TransformEvaluationSpace space) const { return transformAxis({1, 0, 0}, space); }
  Math::kwVec3f getTransformedY(TransformEvaluationSpace space) const { return transformAxis({0, 1, 0}, space); }
  Math::kwVec3f getTransformedZ(TransformEvaluationSpace space) const { return transformAxis({0, 0, 1}, space); }
  Math::kwVec3f getWorldUp() const { return getTransformedUp(TES_LOCAL); }
  Math::kwVec3f getWorldRight() const { return getTransformedRight(TES_LOCAL); }
  Math::kwVec3f getWorldForward() const { return getTransformedForward(TES_LOCAL); }

  const Math::kwVec3f& getForwardAxis() const { return _forwardAxis; }
  const Math::kwVec3f& getRightAxis() const { return _rightAxis; }
  const Math::kwVec3f& getUpAxis() const { return _upAxis; }
  void setForwardAxis(const Math::kwVec3f& axis) {
    _forwardAxis = axis;
    updateRightAxis();
  }
  void setUpAxis(const Math::kwVec3f& axis) {
    _upAxis = axis;
    updateRightAxis();
  }

  // The parent-relative matrix (the cache).
  void getParentTransform(Math::kwMatrix44f& out) const { out = getTransform(TES_PARENT); }
  // The world matrix of the parent entity (identity for none).
  void getParentWorldTransform(Math::kwMatrix44f& out) const;

  // Change callbacks of the reflected fields.
  static void fieldMovedCallback(Core::kwObject* object);
  static void scaleChangedCallback(Core::kwObject* object);
  static void axisChangedCallback(Core::kwObject* object);

  Math::kwVec3f _rotationAngles{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _position{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _scale{1.0f, 1.0f, 1.0f};
  Math::kwQuaternionf _orientation{0.0f, 0.0f, 0.0f, 1.0f};
  mutable Math::kwMatrix44f _transform;
  mutable bool _dirty = true;
  Math::kwVec3f _forwardAxis{0.0f, 1.0f, 0.0f};
  Math::kwVec3f _rightAxis{1.0f, 0.0f, 0.0f};
  Math::kwVec3f _upAxis{0.0f, 0.0f, 1.0f};

 private:
  void updateRightAxis();
  void scaleChanged();
  void anglesFromOrientation();
  Math::kwVec3f transformAxis(const Math::kwVec3f& axis, TransformEvaluationSpace space) const;
  // The parent entity's world orientation, angles and scale; false without
  // a parent.
  bool parentWorldOrientation(Math::kwQuaternionf& out) const;
  bool parentWorldAngles(Math::kwVec3f& out) const;
  bool parentWorldScale(Math::kwVec3f& out) const;
  bool turnTowards(const Math::kwVec3f& target, LookAtRestriction restriction, bool limited, float limit, float step);
};

// Sent to the component's own entity when a valid transform's scale
// changes.
class MessageScaleUpdated;

// q / |q| by a reciprocal square root estimate refined by Newton steps in
// plain float arithmetic (the same bits on every processor); the zero
// quaternion stays zero.
Math::kwQuaternionf kwNormaliseQuaternion(const Math::kwQuaternionf& q);

class EntityTag;
class PhysicsFilter;

#define KW_FIELDS_PropertiesComponent(F)                                                    \
  F(_entityTag, Core::kwHandleMetaField, Core::kwRefersTo<EntityTag>(), Core::kwDeepCopy{1}) \
  F(_physicsFilter, Core::kwHandleMetaField, Core::kwRefersTo<PhysicsFilter>(), Core::kwDeepCopy{1})

// The entity's tag and physics filter. The physics objects of the entity
// collide as the filter's type with the types of its mask.
class PropertiesComponent : public Component {
  KW_CLASS(PropertiesComponent, Component, KW_FIELDS_PropertiesComponent)
 public:
  explicit PropertiesComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}

  // The filter's type, or 1 when the handle is null or does not resolve to
  // a filter.
  int32_t getPhysicsType() const;
  // The filter's collision mask, or 0xFFFFFFFF (everything) without one.
  uint32_t getPhysicsMask() const;

  Core::kwHandle _entityTag;
  Core::kwHandle _physicsFilter;
};

#define KW_FIELDS_LevelParamsComponent(F)                                                               \
  F(_enablePhysicsSystem, Core::kwBoolMetaField, Core::kwDefault(true))                                \
  F(_enableCameraSystem, Core::kwBoolMetaField, Core::kwDefault(true))                                 \
  F(_enableUiSystem, Core::kwBoolMetaField, Core::kwDefault(true))                                     \
  F(_enableAiSystem, Core::kwBoolMetaField, Core::kwDefault(true))                                     \
  F(_enableLightMappedModelSystem, Core::kwBoolMetaField, Core::kwDefault(true))                       \
  F(_enableQuerySystem, Core::kwBoolMetaField, Core::kwDefault(true))                                  \
  F(_enableVoxelSystem, Core::kwBoolMetaField, Core::kwDefault(false))                                 \
  F(_levelExtentsMinimum, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(-1000.0f, -1000.0f, -1000.0f))) \
  F(_levelExtentsMaximum, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(1000.0f, 1000.0f, 1000.0f)))    \
  F(_voxelDimensions, Math::kwVec4iMetaField, Core::kwDefault(Math::kwVec4i(32, 32, 32, 0)))           \
  F(_voxelLevels, Core::kwUnsignedIntMetaField, Core::kwDefault(8u))                                   \
  F(_voxelItemPoolSize, Core::kwUnsignedIntMetaField, Core::kwDefault(1000u))                          \
  F(_allowVoxelItemPoolResize, Core::kwBoolMetaField, Core::kwDefault(false))                          \
  F(_enableWorldVfx, Core::kwBoolMetaField, Core::kwDefault(true))                                     \
  F(_enableScreenVfx, Core::kwBoolMetaField, Core::kwDefault(true))                                    \
  F(_worldVfxBudget, Core::kwObjectRefMetaField, Core::kwRefersTo<VfxBudget>(), Core::kwDestruct())                   \
  F(_screenVfxBudget, Core::kwObjectRefMetaField, Core::kwRefersTo<VfxBudget>(), Core::kwDestruct())

// The per-level switches of the level's systems and their extents, and
// the pool sizes of its two effect systems (a default budget is made when
// the level starts without one).
class LevelParamsComponent : public Component {
  KW_CLASS(LevelParamsComponent, Component, KW_FIELDS_LevelParamsComponent)
 public:
  explicit LevelParamsComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  bool _enablePhysicsSystem = true;
  bool _enableCameraSystem = true;
  bool _enableUiSystem = true;
  bool _enableAiSystem = true;
  bool _enableLightMappedModelSystem = true;
  bool _enableQuerySystem = true;
  bool _enableVoxelSystem = false;
  Math::kwVec3f _levelExtentsMinimum{-1000.0f, -1000.0f, -1000.0f};
  Math::kwVec3f _levelExtentsMaximum{1000.0f, 1000.0f, 1000.0f};
  Math::kwVec4i _voxelDimensions{32, 32, 32, 0};
  unsigned _voxelLevels = 8;
  unsigned _voxelItemPoolSize = 1000;
  bool _allowVoxelItemPoolResize = false;
  bool _enableWorldVfx = true;
  bool _enableScreenVfx = true;
  VfxBudget* _worldVfxBudget = nullptr;   // counted
  VfxBudget* _screenVfxBudget = nullptr;  // counted
};
