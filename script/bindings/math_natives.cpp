// The natives of KilnworksMath.
//
// Every native is static. The first argument is read through the converting
// getter of its declared type (which follows by-reference values); later
// arguments are the payload words of their slots (a signed 32-bit integer or
// the bits of a 32-bit float). Arithmetic is single precision throughout,
// without fused multiply-add (the project builds with -ffp-contract=off),
// and integer differences wrap modulo 2^32.
//
// Float comparisons follow IEEE-754 (every ordered comparison with a NaN is
// false); each native states the comparison that decides, and the operand it
// gives when that comparison is false, so NaN results follow from the code
// as written. Conversions from float to int saturate through explicit
// compares (a C++ cast out of range is undefined, and x86 gives 0x80000000).

#include "script/bindings/math_bindings.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "script/bindings/binding_support.h"

namespace DotNet {

namespace {

// A bit cast rather than a decimal literal fixes the constants below to one exact pattern, and
// being constexpr it lets them be computed at compile time.
constexpr float floatOfBits(uint32_t bits) { return __builtin_bit_cast(float, bits); }
constexpr uint32_t bitsOf(float value) { return __builtin_bit_cast(uint32_t, value); }

constexpr float kPi = floatOfBits(0x40490FDBu);
// The same mantissa as kPi with the exponent one lower, so it is exactly half of kPi.
constexpr float kHalfPi = floatOfBits(0x3FC90FDBu);
constexpr float kDegreesToRadians = floatOfBits(0x3C8EFA35u);
constexpr float kRadiansToDegrees = floatOfBits(0x42652EE1u);
// The two interval ratios divide by a span only when it is greater than this, which rules out
// zero, negative and NaN spans. An integer span passes from 1 upward.
constexpr float kIntervalThreshold = floatOfBits(0x358637BDu);  // 1e-6
constexpr float kDefaultTolerance = floatOfBits(0x350637BDu);   // 5e-7
constexpr uint32_t kPositiveInfinityBits = 0x7F800000u;
constexpr uint32_t kNegativeInfinityBits = 0xFF800000u;
// Also the pattern of positive infinity: an exponent of all ones means infinity when the mantissa
// is zero and NaN when it is not.
constexpr uint32_t kExponentBits = 0x7F800000u;
constexpr uint32_t kMantissaBits = 0x007FFFFFu;

// ---- Arguments ----

int32_t intArg0(DotNetMethodCall* call) { return argument(call, 0).getInt(); }
float floatArg0(DotNetMethodCall* call) { return argument(call, 0).getFloat(); }
// Slots count from 0, so i = 1 is the second script argument. The word is taken as it stands, so
// the declared type in the table row must be an integer for the value to make sense.
int32_t intArg(DotNetMethodCall* call, int i) { return static_cast<int32_t>(argument(call, i).getWord()); }
// Reinterprets the word instead of converting it: a slot holding 0x3F800000 reads as 1.0f, not as
// a large number.
float floatArg(DotNetMethodCall* call, int i) { return floatOfBits(argument(call, i).getWord()); }

// a - b modulo 2^32.
int32_t wrappedDifference(int32_t a, int32_t b) {
  // Signed overflow is undefined in C++, so the subtraction runs on unsigned values. For example
  // INT32_MIN - 1 wraps to INT32_MAX.
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Truncation toward zero, saturating at the int range; NaN gives 0.
int32_t saturatingTruncate(float value) {
  // NaN is the one value unequal to itself. It would fail both range tests below and reach the
  // cast, so it has to be caught here.
  if (value != value) return 0;
  // The bound is 2^31 because INT32_MAX has no exact float; the largest float below the bound is
  // 2147483520, which still fits an int.
  if (value >= 2147483648.0f) return INT32_MAX;
  // -2^31 is itself a float and equals INT32_MIN, so including it in the comparison changes no
  // result.
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// For results defined by their bits, such as infinities and cleared signs, where float arithmetic
// has no part in the answer.
int returnBits(DotNetData* result, uint32_t bits) { return returnFloat(result, floatOfBits(bits)); }

// ---- Constants and integer functions ----

int getPI(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return returnFloat(result, kPi); }
int getHalfPI(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return returnFloat(result, kHalfPi); }

int absInt(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const int32_t value = intArg0(call);
  // Negating through the wrapping difference keeps INT32_MIN defined: 0 - INT32_MIN wraps back to
  // INT32_MIN, so that one input stays negative.
  return returnInt(result, value < 0 ? wrappedDifference(0, value) : value);
}

int signInt(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Zero counts as positive: the answer is -1 or 1, not 0.
  return returnInt(result, intArg0(call) < 0 ? -1 : 1);
}

int clampInt(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const int32_t value = intArg0(call);
  const int32_t min = intArg(call, 1);
  const int32_t max = intArg(call, 2);
  // The lower bound is tested first, which decides the result when min is above max: with min 10
  // and max 0, the value 5 gives 10, while 15 passes the first test and gives 0.
  if (value < min) return returnInt(result, min);
  if (value > max) return returnInt(result, max);
  return returnInt(result, value);
}

int intervalRatioInt(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const int32_t value = intArg0(call);
  const int32_t min = intArg(call, 1);
  const int32_t max = intArg(call, 2);
  const float span = static_cast<float>(wrappedDifference(max, min));
  // Equal or inverted bounds give 0 instead of a division. The ratio is not clamped, so value 15
  // between 0 and 10 gives 1.5.
  if (span > kIntervalThreshold) {
    return returnFloat(result, static_cast<float>(wrappedDifference(value, min)) / span);
  }
  return returnFloat(result, 0.0f);
}

int minInt(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const int32_t a = intArg0(call);
  const int32_t b = intArg(call, 1);
  return returnInt(result, a < b ? a : b);
}

int maxInt(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const int32_t a = intArg0(call);
  const int32_t b = intArg(call, 1);
  return returnInt(result, a > b ? a : b);
}

// out0 + the mapped offset rounded to the nearest integer, halves away from
// zero. The half that is added before truncating takes the sign of the offset
// itself, so the rounding holds for every input, decreasing ranges and
// offsets below in0 included.
int mapRangeInt(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const int32_t x = intArg0(call);
  const int32_t in0 = intArg(call, 1);
  const int32_t in1 = intArg(call, 2);
  const int32_t out0 = intArg(call, 3);
  const int32_t out1 = intArg(call, 4);
  const float span = static_cast<float>(wrappedDifference(in1, in0));
  // With in0 equal to in1 this divides by zero. A NaN offset then truncates to 0 and gives out0;
  // an infinite one saturates in saturatingTruncate, so no undefined cast is reached.
  const float scale = static_cast<float>(wrappedDifference(out1, out0)) / span;
  const float offset = static_cast<float>(wrappedDifference(x, in0)) * scale;
  // Mapping 3 from 0..10 to 0..5 gives offset 1.5, then 2.0, so 2. To 0..-5 the offset is -1.5,
  // then -2.0, so -2. A fixed +0.5 would turn the second into -1.
  const float half = offset < 0.0f ? -0.5f : 0.5f;
  const int32_t rounded = saturatingTruncate(offset + half);
  // Added as unsigned because rounded may be saturated at an end of the int range, where a signed
  // sum could overflow.
  return returnInt(result, static_cast<int32_t>(static_cast<uint32_t>(out0) + static_cast<uint32_t>(rounded)));
}

// The count is taken modulo 256; counts of 32 and more fill with the sign
// (x86 would mask the count to 5 bits).
int rightShift(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const int32_t value = intArg0(call);
  // Masking also turns negative counts into large ones: -1 becomes 255 and fills with the sign,
  // while 256 becomes 0 and leaves the value unchanged.
  const uint32_t count = static_cast<uint32_t>(intArg(call, 1)) & 0xFFu;
  // Shifting a 32-bit value by 32 or more is undefined in C++, so these counts are answered before
  // the shift. The results are the limit of an arithmetic shift: -1 for negative values, 0
  // otherwise.
  if (count >= 32) return returnInt(result, value < 0 ? -1 : 0);
  // An arithmetic shift, which rounds toward negative infinity: -7 >> 1 is -4, where -7 / 2 is -3.
  return returnInt(result, value >> count);
}

int platformColorFormat(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return returnInt(result, 1); }

// ---- Float functions ----

int signFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Negative zero and NaN are not below zero, so both give 1.0; isNegative, which looks at the
  // sign bit, answers true for negative zero.
  return returnFloat(result, floatArg0(call) < 0.0f ? -1.0f : 1.0f);
}

int clampFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const float value = floatArg0(call);
  const float min = floatArg(call, 1);
  const float max = floatArg(call, 2);
  // A NaN value fails both tests and is returned unchanged; a NaN bound makes its own test false
  // and so does not limit the value.
  if (value < min) return returnFloat(result, min);
  if (value > max) return returnFloat(result, max);
  return returnFloat(result, value);
}

int intervalRatioFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const float value = floatArg0(call);
  const float min = floatArg(call, 1);
  const float max = floatArg(call, 2);
  const float span = max - min;
  // Value 5 between 2 and 6 gives 3 / 4 = 0.75. Values outside the bounds give ratios below 0 or
  // above 1, and a NaN span falls through to 0.
  if (span > kIntervalThreshold) return returnFloat(result, (value - min) / span);
  return returnFloat(result, 0.0f);
}

int minFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const float a = floatArg0(call);
  const float b = floatArg(call, 1);
  // The second operand wins whenever the comparison is false, so the order matters with NaN: (NaN,
  // 3) gives 3 and (3, NaN) gives NaN. std::fmin would give 3 both times.
  return returnFloat(result, a < b ? a : b);
}

int maxFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const float a = floatArg0(call);
  const float b = floatArg(call, 1);
  // As in minFloat, a false comparison gives b, so a NaN in a yields b and a NaN in b yields NaN.
  return returnFloat(result, a > b ? a : b);
}

// The chosen operand's payload as it stands (a NaN keeps its bits).
int fsel(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const float test = floatArg0(call);
  // Negative zero compares equal to zero and picks slot 1; a NaN test picks slot 2. The word is
  // forwarded without being used in arithmetic.
  return returnBits(result, argument(call, test >= 0.0f ? 1 : 2).getWord());
}

int mapRangeFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const float x = floatArg0(call);
  const float in0 = floatArg(call, 1);
  const float in1 = floatArg(call, 2);
  const float out0 = floatArg(call, 3);
  const float out1 = floatArg(call, 4);
  // Nothing is clamped, so x outside the input range extrapolates: 15 from 0..10 to 0..100 gives
  // 150. When in0 equals in1 the division gives an infinity or NaN that carries into the result,
  // as there is no integer conversion here to absorb it.
  const float scale = (out1 - out0) / (in1 - in0);
  const float offset = (x - in0) * scale;
  return returnFloat(result, out0 + offset);
}

int degreesToRadians(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFloat(result, floatArg0(call) * kDegreesToRadians);
}

int radiansToDegrees(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFloat(result, floatArg0(call) * kRadiansToDegrees);
}

int absFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Clearing the sign bit needs no comparison, so negative zero becomes positive zero and a NaN
  // keeps its mantissa.
  return returnBits(result, bitsOf(floatArg0(call)) & 0x7FFFFFFFu);
}

int roundFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Halves go upward, not away from zero: 2.5 gives 3 and -2.5 gives -2. mapRangeInt rounds halves
  // differently, so the two are not interchangeable.
  return returnFloat(result, std::floor(floatArg0(call) + 0.5f));
}

int fracFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const float value = floatArg0(call);
  // Measured from the floor, so negative inputs give a non-negative fraction: -1.25 gives -1.25 +
  // 2 = 0.75. A tiny negative input can round up to exactly 1.0, and an infinity gives NaN.
  return returnFloat(result, value - std::floor(value));
}

// The bound is inclusive. A NaN difference gives false, and so does a negative tolerance, since an
// absolute value cannot be below zero.
bool within(float difference, float tolerance) { return std::fabs(difference) <= tolerance; }

int almostEqual(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The tolerance is absolute. Between floats of 8 and more the gap is at least about 9.5e-7, so
  // there only equal values pass. Two equal infinities give false, because their difference is
  // NaN.
  return returnBool(result, within(floatArg0(call) - floatArg(call, 1), kDefaultTolerance));
}

int almostEqualTolerance(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The script's tolerance is used as given, so 0 asks for a difference of exactly zero.
  return returnBool(result, within(floatArg0(call) - floatArg(call, 1), floatArg(call, 2)));
}

int almostZero(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, within(floatArg0(call), kDefaultTolerance));
}

int almostZeroTolerance(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Here the tolerance is in slot 1, as there is no second operand to compare with.
  return returnBool(result, within(floatArg0(call), floatArg(call, 1)));
}

// Row by row; each product rounded on its own, summed in this order.
int det3x3(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const float m00 = floatArg0(call);
  const float m01 = floatArg(call, 1);
  const float m02 = floatArg(call, 2);
  const float m10 = floatArg(call, 3);
  const float m11 = floatArg(call, 4);
  const float m12 = floatArg(call, 5);
  const float m20 = floatArg(call, 6);
  const float m21 = floatArg(call, 7);
  const float m22 = floatArg(call, 8);
  // Expansion along the first column, with the elements passed row by row, so element (r, c) sits
  // in slot 3 * r + c. A diagonal of 2, 3, 4 gives first = 2 * 12 = 24 and zero for the other two
  // terms. Regrouping the products may change the last bits of the result.
  const float first = m00 * (m11 * m22 - m12 * m21);
  const float second = m10 * (m01 * m22 - m02 * m21);
  const float third = (m01 * m12 - m02 * m11) * m20;
  return returnFloat(result, (first - second) + third);
}

// ---- Platform math-library functions ----

int cosFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The float argument selects the single-precision overload of the C++ library, here and in the
  // functions below; a double detour could round differently.
  return returnFloat(result, std::cos(floatArg0(call)));
}

int sinFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFloat(result, std::sin(floatArg0(call)));
}

int sinCosFloat(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const float radians = floatArg0(call);
  // One holder carries both results in turn. The outputs leave through the references in slots 1
  // and 2, so the native answers void and does not touch a result. If both references name one
  // variable, it ends up with the cosine, which is stored last.
  DotNetData value;
  value.setFloat(std::sin(radians));
  argument(call, 1).storeIndirect(value);
  value.setFloat(std::cos(radians));
  argument(call, 2).storeIndirect(value);
  return kDotNetExitReturnVoid;
}

// Clamped into [-1, 1] first; a NaN becomes -1.
float unitClamp(float value) {
  // The comparison is written so that NaN fails it and takes the bound. After this line c is a
  // number, and the next line only has to limit it from above.
  float c = value > -1.0f ? value : -1.0f;
  c = c < 1.0f ? c : 1.0f;
  return c;
}

int asinFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Rounding can push a computed sine slightly past 1; the clamp then gives half pi where the bare
  // function would give NaN. A NaN input gives minus half pi.
  return returnFloat(result, std::asin(unitClamp(floatArg0(call))));
}

int acosFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The same clamp as for the arc sine; a NaN input becomes -1 and so gives pi.
  return returnFloat(result, std::acos(unitClamp(floatArg0(call))));
}

int tanFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFloat(result, std::tan(floatArg0(call)));
}

int atanFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFloat(result, std::atan(floatArg0(call)));
}

int atan2Float(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Slot 0 is y and slot 1 is x, as in the C library: (1, 0) gives half pi, and swapping them
  // would give 0.
  return returnFloat(result, std::atan2(floatArg0(call), floatArg(call, 1)));
}

int sqrtFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The input is not clamped, unlike in the arc functions: a value below zero gives NaN.
  return returnFloat(result, std::sqrt(floatArg0(call)));
}

int logFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The natural logarithm; zero gives negative infinity and a value below zero gives NaN.
  return returnFloat(result, std::log(floatArg0(call)));
}

int expFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Large inputs overflow to positive infinity, from about 88.7 upward.
  return returnFloat(result, std::exp(floatArg0(call)));
}

int powFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // A negative base with a fractional exponent gives NaN, while an exponent of 0 gives 1 for every
  // base, NaN included.
  return returnFloat(result, std::pow(floatArg0(call), floatArg(call, 1)));
}

int ldexpFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Multiplies by a power of two: 3 with exponent 4 gives 48. Slot 1 is an integer here, so it
  // must be read with intArg; floatArg would reinterpret its bits.
  return returnFloat(result, std::ldexp(floatArg0(call), intArg(call, 1)));
}

int fmodFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The remainder takes the sign of the dividend: -5.5 by 2 gives -1.5. A zero divisor gives NaN.
  // Scripts reach it as ModfWrapped, but it does not split a value into whole and fractional parts
  // as the C function modf does.
  return returnFloat(result, std::fmod(floatArg0(call), floatArg(call, 1)));
}

int floorFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFloat(result, std::floor(floatArg0(call)));
}

int ceilFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFloat(result, std::ceil(floatArg0(call)));
}

// ---- Classification by the IEEE-754 bits ----

uint32_t bitsArg0(DotNetMethodCall* call) { return bitsOf(floatArg0(call)); }

int isNegative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Tests the sign bit alone, so negative zero and a NaN with its sign bit set count as negative.
  return returnBool(result, (bitsArg0(call) >> 31) != 0);
}

int isPositive(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The exact complement of isNegative: for any input one of the two is true, zeros and NaNs
  // included.
  return returnBool(result, (bitsArg0(call) >> 31) == 0);
}

int isNaN(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const uint32_t bits = bitsArg0(call);
  // 0x7FC00000 has all exponent bits and a nonzero mantissa, so it is NaN; 0x7F800000 has an empty
  // mantissa and is not. The sign bit is ignored.
  return returnBool(result, (bits & kExponentBits) == kExponentBits && (bits & kMantissaBits) != 0);
}

int isFinite(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Infinities and NaNs share the all-ones exponent, so one test excludes both.
  return returnBool(result, (bitsArg0(call) & kExponentBits) != kExponentBits);
}

int isInfinity(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const uint32_t bits = bitsArg0(call);
  // Neither mask covers the sign bit, so both infinities match.
  return returnBool(result, (bits & kExponentBits) == kExponentBits && (bits & kMantissaBits) == 0);
}

int isPositiveInfinity(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Each infinity has exactly one bit pattern, so whole-word equality is enough.
  return returnBool(result, bitsArg0(call) == kPositiveInfinityBits);
}

int isNegativeInfinity(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, bitsArg0(call) == kNegativeInfinityBits);
}

int getInfinity(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnBits(result, kPositiveInfinityBits);
}

int getInfinitySigned(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // True selects the positive infinity.
  return returnBits(result, argument(call, 0).getBool() ? kPositiveInfinityBits : kNegativeInfinityBits);
}

// Each row ties an internal name to a function, the script method's name and its parameter types.
// Overloads share the method name and differ in the type list; the digit in the internal name does
// not tell the type, as Clamp1 is the float form but MapRangeWrapped1 the integer one. The
// functions share one signature, so a swapped row still compiles: the types must match the slots
// its function reads.
constexpr NativeEntry kKilnworksMathEntries[] = {
    {"get_PI_Internal", &getPI, "get_PI", ""},
    {"get_HalfPI_Internal", &getHalfPI, "get_HalfPI", ""},
    {"Abs_Internal", &absInt, "Abs", "int"},
    {"Sign_Internal", &signInt, "Sign", "int"},
    {"Sign1_Internal", &signFloat, "Sign", "float"},
    {"Clamp_Internal", &clampInt, "Clamp", "int,int,int"},
    {"Clamp1_Internal", &clampFloat, "Clamp", "float,float,float"},
    {"GetIntervalRatio_Internal", &intervalRatioInt, "GetIntervalRatio", "int,int,int"},
    {"GetIntervalRatio1_Internal", &intervalRatioFloat, "GetIntervalRatio", "float,float,float"},
    {"Min_Internal", &minInt, "Min", "int,int"},
    {"Min1_Internal", &minFloat, "Min", "float,float"},
    {"Max_Internal", &maxInt, "Max", "int,int"},
    {"Max1_Internal", &maxFloat, "Max", "float,float"},
    {"FselWrapped_Internal", &fsel, "FselWrapped", "float,float,float"},
    {"MapRangeWrapped_Internal", &mapRangeFloat, "MapRangeWrapped", "float,float,float,float,float"},
    {"MapRangeWrapped1_Internal", &mapRangeInt, "MapRangeWrapped", "int,int,int,int,int"},
    {"DegreesToRadiansfWrapped_Internal", &degreesToRadians, "DegreesToRadiansfWrapped", "float"},
    {"RadiansToDegreesfWrapped_Internal", &radiansToDegrees, "RadiansToDegreesfWrapped", "float"},
    {"RightShiftWrapped_Internal", &rightShift, "RightShiftWrapped", "int,int"},
    {"CosfWrapped_Internal", &cosFloat, "CosfWrapped", "float"},
    {"SinfWrapped_Internal", &sinFloat, "SinfWrapped", "float"},
    {"SinCosfWrapped_Internal", &sinCosFloat, "SinCosfWrapped", "float,float&,float&"},
    {"AsinfWrapped_Internal", &asinFloat, "AsinfWrapped", "float"},
    {"AcosfWrapped_Internal", &acosFloat, "AcosfWrapped", "float"},
    {"TanfWrapped_Internal", &tanFloat, "TanfWrapped", "float"},
    {"AtanfWrapped_Internal", &atanFloat, "AtanfWrapped", "float"},
    {"Atan2fWrapped_Internal", &atan2Float, "Atan2fWrapped", "float,float"},
    {"SqrtfWrapped_Internal", &sqrtFloat, "SqrtfWrapped", "float"},
    {"LogfWrapped_Internal", &logFloat, "LogfWrapped", "float"},
    {"ExpfWrapped_Internal", &expFloat, "ExpfWrapped", "float"},
    {"PowfWrapped_Internal", &powFloat, "PowfWrapped", "float,float"},
    {"LdexpfWrapped_Internal", &ldexpFloat, "LdexpfWrapped", "float,int"},
    {"ModfWrapped_Internal", &fmodFloat, "ModfWrapped", "float,float"},
    {"IsNegativefWrapped_Internal", &isNegative, "IsNegativefWrapped", "float"},
    {"IsPositivefWrapped_Internal", &isPositive, "IsPositivefWrapped", "float"},
    {"IsNaNfWrapped_Internal", &isNaN, "IsNaNfWrapped", "float"},
    {"IsFinitefWrapped_Internal", &isFinite, "IsFinitefWrapped", "float"},
    {"IsInfinityfWrapped_Internal", &isInfinity, "IsInfinityfWrapped", "float"},
    {"IsPositiveInfinityfWrapped_Internal", &isPositiveInfinity, "IsPositiveInfinityfWrapped", "float"},
    {"IsNegativeInfinityfWrapped_Internal", &isNegativeInfinity, "IsNegativeInfinityfWrapped", "float"},
    {"GetInfinityfWrapped_Internal", &getInfinity, "GetInfinityfWrapped", ""},
    {"GetInfinityfWrapped1_Internal", &getInfinitySigned, "GetInfinityfWrapped", "bool"},
    {"AbsfWrapped_Internal", &absFloat, "AbsfWrapped", "float"},
    {"FloorfWrapped_Internal", &floorFloat, "FloorfWrapped", "float"},
    {"CeilfWrapped_Internal", &ceilFloat, "CeilfWrapped", "float"},
    {"RoundfWrapped_Internal", &roundFloat, "RoundfWrapped", "float"},
    {"FracfWrapped_Internal", &fracFloat, "FracfWrapped", "float"},
    {"AlmostEqualfWrapped_Internal", &almostEqual, "AlmostEqualfWrapped", "float,float"},
    {"AlmostEqualfWrapped1_Internal", &almostEqualTolerance, "AlmostEqualfWrapped", "float,float,float"},
    {"AlmostZerofWrapped_Internal", &almostZero, "AlmostZerofWrapped", "float"},
    {"AlmostZerofWrapped1_Internal", &almostZeroTolerance, "AlmostZerofWrapped", "float,float"},
    {"getPlatformColorFormatWrapped_Internal", &platformColorFormat, "getPlatformColorFormatWrapped", ""},
    {"det3x3Wrapped_Internal", &det3x3, "det3x3Wrapped", "float,float,float,float,float,float,float,float,float"},
};

}  // namespace

// Placed outside the unnamed namespace because the header declares the table extern and the class
// registration in math_bindings.cpp names it.
KW_BINDING_NATIVE_TABLE(kKilnworksMathNatives, "KilnworksMath", kKilnworksMathEntries);

}  // namespace DotNet
