/*
 * Puts trigger components, kinematic or falling bodies and box colliders into a physics world and
 * checks which messages the trigger sends, which entities it remembers and where its ghost object
 * stands. A listener on the entities built by the fixture's helper turns the messages it hears
 * into text lines in one static log. A typical test places or moves entities, steps the world,
 * lets the trigger look, then drains the log and compares it. The log is shared and ordered, so it
 * has to be drained between phases, and the expected lists check the order of delivery as well as
 * the content. Placement, shape and world membership are read straight from the trigger's ghost.
 */
#include <cmath>
#include <string>
#include <vector>

#include "components/physics/bodies/physics_controller_component.h"
#include "components/physics/bodies/trigger_bindings.h"
#include "components/physics/bodies/trigger_component.h"
#include "components/physics/colliders/collider_components.h"
#include "script/vm/script_meta_object.h"
#include "tests/components/physics/physics_fixture.h"
#include "tests/framework/bindings/native_call.h"

// Records "<entity>:<message>[:<named entity>] from <sender>" for every
// trigger message its entity hears.
class TriggerListener : public Component {
  KW_CLASS(TriggerListener, Component, KW_NO_FIELDS)
 public:
  explicit TriggerListener(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  // A function-local static, so the log exists from its first use and outlives single tests and
  // listeners. Anything left in it would show up in the next comparison.
  static std::vector<std::string>& heard() {
    static std::vector<std::string> log;
    return log;
  }
};

namespace {

using Math::kwVec3f;
using Heard = std::vector<std::string>;

// The casts are unchecked: self has to be a TriggerListener and message a Message, which holds
// because these handlers are put only on the listener's own meta object. A null `named` leaves out
// the middle part, giving "crate:enter from volume" rather than "volume:entityEnter:crate from
// volume".
void record(Core::kwObject* self, Core::kwObject* message, const char* what, Entity* named) {
  auto* listener = static_cast<TriggerListener*>(self);
  std::string line = CollisionListener::nameOf(listener->getEntity()) + ":" + what;
  if (named != nullptr) line += ":" + CollisionListener::nameOf(named);
  line += " from " + CollisionListener::nameOf(static_cast<Message*>(message)->_messageSender);
  TriggerListener::heard().push_back(line);
}

void addTriggerListenerFunctions(Core::kwMetaObject* meta) {
  using Fn = void (*)(Core::kwObject*, Core::kwObject*);
  // Captureless lambdas convert to plain function pointers, which the records below need, as they
  // store addresses as integers.
  static const Fn functions[] = {
      [](Core::kwObject* self, Core::kwObject* m) { record(self, m, "enter", nullptr); },
      [](Core::kwObject* self, Core::kwObject* m) {
        record(self, m, "entityEnter", static_cast<EntityEnterTriggerMessage*>(m)->_enterEntity);
      },
      [](Core::kwObject* self, Core::kwObject* m) { record(self, m, "exit", nullptr); },
      [](Core::kwObject* self, Core::kwObject* m) {
        record(self, m, "entityExit", static_cast<EntityExitTriggerMessage*>(m)->_exitEntity);
      },
  };
  // A record has four words; just the first, the function's address, is filled and the rest are
  // zero.
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(functions[0])},
                                         {reinterpret_cast<uintptr_t>(functions[1])},
                                         {reinterpret_cast<uintptr_t>(functions[2])},
                                         {reinterpret_cast<uintptr_t>(functions[3])}};
  // Names pair with records by index, so both tables must keep the same order. No count is passed;
  // the trailing null marks the end.
  static const char* const names[] = {"onEnterTriggerMessage", "onEntityEnterTriggerMessage", "onExitTriggerMessage",
                                      "onEntityExitTriggerMessage", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

KW_REGISTER_CLASS(TriggerListener, KW_NO_FIELDS, Core::kwClassStep{&addTriggerListenerFunctions})

namespace {

constexpr float kStep = 1.0f / 60.0f;

// Triggers and bodies on entities with box colliders; each update is one
// internal step of the world, then the trigger's own update.
class TriggerTest : public PhysicsWorldTest {
 public:
  void SetUp() override {
    PhysicsWorldTest::SetUp();
    bodiesJoinWorld = true;
    // The log is static, so lines from an earlier test would otherwise be counted in this one.
    TriggerListener::heard().clear();
  }
  template <class C>
  C* own(C* component) {
    // Stored before the release: `held` must have its hold on the component before the creation
    // reference goes, or the returned pointer could dangle.
    held.emplace_back(component);
    Core::kwObjectRelease(component);
    return component;
  }
  // An entity named `name` at `at` with a listener, a box collider of
  // `size` (none for 0) and the given components.
  Entity* entity(const char* name, kwVec3f at, float size, std::vector<Component*> components) {
    Entity* e = fresh();
    // Named and placed before it joins the sub level, so a message or a body created during the
    // flush already finds the right name and position.
    CollisionListener::names()[e] = name;
    e->setPosition(at, TES_WORLD);
    e->addComponent(own(TriggerListener::instantiateFromPool(nullptr)));
    if (size > 0) {
      auto* box = own(BoxColliderComponent::instantiateFromPool(nullptr));
      box->_size = kwVec3f(size, size, size);
      e->addComponent(box);
    }
    // The helper takes over the callers' creation references through own(), so callers pass fresh
    // components and must not release them.
    for (Component* c : components) e->addComponent(own(c));
    sub.add(e);
    // Tests read the ghost and the body as soon as this returns, so the pending add has to be
    // carried out here.
    sub.flush();
    return e;
  }
  // With the defaults the box reaches from -50 to 50 in x and y, and from 0 to 100 in z, because
  // it stands on its entity's origin.
  TriggerComponent* volume(kwVec3f at = kwVec3f(0, 0, 0), float size = 100, bool solid = false) {
    auto* t = TriggerComponent::instantiateFromPool(nullptr);
    t->_allowCollision = solid;
    entity("volume", at, size, {t});
    return t;
  }
  // A kinematic body carried by its entity.
  RigidBodyComponent* body(const char* name, kwVec3f at, float size = 20) {
    auto* rb = RigidBodyComponent::instantiateFromPool(nullptr);
    // Gravity does not move a kinematic body, so whether it is inside depends on setPosition
    // alone, however many updates run.
    rb->_collisionType = eCT_Kinematic;
    entity(name, at, size, {rb});
    return rb;
  }
  void update(TriggerComponent* t, int n = 1) {
    for (int i = 0; i < n; ++i) {
      // The elapsed time equals the fixed step, so one call makes one substep. The world goes
      // first so that the trigger looks at the bodies as that step left them.
      system->_physicsWorld->stepSimulation(kStep, 1, kStep);
      t->onUpdate(kStep);
    }
  }
  static void setEnabled(Component* c, bool on) {
    // The write alone just changes the field; the entity's refresh afterwards acts on it.
    c->_enabled = on;
    c->getEntity()->refreshComponentEnabled(c);
  }
  // Swapping with an empty list also clears the log, so a result covers just what was heard since
  // the previous take().
  static Heard take() {
    Heard out;
    out.swap(TriggerListener::heard());
    return out;
  }
  // Counts ghosts and bodies alike: a trigger and one crate make 2.
  int objectsInWorld() const { return system->_physicsWorld->getNumCollisionObjects(); }
};

TEST_F(TriggerTest, ABodyInsideIsEnteredOnceAndLeftOnce) {
  TriggerComponent* t = volume();
  ASSERT_NE(t->_ghostObject, nullptr);
  EXPECT_TRUE(t->_isInPhysicsWorld);
  // The user pointer leads from a collision object found in the world back to its component.
  EXPECT_EQ(t->_ghostObject->getUserPointer(), t);
  EXPECT_TRUE(t->_ghostObject->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
  auto* collider = static_cast<BoxColliderComponent*>(t->getComponent(ColliderComponent::getClassMetaSafe()));
  EXPECT_EQ(t->_ghostObject->getCollisionShape(), collider->_collisionShape);
  RigidBodyComponent* crate = body("crate", kwVec3f(10, 0, 0));
  update(t);
  // One entry makes two messages: first to the entity that came in, then to the trigger's own
  // entity, naming the visitor. The trigger's entity is the sender of both.
  EXPECT_EQ(take(), (Heard{"crate:enter from volume", "volume:entityEnter:crate from volume"}));
  update(t, 2);
  EXPECT_EQ(take(), Heard{});
  EXPECT_EQ(t->_entitiesInTrigger->getCount(), 1);
  // Far outside: the box ends at x = 50 and the crate reaches 10 to either side, so contact ends
  // beyond 60.
  crate->getEntity()->setPosition(kwVec3f(1000, 0, 0), TES_WORLD);
  update(t);
  EXPECT_EQ(take(), (Heard{"crate:exit from volume", "volume:entityExit:crate from volume"}));
  EXPECT_EQ(t->_entitiesInTrigger->getCount(), 0);
  update(t, 2);
  EXPECT_EQ(take(), Heard{});
}

TEST_F(TriggerTest, AllEntersOfAFrameComeBeforeItsExits) {
  TriggerComponent* t = volume();
  RigidBodyComponent* a = body("a", kwVec3f(10, 0, 0));
  update(t);
  // Drops the lines for a's entry, so that the comparison below holds a single update.
  take();
  a->getEntity()->setPosition(kwVec3f(1000, 0, 0), TES_WORLD);
  // b arrives in the same update in which a is found gone, so both kinds of message fall together
  // and their order can be checked.
  body("b", kwVec3f(-10, 0, 0));
  update(t);
  EXPECT_EQ(take(), (Heard{"b:enter from volume", "volume:entityEnter:b from volume", "a:exit from volume",
                           "volume:entityExit:a from volume"}));
}

TEST_F(TriggerTest, AnEntityWithTwoBodiesIsEnteredOnceAndTheTriggersOwnBodyCounts) {
  TriggerComponent* t = volume();
  auto* rb = RigidBodyComponent::instantiateFromPool(nullptr);
  rb->_collisionType = eCT_Kinematic;
  Entity* both = entity("both", kwVec3f(10, 0, 0), 20, {rb, PhysicsControllerComponent::instantiateFromPool(nullptr)});
  update(t);
  EXPECT_EQ(take(), (Heard{"both:enter from volume", "volume:entityEnter:both from volume"}));
  EXPECT_EQ(t->_entitiesInTriggerThisFrame->getCount(), 2);  // one entry per object
  EXPECT_EQ(t->_entitiesInTrigger->getCount(), 1);
  both->setPosition(kwVec3f(1000, 0, 0), TES_WORLD);
  // The controller is a second collision object with a position call of its own. The entity has
  // left only when both objects are outside, so both are moved.
  static_cast<PhysicsControllerComponent*>(both->getComponent(PhysicsControllerComponent::getClassMetaSafe()))
      ->setPosition(kwVec3f(1000, 0, 0));
  update(t);
  EXPECT_EQ(take(), (Heard{"both:exit from volume", "volume:entityExit:both from volume"}));

  // A body of the trigger's own entity is another entity to it.
  auto* selfBody = RigidBodyComponent::instantiateFromPool(nullptr);
  selfBody->_collisionType = eCT_Kinematic;
  auto* second = TriggerComponent::instantiateFromPool(nullptr);
  // At (500, 500) it is clear of the first volume, which ends at 50. Trigger and body share one
  // entity, so both messages are heard by "solo".
  entity("solo", kwVec3f(500, 500, 0), 50, {second, selfBody});
  update(second);
  EXPECT_EQ(take(), (Heard{"solo:enter from solo", "solo:entityEnter:solo from solo"}));
}

TEST_F(TriggerTest, ADestroyedEntityIsDroppedWithoutAnExit) {
  TriggerComponent* t = volume();
  RigidBodyComponent* crate = body("crate", kwVec3f(10, 0, 0));
  update(t);
  take();
  Entity* e = crate->getEntity();
  // Order matters: the entity leaves the sub level while still alive, then its pointer is taken
  // out of the fixture's list, and only then is it released. Releasing earlier would leave a
  // dangling pointer in the list.
  e->onRemovedFromSubLevel(sub.levelPointer(), sub.self());
  entities.erase(std::find(entities.begin(), entities.end(), e));
  Core::kwObjectRelease(e);
  update(t);
  // The crate was inside, yet no exit is heard, not even by the volume; its entry just disappears
  // from the list.
  EXPECT_EQ(take(), Heard{});
  EXPECT_EQ(t->_entitiesInTrigger->getCount(), 0);
}

TEST_F(TriggerTest, WithoutAColliderNothingOverlapsUntilOneIsAdded) {
  auto* t = TriggerComponent::instantiateFromPool(nullptr);
  Entity* e = entity("volume", kwVec3f(0, 0, 0), 0, {t});
  // The ghost exists even without a collider and borrows the system's shared empty shape, which
  // overlaps nothing.
  EXPECT_EQ(t->_ghostObject->getCollisionShape(), system->_emptyCollisionShape);
  body("crate", kwVec3f(40, 0, 0));
  update(t, 2);
  EXPECT_EQ(take(), Heard{});
  // Shape and offset at once.
  auto* box = own(BoxColliderComponent::instantiateFromPool(nullptr));
  box->_size = kwVec3f(100, 100, 100);
  box->_offset = kwVec3f(0, 0, -30);  // the box from -30 to 70, over the crate (0 to 20)
  e->addComponent(box);
  sub.flush();
  EXPECT_EQ(t->_ghostObject->getCollisionShape(), box->_collisionShape);
  EXPECT_EQ(t->_offset, box->getOffset());
  update(t);
  EXPECT_EQ(take(), (Heard{"crate:enter from volume", "volume:entityEnter:crate from volume"}));
  // World positions are entity units times 0.0254. The box from -30 to 70 has its centre at 20, so
  // the ghost stands at 20 * 0.0254 = 0.508.
  EXPECT_NEAR(t->_ghostObject->getWorldTransform().getOrigin().z(), box->getOffset().z * 0.0254f, 1e-6f);
  // The collider goes: the empty shape again, and the crate leaves.
  e->removeComponent(box);
  sub.flush();
  EXPECT_EQ(t->_ghostObject->getCollisionShape(), system->_emptyCollisionShape);
  update(t);
  EXPECT_EQ(take(), (Heard{"crate:exit from volume", "volume:entityExit:crate from volume"}));
}

TEST_F(TriggerTest, OnlyASolidTriggerStopsFallingBodies) {
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid);
    // The loop runs twice within one test, so the second pass must not meet the first pass's
    // trigger and crate.
    renewWorld();
    TriggerComponent* t = volume(kwVec3f(0, 0, 0), 100, solid);
    EXPECT_EQ((t->_ghostObject->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0, !solid);
    // The collision type keeps its default, unlike in body(), because this crate has to fall.
    auto* rb = RigidBodyComponent::instantiateFromPool(nullptr);
    Entity* crate = entity("crate", kwVec3f(0, 0, 80), 20, {rb});
    // 120 updates are two seconds. The crate starts at 80, so its box (80 to 100) is already
    // within the trigger: a solid one pushes it up until it rests at 100, any other lets it drop.
    for (int i = 0; i < 120; ++i) update(t);
    if (solid) {
      // Both boxes stand on their entities: the crate's bottom on the
      // trigger's top.
      EXPECT_NEAR(crate->getPosition(TES_WORLD).z, 100.0f, 2.0f);
    } else {
      EXPECT_LT(crate->getPosition(TES_WORLD).z, -100.0f);
    }
  }
}

TEST_F(TriggerTest, TheEditStateOnlyPlacesTheGhost) {
  TriggerComponent* t = volume();
  body("crate", kwVec3f(10, 0, 0));
  t->getEntity()->setPosition(kwVec3f(100, 0, 0), TES_WORLD);
  system->update(kStep, LES_Edit);
  // onUpdate is not called in this test: onSystemUpdate moves the ghost to its entity but neither
  // sends messages nor fills the list.
  t->onSystemUpdate(kStep);
  EXPECT_NEAR(t->_ghostObject->getWorldTransform().getOrigin().x(), 100 * 0.0254f, 1e-6f);
  EXPECT_EQ(take(), Heard{});
  EXPECT_EQ(t->_entitiesInTrigger->getCount(), 0);
}

// The ghost's offset (the collider's, 50 up: the box stands on the
// origin) turns and scales with its entity, as the box's shape does: at
// scale 0.5 turned a quarter about +Y the box's centre lies 25 units along
// +X of the entity's origin.
TEST_F(TriggerTest, TheGhostsOffsetScalesAndTurnsWithItsEntity) {
  auto* t = TriggerComponent::instantiateFromPool(nullptr);
  Entity* e = fresh();
  e->setPosition(kwVec3f(100, 0, 0), TES_WORLD);
  // Built by hand because entity() sets no scale, and the scale has to be there before the entity
  // joins.
  e->setScale(kwVec3f(0.5f, 0.5f, 0.5f), TES_WORLD);
  auto* box = own(BoxColliderComponent::instantiateFromPool(nullptr));
  box->_size = kwVec3f(100, 100, 100);
  e->addComponent(box);
  e->addComponent(own(t));
  sub.add(e);
  sub.flush();
  // The stored offset is unscaled: 50 although the entity's scale is 0.5. Scale and rotation come
  // in when the ghost is placed, which gives 50 * 0.5 = 25 below.
  ASSERT_EQ(t->_offset, kwVec3f(0, 0, 50));
  t->onSystemUpdate(kStep);
  const btVector3 at = t->_ghostObject->getWorldTransform().getOrigin() / 0.0254f;
  EXPECT_NEAR(at.x(), 100.0f, 1e-3f);
  EXPECT_NEAR(at.z(), 25.0f, 1e-3f);
  // Sine and cosine of 45 degrees: a quaternion holds half the angle, so these make a 90 degree
  // turn about Y.
  const float half = 0.70710678f;
  e->setOrientation(Math::kwQuaternionf(0.0f, half, 0.0f, half), TES_WORLD);
  t->onSystemUpdate(kStep);
  const btVector3 turned = t->_ghostObject->getWorldTransform().getOrigin() / 0.0254f;
  // The offset has moved from z into x, still 25 long. The absolute value accepts it on either
  // side of the entity.
  EXPECT_NEAR(std::fabs(turned.x() - 100.0f), 25.0f, 1e-3f);
  EXPECT_NEAR(turned.z(), 0.0f, 1e-3f);
}

TEST_F(TriggerTest, ADisabledTriggerLeavesTheWorldKeepsItsListsAndReadsItsColliderAgain) {
  TriggerComponent* t = volume();
  RigidBodyComponent* crate = body("crate", kwVec3f(10, 0, 0));
  update(t);
  take();
  const int before = objectsInWorld();
  setEnabled(t, false);
  EXPECT_FALSE(t->_isInPhysicsWorld);
  EXPECT_EQ(objectsInWorld(), before - 1);
  // The list survives being disabled. That is what lets the trigger report the exit once it is
  // back, without a second enter.
  EXPECT_EQ(t->_entitiesInTrigger->getCount(), 1);
  // Rebuilt while the trigger was out: its message did not reach it.
  auto* collider = static_cast<BoxColliderComponent*>(t->getComponent(ColliderComponent::getClassMetaSafe()));
  collider->_size = kwVec3f(300, 300, 300);
  collider->rebuild();
  // Moved while the trigger is out. The enlarged box ends at x = 150, so 1000 is outside it too.
  crate->getEntity()->setPosition(kwVec3f(1000, 0, 0), TES_WORLD);
  setEnabled(t, true);
  EXPECT_TRUE(t->_isInPhysicsWorld);
  EXPECT_EQ(objectsInWorld(), before);
  EXPECT_EQ(t->_ghostObject->getCollisionShape(), collider->_collisionShape);
  update(t);
  EXPECT_EQ(take(), (Heard{"crate:exit from volume", "volume:entityExit:crate from volume"}));
}

TEST_F(TriggerTest, ALoadedTriggerHasNoGhostAndTouchesNothing) {
  // Running is off only while the component is created. It is on again when the entity joins and
  // still no ghost appears, so creation decides this.
  setRunning(false);
  auto* t = TriggerComponent::instantiateFromPool(nullptr);
  setRunning(true);
  entity("volume", kwVec3f(0, 0, 0), 100, {t});
  EXPECT_EQ(t->_ghostObject, nullptr);
  EXPECT_FALSE(t->_isInPhysicsWorld);
  body("crate", kwVec3f(10, 0, 0));
  // The one object is the crate's body; the trigger adds none.
  EXPECT_EQ(objectsInWorld(), 1);
  // Updating, placing, disabling and enabling must all cope with a null ghost.
  update(t, 2);
  t->onSystemUpdate(kStep);
  setEnabled(t, false);
  setEnabled(t, true);
  EXPECT_EQ(take(), Heard{});
  EXPECT_EQ(objectsInWorld(), 1);
}

TEST_F(TriggerTest, ScriptsReadTheTriggerAndTheMessagesEntities) {
  Core::kwMetaObject* bindings = TriggerComponentBindings::getClassMetaSafe();
  EXPECT_EQ(DotNet::getScriptMeta(TriggerComponent::getClassMetaSafe()), bindings);
  EXPECT_EQ(nativeNames(bindings).size(), 12u);
  TriggerComponent* t = volume(kwVec3f(0, 0, 0), 100, true);
  EXPECT_TRUE(callNative(bindings, "get_AllowCollision_Internal", {objectSlot(t)}).result.getBool());
  expectNeutral(callNative(bindings, "get_AllowCollision_Internal", {objectSlot(nullptr)}), "null trigger");
  // Nothing is compared here; the call just has to return when given a null trigger.
  callNative(bindings, "onUpdateWrapped_Internal", {objectSlot(nullptr)});

  auto* enter = EntityEnterTriggerMessage::instantiateFromPool(nullptr);
  Core::kwMetaObject* meta = EntityEnterTriggerMessage::getClassMetaSafe();
  callNative(meta, "set_EnterEntity_Internal", {objectSlot(enter), objectSlot(t->getEntity())});
  EXPECT_EQ(callNative(meta, "get_EnterEntity_Internal", {objectSlot(enter)}).object(), t->getEntity());
  expectNeutral(callNative(meta, "get_EnterEntity_Internal", {objectSlot(nullptr)}), "null message");
  // Setting on a null message has to be harmless as well.
  callNative(meta, "set_EnterEntity_Internal", {objectSlot(nullptr), objectSlot(t->getEntity())});
  Core::kwObjectRelease(enter);
  auto* exit = EntityExitTriggerMessage::instantiateFromPool(nullptr);
  callNative(EntityExitTriggerMessage::getClassMetaSafe(), "set_ExitEntity_Internal",
             {objectSlot(exit), objectSlot(t->getEntity())});
  EXPECT_EQ(exit->_exitEntity, t->getEntity());
  Core::kwObjectRelease(exit);
  Core::kwMetaObject* list = CollisionObjectList::getClassMetaSafe();
  // Checked first because two nulls would compare equal in the next line. The class's meta object
  // is requested before that, ahead of reading the field.
  ASSERT_NE(CollisionObjectList::_dataMetaField, nullptr);
  EXPECT_EQ(list->getMetaFieldByName("_data"), CollisionObjectList::_dataMetaField);
}

}  // namespace

namespace {

TEST_F(TriggerTest, ABodyRebuiltInTheWorldIsFoundWhereItStandsBeforeTheWorldSteps) {
  TriggerComponent* t = volume();
  // The crate (85 to 105) stands inside the trigger (0 to 100, its box
  // lifted by half its size once the collider has built it). Then the
  // crate's collider is given an offset that lifts the body (125 to 145)
  // far above it, and the body is rebuilt in the world, as a collider's
  // message rebuilds it.
  RigidBodyComponent* rb = body("crate", kwVec3f(0, 0, 85));
  update(t);
  // Found at the first look: the trigger stood where its collider put it.
  EXPECT_EQ(take(), (Heard{"crate:enter from volume", "volume:entityEnter:crate from volume"}));
  auto* box = static_cast<BoxColliderComponent*>(rb->getComponent(ColliderComponent::getClassMetaSafe()));
  box->_offset = kwVec3f(0, 0, 40);
  // The entity stays at 85; only the body is lifted. Its centre becomes 85 + 10 (half the crate) +
  // 40 (the new offset) = 135.
  rb->updateBody();
  EXPECT_NEAR(rb->_rigidBody->getWorldTransform().getOrigin().z(), 135 * 0.0254f, 1e-4f);
  // The trigger's next look, before any step, finds it gone.
  t->onUpdate(kStep);
  EXPECT_EQ(take(), (Heard{"crate:exit from volume", "volume:entityExit:crate from volume"}));
}

}  // namespace
