#pragma once

#include "core/object/containers/element_pool.h"
#include "core/object/meta/meta_object.h"

namespace Vfx {

// A class's name for the effect system's reports ("(null)" for none).
inline const char* kwVfxClassNameOf(const Core::kwMetaObject* meta) {
  return meta != nullptr ? meta->getName().c_str() : "(null)";
}

// Every element the pool has handed out, in pool order.
template <class F>
void kwVfxForEachTaken(Core::kwPool* pool, F&& visit) {
  if (pool == nullptr) return;
  for (unsigned i = 0; i < pool->_capacity; ++i) {
    if (!pool->isElementAllocated(static_cast<int>(i))) continue;
    if (unsigned char* element = pool->getElement(static_cast<int>(i), pool->_elementSize)) visit(element);
  }
}

}  // namespace Vfx
