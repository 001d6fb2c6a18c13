/*
 * Gives instances a birthplace, a velocity and an orientation, moves them on frame by frame, and
 * turns that state into a matrix on request. initInstance works out the state from the spawn
 * location's bolt and runs integrateMotion for the rest of the birth frame; updateInstance runs
 * the same step for whole frames. computeInstanceMatrix leaves the motion state alone: it draws
 * from _transformRng and puts it back, while motion draws advance _rng. An interval primitive is a
 * child whose instances are born along the parent's instances, through one shared bolt that is
 * reset for each parent instance. Its spawning, ageing and post-update are driven from the parent.
 */
#include <cmath>
#include <cstdint>

#include "effects/vfx/vfx_animated_frame.h"
#include "effects/vfx/vfx_counted_fields.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_placed_steps.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "math/aa_box.h"
#include "render/scene/procedural_classes.h"
#include "render/transform/transform_nodes.h"

// The placed family's common part: activation with the spawn location, the
// interval primitive and the motion path; the birth of an instance on the
// bolt; the motion step; the instance matrix with billboards, the axis
// rotation and the motion path; interval spawning and sorting.
//
// Quaternion products are the math library's Hamilton products
// (Math::kwQuaternionProduct), a rotation of a vector that library's
// transformVector, matching the matrices the quaternions come from.

namespace Vfx {

using namespace Placed;

namespace {

using Counted::hold;
using Counted::takeOut;

// Interval primitives nested deeper than this are left out (a chain of
// interval data that comes back to itself would never end).
constexpr int kMostIntervalDepth = 16;
// The most instances asked for in one call by spawnIntervalInstances, and the size of its stack
// array: 2500 births go as 1024, 1024 and 452.
constexpr int kChunk = 1024;

// The generator the next instance starts from (as the base spawn step
// leaves it): the seed rotated left by one bit, all ones but the lowest
// for a seed of all ones.
uint32_t rotatedSeed(uint32_t seed) { return seed == 0xFFFFFFFFu ? 0xFFFFFFFEu : ((seed << 1) | (seed >> 31)); }

// The order of the arguments matters: swapping them gives a different rotation in general.
Math::kwQuaternionf product(const Math::kwQuaternionf& a, const Math::kwQuaternionf& b) {
  return Math::kwQuaternionProduct(a, b);
}

// The unit quaternion of a matrix's rotation part (rows normalised).
Math::kwQuaternionf rotationOf(const Math::kwMatrix44f& m) {
  Math::kwMatrix44f r;
  m.getRotation(r, true);
  Math::kwQuaternionf q;
  q.setMatrix(r);
  return normalised(q);
}

// True when the chain ends by itself. Sixteen nested interval primitives pass and a seventeenth,
// reached at depth 16, fails; the depth limit also catches a loop that does not lead back to the
// starting data.
bool intervalChainIsSound(const kwVfxPlacedPrimitiveData* data) {
  const kwVfxPlacedPrimitiveData* p = data->_intervalPrimitive;
  for (int depth = 0; p != nullptr; ++depth) {
    if (depth >= kMostIntervalDepth || p == data) return false;
    p = p->_intervalPrimitive;
  }
  return true;
}

}  // namespace

const kwVfxPlacedPrimitiveData* kwVfxPlacedPrimitive::checkedPlacedData() const {
  return _source != nullptr && _source->isOfType(kwVfxPlacedPrimitiveData::getClassMetaSafe())
             ? static_cast<const kwVfxPlacedPrimitiveData*>(_source)
             : nullptr;
}

// ---- Activation ----

int kwVfxPlacedPrimitive::activate(kwVfxManager* manager, kwVfxPrimitiveInfo* info, kwVfxPrimitiveData* data) {
  const int result = kwVfxPrimitive::activate(manager, info, data);
  if (data == nullptr || !data->isOfType(kwVfxPlacedPrimitiveData::getClassMetaSafe())) return result;
  auto* placed = static_cast<kwVfxPlacedPrimitiveData*>(data);
  // A typed shortcut to the source, kept only if the base activation really took this data;
  // deactivate clears it.
  _placed = _source == data ? placed : nullptr;
  if (result != 0) {
    Core::kwObjectReleaseAndClear(_motionPath);
    return result;
  }
  // Instances are born on the spawn location's bolt: data without one has
  // nowhere to put them.
  kwVfxSpawnLocation* location =
      placed->_spawnLocation != nullptr ? manager->createSpawnLocation(placed->_spawnLocation) : nullptr;
  // The 1 counts as a failure for callers, which test for a non-zero result. A path held from
  // before is let go on this way out too.
  if (location == nullptr) {
    Core::kwObjectReleaseAndClear(_motionPath);
    return 1;
  }
  hold(_spawnLocation, location);
  if (placed->_intervalPrimitive != nullptr) {
    // Tested before createPrimitive, so a bad chain costs just the interval primitive and the
    // activation itself still succeeds.
    if (!intervalChainIsSound(placed)) {
      manager->reportBadData(data, "its interval primitives come back to it or nest deeper than 16; they are left out");
    } else if (kwVfxPrimitive* made = manager->createPrimitive(placed->_intervalPrimitive)) {
      if (made->isOfType(kwVfxPlacedPrimitive::getClassMetaSafe())) {
        hold(_intervalPrimitive, static_cast<kwVfxPlacedPrimitive*>(made));
        // Both bolts are the shared one, so it makes no difference which of them the interval data
        // asks for. spawnIntervalInstances moves this bolt to each parent instance in turn.
        made->setBolts(manager->_sharedIntervalBolt, manager->_sharedIntervalBolt);
      } else {
        manager->releasePrimitive(made);
      }
    }
  }
  // The load is tried only while the data holds no path; the handle is read again afterwards, and
  // an object that is not a transform counts as no path.
  if (placed->_motionPath.isNull()) loadMotionPath(placed);
  Core::kwObject* path = placed->_motionPath.getObject();
  hold(_motionPath, path != nullptr && path->isOfType(Sg::kwTransform::getClassMetaSafe())
                        ? static_cast<Sg::kwTransform*>(path)
                        : nullptr);
  return 0;
}

void kwVfxPlacedPrimitive::deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* info) {
  // The member is emptied before the manager gets the location, so this primitive no longer refers
  // to it during the release. The interval primitive is handled in the same way.
  if (kwVfxSpawnLocation* location = takeOut(_spawnLocation)) {
    if (manager != nullptr) manager->releaseSpawnLocation(location);
  }
  if (kwVfxPlacedPrimitive* interval = takeOut(_intervalPrimitive)) {
    if (manager != nullptr) manager->releasePrimitive(interval);
  }
  Core::kwObjectReleaseAndClear(_motionPath);
  _placed = nullptr;
  kwVfxPrimitive::deactivate(manager, info);
}

void kwVfxPlacedPrimitive::loadMotionPath(kwVfxPlacedPrimitiveData* data) { kwVfxLoadMotionPath(data); }

// ---- Small operations ----

void kwVfxPlacedPrimitive::drawDebugGeometry(kwVfxManager* manager) const {
  if (kwVfxBolt* bolt = spawnBolt()) _spawnLocation->drawDebugGeometry(manager, bolt->_matrix);
}

void kwVfxPlacedPrimitive::setBolts(kwVfxBolt* bolt1, kwVfxBolt* bolt2) {
  // Does nothing before activate has made the spawn location, so bolts have to be set after
  // activation.
  if (_spawnLocation == nullptr) return;
  const kwVfxPlacedPrimitiveData* data = placedData();
  _spawnLocation->_bolt = data != nullptr && data->useSecondBolt() ? bolt2 : bolt1;
}

bool kwVfxPlacedPrimitive::isCulled() const {
  const kwVfxBolt* bolt = spawnBolt();
  // Without a bolt there is nothing that could be culled, so the answer is false.
  return bolt != nullptr && bolt->_isCulled;
}

void kwVfxPlacedPrimitive::postUpdate(kwVfxManager* manager) {
  if (_intervalPrimitive != nullptr) _intervalPrimitive->postUpdate(manager);
}

bool kwVfxPlacedPrimitive::hasLiveInstances() const {
  if (kwVfxPrimitive::hasLiveInstances()) return true;
  // A primitive whose own instances are gone still counts as live while its interval primitive has
  // some.
  return _intervalPrimitive != nullptr && _intervalPrimitive->hasLiveInstances();
}

void kwVfxPlacedPrimitive::extendBounds(Math::kwAABox* bounds, kwVfxPrimitiveInstance* instance) {
  if (bounds == nullptr || instance == nullptr) return;
  bounds->extendBy(&static_cast<kwVfxPlacedPrimitiveInstance*>(instance)->_position, 1);
}

float kwVfxPlacedPrimitive::getSpawnRateScale() const {
  const kwVfxPlacedPrimitiveData* data = placedData();
  if (data == nullptr || !data->spawnByDistance()) return 1.0f;
  // Instances per unit of distance: a primitive without a bolt has moved
  // nowhere.
  const kwVfxBolt* bolt = spawnBolt();
  // The scale is the bolt's speed: a velocity of (3, 4, 0) gives 5, and a bolt at rest gives 0.
  return bolt != nullptr ? length(bolt->_velocity) : 0.0f;
}

void kwVfxPlacedPrimitive::extendPghBounds(Sg::kwProcGeometryHelper* helper) {
  const kwVfxBolt* bolt = spawnBolt();
  if (helper == nullptr || bolt == nullptr || bolt->_isCulled) return;
  // Row 3 of the bolt's matrix is its position; that single point is what gets added here, not the
  // instances.
  const float point[4] = {bolt->_matrix.m[3][0], bolt->_matrix.m[3][1], bolt->_matrix.m[3][2], 0.0f};
  helper->extendBounds(point);
}

void kwVfxPlacedPrimitive::ageInstances(kwVfxManager* manager, bool allowed) {
  kwVfxPrimitive::ageInstances(manager, allowed);
  if (_intervalPrimitive != nullptr) _intervalPrimitive->ageInstances(manager, allowed);
}

void kwVfxPlacedPrimitive::spawn(kwVfxManager* manager, float t, bool allowed) {
  // The base step comes first so that parents born in this frame can already give birth to
  // interval instances, and the sort comes last so that it sees the new instances.
  kwVfxPrimitive::spawn(manager, t, allowed);
  if (_intervalPrimitive != nullptr) _intervalPrimitive->spawnIntervalInstances(manager, this, allowed);
  const kwVfxPlacedPrimitiveData* data = placedData();
  // hasLiveInstances counts the interval primitive too, so the sort may be handed an empty list.
  if (data != nullptr && data->sortMode() != kSortNone && hasLiveInstances()) {
    kwVfxSortPlacedInstances(manager, _instances, data->sortMode());
  }
}

// ---- Birth ----

void kwVfxPlacedPrimitive::initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* record,
                                        float fraction) {
  kwVfxPrimitive::initInstance(manager, t, record, fraction);
  const kwVfxPlacedPrimitiveData* data = placedData();
  if (data == nullptr) return;
  auto* instance = static_cast<kwVfxPlacedPrimitiveInstance*>(record);
  // All birth draws come from this one generator in a fixed sequence: spawn location, velocity,
  // inherited share, orientation. Adding, dropping or moving a draw changes every later value for
  // the same seed.
  Utils::kwRandomState& random = instance->_rng;
  const float delta = manager->_timeInfo->_delta;
  const bool locked = data->isLockedToBolt();
  const kwVfxBolt* bolt = spawnBolt();

  Math::kwMatrix44f m;
  // A locked instance is kept in the bolt's space, hence the identity; computeInstanceMatrix
  // applies the bolt's current matrix later, so the instance follows it.
  if (locked || bolt == nullptr) {
    m.makeIdentity();
  } else {
    m = bolt->_matrix;
  }
  // In this mode the path moves the birthplace and is evaluated with the spawn time t and the
  // data's life span. applyRotationAndPath leaves the mode out, so the path is not applied twice.
  if (data->motionPathBehavior() == kSpawnAlongPath) {
    Math::kwMatrix44f path;
    if (getMotionPathMatrix(data, _motionPath, path, data->_lifeSpan, t)) m.multiply(path, m);
  }
  Math::kwVec3f centre = m.getTranslationVector();
  if (_spawnLocation != nullptr) _spawnLocation->getSpawnTransform(manager, random, t, m, centre);
  instance->_spawnCenter = centre;
  // Read after getSpawnTransform, so it includes any turn the location gives. Local-space
  // acceleration, orientation and rotation axes refer to it for the rest of the instance's life.
  instance->_spawnOrientation = rotationOf(m);

  const Math::kwVec3f b = bolt != nullptr ? bolt->_velocity : Math::kwVec3f(0.0f, 0.0f, 0.0f);
  const bool inherits = !locked && !isZero(b);
  instance->_position = m.getTranslationVector();
  // Moves the birth back along the bolt's track, so births within one frame spread out instead of
  // piling up. With delta 0.1, fraction 0.25 and a bolt velocity of (10, 0, 0), the step back is
  // 0.75 in x.
  if (inherits) instance->_position = instance->_position - b * (delta * (1.0f - fraction));

  const kwRangedVector& range = data->_velocity;
  // Named locals fix the order x, y, z; C++ leaves the order open for draws written as constructor
  // arguments. They are made even for an empty range, so the sequence does not depend on it.
  const float u1 = kwVfxFullDraw(random);
  const float u2 = kwVfxFullDraw(random);
  const float u3 = kwVfxFullDraw(random);
  Math::kwVec3f v(range._low.x + u1 * range._range.x, range._low.y + u2 * range._range.y,
                  range._low.z + u3 * range._range.z);
  const TransformSpace velocitySpace = data->velocitySpace();
  if (velocitySpace == kLocalSpace && !isZero(v)) m.transformVector(v, v);
  if (inherits) {
    // A camera-space velocity stays in camera space: the bolt's world
    // velocity is turned into it before it is added.
    const Math::kwVec3f inherited = velocitySpace == kCameraSpace ? worldToCamera(manager, b) : b;
    const float u = kwVfxFullDraw(random);
    // One draw serves all axes, so the inherited part keeps the bolt's direction: low 0.5, range
    // 0.5 and u 0.4 pass on 0.7 of its velocity. The draw is made only for a moving bolt and an
    // unlocked instance.
    v = v + inherited * (data->_inheritedVelocity._low + u * data->_inheritedVelocity._range);
  }
  instance->_velocity = v;
  instance->_direction = normalised(v);
  // Holds this instance's unfinished share of the next interval birth; spawnIntervalInstances
  // loads and stores it.
  instance->_intervalRemainder = 0.0f;

  Math::kwQuaternionf q(0.0f, 0.0f, 0.0f, 1.0f);
  if (data->isBillboard()) {
    // The matrix computation turns it to the camera.
  } else if (data->isOrientationRandom()) {
    const float a = kwVfxFullDraw(random);
    const float c = kwVfxFullDraw(random);
    const float e = kwVfxFullDraw(random);
    // The squares of s1 and s2 add up to 1, which makes the quaternion a unit one: a = 0.36 gives
    // 0.8 and 0.6. The draw has to lie in [0, 1], or a square root has no real value.
    const float s1 = std::sqrt(1.0f - a);
    const float s2 = std::sqrt(a);
    q = Math::kwQuaternionf(s1 * std::sin(kTwoPi * c), s1 * std::cos(kTwoPi * c), s2 * std::sin(kTwoPi * e),
                            s2 * std::cos(kTwoPi * e));
  } else if (data->isOrientationVelocityRelative() && length(v) > kZero) {
    // Turns the z axis onto the direction of flight. An instance with almost no velocity has no
    // such direction and takes the fixed angles below instead.
    q.setRotation(Math::kwVec3f(0.0f, 0.0f, 1.0f), instance->_direction);
  } else {
    // Here the field holds three angles; for a billboard, computeInstanceMatrix reads the same
    // field as an axis.
    const Math::kwVec3f& angles = data->_orientationInfo;
    q.setRotation(angles.x * kRadians, angles.y * kRadians, angles.z * kRadians);
  }
  // A billboard arrives here with the identity, so in local space its stored orientation is the
  // spawn orientation itself.
  if (data->orientationSpace() == kLocalSpace) q = product(instance->_spawnOrientation, q);
  instance->_orientation = normalised(q);

  // Covers the part of the frame after the birth: 0.075 for delta 0.1 and fraction 0.25. This
  // balances the step back above for an instance that inherits the bolt's full velocity.
  integrateMotion(manager, instance, data, delta * (1.0f - fraction));
  // The copy is taken before the seed is rotated, so matrix draws and motion draws run from
  // different seeds.
  instance->_transformRng = instance->_rng;
  instance->_rng._seed = rotatedSeed(instance->_rng._seed);
}

// ---- The update ----

void kwVfxPlacedPrimitive::updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                                          kwVfxPrimitiveInstance* instance) {
  kwVfxPrimitive::updateInstance(manager, helper, instance);
  const kwVfxPlacedPrimitiveData* data = placedData();
  if (data == nullptr) return;
  integrateMotion(manager, static_cast<kwVfxPlacedPrimitiveInstance*>(instance), data, manager->_timeInfo->_delta);
}

void kwVfxPlacedPrimitive::integrateMotion(kwVfxManager* manager, kwVfxPlacedPrimitiveInstance* instance,
                                           const kwVfxPlacedPrimitiveData* data, float dt) const {
  Utils::kwRandomState& random = instance->_rng;
  const float t = lifeFraction(instance);
  const bool locked = data->isLockedToBolt();
  const TransformSpace velocitySpace = data->velocitySpace();
  const TransformSpace accelerationSpace = data->accelerationSpace();
  const float ax = curveAt(data->_accelerationX, t, random);
  const float ay = curveAt(data->_accelerationY, t, random);
  const float az = curveAt(data->_accelerationZ, t, random);
  Math::kwVec3f dv(ax * dt, ay * dt, az * dt);
  if (!isZero(dv)) {
    // After this turn a local acceleration is expressed like a world one, so the conversion below
    // has only camera space left to deal with.
    if (accelerationSpace == kLocalSpace) dv = rotated(instance->_spawnOrientation, dv);
    // dv has to be in the space the velocity is stored in before the two are added. Locked
    // instances skip the camera conversions here and in the position step.
    if (!locked && accelerationSpace != velocitySpace) {
      if (accelerationSpace == kCameraSpace) {
        dv = cameraToWorld(manager, dv);
      } else if (velocitySpace == kCameraSpace) {
        dv = worldToCamera(manager, dv);
      }
    }
  }
  Math::kwVec3f v = instance->_velocity + dv;
  const float u = kwVfxFullDraw(random);
  // Drawn on every step, even if the drag turns out to be zero, so the drag of one instance can
  // vary from frame to frame while the number of draws stays the same.
  const float k = data->_drag._low + u * data->_drag._range;
  if (k > 0.0f) {
    const Math::kwVec3f relative = data->isDragRelativeToWind() ? v - manager->_wind : v;
    // With v = (10, 0, 0), k = 2 and dt = 0.1, a fifth is lost and 8 remains. Relative to a wind
    // of (4, 0, 0) only the difference of 6 shrinks, which leaves 8.8.
    v = v - relative * (k * dt);
  }
  instance->_velocity = v;
  if (isZero(v)) return;
  // The stored velocity stays in camera space and just the step is converted, so the instance's
  // course turns with the camera.
  const Math::kwVec3f m = velocitySpace == kCameraSpace && !locked ? cameraToWorld(manager, v) : v;
  const float s = curveAt(data->_velocityScale, t, random);
  // Uses the velocity already updated in this step. The scale curve affects the distance moved but
  // not the stored velocity, so it does not build up over frames.
  instance->_position = instance->_position + m * (s * dt);
  if (data->isOrientationVelocityRelative() && data->orientationSpace() == kLocalSpace && length(m) > kZero) {
    const Math::kwVec3f d = normalised(m);
    if (instance->_direction.lengthSquared() > kZero) {
      Math::kwQuaternionf r;
      // Turns the orientation by the change in direction since the last step instead of setting it
      // anew, which keeps whatever turn it had at birth. With no earlier direction to compare, the
      // new one is merely stored.
      r.setRotation(instance->_direction, d);
      instance->_orientation = normalised(product(instance->_orientation, r));
    }
    instance->_direction = d;
  }
}

// ---- The instance matrix ----

void kwVfxPlacedPrimitive::computeInstanceMatrix(Math::kwMatrix44f& out, kwVfxManager* manager, float t,
                                                 kwVfxPlacedPrimitiveInstance* instance) const {
  const kwVfxPlacedPrimitiveData* data = placedData();
  out.makeIdentity();
  if (data == nullptr) return;
  // Put back at the end, so a random axis or a random part of a curve comes out the same at each
  // call. Without this a randomly turned instance would jump from frame to frame.
  const Utils::kwRandomState saved = instance->_transformRng;
  const kwVfxBolt* bolt = spawnBolt();
  const bool locked = data->isLockedToBolt();
  Math::kwVec3f p = instance->_position;
  // Locked positions are in the bolt's space; from here on p is a world position.
  if (locked && bolt != nullptr) bolt->_matrix.transformPoint(p, p);

  // The orientation with the axis rotation and the path, in world space.
  auto oriented = [&](Math::kwQuaternionf& q) {
    q = instance->_orientation;
    // p is captured by reference and may be moved here by the rotation radius and the path, so it
    // is final only after this call.
    applyRotationAndPath(manager, t, instance, data, _motionPath, q, p);
    if (data->orientationSpace() == kCameraSpace) {
      q = product(q, cameraTurn(manager));
    } else if (data->orientationSpace() == kLocalSpace && locked && bolt != nullptr) {
      q = product(q, bolt->_orientation);
    }
  };

  if (data->isBillboard()) {
    const Math::kwVec3f a =
        data->isOrientationRandom() ? randomUnit(instance->_transformRng) : data->_orientationInfo;
    // A zero axis leaves the rotation rows at identity; oriented is not called then, so the axis
    // rotation and the path are skipped as well.
    if (!isZero(a)) {
      // Worked out before oriented runs, so the direction to the viewer is taken from p without
      // the orbit and path offsets.
      Math::kwVec3f d = data->isBillboardViewPlaneAligned() ? manager->_viewDirection
                                                            : normalised(manager->_viewPosition - p);
      Math::kwQuaternionf q;
      oriented(q);
      Math::kwVec3f axis = normalised(rotated(q, a));
      Math::kwVec3f r;
      // When the axis lies along d, their cross product is close to zero and has no usable
      // direction, so some perpendicular of d is taken.
      if (std::fabs(std::fabs(axis.dot(d)) - 1.0f) <= kZero) {
        r.makePerpendicular(d);
      } else {
        r = normalised(Math::kwCross(axis, d));
      }
      // The three rows must be at right angles, so one vector has to give way: the axis-aligned
      // kind keeps its axis and faces the viewer as far as that allows, the other keeps d and
      // tilts the axis. Axis (0, 1, 0) and d (0, 0, 1) give r = (1, 0, 0), and neither changes.
      if (data->isBillboardAxisAligned()) {
        d = Math::kwCross(r, axis);
      } else {
        axis = Math::kwCross(d, r);
      }
      out.setRow(0, Math::kwVec4f(r.x, r.y, r.z, 0.0f));
      out.setRow(1, Math::kwVec4f(axis.x, axis.y, axis.z, 0.0f));
      out.setRow(2, Math::kwVec4f(d.x, d.y, d.z, 0.0f));
    }
  } else {
    Math::kwQuaternionf q;
    oriented(q);
    q.getRotationPart(out);
  }
  out.m[3][0] = p.x;
  out.m[3][1] = p.y;
  out.m[3][2] = p.z;
  instance->_worldPosition = p;
  // The rows built above have unit length, so the bolt's scale is multiplied in here when it is to
  // be kept. The position in row 3 is left as it is.
  if (bolt != nullptr && bolt->_keepScale) {
    for (int row = 0; row < 3; ++row) {
      for (int c = 0; c < 3; ++c) out.m[row][c] *= bolt->_scale;
    }
  }
  instance->_transformRng = saved;
}

void kwVfxPlacedPrimitive::applyRotationAndPath(kwVfxManager* manager, float t, kwVfxPlacedPrimitiveInstance* instance,
                                                const kwVfxPlacedPrimitiveData* data, const Sg::kwTransform* path,
                                                Math::kwQuaternionf& q, Math::kwVec3f& p) const {
  // The orientation before the axis rotation; kInstanceAlignMotion places the path offset by this
  // one, kInstanceAlignRotated by the turned q.
  const Math::kwQuaternionf entry = q;
  Utils::kwRandomState& random = instance->_transformRng;
  if (data->isRotated() || data->isRotationAxisRandom()) {
    const float angle = curveAt(data->_rotationAngle, t, random);
    const float radius = curveAt(data->_rotationRadius, t, random);
    Math::kwVec3f a = data->isRotationAxisRandom() ? randomUnit(random) : data->_rotationAxisInternal;
    if (!isZero(a)) {
      // Brings the axis into world space, where p already is; a world-space axis needs no change.
      if (data->rotationSpace() == kLocalSpace) {
        a = rotated(instance->_spawnOrientation, a);
      } else if (data->rotationSpace() == kCameraSpace) {
        a = cameraToWorld(manager, a);
      }
      Math::kwQuaternionf r;
      r.setRotation(angle * kRadians, a);
      // The flag concerns the orientation alone; the orbit below moves p whether or not it is set.
      if (data->isRotationAppliedToOrientation()) q = product(q, r);
      if (std::fabs(radius) > kZero) {
        const Math::kwVec3f w(a.z, -a.x, a.y);
        // Taking away the part of w along the axis leaves n at right angles to it, and e is
        // perpendicular to both. For the axis (0, 0, 1), n is (1, 0, 0) and e is (0, -1, 0), so a
        // radius of 2 starts the orbit at (0, -2, 0), and r carries it round.
        const Math::kwVec3f n = normalised(w - a * a.dot(w));
        const Math::kwVec3f e = Math::kwCross(n, a);
        p = p + rotated(r, e * radius);
      }
    }
  }
  Math::kwMatrix44f pathMatrix;
  if (data->motionPathBehavior() != kSpawnAlongPath &&
      getMotionPathMatrix(data, path, pathMatrix, instance->_lifeSpan, t)) {
    const Math::kwQuaternionf qp = rotationOf(pathMatrix);
    const Math::kwVec3f d = pathMatrix.getTranslationVector();
    Math::kwVec3f o = d;
    const kwVfxBolt* bolt = spawnBolt();
    // Chooses the frame in which the path's offset is read. Modes not listed, and the bolt mode
    // without a bolt, use the offset unchanged as a world vector.
    switch (data->motionPathBehavior()) {
      case kInstanceAlignBolt:
        if (bolt != nullptr) bolt->_matrix.transformVector(d, o);
        break;
      case kInstanceAlignSpawn:
        instance->_spawnOrientation.transformVectorScale(d, o);
        break;
      case kInstanceAlignMotion:
        o = rotated(entry, d);
        break;
      case kInstanceAlignRotated:
        o = rotated(q, d);
        break;
      case kInstanceAlignCamera:
        o = cameraToWorld(manager, d);
        break;
      default:
        break;
    }
    // The path's own turn is added after the switch, so kInstanceAlignRotated places the offset by
    // the orientation without it.
    q = product(q, qp);
    p = p + o;
  }
}

bool kwVfxPlacedPrimitive::getMotionPathMatrix(const kwVfxPlacedPrimitiveData* data, const Sg::kwTransform* path,
                                               Math::kwMatrix44f& out, float seconds, float fraction) {
  if (data == nullptr || path == nullptr || data->motionPathBehavior() == kMotionPathDisabled) return false;
  const Sg::kwTransformSource3* keyed = path->_transformInput3;
  double ns = 0.0;
  if (data->useMotionPathDuration()) {
    // The path runs in real time over the given life span: 4 seconds at fraction 0.25 is 1e9 ns.
    // Otherwise the fraction is spread over the length of the path itself.
    ns = static_cast<double>(seconds) * fraction * 1e9;
  } else if (keyed != nullptr) {
    float duration = keyed->_duration;
    // Written as a negation so that a duration that is not a number also falls back to the time of
    // the last key.
    if (!(duration > 0.0f)) {
      const int keys = keyed->getKeyCount();
      duration = keys > 0 ? (*keyed->_times)[keys - 1] : 0.0f;
    }
    ns = static_cast<double>(fraction) * duration * 1e9;
  }
  // Whole nanoseconds; a time that is not a number is 0.
  int64_t time = 0;
  // Converting a double outside the int64 range is undefined in C++, so the time is clamped just
  // inside the limits. An infinite life span ends up here, or as not a number when the fraction is
  // 0.
  if (ns >= 9.2e18) {
    time = INT64_MAX;
  } else if (ns <= -9.2e18) {
    time = INT64_MIN;
  } else if (ns == ns) {
    time = static_cast<int64_t>(ns);
  }
  if (keyed != nullptr) {
    // Goes back to seconds from the whole-number time, so keyed paths get the same clamping as the
    // others.
    keyed->getMatrix(out, static_cast<float>(static_cast<double>(time) / 1e9));
  } else if (path->_transformInput != nullptr) {
    out.makeIdentity();
    path->_transformInput->evaluate(out, time);
  } else {
    // A transform without an input is fixed, and the time plays no part.
    out = path->_m;
  }
  return true;
}

void kwVfxPlacedPrimitive::getInstanceTransform(kwVfxManager* manager, kwVfxPrimitiveInstance* record,
                                                Math::kwMatrix44f& matrix, Math::kwVec3f& velocity) {
  const kwVfxPlacedPrimitiveData* data = placedData();
  if (data == nullptr) {
    kwVfxPrimitive::getInstanceTransform(manager, record, matrix, velocity);
    return;
  }
  auto* instance = static_cast<kwVfxPlacedPrimitiveInstance*>(record);
  const float t = lifeFraction(instance);
  computeInstanceMatrix(matrix, manager, t, instance);
  // A copy, so asking for the velocity does not advance the instance's generator and change its
  // later motion.
  Utils::kwRandomState random = instance->_rng;
  velocity = instance->_velocity * curveAt(data->_velocityScale, t, random);
  const kwVfxBolt* bolt = spawnBolt();
  if (data->isLockedToBolt()) {
    if (bolt == nullptr) return;
    if (!isZero(velocity)) {
      bolt->_matrix.transformVector(velocity, velocity);
      // The bolt's matrix also stretches the vector by its scale, which is divided out again: at
      // scale 2, a speed of 1 becomes 2 and then 1. The bolt's own velocity is added afterwards,
      // unscaled.
      if (bolt->_scale > 0.0f) velocity = velocity * (1.0f / bolt->_scale);
    }
    velocity = velocity + bolt->_velocity;
  } else if (data->velocitySpace() == kCameraSpace && !isZero(velocity)) {
    velocity = cameraToWorld(manager, velocity);
  }
}

// ---- Interval spawning ----

void kwVfxPlacedPrimitive::spawnIntervalInstances(kwVfxManager* manager, kwVfxPlacedPrimitive* parent,
                                                  bool /*allowed*/) {
  kwVfxBolt* bolt = spawnBolt();
  const kwVfxPlacedPrimitiveData* data = placedData();
  if (_spawnRate == nullptr || bolt == nullptr || data == nullptr || _instances == nullptr || parent == nullptr ||
      parent->_instances == nullptr || parent->_instances->getCount() == 0) {
    return;
  }
  Core::kwMetaObject* dataClass = getDataClass();
  const float delta = manager->_timeInfo->_delta;
  const bool endless = data->infiniteInstanceLifeSpan();
  kwVfxPrimitiveInstance* made[kChunk];
  kwVfxPrimitiveInstanceList& parents = *parent->_instances;
  for (int c = 0; c < parents.getCount(); ++c) {
    auto* p = static_cast<kwVfxPlacedPrimitiveInstance*>(parents[c]);
    const float tc = lifeFraction(p);
    // Spawning by distance follows the speed of the parent instance here, where getSpawnRateScale
    // uses that of the bolt.
    const float scale = data->spawnByDistance() ? length(p->_velocity) : 1.0f;
    // One spawn rate object serves all parents, so each parent's remainder is swapped in before
    // the count and stored again right after it, ahead of the exits below. Otherwise fractions of
    // a birth would leak from one parent to the next.
    _spawnRate->_remainder = p->_intervalRemainder;
    const int count = _instances->getCount();
    int n = _spawnRate->computeSpawnCount(manager, tc, scale, count, manager->getInstancesAvailable(dataClass));
    p->_intervalRemainder = _spawnRate->_remainder;
    if (n < 1) continue;
    // Added in 64 bits so that the comparison itself cannot overflow.
    if (static_cast<int64_t>(count) + n > _instances->getCapacity()) {
      manager->setListCapacity(_instances, count + n);
      // The list may not have grown as far as asked, so the room is measured again: 90 instances,
      // 20 births and a capacity still at 100 leave 10.
      const int room = _instances->getCapacity() - count;
      if (n > room) n = room;
      if (n < 1) continue;
    }
    Math::kwMatrix44f m;
    Math::kwVec3f v;
    parent->getInstanceTransform(manager, p, m, v);
    // initInstance finds its birthplace and inherited velocity through this bolt, so both have to
    // be set before this parent's births begin.
    bolt->setMatrix(m);
    bolt->_velocity = v;
    // The part of the parent's life that one frame covers: delta 0.1 in a life of 2 gives 0.05. An
    // endless or empty life gives 0, so all births of the frame get the same time.
    const float step = p->_lifeSpan > 0.0f && std::isfinite(p->_lifeSpan) ? delta / p->_lifeSpan : 0.0f;
    while (n >= 1) {
      const int want = n < kChunk ? n : kChunk;
      const int k = manager->createInstances(dataClass, want, made);
      for (int i = 0; i < k; ++i) {
        // Spreads the births of a chunk over the frame: four of them get 0, 0.25, 0.5 and 0.75.
        const float f = static_cast<float>(i) / static_cast<float>(k);
        float ti = tc + f * step;
        // Past the end of the parent's life the time stops at 1, but for interval data with
        // endless instances it wraps, so 1.2 becomes 0.2.
        if (ti >= 1.0f) ti = endless ? ti - std::floor(ti) : 1.0f;
        initInstance(manager, ti, made[i], f);
        // As in the base spawn step: the next instance starts from this
        // one's generator, rotated.
        manager->_rng = made[i]->_rng;
        manager->_rng._seed = rotatedSeed(manager->_rng._seed);
      }
      // The records join the list only after all of the chunk have been initialised.
      _instances->append(k, made);
      n -= want;
      // Ends the work for the remaining parents too, not just for this one.
      if (k < want) return;  // the pool gave no more
    }
  }
}

}  // namespace Vfx
