#pragma once

#include <string>
#include <vector>

#include "tests/framework/level/game_tree_fixture.h"

// The engine systems' set-up with the game running and a level "hub", for
// calling the natives of the game tree and its systems. The level systems
// are not traced.
class BindingsTest : public SystemsTest {
 protected:
  void SetUp() override {
    SystemsTest::SetUp();
    FrameComponent::getClassMetaSafe();
    Core::kwRegistry::getCurrent()->setBool("Pyrewell/@isRunning", true);
    game = Game::getInstance();
    game->initialize();
    treeLog().clear();
    GameSystem::_trace = nullptr;
    level = game->createLevel("hub");
    sub = level != nullptr ? level->getDefaultSubLevel() : nullptr;
  }
  void TearDown() override {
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

  Game* game = nullptr;
  Level* level = nullptr;
  SubLevel* sub = nullptr;
};
