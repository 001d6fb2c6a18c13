#pragma once

#include <cstdlib>
#include <new>
#include <utility>

#include "core/object/meta/object.h"
#include "core/runtime/memory/memory_pool.h"

// Making engine objects in a pool, and the few that are made with malloc.
//
// Objects that must exist before the object system runs (the initial
// pools, the context, the first frames, bookkeeping lists of the pools) are
// built with these plain constructors; the memory code makes its tables and
// frames through their meta objects once the object system runs
// (kwCreateMemoryObject). An object made in a pool carries that pool's index
// in its header, so that its last release frees it there (sized mode). An
// object made with malloc carries the not-pooled bit; its owner destroys it
// with kwDestroyWithMalloc.

namespace Core {

template <class T, class... Args>
T* kwCreateInPool(kwMemoryPool* pool, Args&&... args) {
  if (pool == nullptr) return nullptr;
  void* memory = pool->allocateSized(sizeof(T), alignof(T));
  if (memory == nullptr) return nullptr;
  T* object = new (memory) T(std::forward<Args>(args)...);
  const int index = pool->getPoolIndexValue();
  object->setPoolIndexBits(index < 0 ? 0u : static_cast<uint32_t>(index));
  return object;
}

template <class T, class... Args>
T* kwCreateWithMalloc(Args&&... args) {
  void* memory = std::malloc(sizeof(T));
  if (memory == nullptr) return nullptr;
  T* object = new (memory) T(std::forward<Args>(args)...);
  object->setCountBits(kwObjectNotPooledBit);
  return object;
}

template <class T>
void kwDestroyWithMalloc(T* object) {
  if (object == nullptr) return;
  object->~T();
  std::free(object);
}

}  // namespace Core
