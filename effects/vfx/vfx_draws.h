#pragma once

#include <cstdint>

#include "core/utils/random_state.h"

// The two draws the effect code takes from a generator it owns (an
// instance's, a spawn rate's, the manager's). Both step the seed by x 16807
// with 32-bit wrap-around.
//
//  - A full draw gives the prepared float minus 1 (in [0, 1)), then steps
//    the seed and prepares the next float from its low 23 bits.
//  - A bit draw steps the seed only and gives it; the caller reads bits of
//    it: bit 12 as a sign or flip, bits 12-13 as a quarter turn, bits 12 and
//    up as a table offset. The prepared float stays.
//
// Code that must not disturb a stream draws from a copy of the generator.

namespace Vfx {

inline float kwVfxFullDraw(Utils::kwRandomState& random) {
  const float value = random._cachedFloat - 1.0f;
  Utils::kwRandomStep(random);
  return value;
}

inline uint32_t kwVfxBitDraw(Utils::kwRandomState& random) {
  random._seed *= 16807u;
  return random._seed;
}

// Bit 12 of a bit draw.
inline bool kwVfxBit12(uint32_t seed) { return ((seed >> 12) & 1u) != 0; }

}  // namespace Vfx
