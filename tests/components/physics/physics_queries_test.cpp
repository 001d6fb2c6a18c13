/*
 * Casts rays and sweeps convex shapes through a live Bullet world and checks the results that come
 * back, first in C++ and then through the script bindings. A test places bodies in physics units,
 * calls settle so the broadphase is current, then queries in engine units and compares through the
 * 0.0254 scale. Results arrive with a reference the test has to release: single ones sit in a
 * Held, lists are released by hand. The final table test needs no world and checks the ray against
 * box routine alone.
 */
#include <cmath>

#include <BulletCollision/CollisionShapes/btTriangleMesh.h>

#include "components/physics/colliders/collider_components.h"
#include "components/physics/world/physics_interop.h"
#include "tests/components/physics/physics_fixture.h"
#include "components/physics/world/probe_result_bindings.h"
#include "script/vm/script_meta_object.h"
#include "tests/framework/bindings/native_call.h"

namespace {

// Owns the reference that came with a query result and gives it back at the end of the scope, also
// when a failed ASSERT returns early. Do not copy one: the implicit copy would release the same
// reference again.
struct Held {
  ProbeResult* r;
  explicit Held(ProbeResult* result) : r(result) {}
  ~Held() { Core::kwObjectRelease(r); }
  ProbeResult* operator->() const { return r; }
};

class PhysicsQueriesTest : public PhysicsWorldTest {
 public:
  // A body that no component owns.
  Body& ownerless(btCollisionShape* shape, const btVector3& at) {
    Body b;
    b.shape = shape;
    btTransform t;
    t.setIdentity();
    t.setOrigin(at);
    b.motion = new btDefaultMotionState(t);
    // Mass 0 makes the body static. Its user pointer is never set, which is why a hit on it
    // reports a null component.
    auto* body = new btRigidBody(0.0f, b.motion, shape);
    b.object = body;
    system->addRigidBody(body, 1, -1);
    bodies.push_back(b);
    return bodies.back();
  }
  // Bullet takes group and mask when a body is added, so changing the mask means taking the body
  // out and adding it again.
  void refilter(Body& b, short mask) {
    system->removeRigidBody(rigidOf(b));
    system->addRigidBody(rigidOf(b), 1, mask);
  }
  // Brings the broadphase up to date without moving anything.
  void settle() { system->_physicsWorld->updateAabbs(); }
};

TEST_F(PhysicsQueriesTest, AClosestProbeHitsAWallAtItsMiddleAndAMissIsEmpty) {
  // The wall's face at x = 100 engine units (2.54 physics units).
  Body& wall = rigid("wall", new btBoxShape(btVector3(0.01f, 5, 5)), btVector3(2.55f, 0, 0), 0.0f);
  settle();
  Held hit(system->probeClosest(Math::kwVec3f(0, 0, 0), Math::kwVec3f(200, 0, 0)));
  ASSERT_NE(hit.r, nullptr);
  EXPECT_TRUE(hit->_hasHit);
  // The segment is 200 * 0.0254 = 5.08 physics units long and the face stands at 2.55 - 0.01 =
  // 2.54, so the hit fraction is 0.5. _distance is built from that fraction and is not the 100
  // engine units to the wall.
  EXPECT_NEAR(hit->_distance, 0.5f / 0.0254f, 1e-3f);  // 19.685: the fraction over the scale
  EXPECT_NEAR(hit->_worldPos.x, 100.0f, 1e-2f);
  EXPECT_NEAR(hit->_worldPos.y, 0.0f, 1e-4f);
  EXPECT_NEAR(hit->_normal.x, -1.0f, 1e-4f);
  EXPECT_EQ(hit->getHitComponent(), wall.component);

  // The ray form: origin, direction and length give the same segment.
  Math::kwRay ray;
  ray._pos = Math::kwVec3f(0, 0, 0);
  ray._dir = Math::kwVec3f(1, 0, 0);
  ray._len = 200.0f;
  Held again(system->probeClosest(ray));
  EXPECT_NEAR(again->_distance, hit->_distance, 1e-5f);

  // Misses: away from the wall, and a segment of no length.
  for (Math::kwVec3f to : {Math::kwVec3f(-200, 0, 0), Math::kwVec3f(0, 0, 0)}) {
    // A miss still returns a result object, so callers have to look at _hasHit and not at the
    // pointer.
    Held miss(system->probeClosest(Math::kwVec3f(0, 0, 0), to));
    EXPECT_FALSE(miss->_hasHit);
    EXPECT_EQ(miss->_distance, -1.0f);
    EXPECT_EQ(miss->getHitComponent(), nullptr);
  }
  // Ignoring the wall sees nothing behind it.
  Held notMe(system->probeClosestNotMe(wall.object, Math::kwVec3f(0, 0, 0), Math::kwVec3f(200, 0, 0)));
  // The wall is the one body in this world, so leaving it out turns the earlier hit into a miss.
  EXPECT_FALSE(notMe->_hasHit);
}

TEST_F(PhysicsQueriesTest, AllHitsComeInTheWorldsOrderAndANullRayGivesNone) {
  Component* expected[3];
  for (int i = 0; i < 3; ++i) {
    // Centres at z = 1, 3 and 5 with half size 0.5 leave gaps between the boxes. The ray runs down
    // from 10 to -1, so it meets the top box at 5.5: fraction 4.5 / 11 = 0.409, _distance 0.409 /
    // 0.0254 = 16.1.
    expected[i] = rigid("box", new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), btVector3(0, 0, 1.0f + 2.0f * i), 0.0f)
                      .component;
  }
  settle();
  const Math::kwVec3f from(0, 0, 10.0f / 0.0254f);
  const Math::kwVec3f to(0, 0, -1.0f / 0.0254f);
  ProbeResultList* list = system->probe(from, to);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->getCount(), 3);

  // The same test straight on the world gives the order to expect.
  const btVector3 a = PhysicsInteropt::toPhysicsVector(from);
  const btVector3 b = PhysicsInteropt::toPhysicsVector(to);
  btCollisionWorld::AllHitsRayResultCallback direct(a, b);
  // Bullet appends the hits as it visits the objects and does not sort them by distance, so the
  // expected order is taken from the world itself.
  system->_physicsWorld->rayTest(a, b, direct);
  ASSERT_EQ(direct.m_collisionObjects.size(), 3);
  int seen = 0;
  for (int i = 0; i < 3; ++i) {
    ProbeResult* r = (*list)[i];
    EXPECT_TRUE(r->_hasHit);
    EXPECT_EQ(r->getHitComponent(), direct.m_collisionObjects[i]->getUserPointer());
    EXPECT_NEAR(r->_distance, direct.m_hitFractions[i] / 0.0254f, 1e-4f);
    // Reaches 3 when each of the three hits names one of the boxes.
    for (Component* c : expected) seen += r->getHitComponent() == c ? 1 : 0;
  }
  EXPECT_EQ(seen, 3);
  Core::kwObjectRelease(list);

  // A null ray gives an empty list, not a null one, and that list needs its release too.
  ProbeResultList* none = system->probe(nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->getCount(), 0);
  Core::kwObjectRelease(none);
}

TEST_F(PhysicsQueriesTest, SweepsFilterByOwnerAndRefuseShapesThatAreNotConvex) {
  auto* capsule = CapsuleColliderComponent::instantiateFromPool(nullptr);
  capsule->_radius = 5.0f;
  capsule->_height = 10.0f;
  // This collider sits on no entity, so the shape is built by an explicit call once its sizes are
  // set.
  capsule->createCollisionShape();
  ASSERT_NE(capsule->_collisionShape, nullptr);

  // An owned box nearer, an ownerless one further along x.
  Component* owned = rigid("owned", new btBoxShape(btVector3(0.1f, 2, 2)), btVector3(1.0f, 0, 0), 0.0f).component;
  ownerless(new btBoxShape(btVector3(0.1f, 2, 2)), btVector3(3.0f, 0, 0));
  settle();
  const Math::kwVec3f from(0, 0, 0);
  const Math::kwVec3f to(200, 0, 0);  // 5.08 physics units

  // With all mask bits set the nearer box wins; its near face is at 1.0 - 0.1 = 0.9 physics units.
  Held all(system->closestConvexSweepTest(capsule, from, to, 0xFFFF));
  EXPECT_TRUE(all->_hasHit);
  EXPECT_EQ(all->getHitComponent(), owned);
  EXPECT_NEAR(all->_normal.x, -1.0f, 1e-3f);

  // Mask 0: the owned box (type 1) is refused, the ownerless one hit.
  Held none(system->closestConvexSweepTest(capsule, from, to, 0));
  // The mask is compared with the type of the hit component's entity. A body without a component
  // has nothing to compare and passes, so mask 0 still finds the second box.
  EXPECT_TRUE(none->_hasHit);
  EXPECT_EQ(none->getHitComponent(), nullptr);
  EXPECT_GT(none->_distance, all->_distance);
  // The near face at 2.9 physics units is 114.17 engine units. The wide tolerance leaves room for
  // the sweep's iterative contact point.
  EXPECT_NEAR(none->_worldPos.x, (3.0f - 0.1f) / 0.0254f, 0.5f);

  // A null collider and a zero-length sweep are empty.
  Held noCollider(system->closestConvexSweepTest(nullptr, from, to, 0xFFFF));
  Held noLength(system->closestConvexSweepTest(capsule, from, from, 0xFFFF));
  // The loop takes the raw pointers, so no Held is copied.
  for (ProbeResult* empty : {noCollider.r, noLength.r}) {
    EXPECT_FALSE(empty->_hasHit);
    EXPECT_EQ(empty->_distance, -1.0f);
  }
  Core::kwObjectRelease(capsule);
}

TEST_F(PhysicsQueriesTest, AMeshColliderSweepsNothingAndMasksWithoutBitZeroHideObjects) {
  // A box collider serves as the holder; its shape is replaced by a triangle mesh to get a
  // collider whose shape is not convex.
  auto* mesh = BoxColliderComponent::instantiateFromPool(nullptr);
  auto* triangles = new btTriangleMesh();
  triangles->addTriangle(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 1, 0));
  auto* meshShape = new btBvhTriangleMeshShape(triangles, true);
  mesh->_collisionShape = meshShape;

  Body& box = rigid("box", new btBoxShape(btVector3(0.1f, 2, 2)), btVector3(1.0f, 0, 0), 0.0f);
  settle();
  // Bullet sweeps convex shapes, so a mesh gives an empty result although the box stands right in
  // the path.
  Held fromMesh(system->closestConvexSweepTest(mesh, Math::kwVec3f(0, 0, 0), Math::kwVec3f(200, 0, 0), 0xFFFF));
  EXPECT_FALSE(fromMesh->_hasHit);

  auto* sphere = SphereColliderComponent::instantiateFromPool(nullptr);
  sphere->_radius = 5.0f;
  sphere->createCollisionShape();
  {
    // The same sweep with a sphere does hit, which shows that the later miss comes from the
    // changed mask.
    Held seen(system->closestConvexSweepTest(sphere, Math::kwVec3f(0, 0, 0), Math::kwVec3f(200, 0, 0), 0xFFFF));
    EXPECT_TRUE(seen->_hasHit);
  }
  // Bullet's query callbacks belong to group 1 by default, and an object is tested when its mask
  // shares a bit with that group. 0xFFFE & 1 is 0, so rays and sweeps pass through the box.
  refilter(box, static_cast<short>(0xFFFE));
  settle();
  Held ray(system->probeClosest(Math::kwVec3f(0, 0, 0), Math::kwVec3f(200, 0, 0)));
  EXPECT_FALSE(ray->_hasHit);
  ProbeResultList* list = system->probe(Math::kwVec3f(0, 0, 0), Math::kwVec3f(200, 0, 0));
  EXPECT_EQ(list->getCount(), 0);
  Core::kwObjectRelease(list);
  Held sweep(system->closestConvexSweepTest(sphere, Math::kwVec3f(0, 0, 0), Math::kwVec3f(200, 0, 0), 0xFFFF));
  EXPECT_FALSE(sweep->_hasHit);

  Core::kwObjectRelease(sphere);
  Core::kwObjectRelease(mesh);
  // The mesh shape reads the triangles through a bare pointer and does not own them, so they are
  // deleted last.
  delete triangles;
}

TEST_F(PhysicsQueriesTest, AResultNamesAReleasedBodyAsNullAndNoWorldAnswersEmpty) {
  Body& wall = rigid("wall", new btBoxShape(btVector3(0.01f, 5, 5)), btVector3(2.55f, 0, 0), 0.0f);
  settle();
  // A body component of its own, released while a result names it.
  auto* gone = RigidBodyComponent::instantiateFromPool(nullptr);
  // The wall's own component stays alive; a separate one stands in for it so that it can be
  // released while the result refers to it.
  rigidOf(wall)->setUserPointer(gone);
  Held hit(system->probeClosest(Math::kwVec3f(0, 0, 0), Math::kwVec3f(200, 0, 0)));
  ASSERT_EQ(hit->getHitComponent(), gone);
  Core::kwObjectRelease(gone);
  // The result does not keep the component alive: the hit and its numbers stay, and just the
  // component reads as null.
  EXPECT_TRUE(hit->_hasHit);
  EXPECT_EQ(hit->getHitComponent(), nullptr);
  // Until this line the body's user pointer names a released component, so it is put back before
  // the world is used again.
  rigidOf(wall)->setUserPointer(wall.component);

  // Without a world layer the queries answer empty results.
  renewWorld();
  // The layer is cleared before the system is created, and the system then comes up without a
  // world.
  setPhysicsWorldLayer(nullptr);
  PhysicsSystem* bare = static_cast<PhysicsSystem*>(PhysicsSystem::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_EQ(bare->_physicsWorld, nullptr);
  Held empty(bare->probeClosest(Math::kwVec3f(0, 0, 0), Math::kwVec3f(200, 0, 0)));
  EXPECT_FALSE(empty->_hasHit);
  ProbeResultList* list = bare->probe(Math::kwVec3f(0, 0, 0), Math::kwVec3f(200, 0, 0));
  EXPECT_EQ(list->getCount(), 0);
  Core::kwObjectRelease(list);
  Core::kwObjectRelease(bare);
  // The layer is shared by the whole process, so later tests need it back.
  setPhysicsWorldLayer(&getBulletPhysicsWorldLayer());
}

TEST_F(PhysicsQueriesTest, ScriptsReadAResultThroughItsBindings) {
  Core::kwMetaObject* meta = ProbeResultBindings::getClassMetaSafe();
  // Pins the number of natives; adding or removing a binding means changing it here.
  EXPECT_EQ(nativeNames(meta).size(), 15u);
  EXPECT_EQ(DotNet::getScriptMeta(ProbeResult::getClassMetaSafe()), meta);
  Body& wall = rigid("wall", new btBoxShape(btVector3(0.01f, 5, 5)), btVector3(2.55f, 0, 0), 0.0f);
  settle();
  auto* gone = RigidBodyComponent::instantiateFromPool(nullptr);
  rigidOf(wall)->setUserPointer(gone);
  Held hit(system->probeClosest(Math::kwVec3f(0, 0, 0), Math::kwVec3f(200, 0, 0)));
  // The result already recorded the component, so the wall can have its own back before the
  // release.
  rigidOf(wall)->setUserPointer(wall.component);
  EXPECT_TRUE(callNative(meta, "get_HasHit_Internal", {objectSlot(hit.r)}).result.getInt() != 0);
  EXPECT_NEAR(callNative(meta, "get_Distance_Internal", {objectSlot(hit.r)}).result.getFloat(), 19.685f, 1e-3f);
  EXPECT_EQ(callNative(meta, "get_HitComponent_Internal", {objectSlot(hit.r)}).result.getObject(), gone);
  Core::kwObjectRelease(gone);
  EXPECT_EQ(callNative(meta, "get_HitComponent_Internal", {objectSlot(hit.r)}).result.getObject(), nullptr);
  // A null result answers neutrally.
  EXPECT_FLOAT_EQ(callNative(meta, "get_Distance_Internal", {objectSlot(nullptr)}).result.getFloat(), -1.0f);
}

TEST_F(PhysicsQueriesTest, ScriptsBuildRaysThroughTheirBindings) {
  Core::kwMetaObject* meta = kwRayBindings::getClassMetaSafe();
  EXPECT_EQ(nativeNames(meta).size(), 9u);
  EXPECT_EQ(DotNet::getScriptMeta(Math::kwRay::getClassMetaSafe()), meta);
  Math::kwRay ray;
  callNative(meta, "set_Len_Internal", {objectSlot(&ray), floatSlot(200.0f)});
  EXPECT_EQ(ray._len, 200.0f);
  EXPECT_FLOAT_EQ(callNative(meta, "get_Len_Internal", {objectSlot(&ray)}).result.getFloat(), 200.0f);
  // A null ray reads as length 0, whereas a null result above reads as distance -1.
  EXPECT_FLOAT_EQ(callNative(meta, "get_Len_Internal", {objectSlot(nullptr)}).result.getFloat(), 0.0f);
}

TEST(IntersectRayBoxTest, Cases) {
  using V = Math::kwVec4f;
  const V lo(0, 0, 0, 0);
  const V hi(1, 1, 1, 0);
  // One row of input and expected output. A hit from outside gives the entry point and t; a start
  // inside or on the surface gives the origin itself and leaves t alone; a miss sets the point to
  // (1, 1, 1, 1).
  struct Case {
    const char* name;
    V origin, direction;
    bool hit;
    V point;
    float t;  // 99: left as it was
  };
  // In the first row -10 + 10 * 1 reaches the face x = 0, so t is 10. The diagonal row has t = 1
  // with direction (1, 1, 0): t counts multiples of the direction as given, not a distance.
  const Case cases[] = {
      {"along x from the side", V(-10, 0.5f, 0.5f, 0), V(1, 0, 0, 0), true, V(0, 0.5f, 0.5f, 0), 10.0f},
      {"the same ray at height 2", V(-10, 2, 0.5f, 0), V(1, 0, 0, 0), false, V(1, 1, 1, 1), 99.0f},
      {"inside", V(0.5f, 0.5f, 0.5f, 1), V(1, 0, 0, 0), true, V(0.5f, 0.5f, 0.5f, 1), 99.0f},
      {"on the surface", V(1, 0.5f, 0.5f, 0), V(1, 0, 0, 0), true, V(1, 0.5f, 0.5f, 0), 99.0f},
      {"pointing away", V(-10, 0.5f, 0.5f, 0), V(-1, 0, 0, 0), false, V(1, 1, 1, 1), 99.0f},
      {"diagonal", V(-1, -1, 0.5f, 0), V(1, 1, 0, 0), true, V(0, 0, 0.5f, 0), 1.0f},
      {"no direction", V(-1, 0.5f, 0.5f, 0), V(0, 0, 0, 0), false, V(1, 1, 1, 1), 99.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No row expects 7 or, on a hit from outside, t = 99, so an output that was left unwritten
    // shows up.
    V point(7, 7, 7, 7);
    float t = 99.0f;
    EXPECT_EQ(intersectRayBox(c.origin, c.direction, lo, hi, point, t), c.hit);
    EXPECT_FLOAT_EQ(point.x, c.point.x);
    EXPECT_FLOAT_EQ(point.y, c.point.y);
    EXPECT_FLOAT_EQ(point.z, c.point.z);
    EXPECT_FLOAT_EQ(point.w, c.point.w);
    EXPECT_FLOAT_EQ(t, c.t);
  }
}

}  // namespace
