#pragma once

#include <LinearMath/btMotionState.h>

#include "math/vec3.h"

class Entity;

// Places a rigid body from its entity and the entity from the body: the
// body sits at the entity's world place plus the offset (engine units, in
// the entity's own axes). The entity is not held.
ATTRIBUTE_ALIGNED16(class) EntityMotionState : public btMotionState {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();
  EntityMotionState(Entity* entity, bool applyOrientation) : _entity(entity), _applyOrientation(applyOrientation) {}

  void getWorldTransform(btTransform& worldTrans) const override;
  // Moves the entity in its parent space, and turns it when asked to.
  void setWorldTransform(const btTransform& worldTrans) override;

  Entity* _entity = nullptr;
  Math::kwVec3f _offset{0.0f, 0.0f, 0.0f};
  bool _applyOrientation = true;
};
