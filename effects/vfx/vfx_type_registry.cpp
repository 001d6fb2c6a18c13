/*
 * Registers effect classes with a manager, builds and frees the pools of the registered classes,
 * and starts the update batches of primitives. registerVfxTypes walks the class tree and calls the
 * registration function published on a class's meta object; that function normally leads to one of
 * the two register operations, which store an info record under the data class in a manager table.
 * The record keeps the runtime type and pool sizes, so it has to exist before createPools can turn
 * them into pools. Updates take a separate path: a batch block goes to the job queue, or straight
 * to the same kernel on the calling thread.
 */
#include "effects/vfx/vfx_type_registry.h"

#include "core/object/containers/smart_pointer.h"
#include "core/runtime/threads/job_queue.h"
#include "effects/vfx/vfx_registration.h"
#include "render/scene/material_classes.h"
#include "render/scene/scene_nodes.h"

namespace Vfx {

// ---- The job kinds ----

const Core::jqJobType kwVfxUpdateBezierJob("UpdateBezier", 1, &kwVfxUpdatePrimitivesBatch<kwVfxBezier>);
// The template argument must match the primitives in the batch's list, because kwVfxRunBatch casts
// them to that class without a check.
const Core::jqJobType kwVfxUpdateCylinderJob("UpdateCylinder", 1, &kwVfxUpdatePrimitivesBatch<kwVfxCylinder>);
const Core::jqJobType kwVfxUpdateDecalJob("UpdateDecal", 1, &kwVfxUpdatePrimitivesBatch<kwVfxDecal>);
const Core::jqJobType kwVfxUpdateLineJob("UpdateLine", 1, &kwVfxUpdatePrimitivesBatch<kwVfxLine>);
const Core::jqJobType kwVfxUpdateModelJob("UpdateModel", 1, &kwVfxUpdatePrimitivesBatch<kwVfxModel>);
const Core::jqJobType kwVfxUpdatePlacedPrimitiveJob("UpdatePlacedPrimitive", 1,
                                                    &kwVfxUpdatePrimitivesBatch<kwVfxPlacedPrimitive>);
const Core::jqJobType kwVfxUpdateSpriteJob("UpdateSprite", 1, &kwVfxUpdatePrimitivesBatch<kwVfxSprite>);
const Core::jqJobType kwVfxUpdateSubEffectJob("updateSubEffect", 1, &kwVfxUpdatePrimitivesBatch<kwVfxSubEffect>);
const Core::jqJobType kwVfxUpdateTrailJob("UpdateTrail", 1, &kwVfxUpdatePrimitivesBatch<kwVfxTrail>);

void kwVfxRunOrSubmit(const Core::jqJobType* kind, const kwVfxBatchData& data) {
  kwVfxManager* manager = data.manager;
  // The submit stands last because it is the test with an effect. A result of 0 means the queue
  // took the batch; any other result falls through to the inline run, so a refused batch is still
  // updated, and once.
  if (manager != nullptr && manager->_useJobQueue && kind != nullptr && Core::jqIsRunning() &&
      Core::jqSubmit(kind, &data, sizeof data, manager->_batchCounter) == 0) {
    return;
  }
  // Inline: the same block behind a header of no kind, no counter, count 1.
  Core::jqBatch batch;
  batch.kind = nullptr;
  batch.counter = nullptr;
  batch.count = 1;
  batch.flags = 0;
  // The kernel copies the block back out of batch.data, so the queued and inline paths share one
  // kernel signature. With a null kind nothing runs.
  std::memcpy(batch.data, &data, sizeof data);
  if (kind != nullptr && kind->kernel != nullptr) kind->kernel(&batch);
}

// ---- Functions by name ----

void kwVfxAddFunctions(Core::kwMetaObject* meta, const kwVfxFunctionEntry* entries, int count) {
  if (meta == nullptr || count <= 0) return;
  constexpr int kMost = 16;
  // Four words per function, of which word 0 holds the address kwVfxFindFunction reads back. The
  // names array has one slot more than the records, so a null follows the last name even with 16
  // entries; of 20 entries the first 16 would be attached.
  uintptr_t records[kMost][4] = {};
  const char* names[kMost + 1] = {};
  if (count > kMost) count = kMost;
  for (int i = 0; i < count; ++i) {
    records[i][0] = entries[i].function;
    names[i] = entries[i].name;
  }
  meta->addMetaFunctions(records, names);
}

Core::kwMetaObject* kwVfxDataTypeOf(const Core::kwMetaObject* runtimeClass) {
  auto function = kwVfxFindFunction<kwVfxGetDataTypeFunction>(runtimeClass, "getDataType");
  return function != nullptr ? function() : nullptr;
}

kwMetaObjectVfxRuntimeObjectInfoHashTable* kwVfxTypeInfoTableOf(const Core::kwMetaObject* runtimeClass,
                                                                kwVfxManager* manager) {
  auto function = kwVfxFindFunction<kwVfxGetTypeInfoTableFunction>(runtimeClass, "getTypeInfoTable");
  return function != nullptr ? function(manager) : nullptr;
}

// The fallback stands for a missing function, not for a zero result: a class whose function
// returns 0 yields 0 here.
int kwVfxIntOf(const Core::kwMetaObject* runtimeClass, const char* name, int fallback) {
  auto function = kwVfxFindFunction<kwVfxIntFunction>(runtimeClass, name);
  return function != nullptr ? function() : fallback;
}

// ---- Registration ----

kwVfxPrimitiveInfo* registerPrimitiveType(kwVfxManager* manager, Core::kwMetaObject* dataType,
                                          Core::kwMetaObject* runtimeType, Core::kwMetaObject* instancePoolType) {
  if (manager == nullptr || manager->_primitiveInfoTable == nullptr || dataType == nullptr) return nullptr;
  Core::kwSmartPointer<kwVfxPrimitiveInfo> found;
  // A data class already in the table keeps its first record; the runtime and pool types of a
  // repeated call are ignored.
  if (manager->_primitiveInfoTable->lookupPrimitive(Core::kwSmartPointer<Core::kwMetaObject>(dataType), found)) {
    return found.get();
  }
  auto* info = kwVfxPrimitiveInfo::instantiateFromPool(manager->getMemoryPool());
  if (info == nullptr) return nullptr;
  // The reference exchange needs the old pointer still in the field, so it comes before the
  // assignment.
  Core::kwObjectReplaceRef(info->_runtimeType, runtimeType);
  info->_runtimeType = runtimeType;
  Core::kwObjectReplaceRef(info->_instancePoolType, instancePoolType);
  info->_instancePoolType = instancePoolType;
  const bool stored = manager->_primitiveInfoTable->put(dataType, info);
  info->release();  // the table's reference holds it
  // If the table did not take the record, the release above gave up the creation reference, so the
  // pointer must not be handed out.
  return stored ? info : nullptr;
}

kwVfxRuntimeObjectInfo* registerRuntimeObjectType(kwVfxManager* manager, Core::kwMetaObject* dataType,
                                                  Core::kwMetaObject* runtimeType) {
  // The runtime class itself picks the table, through its own or an inherited getTypeInfoTable; a
  // class with neither is not registered.
  kwMetaObjectVfxRuntimeObjectInfoHashTable* table = kwVfxTypeInfoTableOf(runtimeType, manager);
  if (table == nullptr || dataType == nullptr) return nullptr;
  if (kwVfxRuntimeObjectInfo* found = table->find(dataType)) return found;
  auto* info = kwVfxRuntimeObjectInfo::instantiateFromPool(manager->getMemoryPool());
  if (info == nullptr) return nullptr;
  Core::kwObjectReplaceRef(info->_runtimeType, runtimeType);
  info->_runtimeType = runtimeType;
  const bool stored = table->put(dataType, info);
  info->release();
  return stored ? info : nullptr;
}

bool kwMetaObjectPrimitiveInfoHashTable::lookupPrimitive(const Core::kwSmartPointer<Core::kwMetaObject>& dataType,
                                                         Core::kwSmartPointer<kwVfxPrimitiveInfo>& out) const {
  // Cleared first, so a failed lookup leaves out empty and not holding an earlier result.
  out = Core::kwSmartPointer<kwVfxPrimitiveInfo>();
  if (dataType.get() == nullptr) return false;
  kwVfxPrimitiveInfo* info = findPrimitive(dataType.get());
  if (info == nullptr) return false;
  out = Core::kwSmartPointer<kwVfxPrimitiveInfo>(info);
  return true;
}

void kwVfxManager::registerVfxTypes() {
  // The engine's own classes are known to every manager, whoever made it.
  kwRegisterVfxClasses();
  Core::kwMetaObject* root = kwVfxRuntimeObject::getClassMetaSafe();
  if (root == nullptr) return;
  // The tree may grow while it is walked (a registration registers more
  // classes): its size is read again after every call.
  for (int i = 0; i < root->getHierarchySize(); ++i) {
    Core::kwMetaObject* meta = root->getDerivedByIndex(i);
    if (meta == nullptr || meta->isAbstract()) continue;
    // The name is looked up through the ancestors too, so a class without its own entry runs its
    // ancestor's function again. With the standard templates that repeats the ancestor's
    // registration, which finds the existing record and changes nothing.
    if (auto function = kwVfxFindFunction<kwVfxRegisterTypeFunction>(meta, "registerVfxType")) function(this);
  }
}

// ---- The pools of one class ----

namespace {

void setListCapacity(Core::kwDataList* list, unsigned n) {
  if (list != nullptr) list->setCapacity(static_cast<int>(n), list->getElementSize());
}

}  // namespace

void kwVfxRuntimeObjectInfo::createPools(kwVfxManager* manager) {
  // The old pool goes first, so a repeated call rebuilds it, and a call with a null manager
  // amounts to a release.
  Core::kwObjectReleaseAndClear(_runtimePool);
  if (manager == nullptr) return;
  Core::kwMemoryPool* memory = manager->getMemoryPool();
  auto* pool = kwVfxRuntimeObjectPool::instantiateFromPool(memory);
  if (pool == nullptr) return;
  // The type is set before the element size is tested. A pool whose element size is still 0 gets
  // no capacity but is kept.
  pool->setTypeOverride(_runtimeType);
  if (pool->_elementSize > 0) pool->setCapacity(static_cast<int>(_runtimePoolSize), memory);
  pool->_fixed = manager->_ownedPoolsFixed;
  _runtimePool = pool;
}

void kwVfxRuntimeObjectInfo::releasePools() { Core::kwObjectReleaseAndClear(_runtimePool); }

void kwVfxPrimitiveInfo::createPools(kwVfxManager* manager) {
  kwVfxRuntimeObjectInfo::createPools(manager);
  Core::kwObjectReleaseAndClear(_instancePool);
  if (manager == nullptr) return;
  Core::kwMemoryPool* memory = manager->getMemoryPool();
  // The cast below relies on this test; a class outside the instance pool family leaves
  // _instancePool null.
  if (_instancePoolType != nullptr && _instancePoolType->isOfType(kwVfxPrimitiveInstancePool::getClassMetaSafe())) {
    auto* pool = static_cast<kwVfxPrimitiveInstancePool*>(_instancePoolType->createInstance(memory));
    if (pool != nullptr) {
      pool->setCapacity(static_cast<int>(_instancePoolSize), memory);
      pool->_fixed = manager->_ownedPoolsFixed;
      _instancePool = pool;
    }
  }
  // The lists follow the number of primitives, not of instances: with a runtime pool size of 64
  // and an instance pool size of 512, they are given a capacity of 64.
  setListCapacity(_primitiveList, _runtimePoolSize);
  setListCapacity(_pghList, _runtimePoolSize);
  setListCapacity(_geometryList, _runtimePoolSize);
  setListCapacity(_materialList, _runtimePoolSize);
  if (_sceneRoot != nullptr) setListCapacity(_sceneRoot->_childList, _runtimePoolSize);
}

void kwVfxPrimitiveInfo::releasePools() {
  // The lists let go of their objects before the pools that hold them go.
  for (Core::kwDataList* list :
       std::initializer_list<Core::kwDataList*>{_pghList, _geometryList, _materialList, _primitiveList}) {
    if (list != nullptr) setListCapacity(list, 0);
  }
  kwVfxRuntimeObjectInfo::releasePools();
  Core::kwObjectReleaseAndClear(_instancePool);
}

}  // namespace Vfx
