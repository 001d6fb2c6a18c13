#pragma once

#include <new>

#include "core/object/meta/named_object.h"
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
// The classes are reflected (locks and threads under kwNamedObject, the
// read-write lock under kwObject) and may be created through their metas
// once the object system runs; kwNewThreadServiceObject serves the code that
// needs a lock before that (pools' locks, the memory context) and keeps the
// plain constructors. Such objects carry an empty name.

namespace Core {

template <class Base>
class kwTThreadServiceObject : public Base {
 public:
  using Base::Base;
  kwTThreadServiceObject() = default;

 protected:
  void destroy() override {
    if (this->isNotPooled()) {
      this->userRelease();
      delete this;
      return;
    }
    Base::destroy();
  }
};

using kwThreadServiceObject = kwTThreadServiceObject<kwObject>;
using kwNamedThreadServiceObject = kwTThreadServiceObject<kwNamedObject>;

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
