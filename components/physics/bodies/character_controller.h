#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Character/btCharacterControllerInterface.h>
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btVector3.h>

class btPairCachingGhostObject;
class btConvexShape;
class btIDebugDraw;

// A character moved through the physics world without being simulated: in
// every internal step of the world it pushes its ghost out of what it
// penetrates, then moves it up by the step height, along the wished walk
// with sliding along obstacles, and down again by the step height plus
// what gravity adds, each move a convex sweep of the character's shape. A
// vertical velocity carries jumps and falls; one second jump is allowed in
// the air near the top of a jump.
//
// Everything here is in physics units. The ghost and the shape belong to
// the caller (the character controller component). Main thread only,
// inside the world's step (the world calls updateAction once the
// controller was added as an action).
ATTRIBUTE_ALIGNED16(class) PyrewellCharacterController : public btCharacterControllerInterface {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();

  PyrewellCharacterController(btPairCachingGhostObject* ghost, btConvexShape* shape, btScalar stepHeight, int upAxis,
                              bool doubleJumpEnabled);
  ~PyrewellCharacterController() override;

  // The action: preStep, then playerStep.
  void updateAction(btCollisionWorld* world, btScalar deltaTime) override;
  void debugDraw(btIDebugDraw* drawer) override;

  // A displacement per internal step (zero: only the vertical motion).
  void setWalkDirection(const btVector3& walkDirection) override;
  // A velocity for a time; once the time has run out the character stands
  // still (gravity included) until it is given a walk again.
  void setVelocityForTimeInterval(const btVector3& velocity, btScalar timeInterval) override;
  void reset(btCollisionWorld* world) override;
  // The ghost at the origin with the identity rotation.
  void warp(const btVector3& origin) override;

  void preStep(btCollisionWorld* world) override;
  void playerStep(btCollisionWorld* world, btScalar dt) override;

  bool canJump() const override;
  // The direction is not used: a jump is always up at the jump speed.
  void jump(const btVector3& direction = btVector3(0, 0, 0)) override;
  // Vertical velocity and vertical offset both exactly 0.
  bool onGround() const override;
  void setUpInterpolate(bool value) override;

  void setGravity(btScalar gravity) { _gravity = gravity; }
  void setJumpSpeed(btScalar speed) { _jumpSpeed = speed; }
  void setFallSpeed(btScalar speed) { _fallSpeed = speed; }
  // Radians; the cosine is what the down step compares with.
  void setMaxSlope(btScalar radians);
  // Also sets the jump speed that reaches that height against the gravity
  // (sqrt(2 g h); 0 for a height of 0 or less).
  void setJumpHeight(btScalar height);
  // 0 X, 1 Y, 2 Z; any other value keeps the axis.
  void setUpAxis(int axis);
  void setUseGhostSweepTest(bool on) { _useGhostSweep = on; }
  // Vertical velocity and offset both above 0 (rising) or below 0 (falling).
  bool isRising() const { return _verticalVelocity > 0 && _verticalOffset > 0; }
  bool isFalling() const { return _verticalVelocity < 0 && _verticalOffset < 0; }

  btPairCachingGhostObject* getGhostObject() const { return _ghost; }
  btScalar getVerticalVelocity() const { return _verticalVelocity; }
  btScalar getJumpSpeed() const { return _jumpSpeed; }
  btScalar getFallSpeed() const { return _fallSpeed; }
  btScalar getGravity() const { return _gravity; }
  btScalar getMaxSlope() const { return _maxSlopeRadians; }
  btScalar getJumpHeight() const { return _jumpHeight; }
  btScalar getStepHeight() const { return _stepHeight; }
  int getUpAxis() const { return _upAxis; }
  bool getUseGhostSweepTest() const { return _useGhostSweep; }
  bool hasDoubleJumped() const { return _hasDoubleJumped; }
  bool wasJumping() const { return _wasJumping; }
  const btVector3& getCurrentPosition() const { return _currentPosition; }

 private:
  // One pass of the penetration recovery: whether a penetration was found.
  bool recoverFromPenetration(btCollisionWorld* world);
  void stepUp(btCollisionWorld* world);
  void stepForward(btCollisionWorld* world, const btVector3& displacement);
  void stepDown(btCollisionWorld* world, btScalar dt);
  // Only the part of the remaining move across the normal stays.
  void slideTargetAlong(const btVector3& normal);
  void sweep(btCollisionWorld* world, const btVector3& from, const btVector3& to,
             btCollisionWorld::ClosestConvexResultCallback& callback, btScalar allowedPenetration) const;
  const btVector3& up() const;

  btPairCachingGhostObject* _ghost;  // the moved object, not owned
  btConvexShape* _shape;             // the swept shape, not owned
  btScalar _verticalVelocity = 0;    // upward, negative when falling
  btScalar _verticalOffset = 0;      // vertical distance of the current step
  btScalar _fallSpeed = 55;          // stored only: no step reads it
  btScalar _jumpSpeed = 10;          // given by a jump; the limit of the vertical velocity both ways
  btScalar _jumpStartHeight = 0;     // height (third coordinate) at the last jump
  btScalar _jumpHeight = 0;          // height of one jump
  btScalar _maxSlopeRadians;         // steepest floor stood on
  btScalar _maxSlopeCosine;
  btScalar _gravity = btScalar(29.4);
  btScalar _doubleJumpWindow = btScalar(0.2);  // fraction of the jump height left to climb
  btScalar _stepHeight;
  btScalar _addedMargin = btScalar(0.02);
  btVector3 _walkDirection{0, 0, 0};
  btVector3 _normalizedWalkDirection{0, 0, 0};
  btVector3 _currentPosition{0, 0, 0};
  btScalar _currentStepOffset = 0;
  btVector3 _targetPosition{0, 0, 0};
  btManifoldArray _manifolds;  // scratch list of the recovery, reused
  bool _touchingContact = false;
  btVector3 _touchingNormal{0, 0, 0};
  bool _doubleJumpEnabled;
  bool _wasOnGround = false;
  bool _wasJumping = false;
  bool _hasDoubleJumped = false;
  bool _useGhostSweep = true;
  bool _useWalkDirection = true;
  btScalar _velocityTimeInterval = 0;
  int _upAxis;
};
