#pragma once

#include "components/component/component.h"
#include "core/object/fields/handle_kind.h"

// The placement of an entity: a local position, orientation and scale
// relative to its parent entity; the world placement follows the parent
// chain.
//
// The entity's forward and up axes are the project's (its settings'
// `_forwardAxis` and `_upAxis`, by default (0, 1, 0) and (0, 0, 1)); right
// is forward x up.
//
// First form: position, orientation and scale with the matrix forms in the
// local, parent and world spaces, rotations by angles or quaternions, and
// turning towards a point; the stored axes and angles, the change callbacks
// and the script bindings come with the components part.

#define KW_FIELDS_TransformComponent(F)                                                     \
  F(_position, Math::kwVec3fMetaField)                                                      \
  F(_orientation, Math::kwQuaternionfMetaField, Core::kwDefault(Math::kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f))) \
  F(_scale, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(1.0f, 1.0f, 1.0f)))

class TransformComponent : public Component {
  KW_CLASS(TransformComponent, Component, KW_FIELDS_TransformComponent)
 public:
  explicit TransformComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}

  // The placement as a matrix (row vectors, translation in row 3): local is
  // the identity, parent is relative to the parent entity, world includes
  // every ancestor (the walk stops at a repeated entity).
  void getTransform(Math::kwMatrix44f& out, TransformEvaluationSpace space) const;
  // Sets the placement from a matrix given in the space (world and parent
  // are converted to the parent-relative placement).
  void setTransform(const Math::kwMatrix44f& m, TransformEvaluationSpace space);

  Math::kwVec3f getPosition(TransformEvaluationSpace space) const;
  void setPosition(const Math::kwVec3f& position, TransformEvaluationSpace space);
  Math::kwQuaternionf getOrientation(TransformEvaluationSpace space) const;
  void setOrientation(const Math::kwQuaternionf& orientation, TransformEvaluationSpace space);
  Math::kwVec3f getScale(TransformEvaluationSpace space) const;
  void setScale(const Math::kwVec3f& scale, TransformEvaluationSpace space);
  // Moves by the offset, given in the space.
  void move(const Math::kwVec3f& offset, TransformEvaluationSpace space);

  // Euler angles in radians (the quaternion's own convention).
  Math::kwVec3f getRotationAngles(TransformEvaluationSpace space) const;
  void setRotationAngles(const Math::kwVec3f& radians, TransformEvaluationSpace space);
  // Turns by the angles (in radians), in the space: local turns about the
  // entity's own axes, parent and world about the parent's and the world's.
  void rotateRadians(const Math::kwVec3f& radians, TransformEvaluationSpace space);
  void rotateDegrees(const Math::kwVec3f& degrees, TransformEvaluationSpace space);
  // Turns about the entity's own axes.
  void rotate(const Math::kwQuaternionf& rotation);
  // The three axes (rows of the matrix of the space, unit length).
  void getTransformAxes(Math::kwVec3f& x, Math::kwVec3f& y, Math::kwVec3f& z, TransformEvaluationSpace space) const;
  void getAxes(Math::kwVec3f& x, Math::kwVec3f& y, Math::kwVec3f& z) const { getTransformAxes(x, y, z, TES_WORLD); }

  // Turns the forward axis towards a point in world space, all at once:
  // false when the point is the entity's own position (or lies along a
  // preserved axis), true otherwise, also when already facing it.
  bool lookAt(const Math::kwVec3f& target, LookAtRestriction restriction = LAR_NoRestriction);
  // Turns towards the point by at most degreesPerSecond x step seconds:
  // true only when this step reaches the target direction.
  bool rotateTowards(const Math::kwVec3f& target, float degreesPerSecond, float step,
                     LookAtRestriction restriction = LAR_NoRestriction);
  // The forward, up and right axes rotated by the world orientation.
  void getDirectionAxes(Math::kwVec3f& forward, Math::kwVec3f& up, Math::kwVec3f& right) const;

  // The parent-relative matrix.
  void getParentTransform(Math::kwMatrix44f& out) const;
  // The world matrix of the parent entity (identity for none).
  void getParentWorldTransform(Math::kwMatrix44f& out) const;

  Math::kwVec3f _position{0.0f, 0.0f, 0.0f};
  Math::kwQuaternionf _orientation{0.0f, 0.0f, 0.0f, 1.0f};
  Math::kwVec3f _scale{1.0f, 1.0f, 1.0f};

 private:
  void changed();
  bool turnTowards(const Math::kwVec3f& target, LookAtRestriction restriction, bool limited, float limit, float step);
};

#define KW_FIELDS_PropertiesComponent(F)                                          \
  F(_entityTag, Core::kwHandleMetaField, Core::kwRefersTo<Core::kwObject>())      \
  F(_physicsFilter, Core::kwHandleMetaField, Core::kwRefersTo<Core::kwObject>())

// The entity's tag and physics filter.
class PropertiesComponent : public Component {
  KW_CLASS(PropertiesComponent, Component, KW_FIELDS_PropertiesComponent)
 public:
  explicit PropertiesComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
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
  F(_worldVfxBudget, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwDestruct())                   \
  F(_screenVfxBudget, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwDestruct())

// The per-level switches of the level's systems and their extents.
//
// First form: the budgets are plain object references until the visual
// effects part gives their class.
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
  Core::kwObject* _worldVfxBudget = nullptr;   // counted
  Core::kwObject* _screenVfxBudget = nullptr;  // counted
};
