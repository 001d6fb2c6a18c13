/*
 * Owns the pools, tables and lists that effects run on, and moves runtime objects between them.
 * applyBudget stores sizes, activate turns them into pools, spawnEffect queues an effect, and
 * spawnQueuedEffects later creates its primitives. Primitives, spawn locations, spawn rates and
 * bolts follow one path: a class lookup in an information table, an allocation from that entry's
 * pool, then activation; release runs the same path backwards. A pool or list that runs out is
 * recorded with the setting to raise, and the call gives back nothing or less. Tear-down must
 * empty the effects before the pools, and the pools before the tables.
 */
#include "effects/vfx/vfx_manager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/threads/job_queue.h"
#include "core/runtime/threads/thread.h"
#include "effects/vfx/vfx_counted_fields.h"
#include "effects/vfx/vfx_decal_matrix_attr.h"
#include "effects/vfx/vfx_manager_support.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_type_registry.h"
#include "gfx/device/gfx_enums.h"
#include "math/aa_box_pool.h"
#include "math/meta/number_list.h"
#include "render/attrs/attr.h"
#include "render/attrs/state_attrs.h"
#include "render/context/render_context.h"
#include "render/debug/debug_geometry_manager.h"
#include "render/debug/debug_records.h"
#include "render/scene/geometry_buffers.h"
#include "render/scene/material_classes.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_containers.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"

namespace Vfx {

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) && std::atomic<int32_t>::is_always_lock_free,
              "the class-wide counter is stored as a 32-bit field");

namespace {

using Counted::hold;

// The class's own copies of the inherited `_keys` and `_values`: memory
// references whose elements are the kinds the table names.
template <class X>
void tableElements(Core::kwMetaObject* meta) {
  constexpr Core::kwHashTableElementKinds kinds = X::kElementKinds;
  // A kind without a prototype is skipped, and the field of that name is then left as it was
  // inherited.
  if (Core::kwMetaField* value = Core::kwFindMetaFieldPrototype(kinds.valueKind)) {
    Core::kwReplaceElementField(meta, "_values", value, kinds.valueRefCounted, &X::_valuesMetaField);
  }
  if (Core::kwMetaField* key = Core::kwFindMetaFieldPrototype(kinds.keyKind)) {
    Core::kwReplaceElementField(meta, "_keys", key, kinds.keyRefCounted, &X::_keysMetaField);
  }
}

// The operations' names in the failure records.
constexpr const char* kCreatePrimitive = "Vfx::kwVfxPrimitive *Vfx::kwVfxManager::createPrimitive(Vfx::kwVfxPrimitiveData *)";
constexpr const char* kCreateSpawnLocation =
    "Vfx::kwVfxSpawnLocation *Vfx::kwVfxManager::createSpawnLocation(Vfx::kwVfxSpawnLocationData *)";
constexpr const char* kCreateSpawnRate = "Vfx::kwVfxSpawnRate *Vfx::kwVfxManager::createSpawnRate(Vfx::kwVfxSpawnRateData *)";
constexpr const char* kCreateBolt = "Vfx::kwVfxBolt *Vfx::kwVfxManager::createBolt(Vfx::kwVfxEffect *, Core::kwMetaObject *)";
constexpr const char* kCreateInstances =
    "kwInt Vfx::kwVfxManager::createInstances(Core::kwMetaObject *, kwInt, Vfx::kwVfxPrimitiveInstance **)";
constexpr const char* kSetListCapacity = "Keel::kwResult Vfx::kwVfxManager::setListCapacity(Core::kwDataList *, kwInt)";
constexpr const char* kCreateSpawnedEffect = "Vfx::kwVfxSpawnedEffect *Vfx::kwVfxManager::createSpawnedEffect(kwInt)";

// Budget counts above this are taken as this (and reported).
constexpr uint32_t kMostElements = 1u << 20;

// The smallest power of two not below n (n >= 1), or -1 beyond 2^30.
int64_t powerOfTwoAtLeast(int n) {
  // The largest answer is 2^30, the highest power of two an int can hold. 5 gives 8, 8 stays 8,
  // and anything up to 1 gives 1.
  if (n > (1 << 30)) return -1;
  int64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The classes' tree sizes: a table holds twice as many slots, rounded up
// to a power of two.
unsigned tableCapacityFor(Core::kwMetaObject* root) {
  // For a class tree of 9 the doubled size is 18 and the table gets 32 slots, so it stays little
  // more than half full even with an entry for every class.
  const int64_t p = powerOfTwoAtLeast(2 * (root != nullptr ? root->getHierarchySize() : 1));
  return p > 0 ? static_cast<unsigned>(p) : 1024u;
}

void setCapacity(Core::kwDataList* list, int n) {
  if (list != nullptr) list->setCapacity(n, list->getElementSize());
}

// Every information object of a table, in slot order.
template <class F>
void forEachInfo(kwMetaObjectVfxRuntimeObjectInfoHashTable* table, F&& visit) {
  if (table == nullptr) return;
  // The slot count is read once, so visit must not add entries that could make the table grow.
  const int capacity = table->slotCount();
  for (int i = 0; i < capacity; ++i) {
    if (!table->isValid(i)) continue;
    if (kwVfxRuntimeObjectInfo* info = table->getValues()[i].get()) visit(table->getKeys()[i].get(), info);
  }
}

// The four family tables, each once.
template <class F>
void forEachFamilyTable(kwVfxManager* manager, F&& visit) {
  // Several child classes may lead to the same table. The list of tables already seen keeps a
  // table from being visited twice, which would build or release its pools twice. It has room for
  // 8 different tables.
  kwMetaObjectVfxRuntimeObjectInfoHashTable* seen[8] = {};
  int count = 0;
  Core::kwMetaObject* root = kwVfxRuntimeObject::getClassMetaSafe();
  for (int i = 0; root != nullptr && root->getChild(i) != nullptr; ++i) {
    kwMetaObjectVfxRuntimeObjectInfoHashTable* table = kwVfxTypeInfoTableOf(root->getChild(i), manager);
    if (table == nullptr) continue;
    bool known = false;
    for (int j = 0; j < count; ++j) known = known || seen[j] == table;
    if (known || count == 8) continue;
    seen[count++] = table;
    visit(table);
  }
}

// A new object pool of the class in memory.
Core::kwObjectPool* makeObjectPool(Core::kwMetaObject* elementClass, Core::kwMemoryPool* memory) {
  // The element class is set before any caller gives the pool a capacity, so the elements are made
  // as that class.
  auto* pool = Core::kwObjectPool::instantiateFromPool(memory);
  if (pool != nullptr) pool->setTypeOverride(elementClass);
  return pool;
}

// One shared layer bit is enough: 0x0006 against 0x0004 matches, and a mask of 0 matches nothing.
// Invisible data is passed over unless _spawnInvisiblePrimitives is on.
bool layersMatch(const kwVfxPrimitiveData* data, uint16_t layers) {
  return data != nullptr && (data->_spawnLayers & layers) != 0 &&
         (data->isVisible() || kwVfxManager::_spawnInvisiblePrimitives);
}

}  // namespace

KW_REGISTER_CLASS(kwVfxRuntimeObjectPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxRuntimeObjectInfo, KW_FIELDS_kwVfxRuntimeObjectInfo)
KW_REGISTER_CLASS(kwVfxPrimitiveInfo, KW_FIELDS_kwVfxPrimitiveInfo)
KW_REGISTER_CLASS(kwMetaObjectVfxRuntimeObjectInfoHashTable, KW_NO_FIELDS,
                  ::Core::kwClassStep{&tableElements<kwMetaObjectVfxRuntimeObjectInfoHashTable>})
KW_REGISTER_CLASS(kwMetaObjectPrimitiveInfoHashTable, KW_NO_FIELDS,
                  ::Core::kwClassStep{&tableElements<kwMetaObjectPrimitiveInfoHashTable>})
KW_REGISTER_CLASS(kwNonRefCountedMetaObjectGroupHashTable, KW_NO_FIELDS,
                  ::Core::kwClassStep{&tableElements<kwNonRefCountedMetaObjectGroupHashTable>})
KW_REGISTER_CLASS(kwVfxManager, KW_FIELDS_kwVfxManager)

// ---- Tables ----

kwVfxRuntimeObjectInfo* kwMetaObjectVfxRuntimeObjectInfoHashTable::find(Core::kwMetaObject* meta) const {
  // The entry's own reference keeps the result alive, so the returned pointer is good only while
  // the entry stays in the table.
  Core::kwSmartPointer<kwVfxRuntimeObjectInfo> found;
  if (meta == nullptr || !lookup(Core::kwSmartPointer<Core::kwMetaObject>(meta), found)) return nullptr;
  return found.get();
}

bool kwMetaObjectVfxRuntimeObjectInfoHashTable::put(Core::kwMetaObject* meta, kwVfxRuntimeObjectInfo* info) {
  if (meta == nullptr) return false;
  const Core::kwSmartPointer<Core::kwMetaObject> key(meta);
  return insert(key, Core::kwSmartPointer<kwVfxRuntimeObjectInfo>(info), TraitsType::hash(key));
}

bool kwMetaObjectVfxRuntimeObjectInfoHashTable::erase(Core::kwMetaObject* meta) {
  if (meta == nullptr) return false;
  const Core::kwSmartPointer<Core::kwMetaObject> key(meta);
  return remove(key, TraitsType::hash(key));
}

// ---- The debug drawer ----

namespace {

// The context is looked up on each call. Without one the drawer's add functions quietly do
// nothing, so callers need no test of their own.
Render::kwDebugGeometryManager* debugGeometry() {
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  return context != nullptr ? context->getDebugGeometryManager() : nullptr;
}

}  // namespace

void kwVfxDebugDrawer::addLine(const Render::kwDebugLine& line) {
  if (Render::kwDebugGeometryManager* m = debugGeometry()) m->addLine(line);
}
void kwVfxDebugDrawer::addAABox(const Render::kwDebugAABox& box) {
  if (Render::kwDebugGeometryManager* m = debugGeometry()) m->addAABox(box);
}
void kwVfxDebugDrawer::addSolidAABox(const Render::kwDebugAABox& box) {
  if (Render::kwDebugGeometryManager* m = debugGeometry()) m->addSolidAABox(box);
}
void kwVfxDebugDrawer::addCylinder(const Render::kwDebugCylinder& cylinder) {
  if (Render::kwDebugGeometryManager* m = debugGeometry()) m->addCylinder(cylinder);
}
void kwVfxDebugDrawer::addSphere(const Render::kwDebugSphere& sphere) {
  if (Render::kwDebugGeometryManager* m = debugGeometry()) m->addSphere(sphere);
}
void kwVfxDebugDrawer::addOrientation(const Render::kwDebugOrientation& orientation) {
  if (Render::kwDebugGeometryManager* m = debugGeometry()) m->addOrientation(orientation);
}
kwVfxDebugDrawer* kwVfxDebugDrawer::getDefault() {
  // Created at the first call and shared by all callers afterwards.
  static kwVfxDebugDrawer drawer;
  return &drawer;
}

// ---- Set-up and tear-down ----

kwVfxManager::kwVfxManager(Core::kwMemoryPool* pool) : Core::kwObject(pool) {}

// Only tables whose capacity is still 0 are activated, so a table that already has slots keeps its
// size and entries. The tables must have their slots before registerVfxTypes runs at the end.
void kwVfxManager::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  Core::kwMetaObject* primitives = kwVfxPrimitive::getClassMetaSafe();
  const unsigned p = tableCapacityFor(primitives);
  // All three of these are sized by the primitive class tree, the spawn rate table included.
  for (Core::kwHashTable* table : std::initializer_list<Core::kwHashTable*>{
           _sceneRootTable, _primitiveInfoTable, _spawnRateInfoTable}) {
    if (table != nullptr && table->getCapacity() == 0) table->activate(p);
  }
  if (_spawnLocationInfoTable != nullptr && _spawnLocationInfoTable->getCapacity() == 0) {
    _spawnLocationInfoTable->activate(tableCapacityFor(kwVfxSpawnLocation::getClassMetaSafe()));
  }
  if (_boltInfoTable != nullptr && _boltInfoTable->getCapacity() == 0) {
    _boltInfoTable->activate(tableCapacityFor(kwVfxBolt::getClassMetaSafe()));
  }
  if (_sceneRoot != nullptr) setCapacity(_sceneRoot->_childList, primitives->getHierarchySize() + 1);
  setCapacity(_queuedForSpawn, 1024);
  _jobRanges.reserve(256);
  if (_debugLineBuffer != nullptr) _debugLineBuffer->configure(Gfx::KW_GFX_DRAW_LINES);
  if (_debugTriBuffer != nullptr) _debugTriBuffer->configure(Gfx::KW_GFX_DRAW_TRIANGLES);
  registerVfxTypes();
}

void kwVfxManager::onFileLoaded() {
  Core::kwObject::onFileLoaded();
  kwVfxCheckLoadedFields(this);
}

void kwVfxManager::userRelease() {
  // Batches still running read the primitives: they finish first.
  if (_preUpdateCalled) {
    // The flag is set before the wait, so batches still running can already see it, and is cleared
    // once they are done.
    _killAllSpawnedEffectsQueued = true;
    Core::jqWait(_batchCounter);
    _preUpdateCalled = false;
  }
  _killAllSpawnedEffectsQueued = false;
  releaseAllSpawnedEffects();
  if (_queuedForSpawn != nullptr) _queuedForSpawn->setCount(0);
  // Primitives made outside any effect go back the same way.
  forEachInfo(_primitiveInfoTable, [this](Core::kwMetaObject*, kwVfxRuntimeObjectInfo* info) {
    // The list is emptied from its end. Each pass relies on releasePrimitive taking the primitive
    // out of this same list; that is what brings the loop to its end.
    kwVfxPrimitiveList* list = static_cast<kwVfxPrimitiveInfo*>(info)->_primitiveList;
    while (list != nullptr && list->getCount() > 0) releasePrimitive(list->getAt(list->getCount() - 1));
  });
  // Frame objects go back first, then the pools they came from. The tables are cleared last,
  // because each release above looks up its pool through them.
  resetFrameObjects();
  releasePools();
  for (kwMetaObjectVfxRuntimeObjectInfoHashTable* table :
       {static_cast<kwMetaObjectVfxRuntimeObjectInfoHashTable*>(_primitiveInfoTable), _spawnRateInfoTable,
        _spawnLocationInfoTable, _boltInfoTable}) {
    if (table != nullptr) table->clear();
  }
  Core::kwObject::userRelease();
}

// Only stores numbers. The pools take these sizes in createPools, so a budget has to be applied
// before activate to count for that activation.
void kwVfxManager::applyBudget(const kwVfxBudget* budget) {
  if (budget == nullptr) return;
  bool clamped = false;
  // A count of 3000000 becomes 1048576. The mark is kept across all counts, so one message covers
  // however many were cut.
  auto bounded = [&clamped](uint32_t n) {
    if (n <= kMostElements) return n;
    clamped = true;
    return kMostElements;
  };
  _pghPoolSize = bounded(budget->_pghPoolSize);
  _geoAndMaterialPoolSize = bounded(budget->_geoAndMaterialPoolSize);
  // The smaller of the two sizes is used: with 200 and 150 there are 150 boxes.
  _boundingBoxPoolSize = _pghPoolSize < _geoAndMaterialPoolSize ? _pghPoolSize : _geoAndMaterialPoolSize;
  _spawnedEffectPoolCapacity = bounded(budget->_spawnedEffectPoolCapacity);
  _emitterCapacity = bounded(budget->_emitterCapacity);
  _instanceCapacity = bounded(budget->_instanceCapacity);
  Core::kwMetaObject* root = kwVfxRuntimeObject::getClassMetaSafe();
  for (int i = 0; root != nullptr && i < root->getHierarchySize(); ++i) {
    Core::kwMetaObject* meta = root->getDerivedByIndex(i);
    if (meta == nullptr || !meta->isInstantiable()) continue;
    const char* name = meta->getName().c_str();
    const uint32_t count = bounded(budget->countFor(name, false));
    Core::kwMetaObject* dataType = kwVfxDataTypeOf(meta);
    // Only the class an information makes takes its counts: a class that
    // registered under its parent's key has no pools of its own (and its
    // missing counts must not replace the parent's).
    if (meta->isOfType(kwVfxPrimitive::getClassMetaSafe())) {
      const uint32_t instances = bounded(budget->countFor(name, true));
      // The tables are keyed by data class, so the runtime class is first turned into the data
      // class it plays.
      kwVfxPrimitiveInfo* info = _primitiveInfoTable->findPrimitive(dataType);
      if (info != nullptr && info->_runtimeType == meta) {
        info->_runtimePoolSize = count;
        info->_instancePoolSize = instances;
      }
    } else if (kwMetaObjectVfxRuntimeObjectInfoHashTable* table = kwVfxTypeInfoTableOf(meta, this)) {
      kwVfxRuntimeObjectInfo* info = table->find(dataType);
      if (info != nullptr && info->_runtimeType == meta) info->_runtimePoolSize = count;
    }
  }
  if (clamped) {
    Core::kwReportError("Effects: a budget count above %u was taken as %u", kMostElements, kMostElements);
  }
}

void kwVfxManager::activate() {
  // Effect time restarts from zero with each activation. The calling thread is stored as the
  // owner.
  if (_timeInfo != nullptr) _timeInfo->_time = 0.0f;
  createPools();
  _activated = true;
  _owner = Core::kwThread::getCurrent();
}

void kwVfxManager::createPools() {
  Core::kwMemoryPool* memory = getMemoryPool();
  // A second activation starts from nothing.
  if (_effects != nullptr && _effects->getCount() > 0) releaseAllSpawnedEffects();
  resetFrameObjects();
  releasePools();

  _pghPool = Sg::kwProcGeometryHelperPool::instantiateFromPool(memory);
  _boundingBoxPool = Math::kwAABoxPool::instantiateFromPool(memory);
  _geometryPool = Sg::kwGeometryPool::instantiateFromPool(memory);
  _materialNodePool = Sg::kwFxMaterialNodePool::instantiateFromPool(memory);
  _transformPool = makeObjectPool(Sg::kwSimpleTransform::getClassMetaSafe(), memory);
  _timeTransformPool = makeObjectPool(Sg::kwTimeTransform::getClassMetaSafe(), memory);
  _overrideAttrSetPool = makeObjectPool(Sg::kwOverrideAttrSet::getClassMetaSafe(), memory);
  _colorAttrPool = makeObjectPool(Attrs::kwColorAttr::getClassMetaSafe(), memory);
  _decalMatrixAttrPool = makeObjectPool(kwVfxDecalMatrixAttr::getClassMetaSafe(), memory);
  _spawnedEffectPool = makeObjectPool(kwVfxSpawnedEffect::getClassMetaSafe(), memory);

  // The mark makes returned objects start afresh: returnSpawnedEffect reads it and rebuilds an
  // effect's fields before the effect goes back.
  for (Core::kwPool* pool : std::initializer_list<Core::kwPool*>{_boundingBoxPool, _decalMatrixAttrPool,
                                                                 _spawnedEffectPool}) {
    if (pool != nullptr) pool->_resetMode = true;
  }
  // The list gets the same capacity as the pool, so it has room for every effect the pool was
  // sized for.
  setCapacity(_effects, static_cast<int>(_spawnedEffectPoolCapacity));
  if (_spawnedEffectPool != nullptr) _spawnedEffectPool->setCapacity(static_cast<int>(_spawnedEffectPoolCapacity), memory);

  // A configured builder class takes precedence over the standard one. If what it makes is not a
  // builder, the object is released at once and _pgb stays null.
  Core::kwMetaObject* builderClass =
      _geometryBuilderClass != nullptr ? _geometryBuilderClass : Sg::kwProcGeometryBuilder::getClassMetaSafe();
  Core::kwObject* builder = builderClass->createInstance(memory);
  if (builder != nullptr && builder->isOfType(Sg::kwProcGeometryBuilder::getClassMetaSafe())) {
    _pgb = static_cast<Sg::kwProcGeometryBuilder*>(builder);
    _pgb->_leavesReserve = true;
    _pgb->configure(Gfx::KW_GFX_DRAW_TRIANGLE_STRIP, _pgbFlags, static_cast<int>(_pghPoolSize));
    if (_ownedPoolsFixed) _pgb->setPoolsFixed(true);
  } else {
    Core::kwObjectRelease(builder);
  }

  if (_pghPool != nullptr) _pghPool->setCapacity(static_cast<int>(_pghPoolSize), memory);
  if (_boundingBoxPool != nullptr) _boundingBoxPool->setCapacity(static_cast<int>(_boundingBoxPoolSize), memory);
  if (_geometryPool != nullptr) _geometryPool->setCapacity(static_cast<int>(_geoAndMaterialPoolSize), memory);
  if (_materialNodePool != nullptr) _materialNodePool->setCapacity(static_cast<int>(_geoAndMaterialPoolSize), memory);

  // The reusable scene objects get their lists once, now.
  for (uint32_t i = 0; _geometryPool != nullptr && i < _geoAndMaterialPoolSize; ++i) {
    Sg::kwGeometry* geometry = _geometryPool->allocate();
    if (geometry == nullptr) break;
    setCapacity(geometry->_attributes, 4);
  }
  for (uint32_t i = 0; _materialNodePool != nullptr && i < _geoAndMaterialPoolSize; ++i) {
    Sg::kwFxMaterialNode* node = _materialNodePool->allocate();
    if (node == nullptr) break;
    setCapacity(node->_childList, 4);
  }
  if (_geometryPool != nullptr) _geometryPool->deallocateAll();
  if (_materialNodePool != nullptr) _materialNodePool->deallocateAll();

  forEachFamilyTable(this, [this](kwMetaObjectVfxRuntimeObjectInfoHashTable* table) {
    forEachInfo(table, [this](Core::kwMetaObject*, kwVfxRuntimeObjectInfo* info) { info->createPools(this); });
  });

  // One transform, time transform, override set and colour per model
  // instance; one decal matrix attribute per decal instance.
  uint32_t models = 0;
  uint32_t decals = 0;
  // The counts are summed over all matching classes, derived ones included. Two model classes with
  // 30 and 20 instances give 50 elements in each of the four model pools.
  forEachInfo(_primitiveInfoTable, [&models, &decals](Core::kwMetaObject* key, kwVfxRuntimeObjectInfo* info) {
    const uint32_t n = static_cast<kwVfxPrimitiveInfo*>(info)->_instancePoolSize;
    if (key != nullptr && key->isOfType(kwVfxModelData::getClassMetaSafe())) models += n;
    if (key != nullptr && key->isOfType(kwVfxDecalData::getClassMetaSafe())) decals += n;
  });
  for (Core::kwObjectPool* pool : {_transformPool, _timeTransformPool, _overrideAttrSetPool, _colorAttrPool}) {
    if (pool != nullptr) pool->setCapacity(static_cast<int>(models), memory);
  }
  if (_decalMatrixAttrPool != nullptr) _decalMatrixAttrPool->setCapacity(static_cast<int>(decals), memory);

  // The pools are marked as fixed only after they have been given their full size.
  for (Core::kwPool* pool : std::initializer_list<Core::kwPool*>{
           _pghPool, _boundingBoxPool, _geometryPool, _materialNodePool, _transformPool, _timeTransformPool,
           _overrideAttrSetPool, _colorAttrPool, _decalMatrixAttrPool, _spawnedEffectPool}) {
    if (pool != nullptr) pool->_fixed = _ownedPoolsFixed;
  }
}

void kwVfxManager::releasePools() {
  // The effects are ended while the pools their parts return to still exist.
  if (_effects != nullptr && _effects->getCount() > 0) releaseAllSpawnedEffects();
  bool taken = false;
  // Frame objects are handed back only if one of these three pools still has elements out.
  // createPools and userRelease have already done so before they call this.
  for (Core::kwPool* pool : std::initializer_list<Core::kwPool*>{_geometryPool, _boundingBoxPool, _materialNodePool}) {
    taken = taken || (pool != nullptr && pool->getAllocatedCount() > 0);
  }
  if (taken) resetFrameObjects();
  // The classes' pools first: model records give back the nodes they took
  // from the node pools below while those still stand.
  forEachFamilyTable(this, [](kwMetaObjectVfxRuntimeObjectInfoHashTable* table) {
    forEachInfo(table, [](Core::kwMetaObject*, kwVfxRuntimeObjectInfo* info) { info->releasePools(); });
  });
  // Each pointer is left null, which the null tests elsewhere read as no pool, so a later call
  // passes over them.
  Core::kwObjectReleaseAndClear(_pgb);
  Core::kwObjectReleaseAndClear(_pghPool);
  Core::kwObjectReleaseAndClear(_geometryPool);
  Core::kwObjectReleaseAndClear(_boundingBoxPool);
  Core::kwObjectReleaseAndClear(_materialNodePool);
  Core::kwObjectReleaseAndClear(_transformPool);
  Core::kwObjectReleaseAndClear(_timeTransformPool);
  Core::kwObjectReleaseAndClear(_overrideAttrSetPool);
  Core::kwObjectReleaseAndClear(_colorAttrPool);
  Core::kwObjectReleaseAndClear(_decalMatrixAttrPool);
  Core::kwObjectReleaseAndClear(_spawnedEffectPool);
}

// ---- Failures ----

void kwVfxManager::recordOutOfMemory(const char* setting, const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  _outOfMemoryCallSite = Core::kwStringRef(text);
  _outOfMemory = true;
  // Counted on every call, reported or not. createPrimitive compares this number before and after
  // an activation to tell a shortage from bad data.
  ++_outOfMemoryRecords;
  if (setting == nullptr) return;
  for (const std::string& said : _reportedSettings) {
    if (said == setting) return;
  }
  _reportedSettings.emplace_back(setting);
  // A slash in the name marks a project setting and its absence a count of the level's budget, so
  // _emitterCapacity is worded as a count.
  const bool engine = std::strchr(setting, '/') != nullptr;
  Core::kwReportError("Effects: %s ran out (%s), so some effects are not drawn or not started: raise %s\"%s\"%s",
                      _reportName.empty() ? "an effect manager" : _reportName.c_str(), text,
                      engine ? "the setting " : "the count ", setting,
                      engine ? " in the project settings" : " of the level's effect budget (its VfxBudget)");
}

void kwVfxManager::reportBadData(const Core::kwObject* data, const char* what) {
  // Addresses are only compared here, never followed, so an entry may outlive its data.
  for (const void* seen : _reported) {
    if (seen == data) return;
  }
  _reported[_reportedNext] = data;
  // The array is used as a ring: after its last slot the index returns to 0 and overwrites the
  // oldest entry, so data reported long ago may be reported once more.
  _reportedNext = (_reportedNext + 1) % static_cast<int>(sizeof _reported / sizeof _reported[0]);
  char text[512] = {};
  Core::kwStringBuf buffer(text, static_cast<int>(sizeof text));
  // The name is looked for in steps: the data's own handle, then the effect being started, then
  // "(unnamed)". spawnQueuedEffects sets _reportingEffect only while it creates an effect's
  // primitives.
  if (data != nullptr && data->hasHandle()) {
    Core::kwObjectHandleManager::appendObjectHandleText(&buffer, const_cast<Core::kwObject*>(data), ".");
  } else if (_reportingEffect != nullptr && _reportingEffect->hasHandle()) {
    // Data inside an effect has no name of its own: the effect's, and the
    // file it was read from.
    auto* effect = const_cast<kwVfxEffect*>(_reportingEffect);
    buffer.append("of the effect ");
    Core::kwObjectHandleManager::appendObjectHandleText(&buffer, effect, ".");
    Core::kwHandleName name;
    if (Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::findInstance()) {
      handles->getHandleName(name, effect);
    }
    const Core::kwObjectStreamManager* streams = Core::kwObjectStreamManager::findInstance();
    const char* ns = name._namespace.getText();
    const Core::kwObjectDirectory* file = streams != nullptr && ns != nullptr ? streams->findByName(ns) : nullptr;
    if (file != nullptr && file->getPath() != nullptr && file->getPath()[0] != '\0') {
      buffer.append(" in '");
      buffer.append(file->getPath());
      buffer.append("'");
    }
  }
  Core::kwReportError("Effects: the %s %s cannot play: %s", data != nullptr ? data->getTypeName() : "data",
                      buffer.length() > 0 ? buffer.c_str() : "(unnamed)", what);
}

// ---- Runtime objects ----

kwVfxRuntimeObject* kwVfxManager::takeRuntimeObject(kwVfxRuntimeObjectInfo* info, const char* signature,
                                                    const char* className) {
  // A missing pool and an empty one are treated alike. Both record the count named after the
  // runtime class and return null, so callers need not record the shortage again. The object comes
  // back not yet activated.
  kwVfxRuntimeObject* object = info->_runtimePool != nullptr ? info->_runtimePool->allocate() : nullptr;
  if (object == nullptr) {
    const std::string count = std::string("_") + kwVfxClassNameOf(info->_runtimeType) + "Count";
    recordOutOfMemory(count.c_str(), "%s %s", signature, className);
  }
  return object;
}

// The object must already be deactivated. If the class has no entry or no pool, nothing more is
// done with it.
void kwVfxManager::releaseRuntimeObject(kwVfxRuntimeObjectInfo* info, kwVfxRuntimeObject* object) {
  kwVfxRuntimeObjectPool* pool = info != nullptr ? info->_runtimePool : nullptr;
  if (pool == nullptr || object == nullptr) return;
  if (pool->_resetMode) object->reconstructFields();
  // The handle is detached before the object goes back, so a handle kept from this use does not
  // lead to whatever the object is used for next.
  Core::kwPoolDetachHandle(object);
  pool->deallocate(object);
}

namespace {

// The first position of the type's list whose primitive does not sort
// before p.
int lowerBound(kwVfxPrimitiveList* list, const kwVfxPrimitive* p) {
  // Needs a list already ordered by sortsBefore. With five entries of which three sort before p,
  // mid goes 2, 4, 3 and the answer is 3. If all sort before p the answer is the count, one past
  // the end.
  int low = 0;
  int high = list->getCount();
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (list->getAt(mid)->sortsBefore(p)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

void sortedInsert(kwVfxPrimitiveList* list, kwVfxPrimitive* p) {
  if (list == nullptr) return;
  const int at = lowerBound(list, p);
  if (at == list->getCount()) {
    list->append(p);
  } else {
    list->insert(at, p);
  }
}

// Removes p itself: among the primitives that sort equal to it (the same
// material) the one that is p, not merely the first of them.
int sortedRemove(kwVfxPrimitiveList* list, kwVfxPrimitive* p) {
  if (list == nullptr) return 1;
  for (int at = lowerBound(list, p); at < list->getCount(); ++at) {
    kwVfxPrimitive* e = list->getAt(at);
    // The list is ordered, so once an entry no longer ties with p, p cannot come later and the
    // search ends with 1. A result of 0 means p was removed.
    if (e->sortsBefore(p) || p->sortsBefore(e)) return 1;
    if (e == p) {
      list->remove(at);
      return 0;
    }
  }
  return 1;
}

}  // namespace

kwVfxPrimitive* kwVfxManager::createPrimitive(kwVfxPrimitiveData* data) {
  if (data == nullptr || _primitiveInfoTable == nullptr) return nullptr;
  // The exact class of the data chooses the entry. Without one nothing is recorded, because no
  // pool was short.
  kwVfxPrimitiveInfo* info = _primitiveInfoTable->findPrimitive(data->getMeta());
  if (info == nullptr) return nullptr;
  auto* primitive = static_cast<kwVfxPrimitive*>(takeRuntimeObject(info, kCreatePrimitive, kwVfxClassNameOf(data->getMeta())));
  if (primitive == nullptr) return nullptr;
  const uint32_t records = _outOfMemoryRecords;
  // A failed primitive goes through releasePrimitive like a finished one, which returns whatever
  // activate had already taken. It is not in the sorted list yet, and the removal there simply
  // finds nothing.
  if (primitive->activate(this, info, data) != 0) {
    // A pool that ran out has said so; anything else is the data's.
    if (records == _outOfMemoryRecords) reportBadData(data, "its primitive could not start");
    releasePrimitive(primitive);
    return nullptr;
  }
  // Inserted only after activation, since sortsBefore compares primitives by the data that
  // activate connects them to.
  sortedInsert(info->_primitiveList, primitive);
  return primitive;
}

void kwVfxManager::releasePrimitive(kwVfxPrimitive* primitive) {
  if (primitive == nullptr || _primitiveInfoTable == nullptr) return;
  kwVfxPrimitiveInfo* info = _primitiveInfoTable->findPrimitive(kwVfxDataTypeOf(primitive->getMeta()));
  // Taken out of the list before deactivate, while the data that sortsBefore compares is still
  // connected. Otherwise the search could look in the wrong place.
  if (info != nullptr) sortedRemove(info->_primitiveList, primitive);
  primitive->deactivate(this, info);
  releaseRuntimeObject(info, primitive);
}

kwVfxSpawnLocation* kwVfxManager::createSpawnLocation(kwVfxSpawnLocationData* data) {
  if (data == nullptr || _spawnLocationInfoTable == nullptr) return nullptr;
  // Null comes back both for a class without an entry, which leaves no record, and for an empty
  // pool, which does. kwVfxLine::activate treats both as failure.
  kwVfxRuntimeObjectInfo* info = _spawnLocationInfoTable->find(data->getMeta());
  if (info == nullptr) return nullptr;
  auto* location =
      static_cast<kwVfxSpawnLocation*>(takeRuntimeObject(info, kCreateSpawnLocation, kwVfxClassNameOf(data->getMeta())));
  if (location != nullptr) location->activate(this, data);
  return location;
}

void kwVfxManager::releaseSpawnLocation(kwVfxSpawnLocation* location) {
  if (location == nullptr || _spawnLocationInfoTable == nullptr) return;
  // The data class is worked out from the location's own class, to find the same entry that
  // createSpawnLocation used.
  kwVfxRuntimeObjectInfo* info = _spawnLocationInfoTable->find(kwVfxDataTypeOf(location->getMeta()));
  location->deactivate(this);
  releaseRuntimeObject(info, location);
}

kwVfxSpawnRate* kwVfxManager::createSpawnRate(kwVfxSpawnRateData* data) {
  if (data == nullptr || _spawnRateInfoTable == nullptr) return nullptr;
  kwVfxRuntimeObjectInfo* info = _spawnRateInfoTable->find(data->getMeta());
  if (info == nullptr) return nullptr;
  auto* rate = static_cast<kwVfxSpawnRate*>(takeRuntimeObject(info, kCreateSpawnRate, kwVfxClassNameOf(data->getMeta())));
  if (rate != nullptr) rate->activate(this, data);
  return rate;
}

void kwVfxManager::releaseSpawnRate(kwVfxSpawnRate* rate) {
  if (rate == nullptr || _spawnRateInfoTable == nullptr) return;
  kwVfxRuntimeObjectInfo* info = _spawnRateInfoTable->find(kwVfxDataTypeOf(rate->getMeta()));
  rate->deactivate(this);
  releaseRuntimeObject(info, rate);
}

kwVfxBolt* kwVfxManager::createBolt(kwVfxEffect* effect, Core::kwMetaObject* boltClass) {
  // Bolts have no data class, so the bolt class itself is the key, and null chooses the plain
  // bolt.
  Core::kwMetaObject* key = boltClass != nullptr ? boltClass : kwVfxBolt::getClassMetaSafe();
  kwVfxRuntimeObjectInfo* info = _boltInfoTable != nullptr ? _boltInfoTable->find(key) : nullptr;
  if (info == nullptr) return nullptr;
  auto* bolt = static_cast<kwVfxBolt*>(takeRuntimeObject(info, kCreateBolt, kwVfxClassNameOf(key)));
  if (bolt != nullptr) bolt->activateWithEffect(this, effect);
  return bolt;
}

void kwVfxManager::releaseBolt(kwVfxBolt* bolt) {
  // A count of 1 means that nobody but the pool side holds the bolt. A bolt still held elsewhere
  // is left alone, so a holder has to drop its reference before calling this.
  if (bolt == nullptr || bolt->getRefCount() != 1 || _boltInfoTable == nullptr) return;
  kwVfxRuntimeObjectInfo* info = _boltInfoTable->find(bolt->getMeta());
  bolt->deactivate(this);
  releaseRuntimeObject(info, bolt);
}

kwVfxBolt* kwVfxManager::createOffsetBolt(kwVfxEffect* effect, kwVfxBolt* source, Core::kwMetaObject* boltClass) {
  kwVfxBolt* bolt = createBolt(effect, boltClass);
  if (bolt == nullptr || source == nullptr) return bolt;
  // The new bolt takes the source's orientation, and the offset is applied in the source's space.
  // For an unrotated source at (10, 0, 0) and an offset of (0, 0, 2) it lands at (10, 0, 2).
  // Without a source the bolt is returned as activated.
  Math::kwMatrix44f matrix = source->_matrix;
  Math::kwVec3f at;
  source->_matrix.transformPoint(_debugBoltOffset, at);
  matrix.m[3][0] = at.x;
  matrix.m[3][1] = at.y;
  matrix.m[3][2] = at.z;
  matrix.m[3][3] = 1.0f;
  bolt->setMatrix(matrix);
  return bolt;
}

// Returns how many records were made, which may be fewer than asked for; only that many entries of
// out are written. out needs room for count pointers. The records are not filled in; initInstance
// does that.
int kwVfxManager::createInstances(Core::kwMetaObject* dataClass, int count, kwVfxPrimitiveInstance** out) {
  kwVfxPrimitiveInfo* info = _primitiveInfoTable != nullptr ? _primitiveInfoTable->findPrimitive(dataClass) : nullptr;
  if (info == nullptr || out == nullptr) return 0;
  kwVfxPrimitiveInstancePool* pool = info->_instancePool;
  int made = 0;
  for (; made < count; ++made) {
    void* record = pool != nullptr ? pool->allocateElement(pool->_elementSize, pool->_elementAlignment) : nullptr;
    if (record == nullptr) {
      const std::string count = std::string("_") + kwVfxClassNameOf(info->_runtimeType) + "InstanceCount";
      recordOutOfMemory(count.c_str(), "%s %s", kCreateInstances, kwVfxClassNameOf(dataClass));
      break;
    }
    out[made] = static_cast<kwVfxPrimitiveInstance*>(record);
  }
  return made;
}

void kwVfxManager::releaseInstance(Core::kwMetaObject* dataClass, kwVfxPrimitiveInstance* instance) {
  kwVfxPrimitiveInfo* info = _primitiveInfoTable != nullptr ? _primitiveInfoTable->findPrimitive(dataClass) : nullptr;
  kwVfxPrimitiveInstancePool* pool = info != nullptr ? info->_instancePool : nullptr;
  if (pool == nullptr || instance == nullptr) return;
  // In a reset-mode pool the random state goes back to its default, so the record's next use does
  // not continue the old sequence.
  if (pool->_resetMode) instance->_rng = Utils::kwRandomState{};
  pool->deallocateElement(instance, pool->_elementSize);
}

int kwVfxManager::getInstancesAvailable(Core::kwMetaObject* dataClass) const {
  kwVfxPrimitiveInfo* info = _primitiveInfoTable != nullptr ? _primitiveInfoTable->findPrimitive(dataClass) : nullptr;
  const kwVfxPrimitiveInstancePool* pool = info != nullptr ? info->_instancePool : nullptr;
  if (pool == nullptr) return 0;
  // Worked out in 64 bits, so the additions cannot overflow before the result is cut to the int
  // range.
  int64_t available = static_cast<int64_t>(pool->_capacity) - pool->getAllocatedCount();
  if (available < 0) available = 0;
  // A pool that is not fixed may still grow, so it reports 1024 more than it has free: a capacity
  // of 100 with 40 taken gives 1084, or 60 if it is fixed.
  if (!pool->_fixed) available += 1024;
  return available > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(available);
}

// Sizes a list in powers of two and counts its elements against one of two budgets: instance lists
// have their own, and every other list, spawned effects included, falls under the emitter budget.
// An n of 0 or less gives the list's elements back. Lists should change size only through here, or
// the running totals drift.
Keel::kwResult kwVfxManager::setListCapacity(Core::kwDataList* list, int n) {
  if (list == nullptr) return Keel::kFailure;
  const int64_t wanted = n <= 0 ? 0 : powerOfTwoAtLeast(n);
  const bool instances = list->isOfType(kwVfxPrimitiveInstanceList::getClassMetaSafe());
  const char* setting = instances ? "_instanceCapacity" : "_emitterCapacity";
  if (wanted < 0) {
    recordOutOfMemory(setting, "%s allocating %d", kSetListCapacity, n);
    return Keel::kFailure;
  }
  int64_t& used = instances ? _instanceElements : _emitterElements;
  const int64_t budget = instances ? _instanceCapacity : _emitterCapacity;
  const int old = list->getCapacity();
  // The list's old share is taken off before the new one is added. With a budget of 100, 90 in use
  // and an old capacity of 8, growing to 16 gives 98 and passes, while 32 gives 114 and is
  // refused. Shrinking is never refused, nor is growth while the pools are not fixed.
  if (_ownedPoolsFixed && wanted > old && used - old + wanted > budget) {
    recordOutOfMemory(setting, "%s allocating %d", kSetListCapacity, static_cast<int>(wanted));
    return Keel::kFailure;
  }
  // Raised just for the length of the setCapacity call; nothing may return between the two
  // changes, or the counter would stay up.
  _disableAllocationCounter.fetch_add(1, std::memory_order_relaxed);
  list->setCapacity(static_cast<int>(wanted), list->getElementSize());
  _disableAllocationCounter.fetch_sub(1, std::memory_order_relaxed);
  // Uses the capacity the list really ended with, so the total stays right even when the list got
  // less than it asked for. Going from 16 to 0 takes 16 off.
  used += list->getCapacity() - old;
  if (list->getCapacity() == wanted) return Keel::kSuccess;
  recordOutOfMemory(setting, "%s allocating %d", kSetListCapacity, static_cast<int>(wanted));
  return Keel::kFailure;
}

// ---- Spawned effects ----

namespace {

void returnSpawnedEffect(Core::kwObjectPool* pool, kwVfxSpawnedEffect* spawned) {
  if (pool == nullptr || spawned == nullptr) return;
  if (pool->_resetMode) spawned->reconstructFields();
  Core::kwPoolDetachHandle(spawned);
  pool->deallocate(spawned);
}

}  // namespace

kwVfxSpawnedEffect* kwVfxManager::createSpawnedEffect(int primitiveCount) {
  auto* spawned = _spawnedEffectPool != nullptr ? static_cast<kwVfxSpawnedEffect*>(_spawnedEffectPool->allocate())
                                                : nullptr;
  if (spawned == nullptr) {
    recordOutOfMemory("_spawnedEffectPoolCapacity", "%s", kCreateSpawnedEffect);
    return nullptr;
  }
  // If the list cannot get its room, whatever it did get goes back to the budget before the effect
  // returns to the pool.
  if (setListCapacity(spawned, primitiveCount) != Keel::kSuccess) {
    setListCapacity(spawned, 0);
    returnSpawnedEffect(_spawnedEffectPool, spawned);
    return nullptr;
  }
  return spawned;
}

// The caller must already have taken the effect out of _effects, or the list would keep a pointer
// to an object that is back in the pool.
void kwVfxManager::releaseSpawnedEffect(kwVfxSpawnedEffect* spawned) {
  if (spawned == nullptr) return;
  // The primitives go first, while the bolts and the source effect they work with are still held.
  for (int i = 0; i < spawned->getCount(); ++i) releasePrimitive(spawned->getAt(i));
  spawned->removeAll();
  setListCapacity(spawned, 0);
  kwVfxBolt* bolt1 = spawned->_bolt1;
  kwVfxBolt* bolt2 = spawned->_bolt2;
  spawned->_bolt1 = nullptr;
  spawned->_bolt2 = nullptr;
  // The effect's references are dropped before releaseBolt, which acts only on a count of 1. A
  // bolt serving as both ends was held twice, so it is released twice here, but it may go back to
  // its pool only once.
  Core::kwObjectRelease(bolt1);
  Core::kwObjectRelease(bolt2);
  releaseBolt(bolt1);
  if (bolt2 != bolt1) releaseBolt(bolt2);
  Core::kwObjectReleaseAndClear(spawned->_source);
  spawned->_flagStorage = 0;
  spawned->_age = 0.0f;
  returnSpawnedEffect(_spawnedEffectPool, spawned);
}

void kwVfxManager::releaseAllSpawnedEffects() {
  while (_effects != nullptr && _effects->getCount() > 0) {
    // The count is read again on each pass, and the effect leaves the list before it is ended, so
    // the loop never meets a released effect.
    const int last = _effects->getCount() - 1;
    kwVfxSpawnedEffect* spawned = _effects->getAt(last);
    _effects->remove(last);
    releaseSpawnedEffect(spawned);
  }
}

// Only creates and queues the effect; its primitives appear when spawnQueuedEffects runs. The call
// takes over the bolts: they are held by the effect, or released if the spawn fails. out is
// emptied at the start, so a failed spawn leaves an empty handle.
void kwVfxManager::spawnEffect(Core::kwHandle& out, kwVfxEffect* effect, kwVfxBolt* bolt1, kwVfxBolt* bolt2,
                               uint16_t layers) {
  out.release();
  if (_spawnTimer != nullptr) _spawnTimer->start();
  int count = 0;
  // Counts the primitives these layers will give, so the effect's list gets its full room in one
  // step. If none match, no effect is made at all.
  for (int i = 0; effect != nullptr && i < effect->getCount(); ++i) {
    if (layersMatch(effect->getAt(i), layers)) ++count;
  }
  kwVfxSpawnedEffect* spawned = effect != nullptr && count > 0 ? createSpawnedEffect(count) : nullptr;
  if (spawned != nullptr && bolt1 == nullptr) {
    bolt1 = createBolt(effect, nullptr);
    if (bolt1 == nullptr) {
      setListCapacity(spawned, 0);
      returnSpawnedEffect(_spawnedEffectPool, spawned);
      spawned = nullptr;
    }
  }
  if (spawned == nullptr) {
    // Nothing is left behind: the bolts go back unless held elsewhere.
    releaseBolt(bolt1);
    if (bolt2 != bolt1) releaseBolt(bolt2);
    if (_spawnTimer != nullptr) _spawnTimer->stop();
    return;
  }
  // With one bolt both ends share it. It is then held twice below, which releaseSpawnedEffect
  // counts on.
  if (bolt2 == nullptr) bolt2 = bolt1;
  hold(spawned->_source, effect);
  hold(spawned->_bolt1, bolt1);
  hold(spawned->_bolt2, bolt2);
  spawned->_age = 0.0f;
  spawned->_spawnLayers = layers;
  spawned->_flagStorage = 0;
  Core::kwHandle handle;
  handle.assignObject(spawned);
  // The queue keeps a handle, not a pointer, so an effect that ends before the queue is worked is
  // passed over there.
  _queuedForSpawn->append(handle);
  _effects->append(spawned);
  ++_spawnedEffectCount;
  if (_spawnTimer != nullptr) _spawnTimer->stop();
  out = handle;
}

void kwVfxManager::spawnEffectAt(Core::kwHandle& out, kwVfxEffect* effect, const Math::kwMatrix44f& placement,
                                 uint16_t layers) {
  out.release();
  kwVfxBolt* bolt = createBolt(effect, kwVfxBolt::getClassMetaSafe());
  if (bolt == nullptr) return;
  // The placement has to be set before the spawn, because a failed spawn may already have returned
  // the bolt to its pool.
  bolt->setMatrix(placement);
  spawnEffect(out, effect, bolt, nullptr, layers);
}

void kwVfxManager::spawnEffectBetween(Core::kwHandle& out, kwVfxEffect* effect, const Math::kwMatrix44f& first,
                                      const Math::kwMatrix44f* second, uint16_t layers) {
  out.release();
  kwVfxBolt* bolt1 = createBolt(effect, kwVfxBolt::getClassMetaSafe());
  if (bolt1 == nullptr) return;
  bolt1->setMatrix(first);
  kwVfxBolt* bolt2 = createBolt(effect, kwVfxBolt::getClassMetaSafe());
  // If the second bolt cannot be made, spawnEffect uses the first for both ends. Without a second
  // matrix the second bolt keeps the placement it was activated with.
  if (bolt2 != nullptr && second != nullptr) bolt2->setMatrix(*second);
  spawnEffect(out, effect, bolt1, bolt2, layers);
}

void kwVfxManager::killSpawnedEffect(const Core::kwHandle& handle, int hard) {
  Core::kwObject* object = handle.getObject();
  // An empty handle, or one that leads to something other than a spawned effect, is ignored.
  if (object == nullptr || !object->isOfType(kwVfxSpawnedEffect::getClassMetaSafe())) return;
  auto* spawned = static_cast<kwVfxSpawnedEffect*>(object);
  // Only sets a flag; the effect stays in the list. A hard value of exactly 1 marks a hard kill,
  // which releaseHardKilledEffects acts on, and any other value marks a soft one. Flags already
  // set are kept.
  spawned->_flagStorage = static_cast<int8_t>(spawned->_flagStorage | (hard == 1 ? kVfxHardKilled : kVfxSoftKilled));
}

void kwVfxManager::releaseEffectsOfDirectory(Core::kwObjectDirectory* directory) {
  if (directory == nullptr || _effects == nullptr) return;
  // Batches in flight read these effects' primitives.
  if (_preUpdateCalled) Core::jqWait(_batchCounter);
  for (int j = 0; j < directory->getObjectCount(); ++j) {
    Core::kwObject* object = directory->getObject(j);
    if (object == nullptr || !object->isOfType(kwVfxEffect::getClassMetaSafe())) continue;
    // Walked from the end, since a removal shifts only entries that were already visited. All
    // running copies of the effect are ended, not just the first.
    for (int i = _effects->getCount() - 1; i >= 0; --i) {
      kwVfxSpawnedEffect* spawned = _effects->getAt(i);
      if (spawned->_source != object) continue;
      _effects->remove(i);
      releaseSpawnedEffect(spawned);
    }
  }
  // Also ends effects that the releases above may have marked as hard-killed.
  releaseHardKilledEffects();
}

void kwVfxManager::releaseHardKilledEffects() {
  if (_effects == nullptr) return;
  if (_preUpdateCalled) Core::jqWait(_batchCounter);
  // Ending one may hard-kill the children of its sub-effects in turn.
  for (bool ended = true; ended;) {
    ended = false;
    // If a parent at index 0 marks its child at index 1, the first pass meets the child unmarked
    // and ends the parent, the second ends the child, and a third finds nothing and stops.
    for (int i = _effects->getCount() - 1; i >= 0; --i) {
      kwVfxSpawnedEffect* spawned = _effects->getAt(i);
      if ((spawned->_flagStorage & kVfxHardKilled) == 0) continue;
      _effects->remove(i);
      releaseSpawnedEffect(spawned);
      ended = true;
    }
  }
}

bool kwVfxManager::createEffectPrimitives(kwVfxSpawnedEffect* spawned) {
  kwVfxEffect* effect = spawned->_source;
  for (int i = 0; effect != nullptr && i < effect->getCount(); ++i) {
    kwVfxPrimitiveData* data = effect->getAt(i);
    // The same test that spawnEffect counted with, so the list was given room for each primitive
    // appended here.
    if (!layersMatch(data, spawned->_spawnLayers)) continue;
    kwVfxPrimitive* primitive = createPrimitive(data);
    // One primitive that cannot start does not stop the effect; the others still play. The result
    // is false only if none could be made.
    if (primitive == nullptr) continue;
    primitive->setBolts(spawned->_bolt1, spawned->_bolt2);
    primitive->setSpawnLayers(spawned->_spawnLayers);
    spawned->append(primitive);
  }
  return spawned->getCount() > 0;
}

void kwVfxManager::spawnQueuedEffects() {
  if (_queuedForSpawn == nullptr) return;
  if (_spawnTimer != nullptr) _spawnTimer->start();
  // The count is read on every pass, so effects queued while this loop runs are started as well,
  // before the queue is emptied below.
  for (int i = 0; i < _queuedForSpawn->getCount(); ++i) {
    Core::kwObject* object = (*_queuedForSpawn)[i].getObject();
    if (object != nullptr && object->isOfType(kwVfxSpawnedEffect::getClassMetaSafe())) {
      auto* spawned = static_cast<kwVfxSpawnedEffect*>(object);
      // Set only around this call, so that reportBadData can name the effect to which unnamed data
      // belongs.
      _reportingEffect = spawned->_source;
      createEffectPrimitives(spawned);
      _reportingEffect = nullptr;
    }
  }
  _queuedForSpawn->setCount(0);
  if (_spawnTimer != nullptr) _spawnTimer->stop();
}

// ---- Other operations ----

Sg::kwGroup* kwVfxManager::getSceneRoot(Core::kwMetaObject* runtimeClass) const {
  Core::kwSmartPointer<Sg::kwGroup> group;
  // A class without a group of its own uses the common root. The table's reference keeps the
  // returned group alive, not the caller.
  if (_sceneRootTable != nullptr && runtimeClass != nullptr && _sceneRootTable->lookup(runtimeClass, group) &&
      group.get() != nullptr) {
    return group.get();
  }
  return _sceneRoot;
}

void kwVfxManager::getWorldAxes(Math::kwVec3f& forward, Math::kwVec3f& right, Math::kwVec3f& up) const {
  forward = _worldForward;
  right = _worldRight;
  up = _worldUp;
}

void kwVfxManager::setDebugVisualizationLevel(const char* text) {
  // Only the first letter counts, in either case, so "effect" and "E" mean the same. Null, empty
  // text and any other letter turn the display off.
  const char c = text != nullptr ? text[0] : '\0';
  if (c == 'A' || c == 'a') {
    _debugVisualizationLevel = DebugVisualizationLevel::kAll;
  } else if (c == 'E' || c == 'e') {
    _debugVisualizationLevel = DebugVisualizationLevel::kEffect;
  } else if (c == 'P' || c == 'p') {
    _debugVisualizationLevel = DebugVisualizationLevel::kPrimitive;
  } else {
    _debugVisualizationLevel = DebugVisualizationLevel::kNone;
  }
}

void kwVfxManager::setDebugBoltOffset(const char* text) {
  if (text == nullptr) return;
  // Starts from the present offset, so a component the parser does not write keeps its value. Text
  // without a single number changes nothing.
  float values[3] = {_debugBoltOffset.x, _debugBoltOffset.y, _debugBoltOffset.z};
  if (Math::kwParseNumberList(text, values, 3, sizeof(float), 1) == 0) return;
  _debugBoltOffset = Math::kwVec3f(values[0], values[1], values[2]);
}

void kwVfxManager::selectEffect(const char* effectName, const char* primitiveName) {
  // An empty effect name clears both selections, since a primitive is chosen together with an
  // effect. An empty primitive name clears only the primitive. Without a handle manager a new
  // selection is ignored and the old one stays.
  if (effectName == nullptr || effectName[0] == '\0') {
    _selectedEffect.release();
    _selectedPrimitive.release();
    return;
  }
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::findInstance();
  if (handles == nullptr) return;
  handles->getHandleByText(_selectedEffect, effectName);
  if (primitiveName == nullptr || primitiveName[0] == '\0') {
    _selectedPrimitive.release();
  } else {
    handles->getHandleByText(_selectedPrimitive, primitiveName);
  }
}

}  // namespace Vfx
