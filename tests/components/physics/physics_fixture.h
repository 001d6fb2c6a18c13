#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>
#include <map>

#include "components/physics/bodies/physics_bodies.h"
#include "components/physics/world/bullet_memory.h"
#include "components/physics/world/collision_message.h"
#include "components/physics/world/physics_world.h"
#include "core/object/meta/meta_object.h"
#include "tests/framework/entity/entity_fixture.h"

// A physics system with its Bullet world over fake entities: each entity
// carries a listener that records the collision messages it hears, and a
// body component (a rigid body or a character) that Bullet objects name as
// their user pointer.

// Records "<entity>:<other entity>" for every collision message.
class CollisionListener : public Component {
  KW_CLASS(CollisionListener, Component, KW_NO_FIELDS)
 public:
  explicit CollisionListener(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  static std::vector<std::string>& heard() {
    static std::vector<std::string> log;
    return log;
  }
  // Runs when a message is heard (after it was recorded).
  static inline void (*onHeard)(CollisionListener* self, CollisionMessage* message) = nullptr;
  // The test's names of its entities.
  static std::map<const Entity*, std::string>& names() {
    static std::map<const Entity*, std::string> table;
    return table;
  }
  static std::string nameOf(const Entity* e) {
    auto found = names().find(e);
    return found != names().end() ? found->second : "?";
  }
};

// A rigid body component of a class derived from it: no body for contacts.
class DerivedRigidBody : public RigidBodyComponent {
  KW_CLASS(DerivedRigidBody, RigidBodyComponent, KW_NO_FIELDS)
 public:
  explicit DerivedRigidBody(Core::kwMemoryPool* pool = nullptr) : RigidBodyComponent(pool) {}
};

class PhysicsWorldTest : public EntityLifeTest {
 public:
  void SetUp() override {
    EntityLifeTest::SetUp();
    installBulletAllocator();
    setPhysicsWorldLayer(&getBulletPhysicsWorldLayer());
    // The stand-in level has no physics system of its own: body components
    // find the test's (none unless a test asks for it).
    current() = this;
    RigidBodyComponent::physicsOfLevel = [](Level*) -> PhysicsSystem* {
      return current() != nullptr && current()->bodiesJoinWorld ? current()->system : nullptr;
    };
    system = static_cast<PhysicsSystem*>(PhysicsSystem::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->_physicsWorld, nullptr);
    CollisionListener::heard().clear();
    CollisionListener::onHeard = nullptr;
    CollisionListener::names().clear();
  }
  void TearDown() override {
    // Entities leave the sub-level (their bodies the world) first.
    for (Entity* e : entities) e->onRemovedFromSubLevel(sub.levelPointer(), sub.self());
    dropWorld();
    RigidBodyComponent::physicsOfLevel = nullptr;
    current() = nullptr;
    setPhysicsWorldLayer(nullptr);
    CollisionListener::onHeard = nullptr;
    EntityLifeTest::TearDown();
  }
  // The bodies and the system go; a new system with an empty world comes.
  void renewWorld() {
    dropWorld();
    system = static_cast<PhysicsSystem*>(PhysicsSystem::getClassMetaSafe()->createInstance(nullptr));
    CollisionListener::heard().clear();
  }
  void dropWorld() {
    for (auto& b : bodies) {
      if (b.object != nullptr && b.inWorld) system->removeCollisionObject(b.object);
    }
    for (auto& b : bodies) {
      delete b.object;
      delete b.motion;
      delete b.shape;
    }
    bodies.clear();
    Core::kwObjectRelease(system);
    system = nullptr;
  }

  struct Body {
    btCollisionObject* object = nullptr;
    btMotionState* motion = nullptr;
    btCollisionShape* shape = nullptr;
    Component* component = nullptr;
    Entity* entity = nullptr;
    bool inWorld = true;
  };

  // An entity named `name` with a listener and the body component.
  Entity* entityWith(const char* name, Component* body) {
    Entity* e = fresh();
    CollisionListener::names()[e] = name;
    auto* listener = CollisionListener::instantiateFromPool(nullptr);
    held.emplace_back(listener);
    Core::kwObjectRelease(listener);
    held.emplace_back(body);
    Core::kwObjectRelease(body);
    e->addComponent(listener);
    e->addComponent(body);
    sub.add(e);
    sub.flush();
    return e;
  }

  // A rigid body (mass 0: static) of the shape at the physics position.
  Body& rigid(const char* name, btCollisionShape* shape, const btVector3& at, float mass,
              Component* component = nullptr) {
    if (component == nullptr) component = RigidBodyComponent::instantiateFromPool(nullptr);
    Body b;
    b.shape = shape;
    b.component = component;
    b.entity = entityWith(name, component);
    btTransform t;
    t.setIdentity();
    t.setOrigin(at);
    b.motion = new btDefaultMotionState(t);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, b.motion, shape, inertia);
    info.m_restitution = 0.0f;
    info.m_friction = 1.0f;
    auto* body = new btRigidBody(info);
    body->setUserPointer(component);
    b.object = body;
    system->addRigidBody(body, 1, -1);
    bodies.push_back(b);
    return bodies.back();
  }

  // A ghost (the character's collision object) of the shape.
  Body& ghost(const char* name, btCollisionShape* shape, const btVector3& at) {
    Component* component = CharacterControllerComponent::instantiateFromPool(nullptr);
    Body b;
    b.shape = shape;
    b.component = component;
    b.entity = entityWith(name, component);
    auto* object = new btPairCachingGhostObject();
    btTransform t;
    t.setIdentity();
    t.setOrigin(at);
    object->setWorldTransform(t);
    object->setCollisionShape(shape);
    object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
    object->setUserPointer(component);
    b.object = object;
    system->addCollisionObject(object, 1, -1);
    bodies.push_back(b);
    return bodies.back();
  }

  void run(int frames, float step = 1.0f / 60.0f, ELiveEditState state = LES_Run) {
    for (int i = 0; i < frames; ++i) system->update(step, state);
  }

  static PhysicsWorldTest*& current() {
    static PhysicsWorldTest* test = nullptr;
    return test;
  }
  FakeSubLevel& subLevel() { return sub; }
  bool bodiesJoinWorld = false;  // body components make their bodies in the test's world
  PhysicsSystem* system = nullptr;
  std::vector<Body> bodies;
};

// The rigid body a test body stands for.
inline btRigidBody* rigidOf(const PhysicsWorldTest::Body& b) { return static_cast<btRigidBody*>(b.object); }
