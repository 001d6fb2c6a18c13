#pragma once

#include <cmath>

#include "core/runtime/platform/time_arithmetic.h"

// The effect clock: float seconds that wrap with the engine's timer period
// W, compared the short way round.

namespace Vfx {

// a + b on the clock, in [0, W) for readings in [0, W).
inline float kwVfxWrappedAdd(float a, float b) {
  const float w = Core::kwTimeArithmetic::getWrapPeriod();
  float s = a + b;
  if (s >= w) s = (a - 0.5f * w) + (b - 0.5f * w);
  if (s < 0.0f) s += w;
  return s;
}

// Whether reading a is later than reading b.
inline bool kwVfxIsLater(float a, float b) {
  const float half = 0.5f * Core::kwTimeArithmetic::getWrapPeriod();
  return (a > b && a - b < half) || (a <= b && b - a > half);
}

// a - b the short way round (signed; 0 for readings within 5e-7).
inline float kwVfxWrappedDifference(float a, float b) { return Core::kwTimeArithmetic::subtractSeconds(a, b, true); }

// A time read from effect data: what is not a number reads 0.
inline float kwVfxFiniteTime(float t) { return std::isfinite(t) ? t : 0.0f; }

}  // namespace Vfx
