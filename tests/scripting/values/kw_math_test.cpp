/*
 * Calls the natives of DotNet::kKwMathNatives by name through ValueCall and compares their answers
 * with values worked out by hand or by the Math and std functions. A test pushes the arguments in
 * the order the native reads them, runs it, then reads the result, the out values, or the matrix
 * that the native wrote in place. Arguments come from the fixture's makers, which keep them alive
 * until TearDown, so one object can serve several calls. Where signed zeros or NaN matter, the
 * bits are compared, as == cannot tell +0 from -0 and fails for NaN.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/meta/meta_function.h"
#include "core/runtime/memory/core_startup.h"
#include "script/values/dotnet_pools.h"
#include "script/values/kw_math.h"
#include "tests/scripting/values/value_call.h"
#include "tests/support/core_environment.h"

namespace {

const DotNet::NativeTable& mt() { return DotNet::kKwMathNatives; }
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
uint32_t bitsOf(float f) { return __builtin_bit_cast(uint32_t, f); }
float floatOf(uint32_t b) { return __builtin_bit_cast(float, b); }

class KwMathNatives : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT as well, so the objects of a test that stopped early are still
  // released.
  void TearDown() override {
    for (Core::kwObject* o : held_) o->release();
  }
  // Takes over the reference that the maker returned and hands the pointer back, so a call can
  // wrap the maker in place. Pass each object once, since TearDown releases one reference per
  // entry, and do not pass null, since it calls release on each entry.
  template <class T>
  T* hold(T* o) {
    held_.push_back(o);
    return o;
  }
  Vector4* v4(float x, float y, float z, float w) { return hold(makeVector4(x, y, z, w)); }
  Vector3* v3(float x, float y, float z) { return hold(makeVector3(x, y, z)); }
  // Fills row by row and needs sixteen values, because the iterator is not checked against the end
  // of the list. Values 13 to 15 land in m[3][0..2], the translation.
  Matrix44* matrix(std::initializer_list<float> values) {
    Math::kwMatrix44f m;
    auto it = values.begin();
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) m.m[i][j] = *it++;
    }
    return hold(makeMatrix(m));
  }
  // The lanes of the Vector4Const a native answered (and its class).
  Math::kwVec4f lanes(ValueCall& c) {
    Core::kwObject* o = c.result.getObject();
    EXPECT_NE(o, nullptr);
    // EXPECT_NE records the failure but lets the test go on, so a null result has to leave here
    // before it is dereferenced.
    if (o == nullptr) return Math::kwVec4f(0, 0, 0, 0);
    EXPECT_EQ(o->getMeta(), Vector4Const::getClassMetaSafe());
    return static_cast<Vector4Const*>(o)->_storage;
  }

 private:
  std::vector<Core::kwObject*> held_;
};

TEST_F(KwMathNatives, RegistersItsNinetyThreeNativesOnItsClass) {
  Core::kwMetaObject* meta = kwMath::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  EXPECT_STREQ(meta->getName().c_str(), "kwMath");
  // Fatal, unlike the table count below, because the loop goes on to index the class's meta
  // functions.
  ASSERT_EQ(meta->getMetaFunctionCount(), 93);
  EXPECT_EQ(mt().count, 93);
  // Pairs entry i of the table with meta function i, so the order of registration is checked as
  // well as the names.
  for (int i = 0; i < mt().count; ++i) {
    EXPECT_STREQ(meta->getMetaFunctionByIndex(i)->_functionName.c_str(), mt().entries[i].name);
  }
}

// Integer natives: wrap-around and shifts past the width never reach C++
// undefined behaviour (the sanitizer build checks).
TEST_F(KwMathNatives, IntegerEdgeTable) {
  // args are pushed in order, all as integers; natives that answer a float are checked after the
  // loop because expected is an integer.
  struct Case {
    const char* native;
    std::vector<int32_t> args;
    int32_t expected;
  };
  // The rows pin the edge rules. The magnitude of INT_MIN does not fit, so Abs gives INT_MIN back.
  // With the lower bound 10 above the upper bound 0, Clamp answers 10 for both 5 and -5. Shift
  // counts act modulo 32: 257 acts as 1 and turns 8 into 4, 255 acts as 31 and leaves the sign,
  // -1. In MapRangeWrapped1, 5 in 10..20 maps to -5 in 0..10; with a half added and the fraction
  // cut toward zero, that is -4.
  const Case cases[] = {
      {"Abs_Internal", {-5}, 5},
      {"Abs_Internal", {INT_MIN}, INT_MIN},
      {"Sign_Internal", {0}, 1},
      {"Sign_Internal", {-3}, -1},
      {"Clamp_Internal", {5, 10, 0}, 10},
      {"Clamp_Internal", {-5, 10, 0}, 10},
      {"Clamp_Internal", {15, 0, 10}, 10},
      {"RightShiftWrapped_Internal", {-8, 1}, -4},
      {"RightShiftWrapped_Internal", {-8, 40}, -1},
      {"RightShiftWrapped_Internal", {8, 40}, 0},
      {"RightShiftWrapped_Internal", {8, 257}, 4},
      {"RightShiftWrapped_Internal", {INT_MIN, 255}, -1},
      {"MapRangeWrapped1_Internal", {5, 0, 10, 0, 100}, 50},
      {"MapRangeWrapped1_Internal", {1, 0, 3, 0, 10}, 3},
      {"MapRangeWrapped1_Internal", {5, 10, 20, 0, 10}, -4},
      // An empty input range maps to infinity: saturated, then wrapped.
      {"MapRangeWrapped1_Internal", {5, 3, 3, 0, 10}, INT_MAX},
      // Ranges of 2^32 - 1 wrap to -1: the offset -1 maps to -1, rounded to 0.
      {"MapRangeWrapped1_Internal", {INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX}, INT_MIN},
      {"getPlatformColorFormatWrapped_Internal", {}, 1},
  };
  for (const Case& c : cases) {
    ValueCall call;
    for (int32_t a : c.args) call.integer(a);
    EXPECT_EQ(call.run(mt(), c.native), DotNet::kDotNetExitReturnValue) << c.native;
    EXPECT_EQ(call.result.getInt(), c.expected) << c.native << " " << testing::PrintToString(c.args);
  }
  // An empty interval, 4 to 4, has no width to divide by and the expected ratio is 0; the reversed
  // interval 10 to 0 below gives 0 too.
  ValueCall ratio;
  ratio.integer(3).integer(4).integer(4).run(mt(), "GetIntervalRatio_Internal");
  EXPECT_EQ(ratio.result.getFloat(), 0.0f);
  ValueCall backwards;
  backwards.integer(3).integer(10).integer(0).run(mt(), "GetIntervalRatio_Internal");
  EXPECT_EQ(backwards.result.getFloat(), 0.0f);
  // (1 - 0) / (4 - 0) has to be a float division, as an integer one would give 0.
  ValueCall quarter;
  quarter.integer(1).integer(0).integer(4).run(mt(), "GetIntervalRatio_Internal");
  EXPECT_EQ(quarter.result.getFloat(), 0.25f);
}

TEST_F(KwMathNatives, FloatEdgeTable) {
  // Given by its bits because the table compares bit patterns. Half of it has the same mantissa
  // and an exponent one lower, so 0x40490FDB less 0x00800000 gives the 0x3FC90FDB of the HalfPI
  // row.
  const float pi = floatOf(0x40490FDBu);
  struct Case {
    const char* native;
    std::vector<float> args;
    float expected;  // NaN: the answer is a NaN
  };
  // NaN rows show which way each comparison falls: Sign1 gives 1, Fsel takes its last argument,
  // and Asinf and Acosf act as if given -1. Roundf is the floor of x + 0.5, so -2.5 gives -2 where
  // std::round gives -3. Fracf subtracts the floor, so -0.25 + 1 = 0.75, while Modf keeps the sign
  // of its first argument: -7 = -2 * 3 - 1.
  const Case cases[] = {
      {"get_PI_Internal", {}, pi},
      {"get_HalfPI_Internal", {}, floatOf(0x3FC90FDBu)},
      {"Sign1_Internal", {-0.0f}, 1.0f},
      {"Sign1_Internal", {kNaN}, 1.0f},
      {"Sign1_Internal", {-2.0f}, -1.0f},
      {"Clamp1_Internal", {kNaN, 0.0f, 1.0f}, kNaN},
      {"Clamp1_Internal", {2.0f, 0.0f, 1.0f}, 1.0f},
      {"GetIntervalRatio1_Internal", {1.0f, 2.0f, 2.0f}, 0.0f},
      {"GetIntervalRatio1_Internal", {3.0f, 2.0f, 6.0f}, 0.25f},
      {"FselWrapped_Internal", {kNaN, 1.0f, 2.0f}, 2.0f},
      {"FselWrapped_Internal", {-0.0f, 1.0f, 2.0f}, 1.0f},
      {"MapRangeWrapped_Internal", {5.0f, 0.0f, 10.0f, 0.0f, 1.0f}, 0.5f},
      {"DegreesToRadiansfWrapped_Internal", {180.0f}, 180.0f * floatOf(0x3C8EFA35u)},
      {"RadiansToDegreesfWrapped_Internal", {1.0f}, floatOf(0x42652EE1u)},
      {"AsinfWrapped_Internal", {2.0f}, std::asin(1.0f)},
      {"AsinfWrapped_Internal", {kNaN}, std::asin(-1.0f)},
      {"AcosfWrapped_Internal", {kNaN}, std::acos(-1.0f)},
      {"SqrtfWrapped_Internal", {-1.0f}, kNaN},
      {"RoundfWrapped_Internal", {-2.5f}, -2.0f},
      {"RoundfWrapped_Internal", {2.5f}, 3.0f},
      {"FracfWrapped_Internal", {-0.25f}, 0.75f},
      {"ModfWrapped_Internal", {-7.0f, 3.0f}, -1.0f},
      {"AbsfWrapped_Internal", {-0.0f}, 0.0f},
      {"AbsfWrapped_Internal", {kNaN}, kNaN},
      {"GetInfinityfWrapped_Internal", {}, kInf},
      {"PowfWrapped_Internal", {2.0f, 10.0f}, 1024.0f},
  };
  for (const Case& c : cases) {
    ValueCall call;
    for (float a : c.args) call.real(a);
    call.run(mt(), c.native);
    const float got = call.result.getFloat();
    // NaN does not equal itself and its payload is not part of the expectation, so isnan decides.
    // Other answers are compared by bits, so the Absf row with input -0.0 fails if the sign stays.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.native;
    } else {
      EXPECT_EQ(bitsOf(got), bitsOf(c.expected)) << c.native << " gave " << got;
    }
  }
  // The Asinf row for 2.0 takes std::asin(1.0f) as its expected value; this ties that value to
  // half of pi.
  EXPECT_NEAR(std::asin(1.0f), pi / 2, 1e-6f);
  // false asks for the negative infinity: sign bit set, exponent all ones, mantissa zero.
  ValueCall negative;
  negative.boolean(false).run(mt(), "GetInfinityfWrapped1_Internal");
  EXPECT_EQ(bitsOf(negative.result.getFloat()), 0xFF800000u);
  // The exponent is pushed as an integer, not a float: 3 * 2^4 = 48.
  ValueCall ldexp;
  ldexp.real(3.0f).integer(4).run(mt(), "LdexpfWrapped_Internal");
  EXPECT_EQ(ldexp.result.getFloat(), 48.0f);
  // The out values start at 9, which no sine or cosine can reach, so an output left unwritten
  // shows. The sine comes first, then the cosine.
  ValueCall sinCos;
  sinCos.real(0.5f).out(9.0f).out(9.0f).run(mt(), "SinCosfWrapped_Internal");
  EXPECT_EQ(sinCos.outValue(0), std::sin(0.5f));
  EXPECT_EQ(sinCos.outValue(1), std::cos(0.5f));
}

TEST_F(KwMathNatives, ClassificationAndToleranceTable) {
  struct Case {
    const char* native;
    std::vector<float> args;
    bool expected;
  };
  // IsNegative goes by the sign bit, so -0.0 counts as negative. The rows 1 + 5e-7 and 1 + 2e-6
  // enclose the default tolerance. With an explicit tolerance the limit itself passes: 1.5 - 1 is
  // exactly 0.5. A NaN, as value or as tolerance, makes the answer false.
  const Case cases[] = {
      {"IsNegativefWrapped_Internal", {-0.0f}, true},  {"IsNegativefWrapped_Internal", {0.0f}, false},
      {"IsPositivefWrapped_Internal", {0.0f}, true},   {"IsNaNfWrapped_Internal", {kNaN}, true},
      {"IsNaNfWrapped_Internal", {kInf}, false},       {"IsFinitefWrapped_Internal", {FLT_MAX}, true},
      {"IsFinitefWrapped_Internal", {-kInf}, false},   {"IsInfinityfWrapped_Internal", {-kInf}, true},
      {"IsInfinityfWrapped_Internal", {kNaN}, false},  {"IsPositiveInfinityfWrapped_Internal", {kInf}, true},
      {"IsNegativeInfinityfWrapped_Internal", {kInf}, false},
      {"AlmostEqualfWrapped_Internal", {1.0f, 1.0f + 5e-7f}, true},
      {"AlmostEqualfWrapped_Internal", {1.0f, 1.0f + 2e-6f}, false},
      {"AlmostEqualfWrapped_Internal", {kNaN, kNaN}, false},
      {"AlmostEqualfWrapped1_Internal", {1.0f, 1.5f, 0.5f}, true},
      {"AlmostEqualfWrapped1_Internal", {1.0f, 1.5f, kNaN}, false},
      {"AlmostZerofWrapped_Internal", {-5e-7f}, true},
      {"AlmostZerofWrapped1_Internal", {kNaN, 1.0f}, false},
  };
  for (const Case& c : cases) {
    ValueCall call;
    for (float a : c.args) call.real(a);
    call.run(mt(), c.native);
    EXPECT_EQ(call.result.getBool(), c.expected) << c.native << " " << testing::PrintToString(c.args);
  }
  // Vectors and matrices, a NaN lane included.
  ValueCall close3;
  // 3 + 2e-7f rounds to the next float above 3, about 2.4e-7 away, so the lanes really differ and
  // the tolerance is what makes them match.
  close3.object(v3(1, 2, 3)).object(v3(1, 2, 3 + 2e-7f)).run(mt(), "AlmostEqualfWrapped6_Internal");
  EXPECT_TRUE(close3.result.getBool());
  // Both vectors hold the same NaN and the tolerance is a wide 1, yet that lane must still fail.
  ValueCall v4nan;
  v4nan.object(v4(1, 2, 3, kNaN)).object(v4(1, 2, 3, kNaN)).real(1.0f).run(mt(), "AlmostEqualfWrapped9_Internal");
  EXPECT_FALSE(v4nan.result.getBool());
  ValueCall finite;
  finite.object(v3(1, kInf, 0)).run(mt(), "IsFinitefWrapped1_Internal");
  EXPECT_FALSE(finite.result.getBool());
  Matrix44* a = matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // Differs from a in m[3][0] alone, by 0.25, which a float holds exactly. The default tolerance
  // rejects it, and a tolerance of 0.25 accepts it because the limit is included.
  Matrix44* b = matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0, 0, 1});
  ValueCall exact;
  exact.object(a).object(b).run(mt(), "AlmostEqualfWrapped2_Internal");
  EXPECT_FALSE(exact.result.getBool());
  ValueCall loose;
  loose.object(a).object(b).real(0.25f).run(mt(), "AlmostEqualfWrapped3_Internal");
  EXPECT_TRUE(loose.result.getBool());
}

TEST_F(KwMathNatives, MatrixProductsTransformsAndCofactors) {
  Matrix44* a = matrix({1, 2, 0, 0, 0, 1, 0, 0, 3, 0, 1, 0, 5, 6, 7, 1});
  Matrix44* b = matrix({2, 0, 0, 0, 1, 1, 0, 0, 0, 0, 3, 0, 0, 0, 1, 1});
  Math::kwMatrix44f expected;
  // Must be computed before the native runs, since the call below writes its product over a.
  expected.multiply(a->_storage, b->_storage);
  // out may be an operand: both are read before it is written.
  ValueCall().object(a).object(a).object(b).run(mt(), "multiplyWrapped_Internal");
  EXPECT_TRUE(Math::kwAlmostEqualf(a->_storage, expected, 0.0f));
  // m = a x m.
  Matrix44* m = matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1});
  // Doubling x, y and z shows the order of the factors: left x m keeps row 3 of m at (1, 1, 1, 1),
  // while m x left would make it (2, 2, 2, 1).
  Matrix44* left = matrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
  Math::kwMatrix44f pre;
  pre.multiply(left->_storage, m->_storage);
  ValueCall().object(m).object(left).run(mt(), "multiplyWrapped1_Internal");
  EXPECT_TRUE(Math::kwAlmostEqualf(m->_storage, pre, 0.0f));

  const Math::kwMatrix44f before = b->_storage;
  ValueCall().object(b).run(mt(), "transposeWrapped1_Internal");
  EXPECT_EQ(b->_storage.m[0][1], before.m[1][0]);
  ValueCall().object(b).run(mt(), "transposeWrapped1_Internal");
  EXPECT_TRUE(Math::kwAlmostEqualf(b->_storage, before, 0.0f));

  // Translation (5, 6, 7) in row 3: w of the input is kept or taken as 1.
  Matrix44* t = matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
  // A vector ignores the translation and keeps its w of 9.
  ValueCall keep;
  keep.object(t).object(v4(1, 2, 3, 9)).run(mt(), "transformVectorWrapped1_Internal");
  EXPECT_EQ(lanes(keep), Math::kwVec4f(1, 2, 3, 9));
  // The w of 9 is replaced by 1, so x is 1 + 5 = 6 and the answer's w is 1.
  ValueCall w1;
  w1.object(t).object(v4(1, 2, 3, 9)).run(mt(), "transformPointW1Wrapped_Internal");
  EXPECT_EQ(lanes(w1), Math::kwVec4f(6, 8, 10, 1));
  // Here w weighs the translation: with w = 2, x is 1 + 2 * 5 = 11, y is 2 + 2 * 6 = 14 and z is 3
  // + 2 * 7 = 17.
  ValueCall full;
  full.object(t).object(v4(1, 2, 3, 2)).run(mt(), "transformPointWrapped_Internal");
  EXPECT_EQ(lanes(full), Math::kwVec4f(11, 14, 17, 2));
  // A Vector3 has no w: the point form takes it as 1, the vector form below as 0, and the answer's
  // fourth lane shows which.
  ValueCall point3;
  point3.object(t).object(v3(1, 2, 3)).run(mt(), "transformPointWrapped1_Internal");
  EXPECT_EQ(lanes(point3), Math::kwVec4f(6, 8, 10, 1));
  ValueCall vector3;
  vector3.object(t).object(v3(1, 2, 3)).run(mt(), "transformVectorWrapped_Internal");
  EXPECT_EQ(lanes(vector3), Math::kwVec4f(1, 2, 3, 0));

  // src x transpose(cofactors) = det x I on the upper 3x3; dst's other
  // elements stay.
  Matrix44* src = matrix({2, 1, 0, 0, 1, 3, 1, 0, 0, 1, 4, 0, 0, 0, 0, 1});
  // Filled with 9 so that the elements outside the upper 3x3 can be seen to stay.
  Matrix44* dst = matrix({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  ValueCall().object(src).object(dst).run(mt(), "adjointTranspose3x3Wrapped_Internal");
  // Nine floats in row order, the upper 3x3 of src: 2 * (3 * 4 - 1 * 1) - 1 * (1 * 4 - 1 * 0) + 0
  // = 18.
  ValueCall det;
  det.real(2).real(1).real(0).real(1).real(3).real(1).real(0).real(1).real(4).run(mt(), "det3x3Wrapped_Internal");
  EXPECT_EQ(det.result.getFloat(), 18.0f);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float sum = 0;
      // Row i of src times row j of the cofactors. Cofactor row 0 is (11, -4, 1), so i = j = 0
      // gives 2 * 11 - 4 = 18; row 1 is (-4, 8, -2), so i = 0, j = 1 gives -8 + 8 = 0.
      for (int k = 0; k < 3; ++k) sum += src->_storage.m[i][k] * dst->_storage.m[j][k];
      EXPECT_EQ(sum, i == j ? 18.0f : 0.0f) << i << j;
    }
    EXPECT_EQ(dst->_storage.m[i][3], 9.0f);
    EXPECT_EQ(dst->_storage.m[3][i], 9.0f);
  }
  ValueCall dot;
  dot.object(v3(1, 2, 3)).object(v3(4, 5, 6)).run(mt(), "dotWrapped_Internal");
  EXPECT_EQ(dot.result.getFloat(), 32.0f);
}

TEST_F(KwMathNatives, LanesOfSignedZeroAndNaN) {
  // The first two lanes hold the zeros in both orders and the last two have the NaN on either
  // side, so an answer that depends on operand order, as a plain a > b ? a : b does, fails.
  ValueCall max;
  max.object(v4(0.0f, -0.0f, kNaN, 1)).object(v4(-0.0f, 0.0f, 1, kNaN)).run(mt(), "vectorMaxWrapped_Internal");
  const Math::kwVec4f mx = lanes(max);
  EXPECT_EQ(bitsOf(mx.x), 0u);
  EXPECT_EQ(bitsOf(mx.y), 0u);
  EXPECT_TRUE(std::isnan(mx.z));
  EXPECT_TRUE(std::isnan(mx.w));
  // The minimum must be -0 whichever operand holds it, the mirror of the maximum above.
  ValueCall min;
  min.object(v4(0.0f, -0.0f, kNaN, 1)).object(v4(-0.0f, 0.0f, 1, 2)).run(mt(), "vectorMinWrapped_Internal");
  const Math::kwVec4f mn = lanes(min);
  EXPECT_EQ(bitsOf(mn.x), 0x80000000u);
  EXPECT_EQ(bitsOf(mn.y), 0x80000000u);
  EXPECT_TRUE(std::isnan(mn.z));
  EXPECT_EQ(mn.w, 1.0f);

  // A NaN lane compares false.
  ValueCall all;
  // Three lanes are less and the NaN lane is not, which is enough to make the whole answer false.
  all.object(v4(0, 0, 0, kNaN)).object(v4(1, 1, 1, 1)).run(mt(), "compareAllLessWrapped_Internal");
  EXPECT_FALSE(all.result.getBool());
  ValueCall any;
  any.object(v4(0, 2, 2, kNaN)).object(v4(1, 1, 1, 1)).run(mt(), "compareAnyLessWrapped_Internal");
  EXPECT_TRUE(any.result.getBool());
  ValueCall allGe;
  allGe.object(v4(1, 1, 1, 1)).object(v4(1, 0, -1, 1)).run(mt(), "compareAllGreaterEqualWrapped_Internal");
  EXPECT_TRUE(allGe.result.getBool());
  // A lane that compares equal becomes all one bits, which read as a float is a NaN, so the mask
  // is checked by bits. +0 and -0 count as equal, two NaN lanes do not.
  ValueCall mask;
  mask.object(v4(1, 2, kNaN, 0.0f)).object(v4(1, 3, kNaN, -0.0f)).run(mt(), "vectorCompareEqualWrapped_Internal");
  const Math::kwVec4f m = lanes(mask);
  EXPECT_EQ(bitsOf(m.x), 0xFFFFFFFFu);
  EXPECT_EQ(bitsOf(m.y), 0u);
  EXPECT_EQ(bitsOf(m.z), 0u);
  EXPECT_EQ(bitsOf(m.w), 0xFFFFFFFFu);

  // Bitwise select: all ones takes b, zero takes a.
  Vector4* ones = v4(floatOf(0xFFFFFFFFu), 0, floatOf(0xFFFFFFFFu), 0);
  ValueCall select;
  select.object(v4(1, 2, 3, 4)).object(v4(5, 6, 7, 8)).object(ones).run(mt(), "vectorSelectWrapped_Internal");
  EXPECT_EQ(lanes(select), Math::kwVec4f(5, 2, 7, 4));
  // The boolean form chooses the other way round from the mask form: true takes the first vector,
  // while an all-ones lane takes the second.
  ValueCall selectTrue;
  selectTrue.object(v4(1, 2, 3, 4)).object(v4(5, 6, 7, 8)).boolean(true).run(mt(), "vectorSelectWrapped1_Internal");
  EXPECT_EQ(lanes(selectTrue), Math::kwVec4f(1, 2, 3, 4));
  ValueCall splat;
  splat.object(v4(1, 2, 3, 4)).run(mt(), "splatZWrapped_Internal");
  EXPECT_EQ(lanes(splat), Math::kwVec4f(3, 3, 3, 3));
  ValueCall saturate;
  saturate.object(v4(-1, 0.5f, 2, kNaN)).run(mt(), "saturateWrapped_Internal");
  const Math::kwVec4f s = lanes(saturate);
  EXPECT_EQ(s.x, 0.0f);
  EXPECT_EQ(s.y, 0.5f);
  EXPECT_EQ(s.z, 1.0f);
  EXPECT_TRUE(std::isnan(s.w));  // the lane operations keep a NaN
  ValueCall negativeZero;
  negativeZero.object(v4(-0.0f, 0, 0, 0)).run(mt(), "saturateWrapped_Internal");
  EXPECT_EQ(bitsOf(lanes(negativeZero).x), 0u);  // max(-0, +0) is +0
}

// normalizePlane keeps about 8 bits of the estimate, normalizeVec3 about 16
// after its step; both scale w too, and a zero vector gives NaN lanes.
TEST_F(KwMathNatives, EstimatesHoldTheirStatedBits) {
  // (3, 0, 4) has length 5, and w is scaled by the same factor although it is not part of the
  // length: 2 / 5 = 0.4.
  const float exact[] = {0.6f, 0.0f, 0.8f, 0.4f};
  ValueCall refined;
  refined.object(v4(3, 0, 4, 2)).run(mt(), "normalizeVec3Wrapped_Internal");
  const Math::kwVec4f r = lanes(refined);
  ValueCall rough;
  rough.object(v4(3, 0, 4, 2)).run(mt(), "normalizePlaneWrapped_Internal");
  const Math::kwVec4f p = lanes(rough);
  const float rl[] = {r.x, r.y, r.z, r.w};
  const float pl[] = {p.x, p.y, p.z, p.w};
  for (int i = 0; i < 4; ++i) {
    // The tolerance is relative to each lane, so for the lane expected to be 0 it is 0 and the
    // answer must be exactly 0.
    EXPECT_NEAR(rl[i], exact[i], exact[i] * 0x1p-15f) << i;
    EXPECT_NEAR(pl[i], exact[i], exact[i] * 0x1p-7f) << i;
  }
  // Fails if normalizePlane starts to refine its estimate as far as the exact quotient.
  EXPECT_NE(pl[0], 0.6f);  // the estimate alone is not exact
  // Over many inputs, the estimate stays within its 8 bits.
  for (float s = 0.01f; s < 1000.0f; s *= 1.37f) {
    // e times the root of s is 1 for an exact estimate, so the difference from 1 is the relative
    // error whatever the size of s. The factor 1.37 lands on varied mantissas and exponents
    // between 0.01 and 1000.
    const float e = DotNet::kwMathReciprocalSqrtEstimate8(s);
    EXPECT_NEAR(e * std::sqrt(s), 1.0f, 0x1p-7f) << s;
  }
  ValueCall zero;
  // w is 1 to show that it stays out of the length: if it counted, the length would be 1 and x
  // would be 0 rather than NaN.
  zero.object(v4(0, 0, 0, 1)).run(mt(), "normalizeVec3Wrapped_Internal");
  EXPECT_TRUE(std::isnan(lanes(zero).x));
}

// A missing or wrong-class argument gives the empty result and writes
// nothing.
TEST_F(KwMathNatives, NullAndWrongClassArgumentsGiveTheEmptyResult) {
  // Sixteen different values, so a write to one element, or a transpose, changes the comparison.
  Matrix44* m = matrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const Math::kwMatrix44f before = m->_storage;
  // The second argument is the missing one for each of these natives; m, the first, is the matrix
  // that must come through untouched.
  for (const char* native : {"multiplyWrapped1_Internal", "multiplyWrapped_Internal",
                             "adjointTranspose3x3Wrapped_Internal", "transposeWrapped_Internal"}) {
    ValueCall call;
    call.object(m).object(nullptr).object(v4(1, 2, 3, 4));
    call.run(mt(), native);
    EXPECT_TRUE(Math::kwAlmostEqualf(m->_storage, before, 0.0f)) << native;
  }
  // The wrong object now stands first and the matrix follows it, so this checks that a rejected
  // call leaves its other operands alone.
  for (const char* native : {"transposeWrapped1_Internal", "multiplyWrapped1_Internal"}) {
    ValueCall wrong;
    wrong.object(v4(1, 2, 3, 4)).object(m).object(m).run(mt(), native);
    EXPECT_TRUE(Math::kwAlmostEqualf(m->_storage, before, 0.0f)) << native;
  }
  for (const char* native : {"vectorMaxWrapped_Internal", "splatXWrapped_Internal", "normalizePlaneWrapped_Internal",
                             "transformPointWrapped_Internal", "vectorSelectWrapped_Internal"}) {
    ValueCall call;
    call.object(nullptr).object(v3(1, 2, 3)).object(nullptr).run(mt(), native);
    EXPECT_EQ(call.result.getObject(), nullptr) << native;
  }
  // An integer slot where an object belongs counts as a wrong argument too. The left side is all
  // zeros, and the answer must be false.
  ValueCall cmp;
  cmp.object(v4(0, 0, 0, 0)).integer(4).run(mt(), "compareAnyLessEqualWrapped_Internal");
  EXPECT_FALSE(cmp.result.getBool());
  // The other argument is a valid Vector3, so the matrix in the first slot is what forces the 0.
  ValueCall dot;
  dot.object(m).object(v3(1, 1, 1)).run(mt(), "dotWrapped_Internal");
  EXPECT_EQ(dot.result.getFloat(), 0.0f);
}

}  // namespace
