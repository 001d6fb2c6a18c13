#include <gtest/gtest.h>

#include "core/runtime/platform/system_time.h"
#include "devtools/debug/debug_tools.h"
#include "devtools/smoke/smoke_tests.h"
#include "core/runtime/settings/registry.h"
#include "framework/entity/entity.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"
#include "tests/framework/systems/systems_fixture.h"

using namespace Core;
KW_REGISTER_CLASS(TestBuildInfo, KW_FIELDS_TestBuildInfo)
KW_REGISTER_CLASS(TestSmokeTest, KW_NO_FIELDS)

namespace {

struct SteppedTicks : Core::kwTickSource {
  uint64_t now = 1;
  uint64_t readTicks() override { return now; }
  uint64_t getTicksPerSecond() override { return 1000000; }
};

// The engine systems' set-up with the game running.
class SubLevelsActionTest : public SystemsTest {
 protected:
  void SetUp() override {
    Core::kwSystemTime::initialize(&ticks);
    SystemsTest::SetUp();
    Core::kwRegistry::getCurrent()->setBool("Pyrewell/@isRunning", true);
    game = Game::getInstance();
    game->initialize();
    ASSERT_EQ(systems->setFileRoots(), 0);
  }
  void TearDown() override {
    game->deinitialize();
    SystemsTest::TearDown();
    Core::kwSystemTime::initialize(nullptr);
  }
  SteppedTicks ticks;
  Game* game = nullptr;
};

// The sequence over real files: level A loads, sub-level B loads into it
// while the game runs, then both go again and the game is back in edit.
TEST_F(SubLevelsActionTest, LevelAAndSubLevelBComeAndGoInOrder) {
  addObjectFile("ram:/data/levels/a/a.kwz", "<object refname=\"inA\" type=\"Entity\" root=\"true\"/>\n");
  addObjectFile("ram:/data/levels/b/b.kwz", "<object refname=\"inB\" type=\"Entity\" root=\"true\"/>\n");
  auto* action = static_cast<TestSubLevelsSmokeTestAction*>(
      TestSubLevelsSmokeTestAction::getClassMetaSafe()->createInstance(nullptr));
  action->_levelA = Core::kwStringRef("levels:/a/a.kwx");  // loaded as .kwz
  action->_levelB = Core::kwStringRef("levels:/b/b.kwz");
  action->_waitTime = 0.05f;
  LiveEditStateManager* liveEdit = LiveEditStateManager::getInstance();
  std::vector<std::string> seen;
  int result = 0;
  for (int i = 0; i < 100 && result == 0; ++i) {
    ticks.now += 50000;
    result = action->update();
    Level* a = game->getLevel("levels:/a/a.kwx");
    std::string state = a == nullptr ? "-" : (a->getSubLevel("levels:/b/b.kwz") != nullptr ? "AB" : "A");
    state += liveEdit->getState() == LES_Run ? " run" : " edit";
    if (seen.empty() || seen.back() != state) seen.push_back(state);
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"- edit", "A edit", "A run", "AB run", "A run", "A edit", "- edit"}));
  EXPECT_EQ(action->_result, kSmokeTestSuccess);
  Core::kwObjectRelease(action);
}

}  // namespace
