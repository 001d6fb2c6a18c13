#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/platform/device_kind.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/settings/registry.h"
#include "devtools/debug/debug_tools.h"
#include "devtools/smoke/smoke_tests.h"
#include "devtools/tests/level_test_actions.h"
#include "devtools/tests/script_test_classes.h"
#include "devtools/tests/unit_tests.h"
#include "framework/callbacks/script_messages.h"
#include "script/bindings/statistic_bindings.h"
#include "framework/app/device_system.h"
#include "framework/app/project.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "script/vm/script_meta_object.h"
#include "tests/framework/systems/systems_fixture.h"
#include "tests/support/report_capture.h"

using namespace Core;
KW_REGISTER_CLASS(TestBuildInfo, KW_FIELDS_TestBuildInfo)
KW_REGISTER_CLASS(TestSmokeTest, KW_NO_FIELDS)

// A validator that answers set results and records the levels it saw.
class SetValidator : public TestLevelValidator {
  KW_CLASS(SetValidator, TestLevelValidator, KW_NO_FIELDS)
 public:
  int preRunValidate(Level* level) override {
    preLevel = level;
    return pre;
  }
  int postRunValidate(Level* level) override {
    postLevel = level;
    return post;
  }
  // Returned unchanged, so a test chooses what the action has to merge.
  int pre = 0;
  int post = 0;
  // Plain pointers without a reference. The level is unloaded by the time they are compared, so
  // they may be compared but not followed.
  Level* preLevel = nullptr;
  Level* postLevel = nullptr;
};
KW_REGISTER_CLASS(SetValidator, KW_NO_FIELDS)

// A unit test with a pass and a failure per run.
class HalfUnitTest : public UnitTest {
  KW_CLASS(HalfUnitTest, UnitTest, KW_NO_FIELDS)
 public:
  void runTests() override {
    check(Core::kwStringRef("passes"), true);
    check(Core::kwStringRef("fails"), false);
  }
};
KW_REGISTER_CLASS(HalfUnitTest, KW_NO_FIELDS)

namespace {

// Puts value into a counted field.
template <class T>
void hold(T*& field, T* value) {
  // The new value gains its reference before the old one loses its own; the other way round,
  // storing the value the field already holds could destroy it.
  Core::kwObjectAddRef(value);
  Core::kwObjectRelease(field);
  field = value;
}

// Ticks count microseconds: adding 500000 to now moves the time on by half a second.
struct SteppedTicks : Core::kwTickSource {
  uint64_t now = 1;
  uint64_t readTicks() override { return now; }
  uint64_t getTicksPerSecond() override { return 1000000; }
};

// Gives each test a running game, file roots for the levels and a list that owns the objects it
// makes.
class SmokeActionsTest : public SystemsTest {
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
    // The objects go first, while the game and the systems they may refer to are still up.
    for (Core::kwObject* object : made) Core::kwObjectRelease(object);
    made.clear();
    game->deinitialize();
    SystemsTest::TearDown();
    Core::kwSystemTime::initialize(nullptr);
  }
  template <class T>
  T* make() {
    // The reference from createInstance belongs to made, so a test must not release the object
    // itself. The cast is unchecked, and T has to be a registered class that is not abstract,
    // since createInstance gives null for an abstract one.
    T* object = static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
    made.push_back(object);
    return object;
  }
  // A level file of one entity at levels:/one/one.kwz.
  void addLevel() { addObjectFile("ram:/data/levels/one/one.kwz", "<object refname=\"e\" type=\"Entity\" root=\"true\"/>\n"); }

  SteppedTicks ticks;
  Game* game = nullptr;
  // Holds one reference to each object until TearDown.
  std::vector<Core::kwObject*> made;
};

// ---- Profile ----

TEST_F(SmokeActionsTest, ProfileTagsFollowTheDeviceAndTheOutputTag) {
  struct Case {
    const char* outputTag;
    int device;
    const char* tag;
  };
  // The parts are joined by underscores and an output tag that is null or empty adds neither text
  // nor underscore. Device 99 matches no known kind and becomes "Unknown", so "nightly" gives
  // "nightly_Unknown_Final".
  const Case cases[] = {
      {nullptr, Core::KW_CORE_DEVICE_IPAD2, "iPad2_Final"},
      {"", Core::KW_CORE_DEVICE_IPAD2, "iPad2_Final"},
      {"sample", Core::KW_CORE_DEVICE_DESKTOP, "sample_PC_Final"},
      {"nightly", 99, "nightly_Unknown_Final"},
      {nullptr, Core::KW_CORE_DEVICE_QUERNSIMULATOR, "iOS_Simulator_Final"},
      {nullptr, Core::KW_CORE_DEVICE_IPAD3, "iPad3_Final"},
  };
  for (const Case& c : cases) {
    char tag[64];
    SmokeTestProfileAction::makeTag(c.outputTag != nullptr ? Core::kwStringRef(c.outputTag) : Core::kwStringRef(),
                                    c.device, tag);
    EXPECT_STREQ(tag, c.tag);
  }
  // The buffer takes 63 characters and the terminator. A tag of 100 characters fills it alone, so
  // the device and "_Final" are cut off and nothing is written past the end.
  char tag[64];
  const std::string longTag(100, 'x');
  SmokeTestProfileAction::makeTag(Core::kwStringRef(longTag.c_str()), Core::KW_CORE_DEVICE_DESKTOP, tag);
  EXPECT_EQ(std::string(tag), std::string(63, 'x'));
}

TEST_F(SmokeActionsTest, ProfileRunsTheLevelThenPrintsSevenLines) {
  Core::kwStatisticContext* statistics = Core::kwStatisticContext::getInstance();
  const int sound = statistics->getHandle("Pyrewell/SoundSystem", true, "Main");
  // The statistic counts 262144 to the second, so 65536 is added here; the report prints it in
  // milliseconds, as 250.000000.
  statistics->add(sound, 262144 / 4);  // a quarter second

  Core::kwReportCapture capture;
  // An action without a level path ends on its first update with a warning, while a path that
  // leads to no file is a failure. Neither prints any statistics.
  auto* unset = make<SmokeTestProfileAction>();
  EXPECT_EQ(unset->update(), 1);
  EXPECT_EQ(unset->_result, kSmokeTestWarning);
  auto* missing = make<SmokeTestProfileAction>();
  missing->_levelPath = Core::kwStringRef("levels:/missing/missing.kwz");
  EXPECT_EQ(missing->update(), 1);
  EXPECT_EQ(missing->_result, kSmokeTestFailure);
  EXPECT_TRUE(capture.logLines().empty());

  addLevel();
  auto* profile = make<SmokeTestProfileAction>();
  profile->_levelPath = Core::kwStringRef("levels:/one/one.kwz");
  profile->_time = 0.5f;
  profile->_outputTag = Core::kwStringRef("t");
  // The first update both loads the level and puts the game into run state; the time is measured
  // from here.
  EXPECT_EQ(profile->update(), 0);
  EXPECT_NE(game->getLevel("levels:/one/one.kwz"), nullptr);
  EXPECT_EQ(LiveEditStateManager::getInstance()->getState(), LES_Run);
  ticks.now += 500000;
  EXPECT_EQ(profile->update(), 0);  // 0.5 s is not later than 0.5 s
  // Now 0.501 s have passed, which is later than the limit. This one update prints the lines,
  // unloads the level and returns the game to edit state.
  ticks.now += 1000;
  EXPECT_EQ(profile->update(), 1);
  EXPECT_EQ(profile->_result, kSmokeTestSuccess);
  EXPECT_EQ(game->getLevel("levels:/one/one.kwz"), nullptr);
  EXPECT_EQ(LiveEditStateManager::getInstance()->getState(), LES_Edit);
  char device[64];
  // The device part is taken from the machine the test runs on, so the expected lines hold on any
  // of them.
  SmokeTestProfileAction::makeTag(Core::kwStringRef("t"), DeviceSystem::getDeviceKind(), device);
  const std::string tag = device;
  // The whole list is compared, so the order of the seven lines counts as well as their text. Only
  // the sound statistic was given a value above.
  const std::vector<std::string> expected = {
      "DrawTime_" + tag + "=0.000000\n",   "FrameTime_" + tag + "=0.000000\n",   "RenderTime_" + tag + "=0.000000\n",
      "CodeUpdateTime_" + tag + "=0.000000\n", "DotNetUpdateTime_" + tag + "=0.000000\n",
      "PhysicsTime_" + tag + "=0.000000\n", "SoundTime_" + tag + "=250.000000\n"};
  EXPECT_EQ(capture.logLines(), expected);
}

// ---- Level test ----

TEST_F(SmokeActionsTest, ValidatorResultsMerge) {
  struct Case {
    int pre;
    int post;
    int result;
  };
  // The worse result stays whichever comes first: 1 then 2 is a failure, and so is 2 then 1. The
  // values 7 and -1 are no known results and leave the success as it was.
  const Case cases[] = {{1, 2, kSmokeTestFailure}, {1, 1, kSmokeTestWarning}, {2, 1, kSmokeTestFailure},
                        {0, 0, kSmokeTestSuccess}, {7, -1, kSmokeTestSuccess}};
  for (const Case& c : cases) {
    auto* action = make<TestLevelSmokeTestAction>();
    action->mergeResult(c.pre);
    action->mergeResult(c.post);
    EXPECT_EQ(action->_result, c.result) << c.pre << " then " << c.post;
  }
}

TEST_F(SmokeActionsTest, ALevelTestSpendsItsTimesInEditAndRunStateAndChecksTheLevel) {
  addLevel();
  auto* action = make<TestLevelSmokeTestAction>();
  auto* validator = make<SetValidator>();
  // Only the check before the run answers with a warning; the one after it keeps 0. The warning
  // expected at the end therefore shows that a later, better answer does not wipe out an earlier
  // one.
  validator->pre = kSmokeTestWarning;
  hold(action->_validator, static_cast<TestLevelValidator*>(validator));
  action->_levelPath = Core::kwStringRef("levels:/one/one.kwz");
  EXPECT_FLOAT_EQ(action->_timeInEditMode, 2.0f);
  EXPECT_FLOAT_EQ(action->_timeInRunMode, 5.0f);
  LiveEditStateManager* liveEdit = LiveEditStateManager::getInstance();
  // The reset at the end of the run time reaches the level: an entity
  // added to it in run state, not loaded with it, is gone.
  auto entities = [&] {
    // Gives -1 when the level is not loaded, which no real count can equal. The list from
    // getAllEntities comes with a reference that is released once the count is read.
    Level* level = game->getLevel("levels:/one/one.kwz");
    EntityList* all = level != nullptr ? level->getAllEntities() : nullptr;
    const int count = all != nullptr ? all->getCount() : -1;
    Core::kwObjectRelease(all);
    return count;
  };
  int loaded = -1;
  int afterReset = -1;
  // Frames of a second count as 0.05 s each.
  int editUpdates = 0;
  int runUpdates = 0;
  int result = 0;
  int updates = 0;
  // At 0.05 s an update, 2 s of edit and 5 s of run need about 140 updates, so 1000 is a limit
  // reached only if the action hangs.
  while (result == 0 && updates < 1000) {
    ticks.now += 1000000;
    // Both phases are read before the update, so an update is counted in the phase it started in,
    // even if it completes that phase.
    const bool editing = !action->_completedEditModeTest;
    const bool running = !editing && !action->_completedRunModeTest;
    // True once, at the start of the run phase, because loaded is no longer negative afterwards.
    // The count is taken before the extra entity goes in.
    if (running && loaded < 0) {
      loaded = entities();
      Entity* added = Entity::instantiateFromPool(nullptr);
      EXPECT_EQ(game->getLevel("levels:/one/one.kwz")->addEntity(added), 0);
      // The level keeps the entity by its own reference, as the count on the next line shows.
      Core::kwObjectRelease(added);
      EXPECT_EQ(entities(), loaded + 1);
    }
    result = action->update();
    ++updates;
    // Read right after the update that completes the run phase: the reset has happened by then,
    // but the level is still loaded. Later it would be gone and the count would be -1.
    if (running && action->_completedRunModeTest) afterReset = entities();
    if (editing) {
      ++editUpdates;
    } else if (!action->_completedRunModeTest || result == 0) {
      // Counts the updates begun after the edit phase, leaving out the one that finishes the
      // action.
      ++runUpdates;
    }
  }
  EXPECT_EQ(result, 1);
  // The least number of frames that fill each phase: 2.0 / 0.05 = 40 in edit and 5.0 / 0.05 = 100
  // in run.
  EXPECT_GE(editUpdates, 40);
  EXPECT_GE(runUpdates, 100);
  // Both checks must have been given the same level, and the next line rules out that both were
  // given none.
  EXPECT_EQ(validator->preLevel, validator->postLevel);
  EXPECT_NE(validator->preLevel, nullptr);
  EXPECT_EQ(action->_result, kSmokeTestWarning);
  EXPECT_EQ(liveEdit->getState(), LES_Edit);
  EXPECT_GE(loaded, 1);
  // The entity added in run state made the count loaded + 1; being back at loaded shows that the
  // reset removed it and kept what came from the file.
  EXPECT_EQ(afterReset, loaded);
  EXPECT_EQ(game->getLevel("levels:/one/one.kwz"), nullptr);

  Core::kwReportCapture capture;
  auto* unset = make<TestLevelSmokeTestAction>();
  EXPECT_EQ(unset->update(), 1);
  EXPECT_EQ(unset->_result, kSmokeTestWarning);
  auto* missing = make<TestLevelSmokeTestAction>();
  missing->_levelPath = Core::kwStringRef("levels:/missing/missing.kwz");
  EXPECT_EQ(missing->update(), 1);
  EXPECT_EQ(missing->_result, kSmokeTestFailure);
}

TEST_F(SmokeActionsTest, GoldenImageFinishesAtOnceWithItsLoadedResult) {
  auto* golden = make<GoldenImageSmokeTestAction>();
  EXPECT_STREQ(golden->_goldenPath.c_str(), "smoke:/smoke.png");
  EXPECT_STREQ(golden->_renderer.c_str(), "mobile");
  EXPECT_EQ(golden->_frameLimit, 60);
  EXPECT_EQ(golden->_differenceThreshold, 1000);
  // A warning is set so that an update which wrote its own result would be noticed.
  golden->_result = kSmokeTestWarning;
  EXPECT_EQ(golden->update(), 1);
  EXPECT_EQ(golden->_result, kSmokeTestWarning);
}

// Times read from a file are bounded as the wait's are, and a stored
// run-time state starts afresh: a NaN run time would never end the run.
TEST_F(SmokeActionsTest, StoredTimesAndStatesAreBroughtIntoRange) {
  Core::kwReportCapture capture;
  auto* level = make<TestLevelSmokeTestAction>();
  // The fields are set as a file could have left them, and onFileLoaded is then called by hand. A
  // negative time and a NaN both become 0.
  level->_timeInEditMode = -3.0f;
  level->_timeInRunMode = std::nanf("");
  // These belong to a run in progress. Kept from a file, they would have the action start as if
  // its level were loaded and its run phase over.
  level->_loaded = true;
  level->_completedRunModeTest = true;
  level->_timeElapsed = 1e30f;
  level->_frameTime->_active = false;
  level->onFileLoaded();
  EXPECT_EQ(level->_timeInEditMode, 0.0f);
  EXPECT_EQ(level->_timeInRunMode, 0.0f);
  EXPECT_FALSE(level->_loaded);
  EXPECT_FALSE(level->_completedRunModeTest);
  EXPECT_EQ(level->_timeElapsed, 0.0f);
  EXPECT_TRUE(level->_frameTime->_active);
  auto* profile = make<SmokeTestProfileAction>();
  // Too long a time is cut to the longest wait and not set to 0.
  profile->_time = 1e9f;
  profile->_firstUpdate = false;
  profile->onFileLoaded();
  EXPECT_EQ(profile->_time, SmokeTestWaitAction::kMaximumWait);
  EXPECT_TRUE(profile->_firstUpdate);
  auto* unit = make<UnitTestSmokeTestAction>();
  // Neither 7 nor 9 is a known result. The first decides what a failing unit test counts as, so it
  // falls back to a failure; the second is left alone.
  unit->_testFailureResult = 7;
  unit->_result = 9;
  unit->onFileLoaded();
  EXPECT_EQ(unit->_testFailureResult, kSmokeTestFailure);
  EXPECT_EQ(unit->_result, 9);  // counts nowhere, as the run would count it
  // Nine fields are changed above: six through the level action, two on the profile action and one
  // on the unit test action.
  EXPECT_GE(capture.count(Core::kWarning), 9);

  // A NaN run time set in code ends the run phase at once.
  addLevel();
  auto* endless = make<TestLevelSmokeTestAction>();
  endless->_levelPath = Core::kwStringRef("levels:/one/one.kwz");
  // onFileLoaded is not called here, so the NaN reaches update itself. A comparison with NaN is
  // false, so a phase that waited for the elapsed time to exceed it would go on forever.
  endless->_timeInEditMode = std::nanf("");
  endless->_timeInRunMode = std::nanf("");
  // The clock is not moved in this loop, so the phases have to end without any time passing.
  int updates = 0;
  while (endless->update() == 0 && updates < 100) ++updates;
  EXPECT_LT(updates, 100);
}

// ---- Unit tests ----

TEST_F(SmokeActionsTest, ChecksCountAndKeepOnlyFailureMessages) {
  // A passing check only raises a counter; a failing one also stores a message. A name that is not
  // set is written as "(null)".
  auto* test = make<UnitTest>();
  test->check(Core::kwStringRef("Global level"), true);
  EXPECT_EQ(test->_successes, 1u);
  EXPECT_EQ(test->_failureStrings->getCount(), 0);
  test->check(Core::kwStringRef("Global level"), false);
  test->check(Core::kwStringRef(), false);
  test->check(Core::kwStringRef(std::string(300, 'n').c_str()), false);
  EXPECT_EQ(test->_failures, 3u);
  ASSERT_EQ(test->_failureStrings->getCount(), 3);
  EXPECT_STREQ((*test->_failureStrings)[0].c_str(), "[Failed] - Test: Global level.");
  EXPECT_STREQ((*test->_failureStrings)[1].c_str(), "[Failed] - Test: (null).");
  // The text before the name has 17 characters, so with the 300 of the name and the full stop the
  // message would have 318; it is cut to 255.
  EXPECT_EQ(std::strlen((*test->_failureStrings)[2].c_str()), 255u);
}

TEST_F(SmokeActionsTest, TheUnitTestActionTakesItsTestsFailuresAndCountersAddUp) {
  // An action with no test to run counts as a failure, not as an empty success.
  auto* none = make<UnitTestSmokeTestAction>();
  EXPECT_EQ(none->update(), 1);
  EXPECT_EQ(none->_result, kSmokeTestFailure);

  auto* half = make<HalfUnitTest>();
  auto* action = make<UnitTestSmokeTestAction>();
  hold(action->_test, static_cast<UnitTest*>(half));
  // Sets what a failing test counts as for this action. The second action below keeps its default,
  // and the same failure makes it a failure.
  action->_testFailureResult = kSmokeTestWarning;
  EXPECT_EQ(action->update(), 1);
  EXPECT_EQ(action->_result, kSmokeTestWarning);
  ASSERT_EQ(action->_failureStrings->getCount(), 1);
  EXPECT_STREQ((*action->_failureStrings)[0].c_str(), "[Failed] - Test: fails.");
  auto* again = make<UnitTestSmokeTestAction>();
  // The same test object is run a second time and is not reset in between, so its counters go from
  // one to two passes and from one to two failures.
  hold(again->_test, static_cast<UnitTest*>(half));
  EXPECT_EQ(again->update(), 1);
  EXPECT_EQ(again->_result, kSmokeTestFailure);
  EXPECT_EQ(half->_successes, 2u);
  EXPECT_EQ(half->_failures, 2u);
  EXPECT_EQ(again->_failureStrings->getCount(), 2);  // the test's messages of both runs
}

// Without project data the three project checks fail and the three that
// depend on them are not made.
TEST_F(SmokeActionsTest, GlobalDataChecksTheProjectAndTheGlobalLevel) {
  auto* bare = make<GlobalDataUnitTest>();
  bare->runTests();
  std::vector<std::string> failures;
  for (int i = 0; i < bare->_failureStrings->getCount(); ++i) failures.push_back((*bare->_failureStrings)[i].c_str());
  // Whether a "Global" level exists depends on how the game was set up, so its message is expected
  // only when there is none. The messages are listed in the order the checks are made.
  const bool hasGlobal = game->getLevel("Global") != nullptr;
  std::vector<std::string> expected;
  if (!hasGlobal) expected.push_back("[Failed] - Test: Global level.");
  expected.push_back("[Failed] - Test: Project EntityTagManager.");
  expected.push_back("[Failed] - Test: Project PyrewellSettings.");
  expected.push_back("[Failed] - Test: Physics filters.");
  // The exact list holds only while there is no project data, so it is compared only then.
  if (Project::findInstance() == nullptr || Project::findInstance()->_projectData == nullptr) {
    EXPECT_EQ(failures, expected);
  }

  auto* data = make<ProjectData>();
  Project::getInstance()->setProjectData(data);
  auto* settings = Project::getInstance()->getPyrewellSettings();
  ASSERT_NE(settings, nullptr);
  struct Case {
    Math::kwVec3f forward;
    Math::kwVec3f up;
    bool passes;
  };
  // The axes are compared as whole vectors: (1, 0, 1) and (0, 0, 1) share their z and still pass,
  // and only equal ones fail.
  const Case cases[] = {{{0, 1, 0}, {0, 0, 1}, true}, {{0, 0, 1}, {0, 0, 1}, false}, {{1, 0, 1}, {0, 0, 1}, true}};
  for (const Case& c : cases) {
    settings->_forwardAxis = c.forward;
    settings->_upAxis = c.up;
    // A new test for each case, as messages pile up in a test and an earlier failure would be
    // found again.
    auto* test = make<GlobalDataUnitTest>();
    test->runTests();
    bool axesFailed = false;
    // Searches for the one message about the axes, since other checks may fail here for reasons of
    // their own.
    for (int i = 0; i < test->_failureStrings->getCount(); ++i) {
      axesFailed |= std::string((*test->_failureStrings)[i].c_str()) == "[Failed] - Test: Forward axis != up axis.";
    }
    EXPECT_EQ(axesFailed, !c.passes);
  }
  // The project is shared through getInstance, so it is cleared before another test can find this
  // data in it.
  Project::getInstance()->deinitialize();
}

TEST_F(SmokeActionsTest, BenchmarkTablesHaveTheirHeaderAndRows) {
  Core::kwReportCapture capture;
  auto* benchmark = make<EntityBenchmarkUnitTest>();
  benchmark->runSubLevelTest(0, 500, 250);
  const std::vector<std::string> lines = capture.logLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "-- BEGIN SUBLEVEL TEST --\n");
  // One column for the entity count and ten for times, each 20 characters wide, and the line
  // break: 221 characters.
  EXPECT_EQ(lines[1].size(), 11u * 20u + 1u);
  EXPECT_EQ(lines[1].substr(0, 20), std::string(12, ' ') + "Entities");
  EXPECT_EQ(lines[2].substr(0, 20), std::string(19, ' ') + "0");
  // The last five columns are times per entity. With no entities there is nothing to divide by,
  // and they have to read 0.00, not a NaN or an infinity. Column 5 starts at character 20 + 5 * 20
  // = 120.
  for (int column = 5; column < 10; ++column) {
    EXPECT_EQ(lines[2].substr(20 + column * 20, 20), std::string(16, ' ') + "0.00") << column;
  }
  EXPECT_EQ(lines[3].substr(0, 20), std::string(17, ' ') + "250");
  EXPECT_EQ(lines[5], "-- END SUBLEVEL TEST --\n\n");
  EXPECT_EQ(benchmark->_failures, 0u);
  // The test works in a level of its own named "Benchmark" and must not leave it behind.
  EXPECT_EQ(game->getLevel("Benchmark"), nullptr);

  // Without the script component class the entity table is skipped.
  capture.clear();
  // A skipped table prints one line that names the missing class, with no header or rows.
  benchmark->runEntityTest(0, 500, 250);
  ASSERT_EQ(capture.logLines().size(), 1u);
  EXPECT_NE(capture.logLines()[0].find("Scripts.TestEntityManagementComponent"), std::string::npos);
  // With a level "Benchmark" loaded both are skipped.
  capture.clear();
  // A level of that name that is already there belongs to someone else, so the benchmark has to
  // refuse and not reuse or unload it.
  game->createLevel("Benchmark");
  benchmark->runSubLevelTest(0, 500, 250);
  ASSERT_EQ(capture.logLines().size(), 1u);
  EXPECT_NE(capture.logLines()[0].find("\"Benchmark\" is loaded"), std::string::npos);
  game->unloadLevel("Benchmark");

  const float zero[5] = {0, 0, 0, 0, 0};
  // Times in seconds. The first five columns show them in milliseconds, the last five in
  // microseconds per entity: 0.001 s over 10 entities gives 1.00 and 100.00.
  const float some[5] = {0.001f, 0.002f, 0.003f, 0.004f, 0.005f};
  capture.clear();
  // A row of zero entities goes through the same code; only its being printed is checked here, as
  // its text is checked above.
  EntityBenchmarkUnitTest::printRow(0, zero);
  EntityBenchmarkUnitTest::printRow(10, some);
  char row[512];
  std::snprintf(row, sizeof(row), "%20d%20.2f%20.2f%20.2f%20.2f%20.2f%20.2f%20.2f%20.2f%20.2f%20.2f\n", 10, 1.0, 2.0,
                3.0, 4.0, 5.0, 100.0, 200.0, 300.0, 400.0, 500.0);
  ASSERT_EQ(capture.logLines().size(), 2u);
  EXPECT_EQ(capture.logLines()[1], row);
}

// The classes the API action asks a unit test of.
TEST_F(SmokeActionsTest, TheApiActionSkipsClassesThatNeedNoUnitTest) {
  EXPECT_FALSE(ApiSmokeTestAction::needsUnitTest(nullptr));
  EXPECT_FALSE(ApiSmokeTestAction::needsUnitTest(HalfUnitTest::getClassMetaSafe()));  // bound to no script
  EXPECT_FALSE(ApiSmokeTestAction::needsUnitTest(DotNetUnitTest::getClassMetaSafe()));  // a unit test, abstract
  struct Case {
    const char* name;
    bool skipped;
  };
  // WidgetListBindings and TransformComponentBindings are skipped for how they end and
  // Scripts.Widget for how it begins. ComponentBindingsHelper and MyScripts.Widget hold the same
  // words elsewhere and are not skipped.
  const Case cases[] = {{"Widget", false},
                        {"WidgetListBindings", true},
                        {"WidgetListEnumerator", true},
                        {"TransformComponentBindings", true},
                        {"ComponentBindingsHelper", false},
                        {"Scripts.Widget", true},
                        {"MyScripts.Widget", false}};
  for (const Case& c : cases) EXPECT_EQ(ApiSmokeTestAction::skipsName(c.name), c.skipped) << c.name;
  // A script-bound class derived from Message, and the statistics class.
  EXPECT_FALSE(ApiSmokeTestAction::needsUnitTest(DotNetMessage::getClassMetaSafe()));
  EXPECT_FALSE(ApiSmokeTestAction::needsUnitTest(DotNet::kwDotNetStatistic::getClassMetaSafe()));
  // Something named as a unit test that is not one is not used.
  EXPECT_EQ(ApiSmokeTestAction::createUnitTest("SmokeTestHelper"), nullptr);
  UnitTest* half = ApiSmokeTestAction::createUnitTest("HalfUnitTest");
  ASSERT_NE(half, nullptr);
  // This object did not come from make, so its reference is given back here.
  Core::kwObjectRelease(half);
}

TEST_F(SmokeActionsTest, ScriptBasesDefaultToTheNativeBehaviour) {
  // Abstract: only script classes make objects of them.
  EXPECT_EQ(SmokeTestDotNetAction::getClassMetaSafe()->createInstance(nullptr), nullptr);
  // Made here all the same, an object of the native class itself finishes
  // at once and passes.
  auto makeNative = [this](Core::kwMetaObject* meta) {
    // Clears the abstract flag for a single createInstance and sets it again at once. The meta
    // object is shared by the whole program, so a flag left cleared would let later code create
    // the class and would fail the isAbstract checks below.
    meta->_properties &= static_cast<uint16_t>(~Core::kwMetaAbstract);
    Core::kwObject* object = meta->createInstance(nullptr);
    meta->_properties |= Core::kwMetaAbstract;
    made.push_back(object);
    return object;
  };
  auto* action = static_cast<SmokeTestDotNetAction*>(makeNative(SmokeTestDotNetAction::getClassMetaSafe()));
  ASSERT_NE(action, nullptr);
  // An object made from the native class reports that class itself, both through getMeta and in
  // its field, and not a script class.
  EXPECT_EQ(action->getMeta(), SmokeTestDotNetAction::getClassMetaSafe());
  EXPECT_EQ(action->_meta, SmokeTestDotNetAction::getClassMetaSafe());
  EXPECT_EQ(action->update(), 1);
  auto* validator =
      static_cast<DotNetTestLevelValidator*>(makeNative(DotNetTestLevelValidator::getClassMetaSafe()));
  ASSERT_NE(validator, nullptr);
  // The native versions answer without needing a level, so null is accepted here.
  EXPECT_EQ(validator->preRunValidate(nullptr), kSmokeTestSuccess);
  EXPECT_EQ(validator->postRunValidate(nullptr), kSmokeTestSuccess);
  auto* unitTest = static_cast<DotNetUnitTest*>(makeNative(DotNetUnitTest::getClassMetaSafe()));
  ASSERT_NE(unitTest, nullptr);
  unitTest->run();
  // The native test makes no checks at all, so neither counter moves.
  EXPECT_EQ(unitTest->_successes + unitTest->_failures, 0u);
  for (Core::kwMetaObject* meta :
       {DotNetSmokeTestAction::getClassMetaSafe(), SmokeTestDotNetAction::getClassMetaSafe(),
        DotNetUnitTest::getClassMetaSafe(), DotNetTestLevelValidator::getClassMetaSafe()}) {
    EXPECT_TRUE(meta->isAbstract()) << meta->getName().c_str();
    // The cast succeeds only if the class was registered with the script kind of meta object, not
    // the plain one.
    EXPECT_NE(dynamic_cast<DotNet::kwDotNetMetaObject*>(meta), nullptr);
  }
}

}  // namespace
