/*
 * Calls the natives of the script class KilnworksMath and compares type, payload and ownership of
 * what comes back. Tables of native name, arguments and expected result feed one checker, check,
 * which makes the call and picks its comparison by the kind stored in the expectation. Later tests
 * cover how arguments are read, results stored through references, the order of the native table,
 * and calls from a script program that relies on that order.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "script/bindings/binding_registration.h"
#include "script/bindings/math_bindings.h"
#include "script/system/native_tables.h"
#include "tests/script/bindings/bindings_support.h"

namespace kwtest {
namespace {

using DotNet::DotNetData;

// Takes the word as it is, with no float in between, so the sign of a zero and the low bits of a
// NaN are kept.
DotNetData r4Bits(uint32_t bits) { return typed(DotNet::kElementTypeR4, bits); }

// Exponent bits all set and the top fraction bit set: a quiet NaN. The negative one differs in bit
// 31 alone.
constexpr uint32_t kNaN = 0x7FC00000u;
constexpr uint32_t kNegativeNaN = 0xFFC00000u;
constexpr uint32_t kPositiveInfinity = 0x7F800000u;
constexpr uint32_t kNegativeInfinity = 0xFF800000u;
constexpr uint32_t kMinusZero = 0x80000000u;

DotNetData nan() { return r4Bits(kNaN); }

// What a case expects: an Int32, the exact bits of a Single, a Single
// within a tolerance, or a Boolean.
struct Expect {
  enum Kind { kInt, kBits, kNear, kBool } kind;
  // One field serves the four kinds: the two's complement of an Int32, the bits of a Single, or 0
  // and 1 for a Boolean.
  uint32_t word;
  float tolerance;
};
// The cast keeps the bits: -5 is stored as 0xFFFFFFFB, and check casts it back before comparing.
Expect isInt(int32_t value) { return {Expect::kInt, static_cast<uint32_t>(value), 0.0f}; }
Expect isBits(uint32_t bits) { return {Expect::kBits, bits, 0.0f}; }
// Exact despite taking a float: isFloat(0.0f) expects the word 0 and rejects -0.0.
Expect isFloat(float value) { return {Expect::kBits, bitsOf(value), 0.0f}; }
// The tolerance is absolute. Neighbouring Singles near 180 are about 1.5e-5 apart, more than the
// default allows, so the degrees row passes 1e-4.
Expect isNear(float value, float tolerance = 1e-6f) { return {Expect::kNear, bitsOf(value), tolerance}; }
Expect isTrue() { return {Expect::kBool, 1, 0.0f}; }
Expect isFalse() { return {Expect::kBool, 0, 0.0f}; }

struct Case {
  const char* native;
  std::vector<DotNetData> arguments;
  Expect expected;
};

void check(const Case& c) {
  // Rows of a table share the source lines below, so a failure message needs the native's name to
  // show where it came from.
  SCOPED_TRACE(c.native);
  const DotNetData result = callNative("KilnworksMath", c.native, c.arguments);
  switch (c.expected.kind) {
    case Expect::kInt:
      EXPECT_EQ(result.getType()._flags, DotNet::kElementTypeI4 | DotNet::kIsSimple);
      EXPECT_EQ(static_cast<int32_t>(result.getWord()), static_cast<int32_t>(c.expected.word));
      break;
    case Expect::kBits:
      EXPECT_EQ(result.getType()._flags, DotNet::kElementTypeR4 | DotNet::kIsSimple);
      // Words, not floats: a NaN is unequal to itself, and -0.0 would pass for 0.0. The float is
      // printed for the reader.
      EXPECT_EQ(result.getWord(), c.expected.word) << result.getFloat();
      break;
    case Expect::kNear: {
      EXPECT_EQ(result.getType()._flags, DotNet::kElementTypeR4 | DotNet::kIsSimple);
      float expected;
      std::memcpy(&expected, &c.expected.word, sizeof(expected));
      EXPECT_NEAR(result.getFloat(), expected, c.expected.tolerance);
      break;
    }
    case Expect::kBool:
      EXPECT_EQ(result.getType()._flags, DotNet::kElementTypeBoolean | DotNet::kIsSimple);
      EXPECT_EQ(result.getWord(), c.expected.word);
      break;
  }
  // Holds for the four kinds: a math result is a bare value with no class attached and nothing
  // owned.
  EXPECT_EQ(result.getType()._meta, nullptr);
  EXPECT_FALSE(result.isOwned());
}

// The integer natives: wrapping differences, min above max, rounding of the
// range mapping and shift counts past the word.
TEST(BindingsMath, IntegerNatives) {
  // The magnitude of this value, 2147483648, does not fit an Int32, so Abs is expected to hand it
  // back unchanged.
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  // Mapping kMax from 0..1 to 0..kMax multiplies to about 4.6e18, far past the Int32 range, which
  // makes it the saturation row.
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  // Clamp with bounds 10 and 0 turns 5 into 10 but 12 into 0, as a lower bound tested first gives.
  // The mapping scales the offset: 15 in 10..20 onto 0..100 is 0.5 * 100 = 50, and 3 in 0..10 onto
  // 100..0 is 100 - 30 = 70. Halves round away from zero, so 2 of 4 gives 1 and -2 of 4 gives -1.
  // A shift by 256 leaves 8 alone and 257 moves -8 one place to -4, while 40 leaves nothing but
  // the sign.
  const Case cases[] = {
      {"Abs_Internal", {i4(-5)}, isInt(5)},
      {"Abs_Internal", {i4(kMin)}, isInt(kMin)},
      {"Sign_Internal", {i4(0)}, isInt(1)},
      {"Sign_Internal", {i4(-3)}, isInt(-1)},
      {"Clamp_Internal", {i4(5), i4(0), i4(10)}, isInt(5)},
      {"Clamp_Internal", {i4(-1), i4(0), i4(10)}, isInt(0)},
      {"Clamp_Internal", {i4(5), i4(10), i4(0)}, isInt(10)},
      {"Clamp_Internal", {i4(12), i4(10), i4(0)}, isInt(0)},
      {"Min_Internal", {i4(-1), i4(2)}, isInt(-1)},
      {"Max_Internal", {i4(-1), i4(2)}, isInt(2)},
      {"GetIntervalRatio_Internal", {i4(5), i4(3), i4(3)}, isFloat(0.0f)},
      {"GetIntervalRatio_Internal", {i4(5), i4(0), i4(10)}, isFloat(0.5f)},
      {"GetIntervalRatio_Internal", {i4(15), i4(0), i4(10)}, isFloat(1.5f)},
      // max - min wraps to -1: not a span.
      {"GetIntervalRatio_Internal", {i4(0), i4(kMin), i4(kMax)}, isFloat(0.0f)},
      {"MapRangeWrapped1_Internal", {i4(15), i4(10), i4(20), i4(0), i4(100)}, isInt(50)},
      {"MapRangeWrapped1_Internal", {i4(0), i4(0), i4(3), i4(0), i4(1)}, isInt(0)},
      {"MapRangeWrapped1_Internal", {i4(2), i4(0), i4(4), i4(0), i4(1)}, isInt(1)},
      {"MapRangeWrapped1_Internal", {i4(-2), i4(0), i4(4), i4(0), i4(1)}, isInt(-1)},
      // An offset of -2.5 below a positive x still rounds away from zero.
      {"MapRangeWrapped1_Internal", {i4(5), i4(10), i4(14), i4(0), i4(2)}, isInt(-3)},
      {"MapRangeWrapped1_Internal", {i4(3), i4(0), i4(10), i4(100), i4(0)}, isInt(70)},
      // The float-to-int step saturates, and NaN (0 / 0) gives 0.
      {"MapRangeWrapped1_Internal", {i4(kMax), i4(0), i4(1), i4(0), i4(kMax)}, isInt(kMax)},
      {"MapRangeWrapped1_Internal", {i4(kMax), i4(0), i4(1), i4(0), i4(-kMax)}, isInt(kMin)},
      {"MapRangeWrapped1_Internal", {i4(5), i4(3), i4(3), i4(7), i4(7)}, isInt(7)},
      {"RightShiftWrapped_Internal", {i4(-8), i4(1)}, isInt(-4)},
      {"RightShiftWrapped_Internal", {i4(-8), i4(40)}, isInt(-1)},
      {"RightShiftWrapped_Internal", {i4(8), i4(40)}, isInt(0)},
      {"RightShiftWrapped_Internal", {i4(8), i4(256)}, isInt(8)},
      {"RightShiftWrapped_Internal", {i4(-8), i4(257)}, isInt(-4)},
      {"RightShiftWrapped_Internal", {i4(8), i4(-1)}, isInt(0)},
      {"getPlatformColorFormatWrapped_Internal", {}, isInt(1)},
  };
  for (const Case& c : cases) check(c);
}

// The float natives: NaN and -0.0 operands, the exact constants, the
// inclusive tolerance and the determinant's sign under a row swap.
TEST(BindingsMath, FloatNatives) {
  // Comparisons with NaN are false, and Min1 and Max1 then give their second operand: (NaN, 1) is
  // 1, while Min1 of (1, NaN) is NaN. FselWrapped gives its second argument for a first one >= 0,
  // which -0.0 meets and NaN does not. RoundfWrapped sends halves upward, -2.5 to -2 and 2.5 to 3.
  // The remainder keeps the dividend's sign, -5.5 + 4 = -1.5, whereas the fraction is measured
  // from the floor, -0.25 + 1 = 0.75.
  const Case cases[] = {
      {"get_PI_Internal", {}, isBits(0x40490FDBu)},
      {"get_HalfPI_Internal", {}, isBits(0x3FC90FDBu)},
      {"Sign1_Internal", {r4Bits(kMinusZero)}, isFloat(1.0f)},
      {"Sign1_Internal", {nan()}, isFloat(1.0f)},
      {"Sign1_Internal", {r4(-2.0f)}, isFloat(-1.0f)},
      {"Clamp1_Internal", {nan(), r4(0.0f), r4(1.0f)}, isBits(kNaN)},
      {"Clamp1_Internal", {r4(5.0f), r4(10.0f), r4(0.0f)}, isFloat(10.0f)},
      {"Clamp1_Internal", {r4(12.0f), r4(10.0f), r4(0.0f)}, isFloat(0.0f)},
      {"GetIntervalRatio1_Internal", {r4(1.0f), r4(2.0f), r4(1.0f)}, isFloat(0.0f)},
      {"GetIntervalRatio1_Internal", {r4(0.5f), r4(0.0f), r4(0.0000009f)}, isFloat(0.0f)},
      {"GetIntervalRatio1_Internal", {r4(1.5f), r4(1.0f), r4(2.0f)}, isFloat(0.5f)},
      {"GetIntervalRatio1_Internal", {r4(1.5f), r4(1.0f), nan()}, isFloat(0.0f)},
      {"Min1_Internal", {nan(), r4(1.0f)}, isFloat(1.0f)},
      {"Max1_Internal", {nan(), r4(1.0f)}, isFloat(1.0f)},
      {"Min1_Internal", {r4(1.0f), nan()}, isBits(kNaN)},
      {"FselWrapped_Internal", {r4Bits(kMinusZero), r4(1.0f), r4(2.0f)}, isFloat(1.0f)},
      {"FselWrapped_Internal", {nan(), r4(1.0f), r4(2.0f)}, isFloat(2.0f)},
      {"FselWrapped_Internal", {r4(1.0f), r4Bits(0x7FC00123u), r4(2.0f)}, isBits(0x7FC00123u)},
      {"MapRangeWrapped_Internal", {r4(15.0f), r4(10.0f), r4(20.0f), r4(0.0f), r4(1.0f)}, isFloat(0.5f)},
      {"MapRangeWrapped_Internal", {r4(1.0f), r4(2.0f), r4(2.0f), r4(0.0f), r4(1.0f)}, isBits(kNegativeInfinity)},
      {"DegreesToRadiansfWrapped_Internal", {r4(180.0f)}, isNear(3.14159265f)},
      {"RadiansToDegreesfWrapped_Internal", {r4Bits(0x40490FDBu)}, isNear(180.0f, 1e-4f)},
      {"AbsfWrapped_Internal", {r4Bits(kMinusZero)}, isBits(0)},
      {"AbsfWrapped_Internal", {r4Bits(0xFFC00001u)}, isBits(0x7FC00001u)},
      {"RoundfWrapped_Internal", {r4(-2.5f)}, isFloat(-2.0f)},
      {"RoundfWrapped_Internal", {r4(2.5f)}, isFloat(3.0f)},
      {"FracfWrapped_Internal", {r4(-0.25f)}, isFloat(0.75f)},
      {"ModfWrapped_Internal", {r4(-5.5f), r4(2.0f)}, isFloat(-1.5f)},
      {"FloorfWrapped_Internal", {r4(-0.5f)}, isFloat(-1.0f)},
      {"CeilfWrapped_Internal", {r4(-0.5f)}, isBits(kMinusZero)},
      {"AlmostEqualfWrapped_Internal", {r4(0.0f), r4Bits(0x350637BDu)}, isTrue()},
      {"AlmostEqualfWrapped_Internal", {r4(0.0f), r4(6e-7f)}, isFalse()},
      {"AlmostEqualfWrapped_Internal", {nan(), nan()}, isFalse()},
      {"AlmostEqualfWrapped1_Internal", {r4(1.0f), r4(1.0f), r4(-1.0f)}, isFalse()},
      {"AlmostEqualfWrapped1_Internal", {r4(1.0f), r4(1.5f), r4(0.5f)}, isTrue()},
      {"AlmostZerofWrapped_Internal", {r4Bits(0xB50637BDu)}, isTrue()},
      {"AlmostZerofWrapped_Internal", {nan()}, isFalse()},
      {"AlmostZerofWrapped1_Internal", {r4(0.25f), r4(0.25f)}, isTrue()},
      {"det3x3Wrapped_Internal",
       {r4(1), r4(0), r4(0), r4(0), r4(1), r4(0), r4(0), r4(0), r4(1)}, isFloat(1.0f)},
      {"det3x3Wrapped_Internal",
       {r4(1), r4(2), r4(3), r4(0), r4(1), r4(4), r4(5), r4(6), r4(0)}, isFloat(1.0f)},
      {"det3x3Wrapped_Internal",
       {r4(0), r4(1), r4(4), r4(1), r4(2), r4(3), r4(5), r4(6), r4(0)}, isFloat(-1.0f)},
  };
  // The last determinant case swaps the first two matrix rows of the one before, which must turn 1
  // into -1. Before the swap it is 1 * (0 - 24) - 2 * (0 - 20) + 3 * (0 - 5) = 1.
  for (const Case& c : cases) check(c);
}

// The platform library functions: exact only where the clamp fixes the
// argument (arcsine and arccosine of the ends); elsewhere near.
TEST(BindingsMath, LibraryFunctions) {
  // An argument beyond -1..1 is clamped, so the arcsine of 2 is that of 1, half of pi. NaN ends up
  // at -1: its arcsine is minus half of pi and its arccosine pi. Rows with isFloat have results a
  // Single holds exactly, such as 1.5 * 2^3 = 12.
  const Case cases[] = {
      {"AsinfWrapped_Internal", {r4(2.0f)}, isBits(0x3FC90FDBu)},
      {"AsinfWrapped_Internal", {nan()}, isBits(0xBFC90FDBu)},
      {"AcosfWrapped_Internal", {nan()}, isBits(0x40490FDBu)},
      {"AcosfWrapped_Internal", {r4(-7.0f)}, isBits(0x40490FDBu)},
      {"AcosfWrapped_Internal", {r4(3.0f)}, isFloat(0.0f)},
      {"CosfWrapped_Internal", {r4(0.0f)}, isFloat(1.0f)},
      {"SinfWrapped_Internal", {r4(1.0f)}, isNear(0.84147098f)},
      {"TanfWrapped_Internal", {r4(0.5f)}, isNear(0.54630249f)},
      {"AtanfWrapped_Internal", {r4(1.0f)}, isNear(0.78539816f)},
      {"Atan2fWrapped_Internal", {r4(1.0f), r4(-1.0f)}, isNear(2.35619449f)},
      {"SqrtfWrapped_Internal", {r4(2.25f)}, isFloat(1.5f)},
      {"LogfWrapped_Internal", {r4(1.0f)}, isFloat(0.0f)},
      {"ExpfWrapped_Internal", {r4(1.0f)}, isNear(2.7182818f)},
      {"PowfWrapped_Internal", {r4(2.0f), r4(10.0f)}, isFloat(1024.0f)},
      {"LdexpfWrapped_Internal", {r4(1.5f), i4(3)}, isFloat(12.0f)},
  };
  for (const Case& c : cases) check(c);
  // Kept out of the table because a NaN made by the library may have either sign; isnan accepts
  // both where isBits would demand one word.
  const DotNetData root = callNative("KilnworksMath", "SqrtfWrapped_Internal", {r4(-1.0f)});
  EXPECT_TRUE(std::isnan(root.getFloat()));
}

// The classification natives read the argument's bits alone.
TEST(BindingsMath, ClassificationByBits) {
  const uint32_t kOne = 0x3F800000u;
  struct Row {
    uint32_t bits;
    // negative is the sign bit alone, so it is also set for -0.0 and the negative NaN. Of nan,
    // finite and infinity exactly one is true in a row.
    bool negative, nan, finite, infinity, positiveInfinity, negativeInfinity;
  };
  const Row rows[] = {
      {kOne, false, false, true, false, false, false},
      {kMinusZero, true, false, true, false, false, false},
      {0u, false, false, true, false, false, false},
      {kNaN, false, true, false, false, false, false},
      {kNegativeNaN, true, true, false, false, false, false},
      {kPositiveInfinity, false, false, false, true, true, false},
      {kNegativeInfinity, true, false, false, true, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bits);
    check({"IsNegativefWrapped_Internal", {r4Bits(row.bits)}, row.negative ? isTrue() : isFalse()});
    check({"IsPositivefWrapped_Internal", {r4Bits(row.bits)}, row.negative ? isFalse() : isTrue()});
    check({"IsNaNfWrapped_Internal", {r4Bits(row.bits)}, row.nan ? isTrue() : isFalse()});
    check({"IsFinitefWrapped_Internal", {r4Bits(row.bits)}, row.finite ? isTrue() : isFalse()});
    check({"IsInfinityfWrapped_Internal", {r4Bits(row.bits)}, row.infinity ? isTrue() : isFalse()});
    check({"IsPositiveInfinityfWrapped_Internal", {r4Bits(row.bits)}, row.positiveInfinity ? isTrue() : isFalse()});
    check({"IsNegativeInfinityfWrapped_Internal", {r4Bits(row.bits)}, row.negativeInfinity ? isTrue() : isFalse()});
  }
  check({"GetInfinityfWrapped_Internal", {}, isBits(kPositiveInfinity)});
  check({"GetInfinityfWrapped1_Internal", {boolean(true)}, isBits(kPositiveInfinity)});
  check({"GetInfinityfWrapped1_Internal", {boolean(false)}, isBits(kNegativeInfinity)});
}

// The first argument goes through the converting getter (by-reference and
// narrow storage); later ones are their slots' payload words.
TEST(BindingsMath, FirstArgumentIsConvertedLaterOnesAreRaw) {
  DotNetData target = i4(-3);
  DotNetData reference;
  // The reference stores the address of target and the type to read there, so target must outlive
  // the call. Abs has to follow it to -3 to answer 3.
  reference.setReference(&target, target.getType());
  check({"Abs_Internal", {reference}, isInt(3)});
  // As a signed byte 0xFF is -1 and Sign gives -1; widened without the sign it would be 255 and
  // give 1.
  uint8_t byte = 0xFF;
  DotNetData narrow;
  narrow.setRawReference(&byte, DotNet::DotNetType(nullptr, DotNet::kElementTypeI1 | DotNet::kIsSimple));
  check({"Sign_Internal", {narrow}, isInt(-1)});
  DotNetData floatTarget = r4(-2.0f);
  DotNetData floatReference;
  floatReference.setReference(&floatTarget, floatTarget.getType());
  check({"AbsfWrapped_Internal", {floatReference}, isFloat(2.0f)});
  // A second argument is its payload word, whatever its type says.
  check({"Min_Internal", {i4(10), typed(DotNet::kElementTypeU4, 0xFFFFFFFFu)}, isInt(-1)});
}

// Gets two results from one call: the second argument receives the sine, the third the cosine. At
// 0 they are exactly 0.0 and 1.0, so words can be compared.
TEST(BindingsMath, SinCosStoresThroughBothReferences) {
  DotNetData sine;
  DotNetData cosine;
  DotNetData sineRef;
  DotNetData cosineRef;
  // The target is still an empty value here, so the reference is given the Single type outright
  // and not the target's own.
  sineRef.setReference(&sine, DotNet::DotNetType(nullptr, DotNet::kElementTypeR4 | DotNet::kIsSimple));
  cosineRef.setReference(&cosine, DotNet::DotNetType(nullptr, DotNet::kElementTypeR4 | DotNet::kIsSimple));
  const DotNetData result = callNative("KilnworksMath", "SinCosfWrapped_Internal", {r4(0.0f), sineRef, cosineRef});
  (void)result;
  EXPECT_EQ(sine.getType()._flags, DotNet::kElementTypeR4 | DotNet::kIsSimple);
  EXPECT_EQ(sine.getWord(), 0u);
  EXPECT_EQ(cosine.getWord(), bitsOf(1.0f));
}

// The native order is what script libraries bind by index.
TEST(BindingsMath, NativeNamesInTheirOrder) {
  // A 1 before the suffix marks a second form of an operation, such as Sign1 for Single beside
  // Sign for Int32. It takes a slot of its own, so an insertion shifts what follows.
  const char* const expected[] = {
      "get_PI_Internal", "get_HalfPI_Internal", "Abs_Internal", "Sign_Internal", "Sign1_Internal", "Clamp_Internal",
      "Clamp1_Internal", "GetIntervalRatio_Internal", "GetIntervalRatio1_Internal", "Min_Internal", "Min1_Internal",
      "Max_Internal", "Max1_Internal", "FselWrapped_Internal", "MapRangeWrapped_Internal",
      "MapRangeWrapped1_Internal", "DegreesToRadiansfWrapped_Internal", "RadiansToDegreesfWrapped_Internal",
      "RightShiftWrapped_Internal", "CosfWrapped_Internal", "SinfWrapped_Internal", "SinCosfWrapped_Internal",
      "AsinfWrapped_Internal", "AcosfWrapped_Internal", "TanfWrapped_Internal", "AtanfWrapped_Internal",
      "Atan2fWrapped_Internal", "SqrtfWrapped_Internal", "LogfWrapped_Internal", "ExpfWrapped_Internal",
      "PowfWrapped_Internal", "LdexpfWrapped_Internal", "ModfWrapped_Internal", "IsNegativefWrapped_Internal",
      "IsPositivefWrapped_Internal", "IsNaNfWrapped_Internal", "IsFinitefWrapped_Internal",
      "IsInfinityfWrapped_Internal", "IsPositiveInfinityfWrapped_Internal", "IsNegativeInfinityfWrapped_Internal",
      "GetInfinityfWrapped_Internal", "GetInfinityfWrapped1_Internal", "AbsfWrapped_Internal",
      "FloorfWrapped_Internal", "CeilfWrapped_Internal", "RoundfWrapped_Internal", "FracfWrapped_Internal",
      "AlmostEqualfWrapped_Internal", "AlmostEqualfWrapped1_Internal", "AlmostZerofWrapped_Internal",
      "AlmostZerofWrapped1_Internal", "getPlatformColorFormatWrapped_Internal", "det3x3Wrapped_Internal",
  };
  constexpr int kCount = static_cast<int>(sizeof(expected) / sizeof(expected[0]));
  static_assert(kCount == 53);
  Core::kwMetaObject* meta = Core::kwFindMetaObject("KilnworksMath");
  ASSERT_NE(meta, nullptr);
  // Fatal, since the loop below would otherwise index past the shorter list.
  ASSERT_EQ(meta->getMetaFunctionCount(), kCount);
  // The names live in two places, the class's functions and the native table, and the same index
  // has to mean the same native in both.
  const DotNet::NativeTable* table = DotNet::findBindingNativeTable("KilnworksMath");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->count, kCount);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_STREQ(meta->getMetaFunctionByIndex(i)->_functionName.c_str(), expected[i]) << i;
    EXPECT_STREQ(table->entries[i].name, expected[i]) << i;
  }
}

// From script: body-less static methods bound by index, and references
// bound by name.
TEST(BindingsMath, NativesRunFromScript) {
  Program p("kwtestMath");
  p.addNative("KilnworksMath");
  const Hgl::TypeTriple i32 = t(Hgl::kI4);
  const Hgl::TypeTriple f32 = t(Hgl::kR4);
  // Index 15 is MapRangeWrapped1_Internal, the Int32 form, and 18 below is
  // RightShiftWrapped_Internal. Both positions follow from the order checked in the test above.
  const int mapRange = p.addNativeMethod("KilnworksMath", "MapRangeWrapped", {i32, i32, i32, i32, i32}, i32, 15, true);
  const int shift = p.addNativeMethod("KilnworksMath", "RightShiftWrapped", {i32, i32}, i32, 18, true);
  const int round = p.addRef("KilnworksMath", "RoundfWrapped", {f32}, f32);
  const int pi = p.addRef("KilnworksMath", "get_PI", {}, f32);

  Hgl::IlBuilder mapping(true);
  mapping.ldcI4(15).ldcI4(10).ldcI4(20).ldcI4(0).ldcI4(100);
  mapping.call(Hgl::Op::Call, Hgl::Writer::defToken(mapRange), 5, true);
  mapping.ldcI4(40).call(Hgl::Op::Call, Hgl::Writer::defToken(shift), 2, true).ret();
  const int mapThenShift = p.addStatic("MapThenShift", {}, i32, mapping);
  Hgl::IlBuilder rounding(true);
  rounding.op(Hgl::Op::Ldarg0).call(Hgl::Op::Call, Hgl::Writer::refToken(round), 1, true);
  rounding.call(Hgl::Op::Call, Hgl::Writer::refToken(pi), 0, true).op(Hgl::Op::Add).ret();
  const int roundPlusPi = p.addStatic("RoundPlusPi", {f32}, f32, rounding);
  ASSERT_NE(p.load(), nullptr);

  EXPECT_EQ(p.run(mapThenShift).getInt(), 0) << "50 >> 40 fills with the sign";
  // -2.5 rounds to -2.0 and pi is added, about 1.14159. The expected value does the same addition
  // with the same bits for pi, so equality is exact.
  const DotNetData sum = p.run(roundPlusPi, {r4(-2.5f)});
  EXPECT_EQ(sum.getFloat(), -2.0f + __builtin_bit_cast(float, 0x40490FDBu));
}

}  // namespace
}  // namespace kwtest
