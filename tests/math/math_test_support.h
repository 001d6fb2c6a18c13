/*
 * Supplies the math tests with reproducible random inputs and with comparisons that report the
 * values when they fail. Vectors, rotations and matrices are all built from draws on one
 * generator, so the values a test sees depend on its seed and on the order of its calls; adding a
 * draw shifts the ones after it. The Near functions use an absolute tolerance, which the caller
 * has to scale to the size of the values compared.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "math/matrix44.h"
#include "math/quaternion.h"
#include "math/vec3.h"
#include "math/vec4.h"

// Shared helpers of the math tests: seeded generators and comparisons.

namespace kwtest {

constexpr float kPi = 3.14159265358979f;

// Deterministic source of test values (fixed seed per test).
struct Rng {
  std::mt19937 gen;
  explicit Rng(unsigned seed) : gen(seed) {}
  // The distribution is built anew for each call, so the generator holds all the state. lo must
  // not exceed hi.
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
  Math::kwVec3f vec3(float lo, float hi) {
    return Math::kwVec3f(uniform(lo, hi), uniform(lo, hi), uniform(lo, hi));
  }
  // Draws points in a cube until one falls inside the unit ball, then scales it to length 1: (0,
  // 0.3, 0.4) has length 0.5 and becomes (0, 0.6, 0.8). Without the upper limit, directions
  // towards the cube's corners would be more frequent; the lower limit avoids dividing by a tiny
  // length. About half of the draws pass.
  Math::kwVec3f unitVec3() {
    for (;;) {
      const Math::kwVec3f v = vec3(-1.0f, 1.0f);
      const float l = std::sqrt(v.lengthSquared());
      if (l > 0.1f && l <= 1.0f) return v * (1.0f / l);
    }
  }
  Math::kwMatrix44f matrix(float lo, float hi) {
    Math::kwMatrix44f m;
    for (auto& row : m.m) {
      for (float& e : row) e = uniform(lo, hi);
    }
    return m;
  }
  Math::kwQuaternionf unitQuaternion() {
    Math::kwQuaternionf q;
    q.setRotation(uniform(-kPi, kPi), unitVec3());
    return q;
  }
  // A random affine matrix: scale x rotation x translation.
  Math::kwMatrix44f affine(bool uniformScale, bool withScale) {
    Math::kwMatrix44f s, r, t, st;
    // Drawn even when no scale is wanted, so the unscaled and the uniformly scaled case use up
    // equally many numbers. Without withScale, uniformScale has no effect.
    const float k = uniform(0.3f, 3.0f);
    if (!withScale) {
      s.makeIdentity();
    } else if (uniformScale) {
      s.makeScale(k);
    } else {
      s.makeScale(Math::kwVec3f(k, uniform(0.3f, 3.0f), uniform(0.3f, 3.0f)));
    }
    r.makeRotation(uniform(-kPi, kPi), unitVec3());
    t.makeTranslation(vec3(-10.0f, 10.0f));
    st.multiply(s, r);
    // The translation is multiplied last, so neither scale nor rotation alters its offsets.
    st.multiply(st, t);
    return st;
  }
};

inline ::testing::AssertionResult MatrixNear(const Math::kwMatrix44f& a, const Math::kwMatrix44f& b,
                                             float tol) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Written as a negated <= so that a NaN difference fails too; a plain > would let it pass.
      if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= tol)) {
        return ::testing::AssertionFailure()
               << "element " << i << j << ": " << a.m[i][j] << " vs " << b.m[i][j]
               << " (tolerance " << tol << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Vec3Near(const Math::kwVec3f& a, const Math::kwVec3f& b,
                                           float tol) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

inline ::testing::AssertionResult Vec4Near(const Math::kwVec4f& a, const Math::kwVec4f& b,
                                           float tol) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol &&
      std::fabs(a.w - b.w) <= tol) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w
                                       << ") vs (" << b.x << ", " << b.y << ", " << b.z << ", "
                                       << b.w << ")";
}

// Stricter than comparing values: 0 and -0 count as different.
inline bool SameBits(const Math::kwMatrix44f& a, const Math::kwMatrix44f& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace kwtest
