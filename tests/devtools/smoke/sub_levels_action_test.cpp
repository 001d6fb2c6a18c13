/*
 * Steps TestSubLevelsSmokeTestAction by hand and checks what the game holds after every update.
 * The fixture puts a hand-driven clock under the engine before the systems start, so waits pass
 * only as fast as a test moves the ticks. One test runs the whole sequence over two small level
 * files and records each change of state; the other sends an action through a saver and a loader
 * to see how a stored state is taken. Update returns 0 while there is more to do and 1 once the
 * action has finished.
 */
#include <gtest/gtest.h>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/runtime/platform/system_time.h"
#include "devtools/debug/debug_tools.h"
#include "devtools/smoke/smoke_tests.h"
#include "core/runtime/settings/registry.h"
#include "framework/entity/entity.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"
#include "tests/framework/systems/systems_fixture.h"
#include "tests/support/report_capture.h"

using namespace Core;
KW_REGISTER_CLASS(TestBuildInfo, KW_FIELDS_TestBuildInfo)
KW_REGISTER_CLASS(TestSmokeTest, KW_NO_FIELDS)

namespace {

// Ticks are microseconds, as a second has 1000000 of them, and time stands still until a test
// changes now.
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
    // The clock is a member of the fixture, so it is replaced here before the fixture is
    // destroyed.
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
  // A hundred steps of 0.05 s bound the loop, so an action that never finishes fails the check on
  // result and does not hang.
  for (int i = 0; i < 100 && result == 0; ++i) {
    ticks.now += 50000;
    result = action->update();
    // The level is found under the path the action was given, .kwx, though the file on disk is a
    // .kwz.
    Level* a = game->getLevel("levels:/a/a.kwx");
    std::string state = a == nullptr ? "-" : (a->getSubLevel("levels:/b/b.kwz") != nullptr ? "AB" : "A");
    state += liveEdit->getState() == LES_Run ? " run" : " edit";
    // Only changes are kept: "A edit", "A edit", "A run" is stored as two entries, so the number
    // of updates spent in a state does not matter.
    if (seen.empty() || seen.back() != state) seen.push_back(state);
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"- edit", "A edit", "A run", "AB run", "A run", "A edit", "- edit"}));
  EXPECT_EQ(action->_result, kSmokeTestSuccess);
  Core::kwObjectRelease(action);
}

// A stored state that is no step of the sequence (a damaged file) is
// reported at load, and the action finishes at once as a failure.
TEST_F(SubLevelsActionTest, AStoredStateOutsideTheSequenceIsReportedAndFails) {
  Core::kwObjectDirectory* out = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  auto* stored = static_cast<TestSubLevelsSmokeTestAction*>(
      TestSubLevelsSmokeTestAction::getClassMetaSafe()->createInstance(nullptr));
  stored->_actionName = Core::kwStringRef("odd");
  stored->_state = 99;
  out->addObject(stored, nullptr, "odd");
  // The directory is written after this release, so it has to hold the object by a reference of
  // its own.
  Core::kwObjectRelease(stored);
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
  ASSERT_NE(saver, nullptr);
  ASSERT_EQ(saver->write(out, "ram:/data/smoke/odd.kwz", nullptr), 0);
  Core::kwObjectRelease(out);

  // The capture begins after the save, so the count below covers the load and what follows it.
  Core::kwReportCapture capture;
  Core::kwObjectDirectory* in = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  ASSERT_EQ(in->load("ram:/data/smoke/odd.kwz", Core::kBlocking, nullptr), 0);
  ASSERT_EQ(in->getObjectCount(), 1);
  // Borrowed from the directory: it is not released here and must not be used after the directory
  // goes.
  auto* action = static_cast<TestSubLevelsSmokeTestAction*>(in->getObject(0));
  EXPECT_EQ(capture.count(Core::kWarning), 1);
  EXPECT_TRUE(capture.reports().size() == 1 &&
              capture.reports()[0].text.find("holds the state 99") != std::string::npos);
  EXPECT_EQ(action->update(), 1);
  EXPECT_EQ(action->_result, kSmokeTestFailure);
  EXPECT_EQ(game->getLevel(action->_levelA.c_str()), nullptr) << "no step ran";
  Core::kwObjectRelease(in);
}

}  // namespace
