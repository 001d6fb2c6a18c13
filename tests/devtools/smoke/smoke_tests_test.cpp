#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/text/report.h"
#include "devtools/debug/debug_tools.h"
#include "devtools/smoke/smoke_tests.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"
#include "tests/framework/memory/memory_fixture.h"
#include "tests/support/report_capture.h"

// An action that finishes after a set number of updates with a set result,
// recording its updates and reports.
class ScriptedAction : public SmokeTestAction {
  KW_CLASS(ScriptedAction, SmokeTestAction, KW_NO_FIELDS)
 public:
  int update() override { return ++updates >= updatesToFinish ? 1 : 0; }
  void printReport() override { ++reports; }
  int updatesToFinish = 1;
  int updates = 0;
  int reports = 0;
};
KW_REGISTER_CLASS(ScriptedAction, KW_NO_FIELDS)

namespace {

// Engine ticks that move only when the test says so (microseconds).
struct ManualTicks : Core::kwTickSource {
  uint64_t now = 1;
  uint64_t readTicks() override { return now; }
  uint64_t getTicksPerSecond() override { return 1000000; }
};

class SmokeTestsTest : public MemorySystemTest {
 protected:
  void SetUp() override {
    startCore();
    Core::kwSystemTime::initialize(&ticks);
  }
  void TearDown() override {
    for (Core::kwObject* object : made) Core::kwObjectRelease(object);
    made.clear();
    MemorySystemTest::TearDown();
    Core::kwSystemTime::initialize(nullptr);
  }
  template <class T>
  T* make() {
    T* object = static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
    made.push_back(object);
    return object;
  }
  ScriptedAction* action(int result, int updatesToFinish = 1, bool stopsOnFailure = false) {
    auto* a = make<ScriptedAction>();
    a->_result = result;
    a->updatesToFinish = updatesToFinish;
    a->_stopsOnFailure = stopsOnFailure;
    return a;
  }
  SmokeTest* test(std::vector<SmokeTestAction*> actions, const char* name = "t") {
    auto* t = make<SmokeTest>();
    t->_testName = Core::kwStringRef(name);
    for (SmokeTestAction* a : actions) t->_actions->append(a);
    return t;
  }
  // Updates until the test reports it has finished; the number of updates.
  static int updatesUntilFinished(SmokeTest* t) {
    int n = 1;
    while (!t->update() && n < 1000) ++n;
    return n;
  }

  ManualTicks ticks;
  std::vector<Core::kwObject*> made;
};

TEST_F(SmokeTestsTest, ATestFinishesInTheUpdateAfterItsLastActionAndCountsResults) {
  EXPECT_EQ(updatesUntilFinished(test({})), 1);  // no actions: at once, counts 0

  SmokeTest* three = test({action(kSmokeTestSuccess), action(kSmokeTestWarning), action(kSmokeTestFailure)});
  EXPECT_EQ(updatesUntilFinished(three), 4);
  EXPECT_EQ(three->_numSuccess, 1);
  EXPECT_EQ(three->_numWarning, 1);
  EXPECT_EQ(three->_numFailure, 1);

  // An action that keeps running holds its test.
  ScriptedAction* slow = action(kSmokeTestSuccess, 3);
  SmokeTest* held = test({slow});
  EXPECT_EQ(updatesUntilFinished(held), 4);
  EXPECT_EQ(slow->updates, 3);
}

TEST_F(SmokeTestsTest, AFailureThatStopsSkipsTheRestButEveryActionReports) {
  ScriptedAction* first = action(kSmokeTestFailure, 1, true);
  ScriptedAction* skipped = action(kSmokeTestSuccess);
  SmokeTest* t = test({first, skipped});
  EXPECT_TRUE(t->update());
  EXPECT_EQ(skipped->updates, 0);
  t->printReport();
  EXPECT_EQ(first->reports, 1);
  EXPECT_EQ(skipped->reports, 1);
  // A failure without the switch goes on with the next action.
  ScriptedAction* goesOn = action(kSmokeTestSuccess);
  SmokeTest* u = test({action(kSmokeTestFailure), goesOn});
  EXPECT_EQ(updatesUntilFinished(u), 3);
  EXPECT_EQ(goesOn->updates, 1);
}

TEST_F(SmokeTestsTest, TheManagerRunsOneTestAfterAnotherAndGivesTheExitCode) {
  auto* manager = make<SmokeTestManager>();
  EXPECT_FALSE(manager->isRunning());
  EXPECT_EQ(manager->getExitCode(), 0);  // no tests
  ScriptedAction* warning = action(kSmokeTestWarning);
  SmokeTest* first = test({warning}, "first");
  manager->addTest(first);
  manager->addTest(first);  // twice: the second run finds it finished
  ScriptedAction* later = action(kSmokeTestSuccess);
  manager->addTest(test({later}, "second"));
  EXPECT_TRUE(manager->isRunning());

  manager->update();  // the action finishes
  EXPECT_EQ(warning->reports, 0);
  manager->update();  // the test finishes: its report, and the next test is current
  EXPECT_EQ(warning->reports, 1);
  EXPECT_EQ(manager->_currentTest, 1);
  EXPECT_EQ(later->updates, 0);
  manager->update();  // the same test again: finished at once, reported again
  EXPECT_EQ(warning->reports, 2);
  EXPECT_EQ(warning->updates, 1);
  EXPECT_EQ(later->updates, 0);  // one test advances per frame
  manager->update();
  manager->update();
  EXPECT_FALSE(manager->isRunning());
  EXPECT_EQ(later->updates, 1);
  EXPECT_EQ(manager->getExitCode(), 0);  // warnings only

  later->_result = kSmokeTestFailure;
  later->_actionName = Core::kwStringRef("check");
  for (const char* text : {"[Failed] - Test: one.", "Missing unit test for Two"}) {
    later->_failureStrings->append(Core::kwStringRef(text));
  }
  manager->_tests->getAt(2)->_numFailure = 1;
  EXPECT_EQ(manager->getExitCode(), 1);
  int handed = -1;
  static int* sHanded = nullptr;
  sHanded = &handed;
  manager->_shutdownFunction = [](int status) { *sHanded = status; };
  {
    Core::kwReportCapture capture;
    manager->shutdown();
    const std::vector<Core::kwReportCapture::Report> reports = capture.reports();
    ASSERT_EQ(reports.size(), 3u) << "a failed run says which test failed, and what failed in it";
    EXPECT_NE(reports[0].text.find("Smoke tests failed: second (1 failure)"), std::string::npos) << reports[0].text;
    EXPECT_NE(reports[1].text.find("Smoke test second: the ScriptedAction \"check\" failed: [Failed] - Test: one."),
              std::string::npos)
        << reports[1].text;
    EXPECT_NE(reports[2].text.find("failed: Missing unit test for Two"), std::string::npos) << reports[2].text;
  }
  EXPECT_EQ(handed, 1);
}

TEST_F(SmokeTestsTest, AWaitFinishesOnceItsTimerIsPastTheTimeAndReportsIt) {
  auto* wait = make<SmokeTestWaitAction>();
  wait->_time = 0.5f;
  EXPECT_EQ(wait->update(), 0);  // starts the timer
  ticks.now += 500000;
  EXPECT_EQ(wait->update(), 0);  // 0.5 s is not later than 0.5 s
  ticks.now += 10000;
  EXPECT_EQ(wait->update(), 1);

  auto* none = make<SmokeTestWaitAction>();
  EXPECT_EQ(none->update(), 0);  // no time has passed yet
  ticks.now += 10000;
  EXPECT_EQ(none->update(), 1);
  Core::kwReportCapture capture;
  none->printReport();
  wait->printReport();
  const std::vector<std::string> lines = capture.logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0.000 second wait complete.\n");
  EXPECT_EQ(lines[1], "0.500 second wait complete.\n");
}

TEST_F(SmokeTestsTest, LevelAndModeActions) {
  Game::getInstance();
  LiveEditStateManager* liveEdit = LiveEditStateManager::getInstance();
  auto* run = make<ChangeModeSmokeTestAction>();
  run->_modeToChangeTo = LES_Run;
  auto* edit = make<ChangeModeSmokeTestAction>();
  EXPECT_EQ(edit->update(), 1);  // already editing: nothing changes
  EXPECT_EQ(liveEdit->getState(), LES_Edit);
  EXPECT_EQ(run->update(), 1);
  EXPECT_EQ(liveEdit->getState(), LES_Run);
  EXPECT_EQ(edit->update(), 1);
  EXPECT_EQ(liveEdit->getState(), LES_Edit);
  // The reset reaches the game: an entity added to a level, not loaded
  // with it, is gone.
  Level* level = Game::getInstance()->createLevel("resetLevel");
  ASSERT_NE(level, nullptr);
  SubLevel* sub = level->getSubLevel("resetLevel");
  ASSERT_NE(sub, nullptr);
  Entity* added = Entity::instantiateFromPool(nullptr);
  EXPECT_EQ(sub->addEntity(added), 0);
  Core::kwObjectRelease(added);
  auto entities = [&] {
    EntityList* all = level->getAllEntities();
    const int count = all != nullptr ? all->getCount() : -1;
    Core::kwObjectRelease(all);
    return count;
  };
  EXPECT_EQ(entities(), 1);
  auto* reset = make<ResetEntitiesSmokeTestAction>();
  EXPECT_EQ(reset->update(), 1);
  EXPECT_EQ(entities(), 0);
  EXPECT_EQ(Game::getInstance()->unloadLevel(level), 0);

  // No path, or a level that does not load: a failure, finished at once.
  Core::kwReportCapture capture;
  auto* unset = make<LoadLevelSmokeTestAction>();
  EXPECT_EQ(unset->update(), 1);
  EXPECT_EQ(unset->_result, kSmokeTestFailure);
  auto* missing = make<LoadLevelSmokeTestAction>();
  missing->_levelPath = Core::kwStringRef("levels:/missing/missing.kwz");
  EXPECT_EQ(missing->update(), 1);
  EXPECT_EQ(missing->_result, kSmokeTestFailure);
  EXPECT_EQ(Game::getInstance()->getLevel("levels:/missing/missing.kwz"), nullptr);
}

TEST_F(SmokeTestsTest, TheSubLevelSequenceWaitsAfterEveryStepAndEndsWithoutFailing) {
  Game::getInstance();
  auto* sequence = make<TestSubLevelsSmokeTestAction>();
  EXPECT_STREQ(sequence->_levelA.c_str(), "levels-shared:/TestSubLevelsA/TestSubLevelsA.kwx");
  EXPECT_FLOAT_EQ(sequence->_waitTime, 1.0f);
  sequence->_waitTime = 0.1f;
  Core::kwReportCapture capture;  // the levels are not there: their loads fail unnoticed
  // Frames of 0.5 s count as 0.05 s: every wait takes two updates.
  int updates = 0;
  int result = 0;
  while (result == 0 && updates < 200) {
    ticks.now += 500000;
    result = sequence->update();
    ++updates;
  }
  EXPECT_EQ(result, 1);
  // The start and its wait, then six steps of one update, each followed by
  // a wait of two.
  EXPECT_EQ(updates, 1 + 2 + 6 * 3);
  EXPECT_EQ(sequence->_state, TestSubLevelsSmokeTestAction::kDone);
  EXPECT_EQ(sequence->_result, kSmokeTestSuccess);
  EXPECT_EQ(sequence->update(), 1);  // done stays done
  EXPECT_EQ(LiveEditStateManager::getInstance()->getState(), LES_Edit);
}

TEST_F(SmokeTestsTest, TimesCompareAcrossTheWrap) {
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  EXPECT_TRUE(SmokeTime::isLater(2.0f, 1.0f));
  EXPECT_FALSE(SmokeTime::isLater(1.0f, 2.0f));
  EXPECT_TRUE(SmokeTime::isLater(1.0f, period - 1.0f));  // wrapped
  EXPECT_TRUE(SmokeTime::hasReached(1.0f, 1.0f));
  EXPECT_FLOAT_EQ(SmokeTime::addStep(period - 0.25f, 0.5f), 0.25f);
}

// Run-time state read from a damaged smoke file: a position outside the
// action list, waits that are not times or never end, a wait stored after
// its start and a frame clock that does not run. Each is reported and
// brought into range, and every test then finishes in a bounded number of
// frames.
TEST_F(SmokeTestsTest, StoredRunStateIsBroughtIntoRangeAndEveryTestFinishes) {
  SmokeTest::getClassMetaSafe();
  SmokeTestWaitAction::getClassMetaSafe();
  TestSubLevelsSmokeTestAction::getClassMetaSafe();
  Game::getInstance();
  static std::string text =
      "<kwx>\n"
      "<object refname=\"t\" type=\"SmokeTest\" root=\"true\">\n"
      "<var name=\"_testName\" value=\"t\"/><var name=\"_currentAction\" value=\"-7\"/>\n"
      "<var name=\"_actions\" ref=\"this.actions\"/>\n"
      "</object>\n"
      "<object refname=\"actions\" type=\"SmokeTestActionList\" count=\"6\">\n"
      "<listitem ref=\"this.nan\"/><listitem ref=\"this.negative\"/><listitem ref=\"this.endless\"/>\n"
      "<listitem ref=\"this.started\"/><listitem ref=\"this.huge\"/><listitem ref=\"this.sub\"/>\n"
      "</object>\n"
      "<object refname=\"nan\" type=\"SmokeTestWaitAction\"><var name=\"_time\" value=\"nan\"/></object>\n"
      "<object refname=\"negative\" type=\"SmokeTestWaitAction\"><var name=\"_time\" value=\"-5\"/></object>\n"
      "<object refname=\"endless\" type=\"SmokeTestWaitAction\"><var name=\"_time\" value=\"inf\"/></object>\n"
      "<object refname=\"started\" root=\"true\" type=\"SmokeTestWaitAction\">\n"
      "<var name=\"_time\" value=\"0.1\"/><var name=\"_firstUpdate\" value=\"false\"/>\n"
      "</object>\n"
      "<object refname=\"huge\" root=\"true\" type=\"SmokeTestWaitAction\"><var name=\"_time\" value=\"1e30\"/></object>\n"
      "<object refname=\"sub\" root=\"true\" type=\"TestSubLevelsSmokeTestAction\">\n"
      "<var name=\"_waitTime\" value=\"-1\"/><var name=\"_timeElapsed\" value=\"nan\"/>\n"
      "<var name=\"_frameTime\" ref=\"this.clock\"/>\n"
      "</object>\n"
      "<object refname=\"clock\" type=\"kwFrameTime\">\n"
      "<var name=\"_active\" value=\"false\"/><var name=\"_scale\" value=\"-2\"/>\n"
      "</object>\n"
      "</kwx>\n";
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/damaged_smoke.kwx", text.data(),
                                                               static_cast<uint32_t>(text.size()), true),
            0);
  Core::kwReportCapture capture;
  Core::kwObjectDirectory* directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  ASSERT_EQ(directory->load("ram:/damaged_smoke.kwx", Core::kBlocking, nullptr), 0);
  auto* t = dynamic_cast<SmokeTest*>(directory->getObjectByName("t"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->_currentAction, 0);
  EXPECT_GE(capture.count(Core::kWarning), 7);
  auto* started = dynamic_cast<SmokeTestWaitAction*>(directory->getObjectByName("started"));
  ASSERT_NE(started, nullptr);
  EXPECT_TRUE(started->_firstUpdate);
  auto* huge = dynamic_cast<SmokeTestWaitAction*>(directory->getObjectByName("huge"));
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->_time, SmokeTestWaitAction::kMaximumWait);
  huge->_time = 0.25f;  // the hour-long bound itself is not waited out here
  auto* sub = dynamic_cast<TestSubLevelsSmokeTestAction*>(directory->getObjectByName("sub"));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->_waitTime, 0.0f);
  EXPECT_TRUE(sub->_frameTime->_active);
  EXPECT_EQ(sub->_frameTime->_scale, 1.0f);

  auto* manager = make<SmokeTestManager>();
  manager->addTest(t);
  int frames = 0;
  while (manager->isRunning() && frames < 1000) {
    ticks.now += 100000;
    manager->update();
    ++frames;
  }
  EXPECT_FALSE(manager->isRunning());
  EXPECT_LT(frames, 1000);
  EXPECT_EQ(t->_currentAction, 6);
  Core::kwObjectRelease(directory);
}

// A run that ends before its tests have: status 1 and the names of the
// tests that did not finish.
TEST_F(SmokeTestsTest, TestsThatDidNotFinishFailTheRun) {
  auto* manager = make<SmokeTestManager>();
  manager->addTest(test({action(kSmokeTestSuccess, 5)}, "slow"));
  manager->addTest(test({action(kSmokeTestSuccess)}, "later"));
  manager->update();
  Core::kwReportCapture capture;
  EXPECT_EQ(manager->reportUnfinished(), 1);
  EXPECT_EQ(manager->getExitCode(), 1);
  const std::vector<std::string> lines = capture.logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Smoke tests not finished: slow, later\n");
  for (int i = 0; i < 10; ++i) manager->update();
  EXPECT_EQ(manager->reportUnfinished(), 0);
  EXPECT_EQ(manager->getExitCode(), 0);
}

using SmokeTestsDeathTest = SmokeTestsTest;

TEST_F(SmokeTestsDeathTest, AnErrorWhileTheManagerRunsEndsTheProcessWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto* manager = make<SmokeTestManager>();
  manager->initialize();
  EXPECT_EQ(Core::kwGetReportCallback(), &SmokeTestManager::reportCallback);
  EXPECT_EQ(SmokeTestManager::reportCallback(Core::kWarning, "a warning\n"), 0);
  EXPECT_EXIT(Core::kwReportError("the level did not load"), ::testing::ExitedWithCode(1), "");
}

}  // namespace
