/*
 * Runs levels as smoke tests over repeated update calls, which return 0 while the work goes on and
 * 1 when it is over, with the outcome left in _result. The profile action loads its level, waits
 * for its timer and prints frame statistics before unloading. The level test goes through an edit
 * phase and a run phase, steered by three flags and a time sum, and lets a validator look at the
 * level at the end of both. Stored times and flags are put right in onFileLoaded, which has to
 * come before the first update.
 */
#include "devtools/tests/level_test_actions.h"

#include <cmath>
#include <cstdio>

#include "core/runtime/platform/device_kind.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/text/report.h"
#include "devtools/gui/gui_context.h"
#include "framework/app/device_system.h"
#include "framework/app/frame_statistics.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "render/context/render_context.h"

KW_REGISTER_CLASS(TestLevelValidator, KW_NO_FIELDS)
KW_REGISTER_CLASS(SmokeTestProfileAction, KW_FIELDS_SmokeTestProfileAction)
KW_REGISTER_CLASS(GoldenImageSmokeTestAction, KW_FIELDS_GoldenImageSmokeTestAction)
KW_REGISTER_CLASS(TestLevelSmokeTestAction, KW_FIELDS_TestLevelSmokeTestAction)

namespace {

Game* currentGame() { return Game::getInstance(); }

// A stored run-time flag that says the action had started: it starts again.
void restart(bool& flag, bool startValue, const char* owner, const char* field) {
  // A flag at its start value is the normal case and stays silent. That value is true for
  // _firstUpdate and false for the three flags of the level test.
  if (flag == startValue) return;
  Core::kwReportWarning("Smoke test: the %s was stored with '%s' of a started run; it starts again.", owner, field);
  flag = startValue;
}

// The statistics the seven profile lines read, by label, in print order.
#define KW_PROFILE_LINES(X)                                  \
  X("DrawTime", FrameStatistics::kDraw)                      \
  X("FrameTime", FrameStatistics::kFrame)                    \
  X("RenderTime", FrameStatistics::kRenderUpdate)            \
  X("CodeUpdateTime", FrameStatistics::kCode)                \
  X("DotNetUpdateTime", FrameStatistics::kDotNet)            \
  X("PhysicsTime", FrameStatistics::kPhysics)                \
  X("SoundTime", FrameStatistics::kSound)

// Pairs the printed label with the name the statistic is looked up by. The two can differ in
// wording: RenderTime reads kRenderUpdate.
struct ProfileLine {
  const char* prefix;
  const char* statistic;
};
#define KW_PROFILE_LINE_ENTRY(prefix, statistic) {prefix, statistic},
// The array is built from the list above, so a new X line there gives a new output line without a
// change to printTimings.
constexpr ProfileLine kProfileLines[] = {KW_PROFILE_LINES(KW_PROFILE_LINE_ENTRY)};
#undef KW_PROFILE_LINE_ENTRY

// The statistic's time of the last whole frame (of the frame in progress
// while no frame has ended) in seconds; 0 when it does not exist.
float statisticSeconds(const char* name) {
  // A missing context, an unknown handle and a failed read all give 0, so a printed zero can also
  // mean that nothing was measured.
  Core::kwStatisticContext* context = Core::kwStatisticContext::findInstance();
  if (context == nullptr) return 0.0f;
  const int handle = context->findHandle(name, Core::kwStatisticContext::kDefaultThreadName);
  if (handle == 0) return 0.0f;
  Core::kwStatistic value;
  if (context->read(handle, value) != 0) return 0.0f;
  const int32_t ticks = value._frames > 0 ? value._last : value._current;
  return static_cast<float>(ticks) * Core::kwStatisticTimeUnit;
}

}  // namespace

// ---- TestLevelValidator ----

int TestLevelValidator::preRunValidate(Level*) { return kSmokeTestSuccess; }
int TestLevelValidator::postRunValidate(Level*) { return kSmokeTestSuccess; }

// ---- SmokeTestProfileAction ----

const char* SmokeTestProfileAction::deviceTag(int device) {
  // These strings become part of the printed line names, so changing one renames the output for
  // that device.
  switch (device) {
    case Core::KW_CORE_DEVICE_DESKTOP: return "PC";
    case Core::KW_CORE_DEVICE_QUERNSIMULATOR: return "iOS_Simulator";
    case Core::KW_CORE_DEVICE_IPODTOUCH4: return "iPodTouch4";
    case Core::KW_CORE_DEVICE_IPHONE4: return "iPhone4";
    case Core::KW_CORE_DEVICE_IPHONE4S: return "iPhone4s";
    case Core::KW_CORE_DEVICE_IPAD: return "iPad1";
    case Core::KW_CORE_DEVICE_IPAD2: return "iPad2";
    case Core::KW_CORE_DEVICE_IPAD3: return "iPad3";
    default: return "Unknown";
  }
}

void SmokeTestProfileAction::makeTag(const Core::kwStringRef& outputTag, int device, char (&tag)[64]) {
  // The look at the first character keeps a tag without text from leaving a stray underscore in
  // front. "Nightly" on KW_CORE_DEVICE_IPAD2 gives "Nightly_iPad2_Final", no tag gives
  // "iPad2_Final".
  const bool hasTag = !outputTag.isEmpty() && outputTag.c_str()[0] != '\0';
  // The size bound cuts from the end, so a very long output tag costs the device name and "_Final"
  // first.
  std::snprintf(tag, sizeof(tag), "%s%s%s_Final", hasTag ? outputTag.c_str() : "", hasTag ? "_" : "",
                deviceTag(device));
}

void SmokeTestProfileAction::printTimings(const char* tag) {
  for (const ProfileLine& line : kProfileLines) {
    // Seconds become milliseconds here: 0.03125 s under the tag "iPad2_Final" prints as
    // "FrameTime_iPad2_Final=31.250000".
    Core::kwOutput("%s_%s=%f\n", line.prefix, tag, static_cast<double>(statisticSeconds(line.statistic) * 1000.0f));
  }
}

void SmokeTestProfileAction::onFileLoaded() {
  SmokeTestAction::onFileLoaded();
  _time = SmokeTime::boundedSeconds(_time, SmokeTestWaitAction::kMaximumWait, "profile", "_time");
  // With a stored false, update would skip loading the level and go straight to the time check.
  restart(_firstUpdate, true, "profile", "_firstUpdate");
}

// The first call loads and then falls through to the time check, so a run without a timer loads,
// prints and unloads in a single call.
int SmokeTestProfileAction::update() {
  if (_firstUpdate) {
    _firstUpdate = false;
    if (_levelPath.isEmpty()) {
      _result = kSmokeTestWarning;
      return 1;
    }
    if (currentGame()->loadLevel(_levelPath.c_str(), true) == nullptr) {
      _result = kSmokeTestFailure;
      return 1;
    }
    // Comes after the early returns, so a missing path or a failed load leaves the live-edit state
    // as it was.
    SmokeLiveEdit::setRunState();
    if (_timer != nullptr) _timer->start();
    Core::kwStatisticContext::getInstance();
  }
  // A time that is not one (only code setting it directly gets here) ends
  // the run at once.
  const bool timeIsValid = std::isfinite(_time) && _time >= 0.0f;
  // Repeats the cap of onFileLoaded for a value set from code: a _time of 5000 seconds waits the
  // one hour of kMaximumWait.
  const float target = !timeIsValid ? 0.0f : (_time > SmokeTestWaitAction::kMaximumWait ? SmokeTestWaitAction::kMaximumWait : _time);
  if (timeIsValid && _timer != nullptr && !SmokeTime::isLater(_timer->getElapsedTime(), target)) return 0;
  char tag[64];
  makeTag(_outputTag, DeviceSystem::getDeviceKind(), tag);
  // Printed before the state changes and the level goes, so the statistics are read with the level
  // still in place.
  printTimings(tag);
  SmokeLiveEdit::setEditState();
  currentGame()->unloadLevel(_levelPath.c_str());
  return 1;
}

// ---- TestLevelSmokeTestAction ----

void TestLevelSmokeTestAction::onFileLoaded() {
  SmokeTestAction::onFileLoaded();
  const float hour = SmokeTestWaitAction::kMaximumWait;
  _timeInEditMode = SmokeTime::boundedSeconds(_timeInEditMode, hour, "level test", "_timeInEditMode");
  _timeInRunMode = SmokeTime::boundedSeconds(_timeInRunMode, hour, "level test", "_timeInRunMode");
  restart(_loaded, false, "level test", "_loaded");
  restart(_completedEditModeTest, false, "level test", "_completedEditModeTest");
  restart(_completedRunModeTest, false, "level test", "_completedRunModeTest");
  // An upper bound of 0 leaves no other value in range, so the edit phase does not begin partly
  // spent.
  _timeElapsed = SmokeTime::boundedSeconds(_timeElapsed, 0.0f, "level test", "_timeElapsed");
  SmokeTime::restartStoppedClock(_frameTime, "level test");
}

void TestLevelSmokeTestAction::mergeResult(int validatorResult) {
  // The result can only get worse: a warning before the run followed by a pass after it stays a
  // warning, and a failure is not softened by a later warning.
  if (validatorResult == kSmokeTestFailure) {
    _result = kSmokeTestFailure;
  } else if (validatorResult == kSmokeTestWarning && _result == kSmokeTestSuccess) {
    _result = kSmokeTestWarning;
  }
}

// The flags choose the step: none set loads the level, both phases done unloads it, and in between
// the current phase advances. At most one phase ends per call, so even when both times are reached
// at once the unload comes on the third call.
int TestLevelSmokeTestAction::update() {
  float step = 0.0f;
  if (_frameTime != nullptr) {
    // Written before every clock update, so a limit stored with the clock has no effect. A load
    // that stalls for 3 seconds adds at most 0.05 to the phase.
    _frameTime->_maximumStep = kMaximumStep;
    _frameTime->update();
    step = _frameTime->_secondsDelta;
  }
  if (!_loaded && !_completedEditModeTest && !_completedRunModeTest) {
    if (_levelPath.isEmpty()) {
      _result = kSmokeTestWarning;
      return 1;
    }
    // Marks that loading was tried, not that it worked; the failure below leaves it set.
    _loaded = true;
    _timeElapsed = 0.0f;
    if (currentGame()->loadLevel(_levelPath.c_str(), true) == nullptr) {
      _result = kSmokeTestFailure;
      return 1;
    }
  } else if (_completedEditModeTest && _completedRunModeTest) {
    // Happens one call after the run check, so the return to edit state and the entity reset are
    // made while the level is still loaded.
    currentGame()->unloadLevel(_levelPath.c_str());
    return 1;
  }
  _timeElapsed = SmokeTime::addStep(_timeElapsed, step);
  // Times that are not ones (only code setting them directly gets here)
  // end their phase at once.
  auto reached = [this](float time) { return !std::isfinite(time) || SmokeTime::hasReached(_timeElapsed, time); };
  if (!_completedEditModeTest) {
    if (reached(_timeInEditMode)) {
      // The level is looked up by its path at the moment of the check, not kept from the load.
      // Without a validator the phase simply ends.
      if (_validator != nullptr) mergeResult(_validator->preRunValidate(currentGame()->getLevel(_levelPath.c_str())));
      _completedEditModeTest = true;
      // Gives the run phase its full time: with the defaults of 2 and 5 seconds it counts from 0
      // and lasts 5 seconds, not the 3 left over.
      _timeElapsed = 0.0f;
      SmokeLiveEdit::setRunState();
    }
  } else if (!_completedRunModeTest) {
    if (reached(_timeInRunMode)) {
      // Must stay ahead of setEditState and resetEntities, so that the validator sees the level as
      // the run left it.
      if (_validator != nullptr) mergeResult(_validator->postRunValidate(currentGame()->getLevel(_levelPath.c_str())));
      _completedRunModeTest = true;
      SmokeLiveEdit::setEditState();
      SmokeLiveEdit::resetEntities();
    }
  }
  return 0;
}

void TestLevelSmokeTestAction::render() {
  // Nothing is drawn while the game holds no level of that path, as after the unload.
  if (_levelPath.isEmpty() || currentGame()->getLevel(_levelPath.c_str()) == nullptr) return;
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  if (gui == nullptr) return;
  gui->drawText(Math::kwVec2f(200.0f, 10.0f), _levelPath.c_str(), Math::kwVec4uc(255, 255, 255, 255), 0.5f, 1.0f, 0);
}
