#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/threads/job_batch.h"
#include "effects/vfx/vfx_curve.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_instance.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "render/scene/procedural_classes.h"

// The type registry of the runtime classes: the named functions each class
// publishes on its meta object (found by name through the class chain, a
// class without its own entry using its nearest ancestor's), the two
// registration operations a class's registerVfxType calls, and the update
// batches of the primitive classes.
//
// Functions by name:
//   registerVfxType (manager)              registers the class with the manager
//   getDataType () -> meta                 the data class that makes the class
//                                          (a bolt: its own class)
//   getTypeInfoTable (manager) -> table    the family's table of the manager
//   getVertsPerInstance () -> int          vertices one instance writes (0: none)
//   getSpuPghBufferSize () -> int          bytes of vertices one geometry helper takes
//   getInstancesPerJob () -> int           instances after which a new job starts
//   instancesGetUniquePgh () -> bool       one helper per instance
//   getSpuPointerCacheSize () -> int       published only
//   update (manager, helpers, primitives, first helper, first primitive, count)
//
// A class lists its functions once, as the class step of its registration:
//
//   KW_REGISTER_CLASS(kwFoo, ..., ::Core::kwClassStep{&kwVfxFunctions<kwFooFunctions>})
//
// where kwFooFunctions names the entries (see kwVfxFunctionSet below).

namespace Vfx {

using kwVfxRegisterTypeFunction = void (*)(kwVfxManager* manager);
using kwVfxGetDataTypeFunction = Core::kwMetaObject* (*)();
using kwVfxGetTypeInfoTableFunction = kwMetaObjectVfxRuntimeObjectInfoHashTable* (*)(kwVfxManager* manager);
using kwVfxIntFunction = int (*)();
using kwVfxBoolFunction = bool (*)();
using kwVfxUpdateFunction = void (*)(kwVfxManager* manager, Sg::kwProcGeometryHelperList* pghList,
                                     kwVfxPrimitiveList* primitives, int firstPgh, int firstPrimitive, int count);

// The function of that name on the class or its nearest ancestor, or null.
template <class F>
F kwVfxFindFunction(const Core::kwMetaObject* meta, const char* name) {
  if (meta == nullptr) return nullptr;
  Core::kwMetaFunction* function = meta->getMetaFunction(name);
  if (function == nullptr) return nullptr;
  return reinterpret_cast<F>(function->_functionPointer.words[0]);
}

// The data class of a runtime class (null without one).
Core::kwMetaObject* kwVfxDataTypeOf(const Core::kwMetaObject* runtimeClass);
// The family's table of the manager for a runtime class (null without one).
kwMetaObjectVfxRuntimeObjectInfoHashTable* kwVfxTypeInfoTableOf(const Core::kwMetaObject* runtimeClass,
                                                                kwVfxManager* manager);
// The integer function's value on the class (fallback when it has none).
int kwVfxIntOf(const Core::kwMetaObject* runtimeClass, const char* name, int fallback);

// Finds the primitive information of the data class, or makes it (in the
// manager's memory pool, pool sizes at their defaults until the budget is
// applied). Null when the table cannot take it.
kwVfxPrimitiveInfo* registerPrimitiveType(kwVfxManager* manager, Core::kwMetaObject* dataType,
                                          Core::kwMetaObject* runtimeType, Core::kwMetaObject* instancePoolType);
// The same in the table the runtime class's getTypeInfoTable names.
kwVfxRuntimeObjectInfo* registerRuntimeObjectType(kwVfxManager* manager, Core::kwMetaObject* dataType,
                                                  Core::kwMetaObject* runtimeType);

// ---- Function sets ----

// One entry of a class's functions.
struct kwVfxFunctionEntry {
  const char* name;
  uintptr_t function;
};

template <class F>
constexpr kwVfxFunctionEntry kwVfxEntry(const char* name, F function) {
  return kwVfxFunctionEntry{name, reinterpret_cast<uintptr_t>(function)};
}

// Attaches the entries to the class (once per class).
void kwVfxAddFunctions(Core::kwMetaObject* meta, const kwVfxFunctionEntry* entries, int count);

// The class step of a set S: S::entries() gives the entries as an array.
template <class S>
void kwVfxFunctions(Core::kwMetaObject* meta) {
  static const auto entries = S::entries();
  kwVfxAddFunctions(meta, entries.data(), static_cast<int>(entries.size()));
}

// The standard registerVfxType of a runtime class R made from data class D
// (a primitive class also names its instance pool class P).
template <class D, class R>
void kwVfxRegisterRuntimeObject(kwVfxManager* manager) {
  registerRuntimeObjectType(manager, D::getClassMetaSafe(), R::getClassMetaSafe());
}
template <class D, class R, class P>
void kwVfxRegisterPrimitive(kwVfxManager* manager) {
  registerPrimitiveType(manager, D::getClassMetaSafe(), R::getClassMetaSafe(), P::getClassMetaSafe());
}
template <class C>
Core::kwMetaObject* kwVfxClassOf() {
  return C::getClassMetaSafe();
}
template <int N>
int kwVfxConstant() {
  return N;
}
template <bool B>
bool kwVfxFlag() {
  return B;
}

// ---- Update batches ----

// What one batch of one primitive type carries: the manager, the type's
// helper list and primitive list, the batch's first helper and first
// primitive, its number of primitives and the class name (for profiling).
// Copied by value into the job queue's batch data.
struct kwVfxBatchData {
  kwVfxManager* manager;
  Sg::kwProcGeometryHelperList* pghList;
  kwVfxPrimitiveList* primitiveList;
  int32_t firstPgh;
  int32_t firstPrimitive;
  int32_t count;
  const char* className;
};
static_assert(sizeof(kwVfxBatchData) <= Core::kJqBatchDataSize);

// The bolts whose translations bound the geometry of a primitive of class
// T's family: the line family's start and end spawn locations' bolts, the
// placed family's spawn location's bolt, none for the rest.
template <class T>
int kwVfxBoundsBolts(T* primitive, kwVfxBolt* out[2]) {
  int n = 0;
  if constexpr (std::is_base_of_v<kwVfxLine, T>) {
    for (kwVfxSpawnLocation* location : {primitive->_startSpawnLocation, primitive->_endSpawnLocation}) {
      if (location != nullptr && location->_bolt != nullptr) out[n++] = location->_bolt;
    }
  } else if constexpr (std::is_base_of_v<kwVfxPlacedPrimitive, T>) {
    if (primitive->_spawnLocation != nullptr && primitive->_spawnLocation->_bolt != nullptr) {
      out[n++] = primitive->_spawnLocation->_bolt;
    }
  }
  return n;
}

// The kernel of class T: every instance of the batch's primitives updated
// in order (the inline update of the primitive base does the same without
// helpers), each with its generator saved and restored around the update,
// the helper moving on at every instance that carries _advancePgh.
template <class T>
void kwVfxRunBatch(const kwVfxBatchData& batch) {
  // White noise draws from the batch's own generator, the same on any
  // thread: seeded from the frame and the batch's first primitive.
  Utils::kwRandomState noise = kwVfxBatchNoise::seedFor(batch.manager != nullptr ? batch.manager->_frameCount : 0u,
                                                        static_cast<uint32_t>(batch.firstPrimitive));
  kwVfxBatchNoise noiseScope(noise);
  Sg::kwProcGeometryHelperList* helpers = batch.pghList;
  const int helperCount = helpers != nullptr ? helpers->getCount() : 0;
  int index = batch.firstPgh < 0 ? 0 : (batch.firstPgh > helperCount ? helperCount : batch.firstPgh);
  Sg::kwProcGeometryHelper* current = index < helperCount ? (*helpers)[index] : nullptr;
  if (current != nullptr) current->begin();
  const int primitiveCount = batch.primitiveList != nullptr ? batch.primitiveList->getCount() : 0;
  const int first = batch.firstPrimitive < 0 ? 0 : batch.firstPrimitive;
  const int64_t last = static_cast<int64_t>(first) + (batch.count > 0 ? batch.count : 0);
  const int end = last < primitiveCount ? static_cast<int>(last) : primitiveCount;
  for (int p = first; p < end; ++p) {
    auto* primitive = static_cast<T*>(batch.primitiveList->getAt(p));
    if (primitive == nullptr || primitive->_instances == nullptr) continue;
    bool bounded = false;
    kwVfxPrimitiveInstanceList& instances = *primitive->_instances;
    for (int i = 0; i < instances.getCount(); ++i) {
      kwVfxPrimitiveInstance* instance = instances[i];
      if (instance->advancePgh()) {
        if (current != nullptr) current->end();
        if (index < helperCount) ++index;
        current = index < helperCount ? (*helpers)[index] : nullptr;
        if (current != nullptr) current->begin();
        bounded = false;
      }
      if (!bounded && current != nullptr) {
        bounded = true;
        kwVfxBolt* bolts[2] = {nullptr, nullptr};
        const int n = kwVfxBoundsBolts(primitive, bolts);
        bool culled = false;
        for (int b = 0; b < n; ++b) culled = culled || bolts[b]->_isCulled;
        for (int b = 0; b < n && !culled; ++b) {
          const float point[3] = {bolts[b]->_matrix.m[3][0], bolts[b]->_matrix.m[3][1], bolts[b]->_matrix.m[3][2]};
          current->extendBounds(point);
        }
      }
      const Utils::kwRandomState saved = instance->_rng;
      primitive->updateInstance(batch.manager, current, instance);
      instance->_rng = saved;
    }
  }
  if (current != nullptr) current->end();
}

// The job-queue kernel of class T.
template <class T>
void kwVfxUpdatePrimitivesBatch(Core::jqBatch* batch) {
  kwVfxBatchData data;
  std::memcpy(&data, batch->data, sizeof data);
  kwVfxRunBatch<T>(data);
}

// Runs the batch: submitted as a job of the kind with the manager's
// completion counter when the manager uses the job queue (and the queue
// takes it), otherwise at once on this thread.
void kwVfxRunOrSubmit(const Core::jqJobType* kind, const kwVfxBatchData& data);

// The update function of class T, whose batches are jobs of Kind.
template <class T, const Core::jqJobType* Kind>
void kwVfxUpdatePrimitives(kwVfxManager* manager, Sg::kwProcGeometryHelperList* pghList,
                           kwVfxPrimitiveList* primitives, int firstPgh, int firstPrimitive, int count) {
  const kwVfxBatchData data{manager, pghList, primitives, firstPgh, firstPrimitive, count,
                            T::getClassMetaSafe()->getName().c_str()};
  kwVfxRunOrSubmit(Kind, data);
}

// The job kinds of the engine's primitive classes, one per class, made at
// program start.
extern const Core::jqJobType kwVfxUpdateBezierJob;
extern const Core::jqJobType kwVfxUpdateCylinderJob;
extern const Core::jqJobType kwVfxUpdateDecalJob;
extern const Core::jqJobType kwVfxUpdateLineJob;
extern const Core::jqJobType kwVfxUpdateModelJob;
extern const Core::jqJobType kwVfxUpdatePlacedPrimitiveJob;
extern const Core::jqJobType kwVfxUpdateSpriteJob;
extern const Core::jqJobType kwVfxUpdateSubEffectJob;
extern const Core::jqJobType kwVfxUpdateTrailJob;

}  // namespace Vfx
