#pragma once

#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "effects/vfx/vfx_curve.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "effects/vfx/vfx_spawn_data.h"

#define KW_FIELDS_VfxWindSpeedSpawnRateData(F)                                   \
  F(_minSpeed, ::Core::kwFloatMetaField)                                         \
  F(_maxSpeed, ::Core::kwFloatMetaField, ::Core::kwDefault(1000.0f))             \
  F(_rateCurve, ::Vfx::kwVfxRangedCurveMetaField, ::Vfx::kwCurveDefault{1.0f})

// A spawn rate that follows the wind: the curve read at where the wind's
// speed lies between _minSpeed (0) and _maxSpeed (1), per second. No
// instances are made by default (_minCount 0).
class VfxWindSpeedSpawnRateData : public Vfx::kwVfxSpawnRateData {
  KW_CLASS(VfxWindSpeedSpawnRateData, Vfx::kwVfxSpawnRateData, KW_FIELDS_VfxWindSpeedSpawnRateData)
 public:
  explicit VfxWindSpeedSpawnRateData(Core::kwMemoryPool* pool = nullptr) : Vfx::kwVfxSpawnRateData(pool) {
    _minCount = 0;
  }
  float _minSpeed = 0.0f;
  float _maxSpeed = 1000.0f;
  Vfx::kwVfxRangedCurve _rateCurve = Vfx::kwVfxRangedCurve::constant(1.0f);
};

// The runtime rate: 0 without data or below the least speed; otherwise the
// curve at (|wind| - min) / (max - min), beyond 1 above the greatest speed
// (the curve extrapolates), on a copy of the rate's generator, times the
// step.
class VfxWindSpeedSpawnRate : public Vfx::kwVfxSpawnRate {
  KW_CLASS(VfxWindSpeedSpawnRate, Vfx::kwVfxSpawnRate, KW_NO_FIELDS)
 public:
  explicit VfxWindSpeedSpawnRate(Core::kwMemoryPool* pool = nullptr) : Vfx::kwVfxSpawnRate(pool) {}
  float getRate(Vfx::kwVfxManager* manager, float t) override;
};
