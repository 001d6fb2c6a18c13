/*
 * Yields how many instances a wind-driven spawn rate asks for in one update step, and registers
 * the data and runtime classes with the effect type registry. The runtime object reads its limits
 * and curve from its data object, and the wind and step length from the manager.
 */
#include "effects/framework/vfx_wind_speed_spawn_rate.h"

#include <array>
#include <cmath>

#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_type_registry.h"

namespace {

struct WindSpeedFunctions {
  static std::array<Vfx::kwVfxFunctionEntry, 2> entries() {
    return {Vfx::kwVfxEntry("registerVfxType",
                            &Vfx::kwVfxRegisterRuntimeObject<VfxWindSpeedSpawnRateData, VfxWindSpeedSpawnRate>),
            Vfx::kwVfxEntry("getDataType", &Vfx::kwVfxClassOf<VfxWindSpeedSpawnRateData>)};
  }
};

}  // namespace

KW_REGISTER_CLASS(VfxWindSpeedSpawnRateData, KW_FIELDS_VfxWindSpeedSpawnRateData,
                  ::Core::kwOverride<::Core::kwIntMetaField>("_minCount", ::Core::kwDefault(0)))
KW_REGISTER_CLASS(VfxWindSpeedSpawnRate, KW_NO_FIELDS, ::Core::kwClassStep{&Vfx::kwVfxFunctions<WindSpeedFunctions>})

float VfxWindSpeedSpawnRate::getRate(Vfx::kwVfxManager* manager, float /*t*/) {
  if (_source == nullptr || !_source->isOfType(VfxWindSpeedSpawnRateData::getClassMetaSafe()) || manager == nullptr) {
    return 0.0f;
  }
  const auto* data = static_cast<const VfxWindSpeedSpawnRateData*>(_source);
  const Math::kwVec3f& w = manager->_wind;
  const float speedSquared = w.x * w.x + w.y * w.y + w.z * w.z;
  // Squares are compared, so no root is needed below the limit, and the negated test also turns a
  // NaN wind into rate 0.
  if (!(speedSquared >= data->_minSpeed * data->_minSpeed)) return 0.0f;
  // With limits 0 and 1000, a wind of (300, 400, 0) has speed 500 and reads the curve at 0.5.
  const float u = (std::sqrt(speedSquared) - data->_minSpeed) / (data->_maxSpeed - data->_minSpeed);
  // The curve draws from the copy, so asking for the rate leaves _random where it was.
  Utils::kwRandomState copy = _random;
  const float dt = manager->_timeInfo != nullptr ? manager->_timeInfo->_delta : 0.0f;
  return data->_rateCurve.evaluate(u, copy, false) * dt;
}
