/*
 * Runs queued smoke tests step by step and turns their results into reports and a process exit
 * status. Each manager update passes control to the current test, which updates its current
 * action; when that action finishes, its _result is added to the test's counters, and the exit
 * code and failure report are built from those. Objects read from a file pass through
 * onFileLoaded, which reports values that are out of range and mostly repairs them before the
 * first update. Waits compare times that wrap around, so they go through the SmokeTime helpers
 * rather than plain comparisons.
 */
#include "devtools/smoke/smoke_tests.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/runtime/platform/debugger_query.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/text/report.h"
#include "devtools/debug/debug_tools.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/localization/localization.h"

// Registered as abstract to match the pure virtual update(): only derived actions can be made.
KW_REGISTER_CLASS(SmokeTestAction, KW_FIELDS_SmokeTestAction, ::Core::kwAbstract{},
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
KW_REGISTER_CLASS(SmokeTestActionList, KW_NO_FIELDS, ::Core::kwHolds<SmokeTestAction>{})
KW_REGISTER_CLASS(SmokeTest, KW_FIELDS_SmokeTest)
KW_REGISTER_CLASS(SmokeTestList, KW_NO_FIELDS, ::Core::kwHolds<SmokeTest>{})
KW_REGISTER_CLASS(SmokeTestManager, KW_FIELDS_SmokeTestManager)
KW_REGISTER_CLASS(SmokeTestWaitAction, KW_FIELDS_SmokeTestWaitAction)
KW_REGISTER_CLASS(LoadLevelSmokeTestAction, KW_FIELDS_LoadLevelSmokeTestAction)
KW_REGISTER_CLASS(ChangeModeSmokeTestAction, KW_FIELDS_ChangeModeSmokeTestAction)
KW_REGISTER_CLASS(ResetEntitiesSmokeTestAction, KW_NO_FIELDS)
KW_REGISTER_CLASS(TestSubLevelsSmokeTestAction, KW_FIELDS_TestSubLevelsSmokeTestAction)
KW_REGISTER_CLASS(SmokeTestHelper, KW_NO_FIELDS)

namespace SmokeTime {

// With a period of 100, for example, isLater(3, 98) is true, since 98 - 3 = 95 is more than 50 and
// so 3 lies just past the wrap; isLater(98, 3) is false. Equal times are not later than each
// other.
bool isLater(float a, float b) {
  const float half = Core::kwTimeArithmetic::getHalfWrapPeriod();
  if (a > b) return a - b < half;
  return b - a > half;
}

// The tolerance also covers equality, which isLater rejects: a wait of 0 seconds is reached at
// elapsed time 0.
bool hasReached(float a, float b) { return std::fabs(a - b) < 5e-7f || isLater(a, b); }

// Subtracts the period once at most, so a must already lie below the period and step must not
// exceed it. With a period of 100, 99.5 + 1 gives 0.5.
float addStep(float a, float step) {
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  const float sum = a + step;
  return sum >= period ? sum - period : sum;
}

// With a maximum of 3600, -2 becomes 0 and 5000 becomes 3600. Infinity becomes 0, not the maximum,
// because the finite test comes first.
float boundedSeconds(float value, float maximum, const char* owner, const char* field) {
  float bounded = value;
  if (!std::isfinite(value) || value < 0.0f) {
    bounded = 0.0f;
  } else if (value > maximum) {
    bounded = maximum;
  }
  if (bounded != value || std::isnan(value)) {
    Core::kwReportWarning("Smoke test: %s '%s' holds %g seconds; %g seconds are used.", owner, field,
                          static_cast<double>(value), static_cast<double>(bounded));
  }
  return bounded;
}

void restartStoppedClock(Utils::kwFrameTime* clock, const char* owner) {
  if (clock == nullptr) return;
  // A clock that passes all these tests keeps its stored time; failing one of them resets the
  // whole clock.
  if (clock->_active && std::isfinite(clock->_scale) && clock->_scale > 0.0f && std::isfinite(clock->_minimumStep) &&
      clock->_minimumStep >= 0.0f && std::isfinite(clock->_seconds) && std::isfinite(clock->_lastUpdateTime)) {
    return;
  }
  Core::kwReportWarning("Smoke test: the %s's stored frame clock does not run forwards; it starts afresh.", owner);
  clock->_active = true;
  clock->_scale = 1.0f;
  clock->_minimumStep = 0.0f;
  clock->_seconds = 0.0f;
  clock->_secondsDelta = 0.0f;
  // Taken from the current time, so that no stored time stamp is carried into the restarted clock.
  clock->_lastUpdateTime = Core::kwTimer::getCurrentTime();
}

}  // namespace SmokeTime

// Coverage builds link the profile runtime, whose counters would be lost by
// an exit that runs no exit handlers: they are written first.
extern "C" void __gcov_dump(void) __attribute__((weak));

namespace SmokeTime {
void endProcess(int status) {
  // _Exit need not flush the C streams, so buffered output is written here, before the process
  // ends.
  std::fflush(nullptr);
  // The symbol is weak: its address is null when the profile runtime is not linked in, and calling
  // it then would crash.
  if (&__gcov_dump != nullptr) __gcov_dump();
  std::_Exit(status);
}
}  // namespace SmokeTime

namespace SmokeLiveEdit {

void setRunState() { LiveEditStateManager::getInstance()->setRunState(true); }
void setEditState() { LiveEditStateManager::getInstance()->setEditState(true); }
void resetEntities() { LiveEditStateManager::getInstance()->resetEntities(); }

}  // namespace SmokeLiveEdit

namespace {

using SmokeLiveEdit::setEditState;
using SmokeLiveEdit::setRunState;

Game* game() { return Game::getInstance(); }

const char* nameOf(const Core::kwStringRef& name) { return name.isEmpty() ? "" : name.c_str(); }

}  // namespace

// ---- SmokeTestAction ----

void SmokeTestAction::onFileLoaded() {
  Core::kwObject::onFileLoaded();
  // The value is reported but kept. A stored 7 that the action does not overwrite reaches the
  // default case in SmokeTest::update() and raises no counter.
  if (_result < kSmokeTestSuccess || _result > kSmokeTestFailure) {
    Core::kwReportWarning("Smoke test: action \"%s\" holds the result %d, which is none of success (0), warning (1) "
                          "or failure (2); it counts nowhere.",
                          nameOf(_actionName), static_cast<int>(_result));
  }
}

// ---- SmokeTest ----

bool SmokeTest::update() {
  const int count = _actions != nullptr ? _actions->getCount() : 0;
  if (_currentAction < 0) _currentAction = 0;
  // A test with no list or an empty one finishes on its first update.
  if (_currentAction >= count) return true;
  SmokeTestAction* action = _actions->getAt(_currentAction);
  // An empty slot uses up one update and counts as no result.
  if (action == nullptr) {
    ++_currentAction;
    return false;
  }
  // The result is read only once the action returns 1, so a failure set during an earlier step is
  // not counted until then.
  if (action->update() != 1) return false;
  switch (action->_result) {
    case kSmokeTestSuccess: ++_numSuccess; break;
    case kSmokeTestWarning: ++_numWarning; break;
    case kSmokeTestFailure: ++_numFailure; break;
    default: break;
  }
  // Moves on even when a failure stops the test, because isFinished() looks for that failure only
  // among the actions before _currentAction. After the last action this still returns false, and
  // the next call reports the end: two one-step actions take three updates.
  ++_currentAction;
  return action->_result == kSmokeTestFailure && action->_stopsOnFailure;
}

void SmokeTest::onFileLoaded() {
  Core::kwObject::onFileLoaded();
  const int count = _actions != nullptr ? _actions->getCount() : 0;
  // A position equal to the count is valid and means that all actions are done. With three
  // actions, 3 is kept while 4 and -1 go back to 0.
  if (_currentAction < 0 || _currentAction > count) {
    Core::kwReportWarning("Smoke test \"%s\": the stored action %d is not one of its %d actions; it starts at the first.",
                          nameOf(_testName), _currentAction, count);
    _currentAction = 0;
  }
}

// A stopped test has actions left, so the position alone does not show that it ended. If the
// second of five actions fails and stops the test, _currentAction is 2 and the loop finds the
// failure at index 1.
bool SmokeTest::isFinished() const {
  const int count = _actions != nullptr ? _actions->getCount() : 0;
  if (_currentAction >= count) return true;
  // A failure of an action that stops on failure ends the test.
  for (int i = 0; i < _currentAction && i < count; ++i) {
    const SmokeTestAction* action = _actions->getAt(i);
    if (action != nullptr && action->_result == kSmokeTestFailure && action->_stopsOnFailure) return true;
  }
  return false;
}

void SmokeTest::printReport() {
  if (_actions == nullptr) return;
  for (int i = 0; i < _actions->getCount(); ++i) {
    if (SmokeTestAction* action = _actions->getAt(i)) action->printReport();
  }
}

void SmokeTest::render() {
  // Drawing may come before an update has corrected a negative position, or after the last action,
  // so the range is checked here too.
  if (_actions == nullptr || _currentAction < 0 || _currentAction >= _actions->getCount()) return;
  if (SmokeTestAction* action = _actions->getAt(_currentAction)) action->render();
}

// ---- SmokeTestManager ----

void SmokeTestManager::userRelease() {
  // Runs before the base class release because it still needs the list and the tests in it.
  deinitialize();
  Core::kwObject::userRelease();
}

void SmokeTestManager::addTest(SmokeTest* test) {
  if (test == nullptr || _tests == nullptr) return;
  // Tests join at the end, so adding one after the last has finished makes isRunning() true again.
  // A test added twice is initialised twice.
  _tests->append(test);
  test->initialize();
}

bool SmokeTestManager::isRunning() const { return _tests != nullptr && _currentTest < _tests->getCount(); }

void SmokeTestManager::update() {
  // Corrected before isRunning() is asked, since that checks only the upper bound and would accept
  // -1.
  if (_currentTest < 0) _currentTest = 0;
  if (!isRunning()) return;
  SmokeTest* test = _tests->getAt(_currentTest);
  // An empty slot is passed over without a report. The following test gets its first step on the
  // next call, so one update never steps two tests.
  if (test == nullptr || test->update()) {
    if (test != nullptr) test->printReport();
    ++_currentTest;
  }
}

void SmokeTestManager::render() {
  if (_currentTest < 0 || !isRunning()) return;
  if (SmokeTest* test = _tests->getAt(_currentTest)) test->render();
}

void SmokeTestManager::initialize() { Core::kwSetReportCallback(&SmokeTestManager::reportCallback); }

void SmokeTestManager::deinitialize() {
  if (_tests == nullptr) return;
  for (int i = 0; i < _tests->getCount(); ++i) {
    if (SmokeTest* test = _tests->getAt(i)) test->deinitialize();
  }
}

void SmokeTestManager::shutdown() {
  // The status is computed and the failures are printed before either way out, since endProcess()
  // does not return.
  const int status = getExitCode();
  reportFailed();
  if (_shutdownFunction != nullptr) {
    _shutdownFunction(status);
    return;
  }
  SmokeTime::endProcess(status);
}

int SmokeTestManager::getExitCode() const {
  if (_tests == nullptr) return 0;
  // A run that ended before its tests did has not passed them.
  if (isRunning()) return 1;
  for (int i = 0; i < _tests->getCount(); ++i) {
    const SmokeTest* test = _tests->getAt(i);
    // Reads the counter, not the actions' results, so one failure is enough whatever the number of
    // successes.
    if (test != nullptr && test->_numFailure >= 1) return 1;
  }
  return 0;
}

// Makes two passes so that the summary comes before the details. Two failing tests could read
// "Load (1 failure), Modes (2 failures)".
int SmokeTestManager::reportFailed() const {
  if (_tests == nullptr) return 0;
  std::string names;
  for (int i = 0; i < _tests->getCount(); ++i) {
    const SmokeTest* test = _tests->getAt(i);
    if (test == nullptr || test->_numFailure < 1) continue;
    if (!names.empty()) names += ", ";
    names += test->_testName.isEmpty() ? "(unnamed)" : test->_testName.c_str();
    names += " (" + std::to_string(test->_numFailure) + (test->_numFailure == 1 ? " failure)" : " failures)");
  }
  // Unnamed tests are added as "(unnamed)", so an empty string here means that no test failed.
  if (names.empty()) return 0;
  // Warnings: an error would end the process from the report callback.
  Core::kwReportWarning("Smoke tests failed: %s", names.c_str());
  for (int i = 0; i < _tests->getCount(); ++i) {
    const SmokeTest* test = _tests->getAt(i);
    if (test != nullptr && test->_numFailure >= 1) reportFailedActions(test);
  }
  return 1;
}

void SmokeTestManager::reportFailedActions(const SmokeTest* test) {
  const char* testName = test->_testName.isEmpty() ? "(unnamed)" : test->_testName.c_str();
  for (int i = 0; test->_actions != nullptr && i < test->_actions->getCount(); ++i) {
    const SmokeTestAction* action = test->_actions->getAt(i);
    // Chosen by the action's own result, so skipped, successful and warning actions are left out
    // unless they hold a failure.
    if (action == nullptr || action->_result != kSmokeTestFailure) continue;
    const char* kind = action->getTypeName();
    const char* name = nameOf(action->_actionName);
    const int count = action->_failureStrings != nullptr ? action->_failureStrings->getCount() : 0;
    if (count == 0) Core::kwReportWarning("Smoke test %s: the %s \"%s\" failed.", testName, kind, name);
    for (int k = 0; k < count && k < kFailureLinesPerAction; ++k) {
      Core::kwReportWarning("Smoke test %s: the %s \"%s\" failed: %s", testName, kind, name,
                            nameOf((*action->_failureStrings)[k]));
    }
    // With 130 failure texts, 100 are printed and this line says "failed 30 more times".
    if (count > kFailureLinesPerAction) {
      Core::kwReportWarning("Smoke test %s: the %s \"%s\" failed %d more times.", testName, kind, name,
                            count - kFailureLinesPerAction);
    }
  }
}

int SmokeTestManager::reportUnfinished() const {
  if (!isRunning()) return 0;
  std::string names;
  // Starts at the test in progress, which is listed even if its actions are all done, because the
  // manager has not yet moved past it.
  for (int i = _currentTest < 0 ? 0 : _currentTest; i < _tests->getCount(); ++i) {
    const SmokeTest* test = _tests->getAt(i);
    if (test == nullptr) continue;
    // The test in progress, and the ones after it that have not run (a
    // test queued twice finished once it ran).
    if (i > _currentTest && test->isFinished()) continue;
    if (!names.empty()) names += ", ";
    names += nameOf(test->_testName);
  }
  Core::kwOutput("Smoke tests not finished: %s\n", names.empty() ? "(unnamed)" : names.c_str());
  return 1;
}

int SmokeTestManager::reportCallback(int severity, const char* text) {
  // Dropped only when the severity number is above both levels; being within either one is enough
  // to be printed.
  if (severity > Core::kwGetNotifyReportLevel() && severity > Core::kwGetErrorReportLevel()) return 0;
  // The text is passed as an argument, not as the format, so percent signs in it are printed as
  // they stand.
  Core::kwOutput("%s", text != nullptr ? text : "");
  if (severity != Core::kInternalError && severity != Core::kError) return 0;
  // Returning lets the debugger stop at the error with the process still alive; without one, the
  // process ends here.
  if (Core::kwIsDebuggerAttached()) return 1;
  SmokeTime::endProcess(1);
}

// ---- Actions ----

int SmokeTestWaitAction::update() {
  if (_timer == nullptr) return 1;
  // The timer starts at the first update, not at loading, so time spent in earlier actions does
  // not shorten the wait.
  if (_firstUpdate) {
    _firstUpdate = false;
    _timer->start();
  }
  // A time that is not one (only a test setting it directly gets here)
  // ends the wait at once.
  if (!std::isfinite(_time) || _time < 0.0f) return 1;
  // Caps a time set by code as well, which has not been through onFileLoaded().
  const float target = _time > kMaximumWait ? kMaximumWait : _time;
  // isLater is strict, so the wait ends once the timer has gone past the target; a wait of 0 ends
  // when the timer reads more than 0.
  return SmokeTime::isLater(_timer->getElapsedTime(), target) ? 1 : 0;
}

void SmokeTestWaitAction::onFileLoaded() {
  SmokeTestAction::onFileLoaded();
  _time = SmokeTime::boundedSeconds(_time, kMaximumWait, "wait", "_time");
  if (!_firstUpdate) {
    Core::kwReportWarning("Smoke test: a wait was stored after its start; it starts again.");
    // Left false, the flag would make update() skip start() and read a timer that was not started
    // in this run.
    _firstUpdate = true;
  }
}

void SmokeTestWaitAction::printReport() { Core::kwOutput("%0.3f second wait complete.\n", _time); }

int LoadLevelSmokeTestAction::update() {
  if (_levelPath.isEmpty()) {
    _result = kSmokeTestFailure;
    return 1;
  }
  // Only failure is written, so a level that loads leaves _result as it was. The unload below is
  // requested in both cases.
  if (game()->loadLevel(_levelPath.c_str(), true) == nullptr) _result = kSmokeTestFailure;
  game()->unloadLevel(_levelPath.c_str());
  return 1;
}

int ChangeModeSmokeTestAction::update() {
  // Every value other than LES_Run, known or not, selects edit state.
  if (_modeToChangeTo == LES_Run) {
    setRunState();
  } else {
    setEditState();
  }
  return 1;
}

int ResetEntitiesSmokeTestAction::update() {
  SmokeLiveEdit::resetEntities();
  return 1;
}

void TestSubLevelsSmokeTestAction::onFileLoaded() {
  SmokeTestAction::onFileLoaded();
  _waitTime = SmokeTime::boundedSeconds(_waitTime, SmokeTestWaitAction::kMaximumWait, "sub-level action", "_waitTime");
  // Bounded by the wait time, which therefore has to be corrected first. A stored wait of 2 with 9
  // elapsed gives 2, and that wait is over at the next update.
  _timeElapsed = SmokeTime::boundedSeconds(_timeElapsed, _waitTime, "sub-level action", "_timeElapsed");
  SmokeTime::restartStoppedClock(_frameTime, "sub-level action");
  if (_state < kStart || _state > kDone) {
    Core::kwReportWarning("Smoke test: sub-level action \"%s\" holds the state %d, which is no step of its sequence "
                          "(%d to %d); the action fails.",
                          nameOf(_actionName), static_cast<int>(_state), static_cast<int>(kStart),
                          static_cast<int>(kDone));
    failUnknownState();
  }
}

// Going to kDone makes the next update() return 1, so the test counts the failure in the usual way
// and moves on.
void TestSubLevelsSmokeTestAction::failUnknownState() {
  _result = kSmokeTestFailure;
  _state = kDone;
}

// Handles one state per call, so each action step and each wait takes at least one update. With a
// wait time of 0 the full sequence takes 14 updates, and the last of them returns 1.
int TestSubLevelsSmokeTestAction::update() {
  if (_frameTime != nullptr) {
    // Caps the clock's step so that one slow frame, such as a level load, cannot use up a wait. At
    // 0.05 seconds a step, a wait of 1 second spans about 20 updates. It is set before every clock
    // update, so a stored value has no effect.
    _frameTime->_maximumStep = 0.05f;
    _frameTime->update();
    _timeElapsed = SmokeTime::addStep(_timeElapsed, _frameTime->_secondsDelta);
  }
  const bool waited = SmokeTime::hasReached(_timeElapsed, _waitTime);
  // Steps that enter a wait state pass true, so the wait counts from zero; leaving a wait passes
  // false, because the next step resets the time itself.
  auto next = [this](int state, bool resetTime) {
    _state = state;
    if (resetTime) _timeElapsed = 0.0f;
  };
  switch (_state) {
    case kStart: next(kWaitStart, true); break;
    case kWaitStart:
      if (waited) next(kLoadA, false);
      break;
    case kLoadA:
      game()->loadLevel(_levelA.c_str(), true);
      next(kWaitLoadA, true);
      break;
    case kWaitLoadA:
      if (waited) next(kChangeToRun, false);
      break;
    case kChangeToRun:
      setRunState();
      next(kWaitChangeToRun, true);
      break;
    case kWaitChangeToRun:
      if (waited) next(kLoadB, false);
      break;
    case kLoadB:
      // Without level A there is nothing to load into.
      if (Level* level = game()->getLevel(_levelA.c_str())) level->loadSubLevel(_levelB.c_str(), true);
      next(kWaitLoadB, true);
      break;
    case kWaitLoadB:
      if (waited) next(kUnloadB, false);
      break;
    case kUnloadB:
      // Level A is looked up again rather than kept from kLoadB, as it may have gone during the
      // wait; without it the unload is skipped and the sequence goes on.
      if (Level* level = game()->getLevel(_levelA.c_str())) level->unloadSubLevel(_levelB.c_str());
      next(kWaitUnloadB, true);
      break;
    case kWaitUnloadB:
      if (waited) next(kChangeToEdit, false);
      break;
    case kChangeToEdit:
      // Unlike the other acting steps, this one moves on before it acts, so code running inside
      // setEditState() already finds the state at kWaitChangeToEdit.
      next(kWaitChangeToEdit, true);
      setEditState();
      break;
    case kWaitChangeToEdit:
      if (waited) next(kUnloadLevel, false);
      break;
    case kUnloadLevel:
      game()->unloadLevel(_levelA.c_str());
      next(kWaitUnloadLevel, true);
      break;
    case kWaitUnloadLevel:
      if (!waited) return 0;
      next(kDone, false);
      return 1;
    // Leaves _result alone, so a failure set by failUnknownState() is still there when the test
    // reads it.
    case kDone: return 1;
    default:  // not a step of the sequence (set by code; a file's is refused at load)
      failUnknownState();
      return 1;
  }
  return 0;
}
