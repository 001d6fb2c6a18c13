#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Reciprocal and reciprocal-square-root estimates.
//
// Where the math routines call for a hardware estimate, the host computes it
// deterministically: the correctly rounded value with its mantissa cut to 12
// bits (relative error below 2^-12, about the precision of a vector estimate
// instruction). The refined forms add one Newton-Raphson step, as the
// routines prescribe. Every platform and build therefore gives the same bits.

namespace Math {

inline float kwTruncateMantissa12(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // Keep sign, exponent and the top 11 stored mantissa bits (12 with the
  // implicit one). Infinities keep a zero mantissa; quiet NaNs keep bit 22.
  bits &= 0xFFFFF000u;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// ~12-bit estimate of 1/x.
inline float kwReciprocalEstimate(float x) { return kwTruncateMantissa12(1.0f / x); }

// ~12-bit estimate of 1/sqrt(x).
inline float kwReciprocalSqrtEstimate(float x) { return kwTruncateMantissa12(1.0f / std::sqrt(x)); }

// Estimate refined by one Newton-Raphson step: r = r0 (2 - x r0).
inline float kwReciprocalRefined(float x) {
  const float r0 = kwReciprocalEstimate(x);
  return r0 * (2.0f - x * r0);
}

// Estimate refined by one Newton-Raphson step: r = r0 (1.5 - 0.5 x r0 r0).
inline float kwReciprocalSqrtRefined(float x) {
  const float r0 = kwReciprocalSqrtEstimate(x);
  return r0 * (1.5f - 0.5f * x * r0 * r0);
}

// The bit-pattern estimate of 1/sqrt(x) for a positive normal x, polished
// by two Newton-Raphson steps in plain float arithmetic: a relative error
// below 5e-6, the same bits on every processor. Callers that prescribe a
// refinement add their own step.
inline float kwPortableReciprocalSqrtEstimate(float x) {
  uint32_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  bits = 0x5f3759dfu - (bits >> 1);
  float y = 0.0f;
  std::memcpy(&y, &bits, sizeof y);
  y = y * (1.5f - 0.5f * x * y * y);
  return y * (1.5f - 0.5f * x * y * y);
}

}  // namespace Math
