/*
 * Makes the pools behind DotNetPools when the singleton is set up and hands out their elements.
 * Each allocator goes through allocateFrom, which adds the caller's reference; the number types
 * then get their seconds. A pool that could not be made stays null, and requests to it answer
 * null.
 */
#include "scripting/values/dotnet_pools.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

Vector3ConstPool::Vector3ConstPool(Core::kwMemoryPool* pool) : Core::kwTPool<Vector3Const>(pool) { _autoRefCount = true; }

namespace {

template <class P>
void makePool(P*& cell, Core::kwMemoryPool* memory) {
  // A pool already in the cell is kept, so running this again replaces nothing.
  if (cell != nullptr) return;
  Core::kwMetaObject* meta = P::getClassMetaSafe();
  cell = meta != nullptr ? static_cast<P*>(meta->createInstance(memory)) : nullptr;
  if (cell != nullptr) cell->_autoRefCount = true;
}

template <class T, class P>
T* allocateFrom(P* pool) {
  if (pool == nullptr) return nullptr;
  T* value = pool->allocate();
  // While this reference is held, the pool cannot take the element again.
  Core::kwObjectAddRef(value);
  return value;
}

}  // namespace

void DotNetPools::userInstantiate(bool fromFile) {
  makePool(_vector3ConstPool, getMemoryPool());
  makePool(_durationPool, getMemoryPool());
  makePool(_timePool, getMemoryPool());
  Core::kwTSingleton<DotNetPools>::userInstantiate(fromFile);
}

// The components are not written here: a reused element may hold old ones, so the caller sets all
// three.
Vector3Const* DotNetPools::allocateVector3Const() { return allocateFrom<Vector3Const>(_vector3ConstPool); }

Duration* DotNetPools::allocateDuration(float seconds) {
  Duration* value = allocateFrom<Duration>(_durationPool);
  if (value != nullptr) value->_storage = seconds;
  return value;
}

Time* DotNetPools::allocateTime(float seconds) {
  Time* value = allocateFrom<Time>(_timePool);
  if (value != nullptr) value->_storage = seconds;
  return value;
}

KW_REGISTER_CLASS(Vector3ConstPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(DotNetPools, KW_FIELDS_DotNetPools)
