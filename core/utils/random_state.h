#pragma once

#include <cstdint>

#include "core/object/fields/compound_kind.h"
#include "core/object/registration/class_registration.h"

// The state of a random-number generator as effects keep it in their
// fields (`_rng`); the generator itself lives with its users. Fields of the
// state are of the compound kind kwRandomMetaField: `_seed`, then
// `_cachedFloat`.

namespace Utils {

struct kwRandomState {
  uint32_t _seed = 1;
  float _cachedFloat = 1.0f;
};

class kwRandomMetaField : public Core::kwCompoundMetaField {
  KW_FIELD_KIND(kwRandomMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
  kwRandomMetaField() = default;
  int getTypeSize() const override;
  void userInstantiate(bool fromFile) override;
};

}  // namespace Utils

namespace Utils {

// One step of the generator: seed x 16807 (modulo 2^32); the prepared float
// becomes 1 plus the seed's 23 low bits as a fraction, in [1, 2).
inline void kwRandomStep(kwRandomState& state) {
  state._seed *= 16807u;
  const uint32_t bits = 0x3F800000u | (state._seed & 0x7FFFFFu);
  float next;
  static_assert(sizeof next == sizeof bits);
  __builtin_memcpy(&next, &bits, sizeof next);
  state._cachedFloat = next;
}

// The seed rotated right by 12 bits.
inline uint32_t kwRandomRotated(const kwRandomState& state) { return (state._seed >> 12) | (state._seed << 20); }

}  // namespace Utils
