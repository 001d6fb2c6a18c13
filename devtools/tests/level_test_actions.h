#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/attributes.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/text/string_ref.h"
#include "core/utils/frame_time.h"
#include "devtools/smoke/smoke_tests.h"
#include "framework/app/build_data.h"

class Level;
namespace Render {
class kwRendererInfo;
}  // namespace Render

// The smoke-test actions that run levels: the profile of a level's frame
// times, the level test with its validators and the golden image (carried
// only). Times read from a file are brought into [0, one hour] as the
// wait's are (reported), and a stored run-time state starts afresh.
// Main thread only.

// The checks of a level test, before and after its run. Each answers a
// SmokeTestResult value; this class passes both.
class TestLevelValidator : public Core::kwObject {
  KW_CLASS(TestLevelValidator, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit TestLevelValidator(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  virtual int preRunValidate(Level* level);
  virtual int postRunValidate(Level* level);
};

#define KW_SMOKE_NO_DEPENDENCY \
  Core::kwFieldAttribute<FileDependencyAttribute>{[](FileDependencyAttribute* a) { a->_value = false; }}

// Loads a level, runs it `_time` seconds and prints seven lines of the
// frame's timings under a tag made of `_outputTag`, the device and
// "_Final". Without a path: a warning; a level that does not load: a
// failure.
#define KW_FIELDS_SmokeTestProfileAction(F)                                                        \
  F(_time, Core::kwFloatMetaField)                                                                 \
  F(_levelPath, Core::kwStringMetaField, KW_SMOKE_NO_DEPENDENCY)                                   \
  F(_outputTag, Core::kwStringMetaField)                                                           \
  F(_timer, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwTimer>(), Core::kwConstruct())    \
  F(_firstUpdate, Core::kwBoolMetaField, Core::kwDefault(true))

class SmokeTestProfileAction : public SmokeTestAction {
  KW_CLASS(SmokeTestProfileAction, SmokeTestAction, KW_FIELDS_SmokeTestProfileAction)
 public:
  int update() override;
  void onFileLoaded() override;

  // The tag of the printed lines: "<_outputTag>_" when set, the device's
  // name, "_Final"; cut to 63 characters.
  static void makeTag(const Core::kwStringRef& outputTag, int device, char (&tag)[64]);
  // The device kind's name ("Unknown" for any kind without one).
  static const char* deviceTag(int device);
  // The seven lines, each a statistic of the frame in milliseconds (0 for
  // one that does not exist).
  static void printTimings(const char* tag);

  float _time = 0.0f;
  Core::kwStringRef _levelPath;
  Core::kwStringRef _outputTag;
  Core::kwTimer* _timer = nullptr;  // counted
  bool _firstUpdate = true;
};

// A golden-image comparison as files describe it: it finishes at once with
// the result it was loaded with; nothing is rendered or compared.
#define KW_FIELDS_GoldenImageSmokeTestAction(F)                                                         \
  F(_levelPath, Core::kwStringMetaField, KW_SMOKE_NO_DEPENDENCY)                                        \
  F(_goldenPath, Core::kwStringMetaField, Core::kwDefault("smoke:/smoke.png"), KW_SMOKE_NO_DEPENDENCY)  \
  F(_renderer, Core::kwStringMetaField, Core::kwDefault("mobile"))                                      \
  F(_frameLimit, Core::kwIntMetaField, Core::kwDefault(60))                                             \
  F(_differenceThreshold, Core::kwIntMetaField, Core::kwDefault(1000))                                  \
  F(_done, Core::kwBoolMetaField)                                                                       \
  F(_frameCount, Core::kwIntMetaField)                                                                  \
  F(_lastRenderer, Core::kwObjectRefMetaField, Core::kwRefersTo<Render::kwRendererInfo>(), Core::kwNotCounted()) \
  F(_maximumFrameStep, Core::kwFloatMetaField)                                                          \
  F(_minimumFrameStep, Core::kwFloatMetaField)

class GoldenImageSmokeTestAction : public SmokeTestAction {
  KW_CLASS(GoldenImageSmokeTestAction, SmokeTestAction, KW_FIELDS_GoldenImageSmokeTestAction)
 public:
  int update() override { return 1; }

  Core::kwStringRef _levelPath;
  Core::kwStringRef _goldenPath;
  Core::kwStringRef _renderer;
  int _frameLimit = 60;
  int _differenceThreshold = 1000;
  bool _done = false;
  int _frameCount = 0;
  Render::kwRendererInfo* _lastRenderer = nullptr;  // not counted
  float _maximumFrameStep = 0.0f;
  float _minimumFrameStep = 0.0f;
};

// Loads a level, keeps it `_timeInEditMode` seconds in edit state, checks
// it (preRunValidate), runs it `_timeInRunMode` seconds, checks it again
// (postRunValidate), returns to edit state, resets the entities and
// unloads it. Its own clock steps at most 0.05 seconds per update.
#define KW_FIELDS_TestLevelSmokeTestAction(F)                                                                \
  F(_timeInEditMode, Core::kwFloatMetaField, Core::kwDefault(2.0f))                                          \
  F(_timeInRunMode, Core::kwFloatMetaField, Core::kwDefault(5.0f))                                           \
  F(_levelPath, Core::kwStringMetaField, KW_SMOKE_NO_DEPENDENCY)                                             \
  F(_validator, Core::kwObjectRefMetaField, Core::kwRefersTo<TestLevelValidator>())                          \
  F(_frameTime, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwFrameTime>(), Core::kwConstruct())     \
  F(_timeElapsed, Core::kwFloatMetaField)                                                                    \
  F(_loaded, Core::kwBoolMetaField)                                                                          \
  F(_completedEditModeTest, Core::kwBoolMetaField)                                                           \
  F(_completedRunModeTest, Core::kwBoolMetaField)

class TestLevelSmokeTestAction : public SmokeTestAction {
  KW_CLASS(TestLevelSmokeTestAction, SmokeTestAction, KW_FIELDS_TestLevelSmokeTestAction)
 public:
  static constexpr float kMaximumStep = 0.05f;
  int update() override;
  void render() override;
  void onFileLoaded() override;
  // A validator's answer folded into _result: a failure always, a warning
  // over a success only, anything else not at all.
  void mergeResult(int validatorResult);

  float _timeInEditMode = 2.0f;
  float _timeInRunMode = 5.0f;
  Core::kwStringRef _levelPath;
  TestLevelValidator* _validator = nullptr;  // counted
  Utils::kwFrameTime* _frameTime = nullptr;  // counted
  float _timeElapsed = 0.0f;
  bool _loaded = false;
  bool _completedEditModeTest = false;
  bool _completedRunModeTest = false;
};
