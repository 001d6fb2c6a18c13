#pragma once

#include <cstdint>

// The state of a random-number generator as effects keep it in their
// fields (`_rng`); the generator itself lives with its users.
//
// First form: the plain value. Its compound field kind (members _seed and
// _cachedFloat in this order, generic instance in the MetaData pool) joins
// when the compound kinds exist.

namespace Utils {

struct kwRandomState {
  uint32_t _seed = 1;
  float _cachedFloat = 1.0f;
};

}  // namespace Utils
