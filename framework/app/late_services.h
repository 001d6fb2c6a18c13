#pragma once

#include "framework/systems_level/camera_system.h"
#include "core/object/containers/singleton.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/time_of_day_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/runtime/platform/sample_profiler.h"
#include "core/runtime/platform/time_of_day.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/localization/localization.h"

// Framework services that start-up creates or the frame calls: the
// statistics and the report handlers' entry points (framework/report/).
// The camera meta-function provider lives with the camera system.

#define KW_FIELDS_Statistics(F)                                                                     \
  F(_profiler, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwSampleProfiler>(), Core::kwDestruct()) \
  F(_activeStats, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwIntList>(), Core::kwConstruct(),    \
    Core::kwReconstruct(), Core::kwDestruct())                                                            \
  F(_active, Core::kwBoolMetaField)                                                                       \
  F(_frameSpill, Core::kwBoolMetaField, Core::kwNotPersistent())                                          \
  F(_frameSpillFPS, Core::kwFloatMetaField, Core::kwDefault(15.0f), Core::kwNotPersistent())              \
  F(_framesToSpill, Core::kwFloatMetaField, Core::kwDefault(5.0f), Core::kwNotPersistent())               \
  F(_spillFramesLeft, Core::kwIntMetaField, Core::kwNotPersistent())                                      \
  F(_frameSpillCooldown, Core::kwFloatMetaField, Core::kwDefault(10.0f), Core::kwNotPersistent())         \
  F(_cooldownFrames, Core::kwIntMetaField, Core::kwNotPersistent())                                       \
  F(_lastProfileTime, Core::kwTimeOfDayMetaField, Core::kwNotPersistent())                                \
  F(_profileCounter, Core::kwIntMetaField, Core::kwNotPersistent())

// The framework's statistics: profiler and frame-spill settings and
// counters, reflected so that object files and the live-edit tools can set
// them. The frame loop hands it every frame's duration at the frame's end,
// which ends the frame of the engine's statistics (each one's frame value
// becomes its last, which the performance graphs show); nothing in the
// framework reads the fields.
class Statistics : public Core::kwTSingleton<Statistics> {
  KW_CLASS_VIA(Statistics, Core::kwSingleton, Core::kwTSingleton<Statistics>, KW_FIELDS_Statistics)
 public:
  explicit Statistics(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void update(float dt);

  Core::kwSampleProfiler* _profiler = nullptr;  // counted
  Core::kwIntList* _activeStats = nullptr;      // counted
  bool _active = false;
  bool _frameSpill = false;
  float _frameSpillFPS = 15.0f;
  float _framesToSpill = 5.0f;
  int _spillFramesLeft = 0;
  float _frameSpillCooldown = 10.0f;
  int _cooldownFrames = 0;
  Core::kwTimeOfDay _lastProfileTime{};
  int _profileCounter = 0;
};

// The framework's report, assert and log handlers (framework/report/):
// installed at initialisation, removed at shut-down.
void installReportHandlers();
void removeReportHandlers();
