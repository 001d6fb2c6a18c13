#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "core/object/meta/named_object.h"
#include "core/object/meta/object.h"
#include "core/runtime/memory/memory_pool.h"

// Where the storage objects (paths, descriptors, work items, devices, files)
// live.
//
// An object is made in the memory pool it is given when that pool carries an
// index the object header can hold; otherwise it comes from the system heap,
// carries the not-pooled bit (19) and is deleted when its last reference
// goes. An object may also be charged to a kwObjectAllotment: a counter with
// a limit that bounds how many such objects live at once (the file context's
// work items, descriptors and path objects). Creation fails (null) when the
// allotment is used up; the object gives its place back when it is destroyed.
//
// First form: stands in for creation through the meta objects and for the
// fixed memory pools "FileWorkItem", "FileDescriptor" and "FileName"; the
// reflected creation joins it when the branches meet, and
// kwNewStorageObject is the one place that then changes.

namespace Core {

struct kwObjectAllotment {
  const char* name = "";
  int limit = 0;                 // most objects alive at once
  std::atomic<int> live{0};      // objects alive now
  kwMemoryPool* pool = nullptr;  // where the objects are made (null: system heap)

  bool take() {
    int now = live.load(std::memory_order_relaxed);
    do {
      if (now >= limit) return false;
    } while (!live.compare_exchange_weak(now, now + 1, std::memory_order_acq_rel));
    return true;
  }
  void giveBack() { live.fetch_sub(1, std::memory_order_acq_rel); }
};

// Base of the storage classes (kwObject, or kwNamedObject for named ones).
template <class Base>
class kwTStorageObject : public Base {
 public:
  using Base::Base;
  kwTStorageObject() = default;
  kwObjectAllotment* getAllotment() const { return _allotment; }
  void setAllotment(kwObjectAllotment* allotment) { _allotment = allotment; }

 protected:
  void destroy() override {
    kwObjectAllotment* allotment = _allotment;
    if (this->isNotPooled()) {
      this->userRelease();
      delete this;
    } else {
      Base::destroy();
    }
    if (allotment != nullptr) allotment->giveBack();
  }

 private:
  kwObjectAllotment* _allotment = nullptr;  // not registered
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

// The same, charged to an allotment; null when it is used up.
template <class T, class... Args>
T* kwNewStorageObjectIn(kwObjectAllotment* allotment, Args&&... args) {
  if (allotment == nullptr) return kwNewStorageObject<T>(nullptr, std::forward<Args>(args)...);
  if (!allotment->take()) return nullptr;
  T* object = kwNewStorageObject<T>(allotment->pool, std::forward<Args>(args)...);
  if (object == nullptr) {
    allotment->giveBack();
    return nullptr;
  }
  object->setAllotment(allotment);
  return object;
}

}  // namespace Core
