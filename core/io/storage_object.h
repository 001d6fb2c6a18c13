#pragma once

#include <mutex>
#include <new>
#include <utility>

#include "core/object/meta/named_object.h"
#include "core/object/meta/object.h"
#include "core/runtime/memory/memory_pool.h"

// Where the storage objects (paths, descriptors, work items, devices, files)
// live.
//
// kwNewStorageObject makes an object in the memory pool it is given when that
// pool carries an index the object header can hold; the object's last
// release frees it there. Otherwise it comes from the system heap, carries
// the not-pooled bit (19) and is deleted when its last reference goes.
//
// kwNewStorageObjectIn takes the object's memory straight from a pool that
// bounds how many objects live at once (the file context's fixed pools
// "FileWorkItem", "FileDescriptor" and "FileName"): creation fails (null)
// when the pool is used up. Such an object carries the not-pooled bit too
// (its header names no pool) and remembers its home pool instead; it holds
// one reference to that pool, so that the pool outlives every object taken
// from it, and gives its memory back there when it is destroyed. The home
// pools are shared by every thread that submits or finishes file requests;
// one process-wide lock serialises their allocations and frees.
//
// First form: stands in for creation through the meta objects; the
// reflected creation joins it when the branches meet, and these two
// functions are the one place that then changes.

namespace Core {

// Serialises allocations and frees of the home pools.
inline std::mutex& kwStoragePoolLock() {
  static std::mutex lock;
  return lock;
}

// Gives a storage object's memory back to its home pool and drops the
// object's reference to the pool.
inline void kwFreeInHomePool(kwMemoryPool* pool, void* memory) {
  {
    std::lock_guard<std::mutex> guard(kwStoragePoolLock());
    pool->free(memory);
  }
  kwObjectRelease(pool);
}

// Base of the storage classes (kwObject, or kwNamedObject for named ones).
template <class Base>
class kwTStorageObject : public Base {
 public:
  using Base::Base;
  kwTStorageObject() = default;
  // The pool the object was taken from by kwNewStorageObjectIn (null for
  // other objects).
  kwMemoryPool* getHomePool() const { return _homePool; }
  void setHomePool(kwMemoryPool* pool) { _homePool = pool; }

 protected:
  void destroy() override {
    kwMemoryPool* home = _homePool;
    if (home != nullptr) {
      void* memory = this;
      this->userRelease();
      this->~kwTStorageObject();
      kwFreeInHomePool(home, memory);
    } else if (this->isNotPooled()) {
      this->userRelease();
      delete this;
    } else {
      Base::destroy();
    }
  }

 private:
  kwMemoryPool* _homePool = nullptr;  // not registered
};

using kwStorageObject = kwTStorageObject<kwObject>;
using kwNamedStorageObject = kwTStorageObject<kwNamedObject>;

// A new object of class T with one reference, in `pool` (see above); null
// when no memory is left.
template <class T, class... Args>
T* kwNewStorageObject(kwMemoryPool* pool, Args&&... args) {
  const int index = pool != nullptr ? pool->getPoolIndexValue() : -1;
  if (index >= 0 && static_cast<uint32_t>(index) < kwObjectPoolIndexLimit) {
    void* memory = pool->allocateSized(sizeof(T), alignof(T));
    if (memory == nullptr) return nullptr;
    T* object = new (memory) T(std::forward<Args>(args)...);
    object->setPoolIndexBits(static_cast<uint32_t>(index));
    return object;
  }
  T* object = new (std::nothrow) T(std::forward<Args>(args)...);
  if (object != nullptr) object->setCountBits(kwObjectNotPooledBit);
  return object;
}

// A new object of class T with one reference whose memory comes from the
// home pool `pool` (see above); null when the pool is used up. A null pool
// makes it on the system heap.
template <class T, class... Args>
T* kwNewStorageObjectIn(kwMemoryPool* pool, Args&&... args) {
  if (pool == nullptr) return kwNewStorageObject<T>(nullptr, std::forward<Args>(args)...);
  void* memory = nullptr;
  {
    std::lock_guard<std::mutex> guard(kwStoragePoolLock());
    memory = pool->allocateAligned(sizeof(T), alignof(T));
  }
  if (memory == nullptr) return nullptr;
  T* object = new (memory) T(std::forward<Args>(args)...);
  object->setCountBits(kwObjectNotPooledBit);
  kwObjectAddRef(pool);
  object->setHomePool(pool);
  return object;
}

}  // namespace Core
