/*
 * Registers the spawn-location and spawn-rate data classes with the object system and converts the
 * stored angles behind the degree properties. A getter reads the stored member of its owner and
 * writes out a shown range; the paired setter takes a shown range and overwrites that same member.
 * The casts are unchecked, so the owner must be of the class the accessor names and the value must
 * point at a kwRangedFloat.
 */
#include "effects/vfx/vfx_spawn_data.h"

#include <cmath>

namespace Vfx {

KW_REGISTER_CLASS(kwVfxSpawnLocationData, KW_FIELDS_kwVfxSpawnLocationData)
KW_REGISTER_CLASS(kwVfxVolumetricSpawnLocationData, KW_FIELDS_kwVfxVolumetricSpawnLocationData, ::Core::kwAbstract{},
                  ::Core::kwClassStep{&kwVfxVolumetricSpawnLocationDataBitFieldStep})
KW_REGISTER_CLASS(kwVfxBoxSpawnLocationData, KW_FIELDS_kwVfxBoxSpawnLocationData)
KW_REGISTER_CLASS(kwVfxCylindricalSpawnLocationData, KW_FIELDS_kwVfxCylindricalSpawnLocationData)
KW_REGISTER_CLASS(kwVfxSphericalSpawnLocationData, KW_FIELDS_kwVfxSphericalSpawnLocationData)
KW_REGISTER_CLASS(kwVfxCompositeSpawnLocationData, KW_FIELDS_kwVfxCompositeSpawnLocationData)
KW_REGISTER_CLASS(kwVfxSpawnLocationDataList, KW_NO_FIELDS, ::Core::kwHolds<kwVfxSpawnLocationData>{})
KW_REGISTER_CLASS(kwVfxSpawnRateData, KW_FIELDS_kwVfxSpawnRateData, ::Core::kwAbstract{})
KW_REGISTER_CLASS(kwVfxRangedCurveSpawnCountData, KW_FIELDS_kwVfxRangedCurveSpawnCountData)
KW_REGISTER_CLASS(kwVfxRangedCurveSpawnRateData, KW_FIELDS_kwVfxRangedCurveSpawnRateData)

void kwVfxVolumetricSpawnLocationData::onFileLoaded() {
  // Box, cylinder and sphere data declare no override of their own, so their loads end up here as
  // well.
  kwVfxSpawnLocationData::onFileLoaded();
  kwVfxCheckLoadedFields(this);
}

namespace {

// Stored radians (low, range) to shown degrees and back.
kwRangedFloat toDegrees(const kwRangedFloat& stored) {
  // Both ends are scaled and the range is their difference: stored {0, 6.283185} shows as about
  // {0, 360}.
  const float low = stored._low * kwVfxDegreesPerRadian;
  return kwRangedFloat{low, (stored._low + stored._range) * kwVfxDegreesPerRadian - low};
}
kwRangedFloat toRadians(const kwRangedFloat& shown) {
  const float low = shown._low * kwVfxRadiansPerDegree;
  return kwRangedFloat{low, (shown._low + shown._range) * kwVfxRadiansPerDegree - low};
}

// [-1, 1]; a NaN reads -1.
float clampSine(float v) {
  // The negated test is what catches a NaN: it fails v >= -1 like every ordered comparison.
  if (!(v >= -1.0f)) return -1.0f;
  return v > 1.0f ? 1.0f : v;
}

}  // namespace

void kwVfxGetSweepAngle(const Core::kwObject* owner, void* value) {
  *static_cast<kwRangedFloat*>(value) = toDegrees(static_cast<const kwVfxCylindricalSpawnLocationData*>(owner)->_theta);
}
void kwVfxSetSweepAngle(Core::kwObject* owner, const void* value) {
  static_cast<kwVfxCylindricalSpawnLocationData*>(owner)->_theta = toRadians(*static_cast<const kwRangedFloat*>(value));
}

void kwVfxGetAzimuthAngle(const Core::kwObject* owner, void* value) {
  *static_cast<kwRangedFloat*>(value) = toDegrees(static_cast<const kwVfxSphericalSpawnLocationData*>(owner)->_theta);
}
void kwVfxSetAzimuthAngle(Core::kwObject* owner, const void* value) {
  static_cast<kwVfxSphericalSpawnLocationData*>(owner)->_theta = toRadians(*static_cast<const kwRangedFloat*>(value));
}

void kwVfxGetElevationAngle(const Core::kwObject* owner, void* value) {
  const kwRangedFloat& c = static_cast<const kwVfxSphericalSpawnLocationData*>(owner)->_cosPhi;
  // asin is not linear, so each end is converted before subtracting. The default {-1, 2} has ends
  // -1 and 1, giving -90 and 90 degrees, shown as {-90, 180}.
  const float a = std::asin(clampSine(c._low));
  const float b = std::asin(clampSine(c._low + c._range));
  *static_cast<kwRangedFloat*>(value) = kwRangedFloat{a * kwVfxDegreesPerRadian, b * kwVfxDegreesPerRadian - a * kwVfxDegreesPerRadian};
}
void kwVfxSetElevationAngle(Core::kwObject* owner, const void* value) {
  const kwRangedFloat& shown = *static_cast<const kwRangedFloat*>(value);
  // Undoes the getter for ends within -90 to 90 degrees, the span asin can return: shown {0, 30}
  // stores about {0, 0.5}.
  const float low = std::sin(shown._low * kwVfxRadiansPerDegree);
  static_cast<kwVfxSphericalSpawnLocationData*>(owner)->_cosPhi =
      kwRangedFloat{low, std::sin((shown._low + shown._range) * kwVfxRadiansPerDegree) - low};
}

}  // namespace Vfx
