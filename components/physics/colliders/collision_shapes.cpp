/*
 * Makes the Bullet shape of each capsule or sphere object when it is instantiated and frees it on
 * release, so a shape lives no longer than its owner.
 */
#include "components/physics/colliders/collision_shapes.h"

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include "components/physics/world/bullet_memory.h"

KW_REGISTER_CLASS(CollisionShape, KW_FIELDS_CollisionShape, Core::kwAbstract{})
KW_REGISTER_CLASS(CapsuleCollisionShape, KW_FIELDS_CapsuleCollisionShape)
KW_REGISTER_CLASS(SphereCollisionShape, KW_FIELDS_SphereCollisionShape)

void CollisionShape::userRelease() {
  delete _collisionShape;
  _collisionShape = nullptr;
  Core::kwObject::userRelease();
}

void CapsuleCollisionShape::userInstantiate(bool loaded) {
  CollisionShape::userInstantiate(loaded);
  installBulletAllocator();
  delete _collisionShape;
  // Bullet's height leaves out the round ends: radius 500 and height 2000 give 0.5 and 2, a
  // capsule 3 units tall.
  _collisionShape = new btCapsuleShape(_radius / 1000.0f, _height / 1000.0f);
}

void SphereCollisionShape::userInstantiate(bool loaded) {
  CollisionShape::userInstantiate(loaded);
  installBulletAllocator();
  delete _collisionShape;
  _collisionShape = new btSphereShape(_radius);
}
