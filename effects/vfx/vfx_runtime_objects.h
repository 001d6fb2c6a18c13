#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/registration/class_registration.h"
#include "core/utils/random_state.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_field_settings.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/quaternion.h"
#include "math/vec3.h"

// The effect system's runtime objects, made by an effect manager from the
// data when an effect is spawned and recycled through its pools: the
// spawned-effect record, bolts, primitives with their instance lists, spawn
// locations and spawn rates, all reflected so that the debug GUI, the
// live-edit tool and the scripts can inspect running effects. None of them
// is stored in effect files.
//
// First form: the classes carry their fields, defaults and the primitive
// base's default operations; the meta functions the type registry finds by
// name (registerVfxType, getTypeInfoTable, getDataType on every class;
// getVertsPerInstance, getSpuPointerCacheSize, getSpuPghBufferSize,
// getInstancesPerJob, instancesGetUniquePgh and update on the primitives)
// are attached by the type registry and the primitives that define them.

namespace Math {
class kwAABox;
}  // namespace Math

namespace Sg {
class kwFxMaterial;
class kwGroup;
class kwNode;
class kwTransform;
}  // namespace Sg

namespace Vfx {

struct kwVfxPrimitiveInstance;
class kwVfxPrimitiveInstanceList;
class kwVfxSpawnLocation;
class kwVfxSpawnLocationList;
class kwVfxSpawnRate;
class kwVfxSpawnedEffect;

// Base of every runtime effect object; abstract, no fields.
class kwVfxRuntimeObject : public Core::kwObject {
  KW_CLASS(kwVfxRuntimeObject, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit kwVfxRuntimeObject(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
};

// ---- Bolts ----

#define KW_FIELDS_kwVfxBolt(F)                                                                       \
  F(_matrix, ::Math::kwMatrix44fMetaField, ::Core::kwDefault(::Vfx::kwVfxIdentity()))                \
  F(_orientation, ::Math::kwQuaternionfMetaField, ::Core::kwDefault(::Math::kwQuaternionf(0, 0, 0, 1))) \
  F(_velocity, ::Math::kwVec3fMetaField)                                                             \
  F(_scale, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f))                                       \
  F(_hasUpdated, ::Core::kwBoolMetaField)                                                            \
  F(_isValid, ::Core::kwBoolMetaField, ::Core::kwDefault(true))                                      \
  F(_isCulled, ::Core::kwBoolMetaField)                                                              \
  F(_keepScale, ::Core::kwBoolMetaField, ::Core::kwDefault(true))                                    \
  F(_keepVisibility, ::Core::kwBoolMetaField, ::Core::kwDefault(true))

Math::kwMatrix44f kwVfxIdentity();

// The placement an effect rides on.
class kwVfxBolt : public kwVfxRuntimeObject {
  KW_CLASS(kwVfxBolt, kwVfxRuntimeObject, KW_FIELDS_kwVfxBolt)
 public:
  explicit kwVfxBolt(Core::kwMemoryPool* pool = nullptr) : kwVfxRuntimeObject(pool) { _matrix.makeIdentity(); }

  Math::kwMatrix44f _matrix;                                // world matrix
  Math::kwQuaternionf _orientation{0.0f, 0.0f, 0.0f, 1.0f};
  Math::kwVec3f _velocity{0.0f, 0.0f, 0.0f};                // units per second
  float _scale = 1.0f;
  bool _hasUpdated = false;
  bool _isValid = true;
  bool _isCulled = false;
  bool _keepScale = true;
  bool _keepVisibility = true;
};

// ---- Primitives ----

#define KW_FIELDS_kwVfxPrimitive(F)                                                                      \
  F(_source, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxPrimitiveData>())              \
  F(_instances, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwVfxPrimitiveInstanceList))           \
  F(_lastSpawn, ::Math::kwVec3fMetaField)                                                                \
  F(_spawnRate, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnRate>())               \
  F(_updateBatchCounter, ::Core::kwStaticMetaField,                                                      \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{&::Core::kwStaticStorage<                             \
        &::Vfx::kwVfxPrimitive::_updateBatchCounter, &::Vfx::kwVfxPrimitive::_classMeta, ::Core::kwIntMetaField>})

// A primitive runs one primitive data object: its instances, the spawn
// rate that says how many are born per step. Abstract.
class kwVfxPrimitive : public kwVfxRuntimeObject {
  KW_CLASS(kwVfxPrimitive, kwVfxRuntimeObject, KW_FIELDS_kwVfxPrimitive)
 public:
  explicit kwVfxPrimitive(Core::kwMemoryPool* pool = nullptr) : kwVfxRuntimeObject(pool) {}

  // The default operations; kinds that need them override them.
  virtual void setSpawnLayers(uint16_t /*layers*/) {}
  virtual Core::kwHandle getMaterial() { return Core::kwHandle(); }  // the empty material handle
  virtual bool isCulled() { return false; }
  virtual void extendBounds(Math::kwAABox* /*bounds*/, kwVfxPrimitiveInstance* /*instance*/) {}

  kwVfxPrimitiveData* _source = nullptr;            // counted: the data this primitive runs
  kwVfxPrimitiveInstanceList* _instances = nullptr; // made with the object: the live instance records
  Math::kwVec3f _lastSpawn{0.0f, 0.0f, 0.0f};
  kwVfxSpawnRate* _spawnRate = nullptr;             // counted
  // The completion counter of the class's update batches (one for the
  // class).
  static inline int32_t _updateBatchCounter = 0;
};

#define KW_FIELDS_kwVfxLine(F)                                                                             \
  F(_startSpawnLocation, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnLocation>())     \
  F(_endSpawnLocation, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnLocation>())

class kwVfxLine : public kwVfxPrimitive {
  KW_CLASS(kwVfxLine, kwVfxPrimitive, KW_FIELDS_kwVfxLine)
 public:
  explicit kwVfxLine(Core::kwMemoryPool* pool = nullptr) : kwVfxPrimitive(pool) {}
  kwVfxSpawnLocation* _startSpawnLocation = nullptr;  // counted
  kwVfxSpawnLocation* _endSpawnLocation = nullptr;    // counted
};

class kwVfxBezier : public kwVfxLine {
  KW_CLASS(kwVfxBezier, kwVfxLine, KW_NO_FIELDS)
 public:
  explicit kwVfxBezier(Core::kwMemoryPool* pool = nullptr) : kwVfxLine(pool) {}
};

class kwVfxCylinder : public kwVfxLine {
  KW_CLASS(kwVfxCylinder, kwVfxLine, KW_NO_FIELDS)
 public:
  explicit kwVfxCylinder(Core::kwMemoryPool* pool = nullptr) : kwVfxLine(pool) {}
};

#define KW_FIELDS_kwVfxDecal(F) \
  F(_spawnLocation, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnLocation>())

class kwVfxDecal : public kwVfxPrimitive {
  KW_CLASS(kwVfxDecal, kwVfxPrimitive, KW_FIELDS_kwVfxDecal)
 public:
  explicit kwVfxDecal(Core::kwMemoryPool* pool = nullptr) : kwVfxPrimitive(pool) {}
  kwVfxSpawnLocation* _spawnLocation = nullptr;  // counted: places the box
};

#define KW_FIELDS_kwVfxPlacedPrimitive(F)                                                                  \
  F(_spawnLocation, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnLocation>())          \
  F(_intervalPrimitive, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxPlacedPrimitive>())    \
  F(_motionPath, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwTransform>())

class kwVfxPlacedPrimitive : public kwVfxPrimitive {
  KW_CLASS(kwVfxPlacedPrimitive, kwVfxPrimitive, KW_FIELDS_kwVfxPlacedPrimitive)
 public:
  explicit kwVfxPlacedPrimitive(Core::kwMemoryPool* pool = nullptr) : kwVfxPrimitive(pool) {}
  kwVfxSpawnLocation* _spawnLocation = nullptr;         // counted: holds the bolt the instances are placed on
  kwVfxPlacedPrimitive* _intervalPrimitive = nullptr;   // counted: spawns along this primitive's instances
  Sg::kwTransform* _motionPath = nullptr;               // counted: its animation is the motion path
};

#define KW_FIELDS_kwVfxModel(F)                                                   \
  F(_sceneRoot, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Sg::kwGroup))         \
  F(_modelRoot, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwNode>())

class kwVfxModel : public kwVfxPlacedPrimitive {
  KW_CLASS(kwVfxModel, kwVfxPlacedPrimitive, KW_FIELDS_kwVfxModel)
 public:
  explicit kwVfxModel(Core::kwMemoryPool* pool = nullptr) : kwVfxPlacedPrimitive(pool) {}
  Sg::kwGroup* _sceneRoot = nullptr;  // made with the object: every instance chain hangs under it
  Sg::kwNode* _modelRoot = nullptr;   // counted: the model's scene graph
};

class kwVfxSprite : public kwVfxPlacedPrimitive {
  KW_CLASS(kwVfxSprite, kwVfxPlacedPrimitive, KW_NO_FIELDS)
 public:
  explicit kwVfxSprite(Core::kwMemoryPool* pool = nullptr) : kwVfxPlacedPrimitive(pool) {}
};

#define KW_FIELDS_kwVfxSubEffect(F)                                                                        \
  F(_bolt2, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxBolt>(), ::Core::kwNotCounted())  \
  F(_pairBolt, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxBolt>())                       \
  F(_lastEffect, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnedEffect>())                \
  F(_chainLength, ::Core::kwIntMetaField)                                                                   \
  F(_maxChainLength, ::Core::kwIntMetaField)                                                                \
  F(_spawnLayers, ::Core::kwUnsignedShortMetaField)

class kwVfxSubEffect : public kwVfxPlacedPrimitive {
  KW_CLASS(kwVfxSubEffect, kwVfxPlacedPrimitive, KW_FIELDS_kwVfxSubEffect)
 public:
  explicit kwVfxSubEffect(Core::kwMemoryPool* pool = nullptr) : kwVfxPlacedPrimitive(pool) {}
  kwVfxBolt* _bolt2 = nullptr;     // not counted: the parent effect's second bolt
  kwVfxBolt* _pairBolt = nullptr;  // counted: the bolt of the current run's last child, or null
  Core::kwHandle _lastEffect;      // the child spawned by the last instance, or empty
  int32_t _chainLength = 0;        // instances born in the current run
  int32_t _maxChainLength = 0;     // the current run's maximum number of children
  uint16_t _spawnLayers = 0;       // passed to every child
};

class kwVfxTrail : public kwVfxPlacedPrimitive {
  KW_CLASS(kwVfxTrail, kwVfxPlacedPrimitive, KW_NO_FIELDS)
 public:
  explicit kwVfxTrail(Core::kwMemoryPool* pool = nullptr) : kwVfxPlacedPrimitive(pool) {}
};

// ---- Spawn locations ----

#define KW_FIELDS_kwVfxSpawnLocation(F)                                                                    \
  F(_source, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnLocationData>())             \
  F(_bolt, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxBolt>(), ::Core::kwNotCounted())

class kwVfxSpawnLocation : public kwVfxRuntimeObject {
  KW_CLASS(kwVfxSpawnLocation, kwVfxRuntimeObject, KW_FIELDS_kwVfxSpawnLocation)
 public:
  explicit kwVfxSpawnLocation(Core::kwMemoryPool* pool = nullptr) : kwVfxRuntimeObject(pool) {}
  kwVfxSpawnLocationData* _source = nullptr;  // counted
  kwVfxBolt* _bolt = nullptr;                 // not counted
};

class kwVfxVolumetricSpawnLocation : public kwVfxSpawnLocation {
  KW_CLASS(kwVfxVolumetricSpawnLocation, kwVfxSpawnLocation, KW_NO_FIELDS)
 public:
  explicit kwVfxVolumetricSpawnLocation(Core::kwMemoryPool* pool = nullptr) : kwVfxSpawnLocation(pool) {}
};

class kwVfxBoxSpawnLocation : public kwVfxVolumetricSpawnLocation {
  KW_CLASS(kwVfxBoxSpawnLocation, kwVfxVolumetricSpawnLocation, KW_NO_FIELDS)
 public:
  explicit kwVfxBoxSpawnLocation(Core::kwMemoryPool* pool = nullptr) : kwVfxVolumetricSpawnLocation(pool) {}
};

class kwVfxCylindricalSpawnLocation : public kwVfxVolumetricSpawnLocation {
  KW_CLASS(kwVfxCylindricalSpawnLocation, kwVfxVolumetricSpawnLocation, KW_NO_FIELDS)
 public:
  explicit kwVfxCylindricalSpawnLocation(Core::kwMemoryPool* pool = nullptr) : kwVfxVolumetricSpawnLocation(pool) {}
};

class kwVfxSphericalSpawnLocation : public kwVfxVolumetricSpawnLocation {
  KW_CLASS(kwVfxSphericalSpawnLocation, kwVfxVolumetricSpawnLocation, KW_NO_FIELDS)
 public:
  explicit kwVfxSphericalSpawnLocation(Core::kwMemoryPool* pool = nullptr) : kwVfxVolumetricSpawnLocation(pool) {}
};

#define KW_FIELDS_kwVfxCompositeSpawnLocation(F) \
  F(_children, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwVfxSpawnLocationList))

class kwVfxCompositeSpawnLocation : public kwVfxSpawnLocation {
  KW_CLASS(kwVfxCompositeSpawnLocation, kwVfxSpawnLocation, KW_FIELDS_kwVfxCompositeSpawnLocation)
 public:
  explicit kwVfxCompositeSpawnLocation(Core::kwMemoryPool* pool = nullptr) : kwVfxSpawnLocation(pool) {}
  kwVfxSpawnLocationList* _children = nullptr;  // made with the object
};

// ---- Spawn rates ----

#define KW_FIELDS_kwVfxSpawnRate(F)                                                                   \
  F(_source, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxSpawnRateData>())            \
  F(_remainder, ::Core::kwFloatMetaField)                                                             \
  F(_random, ::Utils::kwRandomMetaField)

// Abstract.
class kwVfxSpawnRate : public kwVfxRuntimeObject {
  KW_CLASS(kwVfxSpawnRate, kwVfxRuntimeObject, KW_FIELDS_kwVfxSpawnRate)
 public:
  explicit kwVfxSpawnRate(Core::kwMemoryPool* pool = nullptr) : kwVfxRuntimeObject(pool) {}
  kwVfxSpawnRateData* _source = nullptr;  // counted
  float _remainder = 0.0f;                // the fraction of an instance carried to the next step
  Utils::kwRandomState _random;           // the rate's own generator
};

class kwVfxRangedCurveSpawnRate : public kwVfxSpawnRate {
  KW_CLASS(kwVfxRangedCurveSpawnRate, kwVfxSpawnRate, KW_NO_FIELDS)
 public:
  explicit kwVfxRangedCurveSpawnRate(Core::kwMemoryPool* pool = nullptr) : kwVfxSpawnRate(pool) {}
};

#define KW_FIELDS_kwVfxRangedCurveSpawnCount(F) F(_previousCount, ::Core::kwFloatMetaField)

class kwVfxRangedCurveSpawnCount : public kwVfxSpawnRate {
  KW_CLASS(kwVfxRangedCurveSpawnCount, kwVfxSpawnRate, KW_FIELDS_kwVfxRangedCurveSpawnCount)
 public:
  explicit kwVfxRangedCurveSpawnCount(Core::kwMemoryPool* pool = nullptr) : kwVfxSpawnRate(pool) {}
  float _previousCount = 0.0f;
};

// ---- Lists ----

class kwVfxPrimitiveList : public Core::kwTObjectList<kwVfxPrimitive> {
  KW_CLASS_VIA(kwVfxPrimitiveList, Core::kwObjectList, Core::kwTObjectList<kwVfxPrimitive>, KW_NO_FIELDS)
 public:
  explicit kwVfxPrimitiveList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwVfxPrimitive>(pool) {}
};

class kwVfxSpawnLocationList : public Core::kwTObjectList<kwVfxSpawnLocation> {
  KW_CLASS_VIA(kwVfxSpawnLocationList, Core::kwObjectList, Core::kwTObjectList<kwVfxSpawnLocation>, KW_NO_FIELDS)
 public:
  explicit kwVfxSpawnLocationList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwVfxSpawnLocation>(pool) {}
};

class kwVfxSpawnedEffectHandleList : public Core::kwSmartHandleList {
  KW_CLASS(kwVfxSpawnedEffectHandleList, Core::kwSmartHandleList, KW_NO_FIELDS)
 public:
  explicit kwVfxSpawnedEffectHandleList(Core::kwMemoryPool* pool = nullptr) : Core::kwSmartHandleList(pool) {}
};

// Pointers to a primitive's instance records (plain memory from the
// instance pools, never counted).
class kwVfxPrimitiveInstanceList : public Core::kwTDataList<kwVfxPrimitiveInstance*> {
  KW_CLASS_VIA(kwVfxPrimitiveInstanceList, Core::kwDataList, Core::kwTDataList<kwVfxPrimitiveInstance*>, KW_NO_FIELDS)
 public:
  explicit kwVfxPrimitiveInstanceList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTDataList<kwVfxPrimitiveInstance*>(pool) {}
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

// ---- Spawned effects ----

// _flagStorage: [7..2 - | 1 _isHardKilled | 0 _isSoftKilled].
#define KW_VFX_BITS_kwVfxSpawnedEffect(F, M)                    \
  M(F, _isSoftKilled, _flagStorage, 0, 1, 0, nullptr)            \
  M(F, _isHardKilled, _flagStorage, 1, 1, 0, nullptr)

#define KW_FIELDS_kwVfxSpawnedEffect(F)                                                                      \
  F(_source, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxEffect>(),                          \
    ::Core::kwConstructKindIs{::Core::kwConstructKindReset})                                                  \
  F(_age, ::Core::kwFloatMetaField)                                                                           \
  F(_bolt1, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxBolt>())                             \
  F(_bolt2, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxBolt>())                             \
  F(_spawnLayers, ::Core::kwUnsignedShortMetaField)                                                           \
  F(_flagStorage, ::Core::kwCharMetaField)                                                                    \
  KW_VFX_BITS_kwVfxSpawnedEffect(F, KW_VFX_BIT_FIELD)

// Bits of kwVfxSpawnedEffect::_flagStorage.
enum kwVfxSpawnedEffectFlags : uint8_t { kVfxSoftKilled = 1, kVfxHardKilled = 2 };

// One playing effect; its list holds the effect's runtime primitives. A
// reconstructed record drops _source (back to null) without touching the
// effect.
class kwVfxSpawnedEffect : public kwVfxPrimitiveList {
  KW_CLASS(kwVfxSpawnedEffect, kwVfxPrimitiveList, KW_FIELDS_kwVfxSpawnedEffect)
 public:
  explicit kwVfxSpawnedEffect(Core::kwMemoryPool* pool = nullptr) : kwVfxPrimitiveList(pool) {}
  bool isSoftKilled() const { return (_flagStorage & kVfxSoftKilled) != 0; }
  bool isHardKilled() const { return (_flagStorage & kVfxHardKilled) != 0; }

  kwVfxEffect* _source = nullptr;  // counted
  float _age = 0.0f;               // seconds since the spawn
  kwVfxBolt* _bolt1 = nullptr;     // counted
  kwVfxBolt* _bolt2 = nullptr;     // counted
  uint16_t _spawnLayers = 0;
  int8_t _flagStorage = 0;
  KW_VFX_BITS_kwVfxSpawnedEffect(_, KW_VFX_BIT_SLOT)
};
KW_VFX_BIT_STEP(kwVfxSpawnedEffect)

class kwVfxSpawnedEffectList : public Core::kwTObjectList<kwVfxSpawnedEffect> {
  KW_CLASS_VIA(kwVfxSpawnedEffectList, Core::kwObjectList, Core::kwTObjectList<kwVfxSpawnedEffect>, KW_NO_FIELDS)
 public:
  explicit kwVfxSpawnedEffectList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwVfxSpawnedEffect>(pool) {}
};

#define KW_FIELDS_kwVfxTimeInfo(F)            \
  F(_delta, ::Core::kwFloatMetaField)         \
  F(_time, ::Core::kwFloatMetaField)

// The manager's step and running time.
class kwVfxTimeInfo : public Core::kwObject {
  KW_CLASS(kwVfxTimeInfo, Core::kwObject, KW_FIELDS_kwVfxTimeInfo)
 public:
  explicit kwVfxTimeInfo(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  float _delta = 0.0f;  // seconds of this step
  float _time = 0.0f;   // seconds, wrapping with the engine's clock
};

}  // namespace Vfx
