/*
 * Moves a character shape through a Bullet world by sweeps instead of forces. On each step
 * updateAction first pushes the ghost out of what it overlaps, then sweeps up, forward and down.
 * The sweeps pass the motion along in _currentPosition and _targetPosition, and the ghost gets the
 * result once, at the end of playerStep. stepUp notes its lift in _currentStepOffset for stepDown
 * to take back, so the order of the three is fixed. Calls such as jump and setWalkDirection just
 * store values for the next step to use.
 */
#include "components/physics/bodies/character_controller.h"

#include "components/physics/world/physics_values.h"

#include <cmath>

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>

namespace {

constexpr btScalar kEpsilon = btScalar(1.1920929e-7);
// The up sweep refuses what is not nearly a ceiling (the float 0.7071 as
// it stands, not the square root of one half).
constexpr btScalar kCeilingDot = btScalar(0.7071);
constexpr btScalar kPi = btScalar(3.14159265358979323846);

// The closest hit of a sweep other than the character itself, of an
// object that the character responds to, whose normal faces the up vector
// at least as much as the minimum dot asks.
class ClosestNotMeConvexCallback : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  ClosestNotMeConvexCallback(btCollisionObject* me, const btVector3& up, btScalar minSlopeDot,
                             btCollisionWorld* world)
      : btCollisionWorld::ClosestConvexResultCallback(btVector3(0, 0, 0), btVector3(0, 0, 0)),
        _me(me),
        _up(up),
        _minSlopeDot(minSlopeDot),
        _world(world) {}

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
    // Returning 1 without storing the hit leaves the closest fraction as it was, so the sweep
    // carries on as if the object were not there.
    if (result.m_hitCollisionObject == _me) return 1;
    if (_world == nullptr || _world->getDispatcher() == nullptr ||
        !_world->getDispatcher()->needsResponse(result.m_hitCollisionObject, _me)) {
      return 1;
    }
    // The normal may come in the space of the hit object; it is turned into world space to be
    // comparable with _up.
    const btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                                : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                      result.m_hitNormalLocal;
    // With up along Z and a minimum of 0.7071, a floor tilted by 30 degrees gives 0.866 and
    // counts, while an upright wall gives 0 and is passed over.
    if (_up.dot(normal) < _minSlopeDot) return 1;
    return btCollisionWorld::ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
  }

 private:
  btCollisionObject* _me;
  btVector3 _up;
  btScalar _minSlopeDot;
  btCollisionWorld* _world;
};

const btVector3* upAxes() {
  static const btVector3 axes[3] = {btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1)};
  return axes;
}

// Keeps the index within the three entries of upAxes; anything else becomes Z.
int validAxis(int axis) { return axis >= 0 && axis <= 2 ? axis : 2; }

}  // namespace

PyrewellCharacterController::PyrewellCharacterController(btPairCachingGhostObject* ghost, btConvexShape* shape,
                                                         btScalar stepHeight, int upAxis, bool doubleJumpEnabled)
    : _ghost(ghost),
      _shape(shape),
      _maxSlopeRadians(kPi / 4),
      _maxSlopeCosine(btCos(kPi / 4)),
      _stepHeight(stepHeight),
      _doubleJumpEnabled(doubleJumpEnabled),
      _upAxis(validAxis(upAxis)) {}

PyrewellCharacterController::~PyrewellCharacterController() = default;

const btVector3& PyrewellCharacterController::up() const { return upAxes()[_upAxis]; }

void PyrewellCharacterController::setMaxSlope(btScalar radians) {
  _maxSlopeRadians = radians;
  _maxSlopeCosine = btCos(radians);
}

void PyrewellCharacterController::setJumpHeight(btScalar height) {
  _jumpHeight = height;
  // Gravity 10 and height 2 give 2 * 10 * 2 = 40 and a speed of about 6.32. The gravity is the one
  // set now; a later setGravity does not work the speed out again.
  const btScalar reach = 2 * _gravity * height;
  _jumpSpeed = reach > 0 ? btSqrt(reach) : btScalar(0);
}

void PyrewellCharacterController::setUpAxis(int axis) {
  if (axis >= 0 && axis <= 2) _upAxis = axis;
}

void PyrewellCharacterController::updateAction(btCollisionWorld* world, btScalar deltaTime) {
  preStep(world);
  playerStep(world, deltaTime);
}

void PyrewellCharacterController::debugDraw(btIDebugDraw*) {}

void PyrewellCharacterController::setWalkDirection(const btVector3& walkDirection) {
  _useWalkDirection = true;
  _walkDirection = walkDirection;
  const btScalar length = walkDirection.length();
  // A zero walk is kept out of the division, which would otherwise put NaN into the direction that
  // stepForward compares with.
  const btVector3 unit = length > 0 ? walkDirection / length : btVector3(0, 0, 0);
  _normalizedWalkDirection = unit.length() < kEpsilon ? btVector3(0, 0, 0) : unit;
}

void PyrewellCharacterController::setVelocityForTimeInterval(const btVector3& velocity, btScalar timeInterval) {
  setWalkDirection(velocity);
  // Has to follow setWalkDirection, which sets the flag to true. From here _walkDirection holds a
  // velocity, which playerStep multiplies by time.
  _useWalkDirection = false;
  _velocityTimeInterval = timeInterval;
}

void PyrewellCharacterController::reset(btCollisionWorld*) {}

// _currentPosition is left alone, as preStep reads it from the ghost again at the next step.
void PyrewellCharacterController::warp(const btVector3& origin) {
  if (_ghost != nullptr) _ghost->setWorldTransform(physicsPlacedAt(origin));
}

void PyrewellCharacterController::setUpInterpolate(bool) {}

// Comparing with exactly 0 works because stepUp and stepDown assign 0 on a hit instead of
// computing it.
bool PyrewellCharacterController::onGround() const { return _verticalVelocity == 0 && _verticalOffset == 0; }

bool PyrewellCharacterController::canJump() const {
  if (onGround()) return true;
  // No second jump without a height to measure the climb by.
  if (!_doubleJumpEnabled || _hasDoubleJumped || !(_jumpHeight > 0)) return false;
  // The share of the jump still to climb. With jump height 2 and a start at 1, the height 2.7
  // leaves 1 - 1.7 / 2 = 0.15, within the window of 0.2, so a second jump is allowed while still
  // rising; at 2.5 the share is 0.25 and it is refused.
  const btScalar leftToClimb = 1 - (_currentPosition.z() - _jumpStartHeight) / _jumpHeight;
  return leftToClimb <= _doubleJumpWindow && _verticalVelocity >= 0;
}

void PyrewellCharacterController::jump(const btVector3&) {
  if (!canJump()) return;
  _verticalVelocity = _jumpSpeed;
  // Copied before _wasJumping is set: the first jump stores false, the second, in the air, true,
  // and canJump then refuses a third. Landing in stepDown clears both.
  _hasDoubleJumped = _wasJumping;
  _wasJumping = true;
  _jumpStartHeight = _currentPosition.z();
}

void PyrewellCharacterController::preStep(btCollisionWorld* world) {
  if (_ghost == nullptr || world == nullptr) return;
  _touchingContact = false;
  // Each pass corrects a fifth of each depth, so several are run; the limit of five bounds the
  // work, and a deep overlap is resolved over more than one step.
  for (int pass = 0; pass < 5 && recoverFromPenetration(world); ++pass) _touchingContact = true;
  _currentPosition = _ghost->getWorldTransform().getOrigin();
  _targetPosition = _currentPosition;
}

bool PyrewellCharacterController::recoverFromPenetration(btCollisionWorld* world) {
  btDispatcher* dispatcher = world->getDispatcher();
  btHashedOverlappingPairCache* cache = _ghost->getOverlappingPairCache();
  // Contacts are computed afresh in each pass, because the pass before has moved the ghost.
  dispatcher->dispatchAllCollisionPairs(cache, world->getDispatchInfo(), dispatcher);
  _currentPosition = _ghost->getWorldTransform().getOrigin();
  btScalar deepest = 0;
  bool penetration = false;
  for (int i = 0; i < cache->getNumOverlappingPairs(); ++i) {
    btBroadphasePair& pair = cache->getOverlappingPairArray()[i];
    auto* first = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* second = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!dispatcher->needsResponse(first, second)) continue;
    // Emptied for each pair, since getAllContactManifolds appends and old contacts would be
    // counted twice.
    _manifolds.resize(0);
    if (pair.m_algorithm != nullptr) pair.m_algorithm->getAllContactManifolds(_manifolds);
    for (int m = 0; m < _manifolds.size(); ++m) {
      const btPersistentManifold* manifold = _manifolds[m];
      // Bullet's contact normal points from the second body towards the first. For a ghost that is
      // the first body with a distance of -0.1, -1 * -0.1 * 0.2 moves it 0.02 along the normal,
      // away from the other body. _touchingNormal, with the sign but not the distance, therefore
      // points into the obstacle.
      const btScalar sign = manifold->getBody0() == _ghost ? btScalar(-1) : btScalar(1);
      for (int p = 0; p < manifold->getNumContacts(); ++p) {
        const btManifoldPoint& point = manifold->getContactPoint(p);
        const btScalar distance = point.getDistance();
        if (distance >= 0) continue;
        if (distance < deepest) {
          deepest = distance;
          _touchingNormal = point.m_normalWorldOnB * sign;
        }
        _currentPosition += point.m_normalWorldOnB * sign * distance * btScalar(0.2);
        penetration = true;
      }
    }
  }
  btTransform t = _ghost->getWorldTransform();
  t.setOrigin(_currentPosition);
  _ghost->setWorldTransform(t);
  return penetration;
}

void PyrewellCharacterController::playerStep(btCollisionWorld* world, btScalar dt) {
  if (_ghost == nullptr || world == nullptr) return;
  if (!_useWalkDirection && _velocityTimeInterval <= 0) return;
  _wasOnGround = onGround();
  _verticalVelocity -= _gravity * dt;
  if (_verticalVelocity > _jumpSpeed) _verticalVelocity = _jumpSpeed;
  if (_verticalVelocity < -_jumpSpeed) _verticalVelocity = -_jumpSpeed;
  _verticalOffset = _verticalVelocity * dt;
  // Taken for its rotation; the origin alone is replaced after the sweeps.
  btTransform placed = _ghost->getWorldTransform();
  stepUp(world);
  if (_useWalkDirection) {
    stepForward(world, _walkDirection);
  } else {
    // The last slice is cut short: with 0.01 seconds left and a step of 0.016, the character moves
    // for 0.01.
    const btScalar moving = dt < _velocityTimeInterval ? dt : _velocityTimeInterval;
    _velocityTimeInterval -= dt;
    stepForward(world, _walkDirection * moving);
  }
  stepDown(world, dt);
  placed.setOrigin(_currentPosition);
  _ghost->setWorldTransform(placed);
}

void PyrewellCharacterController::sweep(btCollisionWorld* world, const btVector3& from, const btVector3& to,
                                        btCollisionWorld::ClosestConvexResultCallback& callback,
                                        btScalar allowedPenetration) const {
  // Gives the sweep the ghost's own filter, so it meets the same groups as the ghost. A ghost
  // without a broadphase handle sweeps with the callback's defaults.
  if (const btBroadphaseProxy* handle = _ghost->getBroadphaseHandle()) {
    callback.m_collisionFilterGroup = handle->m_collisionFilterGroup;
    callback.m_collisionFilterMask = handle->m_collisionFilterMask;
  }
  if (_useGhostSweep) {
    _ghost->convexSweepTest(_shape, physicsPlacedAt(from), physicsPlacedAt(to), callback, allowedPenetration);
  } else {
    world->convexSweepTest(_shape, physicsPlacedAt(from), physicsPlacedAt(to), callback, allowedPenetration);
  }
}

void PyrewellCharacterController::stepUp(btCollisionWorld* world) {
  // A jump's rise is added to the lift of the step: step height 0.35 and offset 0.1 give 0.45. A
  // fall is left to stepDown.
  const btScalar rise = _stepHeight + (_verticalOffset > 0 ? _verticalOffset : btScalar(0));
  _targetPosition = _currentPosition + up() * rise;
  const btVector3 start = _currentPosition + up() * (_shape->getMargin() + _addedMargin);
  // The reference vector points down, because a ceiling's normal does; surfaces more than about 45
  // degrees from level do not stop the rise.
  ClosestNotMeConvexCallback callback(_ghost, -up(), kCeilingDot, world);
  sweep(world, start, _targetPosition, callback,
        _useGhostSweep ? world->getDispatchInfo().m_allowedCcdPenetration : btScalar(0));
  if (callback.hasHit()) {
    if (callback.m_hitNormalWorld.dot(up()) > 0) {
      _currentStepOffset = _stepHeight * callback.m_closestHitFraction;
      _currentPosition.setInterpolate3(_currentPosition, _targetPosition, callback.m_closestHitFraction);
    }
    // A ceiling ends the climb, and gravity pulls down from 0 at the next step.
    _verticalVelocity = 0;
    _verticalOffset = 0;
  } else {
    // Holds the step height without the jump's share, so stepDown takes back 0.35 of a rise of
    // 0.45 and the 0.1 gained by the jump remains.
    _currentStepOffset = _stepHeight;
    _currentPosition = _targetPosition;
  }
}

void PyrewellCharacterController::slideTargetAlong(const btVector3& normal) {
  const btVector3 move = _targetPosition - _currentPosition;
  const btScalar length = move.length();
  if (length <= kEpsilon) return;
  const btVector3 direction = move / length;
  // Mirrors the direction at the surface, then removes the part along the normal. The direction
  // (1, 0, 0) at the normal (-0.6, 0.8, 0) is mirrored to (0.28, 0.96, 0) and leaves (0.64, 0.48,
  // 0), so a move of length 2 goes on with length 1.6. The sign of the normal makes no difference,
  // and a move straight at the surface leaves nothing.
  btVector3 reflected = direction - 2 * direction.dot(normal) * normal;
  const btScalar reflectedLength = reflected.length();
  if (reflectedLength > 0) reflected /= reflectedLength;
  const btVector3 across = reflected - normal * reflected.dot(normal);
  _targetPosition = _currentPosition + across * length;
}

void PyrewellCharacterController::stepForward(btCollisionWorld* world, const btVector3& displacement) {
  _targetPosition = _currentPosition + displacement;
  btScalar fraction = 1;
  // _touchingNormal points into the obstacle, so a positive dot means the walk presses against it.
  if (_touchingContact && _normalizedWalkDirection.dot(_touchingNormal) > 0) slideTargetAlong(_touchingNormal);
  const btScalar allowed = world->getDispatchInfo().m_allowedCcdPenetration;
  for (int pass = 0; pass < 10 && fraction > btScalar(0.01); ++pass) {
    // Facing is measured against the reversed move with a minimum of 0, so a wall the character is
    // walking away from does not hold it.
    ClosestNotMeConvexCallback callback(_ghost, _currentPosition - _targetPosition, 0, world);
    const btScalar margin = _shape->getMargin();
    // The shape is shared with the ghost, so the wider margin lasts for the sweep alone; left in
    // place it would grow with each pass.
    _shape->setMargin(margin + _addedMargin);
    sweep(world, _currentPosition, _targetPosition, callback, allowed);
    _shape->setMargin(margin);
    // Without a hit the closest fraction stays 1, which brings this to 0 or less and ends the loop
    // after the move. A hit does not move the character; it turns the target for another sweep.
    fraction -= callback.m_closestHitFraction;
    if (!callback.hasHit()) {
      _currentPosition = _targetPosition;
      continue;
    }
    slideTargetAlong(callback.m_hitNormalWorld);
    const btVector3 left = _targetPosition - _currentPosition;
    // Stops when hardly any move is left or it points against the wished walk, which keeps the
    // character from being turned back and forth in a corner.
    if (!(left.length2() > kEpsilon) || left.normalized().dot(_normalizedWalkDirection) <= 0) break;
  }
}

void PyrewellCharacterController::stepDown(btCollisionWorld* world, btScalar dt) {
  const btScalar downVelocity = (_verticalVelocity < 0 ? -_verticalVelocity : btScalar(0)) * dt;
  btScalar drop = downVelocity;
  // The snap that keeps a walking character on slopes and stairs.
  if (downVelocity > 0 && downVelocity < _stepHeight && (_wasOnGround || !_wasJumping)) drop = _stepHeight;
  const btVector3 remembered = _targetPosition;
  _targetPosition -= up() * (_currentStepOffset + drop);
  // Surfaces steeper than the maximum slope have a smaller dot than this cosine and do not count
  // as floor.
  ClosestNotMeConvexCallback callback(_ghost, up(), _maxSlopeCosine, world);
  sweep(world, _currentPosition, _targetPosition, callback, world->getDispatchInfo().m_allowedCcdPenetration);
  if (callback.hasHit()) {
    _currentPosition.setInterpolate3(_currentPosition, _targetPosition, callback.m_closestHitFraction);
    _verticalVelocity = 0;
    _verticalOffset = 0;
    // Landing is what makes both jumps available again.
    _wasJumping = false;
    _hasDoubleJumped = false;
  } else {
    // No floor within reach: the snap is dropped and the fall counted alone, otherwise walking off
    // a ledge would lower the character by a whole step height at once.
    _targetPosition = remembered - up() * (_currentStepOffset + downVelocity);
    _currentPosition = _targetPosition;
  }
}
