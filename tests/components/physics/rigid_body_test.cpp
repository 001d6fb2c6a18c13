#include <climits>
#include <cmath>
#include <limits>
#include <iterator>
#include <cstring>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>

#include "components/physics/bodies/constraint_component.h"
#include "components/physics/bodies/entity_motion_state.h"
#include "components/physics/bodies/rigid_body_bindings.h"
#include "core/object/handles/object_handle_manager.h"
#include "script/vm/script_meta_object.h"
#include "tests/framework/bindings/native_call.h"
#include "components/physics/colliders/collider_components.h"
#include "components/physics/world/physics_interop.h"
#include "tests/components/physics/physics_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using Math::kwVec3f;

class RigidBodyTest : public PhysicsWorldTest {
 public:
  void SetUp() override {
    PhysicsWorldTest::SetUp();
    bodiesJoinWorld = true;
  }
  // An entity at `at` (engine units) with a box collider of `size` (none
  // for a zero size) and a rigid body set up by `setUp`.
  template <class SetUp>
  RigidBodyComponent* body(const char* name, kwVec3f at, kwVec3f size, SetUp setUp) {
    Entity* e = fresh();
    CollisionListener::names()[e] = name;
    e->setPosition(at, TES_WORLD);
    if (size.x > 0) {
      auto* box = BoxColliderComponent::instantiateFromPool(nullptr);
      box->_size = size;
      box->_autoOffsetCenter = false;
      held.emplace_back(box);
      Core::kwObjectRelease(box);
      e->addComponent(box);
    }
    auto* rb = RigidBodyComponent::instantiateFromPool(nullptr);
    setUp(rb);
    held.emplace_back(rb);
    Core::kwObjectRelease(rb);
    e->addComponent(rb);
    sub.add(e);
    sub.flush();
    return rb;
  }
  RigidBodyComponent* body(const char* name, kwVec3f at, kwVec3f size) {
    return body(name, at, size, [](RigidBodyComponent*) {});
  }
  RigidBodyComponent* ground() {
    return body("ground", kwVec3f(0, 0, -10), kwVec3f(2000, 2000, 20),
                [](RigidBodyComponent* rb) { rb->_collisionType = eCT_Static; });
  }
  int objectsInWorld() const { return system->_physicsWorld->getNumCollisionObjects(); }
  static BoxColliderComponent* colliderOf(RigidBodyComponent* rb) {
    return static_cast<BoxColliderComponent*>(rb->getComponent(ColliderComponent::getClassMetaSafe()));
  }
  static void setEnabled(RigidBodyComponent* rb, bool on) {
    rb->_enabled = on;
    rb->getEntity()->refreshComponentEnabled(rb);
  }
};

TEST_F(RigidBodyTest, TypesMassAndShapeFollowTheFieldsAndTheCollider) {
  RigidBodyComponent* floor = ground();
  RigidBodyComponent* statue = body("statue", kwVec3f(0, 100, 100), kwVec3f(20, 20, 20), [](RigidBodyComponent* rb) {
    rb->_collisionType = eCT_Static;
    rb->_mass = 10.0f;
  });
  RigidBodyComponent* crate = body("crate", kwVec3f(0, 0, 40), kwVec3f(20, 20, 20));
  RigidBodyComponent* ghost = body("ghost", kwVec3f(300, 0, 40), kwVec3f(0, 0, 0));
  EXPECT_EQ(objectsInWorld(), 4);
  for (RigidBodyComponent* rb : {floor, statue, crate, ghost}) {
    ASSERT_NE(rb->_rigidBody, nullptr);
    EXPECT_TRUE(rb->_isInPhysicsWorld);
    EXPECT_EQ(rb->_rigidBody->getUserPointer(), rb);
    EXPECT_FLOAT_EQ(rb->_rigidBody->getFriction(), 1.1f);
    EXPECT_FLOAT_EQ(rb->_rigidBody->getRestitution(), 0.5f);
  }
  EXPECT_EQ(statue->_rigidBody->getInvMass(), 0.0f);  // static: mass 0 whatever the field says
  EXPECT_TRUE(statue->_rigidBody->isStaticObject());
  EXPECT_FLOAT_EQ(crate->_rigidBody->getInvMass(), 1.0f);
  EXPECT_EQ(crate->_rigidBody->getCollisionShape(), colliderOf(crate)->_collisionShape);
  EXPECT_EQ(ghost->_rigidBody->getCollisionShape(), system->_emptyCollisionShape);
  // The body starts where its entity stands (physics units).
  EXPECT_NEAR(crate->_rigidBody->getCenterOfMassPosition().z(), 40 * 0.0254f, 1e-5f);

  run(120);
  // The statue stays; the crate lands on the ground (its centre 10 above);
  // the body without a collider falls through everything.
  EXPECT_FLOAT_EQ(statue->getEntity()->getPosition(TES_WORLD).z, 100.0f);
  EXPECT_NEAR(crate->getEntity()->getPosition(TES_WORLD).z, 10.0f, 0.5f);
  EXPECT_LT(ghost->getEntity()->getPosition(TES_WORLD).z, -100.0f);
}

// A box collider on a scaled entity, dropped on a ground plane: its
// offset turns and scales with the entity, so the shape stands on the
// entity's origin (auto offset on: the entity rests on the ground) or is
// centred on it (off: the entity rests half the scaled box above it).
TEST_F(RigidBodyTest, AScaledBoxStandsWhereItsOffsetSaysAtAnyScale) {
  struct Case {
    float scale;
    bool autoOffsetCenter;
  };
  const Case cases[] = {{1.0f, true}, {0.5f, true}, {2.0f, true}, {1.0f, false}, {0.5f, false}, {2.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.autoOffsetCenter ? ", on the origin" : ", centred"));
    renewWorld();
    Entity* floor = fresh();
    auto* plane = StaticPlaneColliderComponent::instantiateFromPool(nullptr);
    held.emplace_back(plane);
    Core::kwObjectRelease(plane);
    floor->addComponent(plane);
    auto* floorBody = RigidBodyComponent::instantiateFromPool(nullptr);
    floorBody->_collisionType = eCT_Static;
    held.emplace_back(floorBody);
    Core::kwObjectRelease(floorBody);
    floor->addComponent(floorBody);
    sub.add(floor);

    Entity* e = fresh();
    e->setPosition(kwVec3f(0, 0, 2), TES_WORLD);
    e->setScale(kwVec3f(c.scale, c.scale, c.scale), TES_WORLD);
    auto* box = BoxColliderComponent::instantiateFromPool(nullptr);
    box->_size = kwVec3f(20, 20, 20);
    box->_autoOffsetCenter = c.autoOffsetCenter;
    held.emplace_back(box);
    Core::kwObjectRelease(box);
    e->addComponent(box);
    auto* rb = RigidBodyComponent::instantiateFromPool(nullptr);
    rb->_restitution = 0.0f;  // it lands and stays, square on
    held.emplace_back(rb);
    Core::kwObjectRelease(rb);
    e->addComponent(rb);
    sub.add(e);
    sub.flush();
    // The body's centre stands where the shape's centre is meant to be.
    const float centre = 2.0f + (c.autoOffsetCenter ? 10.0f * c.scale : 0.0f);
    EXPECT_NEAR(rb->_rigidBody->getCenterOfMassPosition().z() / 0.0254f, centre, 1e-3f);
    run(240);
    EXPECT_EQ(rb->_rigidBody->getActivationState(), ISLAND_SLEEPING);
    const float rest = c.autoOffsetCenter ? 0.0f : 10.0f * c.scale;
    EXPECT_NEAR(e->getPosition(TES_WORLD).z, rest, 1e-4f);
    for (Entity* gone : {e, floor}) gone->onRemovedFromSubLevel(sub.levelPointer(), sub.self());
  }
}

// The count of bodies at rest takes the dynamic bodies only, and only
// those whose island sleeps: a body in free fall is slower than its
// sleeping thresholds at first but does not rest.
TEST_F(RigidBodyTest, BodiesAtRestAreTheSleepingDynamicOnes) {
  RigidBodyComponent* floor = ground();
  RigidBodyComponent* lift = body("lift", kwVec3f(500, 0, 300), kwVec3f(20, 20, 20),
                                  [](RigidBodyComponent* rb) { rb->_collisionType = eCT_Kinematic; });
  RigidBodyComponent* low = body("low", kwVec3f(0, 0, 10.5f), kwVec3f(20, 20, 20),
                                 [](RigidBodyComponent* rb) { rb->_restitution = 0.0f; });
  RigidBodyComponent* high = body("high", kwVec3f(200, 0, 5000), kwVec3f(20, 20, 20));
  run(4);
  PhysicsBodyCounts counts = countRigidBodies(*system);
  EXPECT_EQ(counts.bodies, 2);
  EXPECT_EQ(counts.resting, 0);  // both still fall (slowly yet)
  run(200);
  counts = countRigidBodies(*system);
  EXPECT_EQ(counts.bodies, 2);
  EXPECT_EQ(counts.resting, 1);  // the low one sleeps on the ground
  const std::vector<PhysicsBodyPlace> places = listRigidBodies(*system);
  ASSERT_EQ(places.size(), 4u);
  EXPECT_EQ(places[0].entity, floor->getEntity());
  EXPECT_EQ(places[0].type, eCT_Static);
  EXPECT_EQ(places[1].entity, lift->getEntity());
  EXPECT_EQ(places[1].type, eCT_Kinematic);
  EXPECT_FALSE(places[1].asleep);
  EXPECT_EQ(places[2].entity, low->getEntity());
  EXPECT_TRUE(places[2].asleep);
  EXPECT_NEAR(places[2].position.z, 10.0f, 0.05f);
  EXPECT_EQ(places[3].entity, high->getEntity());
  EXPECT_EQ(places[3].type, eCT_Dynamic);
  EXPECT_FALSE(places[3].asleep);
  EXPECT_LT(places[3].position.z, 4000.0f);
}

// Body and collider data (as a level file holds it) that cannot make a
// body: each gives one report naming the entity and the field, and that
// entity gets no body (a body field) or no shape (a collider field). After
// 30 frames no entity stands at a place that is not finite, and a crate
// beside it rests where it rests without the damaged one.
TEST_F(RigidBodyTest, DamagedBodyAndColliderDataGiveOneReportAndNoBody) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Parts {
    Entity* entity;
    RigidBodyComponent* body;
    BoxColliderComponent* box;             // the box victim's
    StaticPlaneColliderComponent* plane;  // the plane victim's
  };
  struct Case {
    const char* field;  // named in the report
    bool plane;         // the victim is a static plane, else a falling box
    bool body;          // it still gets a body (a collider field leaves the body the empty shape)
    void (*damage)(Parts&, float nan, float inf);
    bool shape = false;  // and its collider a shape (a transform field, refused and replaced)
  };
  const Case cases[] = {
      {"_mass", false, false, [](Parts& p, float n, float) { p.body->_mass = n; }},
      {"_mass", false, false, [](Parts& p, float, float) { p.body->_mass = 1e38f; }},
      {"_mass", false, false, [](Parts& p, float, float) { p.body->_mass = -1.0f; }},
      {"_friction", false, false, [](Parts& p, float, float i) { p.body->_friction = i; }},
      {"_restitution", false, false, [](Parts& p, float n, float) { p.body->_restitution = n; }},
      {"_linearSleepingThreshold", false, false, [](Parts& p, float n, float) { p.body->_linearSleepingThreshold = n; }},
      {"_linearFactor", false, false, [](Parts& p, float n, float) { p.body->_linearFactor.y = n; }},
      {"_angularFactor", false, false, [](Parts& p, float, float i) { p.body->_angularFactor.z = -i; }},
      {"_localGravity", false, false, [](Parts& p, float n, float) { p.body->_localGravity.x = n; }},
      // An enum number that names no collision type, and what the object
      // reader leaves for a text that names none ("eCT_Nope"): the ground
      // stays out of the world rather than falling as a dynamic body.
      {"_collisionType", true, false, [](Parts& p, float, float) { p.body->_collisionType = 7; }},
      {"_collisionType", true, false, [](Parts& p, float, float) { p.body->_collisionType = INT32_MIN; }},
      // The transform as a file stores it: the transform component refuses
      // it (the entity stands at the origin, unscaled) and the body follows.
      {"_position", false, true, [](Parts& p, float n, float) { p.entity->_transformComponent->_position.x = n; }, true},
      {"_scale", false, true, [](Parts& p, float n, float) { p.entity->_transformComponent->_scale.y = n; }, true},
      {"_size", false, true, [](Parts& p, float, float) { p.box->_size = kwVec3f(20, 0, 20); }},
      {"_size", false, true, [](Parts& p, float n, float) { p.box->_size = kwVec3f(20, 20, n); }},
      {"_offset", false, true, [](Parts& p, float, float i) { p.box->_offset = kwVec3f(0, i, 0); }},
      // A finite scale with a zero in it flattens the shape to nothing; a
      // huge one makes a shape larger than the world.
      {"_scale", false, true, [](Parts& p, float, float) { p.entity->_transformComponent->_scale.y = 0.0f; }},
      {"_scale", false, true, [](Parts& p, float, float) { p.entity->_transformComponent->_scale = kwVec3f(1e30f, 1e30f, 1e30f); }},
      {"_scale", false, true, [](Parts& p, float, float) { p.entity->_transformComponent->_scale.x = -2e4f; }},
      {"_normal", true, true, [](Parts& p, float, float) { p.plane->_normal = kwVec3f(0, 0, 0); }},
      {"_normal", true, true, [](Parts& p, float n, float) { p.plane->_normal = kwVec3f(0, n, 1); }},
      {"_distance", true, true, [](Parts& p, float, float i) { p.plane->_distance = i; }},
  };
  // The crate's rest without a damaged neighbour.
  float cleanRest = 0.0f;
  for (int round = -1; round < static_cast<int>(std::size(cases)); ++round) {
    const Case* c = round >= 0 ? &cases[round] : nullptr;
    SCOPED_TRACE(c != nullptr ? c->field : "clean");
    renewWorld();
    const size_t first = entities.size();
    ground();
    RigidBodyComponent* crate = body("crate", kwVec3f(-300, 0, 40), kwVec3f(20, 20, 20));
    Parts parts{fresh(), RigidBodyComponent::instantiateFromPool(nullptr), nullptr, nullptr};
    parts.entity->_name = Core::kwStringRef("victim");
    parts.entity->setPosition(kwVec3f(300, 0, 40), TES_WORLD);
    if (c != nullptr && c->plane) {
      parts.plane = StaticPlaneColliderComponent::instantiateFromPool(nullptr);
      parts.body->_collisionType = eCT_Static;
    } else {
      parts.box = BoxColliderComponent::instantiateFromPool(nullptr);
      parts.box->_size = kwVec3f(20, 20, 20);
    }
    Component* collider = parts.plane != nullptr ? static_cast<Component*>(parts.plane) : parts.box;
    for (Component* component : {collider, static_cast<Component*>(parts.body)}) {
      held.emplace_back(component);
      Core::kwObjectRelease(component);
      parts.entity->addComponent(component);
    }
    if (c != nullptr) c->damage(parts, nan, inf);
    std::vector<Core::kwReportCapture::Report> reports;
    {
      Core::kwReportCapture capture;
      sub.add(parts.entity);
      sub.flush();
      run(30);
      reports = capture.reports();
    }
    for (Entity* e : entities) {
      const kwVec3f at = e->getPosition(TES_WORLD);
      EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) << at.x << " " << at.z;
    }
    const float rest = crate->getEntity()->getPosition(TES_WORLD).z;
    const bool madeBody = parts.body->_rigidBody != nullptr;
    const ColliderComponent* victimCollider = parts.plane != nullptr ? static_cast<ColliderComponent*>(parts.plane)
                                                                     : parts.box;
    const bool madeShape = victimCollider->_collisionShape != nullptr;
    // A body whose collider has no shape stays out of the world, where it
    // stands (it does not fall for ever with the empty shape).
    const bool inWorld = madeBody && parts.body->_rigidBody->getBroadphaseHandle() != nullptr;
    const float victimZ = parts.entity->getPosition(TES_WORLD).z;
    // The round's entities leave (their bodies the world) before the next
    // world comes.
    for (size_t i = first; i < entities.size(); ++i) entities[i]->onRemovedFromSubLevel(sub.levelPointer(), sub.self());
    if (c == nullptr) {
      EXPECT_TRUE(reports.empty());
      cleanRest = rest;
      continue;
    }
    EXPECT_FLOAT_EQ(rest, cleanRest);
    ASSERT_EQ(reports.size(), 1u) << (reports.empty() ? "" : reports[0].text + " / " + reports.back().text);
    EXPECT_NE(reports[0].text.find("\"victim\""), std::string::npos) << reports[0].text;
    EXPECT_NE(reports[0].text.find(c->field), std::string::npos) << reports[0].text;
    EXPECT_EQ(madeBody, c->body) << reports[0].text;
    if (c->body) {
      EXPECT_EQ(madeShape, c->shape);
      EXPECT_EQ(inWorld, madeShape);
      if (!madeShape && !c->plane) {
        EXPECT_FLOAT_EQ(victimZ, 40.0f);
      }
    }
  }
}

TEST_F(RigidBodyTest, AMeshColliderWithMassKeepsZeroInertia) {
  RigidBodyComponent* rb = body("mesh", kwVec3f(0, 0, 40), kwVec3f(20, 20, 20));
  btVector3 boxInertia = rb->_rigidBody->getLocalInertia();
  EXPECT_GT(boxInertia.x(), 0.0f);
  BoxColliderComponent* collider = colliderOf(rb);
  auto* triangles = new btTriangleMesh();
  triangles->addTriangle(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 1, 0));
  collider->destroyCollisionShape();
  collider->_collisionShape = new btBvhTriangleMeshShape(triangles, true);
  collider->notifyColliderUpdated();
  EXPECT_EQ(rb->_rigidBody->getCollisionShape(), collider->_collisionShape);
  EXPECT_EQ(rb->_rigidBody->getLocalInertia(), btVector3(0, 0, 0));
  EXPECT_FLOAT_EQ(rb->_rigidBody->getInvMass(), 1.0f);
  collider->destroyCollisionShape();
  collider->notifyColliderUpdated();
  EXPECT_EQ(rb->_rigidBody->getCollisionShape(), system->_emptyCollisionShape);
  delete triangles;
}

TEST_F(RigidBodyTest, DisablingAndEnablingLeavesAndJoinsOnceAndReadsTheColliderAgain) {
  RigidBodyComponent* rb = body("crate", kwVec3f(0, 0, 40), kwVec3f(20, 20, 20));
  ASSERT_EQ(objectsInWorld(), 1);
  setEnabled(rb, false);
  EXPECT_FALSE(rb->_isInPhysicsWorld);
  EXPECT_EQ(objectsInWorld(), 0);
  setEnabled(rb, false);
  EXPECT_EQ(objectsInWorld(), 0);

  // Rebuilt while the body was out: the old shape is gone.
  BoxColliderComponent* collider = colliderOf(rb);
  collider->_size = kwVec3f(40, 40, 40);
  collider->rebuild();
  setEnabled(rb, true);
  EXPECT_TRUE(rb->_isInPhysicsWorld);
  EXPECT_EQ(objectsInWorld(), 1);
  EXPECT_EQ(rb->_rigidBody->getCollisionShape(), collider->_collisionShape);
  setEnabled(rb, true);
  EXPECT_EQ(objectsInWorld(), 1);

  // A shape rebuilt while in the world: the body stays in with the new one.
  RigidBodyComponent* floor = ground();
  run(30);
  collider->_size = kwVec3f(10, 10, 10);
  collider->rebuild();
  EXPECT_EQ(objectsInWorld(), 2);
  EXPECT_EQ(rb->_rigidBody->getCollisionShape(), collider->_collisionShape);
  run(60);
  EXPECT_NEAR(rb->getEntity()->getPosition(TES_WORLD).z, 5.0f, 0.5f);

  // Leaving the sub-level destroys the body; coming back makes a new one.
  Entity* e = rb->getEntity();
  e->onRemovedFromSubLevel(sub.levelPointer(), sub.self());
  EXPECT_EQ(rb->_rigidBody, nullptr);
  EXPECT_EQ(rb->_motionState, nullptr);
  EXPECT_EQ(objectsInWorld(), 1);
  sub.add(e);
  sub.flush();
  ASSERT_NE(rb->_rigidBody, nullptr);
  EXPECT_TRUE(rb->_isInPhysicsWorld);
  EXPECT_EQ(objectsInWorld(), 2);
  (void)floor;
}

TEST_F(RigidBodyTest, KinematicBodiesFollowTheirEntityAndOrientationMayStayAlone) {
  RigidBodyComponent* lift = body("lift", kwVec3f(0, 0, 0), kwVec3f(20, 20, 20),
                                  [](RigidBodyComponent* rb) { rb->_collisionType = eCT_Kinematic; });
  EXPECT_TRUE(lift->_rigidBody->isKinematicObject());
  EXPECT_EQ(lift->_rigidBody->getActivationState(), DISABLE_DEACTIVATION);
  lift->getEntity()->setPosition(kwVec3f(50, 0, 0), TES_WORLD);
  lift->onUpdate(1.0f / 60.0f);
  run(2);  // one fixed step at least
  EXPECT_NEAR(lift->_rigidBody->getWorldTransform().getOrigin().x(), 50 * 0.0254f, 1e-4f);

  RigidBodyComponent* spinner = body("spinner", kwVec3f(300, 0, 100), kwVec3f(20, 20, 20),
                                     [](RigidBodyComponent* rb) { rb->_applyOrientation = false; });
  spinner->_rigidBody->setAngularVelocity(btVector3(3, 2, 1));
  run(30);
  const Math::kwQuaternionf q = spinner->getEntity()->getOrientation(TES_WORLD);
  EXPECT_FLOAT_EQ(std::fabs(q.w), 1.0f);
  EXPECT_LT(spinner->getEntity()->getPosition(TES_WORLD).z, 100.0f);  // it still moved
  EXPECT_LT(std::fabs(spinner->_rigidBody->getOrientation().w()), 0.99f);
}

TEST_F(RigidBodyTest, VelocitiesImpulsesAndGravity) {
  RigidBodyComponent* rb = body("crate", kwVec3f(0, 0, 40), kwVec3f(20, 20, 20));
  rb->_rigidBody->forceActivationState(ISLAND_SLEEPING);
  rb->setLinearVelocity(kwVec3f(100, 0, 0));
  EXPECT_FALSE(rb->_rigidBody->isActive());
  EXPECT_NEAR(rb->getLinearVelocity().x, 100.0f, 1e-3f);
  EXPECT_NEAR(rb->_rigidBody->getLinearVelocity().x(), 2.54f, 1e-5f);
  rb->applyCentralImpulse(kwVec3f(1, 0, 0));  // physics units
  EXPECT_TRUE(rb->_rigidBody->isActive());
  EXPECT_NEAR(rb->_rigidBody->getLinearVelocity().x(), 3.54f, 1e-5f);

  // World gravity as the world has it (not scaled), local gravity scaled.
  EXPECT_EQ(rb->_rigidBody->getGravity(), btVector3(0, 0, -9.8f));
  rb->_localGravity = kwVec3f(0, 0, 100);
  rb->_worldGravityEnabled = false;
  RigidBodyComponent::gravityChanged(rb);
  EXPECT_NEAR(rb->_rigidBody->getGravity().z(), 2.54f, 1e-5f);
  EXPECT_TRUE(rb->_rigidBody->getFlags() & BT_DISABLE_WORLD_GRAVITY);
  rb->_worldGravityEnabled = true;
  RigidBodyComponent::gravityChanged(rb);
  EXPECT_EQ(rb->_rigidBody->getGravity(), btVector3(0, 0, -9.8f));
  EXPECT_FALSE(rb->_rigidBody->getFlags() & BT_DISABLE_WORLD_GRAVITY);

  // The field setters reach the callback.
  Core::kwMetaField* field = RigidBodyComponent::getClassMetaSafe()->getMetaFieldByName("_worldGravityEnabled");
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->getInvFunction(), nullptr);

  rb->warp(kwVec3f(0, 0, 500));
  EXPECT_NEAR(rb->_rigidBody->getCenterOfMassPosition().z(), 500 * 0.0254f, 1e-4f);
  rb->setDamping(2.0f, -1.0f);
  EXPECT_FLOAT_EQ(rb->_rigidBody->getLinearDamping(), 1.0f);
  EXPECT_FLOAT_EQ(rb->_rigidBody->getAngularDamping(), 0.0f);
  rb->forceEntityPosition(kwVec3f(0, 0, 200));
  EXPECT_NEAR(rb->_rigidBody->getCenterOfMassPosition().z(), 200 * 0.0254f, 1e-4f);
  EXPECT_EQ(rb->_rigidBody->getLinearVelocity(), btVector3(0, 0, 0));
}

TEST_F(RigidBodyTest, ScriptsReachTheBodyThroughItsBindings) {
  Core::kwMetaObject* meta = RigidBodyComponentBindings::getClassMetaSafe();
  EXPECT_EQ(nativeNames(meta).size(), 45u);
  EXPECT_EQ(DotNet::getScriptMeta(RigidBodyComponent::getClassMetaSafe()), meta);
  RigidBodyComponent* rb = body("crate", kwVec3f(0, 0, 40), kwVec3f(20, 20, 20));
  callNative(meta, "set_Mass_Internal", {objectSlot(rb), floatSlot(3.0f)});
  EXPECT_EQ(rb->_mass, 3.0f);
  EXPECT_FLOAT_EQ(rb->_rigidBody->getInvMass(), 1.0f);  // the body keeps its mass until it is built again
  EXPECT_FLOAT_EQ(callNative(meta, "get_Mass_Internal", {objectSlot(rb)}).result.getFloat(), 3.0f);
  EXPECT_TRUE(callNative(meta, "get_IsInPhysicsWorld_Internal", {objectSlot(rb)}).result.getInt() != 0);
  // The gravity setter applies at once.
  callNative(meta, "set_WorldGravityEnabled_Internal", {objectSlot(rb), boolSlot(false)});
  EXPECT_TRUE(rb->_rigidBody->getFlags() & BT_DISABLE_WORLD_GRAVITY);
  EXPECT_EQ(rb->_rigidBody->getGravity(), btVector3(0, 0, 0));
  callNative(meta, "activateWrapped_Internal", {objectSlot(nullptr)});  // nothing to do
}

TEST_F(RigidBodyTest, WithoutAPhysicsSystemThereIsNoBody) {
  bodiesJoinWorld = false;
  RigidBodyComponent* rb = body("crate", kwVec3f(0, 0, 40), kwVec3f(20, 20, 20));
  EXPECT_EQ(rb->_rigidBody, nullptr);
  EXPECT_FALSE(rb->_isInPhysicsWorld);
  rb->applyCentralImpulse(kwVec3f(1, 0, 0));
  rb->updateBody();
  EXPECT_EQ(rb->getLinearVelocity(), kwVec3f(0, 0, 0));
  EXPECT_EQ(objectsInWorld(), 0);
}

// A constraint component on the body's entity, started as the first run
// update starts it.
template <class C>
ConstraintComponent* joint(RigidBodyComponent* rb, C* constraint) {
  auto* component = ConstraintComponent::instantiateFromPool(nullptr);
  component->_constraint = constraint;  // the reference passes to the component
  Entity* e = rb->getEntity();
  e->addComponent(component);
  Core::kwObjectRelease(component);
  return component;
}

class ConstraintTest : public RigidBodyTest {
 public:
  int constraintsInWorld() const { return system->_physicsWorld->getNumConstraints(); }
};

TEST_F(ConstraintTest, PointJointsToTheWorldOrAnotherBodyAndHingesAddNothing) {
  RigidBodyComponent* hanging = body("hanging", kwVec3f(0, 0, 100), kwVec3f(20, 20, 20));
  RigidBodyComponent* other = body("other", kwVec3f(100, 0, 100), kwVec3f(20, 20, 20));
  Entity* bare = fresh();  // no rigid body

  struct Case {
    const char* name;
    Entity* target;
    bool toOther;
  };
  const Case cases[] = {{"no handle", nullptr, false}, {"no body there", bare, false}, {"a body", other->getEntity(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* point = PointConstraint::instantiateFromPool(nullptr);
    point->_pivotInEntity = kwVec3f(0, 0, 0.5f);
    point->_pivotInOtherEntity = kwVec3f(0, 0, -0.5f);
    if (c.target != nullptr) Core::kwObjectHandleManager::getInstance()->getHandleForObject(point->_otherEntity, c.target);
    ConstraintComponent* component = joint(hanging, point);
    sub.flush();
    component->onStart();
    EXPECT_TRUE(component->_isInPhysicsWorld);
    ASSERT_NE(point->_constraint, nullptr);
    EXPECT_EQ(constraintsInWorld(), 1);
    EXPECT_EQ(&point->_constraint->getRigidBodyA(), hanging->_rigidBody);
    EXPECT_EQ(&point->_constraint->getRigidBodyB() == other->_rigidBody, c.toOther);
    // Disabling and enabling take the same joint out and back.
    btTypedConstraint* built = point->_constraint;
    component->onDisabled();
    EXPECT_EQ(constraintsInWorld(), 0);
    EXPECT_FALSE(component->_isInPhysicsWorld);
    component->onEnabled();
    EXPECT_EQ(constraintsInWorld(), 1);
    EXPECT_EQ(point->_constraint, built);
    const float before = hanging->getEntity()->getPosition(TES_WORLD).z;
    run(30);
    // Held by the world it hangs where it was; joined to the other body
    // both fall together.
    if (c.toOther) {
      EXPECT_LT(hanging->getEntity()->getPosition(TES_WORLD).z, before - 1.0f);
    } else {
      EXPECT_NEAR(hanging->getEntity()->getPosition(TES_WORLD).z, before, 0.5f);
    }
    // Removal from the entity takes the joint out and destroys it.
    hanging->getEntity()->removeComponent(component);
    sub.flush();
    EXPECT_EQ(constraintsInWorld(), 0);
    EXPECT_EQ(point->_constraint, nullptr);
  }

  auto* hinge = HingeConstraint::instantiateFromPool(nullptr);
  hinge->_allowCollisionsBetweenLinkedEntities = true;
  ConstraintComponent* hinged = joint(hanging, hinge);
  sub.flush();
  hinged->onStart();
  EXPECT_TRUE(hinged->_isInPhysicsWorld);
  EXPECT_EQ(hinge->_constraint, nullptr);
  EXPECT_FALSE(hinge->allowCollisionsBetweenLinkedBodies());
  EXPECT_EQ(constraintsInWorld(), 0);
}

TEST_F(ConstraintTest, AJointGoesWithEitherBodyLeavingTheWorld) {
  RigidBodyComponent* a = body("a", kwVec3f(0, 0, 100), kwVec3f(20, 20, 20));
  RigidBodyComponent* b = body("b", kwVec3f(100, 0, 100), kwVec3f(20, 20, 20));
  auto* point = PointConstraint::instantiateFromPool(nullptr);
  point->_allowCollisionsBetweenLinkedEntities = true;
  Core::kwObjectHandleManager::getInstance()->getHandleForObject(point->_otherEntity, b->getEntity());
  ConstraintComponent* component = joint(a, point);
  sub.flush();
  component->onStart();
  ASSERT_EQ(constraintsInWorld(), 1);
  // Collisions between the two stay on: neither body lists the joint as
  // one that turns them off.
  EXPECT_EQ(a->_rigidBody->getNumConstraintRefs(), 0);

  // The other body leaves the sub-level: its body is destroyed, the joint
  // first.
  b->getEntity()->onRemovedFromSubLevel(sub.levelPointer(), sub.self());
  EXPECT_EQ(constraintsInWorld(), 0);
  EXPECT_EQ(point->_constraint, nullptr);
  EXPECT_FALSE(component->_isInPhysicsWorld);
  component->onEnabled();  // nothing left to add
  EXPECT_EQ(constraintsInWorld(), 0);
  run(10);
}

}  // namespace
