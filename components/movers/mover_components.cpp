/*
 * Moves entities from four sources, one component for each: input axes and buttons, a followed
 * entity, a target to face, and the point under the mouse. An update gathers its source, returns
 * early when something it needs is absent, and then changes the entity's transform. The follower
 * and the mouse snapper also carry state between updates: a velocity, and the last axis values.
 */
#include "components/movers/mover_components.h"

#include <cfloat>
#include <cmath>

#include "core/object/containers/smart_pointer.h"

#include "components/component/transform_component.h"
#include "components/input/input_services.h"
#include "components/physics/bodies/physics_bodies.h"
#include "components/physics/physics_system.h"
#include "framework/entity/entity.h"
#include "framework/level/level.h"
#include "framework/systems_level/camera_system.h"
#include "math/matrix44.h"
#include "math/ray.h"

KW_REGISTER_CLASS(FlyComponent, KW_FIELDS_FlyComponent)
KW_REGISTER_CLASS(FollowComponent, KW_FIELDS_FollowComponent)
KW_REGISTER_CLASS(LookAtComponent, KW_FIELDS_LookAtComponent)
KW_REGISTER_CLASS(SnapToMouseComponent, KW_FIELDS_SnapToMouseComponent)

namespace {

Entity* entityOf(const Core::kwHandle& handle) {
  Core::kwObject* object = handle.getObject();
  return object != nullptr && object->isOfType(Entity::getClassMetaSafe()) ? static_cast<Entity*>(object) : nullptr;
}

}  // namespace

// ---- Fly ----

void FlyComponent::updateEntity(float dt) {
  Entity* entity = getEntity();
  if (entity == nullptr) return;
  constexpr int kGlobal = -1;
  float up = 0.0f;
  // Keys and shoulder buttons add into the same sum: E with Q cancels out, while E with the right
  // shoulder button gives twice the speed, 400 at the default 200.
  if (Input::getInput(kFlyKeyboardE, kGlobal)) up += _moveSpeed;
  if (Input::getInput(kFlyKeyboardQ, kGlobal)) up -= _moveSpeed;
  const float boost = Input::getInput(kFlyKeyboardLeftShift, kGlobal) ? 10.0f : 1.0f;
  float mouseYaw = 0.0f;
  float mousePitch = 0.0f;
  // The mouse turns the entity only while the right button is held; the stick axes below always
  // count.
  if (Input::getInput(kFlyMouseRightButton, kGlobal)) {
    mouseYaw = -(Input::getAxis("Mouse X", kGlobal) * _lookSpeed * 100.0f);
    mousePitch = -(Input::getAxis("Mouse Y", kGlobal) * _lookSpeed * 100.0f);
  }
  const float forward = Input::getAxis("Vertical", kGlobal) * _moveSpeed;
  const float side = Input::getAxis("Horizontal", kGlobal) * _moveSpeed;
  if (Input::getInput(kFlyControllerRShoulderButton, kGlobal)) up += _moveSpeed;
  if (Input::getInput(kFlyControllerLShoulderButton, kGlobal)) up -= _moveSpeed;
  const float yaw = mouseYaw - Input::getAxis("Look Horizontal", kGlobal) * _lookSpeed;
  float pitch = mousePitch + Input::getAxis("Look Vertical", kGlobal) * _lookSpeed;
  // Applied after the sum, so it flips mouse and stick pitch alike.
  if (_invertY) pitch = -pitch;
  switch (_flyMode) {
    case FM_CAMERA:
      // Yaw turns about the world's axis and pitch about the entity's own, which keeps roll from
      // building up. The move comes last and so follows the new orientation. At speed 200, full
      // forward and dt 0.016 it covers 3.2 units, or 32 with the boost.
      entity->rotate(yaw * dt, 0.0f, 0.0f, TES_WORLD);
      entity->rotate(0.0f, pitch * dt, 0.0f, TES_LOCAL);
      entity->move(forward * dt * boost, side * dt * boost, up * dt * boost, TES_LOCAL);
      break;
    case FM_PLANE:
      // Here the yaw input goes to the third angle instead of the first, and sideways, vertical
      // and boost input are ignored.
      entity->rotate(0.0f, -(pitch * dt), -(yaw * dt), TES_LOCAL);
      entity->move(forward * dt, 0.0f, 0.0f, TES_LOCAL);
      break;
    default:
      break;
  }
}

// ---- Follow ----

void FollowComponent::onUpdate(float) {
  Entity* own = getEntity();
  Entity* followed = entityOf(_entityToFollow);
  if (own == nullptr || followed == nullptr) return;
  Core::kwSmartPointer<Entity> hold(followed);
  Math::kwVec3f target;
  if (_useEntityOrientation) {
    Math::kwMatrix44f world;
    followed->getTransform(world, TES_WORLD);
    // The offset turns with the followed entity here; in the other branch it stays along the world
    // axes.
    world.transformPoint(_offset, target);
  } else {
    const Math::kwVec3f p = followed->getPosition(TES_WORLD);
    target = Math::kwVec3f(p.x + _offset.x, p.y + _offset.y, p.z + _offset.z);
  }
  if (!_useSpring) {
    own->setPosition(target, TES_PARENT);
    return;
  }
  // The spring divides by the mass: none (or a negative one) moves nothing.
  if (!(_mass > 0.0f)) return;
  auto* body = static_cast<RigidBodyComponent*>(own->getComponent(RigidBodyComponent::getClassMetaSafe()));
  // A rigid body's velocity replaces the stored one, so collisions and forces since the last
  // update enter the spring.
  if (body != nullptr) _velocity = body->getLinearVelocity();
  const Math::kwVec3f current = own->getPosition(TES_WORLD);
  const Math::kwVec3f d(current.x - target.x, current.y - target.y, current.z - target.z);
  Math::kwVec3f& v = _velocity;
  const float inverseMass = 1.0f / _mass;
  // Velocity is updated first and then used for the step. With the defaults, at rest and 10 units
  // off in x: -1000 * 10 / 50 = -200, times 0.033 gives a velocity of -6.6 and a step of about
  // -0.218.
  v.x += ((-_stiffness * d.x - _damping * v.x) * inverseMass) * kSpringStep;
  v.y += ((-_stiffness * d.y - _damping * v.y) * inverseMass) * kSpringStep;
  v.z += ((-_stiffness * d.z - _damping * v.z) * inverseMass) * kSpringStep;
  const float speed2 = v.x * v.x + v.y * v.y + v.z * v.z;
  // Only the length is cut, not the direction: a speed of 3000 against a limit of 1500 is scaled
  // by 0.5.
  if (speed2 > _maxVelocity * _maxVelocity) {
    const float scale = _maxVelocity / std::sqrt(speed2 + FLT_MIN);
    v = Math::kwVec3f(v.x * scale, v.y * scale, v.z * scale);
  }
  const Math::kwVec3f step(v.x * kSpringStep, v.y * kSpringStep, v.z * kSpringStep);
  Math::kwVec3f next;
  // A step longer than the remaining distance would overshoot, so the entity lands on the target
  // and stops.
  if (step.x * step.x + step.y * step.y + step.z * step.z > d.x * d.x + d.y * d.y + d.z * d.z) {
    v = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    next = target;
  } else {
    next = Math::kwVec3f(current.x + step.x, current.y + step.y, current.z + step.z);
  }
  if (body != nullptr) body->setLinearVelocity(v);
  own->setPosition(next, TES_PARENT);
}

// ---- Look at ----

LookAtRestriction LookAtComponent::getRestriction() const {
  // With both flags at their default of true the result is LAR_PreventRoll.
  if (!_preserveUp) return LAR_NoRestriction;
  return _vertical ? LAR_PreventRoll : LAR_PreserveUp;
}

void LookAtComponent::onUpdate(float seconds) {
  Entity* own = getEntity();
  Entity* target = entityOf(_target);
  if (own == nullptr || target == nullptr || target->_transformComponent == nullptr) return;
  if (own->_transformComponent == nullptr) return;
  const Math::kwVec3f point = target->getPosition(TES_WORLD);
  own->_transformComponent->rotateTowards(point, _turnSpeed, seconds, getRestriction());
}

// ---- Snap to mouse ----

bool SnapToMouseComponent::fires(float a, float b) {
  constexpr float kPress = 0.1f;
  bool fire = true;
  if (_usePrimaryAxis) {
    // Both comparisons are strict: 0 then 0.5 fires, 0.5 then 0.6 does not, as the axis was
    // already pressed.
    fire = _lastPrimaryAxisVal < kPress && a > kPress;
    _lastPrimaryAxisVal = a;
  }
  if (_useSecondaryAxis) {
    const bool wasUp = _lastSecondaryAxisVal < kPress;
    // Stored before the return, so the secondary axis stays current even when the primary one did
    // not fire.
    _lastSecondaryAxisVal = b;
    return wasUp && fire && b > kPress;
  }
  return fire;
}

void SnapToMouseComponent::snapTo(const Math::kwVec3f& hit, const Math::kwVec3f& normal) {
  if (Entity* own = getEntity()) {
    // A hit at y 5 on a floor with normal (0, 1, 0) and offset 20 gives y 25.
    own->setPosition(Math::kwVec3f(hit.x + normal.x * _normalOffset, hit.y + normal.y * _normalOffset,
                                   hit.z + normal.z * _normalOffset),
                     TES_PARENT);
  }
}

void SnapToMouseComponent::onUpdate(float) {
  const float a = _usePrimaryAxis ? Input::getAxis(_primaryAxis.c_str(), -1) : 0.0f;
  const float b = _useSecondaryAxis ? Input::getAxis(_secondaryAxis.c_str(), -1) : 0.0f;
  // Runs before the other checks so that the remembered values stay current. A press that fails a
  // later check is used up: the axis must drop below 0.1 before it can fire again.
  if (!fires(a, b)) return;
  const Math::kwVec2f p = Input::getMousePosition();
  if (p.x == 0.0f && p.y == 0.0f) return;
  Level* level = getLevel();
  if (level == nullptr || level->_cameraSystem == nullptr || level->_physics == nullptr) return;
  Math::kwRay* ray = CameraSystem::getCameraToWorldRay(p);
  if (ray == nullptr) return;
  ProbeResult* result = level->_physics->probeClosest(*ray);
  if (result != nullptr && result->_hasHit) snapTo(result->_worldPos, result->_normal);
  // This method owns both the probe result and the ray, so they are released on a miss too.
  Core::kwObjectRelease(result);
  Core::kwObjectRelease(ray);
}
