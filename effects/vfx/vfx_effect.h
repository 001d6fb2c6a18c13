#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "effects/vfx/vfx_curve.h"
#include "effects/vfx/vfx_enums.h"
#include "effects/vfx/vfx_field_settings.h"
#include "effects/vfx/vfx_ranged_values.h"
#include "effects/vfx/vfx_value_kinds.h"

// An effect as authored data, stored in object files and named by handle:
// the list of its primitive data objects (in the order the manager creates
// the primitives), its loop and bolt settings; and the data every primitive
// kind shares (the primitive data base, the animated-frame settings) and the
// budget whose capacities a manager adopts. The field lists are the
// contract with effect files and tools: names, order, kinds, bits and
// defaults.

namespace Vfx {

class kwVfxEffect;
class kwVfxSpawnRateData;

// A member that names a field without storage of its own (a bit field or a
// property).
#define KW_VFX_SLOT(name) [[no_unique_address]] struct {} name;

// ---- Animated frames ----

// _flags: [15..12 - | 11 _uvScrollEnabled | 10 _randomStart | 9 _enabled |
// 8..7 _vMirror | 6..5 _uMirror | 4..2 _uvRotation | 1..0 _loopMode]; a new
// object has _flags 1 (kLoopLoop).
#define KW_VFX_BITS_kwVfxAnimatedFrame(F, M)                                         \
  M(F, _loopMode, _flags, 0, 2, kLoopLoop, &getAnimatedFrameLoopModeMetaEnum)        \
  M(F, _uvRotation, _flags, 2, 3, kRotationNone, &getAnimatedFrameRotationMetaEnum)  \
  M(F, _uMirror, _flags, 5, 2, kMirrorNone, &getAnimatedFrameMirrorMetaEnum)         \
  M(F, _vMirror, _flags, 7, 2, kMirrorNone, &getAnimatedFrameMirrorMetaEnum)         \
  M(F, _enabled, _flags, 9, 1, 0, nullptr)                                           \
  M(F, _randomStart, _flags, 10, 1, 0, nullptr)                                      \
  M(F, _uvScrollEnabled, _flags, 11, 1, 0, nullptr)

#define KW_FIELDS_kwVfxAnimatedFrame(F)                                                          \
  F(_flags, ::Core::kwUnsignedShortMetaField)                                                    \
  F(_framesPerSecond, ::Vfx::kwVfxRangedCurveMetaField, ::Vfx::kwCurveDefault{0.0f})             \
  F(_rows, ::Core::kwUnsignedCharMetaField, ::Core::kwDefault<unsigned char>(1))                \
  F(_columns, ::Core::kwUnsignedCharMetaField, ::Core::kwDefault<unsigned char>(1))             \
  F(_scrollTime, ::Core::kwFloatMetaField)                                                       \
  F(_uScrollOffset, ::Vfx::kwVfxRangedCurveMetaField, ::Vfx::kwCurveDefault{0.0f})               \
  F(_vScrollOffset, ::Vfx::kwVfxRangedCurveMetaField, ::Vfx::kwCurveDefault{0.0f})               \
  KW_VFX_BITS_kwVfxAnimatedFrame(F, KW_VFX_BIT_FIELD)

// Flip-book and scroll settings shared by the instances of a primitive
// (the operations on an instance's state: vfx_animated_frame.h).
class kwVfxAnimatedFrame : public Core::kwObject {
  KW_CLASS(kwVfxAnimatedFrame, Core::kwObject, KW_FIELDS_kwVfxAnimatedFrame)
 public:
  explicit kwVfxAnimatedFrame(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void onFileLoaded() override;

  AnimatedFrameLoopMode loopMode() const { return static_cast<AnimatedFrameLoopMode>(_flags & 3u); }
  unsigned uvRotation() const { return (_flags >> 2) & 7u; }
  unsigned uMirror() const { return (_flags >> 5) & 3u; }
  unsigned vMirror() const { return (_flags >> 7) & 3u; }
  bool enabled() const { return (_flags >> 9) & 1u; }
  bool randomStart() const { return (_flags >> 10) & 1u; }
  bool uvScrollEnabled() const { return (_flags >> 11) & 1u; }

  uint16_t _flags = kLoopLoop;
  kwVfxRangedCurve _framesPerSecond = kwVfxRangedCurve::constant(0.0f);  // frames per second over the life
  uint8_t _rows = 1;                                                      // rows of the frame grid
  uint8_t _columns = 1;                                                   // columns of the frame grid
  float _scrollTime = 0.0f;  // seconds for one scroll; 0 or less: the scroll follows the life
  kwVfxRangedCurve _uScrollOffset = kwVfxRangedCurve::constant(0.0f);  // in cells
  kwVfxRangedCurve _vScrollOffset = kwVfxRangedCurve::constant(0.0f);
  KW_VFX_BITS_kwVfxAnimatedFrame(_, KW_VFX_BIT_SLOT)
};
KW_VFX_BIT_STEP(kwVfxAnimatedFrame)

// ---- The primitive data base ----

// _spawnLayers: bit n-1 is _spawnLayer<n> (all set in a new object);
// _primitiveFlags: [7..2 - | 1 _infiniteInstanceLifeSpan | 0 _isVisible].
#define KW_VFX_BITS_kwVfxPrimitiveData(F, M)                                                              \
  M(F, _spawnLayer1, _spawnLayers, 0, 1, 1, nullptr) M(F, _spawnLayer2, _spawnLayers, 1, 1, 1, nullptr)     \
  M(F, _spawnLayer3, _spawnLayers, 2, 1, 1, nullptr) M(F, _spawnLayer4, _spawnLayers, 3, 1, 1, nullptr)     \
  M(F, _spawnLayer5, _spawnLayers, 4, 1, 1, nullptr) M(F, _spawnLayer6, _spawnLayers, 5, 1, 1, nullptr)     \
  M(F, _spawnLayer7, _spawnLayers, 6, 1, 1, nullptr) M(F, _spawnLayer8, _spawnLayers, 7, 1, 1, nullptr)     \
  M(F, _spawnLayer9, _spawnLayers, 8, 1, 1, nullptr) M(F, _spawnLayer10, _spawnLayers, 9, 1, 1, nullptr)    \
  M(F, _spawnLayer11, _spawnLayers, 10, 1, 1, nullptr) M(F, _spawnLayer12, _spawnLayers, 11, 1, 1, nullptr) \
  M(F, _spawnLayer13, _spawnLayers, 12, 1, 1, nullptr) M(F, _spawnLayer14, _spawnLayers, 13, 1, 1, nullptr) \
  M(F, _spawnLayer15, _spawnLayers, 14, 1, 1, nullptr) M(F, _spawnLayer16, _spawnLayers, 15, 1, 1, nullptr) \
  M(F, _isVisible, _primitiveFlags, 0, 1, 1, nullptr)                                                    \
  M(F, _infiniteInstanceLifeSpan, _primitiveFlags, 1, 1, 0, nullptr)

#define KW_FIELDS_kwVfxPrimitiveData(F)                                                                    \
  F(_deathFx, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Vfx::kwVfxEffect>())                          \
  F(_spawnTime, ::Core::kwFloatMetaField)                                                                   \
  F(_lifeSpan, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f))                                           \
  F(_instanceLifeSpan, ::Vfx::kwRangedFloatMetaField, ::Core::kwDefault(::Vfx::kwRangedFloat{1.0f, 0.0f}))  \
  F(_spawnRate, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnRateData>())             \
  F(_spawnLayers, ::Core::kwUnsignedShortMetaField)                                                         \
  F(_primitiveFlags, ::Core::kwUnsignedCharMetaField)                                                       \
  F(_animatedFrame, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxAnimatedFrame>())          \
  F(_animatedFrameMask, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxAnimatedFrame>())      \
  KW_VFX_BITS_kwVfxPrimitiveData(F, KW_VFX_BIT_FIELD)

// The settings every primitive kind shares; abstract (each kind's data
// class derives from it, vfx_primitive_data.h).
class kwVfxPrimitiveData : public Core::kwObject {
  KW_CLASS(kwVfxPrimitiveData, Core::kwObject, KW_FIELDS_kwVfxPrimitiveData)
 public:
  explicit kwVfxPrimitiveData(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void onFileLoaded() override;

  bool isVisible() const { return (_primitiveFlags & 1u) != 0; }
  bool infiniteInstanceLifeSpan() const { return (_primitiveFlags & 2u) != 0; }

  Core::kwHandle _deathFx;                             // effect spawned where an instance dies
  float _spawnTime = 0.0f;                             // seconds into the effect when the primitive starts
  float _lifeSpan = 1.0f;                              // seconds the primitive spawns for
  kwRangedFloat _instanceLifeSpan{1.0f, 0.0f};         // seconds an instance lives
  kwVfxSpawnRateData* _spawnRate = nullptr;            // counted
  uint16_t _spawnLayers = 0xFFFF;                      // bits of _spawnLayer1 .. _spawnLayer16
  uint8_t _primitiveFlags = 1;                         // bits of _isVisible, _infiniteInstanceLifeSpan
  kwVfxAnimatedFrame* _animatedFrame = nullptr;        // counted, or null
  kwVfxAnimatedFrame* _animatedFrameMask = nullptr;    // counted, or null: the mask texture's frames
  KW_VFX_BITS_kwVfxPrimitiveData(_, KW_VFX_BIT_SLOT)
};
KW_VFX_BIT_STEP(kwVfxPrimitiveData)

class kwVfxPrimitiveDataList : public Core::kwTObjectList<kwVfxPrimitiveData> {
  KW_CLASS_VIA(kwVfxPrimitiveDataList, Core::kwObjectList, Core::kwTObjectList<kwVfxPrimitiveData>, KW_NO_FIELDS)
 public:
  explicit kwVfxPrimitiveDataList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwVfxPrimitiveData>(pool) {}
};

// ---- The effect ----

void kwVfxEffectGetLifeSpan(const Core::kwObject* owner, void* value);
void kwVfxEffectSetLifeSpan(Core::kwObject* owner, const void* value);
void kwVfxEffectGetLoopSpan(const Core::kwObject* owner, void* value);
void kwVfxEffectSetLoopSpan(Core::kwObject* owner, const void* value);

#define KW_FIELDS_kwVfxEffect(F)                                                                                 \
  F(_lifeSpan, ::Core::kwPropertyFieldMetaField,                                                                 \
    ::Vfx::kwVfxProperty{&::Core::kwFloatMetaField::getGenericMetaFieldSafe, &::Vfx::kwVfxEffectGetLifeSpan,      \
                         &::Vfx::kwVfxEffectSetLifeSpan})                                                        \
  F(_loopSpan, ::Core::kwPropertyFieldMetaField,                                                                 \
    ::Vfx::kwVfxProperty{&::Core::kwFloatMetaField::getGenericMetaFieldSafe, &::Vfx::kwVfxEffectGetLoopSpan,      \
                         &::Vfx::kwVfxEffectSetLoopSpan})                                                        \
  F(_loopStart, ::Core::kwFloatMetaField)                                                                        \
  F(_loopEnd, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f))                                                 \
  F(_invalidBoltBehavior, ::Core::kwEnumMetaField, KW_VFX_ENUM(InvalidBoltBehavior, InvalidBoltBehavior::kSoftKill)) \
  F(_keepBoltScale, ::Core::kwBoolMetaField, ::Core::kwDefault(true))                                            \
  F(_keepBoltVisibility, ::Core::kwBoolMetaField, ::Core::kwDefault(true))

// The effect: its inherited list holds the primitive data objects. The
// _lifeSpan property reads 0 and ignores writes; _loopSpan reads and
// writes _loopEnd.
class kwVfxEffect : public kwVfxPrimitiveDataList {
  KW_CLASS(kwVfxEffect, kwVfxPrimitiveDataList, KW_FIELDS_kwVfxEffect)
 public:
  explicit kwVfxEffect(Core::kwMemoryPool* pool = nullptr) : kwVfxPrimitiveDataList(pool) {}
  void onFileLoaded() override;

  KW_VFX_SLOT(_lifeSpan)
  KW_VFX_SLOT(_loopSpan)
  float _loopStart = 0.0f;  // seconds: where the loop of a looping effect begins
  float _loopEnd = 1.0f;    // and where it ends
  InvalidBoltBehavior _invalidBoltBehavior = InvalidBoltBehavior::kSoftKill;
  bool _keepBoltScale = true;
  bool _keepBoltVisibility = true;
};

// ---- The budget ----

// The per-class counts, "_" + class name + "Count" (and "InstanceCount"
// for primitive classes), which is how the manager finds them; the placed
// primitive's two counts are 0, every other 32.
#define KW_VFX_BUDGET_COUNTS(M, F)                                                                            \
  M(F, _pghPoolSize, 32) M(F, _geoAndMaterialPoolSize, 32) M(F, _spawnedEffectPoolCapacity, 32)                 \
  M(F, _emitterCapacity, 32) M(F, _instanceCapacity, 32) M(F, _kwVfxRangedCurveSpawnCountCount, 32)            \
  M(F, _kwVfxRangedCurveSpawnRateCount, 32) M(F, _kwVfxBoltCount, 32) M(F, _kwVfxBoxSpawnLocationCount, 32)    \
  M(F, _kwVfxCylindricalSpawnLocationCount, 32) M(F, _kwVfxSpawnLocationCount, 32)                             \
  M(F, _kwVfxSphericalSpawnLocationCount, 32) M(F, _kwVfxCompositeSpawnLocationCount, 32)                      \
  M(F, _kwVfxBezierCount, 32) M(F, _kwVfxBezierInstanceCount, 32) M(F, _kwVfxCylinderCount, 32)                \
  M(F, _kwVfxCylinderInstanceCount, 32) M(F, _kwVfxDecalCount, 32) M(F, _kwVfxDecalInstanceCount, 32)          \
  M(F, _kwVfxLineCount, 32) M(F, _kwVfxLineInstanceCount, 32) M(F, _kwVfxModelCount, 32)                       \
  M(F, _kwVfxModelInstanceCount, 32) M(F, _kwVfxPlacedPrimitiveCount, 0) M(F, _kwVfxPlacedPrimitiveInstanceCount, 0) \
  M(F, _kwVfxSpriteCount, 32) M(F, _kwVfxSpriteInstanceCount, 32) M(F, _kwVfxSubEffectCount, 32)               \
  M(F, _kwVfxSubEffectInstanceCount, 32) M(F, _kwVfxTrailCount, 32) M(F, _kwVfxTrailInstanceCount, 32)

#define KW_VFX_BUDGET_AS_FIELD(F, name, count) F(name, ::Core::kwUnsignedIntMetaField, ::Core::kwDefault<unsigned>(count))
#define KW_VFX_BUDGET_AS_MEMBER(F, name, count) uint32_t name = count;
#define KW_FIELDS_kwVfxBudget(F) KW_VFX_BUDGET_COUNTS(KW_VFX_BUDGET_AS_FIELD, F)

// Capacities the manager adopts when a budget is applied.
class kwVfxBudget : public Core::kwObject {
  KW_CLASS(kwVfxBudget, Core::kwObject, KW_FIELDS_kwVfxBudget)
 public:
  explicit kwVfxBudget(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  // The count the budget gives a runtime class: its "_%sCount" field (or
  // "_%sInstanceCount" with instances), 32 when it has none.
  uint32_t countFor(const char* className, bool instances) const;

  KW_VFX_BUDGET_COUNTS(KW_VFX_BUDGET_AS_MEMBER, _)
};

}  // namespace Vfx
