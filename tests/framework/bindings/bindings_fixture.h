#pragma once

#include "tests/framework/level/game_tree_fixture.h"

// The game tree's set-up with a level "hub", for calling the natives of the
// game tree and its systems. The level systems are not traced.
class BindingsTest : public GameTreeTest {
 protected:
  void SetUp() override {
    GameTreeTest::SetUp();
    GameSystem::_trace = nullptr;
    level = game->createLevel("hub");
    sub = level != nullptr ? level->getDefaultSubLevel() : nullptr;
  }

  Level* level = nullptr;
  SubLevel* sub = nullptr;
};
