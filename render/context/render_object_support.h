#pragma once

#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/memory_pool.h"

namespace Render {

// A new object of class T from its class's meta, in pool (the class's own
// pool when null).
template <class T>
T* kwRenderMakeObject(Core::kwMemoryPool* pool = nullptr) {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(pool));
}

}  // namespace Render
