#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/hash_table.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/platform/stat_handle_meta_field.h"
#include "core/runtime/text/string_ref.h"
#include "core/utils/random_state.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_enums.h"
#include "effects/vfx/vfx_field_settings.h"
#include "effects/vfx/vfx_primitive_instance.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/quaternion.h"
#include "math/vec3.h"
#include "render/scene/scene_nodes.h"

// The effect manager: one effect world with its own pools, running
// effects, clock and camera; the type information it keeps for every
// registered runtime class, its tables and the pool class of its runtime
// objects.
//
// Life of a manager: made (its tables sized and every runtime class known
// to the object system registered with it), a budget applied, activated
// (every pool made from the budget), then each frame setCamera, update and
// finishUpdate, and finally released. Effects are spawned through handles
// that stop resolving once the effect has ended; the primitives of a new
// effect are made at the next update. Nothing is allocated while effects
// play unless the pools may grow (_ownedPoolsFixed clear): an exhausted
// pool makes the creation fail, the last failure of the frame is kept in
// _outOfMemory and _outOfMemoryCallSite, and the caller carries on.

namespace Core {
class kwThread;
class kwTimer;
}  // namespace Core

namespace Math {
class kwAABoxPool;
}  // namespace Math

namespace Sg {
class kwDebugGeometryBuffer;
class kwFxMaterialHandleList;
class kwFxMaterialNodePool;
class kwGeometryList;
class kwGeometryPool;
class kwGroup;
class kwProcGeometryBuilder;
class kwProcGeometryHelperList;
class kwProcGeometryHelperPool;
}  // namespace Sg

namespace Core {
class kwObjectDirectory;
}  // namespace Core

namespace Render {
struct kwDebugAABox;
struct kwDebugCylinder;
struct kwDebugLine;
struct kwDebugOrientation;
struct kwDebugSphere;
}  // namespace Render

namespace Vfx {

class kwVfxEffect;
class kwVfxManager;

// Where the effect code's debug shapes go: by default the render
// context's debug geometry manager (nothing when there is no render
// context); a test puts a recorder in its place.
class kwVfxDebugDrawer {
 public:
  virtual ~kwVfxDebugDrawer() = default;
  virtual void addLine(const Render::kwDebugLine& line);
  virtual void addAABox(const Render::kwDebugAABox& box);
  virtual void addSolidAABox(const Render::kwDebugAABox& box);
  virtual void addCylinder(const Render::kwDebugCylinder& cylinder);
  virtual void addSphere(const Render::kwDebugSphere& sphere);
  virtual void addOrientation(const Render::kwDebugOrientation& orientation);
  // The drawer every manager starts with.
  static kwVfxDebugDrawer* getDefault();
};

// The pool a manager takes the runtime objects of one class from: an
// object pool whose class is set by its type override (kwVfxRuntimeObject
// when none, which builds nothing: the class is abstract). Freeing the
// first available element takes, scanning cyclically from after the one
// freed last, an object only the pool holds (count 1), or only the pool and
// its handle (count 2 with a handle) when includeHandled is true; it is
// reconstructed in reset mode and its handle detached.
class kwVfxRuntimeObjectPool : public Core::kwTPool<kwVfxRuntimeObject> {
  KW_CLASS_VIA(kwVfxRuntimeObjectPool, Core::kwPool, Core::kwTPool<kwVfxRuntimeObject>, KW_NO_FIELDS)
 public:
  explicit kwVfxRuntimeObjectPool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<kwVfxRuntimeObject>(pool) {}
};

// ---- Type information ----

#define KW_FIELDS_kwVfxRuntimeObjectInfo(F)                                                                 \
  F(_runtimeType, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaObject>())                  \
  F(_runtimePool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxRuntimeObjectPool>())         \
  F(_runtimePoolSize, ::Core::kwUnsignedIntMetaField, ::Core::kwDefault(32u))

// What the manager keeps of one runtime class.
class kwVfxRuntimeObjectInfo : public Core::kwObject {
  KW_CLASS(kwVfxRuntimeObjectInfo, Core::kwObject, KW_FIELDS_kwVfxRuntimeObjectInfo)
 public:
  explicit kwVfxRuntimeObjectInfo(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  // A new pool of _runtimePoolSize objects of _runtimeType in the
  // manager's memory pool (fixed when the manager's pools are).
  virtual void createPools(kwVfxManager* manager);
  virtual void releasePools();
  Core::kwMetaObject* _runtimeType = nullptr;       // counted: the class
  kwVfxRuntimeObjectPool* _runtimePool = nullptr;   // counted: its objects
  uint32_t _runtimePoolSize = 32;
};

#define KW_FIELDS_kwVfxPrimitiveInfo(F)                                                                         \
  F(_instancePoolType, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaObject>())                \
  F(_instancePool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxPrimitiveInstancePool>())       \
  F(_instancePoolSize, ::Core::kwUnsignedIntMetaField, ::Core::kwDefault(32u))                                   \
  F(_primitiveList, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwVfxPrimitiveList))                       \
  F(_pghList, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Sg::kwProcGeometryHelperList))                        \
  F(_geometryList, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Sg::kwGeometryList))                             \
  F(_materialList, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Sg::kwFxMaterialHandleList))                     \
  F(_sceneRoot, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Sg::kwGroup))                                       \
  F(_shouldClearSceneRoot, ::Core::kwBoolMetaField)                                                              \
  F(_primitiveIndex, ::Core::kwIntMetaField)                                                                     \
  F(_instanceCountStat, ::Core::kwStatHandleMetaField)

// What the manager keeps of one primitive class: its instance pool and the
// lists of its primitives, geometry helpers, geometry and materials.
class kwVfxPrimitiveInfo : public kwVfxRuntimeObjectInfo {
  KW_CLASS(kwVfxPrimitiveInfo, kwVfxRuntimeObjectInfo, KW_FIELDS_kwVfxPrimitiveInfo)
 public:
  explicit kwVfxPrimitiveInfo(Core::kwMemoryPool* pool = nullptr) : kwVfxRuntimeObjectInfo(pool) {}
  // Also the instance pool of _instancePoolSize records and the four lists
  // sized to _runtimePoolSize.
  void createPools(kwVfxManager* manager) override;
  void releasePools() override;
  Core::kwMetaObject* _instancePoolType = nullptr;     // counted: the instance-pool class
  kwVfxPrimitiveInstancePool* _instancePool = nullptr; // counted
  uint32_t _instancePoolSize = 32;
  kwVfxPrimitiveList* _primitiveList = nullptr;        // made with the object
  Sg::kwProcGeometryHelperList* _pghList = nullptr;    // made with the object
  Sg::kwGeometryList* _geometryList = nullptr;         // made with the object
  Sg::kwFxMaterialHandleList* _materialList = nullptr; // made with the object
  Sg::kwGroup* _sceneRoot = nullptr;                   // made with the object
  bool _shouldClearSceneRoot = false;
  int32_t _primitiveIndex = 0;
  int32_t _instanceCountStat = 0;  // statistics handle
};

// ---- Tables ----

// Meta-object keys hash by their address (the 32-bit integer mix of the
// address folded to 32 bits); an empty slot is a null key.
using kwVfxInfoTableBase = Core::kwTUHashTable<Core::kwSmartPointer<Core::kwMetaObject>,
                                               Core::kwSmartPointer<kwVfxRuntimeObjectInfo>>;

// Runtime class -> its type information (both counted).
class kwMetaObjectVfxRuntimeObjectInfoHashTable : public kwVfxInfoTableBase {
  KW_CLASS_VIA(kwMetaObjectVfxRuntimeObjectInfoHashTable, Core::kwHashTable, kwVfxInfoTableBase, KW_NO_FIELDS)
 public:
  explicit kwMetaObjectVfxRuntimeObjectInfoHashTable(Core::kwMemoryPool* pool = nullptr) : kwVfxInfoTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwObjectRefMetaField", true, "kwObjectRefMetaField",
                                                               true};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;

  // The information of a class, or null.
  kwVfxRuntimeObjectInfo* find(Core::kwMetaObject* meta) const;
  // Stores the information under the class (both counted); false when the
  // table could not take it.
  bool put(Core::kwMetaObject* meta, kwVfxRuntimeObjectInfo* info);
  bool erase(Core::kwMetaObject* meta);
};

// Primitive class -> its primitive information (both counted).
class kwMetaObjectPrimitiveInfoHashTable : public kwMetaObjectVfxRuntimeObjectInfoHashTable {
  KW_CLASS(kwMetaObjectPrimitiveInfoHashTable, kwMetaObjectVfxRuntimeObjectInfoHashTable, KW_NO_FIELDS)
 public:
  explicit kwMetaObjectPrimitiveInfoHashTable(Core::kwMemoryPool* pool = nullptr)
      : kwMetaObjectVfxRuntimeObjectInfoHashTable(pool) {}
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;

  kwVfxPrimitiveInfo* findPrimitive(Core::kwMetaObject* meta) const {
    return static_cast<kwVfxPrimitiveInfo*>(find(meta));
  }
  // True and out set when the table holds the data class; false and out
  // null otherwise (also for a null key).
  bool lookupPrimitive(const Core::kwSmartPointer<Core::kwMetaObject>& dataType,
                       Core::kwSmartPointer<kwVfxPrimitiveInfo>& out) const;
};

using kwVfxGroupTableBase = Core::kwTUHashTable<Core::kwMetaObject*, Core::kwSmartPointer<Sg::kwGroup>>;

// Primitive class (a plain key, not counted) -> the scene group of its
// geometry (counted).
class kwNonRefCountedMetaObjectGroupHashTable : public kwVfxGroupTableBase {
  KW_CLASS_VIA(kwNonRefCountedMetaObjectGroupHashTable, Core::kwHashTable, kwVfxGroupTableBase, KW_NO_FIELDS)
 public:
  explicit kwNonRefCountedMetaObjectGroupHashTable(Core::kwMemoryPool* pool = nullptr) : kwVfxGroupTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwObjectRefMetaField", false, "kwObjectRefMetaField",
                                                               true};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;
};

// ---- The manager ----

#define KW_VFX_NP ::Core::kwNotPersistent()
#define KW_VFX_MANAGER_STATIC(member, Kind, ...)                                                              \
  ::Core::kwFieldStep<::Core::kwStaticMetaField> {                                                            \
    &::Core::kwStaticStorage<&::Vfx::kwVfxManager::member, &::Vfx::kwVfxManager::_classMeta, Kind __VA_OPT__(, ) \
                             __VA_ARGS__>                                                                     \
  }

#define KW_FIELDS_kwVfxManager(F)                                                                                  \
  F(_activated, ::Core::kwBoolMetaField, KW_VFX_NP)                                                                \
  F(_skipCulling, ::Core::kwBoolMetaField)                                                                         \
  F(_doSkipCulling, ::Core::kwBoolMetaField)                                                                       \
  F(_primitiveInfoTable, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwMetaObjectPrimitiveInfoHashTable), KW_VFX_NP) \
  F(_spawnRateInfoTable, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwMetaObjectVfxRuntimeObjectInfoHashTable), \
    KW_VFX_NP)                                                                                                     \
  F(_spawnLocationInfoTable, ::Core::kwObjectRefMetaField,                                                         \
    KW_VFX_OWNED(::Vfx::kwMetaObjectVfxRuntimeObjectInfoHashTable), KW_VFX_NP)                                     \
  F(_boltInfoTable, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwMetaObjectVfxRuntimeObjectInfoHashTable),   \
    KW_VFX_NP)                                                                                                     \
  F(_sharedIntervalBolt, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwVfxBolt))                             \
  F(_spawnedEffectPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectPool>(), KW_VFX_NP)       \
  F(_effects, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwVfxSpawnedEffectList), KW_VFX_NP)                \
  F(_queuedForSpawn, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwVfxSpawnedEffectHandleList), KW_VFX_NP)   \
  F(_rng, ::Utils::kwRandomMetaField, KW_VFX_NP)                                                                    \
  F(_timeInfo, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwVfxTimeInfo), KW_VFX_NP)                        \
  F(_spawnTimer, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Core::kwTimer))                                      \
  F(_wind, ::Math::kwVec3fMetaField)                                                                               \
  F(_sceneRoot, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Sg::kwGroup), KW_VFX_NP)                              \
  F(_sceneRootTable, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Vfx::kwNonRefCountedMetaObjectGroupHashTable),    \
    KW_VFX_NP)                                                                                                     \
  F(_pgb, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwProcGeometryBuilder>(), KW_VFX_NP)              \
  F(_pgbFlags, ::Core::kwUnsignedIntMetaField, ::Core::kwDefault(49u), KW_VFX_NP)                                  \
  F(_pghPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwProcGeometryHelperPool>(), KW_VFX_NP)       \
  F(_boundingBoxPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Math::kwAABoxPool>(), KW_VFX_NP)          \
  F(_geometryPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwGeometryPool>(), KW_VFX_NP)            \
  F(_materialNodePool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwFxMaterialNodePool>(), KW_VFX_NP)  \
  F(_transformPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectPool>(), KW_VFX_NP)           \
  F(_timeTransformPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectPool>(), KW_VFX_NP)       \
  F(_overrideAttrSetPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectPool>(), KW_VFX_NP)     \
  F(_colorAttrPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectPool>(), KW_VFX_NP)           \
  F(_decalMatrixAttrPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectPool>(), KW_VFX_NP)     \
  F(_ownedPoolsFixed, ::Core::kwBoolMetaField, KW_VFX_NP)                                                          \
  F(_outOfMemory, ::Core::kwBoolMetaField)                                                                         \
  F(_outOfMemoryCallSite, ::Core::kwStringMetaField)                                                               \
  F(_reportOutOfMemory, ::Core::kwBoolMetaField)                                                                   \
  F(_maxProcVertexCount, ::Core::kwIntMetaField, ::Core::kwDefault(-1))                                            \
  F(_trackAllocations, ::Core::kwStaticMetaField,                                                                  \
    KW_VFX_MANAGER_STATIC(_trackAllocations, ::Core::kwBoolMetaField, ::Core::kwNotPersistent))                    \
  F(_disableAllocationCounter, ::Core::kwStaticMetaField,                                                          \
    KW_VFX_MANAGER_STATIC(_disableAllocationCounter, ::Core::kwIntMetaField))                                      \
  F(_spawnInvisiblePrimitives, ::Core::kwStaticMetaField,                                                          \
    KW_VFX_MANAGER_STATIC(_spawnInvisiblePrimitives, ::Core::kwBoolMetaField))                                     \
  F(_pghPoolSize, ::Core::kwUnsignedIntMetaField, ::Core::kwDefault(32u), KW_VFX_NP)                               \
  F(_boundingBoxPoolSize, ::Core::kwUnsignedIntMetaField, ::Core::kwDefault(32u), KW_VFX_NP)                       \
  F(_geoAndMaterialPoolSize, ::Core::kwUnsignedIntMetaField, ::Core::kwDefault(32u), KW_VFX_NP)                    \
  F(_spawnedEffectPoolCapacity, ::Core::kwUnsignedIntMetaField, ::Core::kwDefault(32u), KW_VFX_NP)                 \
  F(_emitterCapacity, ::Core::kwUnsignedIntMetaField, ::Core::kwDefault(32u), KW_VFX_NP)                           \
  F(_instanceCapacity, ::Core::kwUnsignedIntMetaField, ::Core::kwDefault(32u), KW_VFX_NP)                          \
  F(_invViewMatrix, ::Math::kwMatrix44fMetaField, KW_VFX_NP)                                                       \
  F(_viewMatrix, ::Math::kwMatrix44fMetaField, KW_VFX_NP)                                                          \
  F(_projectionMatrix, ::Math::kwMatrix44fMetaField, KW_VFX_NP)                                                    \
  F(_viewProjectionMatrix, ::Math::kwMatrix44fMetaField, KW_VFX_NP)                                                \
  F(_viewConeCos2, ::Core::kwFloatMetaField)                                                                       \
  F(_viewAdjust, ::Math::kwVec3fMetaField)                                                                         \
  F(_inverseViewQuaternion, ::Math::kwQuaternionfMetaField, KW_VFX_NP)                                             \
  F(_viewPosition, ::Math::kwVec3fMetaField, KW_VFX_NP)                                                            \
  F(_viewDirection, ::Math::kwVec3fMetaField, KW_VFX_NP)                                                           \
  F(_worldForward, ::Math::kwVec3fMetaField, ::Core::kwDefault(::Math::kwVec3f(1.0f, 0.0f, 0.0f)), KW_VFX_NP)      \
  F(_worldRight, ::Math::kwVec3fMetaField, ::Core::kwDefault(::Math::kwVec3f(0.0f, 1.0f, 0.0f)), KW_VFX_NP)        \
  F(_worldUp, ::Math::kwVec3fMetaField, ::Core::kwDefault(::Math::kwVec3f(0.0f, 0.0f, 1.0f)), KW_VFX_NP)           \
  F(_maxProcGeometryRadius, ::Core::kwFloatMetaField, ::Core::kwDefault(1000.0f))                                  \
  F(_debugMaxProcVertCount, ::Core::kwIntMetaField, ::Core::kwDefault(-1))                                         \
  F(_expandPghLists, ::Core::kwBoolMetaField)                                                                      \
  F(_preUpdateCalled, ::Core::kwBoolMetaField)                                                                     \
  F(_killAllSpawnedEffectsQueued, ::Core::kwBoolMetaField)                                                         \
  F(_owner, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwThread>(), ::Core::kwNotCounted(), KW_VFX_NP) \
  F(_useJobQueue, ::Core::kwBoolMetaField, ::Core::kwDefault(true))                                                \
  F(_debugVisualizationLevel, ::Core::kwEnumMetaField,                                                             \
    KW_VFX_ENUM(DebugVisualizationLevel, ::Vfx::DebugVisualizationLevel::kNone))                                   \
  F(_debugSceneRoot, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Sg::kwGroup), KW_VFX_NP)                         \
  F(_debugBoltOffset, ::Math::kwVec3fMetaField)                                                                    \
  F(_selectedEffect, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Vfx::kwVfxEffect>())                          \
  F(_selectedPrimitive, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Vfx::kwVfxPrimitiveData>())                \
  F(_debugLineBuffer, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Sg::kwDebugGeometryBuffer))                     \
  F(_debugTriBuffer, ::Core::kwObjectRefMetaField, KW_VFX_OWNED(::Sg::kwDebugGeometryBuffer))

// One effect world: its pools, running effects, clock and camera. Used
// only by the thread that activated it; the update batches it submits
// read its camera block, clock and geometry builder from the job queue's
// workers, which are written before the first submission of a frame.
class kwVfxManager : public Core::kwObject {
  KW_CLASS(kwVfxManager, Core::kwObject, KW_FIELDS_kwVfxManager)
 public:
  explicit kwVfxManager(Core::kwMemoryPool* pool = nullptr);
  void userInstantiate(bool fromFile) override;
  void userRelease() override;
  void onFileLoaded() override;

  // ---- Set-up ----

  // The capacities of the budget for the manager and every registered
  // class ("_%sCount" and "_%sInstanceCount" by class name, 32 when the
  // budget has no such field). Before activate.
  void applyBudget(const kwVfxBudget* budget);
  // Clock reset, every pool made; the calling thread becomes the owner.
  virtual void activate();
  void createPools();
  void releasePools();
  // Registers every runtime class of the object system (the walk of the
  // kwVfxRuntimeObject tree, abstract classes skipped); run by
  // userInstantiate.
  void registerVfxTypes();

  // ---- Spawning and killing ----

  // A new spawned effect on the bolts (bolt2 null: bolt1 twice; bolt1
  // null: a plain bolt made for it) with the primitives whose spawn layers
  // meet layers; out is its handle, empty when it could not be spawned (the
  // bolts handed in are then released unless held elsewhere).
  void spawnEffect(Core::kwHandle& out, kwVfxEffect* effect, kwVfxBolt* bolt1, kwVfxBolt* bolt2, uint16_t layers);
  void spawnEffectAt(Core::kwHandle& out, kwVfxEffect* effect, const Math::kwMatrix44f& placement, uint16_t layers);
  void spawnEffectBetween(Core::kwHandle& out, kwVfxEffect* effect, const Math::kwMatrix44f& first,
                          const Math::kwMatrix44f* second, uint16_t layers);
  // hard 1: _isHardKilled, else _isSoftKilled. Nothing for an empty or dead
  // handle.
  void killSpawnedEffect(const Core::kwHandle& handle, int hard);
  // Ends at once every spawned effect whose source is an effect of the
  // directory (null: nothing), and the children their sub-effects
  // hard-killed in ending.
  void releaseEffectsOfDirectory(Core::kwObjectDirectory* directory);
  // Ends at once the spawned effects marked hard-killed (which the next
  // update would end): the children a sub-effect hard-kills when its effect
  // is ended outside an update would otherwise outlive the files they come
  // from. Not from inside the update.
  void releaseHardKilledEffects();

  // ---- Runtime objects ----

  kwVfxPrimitive* createPrimitive(kwVfxPrimitiveData* data);
  void releasePrimitive(kwVfxPrimitive* primitive);
  kwVfxSpawnLocation* createSpawnLocation(kwVfxSpawnLocationData* data);
  void releaseSpawnLocation(kwVfxSpawnLocation* location);
  kwVfxSpawnRate* createSpawnRate(kwVfxSpawnRateData* data);
  void releaseSpawnRate(kwVfxSpawnRate* rate);
  // A bolt of the class (null: kwVfxBolt) activated with the effect.
  kwVfxBolt* createBolt(kwVfxEffect* effect, Core::kwMetaObject* boltClass);
  // Gives the bolt back when the manager's reference is its last; a bolt
  // still held elsewhere (another effect) stays. Null is ignored.
  void releaseBolt(kwVfxBolt* bolt);
  // A bolt at the source's matrix with its translation replaced by
  // _debugBoltOffset transformed as a point by that matrix.
  kwVfxBolt* createOffsetBolt(kwVfxEffect* effect, kwVfxBolt* source, Core::kwMetaObject* boltClass);
  // Up to count records of the data class's instance pool into out; the
  // number taken.
  int createInstances(Core::kwMetaObject* dataClass, int count, kwVfxPrimitiveInstance** out);
  void releaseInstance(Core::kwMetaObject* dataClass, kwVfxPrimitiveInstance* instance);
  // The records the data class's instance pool can still give in one
  // step: its free records, and, when it may grow, up to 1024 more.
  int getInstancesAvailable(Core::kwMetaObject* dataClass) const;
  kwVfxSpawnedEffect* createSpawnedEffect(int primitiveCount);
  // Gives back its primitives and bolts and the record itself; it must be
  // out of _effects already.
  void releaseSpawnedEffect(kwVfxSpawnedEffect* spawned);
  // The list's capacity set to the smallest power of two not below n (0 for
  // 0); 0 when the list has it, 1 (recorded) when not. With fixed pools the
  // capacity of the spawned effects' lists counts against
  // _emitterCapacity and that of the instance lists against
  // _instanceCapacity: a list that would pass its budget does not grow.
  Keel::kwResult setListCapacity(Core::kwDataList* list, int n);

  // ---- The frame (vfx_manager_update.cpp) ----

  void setCamera(const Math::kwMatrix44f& view, const Math::kwMatrix44f& projection);
  void update(float dt);
  void finishUpdate();
  Sg::kwGroup* getSceneRoot(Core::kwMetaObject* runtimeClass) const;
  // One batch of geometry for the instances of info's type up to instance.
  void allocatePgh(kwVfxPrimitiveInfo* info, kwVfxPrimitive* primitive, kwVfxPrimitiveInstance* instance,
                   int vertexCount);
  void submitPrimitiveJobs(kwVfxPrimitiveInfo* info);
  void buildPrimitiveSceneGraph(kwVfxPrimitiveInfo* info);
  void resetFrameObjects();
  // The view-cone test of the camera block.
  bool isVisible(const Math::kwVec3f& centre, float radius) const;
  // The cull tests of debug drawing.
  bool isDebugSphereCulled(const Math::kwVec3f& centre, float radius) const;
  bool isDebugBoxCulled(const Math::kwVec3f& a, const Math::kwVec3f& b, const Math::kwMatrix44f& matrix) const;

  // ---- Other operations ----

  void getWorldAxes(Math::kwVec3f& forward, Math::kwVec3f& right, Math::kwVec3f& up) const;
  void reportPoolSizes() {}
  void setDebugVisualizationLevel(const char* text);
  void setDebugBoltOffset(const char* text);
  void selectEffect(const char* effectName, const char* primitiveName);

  // Keeps text (formatted) as the frame's last failure; the first failure
  // of each setting (a budget count such as "_pghPoolSize", or a settings
  // path such as "Gfx/@dynamicVertexBufferSize") is reported, naming it
  // as the one to raise (null: not reported).
  void recordOutOfMemory(const char* setting, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Reports once (per manager, for the last few data objects) that the
  // data could not start; what names the reason.
  void reportBadData(const Core::kwObject* data, const char* what);
  kwVfxDebugDrawer* getDebugDrawer() const { return _debugDrawer; }

  bool _activated = false;
  bool _skipCulling = false;
  bool _doSkipCulling = false;
  kwMetaObjectPrimitiveInfoHashTable* _primitiveInfoTable = nullptr;              // made with the object
  kwMetaObjectVfxRuntimeObjectInfoHashTable* _spawnRateInfoTable = nullptr;       // made with the object
  kwMetaObjectVfxRuntimeObjectInfoHashTable* _spawnLocationInfoTable = nullptr;   // made with the object
  kwMetaObjectVfxRuntimeObjectInfoHashTable* _boltInfoTable = nullptr;            // made with the object
  kwVfxBolt* _sharedIntervalBolt = nullptr;                                       // made with the object
  Core::kwObjectPool* _spawnedEffectPool = nullptr;                               // counted
  kwVfxSpawnedEffectList* _effects = nullptr;                                     // made with the object
  kwVfxSpawnedEffectHandleList* _queuedForSpawn = nullptr;                        // made with the object
  Utils::kwRandomState _rng;                                                      // used when instances are born
  kwVfxTimeInfo* _timeInfo = nullptr;                                             // made with the object
  Core::kwTimer* _spawnTimer = nullptr;                                           // made with the object
  Math::kwVec3f _wind{0.0f, 0.0f, 0.0f};
  Sg::kwGroup* _sceneRoot = nullptr;                                              // made with the object
  kwNonRefCountedMetaObjectGroupHashTable* _sceneRootTable = nullptr;             // made with the object
  Sg::kwProcGeometryBuilder* _pgb = nullptr;                                      // counted
  uint32_t _pgbFlags = 49;
  Sg::kwProcGeometryHelperPool* _pghPool = nullptr;                               // counted
  Math::kwAABoxPool* _boundingBoxPool = nullptr;                                  // counted
  Sg::kwGeometryPool* _geometryPool = nullptr;                                    // counted
  Sg::kwFxMaterialNodePool* _materialNodePool = nullptr;                          // counted
  Core::kwObjectPool* _transformPool = nullptr;                                   // counted
  Core::kwObjectPool* _timeTransformPool = nullptr;                               // counted
  Core::kwObjectPool* _overrideAttrSetPool = nullptr;                             // counted
  Core::kwObjectPool* _colorAttrPool = nullptr;                                   // counted
  Core::kwObjectPool* _decalMatrixAttrPool = nullptr;                             // counted
  bool _ownedPoolsFixed = false;
  bool _outOfMemory = false;
  Core::kwStringRef _outOfMemoryCallSite;
  bool _reportOutOfMemory = false;
  int32_t _maxProcVertexCount = -1;
  static inline bool _trackAllocations = false;      // class-wide
  static inline std::atomic<int32_t> _disableAllocationCounter{0};  // class-wide: raised around list growth
  static inline bool _spawnInvisiblePrimitives = false;  // class-wide
  uint32_t _pghPoolSize = 32;
  uint32_t _boundingBoxPoolSize = 32;
  uint32_t _geoAndMaterialPoolSize = 32;
  uint32_t _spawnedEffectPoolCapacity = 32;
  uint32_t _emitterCapacity = 32;
  uint32_t _instanceCapacity = 32;
  Math::kwMatrix44f _invViewMatrix{};
  Math::kwMatrix44f _viewMatrix{};
  Math::kwMatrix44f _projectionMatrix{};
  Math::kwMatrix44f _viewProjectionMatrix{};
  float _viewConeCos2 = 0.0f;
  Math::kwVec3f _viewAdjust{0.0f, 0.0f, 0.0f};
  Math::kwQuaternionf _inverseViewQuaternion{0.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec3f _viewPosition{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _viewDirection{0.0f, 0.0f, 0.0f};  // the camera's backward axis
  Math::kwVec3f _worldForward{1.0f, 0.0f, 0.0f};
  Math::kwVec3f _worldRight{0.0f, 1.0f, 0.0f};
  Math::kwVec3f _worldUp{0.0f, 0.0f, 1.0f};
  float _maxProcGeometryRadius = 1000.0f;
  int32_t _debugMaxProcVertCount = -1;
  bool _expandPghLists = false;
  bool _preUpdateCalled = false;
  bool _killAllSpawnedEffectsQueued = false;
  Core::kwThread* _owner = nullptr;  // not counted: the thread that activated the manager
  bool _useJobQueue = true;
  // Effects spawned since the manager was made (each successful spawnEffect).
  long long _spawnedEffectCount = 0;
  DebugVisualizationLevel _debugVisualizationLevel = DebugVisualizationLevel::kNone;
  Sg::kwGroup* _debugSceneRoot = nullptr;  // made with the object
  Math::kwVec3f _debugBoltOffset{0.0f, 0.0f, 0.0f};
  Core::kwHandle _selectedEffect;
  Core::kwHandle _selectedPrimitive;
  Sg::kwDebugGeometryBuffer* _debugLineBuffer = nullptr;  // made with the object
  Sg::kwDebugGeometryBuffer* _debugTriBuffer = nullptr;   // made with the object

  // Host state (not reflected).
  // The class of _pgb (null: Sg::kwProcGeometryBuilder, the visual
  // context's builder); set before activate.
  Core::kwMetaObject* _geometryBuilderClass = nullptr;
  // The completion counter of this manager's update batches (the shared
  // kwVfxPrimitive::_updateBatchCounter unless given another).
  int32_t* _batchCounter = &kwVfxPrimitive::_updateBatchCounter;
  kwVfxDebugDrawer* _debugDrawer = kwVfxDebugDrawer::getDefault();
  // The list capacities handed out, against _emitterCapacity and
  // _instanceCapacity.
  int64_t _emitterElements = 0;
  int64_t _instanceElements = 0;
  // The composites being made (their data), innermost last.
  const kwVfxSpawnLocationData* _compositeChain[kwVfxCompositeSpawnLocation::kMaxDepth] = {};
  int _compositeDepth = 0;
  // Failures recorded so far (a creation that fails without one failed on
  // its data).
  uint32_t _outOfMemoryRecords = 0;
  // The manager in its reports (its system's name); the settings whose
  // exhaustion was reported.
  std::string _reportName;
  std::vector<std::string> _reportedSettings;
  // The effect whose primitives are being made or spawned (its name and
  // file stand in reports for its data's, which have none).
  const kwVfxEffect* _reportingEffect = nullptr;
  // Updates so far (seeds the batches' noise).
  uint32_t _frameCount = 0;
  // One type's jobs of this frame (first helper, first primitive,
  // primitives), kept between frames.
  struct JobRange {
    int firstPgh;
    int firstPrimitive;
    int count;
  };
  std::vector<JobRange> _jobRanges;

 private:
  bool createEffectPrimitives(kwVfxSpawnedEffect* spawned);
  void spawnQueuedEffects();
  void updateSpawnedEffect(kwVfxSpawnedEffect* spawned);
  void finishSpawnedEffect(kwVfxSpawnedEffect* spawned);
  void releaseAllSpawnedEffects();
  void drawDebugVisualization();
  void releaseRuntimeObject(kwVfxRuntimeObjectInfo* info, kwVfxRuntimeObject* object);
  kwVfxRuntimeObject* takeRuntimeObject(kwVfxRuntimeObjectInfo* info, const char* signature, const char* className);
  const void* _reported[8] = {};  // the data objects reported last (compared only)
  int _reportedNext = 0;
};

// Orders a placed primitive's instances by their squared distance from the
// camera (kSortBackToFront: farthest first; kSortFrontToBack: nearest
// first; kSortNone: as they are), keeping each key in _sortKey. Not
// stable.
void kwVfxSortPlacedInstances(const kwVfxManager* manager, kwVfxPrimitiveInstanceList* instances, SortMode mode);

}  // namespace Vfx
