/*
 * Drives capsule characters through a Bullet world in fixed steps of 1/60 s and compares where
 * they end up with numbers worked out by hand. CharacterTest registers bare controllers with the
 * world and measures in physics units. CharacterComponentTest builds on it, puts the character
 * components on entities and measures in engine units, 0.0254 physics units each; its frame()
 * steps the world first and updates the component after. Static boxes and planes form the ground,
 * so a height or distance in a test follows from gravity, step count and capsule size. Worlds and
 * characters are torn down together, because the world keeps plain pointers to what the fixture
 * owns.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>

#include "components/animation/animation_component.h"
#include "components/physics/bodies/character_bindings.h"
#include "components/physics/bodies/character_controller.h"
#include "components/physics/bodies/physics_controller_component.h"
#include "components/physics/world/physics_interop.h"
#include "script/vm/script_meta_object.h"
#include "script/values/script_values.h"
#include "tests/components/physics/physics_fixture.h"
#include "tests/framework/bindings/native_call.h"
#include "tests/support/report_capture.h"

namespace {

using Math::kwVec3f;

constexpr float kStep = 1.0f / 60.0f;
// The character component's defaults in physics units.
constexpr float kRadius = 10 * 0.0254f;
// Bullet takes the length of a capsule's straight part without its caps, so the whole capsule is
// 0.508 + 2 * 0.254 = 1.016 high, which is 40 engine units.
constexpr float kCylinder = 20 * 0.0254f;
constexpr float kStandingZ = kRadius + kCylinder / 2;  // the capsule's centre when its bottom is at 0

// Static boxes with no owner, and characters driven straight through the
// world: one internal step of kStep per step().
class CharacterTest : public PhysicsWorldTest {
 public:
  // The world refers to controllers and ghosts by plain pointer, so both are taken out of it
  // before clear() frees them. The base tear-down comes last because the removals still need
  // `system`.
  void TearDown() override {
    for (auto& c : characters) {
      system->removeAction(c.controller.get());
      system->removeCollisionObject(c.ghost.get());
    }
    characters.clear();
    PhysicsWorldTest::TearDown();
  }
  // A box of half extents h centred at c (physics units).
  void box(btVector3 h, btVector3 c) { place(new btBoxShape(h), c); }
  void place(btCollisionShape* shape, btVector3 c) {
    // Bullet deletes neither the shape nor the motion state along with a rigid body, so all three
    // pointers are kept together in one Body record.
    Body b;
    b.shape = shape;
    btTransform t;
    t.setIdentity();
    t.setOrigin(c);
    b.motion = new btDefaultMotionState(t);
    // A mass of 0 makes the body static in Bullet: gravity and contacts never move it.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, b.motion, b.shape);
    b.object = new btRigidBody(info);
    // Group 1 with mask -1 is the pair the ghosts use too. Bullet tests each side's group against
    // the other side's mask, so bodies and characters collide both ways.
    system->addRigidBody(static_cast<btRigidBody*>(b.object), 1, -1);
    bodies.push_back(b);
  }
  // The floor: its top at height 0. Sweeps against a box stop at its
  // inner box (the box less its margin of 0.04): the capsule stands 0.04
  // deep in it.
  static constexpr float kSunk = 0.04f;
  void floor() { box(btVector3(50, 50, 0.5f), btVector3(0, 0, -0.5f)); }

  // Members are destroyed in reverse order: the controller goes first, then the ghost it drives,
  // then the shape that both point to. Reordering them would leave dangling pointers during
  // destruction.
  struct Character {
    std::unique_ptr<btCapsuleShapeZ> shape;
    std::unique_ptr<btPairCachingGhostObject> ghost;
    std::unique_ptr<PyrewellCharacterController> controller;
  };
  // A character of the component's default capsule, configured as the
  // component does, its bottom at `feet`.
  PyrewellCharacterController* character(btVector3 feet) {
    Character c;
    c.shape = std::make_unique<btCapsuleShapeZ>(kRadius, kCylinder);
    c.ghost = std::make_unique<btPairCachingGhostObject>();
    btTransform t;
    t.setIdentity();
    // The extra 0.001 starts the capsule just clear of the surface: with feet at height 0 the
    // centre begins at 0.509 and settles from there.
    t.setOrigin(feet + btVector3(0, 0, kStandingZ + 0.001f));
    c.ghost->setWorldTransform(t);
    c.ghost->setCollisionShape(c.shape.get());
    c.ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    c.controller = std::make_unique<PyrewellCharacterController>(c.ghost.get(), c.shape.get(), 0.35f, 1, true);
    // Taken before the move into the vector. Moving a unique_ptr leaves the object where it is, so
    // this pointer stays valid when the vector grows, until `characters` is cleared.
    PyrewellCharacterController* controller = c.controller.get();
    // Both registrations are needed. The ghost takes part in collision as an object of the world,
    // while the controller is an action, which Bullet updates once in each internal step.
    system->addCollisionObject(c.ghost.get(), 1, -1);
    system->addAction(controller);
    // The capsule shape lies along z and the tests read heights from z, so the up axis has to be
    // 2.
    controller->setUpAxis(2);
    controller->setGravity(2940 * 0.0254f);
    controller->setJumpSpeed(1000 * 0.0254f);
    controller->setFallSpeed(5500 * 0.0254f);
    controller->setMaxSlope(3.14159265f / 4);
    // Has to follow setJumpSpeed, because the height sets the jump speed itself: sqrt(2 * 74.676 *
    // 2.54) = 19.477 replaces the 25.4 given above.
    controller->setJumpHeight(100 * 0.0254f);
    controller->setUseGhostSweepTest(false);
    characters.push_back(std::move(c));
    return controller;
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) system->_physicsWorld->stepSimulation(kStep, 1, kStep);
  }
  // The centre of the capsule, not its feet: a character standing on a surface reads about half a
  // capsule, 0.508, above it.
  static btVector3 at(PyrewellCharacterController* c) { return c->getGhostObject()->getWorldTransform().getOrigin(); }

  std::vector<Character> characters;
};

TEST_F(CharacterTest, StandingOnFlatGroundStaysOnTheGround) {
  floor();
  PyrewellCharacterController* c = character(btVector3(0, 0, 0));
  for (int i = 0; i < 60; ++i) {
    step();
    EXPECT_TRUE(c->onGround()) << "step " << i;
    // Compared exactly: gravity must not build up while the character stands, or it would drop at
    // full speed on walking off an edge.
    EXPECT_EQ(c->getVerticalVelocity(), 0.0f);
  }
  // 0.508 - 0.04 = 0.468. A drift that adds up over the 60 steps would leave the 0.005 tolerance.
  EXPECT_NEAR(at(c).z(), kStandingZ - kSunk, 0.005f);
  EXPECT_NEAR(at(c).x(), 0.0f, 1e-5f);
}

TEST_F(CharacterTest, AWallIsSlidAlongAtAnAngleAndStopsAHeadOnWalk) {
  floor();
  // A wall whose face looks down -y at y = 1.
  box(btVector3(50, 0.5f, 5), btVector3(0, 1.5f, 5));
  PyrewellCharacterController* slider = character(btVector3(0, 0, 0));
  // A walk direction is a displacement per step, not a speed. Unhindered, 60 steps would reach y =
  // 1.2; the wall holds the centre near 1 - 0.254 = 0.746, which is reached after about 37 steps,
  // so the slide is well under way when `before` is read.
  slider->setWalkDirection(btVector3(0.02f, 0.02f, 0));
  step(60);
  const btVector3 before = at(slider);
  // The two bounds allow a y between 0.696 and 0.776, around the 0.746 at which the capsule's side
  // meets the wall's face.
  EXPECT_LT(before.y(), 1.0f - kRadius + 0.03f);
  EXPECT_GT(before.y(), 1.0f - kRadius - 0.05f);
  step(10);
  // Along the wall the step keeps its part that runs along it.
  EXPECT_NEAR(at(slider).x() - before.x(), 10 * 0.02f, 0.01f);
  EXPECT_NEAR(at(slider).y(), before.y(), 0.005f);

  // The world is renewed while the first character still exists, and the list is emptied
  // afterwards. With the old entry gone, TearDown removes just the second character.
  renewWorld();
  characters.clear();
  floor();
  box(btVector3(50, 0.5f, 5), btVector3(0, 1.5f, 5));
  PyrewellCharacterController* walker = character(btVector3(0, 0, 0));
  walker->setWalkDirection(btVector3(0, 0.02f, 0));
  step(60);
  const btVector3 stopped = at(walker);
  EXPECT_LT(stopped.y(), 1.0f - kRadius + 0.03f);
  step(10);
  EXPECT_NEAR(at(walker).y(), stopped.y(), 0.005f);
  // Head-on, the step has no part along the wall, so nothing may push the walker sideways.
  EXPECT_NEAR(at(walker).x(), 0.0f, 1e-4f);
}

TEST_F(CharacterTest, StepsBelowTheStepHeightAreClimbedAndHigherOnesStop) {
  // A step is climbed when the down step lands on its edge within the
  // steepest slope: for the capsule of radius 0.254 an edge of a few
  // centimetres. One above the step height (0.35) stops the forward sweep.
  struct Case {
    float height;
    bool climbed;
  };
  // On the floor, the capsule meets the edge of a 0.05 step at acos((0.254 - 0.05) / 0.254), about
  // 37 degrees, which is under the 45 degree limit. The limit itself is reached at an edge of
  // about 0.074.
  for (const Case& k : {Case{0.05f, true}, Case{0.6f, false}}) {
    SCOPED_TRACE(k.height);
    renewWorld();
    characters.clear();
    floor();
    // The step begins at x = 1.
    box(btVector3(5, 5, k.height / 2 + kSunk / 2), btVector3(6, 0, k.height / 2 - kSunk / 2));
    PyrewellCharacterController* c = character(btVector3(0, 0, 0));
    c->setWalkDirection(btVector3(0.02f, 0, 0));
    // 120 steps of 0.02 cover 2.4 when nothing is in the way, enough to pass the edge at x = 1 and
    // walk on well beyond 1.5.
    step(120);
    if (k.climbed) {
      EXPECT_GT(at(c).x(), 1.5f);
      // The capsule sinks into the step's top by the same 0.04 as into the floor, so the centre
      // ends at 0.468 + 0.05 = 0.518.
      EXPECT_NEAR(at(c).z(), kStandingZ - kSunk + k.height, 0.005f);
    } else {
      // The limit is 1 - 0.254 + 0.05 = 0.796: the side of the capsule may touch the face but not
      // get past it.
      EXPECT_LT(at(c).x(), 1.0f - kRadius + 0.05f);
      EXPECT_NEAR(at(c).z(), kStandingZ - kSunk, 0.005f);
    }
  }
}

TEST_F(CharacterTest, TheJumpHeightSetsTheJumpSpeedWhichLimitsTheFall) {
  // No floor in this test, and a start at height 50, so the whole run is free fall.
  PyrewellCharacterController* c = character(btVector3(0, 0, 50));
  EXPECT_NEAR(c->getGravity(), 74.676f, 1e-4f);
  EXPECT_NEAR(c->getJumpHeight(), 2.54f, 1e-5f);
  // From v = sqrt(2 * g * h): 2 * 74.676 * 2.54 = 379.35, whose root is 19.477.
  EXPECT_NEAR(c->getJumpSpeed(), 19.477f, 1e-3f);
  c->setFallSpeed(1000.0f);  // stored only
  float slowest = 0.0f;
  // At 74.676 per second squared the limit of 19.477 is reached after about 0.26 s, some 16 steps,
  // so most of the 120 steps run at the limit.
  for (int i = 0; i < 120; ++i) {
    step();
    slowest = std::min(slowest, c->getVerticalVelocity());
    EXPECT_GE(c->getVerticalVelocity(), -c->getJumpSpeed());
  }
  // Equality with the limit shows that the fall is really capped there; staying above the limit
  // alone would also hold for a fall that never got so fast.
  EXPECT_FLOAT_EQ(slowest, -c->getJumpSpeed());
  EXPECT_TRUE(c->isFalling());

  // A height of 0 or less reaches nowhere.
  c->setJumpHeight(0.0f);
  EXPECT_EQ(c->getJumpSpeed(), 0.0f);
  // Put into the square root, a negative height would give NaN, and NaN compares unequal to 0, so
  // this checks that the height is tested before the root is taken.
  c->setJumpHeight(-1.0f);
  EXPECT_EQ(c->getJumpSpeed(), 0.0f);
}

TEST_F(CharacterTest, ASecondJumpIsAllowedOnlyNearTheTopOfTheFirst) {
  floor();
  PyrewellCharacterController* c = character(btVector3(0, 0, 0));
  // The capsule starts slightly above the floor; a few steps let it settle before the start height
  // is read.
  step(5);
  ASSERT_TRUE(c->onGround());
  ASSERT_TRUE(c->canJump());
  const float start = at(c).z();
  const float height = c->getJumpHeight();
  c->jump();
  EXPECT_TRUE(c->wasJumping());
  EXPECT_FALSE(c->hasDoubleJumped());
  bool allowedNearTop = false;
  // Runs until the fall begins; the 200 steps are just a bound that keeps a character that never
  // turns from looping forever.
  for (int i = 0; i < 200 && !c->isFalling(); ++i) {
    step();
    const float climbed = (at(c).z() - start) / height;
    // Nothing is checked within 0.01 of the threshold, where rounding could decide either way. The
    // threshold lies at 0.8 * 2.54 = 2.032 above the start.
    if (climbed < 0.8f - 0.01f) {
      EXPECT_FALSE(c->canJump()) << "at " << climbed;
    }
    if (climbed > 0.8f + 0.01f && c->isRising()) {
      EXPECT_TRUE(c->canJump()) << "at " << climbed;
      allowedNearTop = true;
    }
  }
  EXPECT_TRUE(allowedNearTop);
  ASSERT_TRUE(c->isFalling());
  EXPECT_FALSE(c->canJump());  // falling
  c->jump();
  // An accepted jump would have set the velocity to +19.477 at once, so a negative value shows
  // that the call changed nothing.
  EXPECT_LT(c->getVerticalVelocity(), 0.0f);  // refused

  // A second flight: the second jump near the top, then nothing more.
  for (int i = 0; i < 200 && !c->onGround(); ++i) step();
  ASSERT_TRUE(c->onGround());
  const float ground = at(c).z();
  c->jump();
  float top = ground;
  bool jumpedAgain = false;
  for (int i = 0; i < 400; ++i) {
    step();
    top = std::max(top, at(c).z());
    // canJump() is also true on the ground, so the onGround() test makes sure that it is the jump
    // in mid-air that is taken here.
    if (!jumpedAgain && c->canJump() && !c->onGround()) {
      c->jump();
      jumpedAgain = true;
      EXPECT_TRUE(c->hasDoubleJumped());
      // The second jump replaces the speed left over from the first instead of adding to it. It
      // shows before the next step, as jump() sets it directly.
      EXPECT_FLOAT_EQ(c->getVerticalVelocity(), c->getJumpSpeed());
    } else if (jumpedAgain && !c->onGround()) {
      EXPECT_FALSE(c->canJump());
    }
    if (jumpedAgain && c->onGround()) break;
  }
  EXPECT_TRUE(jumpedAgain);
  // The second jump starts above 80 % of the first and climbs as far again.
  EXPECT_GT(top - ground, 1.75f * height);
  // In numbers the top lies between 4.445 and 5.207 above the ground, where a single jump stays
  // below 2.54.
  EXPECT_LT(top - ground, 2.05f * height);
  EXPECT_TRUE(c->onGround());
  EXPECT_FALSE(c->hasDoubleJumped());  // landing re-arms it
  EXPECT_TRUE(c->canJump());
}

TEST_F(CharacterTest, WithoutAJumpHeightThereIsNoSecondJump) {
  floor();
  PyrewellCharacterController* c = character(btVector3(0, 0, 0));
  // The order matters: a height of 0 also sets the jump speed to 0, so the speed of 10 has to be
  // given afterwards.
  c->setJumpHeight(0.0f);
  c->setJumpSpeed(10.0f);
  step(5);
  c->jump();
  ASSERT_TRUE(c->wasJumping());
  // In the air, whatever the height reached.
  for (int i = 0; i < 10; ++i) {
    step();
    ASSERT_FALSE(c->onGround());
    EXPECT_FALSE(c->canJump()) << "step " << i;
  }
}

TEST_F(CharacterTest, AVelocityForATimeIntervalMovesForThatLongThenStops) {
  floor();
  PyrewellCharacterController* c = character(btVector3(0, 0, 0));
  step(5);
  const btVector3 start = at(c);
  // Unlike a walk direction this is a speed per second: 1 for 0.5 s gives 0.5, spread over the
  // next 30 steps.
  c->setVelocityForTimeInterval(btVector3(1, 0, 0), 0.5f);
  step(30);
  EXPECT_NEAR(at(c).x() - start.x(), 0.5f, 0.01f);
  const btVector3 stopped = at(c);
  step(30);
  EXPECT_NEAR(at(c).x(), stopped.x(), 1e-4f);
  // Nothing moves it any more, gravity included.
  c->warp(btVector3(0, 0, 5));
  step(10);
  EXPECT_NEAR(at(c).z(), 5.0f, 1e-5f);
  // A walk direction starts it again.
  c->setWalkDirection(btVector3(0, 0, 0));
  step(10);
  EXPECT_LT(at(c).z(), 5.0f);
}

// ---- The components ----

class CharacterComponentTest : public CharacterTest {
 public:
  void SetUp() override {
    CharacterTest::SetUp();
    // With this flag off, components find no physics system and build no ghost; one test below
    // switches it off for that.
    bodiesJoinWorld = true;
  }
  template <class C>
  C* onEntity(kwVec3f at, C* component) {
    Entity* e = fresh();
    e->setPosition(at, TES_WORLD);
    // `held` keeps the component alive to the end of the test, so the creation reference can be
    // given back and the pointer still read after the component has left the world.
    held.emplace_back(component);
    Core::kwObjectRelease(component);
    e->addComponent(component);
    sub.add(e);
    // The ghost exists once flush() returns. Position and fields must be set before that, as they
    // are read while it is built.
    sub.flush();
    return component;
  }
  CharacterControllerComponent* walker(kwVec3f at) {
    return onEntity(at, CharacterControllerComponent::instantiateFromPool(nullptr));
  }
  PhysicsControllerComponent* mover(kwVec3f at) {
    return onEntity(at, PhysicsControllerComponent::instantiateFromPool(nullptr));
  }
  // A frame: the world's step, then the component's update.
  template <class C>
  void frame(C* c, int n = 1) {
    for (int i = 0; i < n; ++i) {
      system->update(kStep, LES_Run);
      c->onUpdate(kStep);
    }
  }
  // Calls the entity's removal hook directly, so the component tears down at once and can be
  // inspected in the next line.
  void remove(Component* c) { c->getEntity()->onRemovedFromSubLevel(sub.levelPointer(), sub.self()); }
};

TEST_F(CharacterComponentTest, TheCapsuleStandsOnTheEntityAndTheControllerTakesTheFields) {
  CharacterControllerComponent* c = walker(kwVec3f(10, 20, 30));
  ASSERT_NE(c->_ghostObject, nullptr);
  ASSERT_NE(c->_character, nullptr);
  // The radius 10 plus half of the cylinder's 20: the distance from the entity's origin at the
  // feet to the capsule's centre.
  EXPECT_FLOAT_EQ(c->_internalZOffset, 20.0f);
  const btVector3 origin = c->_ghostObject->getWorldTransform().getOrigin();
  EXPECT_NEAR(origin.x(), 10 * 0.0254f, 1e-6f);
  EXPECT_NEAR(origin.z(), 50 * 0.0254f, 1e-6f);  // lifted by radius and half the cylinder
  auto* capsule = static_cast<btCapsuleShapeZ*>(c->_ghostObject->getCollisionShape());
  EXPECT_NEAR(capsule->getRadius(), kRadius, 1e-6f);
  EXPECT_NEAR(capsule->getHalfHeight() * 2, kCylinder, 1e-6f);
  // The whole flag word is compared: Bullet marks new collision objects static, and that flag must
  // be gone.
  EXPECT_EQ(c->_ghostObject->getCollisionFlags(), btCollisionObject::CF_CHARACTER_OBJECT);
  EXPECT_EQ(c->_ghostObject->getUserPointer(), c);
  EXPECT_EQ(system->_physicsWorld->getNumCollisionObjects(), 1);
  PyrewellCharacterController* k = c->_character;
  EXPECT_EQ(k->getUpAxis(), 2);
  EXPECT_FALSE(k->getUseGhostSweepTest());
  EXPECT_NEAR(k->getGravity(), 74.676f, 1e-4f);
  EXPECT_NEAR(k->getFallSpeed(), 139.7f, 1e-3f);
  EXPECT_NEAR(k->getJumpSpeed(), 19.477f, 1e-3f);  // from the jump height, not `_jumpSpeed`
  EXPECT_NEAR(k->getMaxSlope(), 3.14159265f / 4, 1e-6f);  // 45 degrees
  EXPECT_NEAR(k->getStepHeight(), 0.35f, 1e-7f);  // not converted

  // Without auto offset the capsule's centre is at the entity.
  auto* plain = CharacterControllerComponent::instantiateFromPool(nullptr);
  // Set before onEntity() builds the ghost. The expected height is then `_offset` alone, 5 *
  // 0.0254 = 0.127, without the 20 units of lift.
  plain->_autoOffsetCenter = false;
  plain->_offset = kwVec3f(0, 0, 5);
  onEntity(kwVec3f(0, 0, 0), plain);
  EXPECT_NEAR(plain->_ghostObject->getWorldTransform().getOrigin().z(), 5 * 0.0254f, 1e-6f);
}

TEST_F(CharacterComponentTest, TheGhostAndItsCapsuleGoWithTheComponent) {
  // A first round sizes the world's own lists.
  remove(walker(kwVec3f(0, 0, 0)));
  // Taken after one complete round, so storage that the world keeps for reuse is already counted
  // and the comparison below shows what the component itself leaves behind.
  const long live = getBulletLiveBlockCount();
  CharacterControllerComponent* c = walker(kwVec3f(0, 0, 0));
  EXPECT_GT(getBulletLiveBlockCount(), live);
  remove(c);
  EXPECT_EQ(c->_ghostObject, nullptr);
  EXPECT_EQ(c->_character, nullptr);
  EXPECT_EQ(getBulletLiveBlockCount(), live);
  EXPECT_EQ(system->_physicsWorld->getNumCollisionObjects(), 0);
  EXPECT_EQ(system->_physicsWorld->getNumCollisionObjects(), 0);

  // Out of the world until initialised again; operations still do nothing
  // harmful.
  CharacterControllerComponent* out = walker(kwVec3f(0, 0, 0));
  out->removeFromWorld();
  EXPECT_EQ(system->_physicsWorld->getNumCollisionObjects(), 0);
  frame(out, 3);
  // There is no floor here, so a character still in the world would have dropped during the three
  // frames.
  EXPECT_FLOAT_EQ(out->getEntity()->getPosition(TES_WORLD).z, 0.0f);  // no step moved it
  remove(out);

  // Without a physics system there is nothing, and nothing happens.
  bodiesJoinWorld = false;
  CharacterControllerComponent* none = walker(kwVec3f(1, 2, 3));
  EXPECT_EQ(none->_ghostObject, nullptr);
  // Each of these calls has to cope with a component that has neither ghost nor controller, and
  // leave the entity where it is.
  none->setWalkDirection(kwVec3f(1, 0, 0));
  none->jump();
  none->warp(kwVec3f(0, 0, 0));
  frame(none, 2);
  EXPECT_EQ(none->getEntity()->getPosition(TES_WORLD), kwVec3f(1, 2, 3));
}

TEST_F(CharacterComponentTest, AMovedEntityIsFollowedAndTheWalkMovesIt) {
  floor();
  CharacterControllerComponent* c = walker(kwVec3f(0, 0, 1));
  frame(c, 30);
  Entity* e = c->getEntity();
  // Landed: the capsule's bottom on the floor (0.04 deep in it).
  EXPECT_NEAR(e->getPosition(TES_WORLD).z, -kSunk / 0.0254f, 0.2f);
  EXPECT_EQ(c->_state, kOnGround);
  // A teleport by a script.
  e->setPosition(kwVec3f(100, 0, 0), TES_PARENT);
  frame(c);
  EXPECT_NEAR(e->getPosition(TES_WORLD).x, 100.0f, 0.01f);
  // Ten more frames show that the character really went along: had it stayed at its old place, the
  // entity would be pulled back.
  frame(c, 10);
  EXPECT_NEAR(e->getPosition(TES_WORLD).x, 100.0f, 0.01f);
  // A walk of one unit a step (engine units).
  c->setWalkDirection(kwVec3f(1, 0, 0));
  frame(c, 20);
  EXPECT_NEAR(e->getPosition(TES_WORLD).x, 120.0f, 1.5f);
  // Stopped first, because a walk still in force would add its own unit to the frame that follows
  // the warp.
  c->setWalkDirection(kwVec3f(0, 0, 0));
  c->warp(kwVec3f(-50, 0, 0));
  frame(c);
  EXPECT_NEAR(e->getPosition(TES_WORLD).x, -50.0f, 0.01f);
}

// The walk follows the entity's animation when both allow it: the animation's
// motion velocity, turned by the entity's rotation.
TEST_F(CharacterComponentTest, TheAnimationsMotionWalksTheCharacterTurnedByTheEntity) {
  floor();
  CharacterControllerComponent* c = walker(kwVec3f(0, 0, 1));
  frame(c, 30);
  Entity* e = c->getEntity();
  e->setRotationAngles(0.0f, 0.0f, 90.0f);  // +X turns into +Y
  auto* animation = AnimationComponent::instantiateFromPool(nullptr);
  held.emplace_back(animation);
  Core::kwObjectRelease(animation);
  e->addComponent(animation);
  sub.flush();
  animation->_motionVelocity = kwVec3f(60.0f, 0.0f, 0.0f);  // engine units a second
  // Both flags are tried in turn: first the animation does not allow the motion, then the
  // controller does not use it, and the last run has both on.
  frame(c, 30);
  EXPECT_NEAR(e->getPosition(TES_WORLD).y, 0.0f, 0.01f) << "the animation does not move the entity yet";
  animation->_allowAnimationToMoveEntity = true;
  c->_useAnimationMotion = false;
  frame(c, 30);
  EXPECT_NEAR(e->getPosition(TES_WORLD).y, 0.0f, 0.01f) << "the controller does not take the motion";
  c->_useAnimationMotion = true;
  frame(c, 30);
  // Walking adds one unit per frame, 60 / 60, so the tolerance of 1.5 leaves room for a velocity
  // that arrives a frame late.
  EXPECT_NEAR(e->getPosition(TES_WORLD).y, 30.0f, 1.5f) << "half a second at 60 along the turned axis";
  EXPECT_NEAR(e->getPosition(TES_WORLD).x, 0.0f, 0.5f);
}

TEST_F(CharacterComponentTest, AJumpRisesAboutAHundredAndTheSecondJumpAsMuchAgain) {
  floor();
  CharacterControllerComponent* c = walker(kwVec3f(0, 0, 0));
  c->_doubleJumpHeight = 1.0f;  // no influence
  frame(c, 10);
  Entity* e = c->getEntity();
  const float ground = e->getPosition(TES_WORLD).z;
  c->jump();
  float top = ground;
  for (int i = 0; i < 120; ++i) {
    frame(c);
    top = std::max(top, e->getPosition(TES_WORLD).z);
    EXPECT_NE(c->_state, kDoubleJumping);
    if (i == 1) {
      EXPECT_EQ(c->_state, kJumping);
    }
  }
  // Gravity acts before each move: a little less than the exact height.
  EXPECT_NEAR(top - ground, 100.0f, 7.0f);
  EXPECT_EQ(c->_state, kOnGround);

  c->jump();
  top = ground;
  bool second = false;
  bool fell = false;
  for (int i = 0; i < 200; ++i) {
    frame(c);
    const float z = e->getPosition(TES_WORLD).z;
    top = std::max(top, z);
    // 90 is past the 80 units from which a second jump is accepted and still below the top of
    // about 93.6, so the condition is met on the way up.
    if (!second && z - ground > 90.0f) {
      c->jump();
      second = true;
    }
    fell = fell || c->_state == kFalling;
    EXPECT_NE(c->_state, kDoubleJumping);
    EXPECT_NE(c->_state, kOnJumpableWall);
  }
  EXPECT_TRUE(second);
  EXPECT_TRUE(fell);
  // The second jump starts a little above 90 and adds about 93.6 again, which puts the top between
  // 180 and 200.
  EXPECT_GT(top - ground, 180.0f);
  EXPECT_LT(top - ground, 200.0f);
}

TEST_F(CharacterComponentTest, ThePhysicsControllerFallsOverAHoleToItsTerminalVelocity) {
  PhysicsControllerComponent* c = mover(kwVec3f(0, 0, 300));
  ASSERT_NE(c->_ghostObject, nullptr);
  EXPECT_FLOAT_EQ(c->_internalZOffset, 20.0f);
  auto* cylinder = static_cast<btCylinderShapeZ*>(c->_ghostObject->getCollisionShape());
  EXPECT_NEAR(cylinder->getHalfExtentsWithMargin().z(), 20 * 0.0254f, 1e-5f);
  EXPECT_NEAR(c->_ghostObject->getWorldTransform().getOrigin().z(), 320 * 0.0254f, 1e-5f);
  EXPECT_EQ(system->_physicsWorld->getNumCollisionObjects(), 1);
  Entity* e = c->getEntity();
  float last = 300.0f;
  for (int i = 0; i < 120; ++i) {
    // No ground is below, so the entity has to sink in each frame. With an acceleration of -400
    // the terminal -500 is reached after 1.25 s, 75 of the 120 frames.
    frame(c);
    EXPECT_FALSE(c->_isOnGround);
    EXPECT_LT(e->getPosition(TES_WORLD).z, last);
    last = e->getPosition(TES_WORLD).z;
  }
  EXPECT_FLOAT_EQ(c->_velocity.z, -500.0f);
  // The acceleration keeps its value at terminal velocity; it is the velocity that is held.
  EXPECT_FLOAT_EQ(c->_acceleration.z, -400.0f);
  // The ghost and the entity keep the offset between them.
  EXPECT_NEAR(c->_ghostObject->getWorldTransform().getOrigin().z(), (last + 20) * 0.0254f, 1e-4f);
}

TEST_F(CharacterComponentTest, ThePhysicsControllerNeverSinksBelowItsGroundHeight) {
  // A plane across the probe's heights 1 and -1 (a ray that starts
  // inside a solid finds nothing).
  place(new btStaticPlaneShape(btVector3(0, 0, 1), 0), btVector3(0, 0, 0));
  PhysicsControllerComponent* c = mover(kwVec3f(0, 0, 60));
  c->_groundHeight = 10.0f;
  // The arguments are velocity, acceleration and terminal velocity. Starting at -100 and gaining
  // 200 a second, the 50 units down to the ground height take about 0.37 s, 22 frames.
  c->applyMotion(kwVec3f(0, 0, -100), kwVec3f(0, 0, -200), kwVec3f(0, 0, -300));
  Entity* e = c->getEntity();
  bool reached = false;
  for (int i = 0; i < 120; ++i) {
    frame(c);
    EXPECT_GE(e->getPosition(TES_WORLD).z, 10.0f);
    // An exact comparison works because the position is set to the ground height on landing, not
    // left wherever the last move ended.
    if (e->getPosition(TES_WORLD).z == 10.0f) {
      EXPECT_TRUE(c->_isOnGround);
      reached = true;
    }
  }
  EXPECT_TRUE(reached);
  EXPECT_EQ(c->_velocity.z, 0.0f);  // standing

  // setPosition moves the entity and the ghost together.
  c->setPosition(kwVec3f(5, 6, 70));
  EXPECT_EQ(e->getPosition(TES_WORLD), kwVec3f(5, 6, 70));
  EXPECT_NEAR(c->_ghostObject->getWorldTransform().getOrigin().z(), 90 * 0.0254f, 1e-5f);
  // At 70 the entity is far above its ground height of 10, so a single frame has to notice that it
  // no longer stands.
  frame(c);
  EXPECT_FALSE(c->_isOnGround);
}

TEST_F(CharacterComponentTest, ApplyMotionTurnsAccelerationsTowardsTheTerminalVelocity) {
  PhysicsControllerComponent* c = mover(kwVec3f(0, 0, 0));
  // From velocity 0 towards -50 the acceleration has to point down, so its z turns from 100 to
  // -100: the magnitude is the caller's, the sign comes from the target.
  c->applyMotion(kwVec3f(0, 0, 0), kwVec3f(0, 0, 100), kwVec3f(0, 0, -50));
  EXPECT_EQ(c->_acceleration, kwVec3f(0, 0, -100));
  c->applyMotion(kwVec3f(10, -10, 0), kwVec3f(20, 0, 5), kwVec3f(0, 0, 0));
  // x turns; z is at its terminal value already and keeps its sign.
  EXPECT_EQ(c->_acceleration, kwVec3f(-20, 0, 5));
  // Against the current velocity.
  c->applyMotion(kwVec3f(0, 0, 100), kwVec3f(0, 0, 50));
  EXPECT_EQ(c->_acceleration, kwVec3f(0, 0, 100));
  EXPECT_EQ(c->_velocity, kwVec3f(10, -10, 0));
}

TEST_F(CharacterComponentTest, ScriptsReadTheFieldsAndGetCopiesOfTheVelocity) {
  Core::kwMetaObject* bindings = CharacterControllerComponentBindings::getClassMetaSafe();
  EXPECT_EQ(DotNet::getScriptMeta(CharacterControllerComponent::getClassMetaSafe()), bindings);
  floor();
  CharacterControllerComponent* c = walker(kwVec3f(0, 0, 0));
  EXPECT_FLOAT_EQ(callNative(bindings, "get_JumpHeight_Internal", {objectSlot(c)}).result.getFloat(), 100.0f);
  EXPECT_FLOAT_EQ(callNative(bindings, "get_MaxSlope_Internal", {objectSlot(c)}).result.getFloat(), 45.0f);
  EXPECT_EQ(callNative(bindings, "get_State_Internal", {objectSlot(c)}).result.getInt(), kOnGround);
  // Scripts can read the jump height but have no native for setting it.
  EXPECT_EQ(findNativeFunction(bindings, "set_JumpHeight_Internal"), nullptr);
  frame(c, 5);
  callNative(bindings, "jumpWrapped_Internal", {objectSlot(c)});
  frame(c, 2);
  EXPECT_EQ(callNative(bindings, "get_State_Internal", {objectSlot(c)}).result.getInt(), kJumping);
  // A null in the object slot must give a neutral answer from getters and from wrapped methods
  // alike.
  for (const char* name : {"jumpWrapped_Internal", "removeFromWorldWrapped_Internal", "get_Offset_Internal",
                           "get_Gravity_Internal", "warpWrapped_Internal"}) {
    expectNeutral(callNative(bindings, name, {objectSlot(nullptr)}), name);
  }

  Core::kwMetaObject* own = PhysicsControllerComponent::getClassMetaSafe();
  PhysicsControllerComponent* p = mover(kwVec3f(0, 0, 0));
  p->_velocity = kwVec3f(1, 2, 3);
  NativeAnswer velocity = callNative(own, "get_Velocity_Internal", {objectSlot(p)});
  ASSERT_NE(velocity.object(), nullptr);
  ASSERT_TRUE(velocity.object()->isOfType(Vector3Const::getClassMetaSafe()));
  auto* copy = static_cast<Vector3Const*>(velocity.object());
  EXPECT_EQ(copy->_storage, kwVec3f(1, 2, 3));
  // Writing to the returned vector must not reach the component, whose velocity is compared again
  // below.
  copy->_storage = kwVec3f(9, 9, 9);
  EXPECT_EQ(p->_velocity, kwVec3f(1, 2, 3));
  EXPECT_TRUE(callNative(own, "get_IsOnGround_Internal", {objectSlot(p)}).result.getBool());
  EXPECT_TRUE(callNative(own, "get_OnGround_Internal", {objectSlot(p)}).result.getBool());
  for (const char* name : {"get_Velocity_Internal", "get_OnGround_Internal", "applyMotionWrapped_Internal",
                           "setPositionWrapped_Internal", "onUpdateWrapped_Internal"}) {
    expectNeutral(callNative(own, name, {objectSlot(nullptr)}), name);
  }
}

}  // namespace

namespace {

TEST_F(CharacterComponentTest, UnmeasurableDataGivesNoGhostAndNonFiniteMotionIsIgnored) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture anything; that is why they build
    // their NaN and infinity themselves instead of using the locals above.
    void (*spoil)(CharacterControllerComponent*, PhysicsControllerComponent*);
  };
  const Case cases[] = {
      {"negative width", [](CharacterControllerComponent* c, PhysicsControllerComponent* p) {
         c->_characterWidth = -1;
         p->_characterWidth = -1;
       }},
      {"NaN height", [](CharacterControllerComponent* c, PhysicsControllerComponent* p) {
         c->_characterHeight = std::nanf("");
         p->_characterHeight = std::nanf("");
       }},
      {"infinite offset", [](CharacterControllerComponent* c, PhysicsControllerComponent* p) {
         c->_offset.z = std::numeric_limits<float>::infinity();
         p->_offset.x = -std::numeric_limits<float>::infinity();
       }},
      {"NaN gravity", [](CharacterControllerComponent* c, PhysicsControllerComponent* p) {
         c->_gravity = std::nanf("");
         p->_gravity.z = std::nanf("");
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto* c = CharacterControllerComponent::instantiateFromPool(nullptr);
    auto* p = PhysicsControllerComponent::instantiateFromPool(nullptr);
    // Spoiled before onEntity(), since the values are examined when the ghost is built.
    k.spoil(c, p);
    Core::kwReportCapture capture;
    onEntity(kwVec3f(0, 0, 0), c);
    onEntity(kwVec3f(0, 0, 0), p);
    EXPECT_EQ(c->_ghostObject, nullptr);
    EXPECT_EQ(p->_ghostObject, nullptr);
    // One error from each of the two components; the capture is created anew for each case, so
    // counts do not add up.
    EXPECT_EQ(capture.count(Core::kError), 2);
    frame(c, 2);
    p->onUpdate(kStep);
    EXPECT_EQ(system->_physicsWorld->getNumCollisionObjects(), 0);
  }

  // Scripts' values that are not numbers change nothing.
  floor();
  CharacterControllerComponent* c = walker(kwVec3f(0, 0, 0));
  c->setWalkDirection(kwVec3f(nan, 0, 0));
  // One infinite coordinate is enough to refuse the whole warp; the finite ones are not applied
  // either.
  c->warp(kwVec3f(0, inf, 0));
  c->setVelocityForTimeInterval(kwVec3f(1, 0, 0), nan);
  frame(c, 5);
  EXPECT_TRUE(std::isfinite(c->getEntity()->getPosition(TES_WORLD).x));
  EXPECT_NEAR(c->getEntity()->getPosition(TES_WORLD).x, 0.0f, 1e-3f);
  PhysicsControllerComponent* p = mover(kwVec3f(0, 0, 0));
  // The acceleration and terminal velocity are fine here, yet the NaN in the velocity must keep
  // all three out. Otherwise `_acceleration` would hold a 1 below.
  p->applyMotion(kwVec3f(nan, 0, 0), kwVec3f(0, 0, 1), kwVec3f(0, 0, 1));
  p->applyMotion(kwVec3f(0, 0, inf), kwVec3f(0, 0, 1));
  p->setPosition(kwVec3f(nan, nan, nan));
  EXPECT_EQ(p->_velocity, kwVec3f(0, 0, 0));
  EXPECT_EQ(p->_acceleration, kwVec3f(0, 0, 0));
  EXPECT_EQ(p->getEntity()->getPosition(TES_WORLD), kwVec3f(0, 0, 0));
}

}  // namespace
namespace {

TEST_F(CharacterComponentTest, ALandingIsReportedOnceThoughTwoCachesHoldTheTouch) {
  // Made with rigid() and a name, since the boxes from floor() have no owner and so nothing that
  // could be named in a report.
  rigid("floor", new btBoxShape(btVector3(50, 50, 0.5f)), btVector3(0, 0, -0.5f), 0.0f);
  auto* c = CharacterControllerComponent::instantiateFromPool(nullptr);
  entityWith("walker", c);
  for (int i = 0; i < 30; ++i) frame(c);
  // One entry for each side of the touch. The ghost keeps a pair cache beside the world's own, and
  // the contact lasts for many frames, yet neither may add further entries.
  EXPECT_EQ(CollisionListener::heard(), (std::vector<std::string>{"walker:floor", "floor:walker"}));
}

}  // namespace
