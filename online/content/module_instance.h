#pragma once

#include "online/sdk/nhMemory/nh_memory.h"

namespace loamfast {

// The single instance of a content module: create makes it once (or takes
// the given one, which is then owned), getInstance answers it or null,
// destroy deletes and forgets it.
template <class T>
class lfModuleInstance {
 public:
  static T* create(T* given = nullptr) {
    if (!sInstance) sInstance = given ? given : nhNew<T>();
    return sInstance;
  }
  static T* getInstance() { return sInstance; }
  static void destroy() {
    T* instance = sInstance;
    sInstance = nullptr;
    nhDelete(instance);
  }

 private:
  static inline T* sInstance = nullptr;
};

}  // namespace loamfast
