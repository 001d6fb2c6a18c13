/*
 * Defines the authored settings of visual effect primitives, as plain members paired with field
 * tables that the object system registers. Each table is a macro list handed to KW_CLASS in the
 * class and to KW_REGISTER_CLASS in the .cpp, so both work from the same rows. Defaults stand
 * twice, in the table and in the member initialiser, and the two must agree. Switches are packed
 * into one flag word per class, described by a bit table that is expanded once into the field list
 * and once into the class body. Property fields hold no value of their own: their get and set
 * functions work on other members.
 */
#pragma once

#include <cstdint>

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/text/string_ref.h"
#include "effects/vfx/vfx_curve.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_enums.h"
#include "effects/vfx/vfx_field_settings.h"
#include "effects/vfx/vfx_ranged_values.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "effects/vfx/vfx_value_kinds.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec3.h"

// The data class of each primitive kind, on the primitive data base: the
// line family (line, Bezier, cylinder) and the decal, and the placed family
// (placed base, model, sprite, sub-effect, trail). All nine are concrete.
// Colours, widths and the other quantities over an instance's life are
// ranged curves; angles are degrees.

namespace Sg {
// Forward declarations are enough, because these types appear only as template arguments of
// kwRefersTo, while the members themselves are plain handles.
class kwFxMaterial;
class kwSceneInfo;
class kwTransform;
}  // namespace Sg

namespace Vfx {

// Makes a table row for a curve with constant default y. It does not touch the member, so y has to
// be repeated there: a row with 50.0f goes with kwVfxRangedCurve::constant(50.0f).
#define KW_VFX_CURVE(F, name, y) F(name, ::Vfx::kwVfxRangedCurveMetaField, ::Vfx::kwCurveDefault{y})

// ---- The line family ----

// _lineFlags: [31..9 - | 8 _rotateTexture90 | 7 _spawnByDistance |
// 6 _useUniqueGeometry | 5 _isBillboard | 4 _endAccelerationAbsolute |
// 3 _endVelocityAbsolute | 2 _endIsRelativeToStart |
// 1 _startAccelerationAbsolute | 0 _startVelocityAbsolute]; 0x20 when new.
#define KW_VFX_BITS_kwVfxLineData(F, M)                          \
  M(F, _startVelocityAbsolute, _lineFlags, 0, 1, 0, nullptr)     \
  M(F, _startAccelerationAbsolute, _lineFlags, 1, 1, 0, nullptr) \
  M(F, _endIsRelativeToStart, _lineFlags, 2, 1, 0, nullptr)      \
  M(F, _endVelocityAbsolute, _lineFlags, 3, 1, 0, nullptr)       \
  M(F, _endAccelerationAbsolute, _lineFlags, 4, 1, 0, nullptr)   \
  M(F, _isBillboard, _lineFlags, 5, 1, 1, nullptr)               \
  M(F, _useUniqueGeometry, _lineFlags, 6, 1, 0, nullptr)         \
  M(F, _spawnByDistance, _lineFlags, 7, 1, 0, nullptr)           \
  M(F, _rotateTexture90, _lineFlags, 8, 1, 0, nullptr)

// Each row names a member, its meta field class and optional settings such as a referenced type or
// a default. The bit rows give name, flag word, lowest bit, width, default and enum getter.
// _lineFlags must keep its own row, since ownBillboardBit finds the storage by that name and gives
// up without it.
#define KW_FIELDS_kwVfxLineData(F)                                                                          \
  F(_lineFlags, ::Core::kwUnsignedIntMetaField)                                                             \
  F(_material, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Sg::kwFxMaterial>())                          \
  F(_startSpawnLocation, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnLocationData>())  \
  F(_endSpawnLocation, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnLocationData>())    \
  KW_VFX_CURVE(F, _startOffset, 0.0f)                                                                        \
  KW_VFX_CURVE(F, _endOffset, 1.0f)                                                                          \
  KW_VFX_CURVE(F, _startWidth, 1.0f)                                                                         \
  KW_VFX_CURVE(F, _endWidth, 1.0f)                                                                           \
  KW_VFX_CURVE(F, _orientationAngle, 0.0f)                                                                   \
  F(_startDrag, ::Vfx::kwRangedFloatMetaField)                                                               \
  F(_startVelocity, ::Vfx::kwRangedVectorMetaField)                                                          \
  KW_VFX_CURVE(F, _startAccelerationX, 0.0f)                                                                 \
  KW_VFX_CURVE(F, _startAccelerationY, 0.0f)                                                                 \
  KW_VFX_CURVE(F, _startAccelerationZ, 0.0f)                                                                 \
  F(_endDrag, ::Vfx::kwRangedFloatMetaField)                                                                 \
  F(_endVelocity, ::Vfx::kwRangedVectorMetaField)                                                            \
  KW_VFX_CURVE(F, _endAccelerationX, 0.0f)                                                                   \
  KW_VFX_CURVE(F, _endAccelerationY, 0.0f)                                                                   \
  KW_VFX_CURVE(F, _endAccelerationZ, 0.0f)                                                                   \
  KW_VFX_CURVE(F, _red, 1.0f)                                                                                \
  KW_VFX_CURVE(F, _green, 1.0f)                                                                              \
  KW_VFX_CURVE(F, _blue, 1.0f)                                                                               \
  KW_VFX_CURVE(F, _alpha, 1.0f)                                                                              \
  KW_VFX_BITS_kwVfxLineData(F, KW_VFX_BIT_FIELD)

// A ribbon between two spawn points.
class kwVfxLineData : public kwVfxPrimitiveData {
  // The table passed here is the one KW_REGISTER_CLASS receives, so a field is added by a row in
  // the table plus a member of the same name below.
  KW_CLASS(kwVfxLineData, kwVfxPrimitiveData, KW_FIELDS_kwVfxLineData)
 public:
  // explicit keeps a bare pool pointer from turning into a data object by implicit conversion.
  explicit kwVfxLineData(Core::kwMemoryPool* pool = nullptr) : kwVfxPrimitiveData(pool) {}

  // 0x20 is 1 << 5, the one row of the bit table with default 1 (_isBillboard). A changed default
  // there needs a changed number here.
  uint32_t _lineFlags = 0x20;
  Core::kwHandle _material;                               // the material the ribbon is drawn with
  // Both spawn locations start out null and are set from outside, so code that reads them has to
  // allow for a line with neither.
  kwVfxSpawnLocationData* _startSpawnLocation = nullptr;  // counted
  kwVfxSpawnLocationData* _endSpawnLocation = nullptr;    // counted
  // As fractions, 0 and 1 span the whole segment, while 0.25 and 0.75 would keep its middle half.
  // kwVfxBezierData replaces the meta fields of these two but goes on using these members.
  kwVfxRangedCurve _startOffset = kwVfxRangedCurve::constant(0.0f);  // fractions of the segment
  kwVfxRangedCurve _endOffset = kwVfxRangedCurve::constant(1.0f);
  // Each end has its own width curve, so a ribbon can taper: 2 at the start and 0 at the end make
  // it run to a point.
  kwVfxRangedCurve _startWidth = kwVfxRangedCurve::constant(1.0f);
  kwVfxRangedCurve _endWidth = kwVfxRangedCurve::constant(1.0f);
  kwVfxRangedCurve _orientationAngle = kwVfxRangedCurve::constant(0.0f);  // degrees
  // No default is given in the table for the drags and velocities, so none is written here either;
  // a number added in one place belongs in the other too.
  kwRangedFloat _startDrag;                              // velocity loss per second
  kwRangedVector _startVelocity;
  // Acceleration has a curve per axis and can change over the life axis by axis, whereas the
  // velocity above is a single ranged vector.
  kwVfxRangedCurve _startAccelerationX = kwVfxRangedCurve::constant(0.0f);
  kwVfxRangedCurve _startAccelerationY = kwVfxRangedCurve::constant(0.0f);
  kwVfxRangedCurve _startAccelerationZ = kwVfxRangedCurve::constant(0.0f);
  // The end point has the same set of motion values as the start point. Flag bits 0 and 1 belong
  // to the start's velocity and acceleration, bits 3 and 4 to the end's.
  kwRangedFloat _endDrag;
  kwRangedVector _endVelocity;
  kwVfxRangedCurve _endAccelerationX = kwVfxRangedCurve::constant(0.0f);
  kwVfxRangedCurve _endAccelerationY = kwVfxRangedCurve::constant(0.0f);
  kwVfxRangedCurve _endAccelerationZ = kwVfxRangedCurve::constant(0.0f);
  // Each channel is a curve of its own, so a fade through _alpha leaves the colour curves
  // untouched.
  kwVfxRangedCurve _red = kwVfxRangedCurve::constant(1.0f);
  kwVfxRangedCurve _green = kwVfxRangedCurve::constant(1.0f);
  kwVfxRangedCurve _blue = kwVfxRangedCurve::constant(1.0f);
  kwVfxRangedCurve _alpha = kwVfxRangedCurve::constant(1.0f);
  // Second expansion of the bit table, this time into the class body. A new row therefore reaches
  // the class and the field list together, but its bit must be free in _lineFlags.
  KW_VFX_BITS_kwVfxLineData(_, KW_VFX_BIT_SLOT)
};
// Wanted by each class here that has a bit table; those are the same classes whose registration
// names a BitFieldStep. A class that gains its first bit table needs both.
KW_VFX_BIT_STEP(kwVfxLineData)

// _bezierFlags: [7..1 - | 0 _scaleHandles].
#define KW_VFX_BITS_kwVfxBezierData(F, M) M(F, _scaleHandles, _bezierFlags, 0, 1, 1, nullptr)

// _bfStorage__0 holds nothing (an inert byte, never in files).
#define KW_FIELDS_kwVfxBezierData(F)                                                                                   \
  F(_bfStorage__0, ::Core::kwUnsignedCharMetaField, ::Core::kwNotPersistent())                                         \
  F(_startHandle, ::Vfx::kwRangedVectorMetaField,                                                                      \
    ::Core::kwDefault(::Vfx::kwRangedVector{::Math::kwVec3f(0.0f, 0.0f, 1.0f), ::Math::kwVec3f(0.0f, 0.0f, 0.0f)}))     \
  F(_endHandle, ::Vfx::kwRangedVectorMetaField,                                                                        \
    ::Core::kwDefault(::Vfx::kwRangedVector{::Math::kwVec3f(0.0f, 0.0f, 1.0f), ::Math::kwVec3f(0.0f, 0.0f, 0.0f)}))     \
  F(_bezierFlags, ::Core::kwUnsignedCharMetaField)                                                                     \
  KW_VFX_BITS_kwVfxBezierData(F, KW_VFX_BIT_FIELD)

// A ribbon bent along a cubic Bezier curve between the two points. Its own
// copies of _startOffset, _endOffset and _isBillboard stand in the
// inherited fields' places.
class kwVfxBezierData : public kwVfxLineData {
  // The table has no rows for the replaced inherited fields. They are made during registration by
  // bezierOwnFields, which has to be kept in mind when one of them changes in the line table.
  KW_CLASS(kwVfxBezierData, kwVfxLineData, KW_FIELDS_kwVfxBezierData)
 public:
  explicit kwVfxBezierData(Core::kwMemoryPool* pool = nullptr) : kwVfxLineData(pool) {}

  uint8_t _bfStorage__0 = 0;
  // Both handles start as (0, 0, 1), but each in the space of its own bolt, so the directions
  // differ in the world once the bolts are turned differently.
  kwRangedVector _startHandle{Math::kwVec3f(0.0f, 0.0f, 1.0f), Math::kwVec3f(0.0f, 0.0f, 0.0f)};  // start-bolt space
  kwRangedVector _endHandle{Math::kwVec3f(0.0f, 0.0f, 1.0f), Math::kwVec3f(0.0f, 0.0f, 0.0f)};    // end-bolt space
  // Bit 0 is _scaleHandles, on by default. The type is one unsigned byte to match
  // kwUnsignedCharMetaField in the table, so there is room for bits 0 to 7 only.
  uint8_t _bezierFlags = 1;
  KW_VFX_BITS_kwVfxBezierData(_, KW_VFX_BIT_SLOT)
};
KW_VFX_BIT_STEP(kwVfxBezierData)

#define KW_FIELDS_kwVfxCylinderData(F)                                                                    \
  F(_bfStorage__0, ::Core::kwUnsignedCharMetaField, ::Core::kwNotPersistent())                            \
  F(_startArcAngle, ::Vfx::kwRangedQuadraticMetaField,                                                    \
    ::Core::kwDefault(::Vfx::kwRangedQuadratic{0.0f, 0.0f, 0.0f, 0.0f, 360.0f, 0.0f, 0.0f, 0.0f}))        \
  F(_endArcAngle, ::Vfx::kwRangedQuadraticMetaField,                                                      \
    ::Core::kwDefault(::Vfx::kwRangedQuadratic{0.0f, 0.0f, 360.0f, 0.0f, 360.0f, 0.0f, 0.0f, 0.0f}))

// An open tube between the two points; its arc from the start to the end
// angle (degrees, quadratics of the life). Its own copy of _isBillboard.
class kwVfxCylinderData : public kwVfxLineData {
  // No bit table is given, as the cylinder adds no flags. Its switches are those of the inherited
  // _lineFlags.
  KW_CLASS(kwVfxCylinderData, kwVfxLineData, KW_FIELDS_kwVfxCylinderData)
 public:
  explicit kwVfxCylinderData(Core::kwMemoryPool* pool = nullptr) : kwVfxLineData(pool) {}

  uint8_t _bfStorage__0 = 0;
  // The two defaults differ only in their third number, 0 for the start angle and 360 for the end
  // angle. The table repeats all eight numbers of each.
  kwRangedQuadratic _startArcAngle{0.0f, 0.0f, 0.0f, 0.0f, 360.0f, 0.0f, 0.0f, 0.0f};
  kwRangedQuadratic _endArcAngle{0.0f, 0.0f, 360.0f, 0.0f, 360.0f, 0.0f, 0.0f, 0.0f};
};

// _decalFlags: [7..2 - | 1 _isLockedToBolt | 0 _useSecondBolt].
#define KW_VFX_BITS_kwVfxDecalData(F, M)                   \
  M(F, _useSecondBolt, _decalFlags, 0, 1, 0, nullptr)      \
  M(F, _isLockedToBolt, _decalFlags, 1, 1, 0, nullptr)

// _spawnLocation is declared with KW_VFX_OWNED, unlike the spawn locations of the line and placed
// classes, which use kwRefersTo. Material and colour rows appear again because the decal does not
// derive from the line data.
#define KW_FIELDS_kwVfxDecalData(F)                                                                         \
  F(_material, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Sg::kwFxMaterial>())                          \
  KW_VFX_CURVE(F, _red, 1.0f)                                                                                \
  KW_VFX_CURVE(F, _green, 1.0f)                                                                              \
  KW_VFX_CURVE(F, _blue, 1.0f)                                                                               \
  KW_VFX_CURVE(F, _alpha, 1.0f)                                                                              \
  F(_radius, ::Vfx::kwRangedFloatMetaField, ::Core::kwDefault(::Vfx::kwRangedFloat{25.0f, 0.0f}))            \
  F(_aspectRatio, ::Vfx::kwRangedFloatMetaField, ::Core::kwDefault(::Vfx::kwRangedFloat{1.0f, 0.0f}))        \
  F(_spawnLocation, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwVfxSpawnLocationData))               \
  F(_decalFlags, ::Core::kwUnsignedCharMetaField)                                                            \
  KW_VFX_BITS_kwVfxDecalData(F, KW_VFX_BIT_FIELD)

// A texture projected onto the scene inside an oriented box.
class kwVfxDecalData : public kwVfxPrimitiveData {
  // The parent is the primitive data base itself, so line members such as _lineFlags do not exist
  // here, and code for the line family can't be handed a decal.
  KW_CLASS(kwVfxDecalData, kwVfxPrimitiveData, KW_FIELDS_kwVfxDecalData)
 public:
  explicit kwVfxDecalData(Core::kwMemoryPool* pool = nullptr) : kwVfxPrimitiveData(pool) {}

  Core::kwHandle _material;
  kwVfxRangedCurve _red = kwVfxRangedCurve::constant(1.0f);
  kwVfxRangedCurve _green = kwVfxRangedCurve::constant(1.0f);
  kwVfxRangedCurve _blue = kwVfxRangedCurve::constant(1.0f);
  kwVfxRangedCurve _alpha = kwVfxRangedCurve::constant(1.0f);
  // With radius 25 the box is 50 high and 50 deep. An aspect ratio of 1 makes it 50 wide, and a
  // ratio of 2 makes it 100 wide with the height unchanged.
  kwRangedFloat _radius{25.0f, 0.0f};       // half the height and depth of the box
  kwRangedFloat _aspectRatio{1.0f, 0.0f};   // width over height
  // Belongs to this one decal, so editing it should not be thought of as editing a shared
  // location.
  kwVfxSpawnLocationData* _spawnLocation = nullptr;  // made with the object
  // Zero agrees with the bit table, where both switches default to 0.
  uint8_t _decalFlags = 0;
  KW_VFX_BITS_kwVfxDecalData(_, KW_VFX_BIT_SLOT)
};
KW_VFX_BIT_STEP(kwVfxDecalData)

// ---- The placed family ----

void kwVfxGetRotationAxis(const Core::kwObject* owner, void* value);
// Has an effect beyond the axis, as it also raises a bit of _placedPrimitiveFlags. That word is a
// field too, so writing the whole word afterwards replaces the bit again.
void kwVfxSetRotationAxis(Core::kwObject* owner, const void* value);
void kwVfxGetBillboardAxis(const Core::kwObject* owner, void* value);
// owner must be a kwVfxPlacedPrimitiveData and value must point to a kwVec3f; the accessors cast
// both without a check.
void kwVfxSetBillboardAxis(Core::kwObject* owner, const void* value);
void kwVfxGetEulerAngles(const Core::kwObject* owner, void* value);
// Not a mere counterpart of the billboard setter: both write the same vector, so the later call
// decides what either property reads back.
void kwVfxSetEulerAngles(Core::kwObject* owner, const void* value);
// The change function of _motionModelName and _motionPathName: resolves
// _motionPath again (kwVfxLoadMotionPath).
void kwVfxMotionPathNamesChanged(Core::kwObject* owner);

// Fills a property description in a fixed order: the getter of the value's meta field, then the
// get function, then the set function. The vector type used by both functions has to be the
// kwVec3f that the meta field describes.
#define KW_VFX_VEC3_PROPERTY(get, set) \
  ::Vfx::kwVfxProperty { &::Math::kwVec3fMetaField::getGenericMetaFieldSafe, get, set }

// _placedPrimitiveFlags: [31..26 - | 25 _isDragRelativeToWind |
// 24..22 _motionPathBehavior | 21 _useMotionPathDuration | 20 _useSecondBolt |
// 19..18 _sortMode | 17 _isLockedToBolt | 16..15 _accelerationSpace |
// 14..13 _velocitySpace | 12..11 _rotationSpace |
// 10 _isRotationAppliedToOrientation | 9 _isRotationAxisRandom | 8 _isRotated |
// 7 _isBillboardAxisAligned | 6 _isBillboardViewPlaneAligned |
// 5..4 _orientationSpace | 3 _isOrientationRandom |
// 2 _isOrientationVelocityRelative | 1 _isBillboard | 0 _spawnByDistance];
// a new object has bits 5, 6, 10, 11, 14, 16 and 24 set.
#define KW_VFX_BITS_kwVfxPlacedPrimitiveData(F, M)                                                              \
  M(F, _spawnByDistance, _placedPrimitiveFlags, 0, 1, 0, nullptr)                                              \
  M(F, _isBillboard, _placedPrimitiveFlags, 1, 1, 0, nullptr)                                                  \
  M(F, _isOrientationVelocityRelative, _placedPrimitiveFlags, 2, 1, 0, nullptr)                                \
  M(F, _isOrientationRandom, _placedPrimitiveFlags, 3, 1, 0, nullptr)                                          \
  M(F, _orientationSpace, _placedPrimitiveFlags, 4, 2, kLocalSpace, &getTransformSpaceMetaEnum)                \
  M(F, _isBillboardViewPlaneAligned, _placedPrimitiveFlags, 6, 1, 1, nullptr)                                  \
  M(F, _isBillboardAxisAligned, _placedPrimitiveFlags, 7, 1, 0, nullptr)                                       \
  M(F, _isRotated, _placedPrimitiveFlags, 8, 1, 0, nullptr)                                                    \
  M(F, _isRotationAxisRandom, _placedPrimitiveFlags, 9, 1, 0, nullptr)                                         \
  M(F, _isRotationAppliedToOrientation, _placedPrimitiveFlags, 10, 1, 1, nullptr)                              \
  M(F, _rotationSpace, _placedPrimitiveFlags, 11, 2, kWorldSpace, &getTransformSpaceMetaEnum)                  \
  M(F, _velocitySpace, _placedPrimitiveFlags, 13, 2, kLocalSpace, &getTransformSpaceMetaEnum)                  \
  M(F, _accelerationSpace, _placedPrimitiveFlags, 15, 2, kLocalSpace, &getTransformSpaceMetaEnum)              \
  M(F, _isLockedToBolt, _placedPrimitiveFlags, 17, 1, 0, nullptr)                                              \
  M(F, _sortMode, _placedPrimitiveFlags, 18, 2, kSortNone, &getSortModeMetaEnum)                               \
  M(F, _useSecondBolt, _placedPrimitiveFlags, 20, 1, 0, nullptr)                                               \
  M(F, _useMotionPathDuration, _placedPrimitiveFlags, 21, 1, 0, nullptr)                                       \
  M(F, _motionPathBehavior, _placedPrimitiveFlags, 22, 3, kInstanceAlignRotated, &getMotionPathBehaviorMetaEnum) \
  M(F, _isDragRelativeToWind, _placedPrimitiveFlags, 25, 1, 0, nullptr)

// The first three rows are views on _rotationAxisInternal and _orientationInfo, which have rows of
// their own further down. Both motion name rows carry the same change function, so a change to
// either name resolves the path again. _motionPath is thus a result of the two names, though it is
// a field as well.
#define KW_FIELDS_kwVfxPlacedPrimitiveData(F)                                                                    \
  F(_rotationAxis, ::Core::kwPropertyFieldMetaField,                                                             \
    KW_VFX_VEC3_PROPERTY(&::Vfx::kwVfxGetRotationAxis, &::Vfx::kwVfxSetRotationAxis))                             \
  F(_billboardAxis, ::Core::kwPropertyFieldMetaField,                                                            \
    KW_VFX_VEC3_PROPERTY(&::Vfx::kwVfxGetBillboardAxis, &::Vfx::kwVfxSetBillboardAxis))                           \
  F(_eulerAngles, ::Core::kwPropertyFieldMetaField,                                                              \
    KW_VFX_VEC3_PROPERTY(&::Vfx::kwVfxGetEulerAngles, &::Vfx::kwVfxSetEulerAngles))                               \
  F(_spawnLocation, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnLocationData>())           \
  F(_intervalPrimitive, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxPlacedPrimitiveData>())     \
  F(_inheritedVelocity, ::Vfx::kwRangedFloatMetaField)                                                            \
  F(_velocity, ::Vfx::kwRangedVectorMetaField)                                                                    \
  KW_VFX_CURVE(F, _velocityScale, 1.0f)                                                                           \
  KW_VFX_CURVE(F, _accelerationX, 0.0f)                                                                           \
  KW_VFX_CURVE(F, _accelerationY, 0.0f)                                                                           \
  KW_VFX_CURVE(F, _accelerationZ, 0.0f)                                                                           \
  F(_drag, ::Vfx::kwRangedFloatMetaField)                                                                         \
  F(_motionModelName, ::Core::kwStringMetaField, ::Vfx::kwVfxOnChange{&::Vfx::kwVfxMotionPathNamesChanged})       \
  F(_motionPathName, ::Core::kwStringMetaField, ::Core::kwDefault("MotionPath"),                                 \
    ::Vfx::kwVfxOnChange{&::Vfx::kwVfxMotionPathNamesChanged})                                                    \
  F(_motionPath, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Sg::kwTransform>())                              \
  F(_orientationInfo, ::Math::kwVec3fMetaField)                                                                   \
  F(_rotationAxisInternal, ::Math::kwVec3fMetaField)                                                              \
  KW_VFX_CURVE(F, _rotationAngle, 0.0f)                                                                           \
  KW_VFX_CURVE(F, _rotationRadius, 0.0f)                                                                          \
  KW_VFX_CURVE(F, _red, 1.0f)                                                                                     \
  KW_VFX_CURVE(F, _green, 1.0f)                                                                                   \
  KW_VFX_CURVE(F, _blue, 1.0f)                                                                                    \
  KW_VFX_CURVE(F, _alpha, 1.0f)                                                                                   \
  F(_placedPrimitiveFlags, ::Core::kwUnsignedIntMetaField)                                                        \
  KW_VFX_BITS_kwVfxPlacedPrimitiveData(F, KW_VFX_BIT_FIELD)

// Instances placed in space that fly, orbit, follow a motion path and face
// the camera. _rotationAxis shows _rotationAxisInternal (writing it stores
// the vector normalised and sets _isRotated); _billboardAxis and
// _eulerAngles both show _orientationInfo (the first stores the vector
// normalised, the second as it is).
class kwVfxPlacedPrimitiveData : public kwVfxPrimitiveData {
  // Model, sprite, sub-effect and trail build on this class, so a change to its table or flag word
  // reaches all four.
  KW_CLASS(kwVfxPlacedPrimitiveData, kwVfxPrimitiveData, KW_FIELDS_kwVfxPlacedPrimitiveData)
 public:
  explicit kwVfxPlacedPrimitiveData(Core::kwMemoryPool* pool = nullptr) : kwVfxPrimitiveData(pool) {}

  // Nothing is stored under these three names. Reads and writes through the fields go to the two
  // vectors further down.
  KW_VFX_SLOT(_rotationAxis)
  KW_VFX_SLOT(_billboardAxis)
  KW_VFX_SLOT(_eulerAngles)
  kwVfxSpawnLocationData* _spawnLocation = nullptr;        // counted
  // Typed as the placed base, so it can refer to a sprite, model, trail or sub-effect. Being
  // counted, two objects that refer to each other this way would keep each other alive.
  kwVfxPlacedPrimitiveData* _intervalPrimitive = nullptr;  // counted: spawns along the instances
  kwRangedFloat _inheritedVelocity;
  kwRangedVector _velocity;
  // As a factor, the constant 1 leaves the velocity as it is; a curve falling to 0 would bring it
  // to rest.
  kwVfxRangedCurve _velocityScale = kwVfxRangedCurve::constant(1.0f);
  kwVfxRangedCurve _accelerationX = kwVfxRangedCurve::constant(0.0f);
  kwVfxRangedCurve _accelerationY = kwVfxRangedCurve::constant(0.0f);
  kwVfxRangedCurve _accelerationZ = kwVfxRangedCurve::constant(0.0f);
  kwRangedFloat _drag;
  // Assigning this member or the next directly in C++ does not run the change function. Such code
  // has to call kwVfxLoadMotionPath itself, or _motionPath keeps the result for the old names.
  Core::kwStringRef _motionModelName;  // the model file holding the motion path
  // The default text stands in the field table only; this member has no initialiser.
  Core::kwStringRef _motionPathName;   // "MotionPath": the transform node's name
  // Emptied at the start of each kwVfxLoadMotionPath and filled again only when the model's scene
  // and the named node are found, so readers must cope with an empty handle.
  Core::kwHandle _motionPath;          // the transform whose animation is the path
  // The last write wins. After _eulerAngles is set to (0, 90, 0) and _billboardAxis to (0, 0, 2),
  // the vector is (0, 0, 1), and _eulerAngles reads that too.
  Math::kwVec3f _orientationInfo{0.0f, 0.0f, 0.0f};       // Euler angles (degrees) or the billboard axis
  // Writing this member directly skips both the normalising and the raising of _isRotated, which
  // happen only through _rotationAxis.
  Math::kwVec3f _rotationAxisInternal{0.0f, 0.0f, 0.0f};  // unit axis, or zero
  // Angle and radius are both constant 0, so a new object has neither a turn nor an orbit, even
  // after an axis is set.
  kwVfxRangedCurve _rotationAngle = kwVfxRangedCurve::constant(0.0f);
  kwVfxRangedCurve _rotationRadius = kwVfxRangedCurve::constant(0.0f);
  kwVfxRangedCurve _red = kwVfxRangedCurve::constant(1.0f);
  kwVfxRangedCurve _green = kwVfxRangedCurve::constant(1.0f);
  kwVfxRangedCurve _blue = kwVfxRangedCurve::constant(1.0f);
  kwVfxRangedCurve _alpha = kwVfxRangedCurve::constant(1.0f);
  // By parts: 0x60 is bits 5 and 6, 0x4C00 is bits 10, 11 and 14, 0x10000 is bit 16 and 0x01000000
  // is bit 24. The wider fields then read 2 for the orientation, velocity and acceleration spaces,
  // 1 for the rotation space and 4 for the motion path behaviour. These have to equal the defaults
  // in the bit table.
  uint32_t _placedPrimitiveFlags = 0x01014C60u;
  KW_VFX_BITS_kwVfxPlacedPrimitiveData(_, KW_VFX_BIT_SLOT)

  // The bits of _placedPrimitiveFlags as the instances read them.
  bool placedBit(unsigned bit) const { return ((_placedPrimitiveFlags >> bit) & 1u) != 0; }
  // Shifts the field down and masks it: with width 3 the mask is (1 << 3) - 1 = 7, so shift 22 on
  // a new object gives 4. The width must stay below 32, as a shift by the full word size is
  // undefined.
  unsigned placedBits(unsigned shift, unsigned width) const {
    return (_placedPrimitiveFlags >> shift) & ((1u << width) - 1u);
  }
  // The bit numbers in these readers are written by hand and not taken from the bit table. Moving
  // a field there means changing its reader here as well.
  bool spawnByDistance() const { return placedBit(0); }
  bool isBillboard() const { return placedBit(1); }
  bool isOrientationVelocityRelative() const { return placedBit(2); }
  bool isOrientationRandom() const { return placedBit(3); }
  // The cast does not check the value, so each of the four numbers that two bits can hold comes
  // through as a TransformSpace.
  TransformSpace orientationSpace() const { return static_cast<TransformSpace>(placedBits(4, 2)); }
  // True for a new object, as bit 6 is set, but isBillboard() is false at first. The alignment
  // bits therefore say nothing about whether the instance is a billboard.
  bool isBillboardViewPlaneAligned() const { return placedBit(6); }
  bool isBillboardAxisAligned() const { return placedBit(7); }
  bool isRotated() const { return placedBit(8); }
  bool isRotationAxisRandom() const { return placedBit(9); }
  bool isRotationAppliedToOrientation() const { return placedBit(10); }
  // Bit 11 alone is set in a new object, which reads as 1, where the other three spaces read 2.
  // Rotation thus starts in a different space from orientation, velocity and acceleration.
  TransformSpace rotationSpace() const { return static_cast<TransformSpace>(placedBits(11, 2)); }
  TransformSpace velocitySpace() const { return static_cast<TransformSpace>(placedBits(13, 2)); }
  TransformSpace accelerationSpace() const { return static_cast<TransformSpace>(placedBits(15, 2)); }
  bool isLockedToBolt() const { return placedBit(17); }
  // Bits 18 and 19 are clear in a new object, which matches the table's kSortNone only while that
  // enum value is 0.
  SortMode sortMode() const { return static_cast<SortMode>(placedBits(18, 2)); }
  bool useSecondBolt() const { return placedBit(20); }
  bool useMotionPathDuration() const { return placedBit(21); }
  // Three bits wide, unlike the spaces and the sort mode. Read with width 2, the initial value 4
  // would come out as 0.
  MotionPathBehavior motionPathBehavior() const { return static_cast<MotionPathBehavior>(placedBits(22, 3)); }
  // Bit 25 is the highest in use, so a further flag can take bits 26 to 31 without moving the
  // others.
  bool isDragRelativeToWind() const { return placedBit(25); }
};
// Covers the placed flag word alone. Model, sprite and trail keep their own switches in a separate
// byte and have a step for it.
KW_VFX_BIT_STEP(kwVfxPlacedPrimitiveData)

// Resolves the data's _motionPath from _motionModelName and _motionPathName:
// the handle (file name of the model without media, directory and
// extension, "kwSceneInfo0") of the model's scene information, then the
// transform node of that name in its scene graph; empty when either name is
// empty or nothing is found.
void kwVfxLoadMotionPath(kwVfxPlacedPrimitiveData* data);
// The handle of the scene information of a model file: (file name without
// media, directory and extension, "kwSceneInfo0").
Core::kwHandle kwVfxSceneInfoHandle(const char* modelPath);

void kwVfxGetModelName(const Core::kwObject* owner, void* value);
// The way to change a model by name, because it renews _sceneHandle as well. A write to
// _modelNameInternal alone leaves the handle on the former model.
void kwVfxSetModelName(Core::kwObject* owner, const void* value);
void kwVfxGetModelScale(const Core::kwObject* owner, void* value);
// One pair of functions serves both _uniformScale and _scaleX, so a write through either shows in
// the other.
void kwVfxSetModelScale(Core::kwObject* owner, const void* value);

// The curve counterpart of KW_VFX_VEC3_PROPERTY. The functions given must read and write a whole
// kwVfxRangedCurve, not a single number.
#define KW_VFX_CURVE_PROPERTY(get, set) \
  ::Vfx::kwVfxProperty { &::Vfx::kwVfxRangedCurveMetaField::getGenericMetaFieldSafe, get, set }

// _modelFlags: [7..1 - | 0 _useUniformScale].
#define KW_VFX_BITS_kwVfxModelData(F, M) M(F, _useUniformScale, _modelFlags, 0, 1, 1, nullptr)

// The property rows come first and the members they work on follow. _scaleY and _scaleZ are
// ordinary curve rows, while the X axis has no curve apart from _scale.
#define KW_FIELDS_kwVfxModelData(F)                                                                              \
  F(_modelName, ::Core::kwPropertyFieldMetaField,                                                                \
    ::Vfx::kwVfxProperty{&::Core::kwStringMetaField::getGenericMetaFieldSafe, &::Vfx::kwVfxGetModelName,          \
                         &::Vfx::kwVfxSetModelName})                                                             \
  F(_uniformScale, ::Core::kwPropertyFieldMetaField,                                                             \
    KW_VFX_CURVE_PROPERTY(&::Vfx::kwVfxGetModelScale, &::Vfx::kwVfxSetModelScale))                                \
  F(_scaleX, ::Core::kwPropertyFieldMetaField,                                                                   \
    KW_VFX_CURVE_PROPERTY(&::Vfx::kwVfxGetModelScale, &::Vfx::kwVfxSetModelScale))                                \
  KW_VFX_CURVE(F, _scale, 1.0f)                                                                                   \
  KW_VFX_CURVE(F, _scaleY, 1.0f)                                                                                  \
  KW_VFX_CURVE(F, _scaleZ, 1.0f)                                                                                  \
  F(_modelNameInternal, ::Core::kwStringMetaField)                                                                \
  F(_sceneHandle, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Sg::kwSceneInfo>())                             \
  F(_modelFlags, ::Core::kwCharMetaField)                                                                         \
  KW_VFX_BITS_kwVfxModelData(F, KW_VFX_BIT_FIELD)

// Copies of a model. _modelName shows _modelNameInternal (writing it also
// sets _sceneHandle to the model file's scene information); _uniformScale
// and _scaleX both show the whole _scale curve.
class kwVfxModelData : public kwVfxPlacedPrimitiveData {
  // The material and size settings of the sprite have no counterpart here; what the model adds is
  // a scene reference and scales. Colour, motion and flags come from the placed base.
  KW_CLASS(kwVfxModelData, kwVfxPlacedPrimitiveData, KW_FIELDS_kwVfxModelData)
 public:
  explicit kwVfxModelData(Core::kwMemoryPool* pool = nullptr) : kwVfxPlacedPrimitiveData(pool) {}

  KW_VFX_SLOT(_modelName)
  KW_VFX_SLOT(_uniformScale)
  KW_VFX_SLOT(_scaleX)
  kwVfxRangedCurve _scale = kwVfxRangedCurve::constant(1.0f);   // all three axes with _useUniformScale
  // Counts only with _useUniformScale off, as does _scaleZ. With _scale 2, _scaleY 3 and _scaleZ 1
  // the model is scaled by (2, 2, 2) when the flag is on and by (2, 3, 1) when it is off.
  kwVfxRangedCurve _scaleY = kwVfxRangedCurve::constant(1.0f);
  kwVfxRangedCurve _scaleZ = kwVfxRangedCurve::constant(1.0f);
  Core::kwStringRef _modelNameInternal;
  // Derived from the model name and empty until one is set, so it has to be resolved and checked
  // before each use of the scene.
  Core::kwHandle _sceneHandle;  // the model's scene information
  // Bit 0 is on, matching the default 1 of _useUniformScale. It is a signed byte because the table
  // uses kwCharMetaField.
  int8_t _modelFlags = 1;
  KW_VFX_BITS_kwVfxModelData(_, KW_VFX_BIT_SLOT)

  bool useUniformScale() const { return (_modelFlags & 1) != 0; }
};
KW_VFX_BIT_STEP(kwVfxModelData)

void kwVfxGetSpriteSize2(const Core::kwObject* owner, void* value);
// Serves _height and _aspectRatio alike. Set _useAspectRatioForHeight to suit the value, since
// this function does not.
void kwVfxSetSpriteSize2(Core::kwObject* owner, const void* value);

// _spriteFlags: [7..4 - | 3 _applyColorAsVerticalGradient |
// 2 _rotateTexture90 | 1 _useAspectRatioForHeight | 0 _useUniqueGeometry].
#define KW_VFX_BITS_kwVfxSpriteData(F, M)                               \
  M(F, _useUniqueGeometry, _spriteFlags, 0, 1, 0, nullptr)              \
  M(F, _useAspectRatioForHeight, _spriteFlags, 1, 1, 1, nullptr)        \
  M(F, _rotateTexture90, _spriteFlags, 2, 1, 0, nullptr)                \
  M(F, _applyColorAsVerticalGradient, _spriteFlags, 3, 1, 0, nullptr)

// kwNum(8) has to equal the length of the _convexHull array below, as the table can't see the
// member's size. _height and _aspectRatio name the same two functions, so neither holds a value
// apart from the other.
#define KW_FIELDS_kwVfxSpriteData(F)                                                                             \
  F(_height, ::Core::kwPropertyFieldMetaField,                                                                   \
    KW_VFX_CURVE_PROPERTY(&::Vfx::kwVfxGetSpriteSize2, &::Vfx::kwVfxSetSpriteSize2))                              \
  F(_aspectRatio, ::Core::kwPropertyFieldMetaField,                                                              \
    KW_VFX_CURVE_PROPERTY(&::Vfx::kwVfxGetSpriteSize2, &::Vfx::kwVfxSetSpriteSize2))                              \
  F(_material, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Sg::kwFxMaterial>())                               \
  KW_VFX_CURVE(F, _width, 50.0f)                                                                                  \
  KW_VFX_CURVE(F, _size2, 1.0f)                                                                                   \
  KW_VFX_CURVE(F, _pivotX, 0.0f)                                                                                  \
  KW_VFX_CURVE(F, _pivotY, 0.0f)                                                                                  \
  F(_spriteFlags, ::Core::kwCharMetaField)                                                                        \
  F(_primitiveHeight, ::Core::kwFloatMetaField, ::Core::kwDefault(100.0f))                                        \
  F(_hullSize, ::Core::kwUnsignedIntMetaField)                                                                    \
  F(_convexHull, ::Math::kwVec2fArrayMetaField, ::Core::kwNum(8))                                                 \
  KW_VFX_BITS_kwVfxSpriteData(F, KW_VFX_BIT_FIELD)

// Textured sprites. _height and _aspectRatio both show the whole _size2
// curve (the height over the width with _useAspectRatioForHeight, else the
// height).
class kwVfxSpriteData : public kwVfxPlacedPrimitiveData {
  // Sprites inherit a full set of placed flags, so their own switches go in _spriteFlags and bit
  // numbers start again from 0.
  KW_CLASS(kwVfxSpriteData, kwVfxPlacedPrimitiveData, KW_FIELDS_kwVfxSpriteData)
 public:
  explicit kwVfxSpriteData(Core::kwMemoryPool* pool = nullptr) : kwVfxPlacedPrimitiveData(pool) {}

  KW_VFX_SLOT(_height)
  KW_VFX_SLOT(_aspectRatio)
  Core::kwHandle _material;
  // With the defaults, width 50 and _size2 1 give a height of 50 * 1 = 50, because the aspect flag
  // is on. With the flag off the same curves give a height of 1.
  kwVfxRangedCurve _width = kwVfxRangedCurve::constant(50.0f);  // full width
  kwVfxRangedCurve _size2 = kwVfxRangedCurve::constant(1.0f);
  // In half extents, a pivot of 1 on a sprite 50 wide is an offset of 25, and the defaults of 0
  // give no offset.
  kwVfxRangedCurve _pivotX = kwVfxRangedCurve::constant(0.0f);  // in half extents
  kwVfxRangedCurve _pivotY = kwVfxRangedCurve::constant(0.0f);
  // 2 is bit 1, _useAspectRatioForHeight, the one row of the sprite's bit table with default 1.
  int8_t _spriteFlags = 2;
  float _primitiveHeight = 100.0f;  // extent of a vertical colour gradient
  // Must stay within 0 to 8, the length of the array. At 0 there is no outline, and the zeroed
  // points below carry no meaning.
  uint32_t _hullSize = 0;           // points of _convexHull in use
  Math::kwVec2f _convexHull[8] = {};  // outline in texture space, [0, 1] each
  KW_VFX_BITS_kwVfxSpriteData(_, KW_VFX_BIT_SLOT)

  bool useUniqueGeometry() const { return (_spriteFlags & 1) != 0; }
  // Decides how _size2 is to be read, so code that needs a height has to ask this first.
  bool useAspectRatioForHeight() const { return (_spriteFlags & 2) != 0; }
  // Tests mask 8, which is bit 3. Bit 2 (mask 4) is _rotateTexture90 and has no reader function
  // here.
  bool applyColorAsVerticalGradient() const { return (_spriteFlags & 8) != 0; }
};
KW_VFX_BIT_STEP(kwVfxSpriteData)

#define KW_FIELDS_kwVfxSubEffectData(F)                                                                        \
  F(_effect, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Vfx::kwVfxEffect>())                               \
  F(_secondBolt, ::Core::kwEnumMetaField, KW_VFX_ENUM(SubEffectSecondBolt, kBolt2Follow))                      \
  F(_childKill, ::Core::kwEnumMetaField, KW_VFX_ENUM(SubEffectChildKill, SubEffectChildKill::kSoftKill))        \
  F(_chain, ::Core::kwEnumMetaField, KW_VFX_ENUM(SubEffectChainMode, kChainNone))                              \
  F(_chainLength, ::Vfx::kwRangedFloatMetaField)                                                                \
  F(_floatingChain, ::Core::kwBoolMetaField, ::Core::kwDefault(true))                                           \
  F(_chainOrientation, ::Core::kwEnumMetaField, KW_VFX_ENUM(SubEffectChainOrientationMode, kChainOrientationForward))

// A child effect for each instance, alone or chained head or tail.
class kwVfxSubEffectData : public kwVfxPlacedPrimitiveData {
  // With no bit table there is neither a flag byte nor a bit step for this class. Its choices are
  // whole enum and bool fields.
  KW_CLASS(kwVfxSubEffectData, kwVfxPlacedPrimitiveData, KW_FIELDS_kwVfxSubEffectData)
 public:
  explicit kwVfxSubEffectData(Core::kwMemoryPool* pool = nullptr) : kwVfxPlacedPrimitiveData(pool) {}

  Core::kwHandle _effect;  // the child effect
  // The enum defaults are repeated in the KW_VFX_ENUM rows of the table, so a new default has to
  // go into both.
  SubEffectSecondBolt _secondBolt = kBolt2Follow;
  SubEffectChildKill _childKill = SubEffectChildKill::kSoftKill;
  SubEffectChainMode _chain = kChainNone;
  // Matters once _chain is something other than kChainNone, which is what a new object has.
  kwRangedFloat _chainLength;  // children in one chain run (0: a run never ends)
  bool _floatingChain = true;
  SubEffectChainOrientationMode _chainOrientation = kChainOrientationForward;
};

// _trailFlags: [7..2 - | 1 _stretchIn | 0 _useUniqueGeometry].
#define KW_VFX_BITS_kwVfxTrailData(F, M)                       \
  M(F, _useUniqueGeometry, _trailFlags, 0, 1, 0, nullptr)      \
  M(F, _stretchIn, _trailFlags, 1, 1, 1, nullptr)

// _damping and _maxHandleLength have no default in their rows and start at 0 in the class. The
// other numeric rows state theirs, and the members repeat them.
#define KW_FIELDS_kwVfxTrailData(F)                                                                     \
  F(_material, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Sg::kwFxMaterial>())                      \
  KW_VFX_CURVE(F, _width, 10.0f)                                                                         \
  F(_trailLength, ::Vfx::kwRangedFloatMetaField, ::Core::kwDefault(::Vfx::kwRangedFloat{0.333f, 0.0f}))  \
  F(_tension, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f))                                         \
  F(_damping, ::Core::kwFloatMetaField)                                                                  \
  F(_maxHandleLength, ::Core::kwFloatMetaField)                                                          \
  KW_VFX_CURVE(F, _lifetimeAlpha, 1.0f)                                                                  \
  F(_trailFlags, ::Core::kwCharMetaField)                                                                \
  KW_VFX_BITS_kwVfxTrailData(F, KW_VFX_BIT_FIELD)

// A trail behind each instance.
class kwVfxTrailData : public kwVfxPlacedPrimitiveData {
  // The trail's _width is its own field, as the placed base has none. The colour curves, by
  // contrast, are inherited.
  KW_CLASS(kwVfxTrailData, kwVfxPlacedPrimitiveData, KW_FIELDS_kwVfxTrailData)
 public:
  explicit kwVfxTrailData(Core::kwMemoryPool* pool = nullptr) : kwVfxPlacedPrimitiveData(pool) {}

  Core::kwHandle _material;
  kwVfxRangedCurve _width = kwVfxRangedCurve::constant(10.0f);  // full width
  // A length in time and not in distance: at 300 units per second, 0.333 seconds comes to about
  // 100 units, and a slower instance has a shorter trail.
  kwRangedFloat _trailLength{0.333f, 0.0f};                      // seconds
  float _tension = 1.0f;
  float _damping = 0.0f;
  float _maxHandleLength = 0.0f;
  // Stands beside the inherited _alpha and does not replace it. Both are constant 1 in a new
  // object.
  kwVfxRangedCurve _lifetimeAlpha = kwVfxRangedCurve::constant(1.0f);
  // 2 is bit 1, so _stretchIn starts on and _useUniqueGeometry off, as in the bit table.
  int8_t _trailFlags = 2;
  KW_VFX_BITS_kwVfxTrailData(_, KW_VFX_BIT_SLOT)

  bool useUniqueGeometry() const { return (_trailFlags & 1) != 0; }
  // Mask 2 repeats the position given in the bit table, so the two must move together.
  bool stretchIn() const { return (_trailFlags & 2) != 0; }
};
KW_VFX_BIT_STEP(kwVfxTrailData)

}  // namespace Vfx
