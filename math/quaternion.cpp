/*
 * Converts rotations between quaternion, matrix, axis-angle and Euler form, and blends, inverts
 * and applies them. The angle and direction setters share one sign convention, negated half
 * angles, which the matrix layout and rotate rely on. slerp picks between polynomial weights and a
 * straight blend by a threshold that is shared by the whole process and can be reloaded from the
 * settings. Results are built as a complete temporary before being assigned, which lets an
 * argument be the object itself.
 */
#include "math/quaternion.h"

#include "core/runtime/settings/registry.h"

#include <atomic>
#include <cmath>

#include "math/estimates.h"
#include "math/matrix44.h"

namespace Math {
namespace {

// The process-wide slerp threshold. Written at registration on the main
// thread, read by every slerp; relaxed atomic access keeps that race benign.
std::atomic<float> gSlerpThreshold{0.08f};

// Polynomial slerp weights W(c, t) = sum K[i][j] t^i c^j, i = power of t,
// j = power of c. Within 0.0014 of sin((1 - t) theta) / sin theta (weight of
// a) and sin(t theta) / sin theta (weight of b), cos theta = c, for c up to
// 0.92 and t in 0..1. No trigonometry and no division.
constexpr float kWeightA[4][4] = {
    {0.99863404f, 0.003932726f, -0.004032632f, 0.0014658537f},
    {0.04650554f, -1.6776977f, 0.9328559f, -0.30166376f},
    {-1.4825481f, 2.2625163f, -1.1350006f, 0.35503235f},
    {0.43604252f, -0.58481854f, 0.20214467f, -0.05336862f},
};
constexpr float kWeightB[4][4] = {
    {-0.0013659477f, 0.0039327317f, -0.004032634f, 0.0014658504f},
    {1.610463f, -1.0928789f, 0.7307107f, -0.24829479f},
    {-0.17442055f, 0.5080601f, -0.5285651f, 0.19492556f},
    {-0.4360425f, 0.58481884f, -0.20214564f, 0.053369258f},
};

// Horner's scheme twice: each row is first reduced to a number by c, then the four numbers form a
// cubic in t. The index order must match the tables, rows for powers of t and columns for powers
// of c.
inline float slerpWeight(const float k[4][4], float t, float c) {
  float row[4];
  for (int i = 0; i < 4; ++i) row[i] = ((k[i][3] * c + k[i][2]) * c + k[i][1]) * c + k[i][0];
  return ((row[3] * t + row[2]) * t + row[1]) * t + row[0];
}

inline kwQuaternionf blend(const kwQuaternionf& a, const kwQuaternionf& b, float t) {
  return kwQuaternionf(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                       a.w + (b.w - a.w) * t);
}

inline kwQuaternionf negated(const kwQuaternionf& q) { return kwQuaternionf(-q.x, -q.y, -q.z, -q.w); }

// Vector part of conj(q) (x) (v, 0) (x) q.
inline kwVec3f rotate(const kwQuaternionf& q, const kwVec3f& v) {
  const kwQuaternionf conj(-q.x, -q.y, -q.z, q.w);
  const kwQuaternionf p = kwQuaternionProduct(conj, kwQuaternionf(v.x, v.y, v.z, 0.0f));
  // Because v enters with w = 0, the result's w is zero apart from rounding and can be dropped.
  const kwQuaternionf r = kwQuaternionProduct(p, q);
  return kwVec3f(r.x, r.y, r.z);
}

}  // namespace

float kwQuaternionf::getSlerpThreshold() { return gSlerpThreshold.load(std::memory_order_relaxed); }

void kwQuaternionf::setSlerpThreshold(float threshold) {
  gSlerpThreshold.store(threshold, std::memory_order_relaxed);
}

void kwQuaternionf::readSettings() {
  // The current threshold is the default; a missing setting is not written
  // back.
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  // Without a registry the threshold stays as it was.
  if (registry == nullptr) return;
  float threshold = getSlerpThreshold();
  // getFloat returning 0 is taken as success; on any other result the stored threshold is not
  // touched.
  if (registry->getFloat("Math/@quaternionSlerpThreshold", threshold) == 0) setSlerpThreshold(threshold);
}

void kwQuaternionf::setMatrix(const kwMatrix44f& mat) {
  const float (*m)[4] = mat.m;
  // For a unit quaternion the trace is 4w^2 - 1, so a trace of zero or more means |w| is at least
  // 1/2. Then s = 2|w| is at least 1 and the division below is well conditioned.
  const float trace = m[0][0] + m[1][1] + m[2][2];
  if (trace >= 0.0f) {
    const float s = std::sqrt(trace + 1.0f);
    // k is 1 / (4w). The difference m[2][1] - m[1][2] is 4xw, so multiplying by k leaves x; y and
    // z follow in the same way.
    const float k = 0.5f / s;
    *this = kwQuaternionf((m[2][1] - m[1][2]) * k, (m[0][2] - m[2][0]) * k,
                          (m[1][0] - m[0][1]) * k, s / 2.0f);
    return;
  }
  // A negative trace means w is small, so the divisor comes from the largest of x, y and z, which
  // belongs to the largest diagonal element. A half turn about z has diagonal (-1, -1, 1): index
  // becomes 2, s = sqrt(4) = 2 and z = 1.
  int index = m[1][1] > m[0][0] ? 1 : 0;
  if (m[2][2] > m[index][index]) index = 2;
  if (index == 0) {
    // For a rotation matrix with m[3][3] = 1 this is 2|x|. Sums of mirrored elements then give the
    // other vector parts, and a difference gives w.
    const float s = std::sqrt(m[0][0] - (m[1][1] + m[2][2]) + m[3][3]);
    const float k = 0.5f / s;
    *this = kwQuaternionf(s / 2.0f, (m[0][1] + m[1][0]) * k, (m[2][0] + m[0][2]) * k,
                          (m[2][1] - m[1][2]) * k);
  } else if (index == 1) {
    const float s = std::sqrt(m[1][1] - (m[2][2] + m[0][0]) + m[3][3]);
    const float k = 0.5f / s;
    *this = kwQuaternionf((m[0][1] + m[1][0]) * k, s / 2.0f, (m[1][2] + m[2][1]) * k,
                          (m[0][2] - m[2][0]) * k);
  } else {
    const float s = std::sqrt(m[2][2] - (m[0][0] + m[1][1]) + m[3][3]);
    const float k = 0.5f / s;
    *this = kwQuaternionf((m[2][0] + m[0][2]) * k, (m[1][2] + m[2][1]) * k, s / 2.0f,
                          (m[1][0] - m[0][1]) * k);
  }
}

void kwQuaternionf::setRotation(float a, float b, float c) {
  // The expression below is the Hamilton product of the x, y and z axis quaternions in that order,
  // multiplied out. Changing the order or the signs changes the resulting matrix.
  const float ha = -a / 2.0f, hb = -b / 2.0f, hc = -c / 2.0f;
  const float sa = std::sin(ha), ca = std::cos(ha);
  const float sb = std::sin(hb), cb = std::cos(hb);
  const float sc = std::sin(hc), cc = std::cos(hc);
  *this = kwQuaternionf(sa * cb * cc + ca * sb * sc, ca * sb * cc - sa * cb * sc,
                        ca * cb * sc + sa * sb * cc, ca * cb * cc - sa * sb * sc);
}

void kwQuaternionf::setRotation(float angle, const kwVec3f& axis) {
  const float h = -angle / 2.0f;
  const float s = std::sin(h);
  *this = kwQuaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(h));
}

void kwQuaternionf::setRotation(const kwVec3f& first, const kwVec3f& second) {
  const float d = first.dot(second);
  // Near d = -1 the cross product and s both go to zero and give no axis, so that case is left to
  // the code below.
  if (std::fabs(d + 1.0f) > kwMathEpsilonW) {
    // s is 2 cos(theta/2), and the cross product has length sin(theta), so dividing by s leaves
    // sin(theta/2). Perpendicular inputs give d = 0, s = 1.414 and w = 0.707. Taking second before
    // first supplies the negated angle.
    const float s = std::sqrt(2.0f * (1.0f + d));
    const kwVec3f v = kwCross(second, first);
    *this = kwQuaternionf(v.x / s, v.y / s, v.z / s, s / 2.0f);
    return;
  }
  // Opposite directions: the half turn setRotation(pi, p) about a direction
  // perpendicular to second, with the single-precision cos(-pi/2).
  kwVec3f p;
  p.makePerpendicular(second);
  *this = kwQuaternionf(-p.x, -p.y, -p.z, -4.371139e-08f);
}

void kwQuaternionf::getRotation(float& a, float& b, float& c) const {
  kwMatrix44f r;
  r.makeQuaternion(*this);
  const float v = -r.m[0][2];
  // Rounding can push the element slightly past 1 in size, where asin would return NaN; hence the
  // clamp.
  b = std::asin(v >= 1.0f ? 1.0f : (v <= -1.0f ? -1.0f : v));
  // When cos(b) vanishes, a and c turn about the same axis and only their combination is defined.
  // c is fixed at 0 and a carries the whole turn.
  if (std::fabs(std::cos(b)) <= kwMathEpsilonUnit) {
    a = kwGimbalLockAngleX(r.m[0][2], r.m[1][0], r.m[1][1]);
    c = 0.0f;
  } else {
    a = std::atan2(r.m[1][2], r.m[2][2]);
    c = std::atan2(r.m[0][1], r.m[0][0]);
  }
}

void kwQuaternionf::getMatrix(kwMatrix44f& out) const {
  // getRotationPart writes only the 3x3 block, so the remaining seven elements are set here.
  getRotationPart(out);
  out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
  out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
  out.m[3][3] = 1.0f;
}

void kwQuaternionf::getRotationPart(kwMatrix44f& out) const {
  out.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
  out.m[0][1] = 2.0f * (x * y - z * w);
  out.m[0][2] = 2.0f * (x * z + y * w);
  out.m[1][0] = 2.0f * (x * y + z * w);
  out.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
  out.m[1][2] = 2.0f * (y * z - x * w);
  out.m[2][0] = 2.0f * (x * z - y * w);
  out.m[2][1] = 2.0f * (y * z + x * w);
  out.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

void kwQuaternionf::slerp(float t, const kwQuaternionf& a, const kwQuaternionf& b) {
  float c = a.dot(b);
  kwQuaternionf bb = b;
  // q and -q are the same rotation. Flipping b when the dot product is negative selects the
  // shorter arc and keeps c at zero or above.
  if (c < 0.0f) {
    bb = negated(b);
    c = -c;
  }
  // With the threshold at 0.08, c = 0.5 uses the polynomials and c = 0.95 the straight blend. The
  // weights are fitted only up to c = 0.92, so a lower threshold would use them outside that
  // range.
  if (1.0f - c > getSlerpThreshold()) {
    const float wa = slerpWeight(kWeightA, t, c), wb = slerpWeight(kWeightB, t, c);
    *this = kwQuaternionf(wa * a.x + wb * bb.x, wa * a.y + wb * bb.y, wa * a.z + wb * bb.z,
                          wa * a.w + wb * bb.w);
  } else {
    *this = blend(a, bb, t);
  }
}

void kwQuaternionf::lerp(float t, const kwQuaternionf& a, const kwQuaternionf& b) {
  const kwQuaternionf r = blend(a, a.dot(b) < 0.0f ? negated(b) : b, t);
  // The small addend keeps the argument above zero even when the blend is zero.
  const float k = kwReciprocalSqrtRefined(r.dot(r) + kwMathFltMin);
  *this = kwQuaternionf(r.x * k, r.y * k, r.z * k, r.w * k);
}

void kwQuaternionf::fastInterpolation(float t, const kwQuaternionf& a, const kwQuaternionf& b) {
  *this = blend(a, b, t);
}

void kwQuaternionf::transformVector(const kwVec3f& v, kwVec3f& out) const { out = rotate(*this, v); }

void kwQuaternionf::transformVectorScale(const kwVec3f& v, kwVec3f& out) const {
  // rotate scales by the squared length, so dividing by the length leaves one factor: length 2
  // gives 4 / 2 = 2.
  out = rotate(*this, v) * (1.0f / std::sqrt(dot(*this) + kwMathFltMin));
}

void kwQuaternionf::invert(const kwQuaternionf& q) {
  const float inv = 1.0f / q.dot(q);
  *this = kwQuaternionf(-q.x * inv, -q.y * inv, -q.z * inv, q.w * inv);
}

}  // namespace Math
