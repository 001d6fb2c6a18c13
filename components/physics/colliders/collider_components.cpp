/*
 * Builds the Bullet collision shape for each kind of collider from its fields and the entity's
 * world scale, and tells other components when that shape goes away. Each createCollisionShape
 * drops the old shape first, checks its input, and then makes a new one, so refused data leaves a
 * null shape and an error report. The scale is baked into the box, sphere, capsule and cylinder,
 * which is why a scale message leads to a rebuild and why the bounds divide the scale out again.
 * The collider owns its shape through a raw pointer and deletes it on deinitialisation, on release
 * and before each new build.
 */
#include "components/physics/colliders/collider_components.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>

#include "components/component/transform_component.h"
#include "components/component/transform_messages.h"
#include "components/physics/colliders/collision_shapes.h"
#include "components/physics/colliders/model_collider_component.h"
#include "components/physics/world/bullet_memory.h"
#include "components/physics/world/physics_interop.h"
#include "components/physics/world/physics_values.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/report.h"
#include "framework/entity/entity.h"
#include "framework/memory/memory_system.h"
#include "framework/registration/framework_classes.h"

namespace {

// Bridges the untyped message call to the typed method. Neither cast is checked, so this function
// must be registered only for ColliderComponent and for the message named in addColliderFunctions.
void scaleUpdatedFunction(Core::kwObject* self, Core::kwObject* message) {
  static_cast<ColliderComponent*>(self)->onMessageScaleUpdated(static_cast<MessageScaleUpdated*>(message));
}

// Runs as a class step while ColliderComponent is registered. The arrays are static and so outlive
// the call. The first record belongs to the first name, its remaining slots are zero, and a null
// pointer ends the names.
void addColliderFunctions(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&scaleUpdatedFunction)}};
  static const char* const names[] = {"onMessageScaleUpdated", nullptr};
  meta->addMetaFunctions(records, names);
}

// The scale component along an axis and the mean of the two across it;
// (1, 1) for an axis outside CA_X..CA_Z.
struct AxisScale {
  float along = 1.0f;
  float across = 1.0f;
};
// Round shapes have a single radius, so the two scales across the axis are averaged. A scale of
// (1, 2, 5) with CA_Z gives along 5 and across 1.5.
AxisScale axisScale(const Math::kwVec3f& s, int axis) {
  switch (axis) {
    case CA_X: return {s.x, (s.y + s.z) * 0.5f};
    case CA_Y: return {s.y, (s.x + s.z) * 0.5f};
    case CA_Z: return {s.z, (s.x + s.y) * 0.5f};
    default: return {};
  }
}

// Relies on CA_X, CA_Y and CA_Z being consecutive values in that order.
bool isKnownAxis(int axis) { return axis >= CA_X && axis <= CA_Z; }

// An unknown axis matches no line and leaves the vector as it was.
void setAlong(Math::kwVec3f& v, int axis, float value) {
  if (axis == CA_X) v.x = value;
  if (axis == CA_Y) v.y = value;
  if (axis == CA_Z) v.z = value;
}

// A length a shape is made of: finite and above 0.
bool isPositiveLength(float v) { return physicsFinite(v) && v > 0.0f; }

// With %g a float takes at most about a dozen characters, so 32 bytes are ample. The 96 bytes in
// vectorText hold three of them with their punctuation.
std::string numberText(float v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", double(v));
  return text;
}

std::string vectorText(const Math::kwVec3f& v) {
  char text[96];
  std::snprintf(text, sizeof(text), "(%g, %g, %g)", double(v.x), double(v.y), double(v.z));
  return text;
}

// Shape data from a level file that cannot make a shape: one report naming
// the entity and the field; the collider then has no shape. Always false,
// for the callers' returns.
bool refuse(const ColliderComponent& c, const char* field, const std::string& value, const char* rule) {
  // A collider may have no entity, or one with an empty name; the report then says "(unnamed)"
  // instead of using a null pointer.
  const Entity* entity = c.getEntity();
  Core::kwReportError("%s of entity \"%s\": %s %s is not %s; the collider has no shape.", c.getTypeName(),
                      entity != nullptr && !entity->_name.isEmpty() ? entity->_name.c_str() : "(unnamed)", field,
                      value.c_str(), rule);
  return false;
}

// What every shape that scales needs: a finite offset and a finite world
// scale without a zero in it.
// The largest world scale a shape takes on an axis: far above it the
// shape outgrows the world and its contacts overflow.
constexpr float kLargestScale = 1e4f;

// The offset is tested although it is no part of the shape, because whoever places the shape reads
// it afterwards.
bool checkPlacement(const ColliderComponent& c, const Math::kwVec3f& scale) {
  if (!physicsFinite(c._offset)) return refuse(c, "_offset", vectorText(c._offset), "finite");
  // Testing the magnitude lets mirrored entities through: -2 passes, 0 and 20000 do not. Zero has
  // to be refused because it would flatten the shape and because onComputeBounds divides by the
  // scale.
  const auto fits = [](float v) { return v != 0.0f && std::fabs(v) <= kLargestScale; };
  if (!physicsFinite(scale) || !fits(scale.x) || !fits(scale.y) || !fits(scale.z)) {
    return refuse(c, "_scale", vectorText(scale), "a finite world scale without a zero, at most 1e4 on every axis");
  }
  return true;
}

}  // namespace

// The capsule and the cylinder share one field list, so a field added to
// KW_FIELDS_AxisColliderComponent has to exist in both classes.
KW_REGISTER_CLASS(MessageColliderUpdated, KW_FIELDS_MessageColliderUpdated)
KW_REGISTER_CLASS(ColliderComponent, KW_FIELDS_ColliderComponent, Core::kwAbstract{},
                  Core::kwClassStep{&addColliderFunctions})
KW_REGISTER_CLASS(BoxColliderComponent, KW_FIELDS_BoxColliderComponent)
KW_REGISTER_CLASS(CapsuleColliderComponent, KW_FIELDS_AxisColliderComponent)
KW_REGISTER_CLASS(CylinderColliderComponent, KW_FIELDS_AxisColliderComponent)
KW_REGISTER_CLASS(SphereColliderComponent, KW_FIELDS_SphereColliderComponent)
KW_REGISTER_CLASS(StaticPlaneColliderComponent, KW_FIELDS_StaticPlaneColliderComponent)

// ---- The base ----

void ColliderComponent::userRelease() {
  destroyCollisionShape();
  Component::userRelease();
}

// The pointer is cleared after the delete, so a second call does nothing. That matters because
// both onDeinitialize and userRelease come through here.
void ColliderComponent::destroyCollisionShape() {
  delete _collisionShape;
  _collisionShape = nullptr;
}

void ColliderComponent::onPostInitialize() { rebuild(); }

void ColliderComponent::onDeinitialize() {
  // The shape goes before the message is sent, so a receiver that looks at the collider finds no
  // shape and can let go of the old one.
  destroyCollisionShape();
  notifyColliderUpdated();
}

void ColliderComponent::notifyColliderUpdated() {
  // The message comes from the temporary pool. If none can be made, the notification is skipped
  // silently. The release after sending gives up the reference obtained here.
  auto* message = MessageColliderUpdated::instantiateFromPool(Core::kwGetMemoryPool(kPoolIdPyrewellTemporary));
  if (message == nullptr) return;
  message->_collider = this;
  sendMessage(message);
  Core::kwObjectRelease(message);
}

// Bullet receives final dimensions with the scale already multiplied in, so a new scale requires a
// new shape.
void ColliderComponent::onMessageScaleUpdated(MessageScaleUpdated*) { rebuild(); }

// Prefers the transform component, then the entity, and falls back to a neutral scale so that a
// detached collider can still be measured.
Math::kwVec3f ColliderComponent::getWorldScale() const {
  auto* transform = static_cast<TransformComponent*>(getComponent(TransformComponent::getClassMetaSafe()));
  if (transform != nullptr) return transform->getScale(TES_WORLD);
  if (Entity* entity = getEntity()) return entity->getScale(TES_WORLD);
  return Math::kwVec3f(1.0f, 1.0f, 1.0f);
}

void ColliderComponent::onComputeBounds(Math::kwVec3f& min, Math::kwVec3f& max, ComputeBoundPriorities& priority) {
  // Bounds already supplied at a priority above the model component's are left untouched, as they
  // are when there is no shape.
  if (priority > kModelComponentPriority || _collisionShape == nullptr) return;
  btTransform identity;
  identity.setIdentity();
  btVector3 lo, hi;
  _collisionShape->getAabb(identity, lo, hi);
  const Math::kwVec3f scale = getEntity() != nullptr ? getWorldScale() : Math::kwVec3f(1.0f, 1.0f, 1.0f);
  const Math::kwVec3f offset = getOffset();
  const Math::kwVec3f a = PhysicsInteropt::toEngineVector(lo);
  const Math::kwVec3f b = PhysicsInteropt::toEngineVector(hi);
  // The shape's box already contains the world scale, while these bounds are local, so the scale
  // is divided out. A width of 4 at scale 2 spans -4 to 4 in the shape and returns to -2 to 2
  // before the offset is added.
  min = Math::kwVec3f(a.x / scale.x, a.y / scale.y, a.z / scale.z) + offset;
  max = Math::kwVec3f(b.x / scale.x, b.y / scale.y, b.z / scale.z) + offset;
  priority = kColliderComponentPriority;
}

// ---- The shapes ----

void BoxColliderComponent::createCollisionShape() {
  destroyCollisionShape();
  // Bullet shapes allocate through Bullet's own allocator hooks, so the hooks must be in place
  // before the new below.
  installBulletAllocator();
  const Math::kwVec3f s = getWorldScale();
  if (!checkPlacement(*this, s)) return;
  if (!isPositiveLength(_size.x) || !isPositiveLength(_size.y) || !isPositiveLength(_size.z)) {
    refuse(*this, "_size", vectorText(_size), "a size above 0 on every axis");
    return;
  }
  // Bullet boxes take half extents. A _size.x of 4 at scale -1.5 gives 3, times the physics scale.
  const float p = PhysicsInteropt::_scale;
  // A mirrored entity (a negative scale) has the same box.
  _collisionShape = new btBoxShape(btVector3(std::fabs(0.5f * p * _size.x * s.x), std::fabs(0.5f * p * _size.y * s.y),
                                             std::fabs(0.5f * p * _size.z * s.z)));
  // Half the unscaled height: a _size.z of 4 gives an offset of 2, which brings the bottom face
  // level with the origin.
  _autoOffset = _autoOffsetCenter ? Math::kwVec3f(0.0f, 0.0f, _size.z / 2.0f) : Math::kwVec3f(0.0f, 0.0f, 0.0f);
}

void SphereColliderComponent::createCollisionShape() {
  destroyCollisionShape();
  installBulletAllocator();
  const Math::kwVec3f s = getWorldScale();
  if (!checkPlacement(*this, s)) return;
  if (!isPositiveLength(_radius)) {
    refuse(*this, "_radius", numberText(_radius), "a radius above 0");
    return;
  }
  // A sphere has just one radius and takes it from the x scale, so a scale of (2, 1, 1) doubles it
  // in every direction.
  _collisionShape = new btSphereShape(std::fabs(_radius * PhysicsInteropt::_scale * s.x));
  _autoOffset = _autoOffsetCenter ? Math::kwVec3f(0.0f, 0.0f, _radius) : Math::kwVec3f(0.0f, 0.0f, 0.0f);
}

void CapsuleColliderComponent::createCollisionShape() {
  destroyCollisionShape();
  // Reset before the checks so that a refusal or an unknown axis does not keep an offset from an
  // earlier build.
  _autoOffset = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  const Math::kwVec3f s = getWorldScale();
  if (!checkPlacement(*this, s)) return;
  if (!isPositiveLength(_radius)) {
    refuse(*this, "_radius", numberText(_radius), "a radius above 0");
    return;
  }
  // Zero is allowed, unlike for the cylinder: the height covers only the part between the two
  // round caps, and a capsule without it is a sphere.
  if (!physicsFinite(_height) || _height < 0.0f) {
    refuse(*this, "_height", numberText(_height), "a height of 0 or more");
    return;
  }
  const AxisScale k = axisScale(s, _upAxis);
  const float p = PhysicsInteropt::_scale;
  const float radius = std::fabs(_radius * k.across * p);
  // Scales the total length, caps included, then takes off the scaled caps. With radius 1, height
  // 2, along 3 and across 2 this is 4 * 3 - 4 = 8, and the caps bring it back to 12. With along 1
  // and across 3 the result would be -2, so it is held at 0.
  const float height = std::max(0.0f, (_height + 2.0f * _radius) * k.along - 2.0f * _radius * k.across) * p;
  installBulletAllocator();
  // Bullet has a separate capsule class for each axis. An unknown axis leaves the collider without
  // a shape, and no report is made.
  switch (_upAxis) {
    case CA_X: _collisionShape = new btCapsuleShapeX(radius, height); break;
    case CA_Y: _collisionShape = new btCapsuleShape(radius, height); break;
    case CA_Z: _collisionShape = new btCapsuleShapeZ(radius, height); break;
    default: return;
  }
  // Half the unscaled total length: radius 1 and height 2 give 2.
  if (_autoOffsetCenter) setAlong(_autoOffset, _upAxis, _radius + _height / 2.0f);
}

float CylinderColliderComponent::getScaledHeight() const {
  if (!isKnownAxis(_upAxis)) return _height;
  return _height * axisScale(getWorldScale(), _upAxis).along;
}

float CylinderColliderComponent::getScaledRadius() const {
  if (!isKnownAxis(_upAxis)) return _radius;
  return _radius * axisScale(getWorldScale(), _upAxis).across;
}

// An unchanged radius returns early and so avoids replacing the shape. Validation is left to
// createCollisionShape, which means a bad radius is stored and then costs the collider its shape.
void CylinderColliderComponent::setRadius(float radius) {
  if (radius == _radius) return;
  _radius = radius;
  rebuild();
}

void CylinderColliderComponent::setHeight(float height) {
  if (height == _height) return;
  _height = height;
  rebuild();
}

void CylinderColliderComponent::createCollisionShape() {
  destroyCollisionShape();
  _autoOffset = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  const Math::kwVec3f s = getWorldScale();
  if (!checkPlacement(*this, s)) return;
  if (!isPositiveLength(_radius)) {
    refuse(*this, "_radius", numberText(_radius), "a radius above 0");
    return;
  }
  if (!isPositiveLength(_height)) {
    refuse(*this, "_height", numberText(_height), "a height above 0");
    return;
  }
  const AxisScale k = axisScale(s, _upAxis);
  const float p = PhysicsInteropt::_scale;
  // Bullet cylinders take half extents, so the height is halved but the radius is not. The slot
  // holding the half height follows the axis: height 4 and radius 1 at scale 1 on CA_Z give (1, 1,
  // 2) before the physics scale.
  const float along = std::fabs(_height * k.along * 0.5f * p);
  const float across = std::fabs(_radius * k.across * p);
  installBulletAllocator();
  switch (_upAxis) {
    case CA_X: _collisionShape = new btCylinderShapeX(btVector3(along, across, across)); break;
    case CA_Y: _collisionShape = new btCylinderShape(btVector3(across, along, across)); break;
    case CA_Z: _collisionShape = new btCylinderShapeZ(btVector3(across, across, along)); break;
    default: return;
  }
  if (_autoOffsetCenter) setAlong(_autoOffset, _upAxis, _height / 2.0f);
}

void StaticPlaneColliderComponent::createCollisionShape() {
  destroyCollisionShape();
  // The world scale is not checked because a plane is endless and uses none, so checkPlacement is
  // not called.
  if (!physicsFinite(_offset)) {
    refuse(*this, "_offset", vectorText(_offset), "finite");
    return;
  }
  // The plane's normal is made a unit vector: it needs a length.
  const float length = std::sqrt(_normal.x * _normal.x + _normal.y * _normal.y + _normal.z * _normal.z);
  // The length is tested as well as the components, since squaring can leave the float range. A
  // normal of (1e30, 0, 0) is finite but its length is not, and (1e-30, 0, 0) comes out with
  // length 0; both are refused.
  if (!physicsFinite(_normal) || !physicsFinite(length) || length == 0.0f) {
    refuse(*this, "_normal", vectorText(_normal), "a finite direction");
    return;
  }
  if (!physicsFinite(_distance)) {
    refuse(*this, "_distance", numberText(_distance), "a finite number");
    return;
  }
  installBulletAllocator();
  _collisionShape = new btStaticPlaneShape(PhysicsInteropt::copyVector(_normal), _distance);
}

// Also lists the model collider and the CollisionShape classes, which are declared in their own
// headers, so this one call covers them too.
void installColliderClasses() {
  installFrameworkClass("MessageColliderUpdated", &MessageColliderUpdated::getClassMetaSafe);
  installFrameworkClass("ColliderComponent", &ColliderComponent::getClassMetaSafe);
  installFrameworkClass("BoxColliderComponent", &BoxColliderComponent::getClassMetaSafe);
  installFrameworkClass("CapsuleColliderComponent", &CapsuleColliderComponent::getClassMetaSafe);
  installFrameworkClass("CylinderColliderComponent", &CylinderColliderComponent::getClassMetaSafe);
  installFrameworkClass("SphereColliderComponent", &SphereColliderComponent::getClassMetaSafe);
  installFrameworkClass("StaticPlaneColliderComponent", &StaticPlaneColliderComponent::getClassMetaSafe);
  installFrameworkClass("ModelColliderComponent", &ModelColliderComponent::getClassMetaSafe);
  installFrameworkClass("CollisionShape", &CollisionShape::getClassMetaSafe);
  installFrameworkClass("CapsuleCollisionShape", &CapsuleCollisionShape::getClassMetaSafe);
  installFrameworkClass("SphereCollisionShape", &SphereCollisionShape::getClassMetaSafe);
}
