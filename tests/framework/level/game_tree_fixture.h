#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "components/component/transform_component.h"
#include "components/input/input_services.h"
#include "core/io/objects/object_loader.h"
#include "core/runtime/settings/registry.h"
#include "framework/app/build_data.h"
#include "framework/entity/entity.h"
#include "framework/entity/tags/entity_tag.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"
#include "framework/systems/data_loading.h"
#include "framework/systems_level/level_systems.h"
#include "tests/framework/systems/systems_fixture.h"

// What the level systems and the frame components were told, in order.
inline std::vector<std::string>& treeLog() {
  static std::vector<std::string> log;
  return log;
}

inline std::string stepText(float step) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(step));
  return text;
}

inline void traceSystem(const GameSystem* system, const char* operation, float step) {
  // Appended piece by piece: chains of operator+ on temporaries draw a
  // false overlap warning from the optimiser.
  std::string line(system->getMeta()->getName().c_str());
  line.append(".").append(operation);
  if (std::strcmp(operation, "update") == 0) line.append(" ").append(stepText(step));
  if (auto* vfx = dynamic_cast<const VfxSystem*>(system)) line.append("(").append(vfx->_renderClass.c_str()).append(")");
  treeLog().push_back(line);
}

// A component that logs the calls the sub-level makes on it, and can act
// from its update.
class FrameComponent : public Component {
  KW_CLASS(FrameComponent, Component, KW_NO_FIELDS)
 public:
  explicit FrameComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  std::string name = "?";
  bool offScreen = false;
  void (*onUpdateAction)(FrameComponent* self) = nullptr;
  void (*onDeinitAction)(FrameComponent* self) = nullptr;

  void log(const std::string& what) { treeLog().push_back(name + "." + what); }
  void onRun() override { log("run"); }
  void onEdit() override { log("edit"); }
  void onStart() override { log("start"); }
  void onUpdate(float step) override {
    log("update " + stepText(step));
    if (onUpdateAction != nullptr) onUpdateAction(this);
  }
  void onSystemUpdate(float step) override { log("system " + stepText(step)); }
  void onScreenEnter() override { log("enter"); }
  void onScreenExit() override { log("exit"); }
  void onDeinitialize() override {
    log("deinit");
    if (onDeinitAction != nullptr) onDeinitAction(this);
  }
  void onPreAssetUpdate(const char*) override { log("pre"); }
  bool getUpdateOffScreen() const override { return offScreen; }
};

// The engine systems' test set-up with the game running and the level
// systems traced.
class GameTreeTest : public SystemsTest {
 protected:
  void SetUp() override {
    SystemsTest::SetUp();
    FrameComponent::getClassMetaSafe();
    Core::kwRegistry::getCurrent()->setBool("Pyrewell/@isRunning", true);
    game = Game::getInstance();
    game->initialize();
    treeLog().clear();
    GameSystem::_trace = &traceSystem;
  }
  void TearDown() override {
    GameSystem::_trace = nullptr;
    game->deinitialize();
    SystemsTest::TearDown();
  }

  // A new entity (one reference for the caller) with a frame component.
  Entity* entity(const char* name, FrameComponent** out = nullptr) {
    Entity* e = Entity::instantiateFromPool(nullptr);
    e->_name = Core::kwStringRef(name);
    FrameComponent* c = FrameComponent::instantiateFromPool(nullptr);
    c->name = name;
    e->addComponent(c);
    Core::kwObjectRelease(c);
    if (out != nullptr) *out = c;
    return e;
  }
  // The entity added to the sub-level, which holds it.
  Entity* live(SubLevel* s, const char* name, FrameComponent** out = nullptr) {
    Entity* e = entity(name, out);
    EXPECT_EQ(s->addEntity(e), 0);
    Core::kwObjectRelease(e);
    return e;
  }
  std::vector<std::string> takeLog() {
    std::vector<std::string> out;
    out.swap(treeLog());
    return out;
  }
  int count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : services.calls) n += c == call ? 1 : 0;
    return n;
  }

  Game* game = nullptr;
};
