#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "effects/vfx/vfx_curve.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_field_settings.h"
#include "effects/vfx/vfx_ranged_values.h"
#include "effects/vfx/vfx_value_kinds.h"
#include "math/meta/math_meta_fields.h"

// Where a primitive's instances appear (spawn-location data) and how many
// appear per step (spawn-rate data): reflected data inside effect files,
// from whose class the manager makes the matching runtime object.
//
// Angles: the cylinder's and the sphere's _theta are stored in radians and
// the sphere's elevation as sines (_cosPhi); the properties _sweepAngle,
// _azimuthAngle and _elevationAngle show them in degrees to the tools (D =
// 57.29578, R = 0.017453292, single precision; the sine of the sum is
// clamped to [-1, 1] before asin, a NaN reading -1).

namespace Vfx {

// The angle factors of the spawn data and locations (stored radians, shown
// degrees).
constexpr float kwVfxDegreesPerRadian = 57.29578f;
constexpr float kwVfxRadiansPerDegree = 0.017453292f;

class kwVfxSpawnLocationDataList;

#define KW_FIELDS_kwVfxSpawnLocationData(F)           \
  F(_offsetPos, ::Vfx::kwRangedVectorMetaField)        \
  F(_offsetRot, ::Vfx::kwRangedVectorMetaField)

// A spawn point at the bolt, moved and turned by random offsets.
class kwVfxSpawnLocationData : public Core::kwObject {
  KW_CLASS(kwVfxSpawnLocationData, Core::kwObject, KW_FIELDS_kwVfxSpawnLocationData)
 public:
  explicit kwVfxSpawnLocationData(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  kwRangedVector _offsetPos;
  kwRangedVector _offsetRot;
};

// _flagStorage: [7..1 - | 0 _applyNormal].
#define KW_VFX_BITS_kwVfxVolumetricSpawnLocationData(F, M) M(F, _applyNormal, _flagStorage, 0, 1, 0, nullptr)

#define KW_FIELDS_kwVfxVolumetricSpawnLocationData(F)                                                        \
  F(_volumeScalar, ::Vfx::kwRangedFloatMetaField, ::Core::kwDefault(::Vfx::kwRangedFloat{1.0f, 0.0f}))        \
  F(_flagStorage, ::Core::kwCharMetaField)                                                                    \
  KW_VFX_BITS_kwVfxVolumetricSpawnLocationData(F, KW_VFX_BIT_FIELD)

// A volume to spawn in; abstract.
class kwVfxVolumetricSpawnLocationData : public kwVfxSpawnLocationData {
  KW_CLASS(kwVfxVolumetricSpawnLocationData, kwVfxSpawnLocationData, KW_FIELDS_kwVfxVolumetricSpawnLocationData)
 public:
  explicit kwVfxVolumetricSpawnLocationData(Core::kwMemoryPool* pool = nullptr) : kwVfxSpawnLocationData(pool) {}
  void onFileLoaded() override;
  bool applyNormal() const { return (_flagStorage & 1) != 0; }
  kwRangedFloat _volumeScalar{1.0f, 0.0f};
  int8_t _flagStorage = 0;
  KW_VFX_BITS_kwVfxVolumetricSpawnLocationData(_, KW_VFX_BIT_SLOT)
};
KW_VFX_BIT_STEP(kwVfxVolumetricSpawnLocationData)

#define KW_FIELDS_kwVfxBoxSpawnLocationData(F) \
  F(_dimensions, ::Math::kwVec3fMetaField, ::Core::kwDefault(::Math::kwVec3f(50.0f, 50.0f, 50.0f)))

class kwVfxBoxSpawnLocationData : public kwVfxVolumetricSpawnLocationData {
  KW_CLASS(kwVfxBoxSpawnLocationData, kwVfxVolumetricSpawnLocationData, KW_FIELDS_kwVfxBoxSpawnLocationData)
 public:
  explicit kwVfxBoxSpawnLocationData(Core::kwMemoryPool* pool = nullptr) : kwVfxVolumetricSpawnLocationData(pool) {}
  Math::kwVec3f _dimensions{50.0f, 50.0f, 50.0f};
};

// The degree views of the stored angles.
void kwVfxGetSweepAngle(const Core::kwObject* owner, void* value);
void kwVfxSetSweepAngle(Core::kwObject* owner, const void* value);
void kwVfxGetAzimuthAngle(const Core::kwObject* owner, void* value);
void kwVfxSetAzimuthAngle(Core::kwObject* owner, const void* value);
void kwVfxGetElevationAngle(const Core::kwObject* owner, void* value);
void kwVfxSetElevationAngle(Core::kwObject* owner, const void* value);

#define KW_VFX_RANGED_FLOAT_PROPERTY(get, set) \
  ::Vfx::kwVfxProperty { &::Vfx::kwRangedFloatMetaField::getGenericMetaFieldSafe, get, set }

// The cylinder's _theta default is the float nearest to 6.283185 (not 2 pi).
#define KW_FIELDS_kwVfxCylindricalSpawnLocationData(F)                                                           \
  F(_sweepAngle, ::Core::kwPropertyFieldMetaField,                                                               \
    KW_VFX_RANGED_FLOAT_PROPERTY(&::Vfx::kwVfxGetSweepAngle, &::Vfx::kwVfxSetSweepAngle))                         \
  F(_height, ::Core::kwFloatMetaField, ::Core::kwDefault(50.0f))                                                 \
  F(_bottomRadius, ::Core::kwFloatMetaField, ::Core::kwDefault(25.0f))                                           \
  F(_topRadius, ::Core::kwFloatMetaField, ::Core::kwDefault(25.0f))                                              \
  F(_theta, ::Vfx::kwRangedFloatMetaField, ::Core::kwDefault(::Vfx::kwRangedFloat{0.0f, 6.283185f}))

class kwVfxCylindricalSpawnLocationData : public kwVfxVolumetricSpawnLocationData {
  KW_CLASS(kwVfxCylindricalSpawnLocationData, kwVfxVolumetricSpawnLocationData,
           KW_FIELDS_kwVfxCylindricalSpawnLocationData)
 public:
  explicit kwVfxCylindricalSpawnLocationData(Core::kwMemoryPool* pool = nullptr)
      : kwVfxVolumetricSpawnLocationData(pool) {}
  KW_VFX_SLOT(_sweepAngle)
  float _height = 50.0f;
  float _bottomRadius = 25.0f;
  float _topRadius = 25.0f;
  kwRangedFloat _theta{0.0f, 6.283185f};  // radians
};

// The sphere's _theta default is the float nearest to 6.28318.
#define KW_FIELDS_kwVfxSphericalSpawnLocationData(F)                                                             \
  F(_elevationAngle, ::Core::kwPropertyFieldMetaField,                                                           \
    KW_VFX_RANGED_FLOAT_PROPERTY(&::Vfx::kwVfxGetElevationAngle, &::Vfx::kwVfxSetElevationAngle))                 \
  F(_azimuthAngle, ::Core::kwPropertyFieldMetaField,                                                             \
    KW_VFX_RANGED_FLOAT_PROPERTY(&::Vfx::kwVfxGetAzimuthAngle, &::Vfx::kwVfxSetAzimuthAngle))                     \
  F(_radius, ::Core::kwFloatMetaField, ::Core::kwDefault(50.0f))                                                 \
  F(_cosPhi, ::Vfx::kwRangedFloatMetaField, ::Core::kwDefault(::Vfx::kwRangedFloat{-1.0f, 2.0f}))                \
  F(_theta, ::Vfx::kwRangedFloatMetaField, ::Core::kwDefault(::Vfx::kwRangedFloat{0.0f, 6.28318f}))

class kwVfxSphericalSpawnLocationData : public kwVfxVolumetricSpawnLocationData {
  KW_CLASS(kwVfxSphericalSpawnLocationData, kwVfxVolumetricSpawnLocationData, KW_FIELDS_kwVfxSphericalSpawnLocationData)
 public:
  explicit kwVfxSphericalSpawnLocationData(Core::kwMemoryPool* pool = nullptr)
      : kwVfxVolumetricSpawnLocationData(pool) {}
  KW_VFX_SLOT(_elevationAngle)
  KW_VFX_SLOT(_azimuthAngle)
  float _radius = 50.0f;
  kwRangedFloat _cosPhi{-1.0f, 2.0f};     // sines of the elevation range
  kwRangedFloat _theta{0.0f, 6.28318f};  // radians
};

#define KW_FIELDS_kwVfxCompositeSpawnLocationData(F) \
  F(_children, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwVfxSpawnLocationDataList))

// A list of child locations (a new composite owns an empty list).
class kwVfxCompositeSpawnLocationData : public kwVfxSpawnLocationData {
  KW_CLASS(kwVfxCompositeSpawnLocationData, kwVfxSpawnLocationData, KW_FIELDS_kwVfxCompositeSpawnLocationData)
 public:
  explicit kwVfxCompositeSpawnLocationData(Core::kwMemoryPool* pool = nullptr) : kwVfxSpawnLocationData(pool) {}
  kwVfxSpawnLocationDataList* _children = nullptr;  // made with the object
};

class kwVfxSpawnLocationDataList : public Core::kwTObjectList<kwVfxSpawnLocationData> {
  KW_CLASS_VIA(kwVfxSpawnLocationDataList, Core::kwObjectList, Core::kwTObjectList<kwVfxSpawnLocationData>,
               KW_NO_FIELDS)
 public:
  explicit kwVfxSpawnLocationDataList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwVfxSpawnLocationData>(pool) {}
};

// ---- Spawn rates ----

#define KW_FIELDS_kwVfxSpawnRateData(F)                                   \
  F(_maxCount, ::Core::kwIntMetaField)                                    \
  F(_minCount, ::Core::kwIntMetaField, ::Core::kwDefault(1))              \
  F(_sputter, ::Core::kwBoolMetaField)

// How many instances a primitive makes; abstract.
class kwVfxSpawnRateData : public Core::kwObject {
  KW_CLASS(kwVfxSpawnRateData, Core::kwObject, KW_FIELDS_kwVfxSpawnRateData)
 public:
  explicit kwVfxSpawnRateData(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  int32_t _maxCount = 0;
  int32_t _minCount = 1;
  bool _sputter = false;
};

#define KW_FIELDS_kwVfxRangedCurveSpawnCountData(F) \
  F(_countCurve, ::Vfx::kwVfxRangedCurveMetaField, ::Vfx::kwCurveDefault{1.0f})

class kwVfxRangedCurveSpawnCountData : public kwVfxSpawnRateData {
  KW_CLASS(kwVfxRangedCurveSpawnCountData, kwVfxSpawnRateData, KW_FIELDS_kwVfxRangedCurveSpawnCountData)
 public:
  explicit kwVfxRangedCurveSpawnCountData(Core::kwMemoryPool* pool = nullptr) : kwVfxSpawnRateData(pool) {}
  kwVfxRangedCurve _countCurve = kwVfxRangedCurve::constant(1.0f);
};

#define KW_FIELDS_kwVfxRangedCurveSpawnRateData(F) \
  F(_rateCurve, ::Vfx::kwVfxRangedCurveMetaField, ::Vfx::kwCurveDefault{1.0f})

class kwVfxRangedCurveSpawnRateData : public kwVfxSpawnRateData {
  KW_CLASS(kwVfxRangedCurveSpawnRateData, kwVfxSpawnRateData, KW_FIELDS_kwVfxRangedCurveSpawnRateData)
 public:
  explicit kwVfxRangedCurveSpawnRateData(Core::kwMemoryPool* pool = nullptr) : kwVfxSpawnRateData(pool) {}
  kwVfxRangedCurve _rateCurve = kwVfxRangedCurve::constant(1.0f);
};

}  // namespace Vfx
