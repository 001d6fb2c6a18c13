#pragma once

// The value types of the math library and the thresholds they share.
//
// All types are plain values without a virtual table (trivially copyable,
// uninitialised by default). Conventions used throughout:
//   - angles in radians, right-handed rotations;
//   - row vectors: v' = v x M, so A x B applies A first, then B;
//   - Euler angles compose X, then Y, then Z;
//   - normalisations add kwMathFltMin under the square root instead of
//     testing for zero.

namespace Math {

struct kwVec2f;
struct kwVec3f;
struct kwVec4f;
struct kwVec4i;
struct kwVec4uc;
struct kwQuaternionf;
struct kwMatrix44f;
class kwRay;

// Smallest normal float (FLT_MIN), added under square roots.
constexpr float kwMathFltMin = 1.17549435e-38f;
// Magnitude below which a homogeneous w, a projection term or a precision
// ratio counts as zero.
constexpr float kwMathEpsilonW = 5e-7f;
// Tolerance of unit-length tests (dot products near +-1, cos near 0).
constexpr float kwMathEpsilonUnit = 1e-6f;

}  // namespace Math
