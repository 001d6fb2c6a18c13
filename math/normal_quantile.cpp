#include "math/normal_quantile.h"

#include <cmath>
#include <limits>

namespace Math {

namespace {

// t - N(t) / D(t) for t = sqrt(-2 ln q), q the tail probability (q <= 0.5).
float tailQuantile(float q) {
  const float t = std::sqrt(-2.0f * std::log(q));
  const float n = (0.010328f * t + 0.802853f) * t + 2.515517f;
  const float d = ((0.001308f * t + 0.189269f) * t + 1.432788f) * t + 1.0f;
  return t - n / d;
}

}  // namespace

float kwNormalQuantilef(float p) {
  if (std::isnan(p)) return p;
  // The ends: the logarithm of 0 or of a negative number has no quantile.
  if (p <= 0.0f) return -std::numeric_limits<float>::infinity();
  if (p >= 1.0f) return std::numeric_limits<float>::infinity();
  if (p < 0.5f) return -tailQuantile(p);
  return tailQuantile(1.0f - p);
}

}  // namespace Math
