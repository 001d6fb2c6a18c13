/*
 * Converts whole transforms and offsets between engine matrices and Bullet.
 * entityToPhysicsTransform fetches an entity's world matrix and leaves the rest to
 * toPhysicsTransform, which strips the scale because a Bullet transform carries only rotation and
 * position. turnOffset works on the same world matrix but keeps its scale and stays in engine
 * units.
 */
#include "components/physics/world/physics_interop.h"

#include <cmath>

#include "framework/entity/entity.h"

KW_REGISTER_CLASS(PhysicsInteropt, KW_FIELDS_PhysicsInteropt)

void PhysicsInteropt::toEngineTransform(const btTransform& t, Math::kwQuaternionf& orientation,
                                        Math::kwVec3f& position) {
  const btQuaternion q = t.getRotation();
  orientation = Math::kwQuaternionf(q.x(), q.y(), q.z(), -q.w());
  position = toEngineVector(t.getOrigin());
}

btTransform PhysicsInteropt::toPhysicsTransform(const Math::kwMatrix44f& m) {
  // The rotation part without the rows' scale. A row without a length (a
  // scale of 0, or not finite) leaves no rotation to read: the identity.
  Math::kwMatrix44f rotation;
  rotation.makeIdentity();
  bool degenerate = false;
  for (int r = 0; r < 3; ++r) {
    const float length = std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
    // Written as a negation so that a NaN length, for which every ordered comparison is false, is
    // caught as well.
    if (!(length > 0.0f) || !std::isfinite(length)) degenerate = true;
    const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
    // A row (0, 2, 0) has length 2 and becomes (0, 1, 0).
    for (int c = 0; c < 3; ++c) rotation.m[r][c] = m.m[r][c] * inverse;
  }
  // One bad row discards all three, but the position below is still taken from the matrix.
  if (degenerate) rotation.makeIdentity();
  Math::kwQuaternionf q;
  q.setMatrix(rotation);
  btTransform out;
  out.setRotation(toPhysicsQuaternion(q));
  out.setOrigin(btVector3(m.m[3][0] * _scale, m.m[3][1] * _scale, m.m[3][2] * _scale));
  return out;
}

btTransform PhysicsInteropt::entityToPhysicsTransform(const Entity* entity) {
  Math::kwMatrix44f world;
  // Without an entity this stays the identity, which gives no rotation at the origin.
  world.makeIdentity();
  if (entity != nullptr) entity->getTransform(world, TES_WORLD);
  return toPhysicsTransform(world);
}

Math::kwVec3f PhysicsInteropt::turnOffset(const Entity* entity, const Math::kwVec3f& offset) {
  if (entity == nullptr) return offset;
  Math::kwMatrix44f world;
  world.makeIdentity();
  entity->getTransform(world, TES_WORLD);
  // Row vectors: the offset times the matrix's upper 3 x 3.
  return Math::kwVec3f(offset.x * world.m[0][0] + offset.y * world.m[1][0] + offset.z * world.m[2][0],
                       offset.x * world.m[0][1] + offset.y * world.m[1][1] + offset.z * world.m[2][1],
                       offset.x * world.m[0][2] + offset.y * world.m[1][2] + offset.z * world.m[2][2]);
}
