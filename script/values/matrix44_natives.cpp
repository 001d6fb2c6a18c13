/*
 * Works on the script matrix held in slot 0 of a native call: edits it in place, or reads it and
 * writes to out arguments or the result. A native resolves its slots to pointers, does nothing or
 * answers a default when a needed one is missing, copies inputs that may alias its output, and
 * then runs the arithmetic. Points and vectors are rows multiplied from the left, so translation
 * sits in row 3 and clip w comes from column 3. Euler angles and the rotation and scale parts
 * share one Gram-Schmidt extraction. The table at the end ties script names and parameter lists to
 * the functions, and nothing is kept between calls.
 */
#include "script/values/matrix44_natives.h"

#include <cmath>

#include "math/estimates.h"
#include "math/matrix44.h"
#include "math/plane.h"
#include "math/quaternion.h"
#include "script/values/value_slots.h"

namespace DotNet {

namespace Matrix44Natives {

namespace {

using VectorOps::none;
using namespace ValueSlots;
using Math::kwMatrix44f;
using Math::kwQuaternionf;
using Math::kwVec3f;
using Math::kwVec4f;

// Serves as the smallest usable divisor in transformPoint3, the threshold for a perspective entry
// in isPerspective, and the guard against dividing by nearly nothing in frustumParameters.
constexpr float kTiny = 5e-7f;

// Slot 0 is the script's `this`. A null return covers both a call that hasCall rejects and a slot
// from which matrixIn gets no matrix, so one null test in the callers covers both cases.
kwMatrix44f* self(DotNetMethodCall* call) { return hasCall(call) ? matrixIn(call, 0) : nullptr; }

// Gives decompose a whole matrix to assign when it resets its output, so that the entries it does
// not write afterwards are those of the identity.
kwMatrix44f identity() {
  kwMatrix44f m;
  m.makeIdentity();
  return m;
}

// Also rejects the -1 that the row and column setters use as index when there is no `this`.
bool validIndex(int32_t i) { return i >= 0 && i < 4; }

float toRadians(float a, bool degrees) { return degrees ? a * kDegreesToRadians : a; }

// ---- The rotation and scale of the upper 3x3 ----

struct Extraction {
  // Unit length except where a row of the source has no independent direction left, which gives a
  // row near zero. After extract the three never form a left-handed set: a mirrored source puts
  // its sign into s and the shears.
  kwVec3f u[3];         // rotation rows
  // Positive lengths for an ordinary basis; all three are negative for a mirrored one.
  float s[3];           // sx, sy, sz
  // d01 is the part of row 1 along u[0]; d02 and d12 are the parts of row 2 along u[0] and u[1].
  // The source rows are therefore s[0] u[0], then d01 u[0] + s[1] u[1], then d02 u[0] + d12 u[1] +
  // s[2] u[2].
  float d01, d02, d12;  // shears
};

kwVec3f rowOf(const kwMatrix44f& m, int i) { return kwVec3f(m.m[i][0], m.m[i][1], m.m[i][2]); }
kwVec3f scaled(const kwVec3f& v, float k) { return kwVec3f(v.x * k, v.y * k, v.z * k); }
kwVec3f minus(const kwVec3f& a, const kwVec3f& b) { return kwVec3f(a.x - b.x, a.y - b.y, a.z - b.z); }
// The added kFltMin keeps the length of a zero vector above 0, so extract can take 1 / length
// without a test. A zero row then yields a zero direction and a tiny scale instead of NaN.
float guardedLength(const kwVec3f& v) { return std::sqrt(v.dot(v) + kFltMin); }

// Gram-Schmidt over the rows, after the divide by m33 (when it is neither 1
// nor 0).
Extraction extract(const kwMatrix44f& m) {
  // Works on copies of the rows, so the divide below leaves the caller's matrix alone.
  kwVec3f r[3] = {rowOf(m, 0), rowOf(m, 1), rowOf(m, 2)};
  const float w = m.m[3][3];
  // Entry [3][3] divides everything in a homogeneous matrix: with 2 there, a first row (4, 0, 0)
  // really scales by 2. A 0, as perspective() leaves it, cannot be divided by and the rows are
  // taken as they are; 1 needs no work.
  if (w != 1.0f && w != 0.0f) {
    for (kwVec3f& row : r) row = scaled(row, 1.0f / w);
  }
  Extraction e;
  // Each row loses its parts along the earlier directions before its own length is measured, so
  // the order of the steps is fixed. Rows (2, 0, 0), (1, 3, 0), (0, 0, 4) give s = (2, 3, 4), the
  // identity as directions and d01 = 1, the other shears 0: row 1 leaves (0, 3, 0) once 1 * u[0]
  // is removed.
  e.s[0] = guardedLength(r[0]);
  e.u[0] = scaled(r[0], 1.0f / e.s[0]);
  e.d01 = e.u[0].dot(r[1]);
  const kwVec3f r1 = minus(r[1], scaled(e.u[0], e.d01));
  e.s[1] = guardedLength(r1);
  e.u[1] = scaled(r1, 1.0f / e.s[1]);
  e.d02 = e.u[0].dot(r[2]);
  kwVec3f r2 = minus(r[2], scaled(e.u[0], e.d02));
  // Measured on the row already freed of its u[0] part, not on r[2] itself. This keeps the
  // rounding error left over from the first subtraction out of the final direction.
  e.d12 = e.u[1].dot(r2);
  r2 = minus(r2, scaled(e.u[1], e.d12));
  e.s[2] = guardedLength(r2);
  e.u[2] = scaled(r2, 1.0f / e.s[2]);
  // The triple product is the determinant of the rotation rows, negative for a mirrored basis.
  // Rows (-2, 0, 0), (0, 1, 0), (0, 0, 1) first give s = (2, 1, 1); after the flip u is (1, 0, 0),
  // (0, -1, 0), (0, 0, -1), a half turn about x, with s = (-2, -1, -1), and the products are still
  // the source rows. A degenerate basis with product 0 is left as it is.
  if (e.u[0].dot(Math::kwCross(e.u[1], e.u[2])) < 0.0f) {
    // A mirrored basis: the rotation rows and the whole lower-triangular
    // factor change sign together, which keeps S x R = M.
    for (int i = 0; i < 3; ++i) {
      e.u[i] = scaled(e.u[i], -1.0f);
      e.s[i] = -e.s[i];
    }
    e.d01 = -e.d01;
    e.d02 = -e.d02;
    e.d12 = -e.d12;
  }
  return e;
}

// Euler angles (radians) of the rotation R of m.
void eulerOf(const kwMatrix44f& m, float out[3]) {
  // Reads the angles from the product Rx Ry Rz for row vectors, whose first row is (cos y cos z,
  // cos y sin z, -sin y) and whose third column starts -sin y, sin x cos y, cos x cos y.
  // Extracting first keeps scale and shear of m from bending the angles.
  const Extraction e = extract(m);
  const float v = -e.u[0].z;
  // Rounding can push the sine slightly past 1, where asin would return NaN, so it is clamped to
  // -1..1 first. A NaN fails both comparisons and passes through.
  const float y = std::asin(v >= 1.0f ? 1.0f : (v <= -1.0f ? -1.0f : v));
  // With y at a quarter turn, cos y is a factor of about 0 in every entry the other branch reads,
  // and atan2 of them would be noise. There x and z turn about the same line, so z is fixed at 0
  // and x is read from the first two entries of row 1.
  if (std::fabs(std::cos(y)) <= 1e-6f) {
    out[0] = std::atan2(e.u[1].x, e.u[1].y);
    out[2] = 0.0f;
  } else {
    out[0] = std::atan2(e.u[1].z, e.u[2].z);
    out[2] = std::atan2(e.u[0].y, e.u[0].x);
  }
  out[1] = y;
}

// Touches the upper 3x3 alone. Row 3 and column 3 keep what the output held, and decompose clears
// them itself when a reset is asked for.
void writeRotation(kwMatrix44f& out, const Extraction& e) {
  for (int i = 0; i < 3; ++i) {
    out.m[i][0] = e.u[i].x;
    out.m[i][1] = e.u[i].y;
    out.m[i][2] = e.u[i].z;
  }
}
// Writes the lower-triangular factor: scales on the diagonal, shears below it. The three entries
// above the diagonal are not written, so they are 0 only if the output had 0 there, which the
// reset in decompose ensures.
void writeScale(kwMatrix44f& out, const Extraction& e) {
  out.m[0][0] = e.s[0];
  out.m[1][0] = e.d01;
  out.m[1][1] = e.s[1];
  out.m[2][0] = e.d02;
  out.m[2][1] = e.d12;
  out.m[2][2] = e.s[2];
}

// kFltMin keeps the argument of the reciprocal root above 0, so a zero quaternion comes back as
// zero rather than NaN. The factor is taken from kwReciprocalSqrtRefined; putting 1 / std::sqrt in
// its place could change the last bits of the results.
kwQuaternionf normalised(const kwQuaternionf& q) {
  const float k = Math::kwReciprocalSqrtRefined(q.dot(q) + kFltMin);
  return kwQuaternionf(q.x * k, q.y * k, q.z * k, q.w * k);
}

// ---- Transforms ----

kwVec3f transformVector3(const kwMatrix44f& m, const kwVec3f& v) {
  // Uses the upper 3x3 alone: leaving row 3 out is what makes this a direction transform,
  // unaffected by translation.
  return kwVec3f(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                 v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                 v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}
kwVec3f transformPoint3(const kwMatrix44f& m, const kwVec3f& p) {
  // The point counts as having w = 1, so row 3 is added whole. The fourth sum is the resulting w,
  // which differs from 1 for projections and for matrices with a scaled last entry.
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
  // An exact 1, the usual affine case, skips the divide and returns the sums untouched.
  if (r[3] == 1.0f) return kwVec3f(r[0], r[1], r[2]);
  // A w nearer to 0 than kTiny becomes +kTiny whatever its sign, so the result is large but not a
  // division by 0. Sums (1, 2, 4, 2) give (0.5, 1, 2); with w = 0 the x of 1 becomes about
  // 2,000,000.
  const float w = std::fabs(r[3]) < kTiny ? kTiny : r[3];
  return kwVec3f(r[0] / w, r[1] / w, r[2] / w);
}
kwVec4f transformVector4(const kwMatrix44f& m, const kwVec4f& v) {
  // The input's w is passed through unchanged and has no part in the result, even when it is 1.
  const kwVec3f t = transformVector3(m, kwVec3f(v.x, v.y, v.z));
  return kwVec4f(t.x, t.y, t.z, v.w);
}
kwVec4f transformPoint4(const kwMatrix44f& m, const kwVec4f& p) {
  float r[4];
  // The full product without a divide by w, unlike transformPoint3. The input's w scales the
  // translation row: 1 adds it once, 0 drops it.
  for (int j = 0; j < 4; ++j) r[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + p.w * m.m[3][j];
  return kwVec4f(r[0], r[1], r[2], r[3]);
}

// ---- Projections ----

kwMatrix44f perspective(float l, float r, float b, float t, float n, float f) {
  // Maps view depth -n to -1 and -f to +1 after the divide by w, which the -1 in column 3 makes
  // equal to -z. With n = 1 and f = 3, [2][2] is -2 and [3][2] is -3: z = -1 gives -1 / 1 = -1, z
  // = -3 gives 3 / 3 = 1. The differences r - l, t - b and f - n are divisors and must not be 0.
  // Entries not assigned here are left to the m{} initialiser.
  kwMatrix44f m{};
  m.m[0][0] = 2.0f * n / (r - l);
  m.m[1][1] = 2.0f * n / (t - b);
  m.m[2][0] = (r + l) / (r - l);
  m.m[2][1] = (t + b) / (t - b);
  m.m[2][2] = -(f + n) / (f - n);
  m.m[2][3] = -1.0f;
  m.m[3][2] = -2.0f * f * n / (f - n);
  return m;
}
kwMatrix44f orthographic(float l, float r, float b, float t, float n, float f) {
  // The same depth range as perspective, but w stays 1, so size does not depend on depth. With n =
  // 1 and f = 3, [2][2] is -1 and [3][2] is -2, so z = -1 maps to -1 and z = -3 to 1. Here too r -
  // l, t - b and n - f must not be 0.
  kwMatrix44f m{};
  m.m[0][0] = 2.0f / (r - l);
  m.m[1][1] = 2.0f / (t - b);
  m.m[2][2] = 2.0f / (n - f);
  m.m[3][0] = -(r + l) / (r - l);
  m.m[3][1] = -(t + b) / (t - b);
  m.m[3][2] = (n + f) / (n - f);
  m.m[3][3] = 1.0f;
  return m;
}
kwMatrix44f symmetricPerspective(float fovX, float fovY, float aspect, float n, float f) {
  // A negative fovX means that fovY is the angle given; 0 or more makes fovX decide and overwrites
  // fovY. aspect is width over height: fovX of 90 degrees with aspect 2 gives fovY = 2 atan(0.5),
  // about 53 degrees, hence right = n and top = n / 2. Both angles are in radians here.
  if (fovX >= 0.0f) {
    fovY = 2.0f * std::atan(std::tan(fovX / 2.0f) / aspect);
  } else {
    fovX = 2.0f * std::atan(std::tan(fovY / 2.0f) * aspect);
  }
  const float right = n * std::tan(fovX / 2.0f);
  const float top = n * std::tan(fovY / 2.0f);
  return perspective(-right, right, -top, top, n, f);
}
// The parallel projection onto the plane p.n + o = 0 along s.
kwMatrix44f parallelOnto(const kwVec3f& n, float o, const kwVec3f& s) {
  // Sends p to p - ((p.n + o) / ns) s, with the division left to w: [3][3] is ns, not 1, so
  // callers must divide by w. For n = (0, 1, 0), o = 0, s = (1, 1, 0), the point (0, 2, 0) lands
  // on (-2, 0, 0). A direction s lying in the plane makes ns 0, and no projection exists.
  const float ns = n.dot(s);
  const float nv[3] = {n.x, n.y, n.z};
  const float sv[3] = {s.x, s.y, s.z};
  kwMatrix44f m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m.m[i][j] = (i == j ? ns : 0.0f) - nv[i] * sv[j];
  }
  for (int j = 0; j < 3; ++j) m.m[3][j] = -o * sv[j];
  m.m[3][3] = ns;
  return m;
}
// The projection from the point light onto the plane p.n = o.
kwMatrix44f shadowOnto(const kwVec3f& n, float o, const kwVec3f& light) {
  // With the plane as (n, -o) and the light as (light, 1), a point p maps to pl * p - (p.plane) *
  // light, which needs the divide by w. For the plane y = 0 and a light at (0, 4, 0), pl is 4 and
  // the point (1, 2, 0) gives (4, 0, 0, 2), that is (2, 0, 0). A point on the plane has p.plane =
  // 0 and stays where it is.
  const float p[4] = {n.x, n.y, n.z, -o};
  const float l[4] = {light.x, light.y, light.z, 1.0f};
  const float pl = p[0] * l[0] + p[1] * l[1] + p[2] * l[2] + p[3] * l[3];
  kwMatrix44f m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m.m[i][j] = (i == j ? pl : 0.0f) - p[i] * l[j];
  }
  return m;
}

// ---- The native forms ----

// M = f(M) for a native on `this` alone.
template <class F>
int onSelf(DotNetMethodCall* call, F f) {
  if (kwMatrix44f* m = self(call)) f(*m);
  return none();
}
// With a matrix argument in slot i (copied first: it may be `this`).
template <class F>
int withMatrix(DotNetMethodCall* call, int i, F f) {
  kwMatrix44f* m = self(call);
  const kwMatrix44f* a = m != nullptr ? matrixIn(call, i) : nullptr;
  if (a != nullptr) f(*m, kwMatrix44f(*a));
  return none();
}
template <class F>
int withMatrices(DotNetMethodCall* call, F f) {
  // Both operands are resolved before f runs, so one missing operand leaves `this` as it was. Each
  // is passed as a copy because either, or both, may be `this`, which f overwrites while it still
  // reads them.
  kwMatrix44f* m = self(call);
  const kwMatrix44f* a = m != nullptr ? matrixIn(call, 1) : nullptr;
  const kwMatrix44f* b = m != nullptr ? matrixIn(call, 2) : nullptr;
  if (a != nullptr && b != nullptr) f(*m, kwMatrix44f(*a), kwMatrix44f(*b));
  return none();
}
template <class F>
int withVector(DotNetMethodCall* call, int i, F f) {
  kwMatrix44f* m = self(call);
  const kwVec3f* v = m != nullptr ? vector3In(call, i) : nullptr;
  if (v != nullptr) f(*m, kwVec3f(*v));
  return none();
}
template <class F>
int withVectors(DotNetMethodCall* call, F f) {
  kwMatrix44f* m = self(call);
  const kwVec3f* a = m != nullptr ? vector3In(call, 1) : nullptr;
  const kwVec3f* b = m != nullptr ? vector3In(call, 2) : nullptr;
  if (a != nullptr && b != nullptr) f(*m, kwVec3f(*a), kwVec3f(*b));
  return none();
}
// Answers out floats in slots 1..count: f fills them and says whether it
// did; otherwise they are written back as they were.
template <class F>
int outFloats(DotNetMethodCall* call, int count, F f) {
  // This test comes before everything else because the slots are written back even when `this` is
  // missing, and that needs a valid call.
  if (!hasCall(call)) return none();
  // Six is the largest count in use (frustumParameters), so a caller must not ask for more. f has
  // to fill the first count entries whenever it returns true.
  float values[6] = {};
  const kwMatrix44f* m = self(call);
  if (m != nullptr && f(*m, values)) {
    storeFloats(call, 1, count, values);
  } else {
    storeFloats(call, 1, count, nullptr);
  }
  return none();
}
template <class F>
int value(DotNetMethodCall* call, DotNetData* result, F f) {
  // Answers 0 when there is no matrix, so the script gets a defined float in either case.
  const kwMatrix44f* m = self(call);
  return returnFloat(result, m != nullptr ? f(*m) : 0.0f);
}

// Element access by index; an index outside 0..3 reads 0 and writes nothing.
int setRow4(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwMatrix44f* m = self(call);
  const kwVec4f* v = m != nullptr ? vector4In(call, 2) : nullptr;
  // -1 stands for a missing `this` and fails validIndex, so the test below needs no separate check
  // of m.
  const int32_t i = m != nullptr ? intIn(call, 1) : -1;
  if (v != nullptr && validIndex(i)) m->setRow(i, *v);
  return none();
}
int setRow3(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwMatrix44f* m = self(call);
  const kwVec3f* v = m != nullptr ? vector3In(call, 2) : nullptr;
  const int32_t i = m != nullptr ? intIn(call, 1) : -1;
  if (v != nullptr && validIndex(i)) {
    // Only three entries are written; the row keeps its fourth, unlike in setRow4.
    m->m[i][0] = v->x;
    m->m[i][1] = v->y;
    m->m[i][2] = v->z;
  }
  return none();
}
int setColumn4(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwMatrix44f* m = self(call);
  const kwVec4f* v = m != nullptr ? vector4In(call, 2) : nullptr;
  const int32_t i = m != nullptr ? intIn(call, 1) : -1;
  if (v != nullptr && validIndex(i)) {
    m->m[0][i] = v->x;
    m->m[1][i] = v->y;
    m->m[2][i] = v->z;
    m->m[3][i] = v->w;
  }
  return none();
}
int setColumn3(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwMatrix44f* m = self(call);
  const kwVec3f* v = m != nullptr ? vector3In(call, 2) : nullptr;
  const int32_t i = m != nullptr ? intIn(call, 1) : -1;
  if (v != nullptr && validIndex(i)) {
    // Entry [3][i] keeps its value. For the three-component form that is the translation in
    // columns 0 to 2.
    m->m[0][i] = v->x;
    m->m[1][i] = v->y;
    m->m[2][i] = v->z;
  }
  return none();
}
int getRow4(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwMatrix44f* m = self(call);
  kwVec4f* out = m != nullptr ? vector4Out(call, 2) : nullptr;
  if (out == nullptr) return none();
  const int32_t i = intIn(call, 1);
  *out = validIndex(i) ? m->getRow(i) : kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
  return none();
}
int getRow3(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwMatrix44f* m = self(call);
  kwVec3f* out = m != nullptr ? vector3Out(call, 2) : nullptr;
  if (out == nullptr) return none();
  const int32_t i = intIn(call, 1);
  *out = validIndex(i) ? rowOf(*m, i) : kwVec3f(0.0f, 0.0f, 0.0f);
  return none();
}
int getColumn4(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwMatrix44f* m = self(call);
  kwVec4f* out = m != nullptr ? vector4Out(call, 2) : nullptr;
  if (out == nullptr) return none();
  const int32_t i = intIn(call, 1);
  *out = validIndex(i) ? m->getColumn(i) : kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
  return none();
}
int getColumn3(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwMatrix44f* m = self(call);
  kwVec3f* out = m != nullptr ? vector3Out(call, 2) : nullptr;
  if (out == nullptr) return none();
  const int32_t i = intIn(call, 1);
  *out = validIndex(i) ? kwVec3f(m->m[0][i], m->m[1][i], m->m[2][i]) : kwVec3f(0.0f, 0.0f, 0.0f);
  return none();
}
int setRows(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwMatrix44f* m = self(call);
  if (m == nullptr) return none();
  const kwVec4f* rows[4];
  for (int i = 0; i < 4; ++i) {
    // All four vectors are fetched before the first row is written, so a missing one leaves the
    // whole matrix unchanged rather than half replaced.
    rows[i] = vector4In(call, i + 1);
    if (rows[i] == nullptr) return none();
  }
  for (int i = 0; i < 4; ++i) m->setRow(i, *rows[i]);
  return none();
}

// `this` has to be a matrix but is neither read nor written: the source is slot 1 and the result
// goes to slot 2. The copy and the separate adj let both slots hold the same matrix, since the
// cofactors of one entry read many others.
int adjoint(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwMatrix44f* m = self(call);
  const kwMatrix44f* a = m != nullptr ? matrixIn(call, 1) : nullptr;
  kwMatrix44f* out = m != nullptr ? matrixIn(call, 2) : nullptr;
  if (a == nullptr || out == nullptr) return none();
  const kwMatrix44f source = *a;
  kwMatrix44f adj;
  source.adjoint(source, adj);
  *out = adj;
  return none();
}

// this = R(angle, axis) on the given side.
template <bool Degrees, bool Pre>
int turn(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwMatrix44f* m = self(call);
  const kwVec3f* axis = m != nullptr ? vector3In(call, 2) : nullptr;
  if (axis == nullptr) return none();
  kwMatrix44f r;
  r.makeRotation(toRadians(floatIn(call, 1), Degrees), *axis);
  // multiply writes into m, so the old value has to be read from a copy. Pre hands r over as the
  // first operand and the other form as the second, matching preMultiplyWrapped and
  // postMultiplyWrapped.
  const kwMatrix44f current = *m;
  if (Pre) {
    m->multiply(r, current);
  } else {
    m->multiply(current, r);
  }
  return none();
}
// Degrees tells whether the angle in slot 1 is converted to radians first; Make chooses
// makeRotation over setRotation. The axis in slot 2 is required, and without it `this` is
// unchanged.
template <bool Degrees, bool Make>
int axisRotation(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwMatrix44f* m = self(call);
  const kwVec3f* axis = m != nullptr ? vector3In(call, 2) : nullptr;
  if (axis == nullptr) return none();
  const kwVec3f a = *axis;
  const float angle = toRadians(floatIn(call, 1), Degrees);
  if (Make) {
    m->makeRotation(angle, a);
  } else {
    m->setRotation(angle, a);
  }
  return none();
}
// The same two switches as in axisRotation, for the x, y and z angles in slots 1 to 3. The angles
// are read before `this` is written.
template <bool Degrees, bool Make>
int eulerRotation(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwMatrix44f* m = self(call);
  if (m == nullptr) return none();
  const float x = toRadians(floatIn(call, 1), Degrees), y = toRadians(floatIn(call, 2), Degrees),
              z = toRadians(floatIn(call, 3), Degrees);
  if (Make) {
    m->makeRotation(x, y, z);
  } else {
    m->setRotation(x, y, z);
  }
  return none();
}
template <bool Degrees>
int eulerAngles(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return outFloats(call, 3, [](const kwMatrix44f& m, float* out) {
    eulerOf(m, out);
    if (Degrees) {
      for (int i = 0; i < 3; ++i) out[i] = out[i] * kRadiansToDegrees;
    }
    return true;
  });
}
// (h, p, r) floats in slots 1..3 are the Euler angles (p, r, h).
template <bool Make>
int hprRotation(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwMatrix44f* m = self(call);
  if (m == nullptr) return none();
  // h turns about z, p about x and r about y, which is why the calls below take them as (p, r, h).
  // For (90, 0, 0) that is makeRotation(0, 0, pi / 2). These forms take degrees and have no radian
  // variant.
  const float h = floatIn(call, 1) * kDegreesToRadians, p = floatIn(call, 2) * kDegreesToRadians,
              r = floatIn(call, 3) * kDegreesToRadians;
  if (Make) {
    m->makeRotation(p, r, h);
  } else {
    m->setRotation(p, r, h);
  }
  return none();
}
int hprOut(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Undoes the order used by hprRotation: eulerOf gives (x, y, z), and h is z, p is x, r is y.
  // When y is a quarter turn eulerOf fixes z at 0, so h reads 0 there.
  return outFloats(call, 3, [](const kwMatrix44f& m, float* out) {
    float e[3];
    eulerOf(m, e);
    out[0] = e[2] * kRadiansToDegrees;
    out[1] = e[0] * kRadiansToDegrees;
    out[2] = e[1] * kRadiansToDegrees;
    return true;
  });
}
int hprVectorOut(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwMatrix44f* m = self(call);
  kwVec3f* out = m != nullptr ? vector3Out(call, 1) : nullptr;
  if (out == nullptr) return none();
  float e[3];
  eulerOf(*m, e);
  *out = kwVec3f(e[2] * kRadiansToDegrees, e[0] * kRadiansToDegrees, e[1] * kRadiansToDegrees);
  return none();
}

template <bool Make>
int fromQuaternion(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwMatrix44f* m = self(call);
  const kwQuaternionf* q = m != nullptr ? quaternionIn(call, 1) : nullptr;
  if (q == nullptr) return none();
  // Normalises a copy, so the script's quaternion keeps its length while the matrix is built from
  // the unit one. Make chooses getMatrix, the other form getRotationPart.
  const kwQuaternionf n = normalised(*q);
  if (Make) {
    n.getMatrix(*m);
  } else {
    n.getRotationPart(*m);
  }
  return none();
}
int toQuaternion(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwMatrix44f* m = self(call);
  Quaternion* out = m != nullptr ? exactIn<Quaternion>(call, 1) : nullptr;
  if (out != nullptr) out->_storage.setMatrix(*m);
  return none();
}

// Decomposition into an out matrix, optionally reset first.
enum class Part { kTranslation, kRotation, kScale };
template <Part P, bool WithReset>
int decompose(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwMatrix44f* m = self(call);
  kwMatrix44f* out = m != nullptr ? matrixIn(call, 1) : nullptr;
  if (out == nullptr) return none();
  // The output may be `this`; without the copy a reset would erase the values still to be read.
  const kwMatrix44f source = *m;
  // Slot 2 is read only in the overloads that declare the bool, since the other ones have no
  // argument there.
  const bool reset = WithReset && boolIn(call, 2);
  if constexpr (P == Part::kTranslation) {
    // Without a reset only the first three entries of row 3 change, and the rest of the output
    // stays.
    if (reset) *out = identity();
    out->m[3][0] = source.m[3][0];
    out->m[3][1] = source.m[3][1];
    out->m[3][2] = source.m[3][2];
  } else if constexpr (P == Part::kRotation) {
    writeRotation(*out, extract(source));
    if (reset) {
      // writeRotation has already replaced the whole upper 3x3, so the reset only has to bring
      // column 3 and row 3 to their identity values.
      out->m[0][3] = out->m[1][3] = out->m[2][3] = 0.0f;
      out->setRow(3, kwVec4f(0.0f, 0.0f, 0.0f, 1.0f));
    }
  } else {
    // The reset must come before writeScale, both to clear the entries above the diagonal, which
    // it skips, and because assigning the identity afterwards would undo it.
    if (reset) *out = identity();
    writeScale(*out, extract(source));
  }
  return none();
}

// out = f(in) for a Vector3 or Vector4 pair (out may be in); the array
// forms work on the one vector each object holds.
template <bool Four, class F>
int transformOne(DotNetMethodCall* call, F f) {
  // Both vectors must be present or nothing is written. f takes a copy of the input and returns
  // its result by value, so the output is assigned only after the last read, which is what allows
  // both slots to hold one object.
  const kwMatrix44f* m = self(call);
  if (m == nullptr) return none();
  if constexpr (Four) {
    const kwVec4f* in = vector4In(call, 1);
    kwVec4f* out = vector4Out(call, 2);
    if (in != nullptr && out != nullptr) *out = f(*m, kwVec4f(*in));
  } else {
    const kwVec3f* in = vector3In(call, 1);
    kwVec3f* out = vector3Out(call, 2);
    if (in != nullptr && out != nullptr) *out = f(*m, kwVec3f(*in));
  }
  return none();
}
template <bool Four, class F>
int transformCount(DotNetMethodCall* call, F f) {
  // The count in slot 3 acts as a switch: 1 and 5 both transform the single vector once, while 0
  // or a negative count writes nothing.
  if (!hasCall(call) || intIn(call, 3) <= 0) return none();
  return transformOne<Four>(call, f);
}

int transformBox(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwMatrix44f* m = self(call);
  kwVec3f* lo = m != nullptr ? vector3Out(call, 1) : nullptr;
  kwVec3f* hi = m != nullptr ? vector3Out(call, 2) : nullptr;
  if (lo == nullptr || hi == nullptr) return none();
  // Slots 1 and 2 are input and output at once: they hold the box corners, which are replaced by
  // those of the transformed box. transformAABox works on local copies, and the objects are
  // assigned once it has finished with both.
  kwVec3f a = *lo, b = *hi;
  m->transformAABox(a, b);
  *lo = a;
  *hi = b;
  return none();
}

int isPerspective(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const kwMatrix44f* m = self(call);
  // Entry [2][3] is the share of z in the resulting w. perspective() puts -1 there and
  // orthographic() leaves it at 0, so a value beyond kTiny means that the divide depends on depth.
  // No matrix answers false.
  return returnBool(result, m != nullptr && std::fabs(m->m[2][3]) > kTiny);
}

// Slots 1 to 6 hold left, right, bottom, top, near and far, in the parameter order of perspective
// and orthographic.
template <class F>
int sixFloats(DotNetMethodCall* call, F f) {
  if (kwMatrix44f* m = self(call)) {
    *m = f(floatIn(call, 1), floatIn(call, 2), floatIn(call, 3), floatIn(call, 4), floatIn(call, 5),
           floatIn(call, 6));
  }
  return none();
}
template <bool Degrees>
int fovPerspective(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Slots 1 to 5 are fovX, fovY, aspect, near and far. Converting to radians keeps the sign, so a
  // negative fovX still selects fovY when the angles come in degrees.
  if (kwMatrix44f* m = self(call)) {
    *m = symmetricPerspective(toRadians(floatIn(call, 1), Degrees), toRadians(floatIn(call, 2), Degrees),
                              floatIn(call, 3), floatIn(call, 4), floatIn(call, 5));
  }
  return none();
}
template <bool Shadow>
int planeProjection(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwMatrix44f* m = self(call);
  Math::kwPlane* plane = m != nullptr ? exactIn<Math::kwPlane>(call, 1) : nullptr;
  // The direction of projection for parallelOnto, or the position of the light for shadowOnto. The
  // plane in slot 1 and this vector are both required.
  const kwVec3f* v = m != nullptr ? vector3In(call, 2) : nullptr;
  if (plane == nullptr || v == nullptr) return none();
  *m = Shadow ? shadowOnto(plane->_norm, plane->_offset, *v) : parallelOnto(plane->_norm, plane->_offset, *v);
  return none();
}
template <bool Direction>
int lookAt(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwMatrix44f* m = self(call);
  if (m == nullptr) return none();
  const kwVec3f* eye = vector3In(call, 1);
  const kwVec3f* aim = vector3In(call, 2);
  const kwVec3f* up = vector3In(call, 3);
  // All three vectors are needed; with one missing `this` keeps its old value. Direction only
  // chooses between makeLookAtDirection and makeLookAt, and the arguments go on in the same order.
  if (eye == nullptr || aim == nullptr || up == nullptr) return none();
  if (Direction) {
    m->makeLookAtDirection(*eye, *aim, *up);
  } else {
    m->makeLookAt(*eye, *aim, *up);
  }
  return none();
}
int frustumParameters(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return outFloats(call, 6, [](const kwMatrix44f& m, float* out) {
    const float m22 = m.m[2][2];
    // Each of these three is a divisor below: 1 - m22 for near, 1 + m22 for far and [0][0] for the
    // width. Returning false makes outFloats leave the script's six floats as they were.
    if (std::fabs(1.0f - m22) <= kTiny || std::fabs(1.0f + m22) <= kTiny || std::fabs(m.m[0][0]) <= kTiny) {
      return false;
    }
    // Inverts the depth entries of perspective. For n = 1 and f = 3 they are m22 = -2 and [3][2] =
    // -3, so half is -1.5: near is 1.5 * (-1 / 3 + 1) = 1 and far is -1.5 * (3 / -1 + 1) = 3.
    const float half = 0.5f * m.m[3][2];
    const float n = -half * ((1.0f + m22) / (1.0f - m22) + 1.0f);
    const float f = half * ((1.0f - m22) / (1.0f + m22) + 1.0f);
    // kx is half the width r - l at the near plane, and [2][0] holds the offset of the centre
    // relative to it. With l = -1, r = 3 and n = 1, both [0][0] and [2][0] are 0.5, so kx is 2,
    // left is -2 * 0.5 = -1 and right is 4 - 1 = 3. ky does the same for bottom and top.
    const float kx = n / m.m[0][0];
    const float ky = n / m.m[1][1];
    out[0] = -kx * (1.0f - m.m[2][0]);
    out[1] = 2.0f * kx - kx * (1.0f - m.m[2][0]);
    out[2] = -ky * (1.0f - m.m[2][1]);
    out[3] = 2.0f * ky - ky * (1.0f - m.m[2][1]);
    out[4] = n;
    out[5] = f;
    return true;
  });
}
// The six clip planes, each scaled by the portable reciprocal-square-root
// estimate of its normal's squared length (no refinement).
int frustumPlanes(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwMatrix44f* m = self(call);
  if (m == nullptr) return none();
  // For a row vector p, clip x, y, z and w are the dot products of p with columns 0 to 3. A point
  // is inside when -w <= x <= w and likewise for y and z, so each plane is column 3 plus or minus
  // another column, and its value is positive inside.
  const kwVec4f c0 = m->getColumn(0), c1 = m->getColumn(1), c2 = m->getColumn(2), c3 = m->getColumn(3);
  const auto plane = [](const kwVec4f& a, const kwVec4f& b, float sign) {
    const kwVec4f p(a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z, a.w + sign * b.w);
    // Only the normal's three parts set the factor, but the fourth is scaled too, since otherwise
    // the plane would move. The normals come out only near unit length, as the factor is an
    // estimate.
    const float k = Math::kwPortableReciprocalSqrtEstimate(p.x * p.x + p.y * p.y + p.z * p.z);
    return kwVec4f(p.x * k, p.y * k, p.z * k, p.w * k);
  };
  // The order is left, right, bottom, top, near, far, which fixes the meaning of slots 1 to 6. The
  // near plane is c3 + c2 because perspective and orthographic map near to -1.
  const kwVec4f planes[6] = {plane(c3, c0, 1.0f), plane(c3, c0, -1.0f), plane(c3, c1, 1.0f),
                             plane(c3, c1, -1.0f), plane(c3, c2, 1.0f), plane(c3, c2, -1.0f)};
  for (int i = 0; i < 6; ++i) {
    // Each output is optional: a slot without a vector is skipped and the others are still filled.
    if (kwVec4f* out = vector4Out(call, i + 1)) *out = planes[i];
  }
  return none();
}

// Entry of a native whose body works on `call` and `result`: the member it
// serves, the overload's number in the native's name ("" for the first,
// "1", "2", ... after it: "transposeWrapped1_Internal") and its parameters.
#define KW_MATRIX_NATIVE(member, overload, parameters, ...)                                                     \
  NativeEntry {                                                                                                 \
    member overload "_Internal",                                                                                \
        +[]([[maybe_unused]] DotNetMethodCall* call, DotNetThread*, [[maybe_unused]] DotNetData* result) -> int { \
          __VA_ARGS__                                                                                           \
        },                                                                                                      \
        member, parameters                                                                                      \
  }

using M = kwMatrix44f;
using V = kwVec3f;

// Overloads share a member name and differ in the number before "_Internal" and in the parameter
// list, so the three must agree in each entry. One member can mix kinds: getRotationWrapped
// answers Euler angles or fills a matrix. multiplyWrapped with one matrix puts the argument first,
// as preMultiplyWrapped does. getScaleWrapped into a Vector3 reads the diagonal as it stands,
// while its matrix forms go through extract.
constexpr NativeEntry kMatrix44Entries[] = {
    // Setting, copying and element access.
    KW_MATRIX_NATIVE("setWrapped", "", "Matrix44", return withMatrix(call, 1, [](M& m, const M& a) { m = a; });),
    {"setWrapped1_Internal", &setRows, "setWrapped", "Vector4,Vector4,Vector4,Vector4"},
    {"setRowWrapped_Internal", &setRow4, "setRowWrapped", "int,Vector4"},
    {"setRowWrapped1_Internal", &setRow3, "setRowWrapped", "int,Vector3"},
    {"setColumnWrapped_Internal", &setColumn4, "setColumnWrapped", "int,Vector4"},
    {"setColumnWrapped1_Internal", &setColumn3, "setColumnWrapped", "int,Vector3"},
    {"getRowWrapped_Internal", &getRow4, "getRowWrapped", "int,Vector4"},
    {"getRowWrapped1_Internal", &getRow3, "getRowWrapped", "int,Vector3"},
    {"getColumnWrapped_Internal", &getColumn4, "getColumnWrapped", "int,Vector4"},
    {"getColumnWrapped1_Internal", &getColumn3, "getColumnWrapped", "int,Vector3"},
    KW_MATRIX_NATIVE("rawCopyMatrixWrapped", "", "Matrix44",
                     return withMatrix(call, 1, [](M& m, const M& a) { m = a; });),
    KW_MATRIX_NATIVE("makeIdentityWrapped", "", "", return onSelf(call, [](M& m) { m.makeIdentity(); });),
    KW_MATRIX_NATIVE("transposeWrapped", "", "Matrix44",
                     return withMatrix(call, 1, [](M& m, const M& a) { m.transpose(a); });),
    KW_MATRIX_NATIVE("transposeWrapped", "1", "", return onSelf(call, [](M& m) { m.transpose(); });),
    // Arithmetic.
    KW_MATRIX_NATIVE("multiplyWrapped", "", "Matrix44,Matrix44",
                     return withMatrices(call, [](M& m, const M& a, const M& b) { m.multiply(a, b); });),
    KW_MATRIX_NATIVE("multiplyWrapped", "1", "Matrix44",
                     return withMatrix(call, 1, [](M& m, const M& a) { m.multiply(a, M(m)); });),
    KW_MATRIX_NATIVE("preMultiplyWrapped", "", "Matrix44",
                     return withMatrix(call, 1, [](M& m, const M& a) { m.multiply(a, M(m)); });),
    KW_MATRIX_NATIVE("postMultiplyWrapped", "", "Matrix44",
                     return withMatrix(call, 1, [](M& m, const M& a) { m.multiply(M(m), a); });),
    KW_MATRIX_NATIVE("addWrapped", "", "Matrix44,Matrix44", return withMatrices(call, [](M& m, const M& a, const M& b) {
      // Both operands are copies made by withMatrices, so adding into a matrix that is also an
      // operand reads the old values.
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = a.m[i][j] + b.m[i][j];
    });),
    KW_MATRIX_NATIVE("addWrapped", "1", "Matrix44", return withMatrix(call, 1, [](M& m, const M& a) {
      // a is a copy, so adding a matrix to itself doubles each entry exactly once.
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = m.m[i][j] + a.m[i][j];
    });),
    KW_MATRIX_NATIVE("subtractWrapped", "", "Matrix44,Matrix44",
                     return withMatrices(call, [](M& m, const M& a, const M& b) { m.subtract(a, b); });),
    KW_MATRIX_NATIVE("subtractWrapped", "1", "Matrix44",
                     return withMatrix(call, 1, [](M& m, const M& a) { m.subtract(M(m), a); });),
    KW_MATRIX_NATIVE("divideWrapped", "", "Matrix44,Matrix44",
                     return withMatrices(call, [](M& m, const M& a, const M& b) { m.divide(a, b); });),
    KW_MATRIX_NATIVE("divideWrapped", "1", "Matrix44",
                     return withMatrix(call, 1, [](M& m, const M& a) { m.divide(M(m), a); });),
    {"adjointWrapped_Internal", &adjoint, "adjointWrapped", "Matrix44,Matrix44"},
    KW_MATRIX_NATIVE("determinantWrapped", "", "",
                     return value(call, result, [](const M& m) { return m.determinant(); });),
    KW_MATRIX_NATIVE("determinant3x3Wrapped", "", "",
                     return value(call, result, [](const M& m) { return m.determinant3x3(); });),
    KW_MATRIX_NATIVE("getMaxElementWrapped", "", "",
                     return value(call, result, [](const M& m) { return m.getMaxElement(); });),
    // Translation, scale and shear.
    KW_MATRIX_NATIVE("makeTranslationWrapped", "", "Vector3",
                     return withVector(call, 1, [](M& m, const V& t) { m.makeTranslation(t); });),
    KW_MATRIX_NATIVE("preTranslationWrapped", "", "Vector3",
                     return withVector(call, 1, [](M& m, const V& t) { m.preTranslation(t); });),
    KW_MATRIX_NATIVE("postTranslationWrapped", "", "Vector3",
                     return withVector(call, 1, [](M& m, const V& t) { m.postTranslation(t); });),
    KW_MATRIX_NATIVE("makeScaleWrapped", "", "Vector3",
                     return withVector(call, 1, [](M& m, const V& s) { m.makeScale(s); });),
    KW_MATRIX_NATIVE("makeScaleWrapped", "1", "Vector3,Vector3",
                     return withVectors(call, [](M& m, const V& s, const V& h) { m.makeScale(s, h); });),
    KW_MATRIX_NATIVE("makeScaleWrapped", "2", "float", {
      const float s = floatIn(call, 1);
      return onSelf(call, [s](M& m) { m.makeScale(s); });
    }),
    KW_MATRIX_NATIVE("setScaleWrapped", "", "Vector3",
                     return withVector(call, 1, [](M& m, const V& s) { m.setScale(s); });),
    KW_MATRIX_NATIVE("getScaleWrapped", "", "Vector3", {
      const M* m = self(call);
      V* out = m != nullptr ? vector3Out(call, 1) : nullptr;
      if (out != nullptr) *out = V(m->m[0][0], m->m[1][1], m->m[2][2]);
      return none();
    }),
    KW_MATRIX_NATIVE("setScaleWrapped", "1", "float", {
      const float s = floatIn(call, 1);
      return onSelf(call, [s](M& m) { m.setScale(s); });
    }),
    KW_MATRIX_NATIVE("setScaleWrapped", "2", "Vector3,Vector3",
                     return withVectors(call, [](M& m, const V& s, const V& h) { m.setScale(s, h); });),
    KW_MATRIX_NATIVE("preScaleWrapped", "", "Vector3",
                     return withVector(call, 1, [](M& m, const V& s) { m.preScale(s); });),
    KW_MATRIX_NATIVE("postScaleWrapped", "", "Vector3",
                     return withVector(call, 1, [](M& m, const V& s) { m.postScale(s); });),
    // Rotation.
    KW_MATRIX_NATIVE("makeRotationWrapped", "", "Vector3,Vector3",
                     return withVectors(call, [](M& m, const V& a, const V& b) { m.makeRotation(a, b); });),
    {"makeRotationWrapped1_Internal", &axisRotation<true, true>, "makeRotationWrapped", "float,Vector3"},
    {"makeRotationRadiansWrapped_Internal", &axisRotation<false, true>, "makeRotationRadiansWrapped", "float,Vector3"},
    {"makeRotationWrapped2_Internal", &eulerRotation<true, true>, "makeRotationWrapped", "float,float,float"},
    {"makeRotationRadiansWrapped1_Internal", &eulerRotation<false, true>, "makeRotationRadiansWrapped",
     "float,float,float"},
    {"setRotationWrapped_Internal", &axisRotation<true, false>, "setRotationWrapped", "float,Vector3"},
    {"setRotationRadiansWrapped_Internal", &axisRotation<false, false>, "setRotationRadiansWrapped", "float,Vector3"},
    {"setRotationWrapped1_Internal", &eulerRotation<true, false>, "setRotationWrapped", "float,float,float"},
    {"setRotationRadiansWrapped1_Internal", &eulerRotation<false, false>, "setRotationRadiansWrapped",
     "float,float,float"},
    {"getRotationWrapped_Internal", &eulerAngles<true>, "getRotationWrapped", "float&,float&,float&"},
    {"getRotationRadiansWrapped_Internal", &eulerAngles<false>, "getRotationRadiansWrapped", "float&,float&,float&"},
    {"preRotationWrapped_Internal", &turn<true, true>, "preRotationWrapped", "float,Vector3"},
    {"preRotationRadiansWrapped_Internal", &turn<false, true>, "preRotationRadiansWrapped", "float,Vector3"},
    {"postRotationWrapped_Internal", &turn<true, false>, "postRotationWrapped", "float,Vector3"},
    {"postRotationRadiansWrapped_Internal", &turn<false, false>, "postRotationRadiansWrapped", "float,Vector3"},
    {"makeHPRWrapped_Internal", &hprRotation<true>, "makeHPRWrapped", "float,float,float"},
    KW_MATRIX_NATIVE("makeHPRWrapped", "1", "Vector3", return withVector(call, 1, [](M& m, const V& hpr) {
      // The same order as in hprRotation: the vector holds (h, p, r), and makeRotation wants the
      // angles about x, y and z, which are p, r and h.
      m.makeRotation(hpr.y * kDegreesToRadians, hpr.z * kDegreesToRadians, hpr.x * kDegreesToRadians);
    });),
    {"setHPRWrapped_Internal", &hprRotation<false>, "setHPRWrapped", "float,float,float"},
    {"getHPRWrapped_Internal", &hprOut, "getHPRWrapped", "float&,float&,float&"},
    {"getHPRWrapped1_Internal", &hprVectorOut, "getHPRWrapped", "Vector3"},
    {"makeQuaternionWrapped_Internal", &fromQuaternion<true>, "makeQuaternionWrapped", "Quaternion"},
    {"setQuaternionWrapped_Internal", &fromQuaternion<false>, "setQuaternionWrapped", "Quaternion"},
    {"getQuaternionWrapped_Internal", &toQuaternion, "getQuaternionWrapped", "Quaternion"},
    // Decomposition.
    {"getTranslationWrapped_Internal", &decompose<Part::kTranslation, false>, "getTranslationWrapped", "Matrix44"},
    {"getTranslationWrapped1_Internal", &decompose<Part::kTranslation, true>, "getTranslationWrapped",
     "Matrix44,bool"},
    {"getRotationWrapped1_Internal", &decompose<Part::kRotation, false>, "getRotationWrapped", "Matrix44"},
    {"getRotationWrapped2_Internal", &decompose<Part::kRotation, true>, "getRotationWrapped", "Matrix44,bool"},
    {"getScaleWrapped1_Internal", &decompose<Part::kScale, false>, "getScaleWrapped", "Matrix44"},
    {"getScaleWrapped2_Internal", &decompose<Part::kScale, true>, "getScaleWrapped", "Matrix44,bool"},
    // Transforming (out may be in).
    KW_MATRIX_NATIVE("transformVectorWrapped", "", "Vector3,Vector3",
                     return transformOne<false>(call, &transformVector3);),
    KW_MATRIX_NATIVE("transformPointWrapped", "", "Vector3,Vector3",
                     return transformOne<false>(call, &transformPoint3);),
    KW_MATRIX_NATIVE("transformVectorWrapped", "1", "Vector4,Vector4",
                     return transformOne<true>(call, &transformVector4);),
    KW_MATRIX_NATIVE("transformPointWrapped", "1", "Vector4,Vector4",
                     return transformOne<true>(call, &transformPoint4);),
    KW_MATRIX_NATIVE("transformVectorsWrapped", "", "Vector3,Vector3,int",
                     return transformCount<false>(call, &transformVector3);),
    KW_MATRIX_NATIVE("transformPointsWrapped", "", "Vector3,Vector3,int",
                     return transformCount<false>(call, &transformPoint3);),
    KW_MATRIX_NATIVE("transformVectorsWrapped", "1", "Vector4,Vector4,int",
                     return transformCount<true>(call, &transformVector4);),
    KW_MATRIX_NATIVE("transformPointsWrapped", "1", "Vector4,Vector4,int",
                     return transformCount<true>(call, &transformPoint4);),
    {"transformAABoxWrapped_Internal", &transformBox, "transformAABoxWrapped", "Vector3,Vector3"},
    // Projection, view and frustum.
    {"isPerspectiveProjectionWrapped_Internal", &isPerspective, "isPerspectiveProjectionWrapped", ""},
    {"makeOrthographicProjectionWrapped_Internal", &planeProjection<false>, "makeOrthographicProjectionWrapped",
     "kwPlane,Vector3"},
    KW_MATRIX_NATIVE("makeOrthographicProjectionWrapped", "1", "float,float,float,float,float,float",
                     return sixFloats(call, &orthographic);),
    KW_MATRIX_NATIVE("makePerspectiveProjectionWrapped", "", "float,float,float,float,float,float",
                     return sixFloats(call, &perspective);),
    {"makePerspectiveProjectionWrapped1_Internal", &fovPerspective<true>, "makePerspectiveProjectionWrapped",
     "float,float,float,float,float"},
    {"makePerspectiveProjectionRadiansWrapped_Internal", &fovPerspective<false>,
     "makePerspectiveProjectionRadiansWrapped", "float,float,float,float,float"},
    {"makeShadowMatrixWrapped_Internal", &planeProjection<true>, "makeShadowMatrixWrapped", "kwPlane,Vector3"},
    {"makeLookAtWrapped_Internal", &lookAt<false>, "makeLookAtWrapped", "Vector3,Vector3,Vector3"},
    {"makeLookAtDirectionWrapped_Internal", &lookAt<true>, "makeLookAtDirectionWrapped", "Vector3,Vector3,Vector3"},
    {"getFrustumParametersWrapped_Internal", &frustumParameters, "getFrustumParametersWrapped",
     "float&,float&,float&,float&,float&,float&"},
    {"getFrustumPlanesWrapped_Internal", &frustumPlanes, "getFrustumPlanesWrapped",
     "Vector4,Vector4,Vector4,Vector4,Vector4,Vector4"},
};
// Ties the table to its expected size, so an entry lost or added by accident stops the build. A
// deliberate change has to adjust the number as well.
static_assert(sizeof(kMatrix44Entries) / sizeof(kMatrix44Entries[0]) == 89);

#undef KW_MATRIX_NATIVE

}  // namespace

}  // namespace Matrix44Natives

KW_BINDING_NATIVE_TABLE(kMatrix44Natives, "Matrix44", Matrix44Natives::kMatrix44Entries);

}  // namespace DotNet
