#pragma once

#include <new>

#include "core/object/meta/object.h"
#include "core/runtime/memory/memory_pool.h"

// Where the thread-service objects live.
//
// A lock or thread object is made in the pool it is given, or from the
// system heap when there is none (a pool's own lock is made before the
// memory context can name a pool for it). A pool whose index does not fit the
// object header is treated as none, so that the object is never freed into
// another pool. System-heap objects carry the not-pooled bit (19) and are
// deleted, not pool-freed, when their last reference goes.
//
// Stand-in for creation through the meta objects: the reflected creation of
// these classes (and their kwNamedObject parent) joins them when the branches
// meet; kwNewThreadServiceObject is the one place that then changes.

namespace Core {

class kwThreadServiceObject : public kwObject {
 public:
  using kwObject::kwObject;

 protected:
  void destroy() override {
    if (isNotPooled()) {
      userRelease();
      delete this;
      return;
    }
    kwObject::destroy();
  }
};

template <class T>
T* kwNewThreadServiceObject(kwMemoryPool* pool) {
  const int index = pool != nullptr ? pool->getPoolIndexValue() : -1;
  if (index >= 0 && static_cast<uint32_t>(index) < kwObjectPoolIndexLimit) {
    void* memory = pool->allocateSized(sizeof(T), alignof(T));
    if (memory == nullptr) return nullptr;
    T* object = new (memory) T();
    object->setPoolIndexBits(static_cast<uint32_t>(index));
    return object;
  }
  T* object = new (std::nothrow) T();
  if (object != nullptr) object->setCountBits(kwObjectNotPooledBit);
  return object;
}

}  // namespace Core
