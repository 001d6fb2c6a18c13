#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/meta/object.h"

// Small helpers the device's vertex, index and format code shares.

namespace Gfx {

// Stores a counted reference in a field: the new object is held first, then
// the old one let go, so storing the object a field already holds keeps it.
template <class T>
void kwAssignRef(T*& field, T* value) {
  Core::kwObjectReplaceRef(field, value);
  field = value;
}

// The total of n strip counts (0 for none), wide enough not to wrap.
inline uint64_t kwSumOfCounts(const unsigned* counts, unsigned n) {
  uint64_t total = 0;
  for (unsigned i = 0; counts != nullptr && i < n; ++i) total += counts[i];
  return total;
}

// value rounded up to a multiple of alignment (any alignment; 0 and 1 leave
// it as it is).
inline size_t kwRoundUp(size_t value, size_t alignment) {
  return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

}  // namespace Gfx
