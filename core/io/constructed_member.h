#pragma once

#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"

// A new object of the registered class T for a member whose field constructs
// it with its owner. Owners made through their meta objects get the member
// from the field; the plain constructors of the storage classes make it with
// this, the same way: in the "Default" pool (the "System" pool while no
// Default is bound), through T's meta object once the object system runs.
// Null when neither can make it (no memory context); the owner's activation
// then fails.

namespace Core {

// Where the storage classes put what has no pool of its own: the pool bound
// to "Default", else the one bound to "System"; null without a memory
// context.
inline kwMemoryPool* kwStorageFallbackPool() {
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdDefault);
  return pool != nullptr ? pool : kwGetMemoryPool(kwPoolIdSystem);
}

template <class T>
T* kwNewConstructedMember() {
  kwMemoryPool* pool = kwStorageFallbackPool();
  if (pool == nullptr) return nullptr;
  if (kwIsObjectSystemActive()) {
    kwMetaObject* meta = T::getClassMetaSafe();
    return meta != nullptr ? static_cast<T*>(meta->createInstance(pool)) : nullptr;
  }
  return kwCreateInPool<T>(pool);
}

}  // namespace Core
