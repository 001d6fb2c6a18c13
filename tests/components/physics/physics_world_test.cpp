/*
 * Steps a small Bullet world and checks what the physics system does around it: defaults, step
 * limits, contact messages, gravity, filters, debug lines and teardown. A contact found in a step
 * becomes messages to the entities' listeners, whose registered function appends "receiver:other"
 * to one shared list that the tests compare. A second shared hook, onHeard, lets a test change the
 * world while messages are still being delivered. Bodies are made through the fixture, and
 * renewWorld gives a fresh world where a test needs several.
 */
#include <cmath>
#include <limits>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>

#include "components/physics/world/collision_dispatcher.h"
#include "components/physics/physics_filters.h"
#include "components/physics/world/physics_debug_draw.h"
#include "devtools/gui/gui_context.h"
#include "tests/support/report_capture.h"
#include "devtools/gui/gui_menus.h"
#include "tests/components/physics/physics_fixture.h"

namespace {

// Registered under "onCollisionMessage" for CollisionListener, which is what the two unchecked
// casts rely on. The entry is logged before the hook runs, so the list shows the message even when
// the hook removes the bodies.
void collisionHeardFunction(Core::kwObject* self, Core::kwObject* message) {
  auto* listener = static_cast<CollisionListener*>(self);
  auto* collision = static_cast<CollisionMessage*>(message);
  CollisionListener::heard().push_back(CollisionListener::nameOf(listener->getEntity()) + ":" +
                                       CollisionListener::nameOf(collision->_otherEntity));
  if (CollisionListener::onHeard != nullptr) CollisionListener::onHeard(listener, collision);
}

void addCollisionListenerFunctions(Core::kwMetaObject* meta) {
  // Records and names run in parallel, and the name list ends with a null pointer. Both are static
  // and so outlive this call.
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&collisionHeardFunction)}};
  static const char* const names[] = {"onCollisionMessage", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

// The extra class step adds the message function to the class's meta object; without it the
// listener would have no function under that name.
KW_REGISTER_CLASS(CollisionListener, KW_NO_FIELDS, Core::kwClassStep{&addCollisionListenerFunctions})
KW_REGISTER_CLASS(DerivedRigidBody, KW_NO_FIELDS)

namespace {

using Heard = std::vector<std::string>;

TEST_F(PhysicsWorldTest, TheWorldIsBuiltWithItsDefaultsAndStandsStillWhileEditing) {
  EXPECT_FLOAT_EQ(system->_fixedTimeStep, 0.01666667f);
  // The default is rounded to a float just above 1/60, so a single frame of 1/60 s is slightly
  // shorter than a fixed step.
  EXPECT_GT(system->_fixedTimeStep, 1.0f / 60.0f);
  EXPECT_NE(system->_dispatcher, nullptr);
  EXPECT_NE(system->_broadphase, nullptr);
  EXPECT_NE(system->_solver, nullptr);
  EXPECT_NE(system->_ghostPairCallback, nullptr);
  EXPECT_NE(system->_emptyCollisionShape, nullptr);
  EXPECT_NE(system->_debugDraw, nullptr);
  const btVector3 g = system->_physicsWorld->getGravity();
  // Gravity is in physics units and is not multiplied by the engine scale.
  EXPECT_EQ(g, btVector3(0, 0, -9.8f));
  // The run-time fields are never stored.
  for (const char* name : {"_physicsWorld", "_dispatcher", "_broadphase", "_emptyCollisionShape", "_debugDraw"}) {
    Core::kwMetaField* field = PhysicsSystem::getClassMetaSafe()->getMetaFieldByName(name);
    ASSERT_NE(field, nullptr) << name;
    EXPECT_FALSE(field->isPersistent()) << name;
  }

  Body& ball = rigid("ball", new btSphereShape(0.5f), btVector3(0, 0, 10), 1.0f);
  // Half a second passes in the edit state and the ball must not move at all, hence the exact
  // comparison.
  run(30, 1.0f / 60.0f, LES_Edit);
  EXPECT_EQ(rigidOf(ball)->getCenterOfMassPosition(), btVector3(0, 0, 10));
  // One fixed step of run: the ball falls at (0, 0, -9.8).
  system->update(system->_fixedTimeStep, LES_Run);
  const btVector3 v = rigidOf(ball)->getLinearVelocity();
  // One step gives -9.8 * 0.01666667 = -0.1633.
  EXPECT_NEAR(v.z(), -9.8f * system->_fixedTimeStep, 1e-4f);
  EXPECT_NEAR(v.x(), 0.0f, 1e-6f);
}

TEST_F(PhysicsWorldTest, ALongFrameAdvancesAtMostThreeFixedSteps) {
  Body& ball = rigid("ball", new btSphereShape(0.5f), btVector3(0, 0, 100), 1.0f);
  system->update(1.0f, LES_Run);
  // A frame of 1 s holds far more than three steps, but the sub-step limit is 3 and Bullet drops
  // the time beyond it. The speed is therefore -9.8 * 3 * 0.01666667 = -0.49, not about -9.8.
  EXPECT_NEAR(rigidOf(ball)->getLinearVelocity().z(), -9.8f * 3 * system->_fixedTimeStep, 1e-4f);
}

// A script's step and sub-step counts: a finite step from 1e-4 to 1 s and 0
// to 100 sub-steps are taken; anything else is refused with one report
// naming the level and the property, and the world keeps its steps (a ball
// falls as before). Fields holding another value step with the defaults.
TEST_F(PhysicsWorldTest, StepsAScriptGivesAreTakenWithinTheirRangesAndRefusedOutside) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Covers zero, a negative step, both kinds of value that are not finite, and finite steps below
  // 1e-4 and above 1.
  for (float step : {0.0f, -1.0f / 240.0f, nan, std::numeric_limits<float>::infinity(), 1e-9f, 2.0f}) {
    SCOPED_TRACE(step);
    // A new capture in each round counts the reports of that refusal alone.
    Core::kwReportCapture capture;
    EXPECT_FALSE(system->setFixedTimeStep(step));
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_NE(capture.reports()[0].text.find("FixedTimeStep"), std::string::npos) << capture.reports()[0].text;
    EXPECT_FLOAT_EQ(system->_fixedTimeStep, 0.01666667f);
  }
  // 101 is the first count above the range; 0 is allowed and so is not listed here.
  for (int count : {-5, 101, 1000000000}) {
    SCOPED_TRACE(count);
    Core::kwReportCapture capture;
    EXPECT_FALSE(system->setMaxSubSteps(count));
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_NE(capture.reports()[0].text.find("MaxSubSteps"), std::string::npos) << capture.reports()[0].text;
    EXPECT_EQ(system->_maxSubSteps, 3);
  }
  EXPECT_TRUE(system->setFixedTimeStep(1.0f / 240.0f));
  EXPECT_TRUE(system->setMaxSubSteps(10));
  Body& ball = rigid("ball", new btSphereShape(0.5f), btVector3(0, 0, 100), 1.0f);
  system->update(1.0f, LES_Run);  // ten steps of 1/240
  // Ten sub-steps of 1/240 s are 0.0417 s out of the whole second, which gives a speed of -0.408.
  EXPECT_NEAR(rigidOf(ball)->getLinearVelocity().z(), -9.8f * 10 / 240.0f, 1e-4f);
  // From a file: the defaults, reported once.
  system->_fixedTimeStep = 0.0f;
  // Writing the fields directly passes by the range checks of the setters, so update has to catch
  // the values itself.
  system->_maxSubSteps = -5;
  Core::kwReportCapture capture;
  system->update(1.0f, LES_Run);
  system->update(1.0f, LES_Run);
  // Two updates with the same bad fields give one report between them.
  EXPECT_EQ(capture.reports().size(), 1u);
  // The ball has fallen for ten steps of 1/240 and then two updates of three default steps: 0.0417
  // + 0.1 = 0.1417 s, a speed of -1.388. The formula reads _fixedTimeStep back, so it counts on
  // update having put the default in place of the 0.
  EXPECT_NEAR(rigidOf(ball)->getLinearVelocity().z(), -9.8f * (10 / 240.0f + 6 * system->_fixedTimeStep), 1e-3f);
}

// Each pair: a static body below, a second one resting on it from the start
// (no restitution); run two seconds.
struct PairCase {
  const char* name;
  // Shapes are given as functions, so each case creates its own for the world it runs in.
  btCollisionShape* (*lower)();
  btVector3 lowerAt;
  btCollisionShape* (*upper)();
  btVector3 upperAt;
  // Makes the upper body a character's ghost object, which also turns the expected order of the
  // messages round.
  bool upperIsGhost;
};

// Two triangles that share a diagonal form a 10 by 10 square at z = 0, wound so that its normals
// point up. The caller owns the mesh.
btTriangleMesh* groundTriangles() {
  auto* mesh = new btTriangleMesh();
  mesh->addTriangle(btVector3(-5, -5, 0), btVector3(5, -5, 0), btVector3(5, 5, 0));
  mesh->addTriangle(btVector3(-5, -5, 0), btVector3(5, 5, 0), btVector3(-5, 5, 0));
  return mesh;
}
// The shape functions are plain function pointers and cannot capture, so the mesh reaches them
// through this variable.
btTriangleMesh* gMesh = nullptr;

TEST_F(PhysicsWorldTest, EveryNewTouchGivesTwoMessagesAndRestingGivesNone) {
  // The start heights make the pairs touch at once: half sizes 1 + 0.5 = 1.5 for the boxes, and
  // radius 0.25 plus half the cylinder, 0.5, = 0.75 for the capsule. The ghost at 0.5 starts well
  // inside its box.
  const PairCase cases[] = {
      {"box on box", [] { return static_cast<btCollisionShape*>(new btBoxShape(btVector3(1, 1, 1))); }, {0, 0, 0},
       [] { return static_cast<btCollisionShape*>(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f))); }, {0, 0, 1.5f}, false},
      {"sphere on box", [] { return static_cast<btCollisionShape*>(new btBoxShape(btVector3(1, 1, 1))); }, {0, 0, 0},
       [] { return static_cast<btCollisionShape*>(new btSphereShape(0.5f)); }, {0, 0, 1.5f}, false},
      {"sphere on sphere", [] { return static_cast<btCollisionShape*>(new btSphereShape(1.0f)); }, {0, 0, 0},
       [] { return static_cast<btCollisionShape*>(new btSphereShape(0.5f)); }, {0, 0, 1.5f}, false},
      {"capsule on plane",
       [] { return static_cast<btCollisionShape*>(new btStaticPlaneShape(btVector3(0, 0, 1), 0)); }, {0, 0, 0},
       [] { return static_cast<btCollisionShape*>(new btCapsuleShapeZ(0.25f, 1.0f)); }, {0, 0, 0.75f}, false},
      {"box on mesh", [] { return static_cast<btCollisionShape*>(new btBvhTriangleMeshShape(gMesh, true, true)); },
       {0, 0, 0}, [] { return static_cast<btCollisionShape*>(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f))); },
       {0, 0, 0.5f}, false},
      {"ghost in box", [] { return static_cast<btCollisionShape*>(new btBoxShape(btVector3(1, 1, 1))); }, {0, 0, 0},
       [] { return static_cast<btCollisionShape*>(new btCapsuleShapeZ(0.25f, 1.0f)); }, {0, 0, 0.5f}, true},
  };
  // The mesh shape does not own its triangles, so they are kept here for the whole loop.
  std::unique_ptr<btTriangleMesh> mesh(groundTriangles());
  gMesh = mesh.get();
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    renewWorld();
    rigid("lower", c.lower(), c.lowerAt, 0.0f);
    if (c.upperIsGhost) {
      ghost("upper", c.upper(), c.upperAt);
    } else {
      rigid("upper", c.upper(), c.upperAt, 1.0f);
    }
    // The bodies stay in contact through 120 frames, so a message repeated for a lasting touch
    // would lengthen the list.
    run(120);
    if (c.upperIsGhost) {
      // The character's entity hears first.
      EXPECT_EQ(CollisionListener::heard(), (Heard{"upper:lower", "lower:upper"}));
    } else {
      // The receiver is named first; the order of the two messages is part of the check.
      EXPECT_EQ(CollisionListener::heard(), (Heard{"lower:upper", "upper:lower"}));
    }
  }
}

TEST_F(PhysicsWorldTest, CharactersTogetherAndOtherBodiesReportNothing) {
  ghost("a", new btSphereShape(1.0f), btVector3(0, 0, 0));
  // Two spheres of radius 1 with centres 0.5 apart overlap deeply, so the silence does not come
  // from a missing contact.
  ghost("b", new btSphereShape(1.0f), btVector3(0, 0, 0.5f));
  // A rigid body of a derived class is no body for contacts.
  rigid("c", new btBoxShape(btVector3(1, 1, 1)), btVector3(0, 0, 0), 0.0f,
        DerivedRigidBody::instantiateFromPool(nullptr));
  run(10);
  EXPECT_TRUE(CollisionListener::heard().empty());
}

TEST_F(PhysicsWorldTest, AHandlerMayRemoveBodiesAndComponentsWhileMessagesAreDelivered) {
  Body& lower = rigid("lower", new btBoxShape(btVector3(1, 1, 1)), btVector3(0, 0, 0), 0.0f);
  rigid("upper", new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), btVector3(0, 0, 1.5f), 1.0f);
  // The hook has no captures, so it reaches the test through a static pointer.
  static PhysicsWorldTest* test = nullptr;
  test = this;
  // The first receiver takes both bodies out of the world and removes the
  // other entity's body component: its message is dropped.
  CollisionListener::onHeard = [](CollisionListener*, CollisionMessage* message) {
    for (Body& b : test->bodies) {
      // The flag is cleared together with the removal, so a body is not taken out twice should the
      // hook run again.
      if (b.inWorld) test->system->removeCollisionObject(b.object);
      b.inWorld = false;
    }
    Entity* other = message->_otherEntity;
    // Read before the component is removed, because the message answers null once the body
    // component is gone.
    Component* body = message->getOtherBody();
    ASSERT_NE(body, nullptr);
    other->removeComponent(Core::kwSmartPointer<Component>(body));
    test->subLevel().toRemove.clear();
  };
  run(5);
  // Without the hook a second message would tell "upper" about "lower". Its receiver has lost its
  // body component by then, so it is not delivered.
  EXPECT_EQ(CollisionListener::heard(), (Heard{"lower:upper"}));
  (void)lower;
}

TEST_F(PhysicsWorldTest, AKeptMessageReadsNoBodyOnceTheBodyIsGone) {
  auto* message = CollisionMessage::instantiateFromPool(nullptr);
  auto* body = RigidBodyComponent::instantiateFromPool(nullptr);
  message->setOtherBody(body);
  EXPECT_EQ(message->getOtherBody(), body);
  Core::kwObjectRelease(body);
  EXPECT_EQ(message->getOtherBody(), nullptr);
  // A new body at whatever address is not the old one.
  auto* next = RigidBodyComponent::instantiateFromPool(nullptr);
  // The pool may hand out the same memory again. A message that compared addresses alone would
  // then take the new body for the old one.
  EXPECT_EQ(message->getOtherBody(), nullptr);
  Core::kwObjectRelease(next);
  Core::kwObjectRelease(message);
}

TEST_F(PhysicsWorldTest, GroupAndMaskAreCutToSixteenBitsSignExtended) {
  Body& box = rigid("box", new btBoxShape(btVector3(1, 1, 1)), btVector3(0, 0, 0), 0.0f);
  // The filter is taken over when a body is added, so the body leaves the world first.
  system->removeRigidBody(rigidOf(box));
  // 0x18000 & 0xFFFF is 0x8000, which is -32768 as a short; 0xFFFF becomes -1, a mask with all
  // bits set.
  system->addRigidBody(rigidOf(box), static_cast<short>(0x18000 & 0xFFFF), static_cast<short>(0xFFFF));
  const btBroadphaseProxy* proxy = box.object->getBroadphaseHandle();
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->m_collisionFilterGroup, -32768);
  EXPECT_EQ(proxy->m_collisionFilterMask, -1);
  // Null objects and a system without a world are ignored.
  system->addRigidBody(nullptr, 1, 1);
  system->removeCollisionObject(nullptr);
}

TEST_F(PhysicsWorldTest, GravityFollowsItsSetterAndAnOldWorldKeepsItsBox) {
  system->_gravity = Math::kwVec3f(0, 0, -1.5f);
  // Writing _gravity changes the field alone; this call hands it to the Bullet world.
  system->applyGravity();
  EXPECT_EQ(system->_physicsWorld->getGravity(), btVector3(0, 0, -1.5f));
  // Reflection's change callback does the same.
  system->_gravity = Math::kwVec3f(1, 0, 0);
  PhysicsSystem::gravityChanged(system);
  EXPECT_EQ(system->_physicsWorld->getGravity(), btVector3(1, 0, 0));
  // Anything else is ignored.
  auto* other = RigidBodyComponent::instantiateFromPool(nullptr);
  // The callback takes a plain object, so it has to cope with another class and with null.
  PhysicsSystem::gravityChanged(other);
  PhysicsSystem::gravityChanged(nullptr);
  Core::kwObjectRelease(other);

  // The box is used when the world is built. Changing the field later does not shrink the
  // broadphase: its lower corner stays at -999 or below, not at -5.
  system->_worldAabbMin = Math::kwVec3f(-5, -5, -5);
  btVector3 lo, hi;
  system->_broadphase->getBroadphaseAabb(lo, hi);
  EXPECT_LE(lo.x(), -999.0f);
}

TEST_F(PhysicsWorldTest, TheDebugCheckboxSwitchesTheLinesInEitherState) {
  auto* gui = static_cast<Gui::kwGuiContext*>(Gui::kwGuiContext::getClassMetaSafe()->createInstance(nullptr));
  // A new context can be found through findInstance, so the system needs no pointer to it.
  ASSERT_EQ(Gui::kwGuiContext::findInstance(), gui);
  system->update(0.0f, LES_Edit);
  EXPECT_FALSE(system->_debugDrawEnabled);
  // Chosen in the GUI's update.
  gui->menuCheckbox("Pyrewell/Physics//Show Bounding Boxes", false)->_clicked = true;
  rigid("box", new btBoxShape(btVector3(1, 1, 1)), btVector3(0, 0, 0), 0.0f);
  system->update(0.0f, LES_Edit);
  EXPECT_TRUE(system->_debugDrawEnabled);
  // The box gives the drawer something to draw, so a count above zero shows that the switch
  // reached it.
  EXPECT_GT(getPhysicsDebugDraw(*system)->getLinesDrawn(), 0);
  gui->update(nullptr);
  system->update(0.0f, LES_Edit);
  // Had the old click been seen again, it would have switched the lines back off.
  EXPECT_TRUE(system->_debugDrawEnabled) << "a click counts once";
  Core::kwObjectRelease(gui);
}

}  // namespace

namespace {

TEST_F(PhysicsWorldTest, DestroyingTheWorldGivesBackEveryBulletBlock) {
  renewWorld();
  Core::kwObjectRelease(system);
  system = nullptr;
  // Counted while the fixture has no system alive, so the same number at the end means that what
  // was allocated since has been given back.
  const long before = getBulletLiveBlockCount();
  system = static_cast<PhysicsSystem*>(PhysicsSystem::getClassMetaSafe()->createInstance(nullptr));
  rigid("box", new btBoxShape(btVector3(1, 1, 1)), btVector3(0, 0, 0), 0.0f);
  run(3);
  dropWorld();
  EXPECT_EQ(getBulletLiveBlockCount(), before);
}

}  // namespace

#include "core/object/handles/object_handle_manager.h"

namespace {

TEST_F(PhysicsWorldTest, AnEntityTakesItsFilterFromItsPropertiesOrCollidesAsGroupOne) {
  Entity* plain = fresh();
  // Without a properties component the type is 1 and the mask has all bits set, which reads as -1
  // in sixteen bits.
  EXPECT_EQ(toPhysicsFilterBits(static_cast<uint32_t>(getPhysicsTypeOf(plain))), 1);
  EXPECT_EQ(toPhysicsFilterBits(getPhysicsMaskOf(plain)), -1);
  EXPECT_EQ(getPhysicsTypeOf(nullptr), 1);

  auto* filter = PhysicsFilter::instantiateFromPool(nullptr);
  // Bit 16 lies outside the filter's sixteen bits. The entity reports the full 0x18004, and
  // toPhysicsFilterBits cuts it to 0x8004; the mask 0x1800F becomes 0x800F in the same way.
  filter->typeID = 0x18004;
  filter->_collideMask = 0x0001800Fu;
  Entity* filtered = fresh();
  auto* properties = PropertiesComponent::instantiateFromPool(nullptr);
  // The component refers to its filter through a handle, so the filter is registered with the
  // handle manager instead of being assigned as a pointer.
  Core::kwObjectHandleManager::getInstance()->addRuntime(properties->_physicsFilter, filter);
  filtered->addComponent(properties);
  ASSERT_EQ(filtered->_propertiesComponent, properties);
  EXPECT_EQ(getPhysicsTypeOf(filtered), 0x18004);
  EXPECT_EQ(toPhysicsFilterBits(static_cast<uint32_t>(getPhysicsTypeOf(filtered))), static_cast<short>(0x8004));
  EXPECT_EQ(toPhysicsFilterBits(getPhysicsMaskOf(filtered)), static_cast<short>(0x800F));
  Core::kwObjectRelease(properties);
  Core::kwObjectRelease(filter);
}

}  // namespace

#include "tests/framework/bindings/native_call.h"

namespace {

TEST_F(PhysicsWorldTest, TheMessagesNativesReadAndWriteItsFields) {
  Core::kwMetaObject* meta = CollisionMessage::getClassMetaSafe();
  // Pins the number of natives on the message class; a new binding changes it.
  EXPECT_EQ(nativeNames(meta).size(), 10u);
  auto* message = CollisionMessage::instantiateFromPool(nullptr);
  Entity* other = fresh();
  callNative(meta, "set_OtherEntity_Internal", {objectSlot(message), objectSlot(other)});
  EXPECT_EQ(callNative(meta, "get_OtherEntity_Internal", {objectSlot(message)}).object(), other);
  auto* body = RigidBodyComponent::instantiateFromPool(nullptr);
  callNative(meta, "set_OtherBody_Internal", {objectSlot(message), objectSlot(body)});
  EXPECT_EQ(callNative(meta, "get_OtherBody_Internal", {objectSlot(message)}).object(), body);
  callNative(meta, "set_Depth_Internal", {objectSlot(message), floatSlot(0.5f)});
  EXPECT_EQ(message->_depth, 0.5f);
  // A null message: null and 0, nothing written.
  EXPECT_EQ(callNative(meta, "get_Depth_Internal", {DotNet::DotNetData()}).result.getFloat(), 0.0f);
  // A slot that holds an integer counts as no message and reads as null.
  EXPECT_EQ(callNative(meta, "get_OtherEntity_Internal", {intSlot(2)}).object(), nullptr);
  Core::kwObjectRelease(body);
  // The script getter follows the same rule as getOtherBody: a released body reads as null, not as
  // a stale pointer.
  EXPECT_EQ(callNative(meta, "get_OtherBody_Internal", {objectSlot(message)}).object(), nullptr) << "gone";
  Core::kwObjectRelease(message);
}

}  // namespace
