/*
 * Puts colliders on scaled entities and compares the Bullet shapes they build with sizes worked
 * out by hand. ColliderTest::place() joins a listener, a transform and the collider on one entity
 * and flushes it; the listener then counts the update messages, which tells a rebuild from a call
 * without effect. Collider fields and bounds are in engine units, while shapes are in physics
 * units, PhysicsInteropt::_scale apart. Further tests cover the unit conversions, the natives that
 * scripts call, and a mesh collider fed from a collision file that the test writes and loads
 * itself.
 */
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>

#include "components/component/transform_component.h"
#include "core/io/core_storage_services.h"
#include "components/model/model_component.h"
#include "components/physics/colliders/collider_components.h"
#include "components/physics/colliders/collision_shapes.h"
#include "components/physics/colliders/model_collider_component.h"
#include "components/physics/world/bullet_memory.h"
#include "components/physics/world/physics_interop.h"
#include "core/object/meta/meta_object.h"
#include "tests/framework/entity/entity_fixture.h"

// Counts the collider messages its entity hears.
class ColliderListener : public Component {
  KW_CLASS(ColliderListener, Component, KW_NO_FIELDS)
 public:
  explicit ColliderListener(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  int heard = 0;
  // Compared by address only, so it need not keep the collider alive.
  ColliderComponent* lastCollider = nullptr;
};

namespace {

void heardFunction(Core::kwObject* self, Core::kwObject* message) {
  // The casts are unchecked: this may be registered for ColliderListener alone, and only under the
  // message name that delivers a MessageColliderUpdated.
  auto* listener = static_cast<ColliderListener*>(self);
  ++listener->heard;
  listener->lastCollider = static_cast<MessageColliderUpdated*>(message)->_collider;
}

void addListenerFunctions(Core::kwMetaObject* meta) {
  // Static, so that both tables outlive the call whatever the meta object keeps of them. Record
  // and name belong together by index, and the null pointer ends the names.
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&heardFunction)}};
  static const char* const names[] = {"onMessageColliderUpdated", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

// The class step attaches the handler to the class; without it the messages would arrive nowhere
// and `heard` would stay 0.
KW_REGISTER_CLASS(ColliderListener, KW_NO_FIELDS, Core::kwClassStep{&addListenerFunctions})

namespace {

using Math::kwVec3f;

class ColliderTest : public EntityLifeTest {
 protected:
  void SetUp() override {
    // The collision files of the model collider need the storage services.
    Core::kwInstallCoreStorageServices();
    EntityLifeTest::SetUp();
    // Has to happen before the first shape is made, because a block must be freed by the same
    // allocator that handed it out.
    installBulletAllocator();
  }
  template <class T>
  T* own() {
    T* c = T::instantiateFromPool(nullptr);
    held.emplace_back(c);
    Core::kwObjectRelease(c);
    return c;
  }
  // An entity of that world scale with a listener and the collider, flushed.
  Entity* place(ColliderComponent* collider, const kwVec3f& scale) {
    Entity* e = fresh();
    // Each call makes a new listener, so the count starts at 0 for each placed collider and is 1
    // after its first build.
    listener = own<ColliderListener>();
    auto* transform = own<TransformComponent>();
    // The scale is set, and the listener added, before the flush: the first build already uses the
    // scale and its message is heard.
    transform->_scale = scale;
    e->addComponent(listener);
    e->addComponent(transform);
    e->addComponent(collider);
    sub.add(e);
    sub.flush();
    return e;
  }
  static kwVec3f half(const ColliderComponent* c) {
    // Unchecked cast, so this is for box colliders only. Bullet stores a box reduced by its
    // margin; the call with margin gives back the full size.
    const auto* box = static_cast<const btBoxShape*>(c->_collisionShape);
    const btVector3 h = box->getHalfExtentsWithMargin();
    return kwVec3f(h.x(), h.y(), h.z());
  }
  ColliderListener* listener = nullptr;
};

void expectNear(const kwVec3f& a, const kwVec3f& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(ColliderTest, ABoxScalesItsSizeAndStandsOnTheOrigin) {
  auto* box = own<BoxColliderComponent>();
  box->_size = kwVec3f(20, 20, 40);
  place(box, kwVec3f(1, 1, 2));
  ASSERT_NE(box->_collisionShape, nullptr);
  // Half of 20 is 10 * 0.0254 = 0.254. Along z the scale of 2 comes in: 40 * 2 / 2 = 40, and 40 *
  // 0.0254 = 1.016.
  expectNear(half(box), kwVec3f(0.254f, 0.254f, 1.016f));
  // Half of the unscaled height of 40; the entity's scale is left out of the offset.
  expectNear(box->_autoOffset, kwVec3f(0, 0, 20));
  EXPECT_EQ(listener->heard, 1);
  EXPECT_EQ(listener->lastCollider, box);
  box->_autoOffsetCenter = false;
  box->_offset = kwVec3f(1, 2, 3);
  // Changed fields do not rebuild anything by themselves; calling the scale handler directly makes
  // the collider take them up, which is the second message.
  box->onMessageScaleUpdated(nullptr);
  expectNear(box->_autoOffset, kwVec3f(0, 0, 0));
  expectNear(box->getOffset(), kwVec3f(1, 2, 3));
  EXPECT_EQ(listener->heard, 2);
}

struct AxisCase {
  int axis;
  kwVec3f scale;
  float radius;         // physics units
  float straight;       // physics units
  kwVec3f autoOffset;   // engine units
};

TEST_F(ColliderTest, CapsulesScaleTheirLengthAlongAndTheirCapsAcross) {
  const float p = PhysicsInteropt::_scale;
  // The default capsule has radius 30 and is 160 long with its caps. The length scales along the
  // axis, the radius across it, and the straight part is what remains: for scale (2, 2, 1) 160 - 2
  // * 60 = 40, for a y axis scaled by 3 480 - 2 * 30 = 420. The offset stays at half the unscaled
  // length, 80.
  const AxisCase cases[] = {
      {CA_Z, {1, 1, 1}, 30 * p, 100 * p, {0, 0, 80}},
      {CA_Z, {2, 2, 1}, 60 * p, 40 * p, {0, 0, 80}},
      {CA_X, {1, 2, 2}, 60 * p, 40 * p, {80, 0, 0}},
      {CA_Y, {1, 3, 1}, 30 * p, 420 * p, {0, 80, 0}},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.axis);
    auto* capsule = own<CapsuleColliderComponent>();
    capsule->_upAxis = c.axis;
    place(capsule, c.scale);
    // Bullet's capsules for the x and z axes derive from btCapsuleShape, so one cast serves all
    // axes.
    const auto* shape = static_cast<const btCapsuleShape*>(capsule->_collisionShape);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getUpAxis(), c.axis);
    EXPECT_NEAR(shape->getRadius(), c.radius, 1e-5f);
    EXPECT_NEAR(shape->getHalfHeight() * 2.0f, c.straight, 1e-5f);
    expectNear(capsule->_autoOffset, c.autoOffset);
  }
}

TEST_F(ColliderTest, AnUnknownAxisGivesNoShapeNoBoundsAndStillTellsTheEntity) {
  auto* capsule = own<CapsuleColliderComponent>();
  // The axes run from 0 to 2, so 3 names none of them.
  capsule->_upAxis = 3;
  auto* cylinder = own<CylinderColliderComponent>();
  cylinder->_upAxis = 3;
  for (ColliderComponent* c : {static_cast<ColliderComponent*>(capsule), static_cast<ColliderComponent*>(cylinder)}) {
    place(c, kwVec3f(1, 1, 1));
    EXPECT_EQ(c->_collisionShape, nullptr);
    EXPECT_EQ(listener->heard, 1);
    // The 7s are markers: without a shape the call must leave the bounds and the priority exactly
    // as they were passed in.
    kwVec3f min(7, 7, 7), max(7, 7, 7);
    Component::ComputeBoundPriorities priority = Component::kDefaultPriority;
    c->onComputeBounds(min, max, priority);
    EXPECT_EQ(priority, Component::kDefaultPriority);
    expectNear(min, kwVec3f(7, 7, 7));
  }
  // The scaled sizes come from the fields and the scale, so they are available even though no
  // shape was built.
  EXPECT_EQ(cylinder->getScaledHeight(), 100.0f);
  EXPECT_EQ(cylinder->getScaledRadius(), 30.0f);
}

TEST_F(ColliderTest, ACylinderRebuildsOnlyForAChangedSize) {
  auto* cylinder = own<CylinderColliderComponent>();
  place(cylinder, kwVec3f(2, 4, 1));
  const float p = PhysicsInteropt::_scale;
  const auto* shape = static_cast<const btCylinderShape*>(cylinder->_collisionShape);
  ASSERT_NE(shape, nullptr);
  const btVector3 h = shape->getHalfExtentsWithMargin();
  // Across the axis the mean of both scales counts: (2 + 4) / 2 = 3, so the radius of 30 becomes
  // 90 and the cylinder stays round.
  EXPECT_NEAR(h.x(), 30 * 3 * p, 1e-5f);
  EXPECT_NEAR(h.z(), 50 * p, 1e-5f);
  EXPECT_FLOAT_EQ(cylinder->getScaledRadius(), 90.0f);
  EXPECT_FLOAT_EQ(cylinder->getScaledHeight(), 100.0f);
  expectNear(cylinder->_autoOffset, kwVec3f(0, 0, 50));
  EXPECT_EQ(listener->heard, 1);
  // Setting a value that is already there must neither rebuild the shape nor send a message.
  cylinder->setRadius(30.0f);
  cylinder->setHeight(100.0f);
  EXPECT_EQ(listener->heard, 1) << "the values it had";
  cylinder->setRadius(10.0f);
  EXPECT_EQ(listener->heard, 2);
  // Fetched from the collider again, because the rebuild may have replaced the object that `shape`
  // points to. The new radius is 10 * 3 = 30.
  EXPECT_NEAR(static_cast<const btCylinderShape*>(cylinder->_collisionShape)->getHalfExtentsWithMargin().x(), 30 * p,
              1e-5f);
}

TEST_F(ColliderTest, SpheresUseTheXScaleAndPlanesNoScaleAtAll) {
  auto* sphere = own<SphereColliderComponent>();
  place(sphere, kwVec3f(2, 5, 5));
  ASSERT_NE(sphere->_collisionShape, nullptr);
  // 30 * 2 = 60: the x scale alone decides, and the 5s for y and z have no influence.
  EXPECT_NEAR(static_cast<const btSphereShape*>(sphere->_collisionShape)->getRadius(), 60 * PhysicsInteropt::_scale,
              1e-5f);
  expectNear(sphere->_autoOffset, kwVec3f(0, 0, 30));

  auto* plane = own<StaticPlaneColliderComponent>();
  plane->_normal = kwVec3f(0, 1, 0);
  plane->_distance = 3.0f;
  place(plane, kwVec3f(4, 4, 4));
  const auto* shape = static_cast<const btStaticPlaneShape*>(plane->_collisionShape);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->getPlaneNormal(), btVector3(0, 1, 0));
  // The distance is handed on as it is, with neither the entity's scale of 4 nor the factor
  // between engine and physics units applied.
  EXPECT_EQ(shape->getPlaneConstant(), 3.0f);
}

TEST_F(ColliderTest, ColliderBoundsReplaceAModelsAndAreNotReplacedAgain) {
  auto* box = own<BoxColliderComponent>();
  box->_size = kwVec3f(20, 20, 40);
  place(box, kwVec3f(1, 1, 2));
  kwVec3f min(-1, -1, -1), max(1, 1, 1);
  // Starts as if a model had already supplied the bounds of -1 to 1; a collider ranks above it and
  // overwrites them.
  Component::ComputeBoundPriorities priority = Component::kModelComponentPriority;
  box->onComputeBounds(min, max, priority);
  EXPECT_EQ(priority, Component::kColliderComponentPriority);
  // The shape's box in engine units, unscaled, moved by the offset.
  expectNear(min, kwVec3f(-10, -10, 0), 0.01f);
  expectNear(max, kwVec3f(10, 10, 40), 0.01f);
  auto* second = own<SphereColliderComponent>();
  // The priority is now the collider's own, and a second collider called with it leaves the box's
  // bounds in place.
  second->onComputeBounds(min, max, priority);
  expectNear(max, kwVec3f(10, 10, 40), 0.01f);
}

TEST_F(ColliderTest, RemovalThrowsTheShapeAwayAndTellsTheEntity) {
  auto* box = own<BoxColliderComponent>();
  Entity* e = place(box, kwVec3f(1, 1, 1));
  ASSERT_NE(box->_collisionShape, nullptr);
  box->onDeinitialize();
  EXPECT_EQ(box->_collisionShape, nullptr);
  // One message for the build and one for the removal, so that the entity learns that the shape is
  // gone.
  EXPECT_EQ(listener->heard, 2);
  (void)e;
}

TEST_F(ColliderTest, AModelColliderFollowsTheModelComponentsFileAndLoadsNothing) {
  auto* collider = own<ModelColliderComponent>();
  EXPECT_TRUE(collider->getCollisionFileDependency().isEmpty()) << "no entity";
  collider->_useModelComponentFilename = true;
  Entity* e = place(collider, kwVec3f(1, 1, 1));
  // The entity has no model component yet, and the name returned lacks the `_collision` part that
  // a model component's file gets below.
  EXPECT_STREQ(collider->getCollisionFileDependency().c_str(), "models:/box.kwz");
  EXPECT_EQ(collider->_collisionShape, nullptr) << "never loaded";
  EXPECT_EQ(listener->heard, 1);
  auto* model = own<ModelComponent>();
  model->_modelFilename = Core::kwStringRef("models:/Crate.KWZ");
  e->addComponent(model);
  sub.flush();
  // The collision file's name is derived from the model's: the stem keeps its capitals,
  // `_collision` is added, and the extension becomes lower case.
  EXPECT_STREQ(collider->getCollisionFileDependency().c_str(), "models:/Crate_collision.kwz");
  EXPECT_EQ(listener->heard, 2) << "rebuilt when the model component came";
  model->_modelFilename = Core::kwStringRef();
  EXPECT_TRUE(collider->getCollisionFileDependency().isEmpty());
}

TEST_F(ColliderTest, ShapeObjectsMakeTheirShapesWhenInstantiated) {
  // Creation through the meta object is enough here; these shape objects need no entity, no flush
  // and no scale.
  auto* capsule = static_cast<CapsuleCollisionShape*>(CapsuleCollisionShape::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(capsule->_collisionShape, nullptr);
  const auto* c = static_cast<const btCapsuleShape*>(capsule->_collisionShape);
  EXPECT_NEAR(c->getRadius(), 0.001f, 1e-7f);
  EXPECT_NEAR(c->getHalfHeight() * 2.0f, 0.001f, 1e-7f);
  EXPECT_EQ(c->getUpAxis(), 1);
  auto* sphere = static_cast<SphereCollisionShape*>(SphereCollisionShape::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(sphere->_collisionShape, nullptr);
  EXPECT_NEAR(static_cast<const btSphereShape*>(sphere->_collisionShape)->getRadius(), 1.0f, 1e-6f);
  // These two were not made by own(), so nothing else gives back their creation reference.
  Core::kwObjectRelease(capsule);
  Core::kwObjectRelease(sphere);
}

TEST(PhysicsInterop, EngineAndPhysicsUnitsRoundTrip) {
  const Math::kwVec3f v(10, -20, 30);
  const btVector3 p = PhysicsInteropt::toPhysicsVector(v);
  EXPECT_NEAR(p.x(), 0.254f, 1e-6f);
  EXPECT_EQ(p.w(), 0.0f);
  expectNear(PhysicsInteropt::toEngineVector(p), v, 1e-4f);
  EXPECT_NEAR(PhysicsInteropt::toEngineLength(PhysicsInteropt::toPhysicsLength(7.0f)), 7.0f, 1e-5f);
  // Unlike toPhysicsVector, copyVector changes the type only and applies no scale.
  EXPECT_EQ(PhysicsInteropt::copyVector(v), btVector3(10, -20, 30));
  // A rotation and a place, there and back.
  Math::kwQuaternionf q;
  q.setRotation(0.7f, Math::kwVec3f(0, 0, 1));
  Math::kwMatrix44f m;
  q.getMatrix(m);
  // Row 3 of the engine's matrix holds the translation.
  m.m[3][0] = 40;
  m.m[3][1] = 50;
  m.m[3][2] = 60;
  Math::kwQuaternionf back;
  Math::kwVec3f at;
  PhysicsInteropt::toEngineTransform(PhysicsInteropt::toPhysicsTransform(m), back, at);
  expectNear(at, Math::kwVec3f(40, 50, 60), 1e-3f);
  // A quaternion and its negative are the same rotation, so the absolute value of the dot product
  // is compared with 1 and not the components.
  const float sameSign = back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w;
  EXPECT_NEAR(std::abs(sameSign), 1.0f, 1e-5f);
  // The same physical rotation: engine w negated for Bullet.
  const btQuaternion bq = PhysicsInteropt::toPhysicsQuaternion(q);
  EXPECT_EQ(bq.w(), -q.w);
}

}  // namespace

#include "components/physics/colliders/collider_bindings.h"
#include "script/vm/script_meta_object.h"
#include "tests/framework/bindings/native_call.h"

namespace {

TEST_F(ColliderTest, TheBindingClassesCarryTheirNativesAndReachTheirColliders) {
  const std::vector<std::string> cylinderNames = {
      "getScaledHeightWrapped_Internal", "getScaledRadiusWrapped_Internal", "setRadiusWrapped_Internal",
      "setHeightWrapped_Internal", "get_Height_Internal", "get_Radius_Internal", "get_UpAxis_Internal"};
  // The vectors are compared whole, so the order of the natives counts as well as their names.
  EXPECT_EQ(nativeNames(CylinderColliderComponentBindings::getClassMetaSafe()), cylinderNames);
  EXPECT_EQ(nativeNames(ColliderComponentBindings::getClassMetaSafe()).size(), 6u);
  EXPECT_EQ(nativeNames(ModelColliderComponentBindings::getClassMetaSafe()).size(), 8u);
  EXPECT_EQ(nativeNames(StaticPlaneColliderComponentBindings::getClassMetaSafe()).size(), 4u);
  EXPECT_EQ(DotNet::getScriptMeta(BoxColliderComponent::getClassMetaSafe()),
            BoxColliderComponentBindings::getClassMetaSafe());

  auto* cylinder = own<CylinderColliderComponent>();
  place(cylinder, kwVec3f(2, 2, 1));
  Core::kwMetaObject* meta = CylinderColliderComponentBindings::getClassMetaSafe();
  // The entity is scaled by 2 across the axis, so the default radius of 30 reads as 60.
  EXPECT_FLOAT_EQ(callNative(meta, "getScaledRadiusWrapped_Internal", {objectSlot(cylinder)}).result.getFloat(), 60.0f);
  callNative(meta, "setRadiusWrapped_Internal", {objectSlot(cylinder), floatSlot(12.0f)});
  EXPECT_EQ(cylinder->_radius, 12.0f);
  EXPECT_EQ(listener->heard, 2);
  EXPECT_EQ(callNative(meta, "get_UpAxis_Internal", {objectSlot(cylinder)}).result.getInt(), CA_Z);
  // Anything but a cylinder in slot 0 gives a neutral answer.
  EXPECT_EQ(callNative(meta, "get_Radius_Internal", {intSlot(3)}).result.getFloat(), 0.0f);
  Core::kwMetaObject* sphere = SphereColliderComponentBindings::getClassMetaSafe();
  // A cylinder has a radius too, but it is not a sphere: the native has to check the type of the
  // object and leave the cylinder's 12 alone.
  callNative(sphere, "set_Radius_Internal", {objectSlot(cylinder), floatSlot(5.0f)});
  EXPECT_EQ(cylinder->_radius, 12.0f);
}

}  // namespace

#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "framework/systems/data_loading.h"
#include "render/scene/scene_nodes.h"
#include "tests/render/attrs/geometry_helpers.h"

namespace {

// Bullet calls processTriangle once for each triangle that the query box may touch, so the count
// gives the triangles in the mesh.
struct CountTriangles : btTriangleCallback {
  int count = 0;
  void processTriangle(btVector3*, int, int) override { ++count; }
};

TEST_F(ColliderTest, AModelColliderBuildsItsMeshFromTheLoadedCollisionFile) {
  // A collision file of one geometry node: a 10 x 10 square of two triangles.
  auto* vertices = Attrs::Geo::vertices({0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0});
  auto* indices = Attrs::Geo::indices({0, 1, 2, 0, 2, 3}, vertices->_format);
  auto* attr = static_cast<Attrs::kwGeometryAttr*>(Attrs::kwGeometryAttr::getClassMetaSafe()->createInstance(nullptr));
  attr->setVertexBuffer(vertices);
  attr->setIndexBuffer(indices);
  auto* mesh = static_cast<Sg::kwGeometry*>(Sg::kwGeometry::getClassMetaSafe()->createInstance(nullptr));
  mesh->_attributes->append(attr);
  auto* info = static_cast<Sg::kwSceneInfo*>(Sg::kwSceneInfo::getClassMetaSafe()->createInstance(nullptr));
  info->_sceneGraph = mesh;  // takes the creation reference
  Core::kwObjectDirectory* source = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  source->insertObject(0, info, "", "info");
  source->insertObject(1, mesh, "", "mesh");
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
  ASSERT_NE(saver, nullptr);
  ASSERT_EQ(saver->write(source, "ram:/crate_collision.kwz", nullptr), 0);
  // The mesh is missing from these releases because `info` took over its creation reference.
  // Everything can go here, as the collider works from the directory loaded next.
  Core::kwObjectRelease(source);
  Core::kwObjectRelease(info);
  Core::kwObjectRelease(attr);
  Core::kwObjectRelease(indices);
  Core::kwObjectRelease(vertices);
  // The collider does not load files itself, so the directory has to be loaded before place()
  // builds the shape.
  ASSERT_NE(loadObjectDirectory("ram:/crate_collision.kwz", nullptr, true), nullptr);

  auto* collider = own<ModelColliderComponent>();
  // Named with the extension kwb although the loaded file ends in kwz; the collider has to find it
  // all the same.
  collider->_modelFilename = Core::kwStringRef("ram:/crate_collision.kwb");
  place(collider, kwVec3f(2, 2, 2));
  ASSERT_NE(collider->_collisionShape, nullptr);
  // A Bullet triangle mesh shape reads its triangles through this object without owning it, so it
  // has to live as long as the shape does.
  ASSERT_NE(collider->_meshStrider, nullptr);
  const auto* shape = static_cast<btBvhTriangleMeshShape*>(collider->_collisionShape);
  // The vertices stay in engine units, and one local scaling covers both the entity's scale and
  // the conversion: 2 * 0.0254 = 0.0508.
  EXPECT_NEAR(shape->getLocalScaling().x(), 2 * PhysicsInteropt::_scale, 1e-6f);
  CountTriangles count;
  // The query box reaches 1000 to each side while the scaled square is about 0.5 wide, so no
  // triangle is left out.
  shape->processAllTriangles(&count, btVector3(-1e3f, -1e3f, -1e3f), btVector3(1e3f, 1e3f, 1e3f));
  EXPECT_EQ(count.count, 2);
  // Its bounds, in the entity's own units, replace a model's.
  kwVec3f min, max;
  Component::ComputeBoundPriorities priority = Component::kModelComponentPriority;
  collider->onComputeBounds(min, max, priority);
  EXPECT_EQ(priority, Component::kColliderComponentPriority);
  // The unscaled 10 is expected, not 20: the entity's scale is taken out of the bounds again.
  EXPECT_NEAR(max.x, 10.0f, 0.1f);
  // The collider gives up its mesh before the directory it was built from is unloaded.
  collider->onDeinitialize();
  EXPECT_EQ(collider->_meshStrider, nullptr);
  unloadObjectDirectory("ram:/crate_collision.kwz");
}

}  // namespace
