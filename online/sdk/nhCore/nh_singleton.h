#pragma once

#include <cstdint>
#include <type_traits>

#include "online/sdk/nhMemory/nh_memory.h"

// Lazily created singletons that the SDK core destroys at its stop, in
// reverse order of creation. The registry keeps one destroy function per
// singleton; its own was registered first, so it goes last. Creating a
// singleton while the core stops is a programming error: getInstance then
// answers null.
//
// Not synchronised: singletons are made and destroyed on the thread that
// pumps the SDK.

class nhSingletonRegistryImpl {
 public:
  using DestroyFunction = void (*)();

  nhSingletonRegistryImpl() = default;
  nhSingletonRegistryImpl(const nhSingletonRegistryImpl&) = delete;
  nhSingletonRegistryImpl& operator=(const nhSingletonRegistryImpl&) = delete;
  virtual ~nhSingletonRegistryImpl();

  // Appends a destroy function; when full the capacity becomes
  // count + max(count, 1).
  void registerDestroyFunction(DestroyFunction f);
  // Sets the destroying flag and calls every destroy function, newest first.
  void destroyAll();
  bool isDestroying() const { return _destroying; }

 private:
  DestroyFunction* _items = nullptr;
  uint32_t _capacity = 0;
  uint32_t _count = 0;
  bool _destroying = false;
};

template <class T>
class nhSingleton {
 public:
  static T* getInstance();
  static void destroyInstance();
  // The instance when it exists; never creates one.
  static T* peekInstance() { return s_instance; }

 private:
  static inline T* s_instance = nullptr;
};

template <>
nhSingletonRegistryImpl* nhSingleton<nhSingletonRegistryImpl>::getInstance();

template <class T>
T* nhSingleton<T>::getInstance() {
  if (s_instance) return s_instance;
  T* created = nhNew<T>();
  if (!created) return nullptr;
  s_instance = created;
  nhSingletonRegistryImpl* registry = nhSingleton<nhSingletonRegistryImpl>::getInstance();
  if (!registry || registry->isDestroying()) {
    destroyInstance();
    return nullptr;
  }
  registry->registerDestroyFunction(&nhSingleton<T>::destroyInstance);
  return s_instance;
}

template <class T>
void nhSingleton<T>::destroyInstance() {
  T* instance = s_instance;
  s_instance = nullptr;
  nhDelete(instance);
}
