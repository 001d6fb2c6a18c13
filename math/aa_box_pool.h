#pragma once

#include "core/object/containers/element_pool.h"
#include "math/aa_box.h"

namespace Math {

// A pool of axis-aligned boxes: an object pool whose elements are full
// kwAABox objects constructed in place (through the class's instantiate
// function when it has a type override), so a new element is an empty box.
// Element size: the class's instance size padded to its required
// alignment. Destroying, resetting and reclaiming elements are those of the
// object pools.
class kwAABoxPool : public Core::kwTPool<kwAABox> {
  KW_CLASS_VIA(kwAABoxPool, Core::kwPool, Core::kwTPool<kwAABox>, KW_NO_FIELDS)
  explicit kwAABoxPool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<kwAABox>(pool) {}
};

}  // namespace Math
