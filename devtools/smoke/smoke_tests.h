#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/text/string_ref.h"
#include "core/utils/frame_time.h"
#include "framework/localization/localization.h"
#include "framework/registration/framework_enums.h"
#include "core/object/meta/attributes.h"

// Smoke tests: the automated checks of a development build. A launch that
// names tests with -st loads them from "smoke:/smoke.kwz" and
// "smoke-shared:/pyrewell_smoke.kwz", runs them one after another, one step
// per frame, prints their reports and quits with 1 when any action failed
// (0 otherwise). While the manager runs, every report within the notify
// level is printed and an error ends the process at once with status 1.
//
// Here: the manager, the test and the wait, load-level, change-mode,
// reset-entities and sub-level actions. The profile, golden-image and
// level-test actions with their validators are devtools/tests/
// level_test_actions.h, the unit tests and their actions devtools/tests/
// unit_tests.h, the script-defined bases devtools/tests/
// script_test_classes.h. Main thread only.

// The outcome of an action (SmokeTestResult).
enum : int { kSmokeTestSuccess = 0, kSmokeTestWarning = 1, kSmokeTestFailure = 2 };

// One step of a smoke test.
#define KW_FIELDS_SmokeTestAction(F)                                                                    \
  F(_actionName, Core::kwStringMetaField)                                                               \
  F(_stopsOnFailure, Core::kwBoolMetaField)                                                             \
  F(_result, Core::kwEnumMetaField, Core::kwEnumOf{&getSmokeTestResultMetaEnum})                        \
  F(_failureStrings, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>(), Core::kwConstruct())

class SmokeTestAction : public Core::kwObject {
  KW_CLASS(SmokeTestAction, Core::kwObject, KW_FIELDS_SmokeTestAction)
 public:
  // One step; 1 when the action has finished, 0 to be called again next
  // frame.
  virtual int update() = 0;
  // Once per frame before the frame is drawn, while the action is current.
  virtual void render() {}
  // The action's report lines.
  virtual void printReport() {}
  // A stored result that is no SmokeTestResult is reported (it counts
  // nowhere).
  void onFileLoaded() override;

  Core::kwStringRef _actionName;
  bool _stopsOnFailure = false;
  int32_t _result = kSmokeTestSuccess;
  Core::kwStringRefList* _failureStrings = nullptr;  // counted
};

class SmokeTestActionList : public Core::kwTObjectList<SmokeTestAction> {
  KW_CLASS_VIA(SmokeTestActionList, Core::kwObjectList, Core::kwTObjectList<SmokeTestAction>, KW_NO_FIELDS)
 public:
  explicit SmokeTestActionList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<SmokeTestAction>(pool) {}
};

// One named test: its actions run in list order.
#define KW_FIELDS_SmokeTest(F)                                                                          \
  F(_testName, Core::kwStringMetaField,                                                                 \
    Core::kwFieldAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})         \
  F(_actions, Core::kwObjectRefMetaField, Core::kwRefersTo<SmokeTestActionList>(), Core::kwConstruct()) \
  F(_currentAction, Core::kwIntMetaField)                                                               \
  F(_numSuccess, Core::kwIntMetaField)                                                                  \
  F(_numWarning, Core::kwIntMetaField)                                                                  \
  F(_numFailure, Core::kwIntMetaField)

class SmokeTest : public Core::kwObject {
  KW_CLASS(SmokeTest, Core::kwObject, KW_FIELDS_SmokeTest)
 public:
  virtual void initialize() {}
  virtual void deinitialize() {}
  // Runs the current action once; true when the test has finished (all
  // actions done, or a failure of an action that stops on failure).
  virtual bool update();
  // The report of every action, skipped ones included.
  virtual void printReport();
  void render();
  // A test read from a file starts at its first action when the stored
  // position is not one of its actions (reported).
  void onFileLoaded() override;
  // Whether every action has run (or a failure stopped the test).
  bool isFinished() const;

  Core::kwStringRef _testName;
  SmokeTestActionList* _actions = nullptr;  // counted
  int _currentAction = 0;
  int _numSuccess = 0;
  int _numWarning = 0;
  int _numFailure = 0;
};

class SmokeTestList : public Core::kwTObjectList<SmokeTest> {
  KW_CLASS_VIA(SmokeTestList, Core::kwObjectList, Core::kwTObjectList<SmokeTest>, KW_NO_FIELDS)
 public:
  explicit SmokeTestList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<SmokeTest>(pool) {}
};

// Runs the queued tests, one step per frame.
#define KW_FIELDS_SmokeTestManager(F)                                                                 \
  F(_tests, Core::kwObjectRefMetaField, Core::kwRefersTo<SmokeTestList>(), Core::kwConstruct())       \
  F(_currentTest, Core::kwIntMetaField)

class SmokeTestManager : public Core::kwObject {
  KW_CLASS(SmokeTestManager, Core::kwObject, KW_FIELDS_SmokeTestManager)
 public:
  using ShutdownFunction = void (*)(int status);

  // Releasing the manager deinitialises its tests.
  void userRelease() override;

  // Appends the test (one more reference) and initialises it.
  void addTest(SmokeTest* test);
  bool isRunning() const;
  virtual void update();
  virtual void render();
  // Installs reportCallback as the engine's report callback.
  virtual void initialize();
  virtual void deinitialize();
  // Ends the process with getExitCode (no exit handlers), or hands the
  // status to the shutdown function when one is set.
  virtual void shutdown();
  // 1 when a test recorded a failure or a queued test has not finished,
  // else 0 (warnings never count).
  virtual int getExitCode() const;
  // Reports the names of the queued tests that have not finished (the run
  // ended early); 0 when every test finished.
  int reportUnfinished() const;
  // Reports (as warnings) the tests that recorded failures, with their
  // counts, then each failed action by kind and name with its failure
  // texts (at most kFailureLinesPerAction, then how many more), so that a
  // failed run says what failed; 0 when none did.
  int reportFailed() const;
  static constexpr int kFailureLinesPerAction = 100;

  // Prints the report; an error (or internal error) ends the process with
  // status 1, or asks to break when a debugger is attached.
  static int reportCallback(int severity, const char* text);

  SmokeTestList* _tests = nullptr;  // counted
  int _currentTest = 0;
  ShutdownFunction _shutdownFunction = nullptr;  // not reflected (a function)

 private:
  static void reportFailedActions(const SmokeTest* test);
};

// Waits _time seconds from its first update. A wait read from a file that
// is not a time (negative, NaN or infinite) waits 0 seconds, a longer one
// than kMaximumWait waits kMaximumWait, and a stored run-time state starts
// afresh (each reported).
#define KW_FIELDS_SmokeTestWaitAction(F)                                                              \
  F(_time, Core::kwFloatMetaField)                                                                    \
  F(_timer, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwTimer>(), Core::kwConstruct())       \
  F(_firstUpdate, Core::kwBoolMetaField, Core::kwDefault(true))

class SmokeTestWaitAction : public SmokeTestAction {
  KW_CLASS(SmokeTestWaitAction, SmokeTestAction, KW_FIELDS_SmokeTestWaitAction)
 public:
  static constexpr float kMaximumWait = 3600.0f;
  int update() override;
  void printReport() override;
  void onFileLoaded() override;

  float _time = 0.0f;
  Core::kwTimer* _timer = nullptr;  // counted
  bool _firstUpdate = true;
};

// Loads and unloads a level in one update; a missing path or a level that
// does not load is a failure.
#define KW_FIELDS_LoadLevelSmokeTestAction(F) F(_levelPath, Core::kwStringMetaField)

class LoadLevelSmokeTestAction : public SmokeTestAction {
  KW_CLASS(LoadLevelSmokeTestAction, SmokeTestAction, KW_FIELDS_LoadLevelSmokeTestAction)
 public:
  int update() override;

  Core::kwStringRef _levelPath;
};

// Switches between edit and run state.
#define KW_FIELDS_ChangeModeSmokeTestAction(F) \
  F(_modeToChangeTo, Core::kwEnumMetaField, Core::kwEnumOf{&getELiveEditStateMetaEnum})

class ChangeModeSmokeTestAction : public SmokeTestAction {
  KW_CLASS(ChangeModeSmokeTestAction, SmokeTestAction, KW_FIELDS_ChangeModeSmokeTestAction)
 public:
  int update() override;

  int32_t _modeToChangeTo = 0;  // LES_Edit
};

// Resets the entities to their loaded state.
class ResetEntitiesSmokeTestAction : public SmokeTestAction {
  KW_CLASS(ResetEntitiesSmokeTestAction, SmokeTestAction, KW_NO_FIELDS)
 public:
  int update() override;
};

// A level, a run, a sub-level loaded and unloaded into it, back to edit and
// the level unloaded, with a wait after each step (the EState sequence).
// Loads that fail go unnoticed. Read from a file, the wait, the elapsed
// time and the frame clock are brought into range (a clock that does not
// run, or runs backwards, would never end a wait; each reported).
#define KW_FIELDS_TestSubLevelsSmokeTestAction(F)                                                              \
  F(_frameTime, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwFrameTime>(), Core::kwConstruct())       \
  F(_timeElapsed, Core::kwFloatMetaField)                                                                      \
  F(_waitTime, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                                  \
  F(_state, Core::kwEnumMetaField, Core::kwEnumOf{&getEStateMetaEnum})                                         \
  F(_levelA, Core::kwStringMetaField, Core::kwDefault("levels-shared:/TestSubLevelsA/TestSubLevelsA.kwx"))     \
  F(_levelB, Core::kwStringMetaField, Core::kwDefault("levels-shared:/TestSubLevelsB/TestSubLevelsB.kwx"))

class TestSubLevelsSmokeTestAction : public SmokeTestAction {
  KW_CLASS(TestSubLevelsSmokeTestAction, SmokeTestAction, KW_FIELDS_TestSubLevelsSmokeTestAction)
 public:
  enum State : int {
    kStart,
    kWaitStart,
    kLoadA,
    kWaitLoadA,
    kChangeToRun,
    kWaitChangeToRun,
    kLoadB,
    kWaitLoadB,
    kUnloadB,
    kWaitUnloadB,
    kChangeToEdit,
    kWaitChangeToEdit,
    kUnloadLevel,
    kWaitUnloadLevel,
    kDone
  };
  int update() override;
  // A state outside the sequence (a damaged file) is reported and the
  // action fails, finished.
  void onFileLoaded() override;

  Utils::kwFrameTime* _frameTime = nullptr;  // counted
  float _timeElapsed = 0.0f;
  float _waitTime = 1.0f;
  int32_t _state = kStart;
  Core::kwStringRef _levelA;
  Core::kwStringRef _levelB;

 private:
  void failUnknownState();
};

namespace SmokeTime {
// Engine times wrap at the duration period P (H = P / 2): a is later than b
// when a > b and a - b < H, or a <= b and b - a > H; a has reached b when
// they are within 5e-7 or a is later.
bool isLater(float a, float b);
bool hasReached(float a, float b);
// a + step, less the period once the sum reaches it.
float addStep(float a, float step);
// Ends the process at once with the status: no exit handlers run, but the
// output is flushed and a coverage build writes its counters.
[[noreturn]] void endProcess(int status);
// A time read from a file brought into [0, maximum]: NaN and negative
// values read 0; a change is reported under the owner's and field's names.
float boundedSeconds(float value, float maximum, const char* owner, const char* field);
// A frame clock read from a file that does not run forwards (inactive, a
// scale or bounds that are not numbers) starts afresh (reported).
void restartStoppedClock(Utils::kwFrameTime* clock, const char* owner);
}  // namespace SmokeTime

// The run/edit switches of the actions: run enters run state unless the
// game runs already, edit returns to edit state when it runs, and
// resetEntities puts the entities back to their loaded state.
namespace SmokeLiveEdit {
void setRunState();
void setEditState();
void resetEntities();
}  // namespace SmokeLiveEdit

// A registered class with no fields or operations of its own.
class SmokeTestHelper : public Core::kwObject {
  KW_CLASS(SmokeTestHelper, Core::kwObject, KW_NO_FIELDS)
};
