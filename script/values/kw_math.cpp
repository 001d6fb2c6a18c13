/*
 * Implements the native math functions that scripts call through kwMath: integer and float
 * scalars, float classification, tolerance tests, 4x4 matrices and four-lane vectors. Each native
 * reads its arguments from the call's slots, computes with small pure helpers and hands the answer
 * back through the result slot, or writes into a matrix or out argument of the caller. The table
 * at the end ties script names and parameter lists to these functions, and the class registration
 * refers to that table. Nothing is kept between calls. An absent matrix or vector is answered with
 * false, zero, a null object or no write, depending on what the native returns.
 */
#include "script/values/kw_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/object/registration/class_registration.h"
#include "script/bindings/binding_support.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"
#include "script/values/value_slots.h"
#include "script/values/vector_ops.h"

// The class has no fields of its own; what scripts can call comes entirely from the native table
// named here, which is defined at the end of the file.
KW_REGISTER_CLASS(kwMath, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(::DotNet::kKwMathNatives))

namespace DotNet {

// Computes 1/sqrt(s) and drops the low 16 bits, so the estimate is cut toward zero and not
// rounded. For s = 3 the root gives about 0.57735, and the kept bits 0x3F130000 are 0.57421875. An
// s of zero gives infinity, a negative s gives NaN. normalize below builds on this exact coarse
// value, so a more precise result here would change what scripts see.
float kwMathReciprocalSqrtEstimate8(float s) {
  float e = 1.0f / std::sqrt(s);
  uint32_t bits = 0;
  // Copying the bytes is the defined way to reach the bits of a float; reading it through an
  // integer pointer would break the aliasing rules.
  std::memcpy(&bits, &e, sizeof bits);
  // Sign, exponent and the top 7 stored mantissa bits (8 with the implicit
  // one); an infinity keeps its zero mantissa.
  bits &= 0xFFFF0000u;
  std::memcpy(&e, &bits, sizeof e);
  return e;
}

namespace KwMathNatives {

namespace {

using VectorOps::none;
using ValueSlots::matrixIn;
using Lanes = VectorOps::Components<4>;

// The builtin works in constant expressions, where memcpy does not, so the constants below can be
// built from bit patterns.
constexpr float floatOfBits(uint32_t bits) { return __builtin_bit_cast(float, bits); }
constexpr uint32_t bitsOf(float value) { return __builtin_bit_cast(uint32_t, value); }

// Written as bits to pin the exact float whatever way a decimal literal would be rounded. kHalfPi
// is this pattern with the exponent one lower, so it is exactly half of kPi.
constexpr float kPi = floatOfBits(0x40490FDBu);
constexpr float kHalfPi = floatOfBits(0x3FC90FDBu);
constexpr float kDegreesToRadians = floatOfBits(0x3C8EFA35u);
constexpr float kRadiansToDegrees = floatOfBits(0x42652EE1u);
// A span must be larger than this before the interval ratios divide by it. For integers the
// smallest positive span is 1, so there it only turns away empty and reversed ranges.
constexpr float kIntervalThreshold = 1e-6f;
// Absolute, not relative to the size of the operands. From 8 upward neighbouring floats lie about
// 9.5e-7 apart, so there only equal values pass the default test.
constexpr float kTolerance = 5e-7f;
// All exponent bits set with an empty mantissa; any mantissa bit on top of that would make the
// pattern a NaN.
constexpr uint32_t kPositiveInfinity = 0x7F800000u;
constexpr uint32_t kNegativeInfinity = 0xFF800000u;

// ---- Slots ----

int32_t int0(DotNetMethodCall* c) { return argument(c, 0).getInt(); }
// Argument 0 is read through its typed getter, while the later ones are taken as a raw word and
// reinterpreted by intN and floatN. Keep to this split when adding a native.
float float0(DotNetMethodCall* c) { return argument(c, 0).getFloat(); }
int32_t intN(DotNetMethodCall* c, int i) { return static_cast<int32_t>(argument(c, i).getWord()); }
float floatN(DotNetMethodCall* c, int i) { return floatOfBits(argument(c, i).getWord()); }
// For natives that walk their arguments in a loop and so cannot choose between the two ways of
// reading by hand.
float floatAt(DotNetMethodCall* c, int i) { return i == 0 ? float0(c) : floatN(c, i); }

// Yields the same storage as matrixIn with the const removed, so a write through it changes the
// caller's matrix. It can be null just like matrixIn, and each user tests it before writing.
Math::kwMatrix44f* matrixOut(DotNetMethodCall* c, int i) { return const_cast<Math::kwMatrix44f*>(matrixIn(c, i)); }
// Loads as many lanes as V has. On failure it returns false and leaves out as it was, so callers
// must stop there and not compute with the zeros they started from.
template <class V>
bool vectorIn(DotNetMethodCall* c, int i, VectorOps::Components<VectorOps::Traits<V>::kSize>& out) {
  auto* storage = VectorOps::vectorIn<V>(c, i);
  if (storage == nullptr) return false;
  out = VectorOps::load(*storage);
  return true;
}

// Goes through unsigned because signed overflow is undefined in C++, while unsigned arithmetic
// wraps. Subtracting INT32_MIN from 0 this way gives INT32_MIN again.
int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// Truncation toward zero, saturating at the int range; NaN gives 0.
int32_t saturatingTruncate(float v) {
  // Only a NaN differs from itself. It has to be caught first, since it would fail both range
  // tests and reach the cast, which is undefined for it.
  if (v != v) return 0;
  // The bound is 2^31 because INT32_MAX has no exact float; the largest float below it is
  // 2147483520. Casting 2^31 or more to int32_t would be undefined.
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Lane results leave as a Vector4Const with all four lanes, also when the input was a Vector3.
int returnLanes(DotNetData* result, const Lanes& lanes) {
  return VectorOps::returnFresh(result, VectorOps::fresh<Vector4Const>(lanes));
}
// The answer of natives that return a vector when a matrix or vector argument is absent.
int returnNull(DotNetData* result) { return returnObject(result, nullptr); }
// Gives all natives the one signature the table needs, with the names call and result that the
// bodies rely on. It also works behind a template header. Both macros are undefined after the last
// native.
#define KW_NATIVE(name) int name(DotNetMethodCall* call, DotNetThread*, DotNetData* result)
// For natives that answer through their arguments and return none(); it keeps the untouched result
// parameter from raising an unused warning.
#define KW_UNUSED_RESULT (void)result

// ---- Constants and integers ----

KW_NATIVE(getPI) { (void)call; return returnFloat(result, kPi); }
KW_NATIVE(getHalfPI) { (void)call; return returnFloat(result, kHalfPi); }
// The negation wraps, so the absolute value of INT32_MIN is INT32_MIN itself and stays negative.
KW_NATIVE(absInt) {
  const int32_t v = int0(call);
  return returnInt(result, v < 0 ? wrapSub(0, v) : v);
}
// Zero counts as positive: the answer is -1 or 1, never 0. signFloat follows the same rule, and
// there a NaN also gives 1.
KW_NATIVE(signInt) { return returnInt(result, int0(call) < 0 ? -1 : 1); }
// The lower bound is tested first, which decides the answer when the bounds are reversed: with lo
// = 10 and hi = 0, a 5 gives 10 while a 12 gives 0.
KW_NATIVE(clampInt) {
  const int32_t v = int0(call), lo = intN(call, 1), hi = intN(call, 2);
  if (v < lo) return returnInt(result, lo);
  if (hi < v) return returnInt(result, hi);
  return returnInt(result, v);
}
// The ratio is not limited to 0..1: 15 in the range 0 to 10 gives 1.5. An empty or reversed range
// gives 0, and so does one wider than INT32_MAX, because its span wraps to a negative number.
KW_NATIVE(intervalRatioInt) {
  const int32_t v = int0(call), lo = intN(call, 1), hi = intN(call, 2);
  const float d = static_cast<float>(wrapSub(hi, lo));
  return returnFloat(result, d > kIntervalThreshold ? static_cast<float>(wrapSub(v, lo)) / d : 0.0f);
}
// The half added before truncating takes the sign of v x inR x outR (v
// itself, not v - inLo).
KW_NATIVE(mapRangeInt) {
  // Scales in float and rounds by adding a half before truncating. Mapping 3 from 0..4 to 0..10
  // gives t = 7.5, then 8. Mapping it to 10..0 gives t = -7.5 with a half of -0.5, so -8, and 10 -
  // 8 = 2. Values outside the input range are extrapolated, not clamped.
  const int32_t v = int0(call), inLo = intN(call, 1), inHi = intN(call, 2), outLo = intN(call, 3),
                outHi = intN(call, 4);
  const float inR = static_cast<float>(wrapSub(inHi, inLo));
  const float outR = static_cast<float>(wrapSub(outHi, outLo));
  // With an empty input range this is infinite or NaN. If v equals inLo or the output range is
  // empty too, t is NaN, which truncates to 0 and leaves outLo; otherwise t is infinite and
  // saturates before the wrapping add.
  const float ratio = outR / inR;
  const float t = static_cast<float>(wrapSub(v, inLo)) * ratio;
  const float rounding = static_cast<float>(v) * inR * outR >= 0.0f ? 0.5f : -0.5f;
  return returnInt(result, wrapAdd(outLo, saturatingTruncate(t + rounding)));
}
// Only the low 8 bits of the count count; 32 to 255 fill with the sign.
KW_NATIVE(rightShift) {
  const int32_t v = int0(call);
  // The mask also takes care of negative counts: -1 becomes 255 and fills with the sign, while 256
  // becomes 0 and leaves the value unchanged.
  const uint32_t n = static_cast<uint32_t>(intN(call, 1)) & 0xFFu;
  // Shifting a 32-bit value by 32 or more is undefined in C++, so these counts are answered
  // without a shift.
  if (n >= 32) return returnInt(result, v < 0 ? -1 : 0);
  return returnInt(result, v >> n);
}
KW_NATIVE(platformColorFormat) { (void)call; return returnInt(result, 1); }

// ---- Float scalars ----

KW_NATIVE(signFloat) { return returnFloat(result, float0(call) < 0.0f ? -1.0f : 1.0f); }
// A NaN value fails both comparisons and comes back unchanged, and a NaN bound is never applied.
KW_NATIVE(clampFloat) {
  const float v = float0(call), lo = floatN(call, 1), hi = floatN(call, 2);
  if (v < lo) return returnFloat(result, lo);
  if (v > hi) return returnFloat(result, hi);
  return returnFloat(result, v);
}
// Not clamped, like the integer form. A NaN span fails the comparison and gives 0, the same as an
// empty or reversed range.
KW_NATIVE(intervalRatioFloat) {
  const float v = float0(call), lo = floatN(call, 1), hi = floatN(call, 2);
  const float d = hi - lo;
  return returnFloat(result, d > kIntervalThreshold ? (v - lo) / d : 0.0f);
}
// The chosen operand as its slot holds it (a NaN keeps its bits).
KW_NATIVE(fsel) { return returnFloat(result, floatN(call, float0(call) >= 0.0f ? 1 : 2)); }
// Linear and unclamped: 3 from 0..4 to 10..20 is 10 + 3 * 2.5 = 17.5. Equal input bounds divide by
// zero, so the result is then infinite or NaN and not outLo.
KW_NATIVE(mapRangeFloat) {
  const float v = float0(call), inLo = floatN(call, 1), inHi = floatN(call, 2), outLo = floatN(call, 3),
              outHi = floatN(call, 4);
  return returnFloat(result, outLo + (v - inLo) * ((outHi - outLo) / (inHi - inLo)));
}
KW_NATIVE(degreesToRadians) { return returnFloat(result, float0(call) * kDegreesToRadians); }
KW_NATIVE(radiansToDegrees) { return returnFloat(result, float0(call) * kRadiansToDegrees); }
KW_NATIVE(cosFloat) { return returnFloat(result, std::cos(float0(call))); }
KW_NATIVE(sinFloat) { return returnFloat(result, std::sin(float0(call))); }
KW_NATIVE(tanFloat) { return returnFloat(result, std::tan(float0(call))); }
KW_NATIVE(atanFloat) { return returnFloat(result, std::atan(float0(call))); }
// A slot that holds its value itself (no out argument) is left alone.
void storeOut(DotNetMethodCall* call, int i, float value) {
  // The lowest bit of the representation is masked off and has no say in this test.
  if ((argument(call, i).getRepresentation() & 0xFEu) == 0) return;
  DotNetData data;
  // The value travels in a temporary DotNetData, which is released only after the store has read
  // it.
  data.setFloat(value);
  argument(call, i).storeIndirect(data);
  data.release();
}
KW_NATIVE(sinCosFloat) {
  KW_UNUSED_RESULT;
  // The angle is read once before anything is stored, so an out argument that refers to the
  // angle's own variable cannot disturb the cosine. Sine goes to argument 1 and cosine to argument
  // 2.
  const float angle = float0(call);
  storeOut(call, 1, std::sin(angle));
  storeOut(call, 2, std::cos(angle));
  return none();
}
// Clamped into [-1, 1] first; a NaN becomes -1.
float unitClamp(float v) {
  // The operand order matters: a NaN fails the comparison and so takes the -1 branch. Written as v
  // < -1 ? -1 : v, the NaN would pass through.
  float c = v > -1.0f ? v : -1.0f;
  return c < 1.0f ? c : 1.0f;
}
// Without the clamp a value such as 1.0000001, left by rounding, would give NaN; here it gives the
// arc sine of 1. A NaN argument gives the arc sine of -1.
KW_NATIVE(asinFloat) { return returnFloat(result, std::asin(unitClamp(float0(call)))); }
KW_NATIVE(acosFloat) { return returnFloat(result, std::acos(unitClamp(float0(call)))); }
// Argument 0 is y and argument 1 is x, the order of std::atan2.
KW_NATIVE(atan2Float) { return returnFloat(result, std::atan2(float0(call), floatN(call, 1))); }
KW_NATIVE(sqrtFloat) { return returnFloat(result, std::sqrt(float0(call))); }
KW_NATIVE(logFloat) { return returnFloat(result, std::log(float0(call))); }
KW_NATIVE(expFloat) { return returnFloat(result, std::exp(float0(call))); }
KW_NATIVE(powFloat) { return returnFloat(result, std::pow(float0(call), floatN(call, 1))); }
// Multiplies by a power of two: 3 with exponent 4 gives 48. The second argument is an integer
// slot, unlike that of powFloat.
KW_NATIVE(ldexpFloat) { return returnFloat(result, std::ldexp(float0(call), intN(call, 1))); }
// The remainder takes the sign of the dividend: -5.5 and 2 give -1.5. The table exposes it as
// ModfWrapped, yet it is the two-operand remainder and not a split into whole and fractional
// parts.
KW_NATIVE(fmodFloat) { return returnFloat(result, std::fmod(float0(call), floatN(call, 1))); }
// Clears the sign bit only, so -0 becomes +0 and a NaN stays a NaN.
KW_NATIVE(absFloat) { return returnFloat(result, floatOfBits(bitsOf(float0(call)) & 0x7FFFFFFFu)); }
KW_NATIVE(floorFloat) { return returnFloat(result, std::floor(float0(call))); }
KW_NATIVE(ceilFloat) { return returnFloat(result, std::ceil(float0(call))); }
// Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
KW_NATIVE(roundFloat) { return returnFloat(result, std::floor(float0(call) + 0.5f)); }
// Measured from the floor, so negative input gives a positive fraction: -1.25 - (-2) = 0.75. An
// infinity gives NaN, as infinity minus infinity.
KW_NATIVE(fracFloat) {
  const float v = float0(call);
  return returnFloat(result, v - std::floor(v));
}

// ---- Classification and tolerance ----

uint32_t bits0(DotNetMethodCall* call) { return bitsOf(float0(call)); }
// Looks at the sign bit and not at the value, so -0 counts as negative and +0 as positive, and a
// NaN is sorted by its sign bit too.
KW_NATIVE(isNegative) { return returnBool(result, (bits0(call) >> 31) != 0); }
KW_NATIVE(isPositive) { return returnBool(result, (bits0(call) >> 31) == 0); }
// With the sign masked off, anything above the pattern of infinity has a full exponent and a
// non-empty mantissa, which is what a NaN is.
KW_NATIVE(isNaN) { return returnBool(result, (bits0(call) & 0x7FFFFFFFu) > 0x7F800000u); }
// A full exponent of 0xFF belongs to infinities and NaNs alone.
KW_NATIVE(isFinite) { return returnBool(result, ((bits0(call) >> 23) & 0xFFu) != 0xFFu); }
// The shift drops the sign, so 0x7F800000 and 0xFF800000 both become 0xFF000000 and one comparison
// covers both infinities.
KW_NATIVE(isInfinity) { return returnBool(result, (bits0(call) << 1) == 0xFF000000u); }
KW_NATIVE(isPositiveInfinity) { return returnBool(result, bits0(call) == kPositiveInfinity); }
KW_NATIVE(isNegativeInfinity) { return returnBool(result, bits0(call) == kNegativeInfinity); }
KW_NATIVE(getInfinity) { (void)call; return returnFloat(result, floatOfBits(kPositiveInfinity)); }
KW_NATIVE(getInfinitySigned) {
  return returnFloat(result, floatOfBits(argument(call, 0).getBool() ? kPositiveInfinity : kNegativeInfinity));
}

// A NaN on either side fails the test.
bool within(float difference, float tolerance) { return std::fabs(difference) <= tolerance; }
// Two infinities of the same sign do not pass, because their difference is NaN.
KW_NATIVE(almostEqual) { return returnBool(result, within(float0(call) - floatN(call, 1), kTolerance)); }
// The limit itself still passes, so a tolerance of 0 asks for equal values; a negative one lets
// nothing pass.
KW_NATIVE(almostEqualTolerance) {
  return returnBool(result, within(float0(call) - floatN(call, 1), floatN(call, 2)));
}
KW_NATIVE(almostZero) { return returnBool(result, within(float0(call), kTolerance)); }
KW_NATIVE(almostZeroTolerance) { return returnBool(result, within(float0(call), floatN(call, 1))); }

// Serves two script overloads. Argument 2 is read only in the form with a tolerance, since the
// other overload has no such argument. An absent matrix answers false, even when both are absent.
template <bool WithTolerance>
KW_NATIVE(almostEqualMatrix) {
  const Math::kwMatrix44f* a = matrixIn(call, 0);
  const Math::kwMatrix44f* b = matrixIn(call, 1);
  if (a == nullptr || b == nullptr) return returnBool(result, false);
  const float tolerance = WithTolerance ? floatN(call, 2) : kTolerance;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (!within(a->m[i][j] - b->m[i][j], tolerance)) return returnBool(result, false);
    }
  }
  return returnBool(result, true);
}
// Each lane is tested by itself; this is not a distance. Lanes that differ by 0.9 in x and in y
// pass a tolerance of 1, although the points lie about 1.27 apart.
template <class V, bool WithTolerance>
KW_NATIVE(almostEqualVector) {
  VectorOps::Components<VectorOps::Traits<V>::kSize> a{}, b{};
  if (!vectorIn<V>(call, 0, a) || !vectorIn<V>(call, 1, b)) return returnBool(result, false);
  const float tolerance = WithTolerance ? floatN(call, 2) : kTolerance;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!within(a[i] - b[i], tolerance)) return returnBool(result, false);
  }
  return returnBool(result, true);
}
// False if a single lane is infinite or NaN, and also when there is no vector.
KW_NATIVE(isFiniteVector) {
  VectorOps::Components<3> v{};
  if (!vectorIn<Vector3>(call, 0, v)) return returnBool(result, false);
  for (float x : v) {
    if (((bitsOf(x) >> 23) & 0xFFu) == 0xFFu) return returnBool(result, false);
  }
  return returnBool(result, true);
}

// ---- Matrices and 3-vectors ----

KW_NATIVE(det3x3) {
  // The nine arguments arrive row by row. The determinant is expanded along the first column, with
  // m00, m10 and m20 as factors: a diagonal of 2, 3, 4 gives 24.
  float m[9];
  for (int i = 0; i < 9; ++i) m[i] = floatAt(call, i);
  const float m00 = m[0], m01 = m[1], m02 = m[2], m10 = m[3], m11 = m[4], m12 = m[5], m20 = m[6], m21 = m[7],
              m22 = m[8];
  return returnFloat(result,
                     (m00 * (m11 * m22 - m12 * m21) - m10 * (m01 * m22 - m02 * m21)) + m20 * (m01 * m12 - m02 * m11));
}
// dst(i, j) = cofactor (i, j) of src's upper 3x3; the rest of dst stays.
KW_NATIVE(adjointTranspose3x3) {
  KW_UNUSED_RESULT;
  const Math::kwMatrix44f* src = matrixIn(call, 0);
  Math::kwMatrix44f* dst = matrixOut(call, 1);
  if (src == nullptr || dst == nullptr) return none();
  const auto& s = src->m;
  // Collected here first and copied afterwards, so that src and dst may be the same matrix.
  float c[3][3];
  for (int i = 0; i < 3; ++i) {
    // Taking the next two indices cyclically builds the alternating sign into the difference
    // below, so no separate factor of -1 is needed. For i = 0, j = 1 it is s12 * s20 - s10 * s22,
    // already the signed cofactor. A diagonal of 2, 3, 4 gives 12, 8, 6.
    const int r0 = (i + 1) % 3, r1 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int k0 = (j + 1) % 3, k1 = (j + 2) % 3;
      c[i][j] = s[r0][k0] * s[r1][k1] - s[r0][k1] * s[r1][k0];
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) dst->m[i][j] = c[i][j];
  }
  return none();
}

// Rows are the unit of work here: vectors are multiplied from the left, so a transform is a
// weighted sum of matrix rows and row 3 holds the translation.
Lanes row(const Math::kwMatrix44f& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}; }
// acc + k x r, lane by lane.
Lanes addScaled(const Lanes& acc, float k, const Lanes& r) {
  Lanes out{};
  for (int i = 0; i < 4; ++i) out[i] = acc[i] + k * r[i];
  return out;
}
Lanes scaled(float k, const Lanes& r) {
  Lanes out{};
  for (int i = 0; i < 4; ++i) out[i] = k * r[i];
  return out;
}
// ((c0 row0 + c1 row1) + c2 row2) + c3 row3.
Lanes combine(const Math::kwMatrix44f& m, float c0, float c1, float c2, float c3) {
  // The nesting fixes the order of the additions, and with it the rounding of the result.
  return addScaled(addScaled(addScaled(scaled(c0, row(m, 0)), c1, row(m, 1)), c2, row(m, 2)), c3, row(m, 3));
}
// row3 + c0 row0 + c1 row1 + c2 row2.
Lanes combineFromRow3(const Math::kwMatrix44f& m, float c0, float c1, float c2) {
  // Takes the fourth weight as 1 and starts from row 3. combine with a weight of 1 adds that row
  // last, so the two can differ in the final bits and are not interchangeable.
  return addScaled(addScaled(addScaled(row(m, 3), c0, row(m, 0)), c1, row(m, 1)), c2, row(m, 2));
}
// Leaves row 3 out, so a direction is rotated and scaled but not moved.
Lanes combine3(const Math::kwMatrix44f& m, float c0, float c1, float c2) {
  return addScaled(addScaled(scaled(c0, row(m, 0)), c1, row(m, 1)), c2, row(m, 2));
}

// The kinds differ in how they treat w. With a matrix that only moves x by 10 and the input (1, 2,
// 3, 5), kPoint4 gives (51, 2, 3, 5), kPointW1 ignores the 5 and gives (11, 2, 3, 1), and kVector4
// gives (1, 2, 3, 5). kPoint3 and kVector3 do the same as the last two on a Vector3, but w comes
// from the matrix.
enum class Transform { kPoint4, kPointW1, kPoint3, kVector3, kVector4 };

// The kind is a template argument, so each table row gets its own function with only its branch
// compiled in. The matrix is argument 0 and the vector argument 1; if either is absent the answer
// is a null object.
template <Transform T>
KW_NATIVE(transform) {
  const Math::kwMatrix44f* m = matrixIn(call, 0);
  if (m == nullptr) return returnNull(result);
  if constexpr (T == Transform::kPoint3 || T == Transform::kVector3) {
    VectorOps::Components<3> v{};
    if (!vectorIn<Vector3>(call, 1, v)) return returnNull(result);
    return returnLanes(result, T == Transform::kPoint3 ? combineFromRow3(*m, v[0], v[1], v[2])
                                                       : combine3(*m, v[0], v[1], v[2]));
  } else {
    Lanes v{};
    if (!vectorIn<Vector4>(call, 1, v)) return returnNull(result);
    if constexpr (T == Transform::kPoint4) return returnLanes(result, combine(*m, v[0], v[1], v[2], v[3]));
    if constexpr (T == Transform::kPointW1) return returnLanes(result, combineFromRow3(*m, v[0], v[1], v[2]));
    // The w computed from the matrix is replaced by the input's own, so the fourth column has no
    // influence on the result.
    Lanes r = combine3(*m, v[0], v[1], v[2]);
    r[3] = v[3];
    return returnLanes(result, r);
  }
}

// Row i of the product is row i of a sent through b. For row vectors the product therefore applies
// a first and then b. It returns a new matrix, which lets callers assign it over one of the
// operands.
Math::kwMatrix44f product(const Math::kwMatrix44f& a, const Math::kwMatrix44f& b) {
  Math::kwMatrix44f out = a;
  for (int i = 0; i < 4; ++i) {
    const Lanes r = combine(b, a.m[i][0], a.m[i][1], a.m[i][2], a.m[i][3]);
    for (int j = 0; j < 4; ++j) out.m[i][j] = r[j];
  }
  return out;
}
// out = a x b; both read whole before out is written.
KW_NATIVE(multiply) {
  KW_UNUSED_RESULT;
  Math::kwMatrix44f* out = matrixOut(call, 0);
  const Math::kwMatrix44f* a = matrixIn(call, 1);
  const Math::kwMatrix44f* b = matrixIn(call, 2);
  // All three must be present; otherwise out keeps its old content and the script gets no sign of
  // it.
  if (out != nullptr && a != nullptr && b != nullptr) *out = product(*a, *b);
  return none();
}
// m = a x m.
KW_NATIVE(preMultiply) {
  KW_UNUSED_RESULT;
  Math::kwMatrix44f* m = matrixOut(call, 0);
  const Math::kwMatrix44f* a = matrixIn(call, 1);
  // The old m is the right-hand operand, so a takes effect before it. Swapping the operands would
  // give a different transform.
  if (m != nullptr && a != nullptr) *m = product(*a, *m);
  return none();
}
// Returns a copy instead of swapping in place, which is what lets the natives below assign the
// result over their own input.
Math::kwMatrix44f transposed(const Math::kwMatrix44f& in) {
  Math::kwMatrix44f out = in;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out.m[i][j] = in.m[j][i];
  }
  return out;
}
KW_NATIVE(transposeInto) {
  KW_UNUSED_RESULT;
  Math::kwMatrix44f* out = matrixOut(call, 0);
  const Math::kwMatrix44f* in = matrixIn(call, 1);
  if (out != nullptr && in != nullptr) *out = transposed(*in);
  return none();
}
KW_NATIVE(transposeInPlace) {
  KW_UNUSED_RESULT;
  Math::kwMatrix44f* m = matrixOut(call, 0);
  if (m != nullptr) *m = transposed(*m);
  return none();
}
// An absent vector gives 0, which a script cannot tell from perpendicular vectors.
KW_NATIVE(dot) {
  VectorOps::Components<3> a{}, b{};
  if (!vectorIn<Vector3>(call, 0, a) || !vectorIn<Vector3>(call, 1, b)) return returnFloat(result, 0.0f);
  return returnFloat(result, (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]);
}

// ---- Four lanes ----

enum class Compare { kEqual, kLess, kLessEqual, kGreater, kGreaterEqual };
// The comparison is fixed at compile time. A NaN on either side makes all five false, so kLess
// being false does not imply kGreaterEqual.
template <Compare C>
bool holds(float a, float b) {
  switch (C) {
    case Compare::kEqual: return a == b;
    case Compare::kLess: return a < b;
    case Compare::kLessEqual: return a <= b;
    case Compare::kGreater: return a > b;
    case Compare::kGreaterEqual: return a >= b;
  }
  return false;
}
// Reads arguments 0 and 1. When it returns false, a may already be loaded, so neither output
// should be used.
bool twoVectors(DotNetMethodCall* call, Lanes& a, Lanes& b) {
  return vectorIn<Vector4>(call, 0, a) && vectorIn<Vector4>(call, 1, b);
}
// Counts the lanes that hold and asks for all four or for at least one. With a = (1, 2, 3, NaN)
// and b = (5, 5, 5, 5), kLess counts 3: the any form is true, the all form false. An absent vector
// is false in both forms.
template <Compare C, bool All>
KW_NATIVE(compareLanes) {
  Lanes a{}, b{};
  if (!twoVectors(call, a, b)) return returnBool(result, false);
  int count = 0;
  for (int i = 0; i < 4; ++i) count += holds<C>(a[i], b[i]) ? 1 : 0;
  return returnBool(result, All ? count == 4 : count > 0);
}
// Builds a bit mask per lane: all ones where the comparison holds, all zeros elsewhere. Seen as a
// float, all ones is a NaN, so the mask is meant for bitwise use as in vectorSelect and cannot be
// tested with ==.
template <Compare C>
KW_NATIVE(vectorCompare) {
  Lanes a{}, b{};
  if (!twoVectors(call, a, b)) return returnNull(result);
  Lanes mask{};
  for (int i = 0; i < 4; ++i) mask[i] = floatOfBits(holds<C>(a[i], b[i]) ? 0xFFFFFFFFu : 0u);
  return returnLanes(result, mask);
}
// NaN in either lane gives NaN; +0 is above -0.
float laneMax(float a, float b) {
  // The NaN is handed on as it came; if both lanes are NaN, the one from a wins.
  if (a != a) return a;
  if (b != b) return b;
  // +0 and -0 compare equal, so the sign bit has to decide between them. For other equal values
  // either operand will do.
  if (a == b) return (bitsOf(a) >> 31) == 0 ? a : b;
  return a > b ? a : b;
}
// The mirror of laneMax: a NaN still wins, but of two zeros -0 is the smaller.
float laneMin(float a, float b) {
  if (a != a) return a;
  if (b != b) return b;
  if (a == b) return (bitsOf(a) >> 31) != 0 ? a : b;
  return a < b ? a : b;
}
template <bool Max>
KW_NATIVE(vectorMaxMin) {
  Lanes a{}, b{};
  if (!twoVectors(call, a, b)) return returnNull(result);
  Lanes r{};
  for (int i = 0; i < 4; ++i) r[i] = Max ? laneMax(a[i], b[i]) : laneMin(a[i], b[i]);
  return returnLanes(result, r);
}
// Picks bit by bit: a set mask bit takes b, a clear one takes a. With a mask from vectorCompare, a
// lane comes from b where the comparison held. A mask lane of 1.0 is not all ones and would mix
// the bits of both.
KW_NATIVE(vectorSelect) {
  Lanes a{}, b{}, mask{};
  if (!twoVectors(call, a, b) || !vectorIn<Vector4>(call, 2, mask)) return returnNull(result);
  Lanes r{};
  for (int i = 0; i < 4; ++i) {
    const uint32_t m = bitsOf(mask[i]);
    r[i] = floatOfBits((bitsOf(a[i]) & ~m) | (bitsOf(b[i]) & m));
  }
  return returnLanes(result, r);
}
// Here true picks the first vector, while a full mask in vectorSelect picks the second. Both
// vectors must be present, even the one not chosen.
KW_NATIVE(vectorSelectBool) {
  Lanes a{}, b{};
  if (!twoVectors(call, a, b)) return returnNull(result);
  return returnLanes(result, argument(call, 2).getBool() ? a : b);
}
template <int Lane>
KW_NATIVE(splat) {
  Lanes v{};
  if (!vectorIn<Vector4>(call, 0, v)) return returnNull(result);
  return returnLanes(result, Lanes{v[Lane], v[Lane], v[Lane], v[Lane]});
}
// The length comes from x, y and z alone, but all four lanes are scaled, so a plane's w stays in
// step with its normal. The table uses the plain form for planes and the refined form for
// 3-vectors. A zero xyz makes the estimate infinite and x, y and z NaN.
template <bool Refined>
KW_NATIVE(normalize) {
  Lanes v{};
  if (!vectorIn<Vector4>(call, 0, v)) return returnNull(result);
  const float s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  float e = kwMathReciprocalSqrtEstimate8(s);
  // One Newton step toward 1/sqrt(s). For (3, 4, 0, w), s is 25 and the estimate 0.19921875; the
  // step brings it to about 0.199995, against the exact 0.2.
  if (Refined) e = e * (3.0f - s * (e * e)) / 2.0f;
  return returnLanes(result, scaled(e, v));
}
// Limits each lane to 0..1: (-0.5, 0.25, 2, NaN) gives (0, 0.25, 1, NaN). A -0 comes out as +0,
// because laneMax prefers the positive zero.
KW_NATIVE(saturate) {
  Lanes v{};
  if (!vectorIn<Vector4>(call, 0, v)) return returnNull(result);
  // The lane minimum with 1, then the lane maximum with 0: a NaN stays NaN.
  for (float& x : v) x = laneMax(laneMin(x, 1.0f), 0.0f);
  return returnLanes(result, v);
}

#undef KW_NATIVE
#undef KW_UNUSED_RESULT

constexpr const char* kMatrixPair = "Matrix44,Matrix44";

// Each row holds the internal name, the function, the public name and its parameter types.
// Overloads share a public name and differ in the types, which must match the slots the function
// reads. The compiler cannot catch a mix-up, since all functions have one signature. The digits in
// internal names follow no common rule: Clamp1 is the float form, but MapRangeWrapped1 is the
// integer one.
constexpr NativeEntry kEntries[] = {
    {"get_PI_Internal", &getPI, "get_PI", ""},
    {"get_HalfPI_Internal", &getHalfPI, "get_HalfPI", ""},
    {"Abs_Internal", &absInt, "Abs", "int"},
    {"Sign_Internal", &signInt, "Sign", "int"},
    {"Clamp_Internal", &clampInt, "Clamp", "int,int,int"},
    {"GetIntervalRatio_Internal", &intervalRatioInt, "GetIntervalRatio", "int,int,int"},
    {"MapRangeWrapped1_Internal", &mapRangeInt, "MapRangeWrapped", "int,int,int,int,int"},
    {"RightShiftWrapped_Internal", &rightShift, "RightShiftWrapped", "int,int"},
    {"getPlatformColorFormatWrapped_Internal", &platformColorFormat, "getPlatformColorFormatWrapped", ""},
    {"Sign1_Internal", &signFloat, "Sign", "float"},
    {"Clamp1_Internal", &clampFloat, "Clamp", "float,float,float"},
    {"GetIntervalRatio1_Internal", &intervalRatioFloat, "GetIntervalRatio", "float,float,float"},
    {"FselWrapped_Internal", &fsel, "FselWrapped", "float,float,float"},
    {"MapRangeWrapped_Internal", &mapRangeFloat, "MapRangeWrapped", "float,float,float,float,float"},
    {"DegreesToRadiansfWrapped_Internal", &degreesToRadians, "DegreesToRadiansfWrapped", "float"},
    {"RadiansToDegreesfWrapped_Internal", &radiansToDegrees, "RadiansToDegreesfWrapped", "float"},
    {"CosfWrapped_Internal", &cosFloat, "CosfWrapped", "float"},
    {"SinfWrapped_Internal", &sinFloat, "SinfWrapped", "float"},
    {"TanfWrapped_Internal", &tanFloat, "TanfWrapped", "float"},
    {"AtanfWrapped_Internal", &atanFloat, "AtanfWrapped", "float"},
    {"SinCosfWrapped_Internal", &sinCosFloat, "SinCosfWrapped", "float,float&,float&"},
    {"AsinfWrapped_Internal", &asinFloat, "AsinfWrapped", "float"},
    {"AcosfWrapped_Internal", &acosFloat, "AcosfWrapped", "float"},
    {"Atan2fWrapped_Internal", &atan2Float, "Atan2fWrapped", "float,float"},
    {"SqrtfWrapped_Internal", &sqrtFloat, "SqrtfWrapped", "float"},
    {"LogfWrapped_Internal", &logFloat, "LogfWrapped", "float"},
    {"ExpfWrapped_Internal", &expFloat, "ExpfWrapped", "float"},
    {"PowfWrapped_Internal", &powFloat, "PowfWrapped", "float,float"},
    {"LdexpfWrapped_Internal", &ldexpFloat, "LdexpfWrapped", "float,int"},
    {"ModfWrapped_Internal", &fmodFloat, "ModfWrapped", "float,float"},
    {"AbsfWrapped_Internal", &absFloat, "AbsfWrapped", "float"},
    {"FloorfWrapped_Internal", &floorFloat, "FloorfWrapped", "float"},
    {"CeilfWrapped_Internal", &ceilFloat, "CeilfWrapped", "float"},
    {"RoundfWrapped_Internal", &roundFloat, "RoundfWrapped", "float"},
    {"FracfWrapped_Internal", &fracFloat, "FracfWrapped", "float"},
    {"IsNegativefWrapped_Internal", &isNegative, "IsNegativefWrapped", "float"},
    {"IsPositivefWrapped_Internal", &isPositive, "IsPositivefWrapped", "float"},
    {"IsNaNfWrapped_Internal", &isNaN, "IsNaNfWrapped", "float"},
    {"IsFinitefWrapped_Internal", &isFinite, "IsFinitefWrapped", "float"},
    {"IsInfinityfWrapped_Internal", &isInfinity, "IsInfinityfWrapped", "float"},
    {"IsPositiveInfinityfWrapped_Internal", &isPositiveInfinity, "IsPositiveInfinityfWrapped", "float"},
    {"IsNegativeInfinityfWrapped_Internal", &isNegativeInfinity, "IsNegativeInfinityfWrapped", "float"},
    {"GetInfinityfWrapped_Internal", &getInfinity, "GetInfinityfWrapped", ""},
    {"GetInfinityfWrapped1_Internal", &getInfinitySigned, "GetInfinityfWrapped", "bool"},
    {"AlmostEqualfWrapped_Internal", &almostEqual, "AlmostEqualfWrapped", "float,float"},
    {"AlmostEqualfWrapped1_Internal", &almostEqualTolerance, "AlmostEqualfWrapped", "float,float,float"},
    {"AlmostZerofWrapped_Internal", &almostZero, "AlmostZerofWrapped", "float"},
    {"AlmostZerofWrapped1_Internal", &almostZeroTolerance, "AlmostZerofWrapped", "float,float"},
    {"AlmostEqualfWrapped2_Internal", &almostEqualMatrix<false>, "AlmostEqualfWrapped", kMatrixPair},
    {"AlmostEqualfWrapped3_Internal", &almostEqualMatrix<true>, "AlmostEqualfWrapped", "Matrix44,Matrix44,float"},
    {"AlmostEqualfWrapped4_Internal", &almostEqualVector<Vector2, false>, "AlmostEqualfWrapped", "Vector2,Vector2"},
    {"AlmostEqualfWrapped5_Internal", &almostEqualVector<Vector2, true>, "AlmostEqualfWrapped",
     "Vector2,Vector2,float"},
    {"AlmostEqualfWrapped6_Internal", &almostEqualVector<Vector3, false>, "AlmostEqualfWrapped", "Vector3,Vector3"},
    {"AlmostEqualfWrapped7_Internal", &almostEqualVector<Vector3, true>, "AlmostEqualfWrapped",
     "Vector3,Vector3,float"},
    {"AlmostEqualfWrapped8_Internal", &almostEqualVector<Vector4, false>, "AlmostEqualfWrapped", "Vector4,Vector4"},
    {"AlmostEqualfWrapped9_Internal", &almostEqualVector<Vector4, true>, "AlmostEqualfWrapped",
     "Vector4,Vector4,float"},
    {"IsFinitefWrapped1_Internal", &isFiniteVector, "IsFinitefWrapped", "Vector3"},
    {"det3x3Wrapped_Internal", &det3x3, "det3x3Wrapped", "float,float,float,float,float,float,float,float,float"},
    {"adjointTranspose3x3Wrapped_Internal", &adjointTranspose3x3, "adjointTranspose3x3Wrapped", kMatrixPair},
    {"transformPointWrapped_Internal", &transform<Transform::kPoint4>, "transformPointWrapped", "Matrix44,Vector4"},
    {"transformPointW1Wrapped_Internal", &transform<Transform::kPointW1>, "transformPointW1Wrapped",
     "Matrix44,Vector4"},
    {"transformPointWrapped1_Internal", &transform<Transform::kPoint3>, "transformPointWrapped", "Matrix44,Vector3"},
    {"transformVectorWrapped_Internal", &transform<Transform::kVector3>, "transformVectorWrapped",
     "Matrix44,Vector3"},
    {"transformVectorWrapped1_Internal", &transform<Transform::kVector4>, "transformVectorWrapped",
     "Matrix44,Vector4"},
    {"multiplyWrapped_Internal", &multiply, "multiplyWrapped", "Matrix44,Matrix44,Matrix44"},
    {"multiplyWrapped1_Internal", &preMultiply, "multiplyWrapped", kMatrixPair},
    {"transposeWrapped_Internal", &transposeInto, "transposeWrapped", kMatrixPair},
    {"transposeWrapped1_Internal", &transposeInPlace, "transposeWrapped", "Matrix44"},
    {"dotWrapped_Internal", &dot, "dotWrapped", "Vector3,Vector3"},
    {"compareAllLessWrapped_Internal", &compareLanes<Compare::kLess, true>, "compareAllLessWrapped", "Vector4,Vector4"},
    {"compareAllLessEqualWrapped_Internal", &compareLanes<Compare::kLessEqual, true>, "compareAllLessEqualWrapped",
     "Vector4,Vector4"},
    {"compareAllGreaterWrapped_Internal", &compareLanes<Compare::kGreater, true>, "compareAllGreaterWrapped",
     "Vector4,Vector4"},
    {"compareAllGreaterEqualWrapped_Internal", &compareLanes<Compare::kGreaterEqual, true>,
     "compareAllGreaterEqualWrapped", "Vector4,Vector4"},
    {"compareAnyLessWrapped_Internal", &compareLanes<Compare::kLess, false>, "compareAnyLessWrapped", "Vector4,Vector4"},
    {"compareAnyLessEqualWrapped_Internal", &compareLanes<Compare::kLessEqual, false>, "compareAnyLessEqualWrapped",
     "Vector4,Vector4"},
    {"compareAnyGreaterWrapped_Internal", &compareLanes<Compare::kGreater, false>, "compareAnyGreaterWrapped",
     "Vector4,Vector4"},
    {"compareAnyGreaterEqualWrapped_Internal", &compareLanes<Compare::kGreaterEqual, false>,
     "compareAnyGreaterEqualWrapped", "Vector4,Vector4"},
    {"vectorCompareEqualWrapped_Internal", &vectorCompare<Compare::kEqual>, "vectorCompareEqualWrapped",
     "Vector4,Vector4"},
    {"vectorCompareLessWrapped_Internal", &vectorCompare<Compare::kLess>, "vectorCompareLessWrapped", "Vector4,Vector4"},
    {"vectorCompareLessEqualWrapped_Internal", &vectorCompare<Compare::kLessEqual>, "vectorCompareLessEqualWrapped",
     "Vector4,Vector4"},
    {"vectorCompareGreaterWrapped_Internal", &vectorCompare<Compare::kGreater>, "vectorCompareGreaterWrapped",
     "Vector4,Vector4"},
    {"vectorCompareGreaterEqualWrapped_Internal", &vectorCompare<Compare::kGreaterEqual>,
     "vectorCompareGreaterEqualWrapped", "Vector4,Vector4"},
    {"vectorMaxWrapped_Internal", &vectorMaxMin<true>, "vectorMaxWrapped", "Vector4,Vector4"},
    {"vectorMinWrapped_Internal", &vectorMaxMin<false>, "vectorMinWrapped", "Vector4,Vector4"},
    {"vectorSelectWrapped_Internal", &vectorSelect, "vectorSelectWrapped", "Vector4,Vector4,Vector4"},
    {"vectorSelectWrapped1_Internal", &vectorSelectBool, "vectorSelectWrapped", "Vector4,Vector4,bool"},
    {"splatXWrapped_Internal", &splat<0>, "splatXWrapped", "Vector4"},
    {"splatYWrapped_Internal", &splat<1>, "splatYWrapped", "Vector4"},
    {"splatZWrapped_Internal", &splat<2>, "splatZWrapped", "Vector4"},
    {"splatWWrapped_Internal", &splat<3>, "splatWWrapped", "Vector4"},
    {"normalizePlaneWrapped_Internal", &normalize<false>, "normalizePlaneWrapped", "Vector4"},
    {"saturateWrapped_Internal", &saturate, "saturateWrapped", "Vector4"},
    {"normalizeVec3Wrapped_Internal", &normalize<true>, "normalizeVec3Wrapped", "Vector4"},
};
// Stops the build when a row is lost or added by accident; a deliberate change to the table has to
// change this number too.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == 93);

}  // namespace

}  // namespace KwMathNatives

// Defines the table that the class registration at the top names, so the two must keep the same
// identifier.
KW_BINDING_NATIVE_TABLE(kKwMathNatives, "kwMath", KwMathNatives::kEntries);

}  // namespace DotNet
