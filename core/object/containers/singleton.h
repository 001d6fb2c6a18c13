#pragma once

#include <atomic>
#include <new>
#include <type_traits>

#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

// Singletons: reflected classes with exactly one lazily created, globally
// reachable instance (contexts and managers).
//
// kwSingleton is the reflected base (no fields). kwTSingleton<T> sits
// between it and T (T derives from kwTSingleton<T>) and owns the published
// instance: null until T's instance has run userInstantiate, null again
// after its userRelease. Every published singleton is in the live-singleton
// list, in publication order; Core shut-down (kwReleaseAutoInstances)
// releases them from the last published to the first.
//
// The creation reference is kept by nobody in particular: the singleton
// lives with it until shut-down releases it, or until its owner does.
//
// First calls: creation takes a process-wide lock, so two first calls from
// different threads create one instance; afterwards getInstance is a plain
// read of the published pointer.
//
// A reflected T (one that declares its own KW_CLASS) is created through its
// meta object (createInstanceInOwnPool: the pool named for T, else
// "Static"). A T that is not reflected is built in the pool bound to
// "Static" with its constructor T(kwMemoryPool*), then userInstantiate. The
// live instances of T are counted here, whichever way they were built.
//
// Registering kwSingleton queues kwCreateAutoInstances (the classes whose
// one instance exists from start-up, kwAutoInstanceNode) and installs
// kwReleaseAutoInstances as a shut-down callback.

namespace Core {

class kwNonRefCountedObjectList;

class kwSingleton : public kwObject {
  KW_CLASS(kwSingleton, kwObject, KW_NO_FIELDS)
  explicit kwSingleton(kwMemoryPool* pool = nullptr) : kwObject(pool) {}

  // Appends a published instance to the live-singleton list (created on
  // first use, in the pool of the instance).
  static void registerInstance(kwObject* instance);
  // Removes an instance from the list (nothing when it is not there).
  static void unregisterInstance(kwObject* instance);
  // The live-singleton list, or null before the first registration.
  static kwNonRefCountedObjectList* getLiveInstances();

 protected:
  // Serialises first calls of getInstance.
  static void lockCreation();
  static void unlockCreation();
};

// Releases every listed singleton, last published first, then frees the
// list's block and forgets the list. A singleton released as a side effect
// of another's release leaves the list itself and is not released twice.
void kwReleaseAutoInstances();

// The classes whose single instance exists from start-up: a list of nodes
// pushed at its head (static initialisers push theirs before main). The
// list starts as the Core's own five, in this order: kwStatisticContext,
// kwExternalReferenceSystem, kwFileContext, kwObjectHandleManager,
// kwMemoryHandleContext. A node whose function gives no meta is skipped.
struct kwAutoInstanceNode {
  kwMetaGetFunction getClassMetaSafe;
  kwAutoInstanceNode* next;
};
void kwPushAutoInstance(kwAutoInstanceNode* node);
kwAutoInstanceNode* kwGetAutoInstances();
// The file context's class lives with the storage services, above this
// library; they name it here, and its node then creates it with the other
// four in the chain's order.
void kwSetFileContextAutoInstance(kwMetaGetFunction getClassMetaSafe);
// Creates the live-singleton list (capacity 16, Static pool) and one
// instance of each listed class from the head, in the Static pool; the
// instances publish themselves. Runs once, when the registration that first
// registered kwSingleton ends.
void kwCreateAutoInstances();

template <class T>
class kwTSingleton : public kwSingleton {
 public:
  // The published instance, creating it on first use; null when creation
  // failed or an unpublished instance of T exists.
  static T* getInstance() {
    T* instance = sInstance.load(std::memory_order_acquire);
    if (instance != nullptr) return instance;
    lockCreation();
    instance = sInstance.load(std::memory_order_acquire);
    // A reflected singleton is made by its meta object while the object
    // system runs; before it starts (and for classes not reflected) a class
    // with a plain pool constructor is built with it in the Static pool.
    constexpr bool kPlain = std::is_constructible_v<T, kwMemoryPool*>;
    if (instance == nullptr && sInstanceCount.load(std::memory_order_relaxed) == 0) {
      bool viaMeta = false;
      if constexpr (std::is_same_v<typename T::kwSelf, T>) viaMeta = !kPlain || kwIsObjectSystemActive();
      if (viaMeta) {
        if constexpr (std::is_same_v<typename T::kwSelf, T>) {
          // Registering T may create its auto instance: make one only if not.
          kwMetaObject* meta = T::getClassMetaSafe();
          if (meta != nullptr && sInstance.load(std::memory_order_acquire) == nullptr) meta->createInstanceInOwnPool();
        }
      } else if constexpr (kPlain) {
        kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdStatic);
        void* memory = pool != nullptr ? pool->allocateSized(sizeof(T), alignof(T)) : nullptr;
        if (memory != nullptr) {
          T* created = new (memory) T(pool);
          created->userInstantiate(false);  // publishes it
        }
      }
      instance = sInstance.load(std::memory_order_acquire);
    }
    unlockCreation();
    return instance;
  }
  // The published instance without creating one.
  static T* findInstance() { return sInstance.load(std::memory_order_acquire); }

 protected:
  explicit kwTSingleton(kwMemoryPool* pool = nullptr) : kwSingleton(pool) {
    sInstanceCount.fetch_add(1, std::memory_order_relaxed);
  }
  explicit kwTSingleton(kwNoInit tag) : kwSingleton(tag) { sInstanceCount.fetch_add(1, std::memory_order_relaxed); }
  ~kwTSingleton() override { sInstanceCount.fetch_sub(1, std::memory_order_relaxed); }

  // Publishes this object and appends it to the live-singleton list.
  void userInstantiate(bool fromFile) override {
    sInstance.store(static_cast<T*>(this), std::memory_order_release);
    registerInstance(this);
    kwSingleton::userInstantiate(fromFile);
  }
  // Leaves the list and unpublishes this object.
  void userRelease() override {
    unregisterInstance(this);
    T* self = static_cast<T*>(this);
    sInstance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    kwSingleton::userRelease();
  }

 private:
  static inline std::atomic<T*> sInstance{nullptr};
  static inline std::atomic<int> sInstanceCount{0};
};

}  // namespace Core
