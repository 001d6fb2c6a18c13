/*
 * Places the entity on a bone or named node of the target's model at each update. The node's world
 * matrix is read first, then orientation, position and scale are built from it and the authored
 * offsets, written in world space, and finally pushed into the entity's own model. The rotation
 * matrix found for the orientation is reused to turn the position offset, so the orientation step
 * has to come first.
 */
#include "components/attach/attach_component.h"

#include <cmath>

#include "components/model/model_component.h"
#include "framework/entity/entity.h"
#include "math/matrix44.h"
#include "math/quaternion.h"

KW_REGISTER_CLASS(AttachComponent, KW_FIELDS_AttachComponent)

Entity* AttachComponent::getTarget() const {
  Core::kwObject* target = _targetEntity.getObject();
  // A handle that resolves to something other than an Entity is treated like an unset one, and the
  // parent is used.
  if (target != nullptr && target->isOfType(Entity::getClassMetaSafe())) return static_cast<Entity*>(target);
  const Entity* own = getEntity();
  return own != nullptr ? own->getParent() : nullptr;
}

void AttachComponent::onUpdate(float) {
  Entity* own = getEntity();
  Entity* target = getTarget();
  if (own == nullptr || target == nullptr) return;
  // Leaves before the model push at the end as well, so an unnamed attachment changes nothing.
  if (_attachNodeName.isEmpty()) return;
  auto* targetModel = static_cast<ModelComponent*>(target->getComponent(ModelComponent::getClassMetaSafe()));
  if (targetModel != nullptr) {
    Math::kwMatrix44f m;
    m.makeIdentity();
    if (_attachNodeType == AN_DummyNode) {
      // A failed lookup falls back to the identity, which puts the entity at its bare offsets from
      // the world origin.
      if (!targetModel->tryGetNodeTransform(m, _attachNodeName.c_str(), TES_WORLD)) m.makeIdentity();
    } else if (_attachNodeType == AN_Bone) {
      if (!targetModel->tryGetBoneTransform(m, _attachNodeName.c_str(), TES_WORLD)) m.makeIdentity();
    }
    const Math::kwVec3f d(m.m[0][0], m.m[1][1], m.m[2][2]);
    constexpr float kRadians = 0.017453292f;
    Math::kwQuaternionf q;
    q.setRotation(_rotationOffset.x * kRadians, _rotationOffset.y * kRadians, _rotationOffset.z * kRadians);
    Math::kwMatrix44f r;
    r.makeIdentity();
    Math::kwQuaternionf orientation = q;
    if (_attachOrientation) {
      auto nearOne = [](float v) { return std::fabs(v - 1.0f) < 5e-7f; };
      // A diagonal of ones is taken as needing no extraction. The copy also carries the
      // translation row, but the offset below reads only the upper 3x3 part.
      if (nearOne(d.x) && nearOne(d.y) && nearOne(d.z)) {
        r = m;
      } else {
        m.getRotation(r, true);
      }
      Math::kwQuaternionf n;
      n.setMatrix(r);
      // Quaternion product q * n, with the authored offset on the left; the product is not
      // commutative, so swapping the operands changes the result.
      orientation.x = q.w * n.x + q.x * n.w + q.y * n.z - q.z * n.y;
      orientation.y = q.w * n.y - q.x * n.z + q.y * n.w + q.z * n.x;
      orientation.z = q.w * n.z + q.x * n.y - q.y * n.x + q.z * n.w;
      orientation.w = q.w * n.w - q.x * n.x - q.y * n.y - q.z * n.z;
    }
    own->setOrientation(orientation, TES_WORLD);
    // The offset turned by R (the identity without attached orientation).
    const Math::kwVec3f& o = _positionOffset;
    // Row vector times matrix: an offset of (1, 0, 0) yields row 0 of r.
    Math::kwVec3f p(o.x * r.m[0][0] + o.y * r.m[1][0] + o.z * r.m[2][0],
                    o.x * r.m[0][1] + o.y * r.m[1][1] + o.z * r.m[2][1],
                    o.x * r.m[0][2] + o.y * r.m[1][2] + o.z * r.m[2][2]);
    if (_attachPosition) {
      p.x += m.m[3][0];
      p.y += m.m[3][1];
      p.z += m.m[3][2];
    }
    own->setPosition(p, TES_WORLD);
    Math::kwVec3f s = _scaleOffset;
    if (_attachScale) s = Math::kwVec3f(d.x * s.x, d.y * s.y, d.z * s.z);
    own->setScale(s, TES_WORLD);
  }
  // Runs even when the target has no model.
  if (auto* ownModel = static_cast<ModelComponent*>(own->getComponent(ModelComponent::getClassMetaSafe()))) {
    ownModel->updateModelTransform();
  }
}
