#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/component/transform_component.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/memory/core_startup.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/settings/registry.h"
#include "framework/entity/entity.h"
#include "scripting/component/dotnet_component.h"

// What the recording components did, in order: "<name>.<operation>" with
// the other component's name for the added / removed notices.
inline std::vector<std::string>& entityLog() {
  static std::vector<std::string> log;
  return log;
}

// A component that logs every call the entity makes on it, and can run an
// action from its initialise, update or removal notice.
class RecordingComponent : public Component {
  KW_CLASS(RecordingComponent, Component, KW_NO_FIELDS)
 public:
  std::string name = "?";
  void (*onInit)(RecordingComponent* self) = nullptr;

  // Out of line: an inlined assignment in a loop trips a false overlap
  // warning of the optimiser.
  [[gnu::noinline]] void setName(const char* text) { name = text; }
  [[gnu::noinline]] void log(const std::string& what) { entityLog().push_back(name + "." + what); }
  static std::string nameOf(Component* c);
  void onInitialize() override {
    log("init");
    if (onInit != nullptr) onInit(this);
  }
  void onPostInitialize() override { log("post"); }
  void onDeinitialize() override { log("deinit"); }
  void onEnabled() override { log("enabled"); }
  void onDisabled() override { log("disabled"); }
  void onComponentAdded(Component* c) override { log("added:" + nameOf(c)); }
  void onComponentRemoved(Component* c) override { log("removed:" + nameOf(c)); }
};

// A script component made natively (the script component class itself is
// abstract): the message tests give it a method table.
class TestScriptComponent : public DotNetComponent {
  KW_CLASS(TestScriptComponent, DotNetComponent, KW_NO_FIELDS)
 public:
  explicit TestScriptComponent(Core::kwMemoryPool* pool = nullptr) : DotNetComponent(pool) {}
};

// The game tree seen by the entity: a sub-level with its lists and a
// level with a query system that records its calls.
struct FakeLevel {
  bool hasCamera = false;
  bool hasQuery = false;
  bool queryActive = false;
  std::vector<std::string> queryCalls;
};

struct FakeSubLevel {
  FakeLevel* level = nullptr;
  std::vector<Entity*> toFlush;
  std::vector<Core::kwSmartPointer<Component>> toRemove;
  std::vector<Entity*> moved;

  SubLevel* self() { return reinterpret_cast<SubLevel*>(this); }
  static FakeSubLevel* of(SubLevel* s) { return reinterpret_cast<FakeSubLevel*>(s); }
  static FakeLevel* of(Level* l) { return reinterpret_cast<FakeLevel*>(l); }
  Level* levelPointer() { return reinterpret_cast<Level*>(level); }

  // Adds the entity as the sub-level does: joins, then flushes.
  void add(Entity* e) {
    e->onAddedToSubLevel(levelPointer(), self());
  }
  void flush() {
    std::vector<Entity*> entities;
    entities.swap(toFlush);
    for (Entity* e : entities) e->flushPendingComponents();
  }
};

inline void installFakeGameTree() {
  EntityGameTree& tree = EntityGameTree::get();
  tree.levelOf = [](SubLevel* s) { return FakeSubLevel::of(s)->levelPointer(); };
  tree.appendToFlush = [](SubLevel* s, Entity* e) {
    auto& list = FakeSubLevel::of(s)->toFlush;
    if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
  };
  tree.appendComponentToRemove = [](SubLevel* s, Component* c) { FakeSubLevel::of(s)->toRemove.emplace_back(c); };
  tree.appendMoved = [](SubLevel* s, Entity* e) {
    auto& list = FakeSubLevel::of(s)->moved;
    if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
  };
  tree.hasQuery = [](Level* l) { return FakeSubLevel::of(l)->hasQuery; };
  tree.queryActive = [](Level* l) { return FakeSubLevel::of(l)->queryActive; };
  tree.queryUpdateEntity = [](Level* l, Entity*, const Math::kwVec3f& mn, const Math::kwVec3f& mx) {
    FakeSubLevel::of(l)->queryCalls.push_back("update " + std::to_string(static_cast<int>(mn.x)) + " " +
                                              std::to_string(static_cast<int>(mx.x)));
  };
  tree.queryRemoveEntity = [](Level* l, Entity*) { FakeSubLevel::of(l)->queryCalls.push_back("remove"); };
  tree.worldToScreen = [](Level* l, const Math::kwVec3f& world, Math::kwVec3f& screen) {
    // A camera that looks along -z with one screen unit per world unit.
    screen = world;
    return FakeSubLevel::of(l)->hasCamera;
  };
  tree.isArchetypeNamespace = [](const char* ns) {
    std::string lower(ns);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "archetypes:/test";
  };
}

class EntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    installFakeGameTree();
    // Components made here are those of a running game (created).
    Core::kwRegistry::getCurrent()->setBool("Pyrewell/@isRunning", true);
    entityLog().clear();
  }
  void TearDown() override {
    EntityGameTree::get() = EntityGameTree();
    Core::kwCoreShutdown();
  }

  static void setRunning(bool running) {
    Core::kwRegistry::getCurrent()->setBool("Pyrewell/@isRunning", running);
  }

  static RecordingComponent* recording(const char* name) {
    RecordingComponent* c = RecordingComponent::instantiateFromPool(nullptr);
    c->setName(name);
    return c;
  }
};

// Entities and components made by a test, released after it, with a
// sub-level of a level.
class EntityLifeTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    sub.level = &level;
  }
  Entity* fresh() {
    Entity* e = Entity::instantiateFromPool(nullptr);
    entities.push_back(e);
    return e;
  }
  RecordingComponent* own(const char* name) {
    RecordingComponent* c = recording(name);
    held.emplace_back(c);
    Core::kwObjectRelease(c);
    return c;
  }
  void TearDown() override {
    sub.toRemove.clear();
    held.clear();
    for (Entity* e : entities) Core::kwObjectRelease(e);
    EntityTest::TearDown();
  }
  FakeLevel level;
  FakeSubLevel sub;
  std::vector<Entity*> entities;
  std::vector<Core::kwSmartPointer<Component>> held;
};
