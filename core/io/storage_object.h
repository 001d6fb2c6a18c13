#pragma once

#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/meta/named_object.h"
#include "core/object/meta/object.h"
#include "core/runtime/memory/memory_pool.h"

// Where the storage objects (paths, descriptors, work items, devices, files)
// live, and how they are made.
//
// kwNewStorageObject makes an object in the memory pool it is given when that
// pool carries an index the object header can hold; the object's last
// release frees it there. Otherwise it comes from the system heap, carries
// the not-pooled bit (19) and is freed there when its last reference goes.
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
// While the object system runs, an object of a class that declares its own
// reflection is made through its meta object in that memory: the meta's
// construction gives every field its registered default, makes the members
// its fields construct and runs the class's instantiation hooks, and the
// class counts the instance. Its last release runs the meta's teardown (the
// fields let go of what they hold) before the memory goes back. The class
// made is the one named, never a class its meta instantiates instead (the
// callers name the platform class themselves). Before the object system
// runs, and for classes without reflection of their own (test doubles), the
// plain constructor builds the object.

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
  // Whether the object was made through its meta object (see above).
  bool isMadeByMeta() const { return _madeByMeta; }
  void setMadeByMeta() { _madeByMeta = true; }

 protected:
  void destroy() override {
    kwMemoryPool* home = _homePool;
    if (home == nullptr && !this->isNotPooled()) {
      Base::destroy();
      return;
    }
    void* memory = dynamic_cast<void*>(this);
    if (_madeByMeta && !kwMetaRegistry::isGone()) {
      // The meta's teardown and the destructor; a not-pooled object's memory
      // stays for the caller to give back.
      Base::destroy();
    } else {
      this->userRelease();
      this->~kwTStorageObject();
    }
    if (home != nullptr) {
      kwFreeInHomePool(home, memory);
    } else {
      ::operator delete(memory);
    }
  }

 private:
  kwMemoryPool* _homePool = nullptr;  // not registered
  bool _madeByMeta = false;           // not registered
};

using kwStorageObject = kwTStorageObject<kwObject>;
using kwNamedStorageObject = kwTStorageObject<kwNamedObject>;

namespace detail {

// Storage classes free system-heap objects themselves; other classes are
// made only in pools.
template <class T>
constexpr bool kwIsStorageClass = std::is_base_of_v<kwStorageObject, T> || std::is_base_of_v<kwNamedStorageObject, T>;

template <class T>
constexpr bool kwDeclaresOwnClass = requires { typename T::kwSelf; } && std::is_same_v<typename T::kwSelf, T>;

// T's meta object when T is made through it now (see above), else null.
template <class T>
kwMetaObject* storageClassMeta() {
  if constexpr (kwDeclaresOwnClass<T>) {
    if (!kwIsObjectSystemActive()) return nullptr;
    kwMetaObject* meta = T::getClassMetaSafe();
    if (meta != nullptr && meta->isComplete() && meta->getInstanceSize() == static_cast<int>(sizeof(T))) return meta;
  }
  return nullptr;
}

// Places a T in zeroed `memory`: through its meta object when there is one,
// else with its plain constructor. `prepare` gives the header its pool (or
// the not-pooled bit and the home pool) before the class's hooks run.
template <class T, class Prepare, class... Args>
T* placeStorageObject(void* memory, kwMetaObject* meta, Prepare prepare, Args&&... args) {
  if (meta != nullptr) {
    std::memset(memory, 0, sizeof(T));
    // Storage and header first (the load mode stops there), then the fields'
    // values and the hooks.
    auto* object = static_cast<T*>(meta->constructInstance(memory, nullptr, 1));
    prepare(object);
    if constexpr (kwIsStorageClass<T>) object->setMadeByMeta();
    meta->initializeInstance(object, nullptr);
    return object;
  }
  T* object = new (memory) T(std::forward<Args>(args)...);
  prepare(object);
  return object;
}

}  // namespace detail

// A new object of class T with one reference, in `pool` (see above); null
// when no memory is left. Objects of classes that are not storage classes
// are made only in a pool with an index.
template <class T, class... Args>
T* kwNewStorageObject(kwMemoryPool* pool, Args&&... args) {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the system heap gives the default alignment");
  kwMetaObject* meta = sizeof...(Args) == 0 ? detail::storageClassMeta<T>() : nullptr;
  const int index = pool != nullptr ? pool->getPoolIndexValue() : -1;
  if (index >= 0 && static_cast<uint32_t>(index) < kwObjectPoolIndexLimit) {
    void* memory = pool->allocateSized(sizeof(T), alignof(T));
    if (memory == nullptr) return nullptr;
    return detail::placeStorageObject<T>(
        memory, meta, [index](T* object) { object->setPoolIndexBits(static_cast<uint32_t>(index)); },
        std::forward<Args>(args)...);
  }
  if constexpr (!detail::kwIsStorageClass<T>) return nullptr;
  void* memory = ::operator new(sizeof(T), std::nothrow);
  if (memory == nullptr) return nullptr;
  return detail::placeStorageObject<T>(
      memory, meta, [](T* object) { object->setCountBits(kwObjectNotPooledBit); }, std::forward<Args>(args)...);
}

// A new object of class T with one reference whose memory comes from the
// home pool `pool` (see above); null when the pool is used up. A null pool
// makes it on the system heap.
template <class T, class... Args>
T* kwNewStorageObjectIn(kwMemoryPool* pool, Args&&... args) {
  static_assert(detail::kwIsStorageClass<T>, "objects in a home pool give their memory back themselves");
  if (pool == nullptr) return kwNewStorageObject<T>(nullptr, std::forward<Args>(args)...);
  kwMetaObject* meta = sizeof...(Args) == 0 ? detail::storageClassMeta<T>() : nullptr;
  void* memory = nullptr;
  {
    std::lock_guard<std::mutex> guard(kwStoragePoolLock());
    memory = pool->allocateAligned(sizeof(T), alignof(T));
  }
  if (memory == nullptr) return nullptr;
  return detail::placeStorageObject<T>(
      memory, meta,
      [pool](T* object) {
        object->setCountBits(kwObjectNotPooledBit);
        kwObjectAddRef(pool);
        object->setHomePool(pool);
      },
      std::forward<Args>(args)...);
}

}  // namespace Core
