#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/localization/localization.h"

// Framework services that start-up creates or the frame calls before their
// own parts are built: the statistics and the camera meta-function
// provider; and the report handlers' entry points (framework/report/).
//
// First form: the statistics count frames; the provider adds no meta
// functions. Completed by the statistics and camera system parts.

#define KW_FIELDS_Statistics(F)                                         \
  F(_frameCount, Core::kwIntMetaField, Core::kwNotPersistent())         \
  F(_elapsed, Core::kwFloatMetaField, Core::kwNotPersistent())

class Statistics : public Core::kwTSingleton<Statistics> {
  KW_CLASS_VIA(Statistics, Core::kwSingleton, Core::kwTSingleton<Statistics>, KW_FIELDS_Statistics)
 public:
  explicit Statistics(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void update(float dt) {
    ++_frameCount;
    _elapsed += dt;
  }

  int _frameCount = 0;
  float _elapsed = 0.0f;
};

class CameraMetaFunctionProvider : public Core::kwTSingleton<CameraMetaFunctionProvider> {
  KW_CLASS_VIA(CameraMetaFunctionProvider, Core::kwSingleton, Core::kwTSingleton<CameraMetaFunctionProvider>,
               KW_NO_FIELDS)
 public:
  explicit CameraMetaFunctionProvider(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
};

// The framework's report, assert and log handlers (framework/report/):
// installed at initialisation, removed at shut-down.
void installReportHandlers();
void removeReportHandlers();
