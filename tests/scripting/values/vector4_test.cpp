/*
 * Calls the natives behind the script classes Vector4 and Vector4Const the way a script call
 * would, through an array of argument slots and one result slot. A test takes objects from
 * DotNetPools, writes _storage directly, appends the receiver and then the arguments to a
 * Vector4Call, and runs a native by its registered name. It then reads the result slot or the
 * _storage that the native changed. Expected values are worked by hand or, for natives built on
 * reciprocal estimates, recomputed with the same Math routines and compared bit for bit. Pool
 * objects are reference counted, so a test has to release what it allocated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/meta/meta_function.h"
#include "core/runtime/memory/core_startup.h"
#include "script/bindings/binding_support.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/values/dotnet_pools.h"
#include "math/estimates.h"
#include "script/values/vector4_natives.h"
#include "tests/support/core_environment.h"
#include "tests/scripting/values/float_bits.h"
#include "tests/scripting/values/native_names.h"

namespace {

using DotNet::DotNetData;

// The table and the class of the receiver need not match: distance2Wrapped_Internal is run from
// c4() on a Vector4, and getOctantWrapped_Internal from v4() on a Vector4Const.
const DotNet::NativeTable& v4() { return DotNet::kVector4Natives; }
const DotNet::NativeTable& c4() { return DotNet::kVector4ConstNatives; }

// One native call. The builder methods append slots in parameter order with the receiver first,
// run() executes, and result stays readable afterwards. Nothing clears the slots, so a second call
// needs a new object.
struct Vector4Call {
  std::vector<DotNetData> slots;
  DotNetData result;

  // The longest call here, a Bezier native, uses six slots, so with eight reserved no slot is
  // moved by a reallocation while arguments are being added.
  Vector4Call() { slots.reserve(8); }
  Vector4Call& object(Core::kwObject* o) {
    slots.emplace_back();
    slots.back().setObject(o, true);
    return *this;
  }
  Vector4Call& real(float f) {
    slots.emplace_back();
    slots.back().setFloat(f);
    return *this;
  }
  Vector4Call& integer(int32_t i) {
    slots.emplace_back();
    slots.back().setInt(i);
    return *this;
  }
  // Finds the native by exact name and returns its exit code. Only _parameters is set on the call,
  // so nothing here checks that the slots fit the parameter list of the native; the caller has to
  // get count, order and kinds right.
  int run(const DotNet::NativeTable& table, const char* name) {
    DotNet::DotNetMethodCall call{};
    call._parameters = slots.data();
    for (int i = 0; i < table.count; ++i) {
      if (std::strcmp(table.entries[i].name, name) == 0) return table.entries[i].function(&call, nullptr, &result);
    }
    // ADD_FAILURE does not stop the test: the caller continues with -1 and an untouched result, so
    // later expectations may fail as a consequence of a misspelt name.
    ADD_FAILURE() << "no native " << name;
    return -1;
  }
  float real() const { return result.getFloat(); }
  template <class T = Vector4>
  T* vector() const {
    // The cast gives null for a null result and for an object of another class alike, so a check
    // against nullptr also checks the class.
    return dynamic_cast<T*>(result.getObject());
  }
};

// The caller owns one reference and gives it back with release(). Writing _storage directly keeps
// the setters under test out of the preparation.
Vector4* make4(float x, float y, float z, float w) {
  Vector4* v = DotNetPools::getInstance()->allocateVector4();
  v->_storage = Math::kwVec4f(x, y, z, w);
  return v;
}
Vector4Const* makeConst4(float x, float y, float z, float w) {
  Vector4Const* v = DotNetPools::getInstance()->allocateVector4Const();
  v->_storage = Math::kwVec4f(x, y, z, w);
  return v;
}

// A macro rather than a function, so failures are reported at the line of the caller.
// EXPECT_FLOAT_EQ accepts a difference of 4 ULPs and treats -0 as equal to 0; tests that care
// about exact bits compare through bits() instead. The argument v is evaluated four times.
#define EXPECT_VEC4(v, ex, ey, ez, ew) \
  do {                                \
    EXPECT_FLOAT_EQ((v).x, (ex));     \
    EXPECT_FLOAT_EQ((v).y, (ey));     \
    EXPECT_FLOAT_EQ((v).z, (ez));     \
    EXPECT_FLOAT_EQ((v).w, (ew));     \
  } while (0)

TEST(Vector4Registration, TablesFollowTheNamingRules) {
  // The order counts as well as the names, because the vectors are compared element by element. A
  // new native must be inserted at its registered position, and the sizes and indices further down
  // move with it.
  std::vector<std::string> own = {
      "constructor_Internal", "copyConstructor_Internal", "set_X_Internal", "get_X_Internal", "set_Y_Internal",
      "get_Y_Internal", "set_Z_Internal", "get_Z_Internal", "set_W_Internal", "get_W_Internal",
      "op_Addition_Internal", "op_Addition1_Internal", "op_Addition2_Internal", "op_Subtraction_Internal",
      "op_Subtraction1_Internal", "op_Subtraction2_Internal", "op_Multiply_Internal", "op_Multiply1_Internal",
      "op_Multiply2_Internal", "op_Multiply3_Internal", "op_Multiply4_Internal", "op_Division_Internal",
      "op_Equality_Internal", "op_Equality1_Internal", "op_Equality2_Internal", "op_Inequality_Internal",
      "get_Item_Internal", "set_Item_Internal", "ToString_Internal", "op_Implicit_Internal", "copy_Internal",
      "setWrapped_Internal", "setWrapped1_Internal", "setW1Wrapped_Internal", "setWrapped2_Internal",
      "setWrapped3_Internal", "setWrapped4_Internal", "getWrapped_Internal", "getWrapped1_Internal",
      "addWrapped_Internal", "addWrapped1_Internal", "subtractWrapped_Internal", "subtractWrapped1_Internal",
      "multiplyWrapped_Internal", "multiplyWrapped1_Internal", "divideWrapped_Internal", "divideWrapped1_Internal",
      "negateWrapped_Internal", "negateWrapped1_Internal", "invertWrapped_Internal", "invertWrapped1_Internal",
      "makeMinWrapped_Internal", "makeMaxWrapped_Internal", "dotWrapped_Internal", "scaleWrapped_Internal",
      "scaleWrapped1_Internal", "addScaledWrapped_Internal", "addScaledWrapped1_Internal",
      "addScaledWrapped2_Internal", "combineWrapped_Internal", "normalizeWrapped_Internal",
      "normalize4Wrapped_Internal", "crossWrapped_Internal", "crossWrapped1_Internal", "length2Wrapped_Internal",
      "lengthWrapped_Internal", "distance2Wrapped_Internal", "distanceWrapped_Internal",
      "bezierInterpolateWrapped_Internal", "bezierDerivativeInterpolateWrapped_Internal",
      "transformVectorWrapped_Internal", "transformPointWrapped_Internal", "transformPointWrapped1_Internal",
      "lerpWrapped_Internal", "angleWrapped_Internal", "reflectWrapped_Internal", "makeNormalWrapped_Internal",
      "makeNormalWrapped1_Internal", "packColorWrapped_Internal", "packColorWrapped1_Internal",
      "unpackColorWrapped_Internal", "unpackColorWrapped1_Internal", "convertColorWrapped_Internal",
      "getQuadrantWrapped_Internal", "getOctantWrapped_Internal"};
  // This is not simply a subset of the list above: here op_Inequality has three forms and
  // op_Equality one, while Vector4 has it the other way round.
  std::vector<std::string> ownConst = {
      "get_X_Internal", "get_Y_Internal", "get_Z_Internal", "get_W_Internal", "get_Item_Internal",
      "op_Addition_Internal", "op_Subtraction_Internal", "op_Multiply_Internal", "op_Multiply1_Internal",
      "op_Multiply2_Internal", "op_Division_Internal", "op_Equality_Internal", "op_Inequality_Internal",
      "op_Inequality1_Internal", "op_Inequality2_Internal", "ToString_Internal", "op_Implicit_Internal",
      "copy_Internal", "getWrapped_Internal", "getWrapped1_Internal", "dotWrapped_Internal",
      "length2Wrapped_Internal", "lengthWrapped_Internal", "distance2Wrapped_Internal", "distanceWrapped_Internal",
      "angleWrapped_Internal", "packColorWrapped_Internal", "packColorWrapped1_Internal",
      "getQuadrantWrapped_Internal", "getOctantWrapped_Internal"};
  // The swizzles follow the named natives in both tables, in the same order. Four letters give 4 +
  // 16 + 64 + 256 = 340 names of one to four components.
  for (const std::string& s : swizzleNames("xyzw")) {
    own.push_back(s);
    ownConst.push_back(s);
  }
  const std::vector<std::string> a = registeredNames(Vector4::getClassMetaSafe());
  const std::vector<std::string> b = registeredNames(Vector4Const::getClassMetaSafe());
  EXPECT_EQ(a, own);
  EXPECT_EQ(b, ownConst);
  // These must be fatal, since the fixed indices below would otherwise read past a shorter vector.
  // The sums are 85 + 340 = 425 and 30 + 340 = 370.
  ASSERT_EQ(a.size(), 425u);
  ASSERT_EQ(b.size(), 370u);
  EXPECT_EQ(a[85], "xWrapped_Internal");
  // The four-letter names start after the shorter ones: 85 + 4 + 16 + 64 = 169, and for the const
  // table 30 + 84 = 114.
  EXPECT_EQ(a[169], "xxxxWrapped_Internal");
  EXPECT_EQ(b[30], "xWrapped_Internal");
  EXPECT_EQ(b[114], "xxxxWrapped_Internal");
  EXPECT_EQ(b[369], "wwwwWrapped_Internal");
  // "wx" follows "zx"; "wxxx" follows "zxxx".
  EXPECT_EQ(a[85 + 4 + 3], "wxWrapped_Internal");
  EXPECT_EQ(a[169 + 3], "wxxxWrapped_Internal");
}

// The length reported for a zero vector. It is the square root of 1.17549435e-38, the smallest
// normal float, which is added to the squared length before the root is taken.
constexpr float kTiny = 1.0842022e-19f;

// The reference estimates: the refined reciprocal (an infinite estimate
// stays infinite) and the refined reciprocal square root.
float refReciprocal(float d) {
  const float e = Math::kwReciprocalEstimate(d);
  // One Newton step towards 1/d. With d = 4 and an estimate of 0.249 it gives 0.249 * (2 - 0.996)
  // = 0.249996. For d = 0 the estimate is infinite and 0 * infinity would turn the step into
  // not-a-number, so the infinity is returned before it.
  return std::isinf(e) ? e : e * (2.0f - d * e);
}

// Both normalising natives scale the receiver in place and return the length it had before. The
// loop demands the exact bits of the reference formula; the cases after it check that the formula
// also gives sensible numbers.
TEST(Vector4Estimates, NormalisationAgainstTheReferenceEstimates) {
  struct Row {
    Math::kwVec4f v;
  };
  // The first row has zero length in three components but length 5 in four. The square of 1e-30
  // underflows to 0, so that row takes the zero-length path although x is not 0, and 1e10 checks a
  // large but still finite square.
  const Math::kwVec4f rows[] = {{0, 0, 0, 5}, {0, 0, 0, 0}, {3, 0, 4, 9}, {1, 2, 2, 100}, {1e-30f, 0, 0, 0},
                                {-7, 1e10f, 3, -2}};
  for (const Math::kwVec4f& v : rows) {
    SCOPED_TRACE(std::to_string(v.x) + " " + std::to_string(v.w));
    for (bool four : {false, true}) {
      Vector4* t = make4(v.x, v.y, v.z, v.w);
      Vector4Call c;
      c.object(t).run(v4(), four ? "normalize4Wrapped_Internal" : "normalizeWrapped_Internal");
      // Float addition is not associative, so the pairs must be summed in this grouping for the
      // bits to match. The three-component form puts 0 in the place of w * w.
      const float s = four ? (v.x * v.x + v.y * v.y) + (v.z * v.z + v.w * v.w) : (v.x * v.x + v.y * v.y) + (v.z * v.z + 0.0f);
      // The tiny addend keeps r finite for a zero vector, at about 9.2e18. The components then
      // become 0 * r = 0 instead of 0 * infinity, which is not a number.
      const float r = Math::kwReciprocalSqrtRefined(s + 1.17549435e-38f);
      EXPECT_EQ(bits(t->_storage.x), bits(v.x * r));
      EXPECT_EQ(bits(t->_storage.y), bits(v.y * r));
      EXPECT_EQ(bits(t->_storage.z), bits(v.z * r));
      EXPECT_EQ(bits(t->_storage.w), bits(four ? v.w * r : v.w));  // kept by the three-component form
      // The returned length is the reciprocal of r and not a separate square root. For (3, 0, 4),
      // r is about 0.2 and the result about 5.
      EXPECT_EQ(bits(c.real()), bits(refReciprocal(r)));
      t->release();
    }
  }
  // The documented cases, within the estimates' precision.
  Vector4* z = make4(0, 0, 0, 5);
  Vector4Call zc;
  zc.object(z).run(v4(), "normalizeWrapped_Internal");
  EXPECT_VEC4(z->_storage, 0, 0, 0, 5);
  // Dividing by kTiny makes the tolerance relative. An absolute tolerance of 1e-3 on the raw value
  // would accept a plain 0 too.
  EXPECT_NEAR(zc.real() / kTiny, 1.0f, 1e-3f);
  Vector4* n = make4(3, 0, 4, 9);
  Vector4Call nc;
  nc.object(n).run(v4(), "normalizeWrapped_Internal");
  EXPECT_NEAR(n->_storage.x, 0.6f, 1e-5f);
  EXPECT_NEAR(n->_storage.z, 0.8f, 1e-5f);
  EXPECT_EQ(n->_storage.w, 9.0f);
  EXPECT_NEAR(nc.real(), 5.0f, 1e-4f);
  z->release();
  n->release();
}

// Division multiplies by the refined reciprocal, so a zero divisor gives an infinity carrying the
// sign of that zero, and no special case turns it into a finite number.
TEST(Vector4Estimates, DivideAndInvertWithZeroDivisors) {
  const float in[4] = {1, -2, 0, 3};
  const float by[4] = {0, 0, -0.0f, 7};
  Vector4* a = make4(in[0], in[1], in[2], in[3]);
  Vector4* b = make4(by[0], by[1], by[2], by[3]);
  Vector4* t = make4(0, 0, 0, 0);
  Vector4Call d;
  d.object(t).object(a).object(b).run(v4(), "divideWrapped_Internal");
  const float got[4] = {t->_storage.x, t->_storage.y, t->_storage.z, t->_storage.w};
  // Comparing bits also covers lane 2, whose result is not a number and would be unequal to itself
  // under a float comparison.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bits(got[i]), bits(in[i] * refReciprocal(by[i]))) << i;
  EXPECT_EQ(got[0], std::numeric_limits<float>::infinity());
  EXPECT_EQ(got[1], -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(got[2]));  // 0 x infinity
  EXPECT_NEAR(got[3], 3.0f / 7.0f, 1e-6f);
  Vector4Call inv;
  inv.object(t).object(b).run(v4(), "invertWrapped_Internal");
  EXPECT_EQ(t->_storage.x, std::numeric_limits<float>::infinity());
  EXPECT_EQ(t->_storage.z, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(bits(t->_storage.w), bits(refReciprocal(7.0f)));
  Vector4Call self;
  // Given the receiver alone, the native inverts in place, so from here on b no longer holds the
  // divisors used above.
  self.object(b).run(v4(), "invertWrapped1_Internal");
  EXPECT_EQ(b->_storage.y, std::numeric_limits<float>::infinity());
  a->release();
  b->release();
  t->release();
}

// The w values of 100 and 7 would dominate if they were counted: a has length 3 from 1 + 4 + 4 =
// 9, and the dot product with b is 1 + 2 + 2 = 5, not 10005.
TEST(Vector4Measures, WIsIgnoredByTheThreeComponentMeasures) {
  Vector4* a = make4(1, 2, 2, 100);
  Vector4* b = make4(1, 1, 1, 100);
  Vector4* zero = make4(0, 0, 0, 7);
  Vector4Call l;
  l.object(a).run(v4(), "lengthWrapped_Internal");
  EXPECT_FLOAT_EQ(l.real(), 3.0f);
  Vector4Call l2;
  l2.object(zero).run(v4(), "length2Wrapped_Internal");
  EXPECT_EQ(l2.real(), 0.0f);
  Vector4Call lz;
  lz.object(zero).run(v4(), "lengthWrapped_Internal");
  // The squared length above is exactly 0, but the length is kTiny: the small addend goes into the
  // root and not into length2Wrapped_Internal. Code that looks for a zero length has to allow for
  // this.
  EXPECT_EQ(lz.real(), kTiny);
  Vector4Call d;
  d.object(a).object(b).run(v4(), "dotWrapped_Internal");
  EXPECT_EQ(d.real(), 5.0f);
  Vector4Call dist;
  dist.object(a).object(b).run(c4(), "distance2Wrapped_Internal");
  EXPECT_EQ(dist.real(), 2.0f);
  Vector4Call ang;
  ang.object(a).object(zero).run(v4(), "angleWrapped_Internal");
  // A zero vector has no direction. The dot product is 0, which comes out as a right angle and not
  // as not-a-number.
  EXPECT_NEAR(ang.real(), 1.5707964f, 1e-6f);
  // This is -2 times a in x, y and z. The dot product is -18 and the lengths are 3 and 6, so the
  // cosine is -1 and the angle pi. Rounding that pushed the cosine below -1 must not reach an
  // unclamped arc cosine, or the result would not be a number.
  b->_storage = Math::kwVec4f(-2, -4, -4, 3);
  Vector4Call opp;
  opp.object(a).object(b).run(v4(), "angleWrapped_Internal");
  EXPECT_NEAR(opp.real(), 3.1415927f, 1e-6f);
  a->release();
  b->release();
  zero->release();
}

TEST(Vector4Geometry, CrossNormalReflectCurvesAndTransforms) {
  Vector4* t = make4(9, 9, 9, 9);
  Vector4* x = make4(1, 0, 0, 7);
  Vector4* y = make4(0, 1, 0, 9);
  Vector4Call c;
  c.object(t).object(x).object(y).run(v4(), "crossWrapped_Internal");
  // The result has w set to 1; the 7 and 9 of the operands and the old 9 of t leave no trace.
  EXPECT_VEC4(t->_storage, 0, 0, 1, 1);
  Vector4Call c1;
  // The receiver is its own operand here. A vector crossed with itself is zero, and w is still
  // written as 1.
  c1.object(t).object(t).run(v4(), "crossWrapped1_Internal");
  EXPECT_VEC4(t->_storage, 0, 0, 0, 1);

  Vector4* p0 = make4(0, 0, 0, 3);
  Vector4* p1 = make4(1, 0, 0, 3);
  Vector4* p2 = make4(0, 1, 0, 3);
  Vector4Call n;
  // The edges from p0 are (1, 0, 0) and (0, 1, 0), so their cross product points along +z. The
  // order of the points decides the sign.
  n.object(t).object(p0).object(p1).object(p2).run(v4(), "makeNormalWrapped_Internal");
  EXPECT_NEAR(t->_storage.z, 1.0f, 1e-6f);
  EXPECT_EQ(t->_storage.w, 1.0f);
  // With p2 moved onto the line through p0 and p1 the triangle has no area. The normal must then
  // be zero with w 1, without a division by the zero length showing through.
  p2->_storage = Math::kwVec4f(2, 0, 0, 3);
  Vector4Call line;
  line.object(t).object(p0).object(p1).object(p2).run(v4(), "makeNormalWrapped_Internal");
  EXPECT_VEC4(t->_storage, 0, 0, 0, 1);

  DebugTriangle* tri = DotNetPools::getInstance()->_debugTrianglePool->allocate();
  ASSERT_NE(tri, nullptr);
  // The triangle comes straight from its pool, so the test takes a reference of its own here,
  // which the release() below gives back.
  Core::kwObjectAddRef(tri);
  tri->_storage._v1 = Math::kwVec3f(1, 0, 0);
  tri->_storage._v2 = Math::kwVec3f(0, 1, 0);
  Vector4Call nt;
  nt.object(t).object(tri).run(v4(), "makeNormalWrapped1_Internal");
  EXPECT_NEAR(t->_storage.z, 1.0f, 1e-6f);
  EXPECT_EQ(t->_storage.w, 1.0f);
  Vector4Call other;
  // p1 is a Vector4 and not a triangle. The target is still written, with a zero normal and w 1,
  // unlike the null matrix further down, which leaves the target alone.
  other.object(t).object(p1).run(v4(), "makeNormalWrapped1_Internal");
  EXPECT_VEC4(t->_storage, 0, 0, 0, 1);
  tri->release();

  Vector4* nrm = make4(0, 1, 0, 0.5f);
  Vector4* v = make4(1, -2, 3, 4);
  struct Bounce {
    float e;
    Math::kwVec4f r;
  };
  // The expected values follow v - (1 + e) * dot * normal, where dot is -2 from x, y and z alone.
  // With e = 1 that adds 4 times the normal: y becomes -2 + 4 = 2 and w becomes 4 + 4 * 0.5 = 6.
  // With e = 0 it adds twice the normal, so y is 0 and w is 5.
  for (const Bounce& b : {Bounce{1, {1, 2, 3, 6}}, Bounce{0, {1, 0, 3, 5}}}) {
    Vector4Call r;
    r.object(t).object(nrm).object(v).real(b.e).run(v4(), "reflectWrapped_Internal");
    EXPECT_VEC4(t->_storage, b.r.x, b.r.y, b.r.z, b.r.w);
  }
  // Now v points the same way as the normal (dot is +2), so it is already leaving the surface and
  // must come back unchanged.
  v->_storage = Math::kwVec4f(1, 2, 3, 4);
  Vector4Call r;
  r.object(t).object(nrm).object(v).real(1).run(v4(), "reflectWrapped_Internal");
  EXPECT_VEC4(t->_storage, 1, 2, 3, 4);

  // With evenly spaced control points the curve is x = 3t. Its mathematical derivative is 3, yet
  // the native is expected to answer 1 at the start, inside and at the end; do not take its result
  // for the full derivative.
  Vector4* q[4] = {make4(0, 0, 0, 0), make4(1, 0, 0, 0), make4(2, 0, 0, 0), make4(3, 0, 0, 0)};
  for (float at : {0.0f, 0.3f, 1.0f}) {
    Vector4Call b;
    b.object(t).real(at).object(q[0]).object(q[1]).object(q[2]).object(q[3]).run(v4(),
                                                                                 "bezierDerivativeInterpolateWrapped_Internal");
    EXPECT_VEC4(t->_storage, 1, 0, 0, 0);
  }
  Vector4Call bz;
  bz.object(t).real(0.5f).object(q[0]).object(q[1]).object(q[2]).object(q[3]).run(v4(), "bezierInterpolateWrapped_Internal");
  EXPECT_VEC4(t->_storage, 1.5f, 0, 0, 0);
  for (Vector4* p : q) p->release();

  // A translation with a w column of (0.5, 0, 0, 2): all four lanes move.
  Matrix44* m = DotNetPools::getInstance()->allocateMatrix44();
  m->_storage = Math::kwMatrix44f(1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 2);
  v->_storage = Math::kwVec4f(1, 2, 3, 4);
  Vector4Call tp;
  tp.object(t).object(v).object(m).run(v4(), "transformPointWrapped_Internal");
  // The point keeps its own w of 4, which scales the translation: 1 + 4 * 10 = 41, 2 + 80 = 82, 3
  // + 120 = 123. The last lane is 1 * 0.5 + 4 * 2 = 8.5.
  EXPECT_VEC4(t->_storage, 41, 82, 123, 8.5f);
  Vector4Call tv;
  tv.object(t).object(v).object(m).run(v4(), "transformVectorWrapped_Internal");
  // A direction ignores the translation, and w is taken over from v, replacing the 8.5 left by the
  // previous call.
  EXPECT_VEC4(t->_storage, 1, 2, 3, 4);
  Vector3* p3 = DotNetPools::getInstance()->allocateVector3();
  p3->_storage = Math::kwVec3f(1, 2, 3);
  Vector4Call t3;
  t3.object(t).object(p3).object(m).run(v4(), "transformPointWrapped1_Internal");
  // A Vector3 is treated as having w = 1, so the translation counts once and w is 0.5 + 2 = 2.5.
  EXPECT_VEC4(t->_storage, 11, 22, 33, 2.5f);
  // Fresh values in t make it visible that a null matrix leaves the target as it was.
  t->_storage = Math::kwVec4f(5, 6, 7, 8);
  Vector4Call none;
  none.object(t).object(v).object(nullptr).run(v4(), "transformPointWrapped_Internal");
  EXPECT_VEC4(t->_storage, 5, 6, 7, 8);
  m->release();
  p3->release();

  p0->release();
  p1->release();
  p2->release();
  nrm->release();
  v->release();
  x->release();
  y->release();
  t->release();
}

// Builds the value from bytes in memory order, b0 at the lowest address, so the expectations
// describe the byte layout and do not depend on the endianness of the machine.
uint32_t packed(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  const uint8_t bytes[4] = {b0, b1, b2, b3};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

TEST(Vector4Colours, PackUnpackAndConvert) {
  Vector4Const* k = makeConst4(1, 0.5f, 0, 0.2f);
  struct Pack {
    int format;
    uint32_t expected;
  };
  // With x, y, z, w as bytes 255, 128, 0, 51 the formats differ in order: 0 is w z y x, 1 is x y z
  // w, 2 is w x y z, 3 is z y x and a 0, 4 is x y z and a 0, and 6 is z y x w. The half rounds up:
  // 0.5 * 255 = 127.5 becomes 128. Formats 5, 7 and -1 cannot be packed and give 0.
  const Pack packs[] = {{0, packed(51, 0, 128, 255)}, {1, packed(255, 128, 0, 51)}, {2, packed(51, 255, 128, 0)},
                        {3, packed(0, 128, 255, 0)},  {4, packed(255, 128, 0, 0)},   {6, packed(0, 128, 255, 51)},
                        {5, 0},                       {7, 0},                        {-1, 0}};
  for (const Pack& p : packs) {
    SCOPED_TRACE(p.format);
    Vector4Call c;
    c.object(k).integer(p.format).run(c4(), "packColorWrapped1_Internal");
    EXPECT_EQ(c.result.getUInt(), p.expected);
  }
  Vector4* clamp = make4(-1, 2, 0.5f, 0.501f);
  Vector4Call rgba;
  rgba.object(clamp).run(v4(), "packColorWrapped_Internal");
  // The form without a format uses the order x y z w. Values are clamped to 0..1 first, so -1
  // gives 0 and 2 gives 255.
  EXPECT_EQ(rgba.result.getUInt(), packed(0, 255, 128, 128));
  // Converting a float that does not fit to an integer is undefined in C++, so the clamp has to
  // come before the conversion. Not-a-number must end up as 0.
  clamp->_storage = Math::kwVec4f(NAN, 1e30f, -1e30f, NAN);
  Vector4Call nan;
  nan.object(clamp).run(v4(), "packColorWrapped_Internal");
  EXPECT_EQ(nan.result.getUInt(), packed(0, 255, 0, 0));
  clamp->release();
  k->release();

  const uint32_t value = packed(17, 34, 51, 68);
  Vector4* t = make4(9, 9, 9, 9);
  struct Unpack {
    const char* name;
    int format;
    Math::kwVec4f r;
  };
  // The first native accepts the four-byte orders 0 and 1 but refuses 3 and 4, which carry no w,
  // and leaves the 9s in place. The second accepts 3 and 4 and takes w from its extra float
  // argument, 0.75 here.
  const Unpack unpacks[] = {
      {"unpackColorWrapped_Internal", 1, {17 / 255.0f, 34 / 255.0f, 51 / 255.0f, 68 / 255.0f}},
      {"unpackColorWrapped_Internal", 0, {68 / 255.0f, 51 / 255.0f, 34 / 255.0f, 17 / 255.0f}},
      {"unpackColorWrapped_Internal", 3, {9, 9, 9, 9}},
      {"unpackColorWrapped_Internal", 4, {9, 9, 9, 9}},
      {"unpackColorWrapped1_Internal", 3, {51 / 255.0f, 34 / 255.0f, 17 / 255.0f, 0.75f}},
      {"unpackColorWrapped1_Internal", 4, {17 / 255.0f, 34 / 255.0f, 51 / 255.0f, 0.75f}},
      {"unpackColorWrapped1_Internal", 5, {9, 9, 9, 9}}};
  for (const Unpack& u : unpacks) {
    SCOPED_TRACE(std::string(u.name) + " " + std::to_string(u.format));
    t->_storage = Math::kwVec4f(9, 9, 9, 9);
    Vector4Call c;
    c.object(t).integer(u.format).integer(static_cast<int32_t>(value)).real(0.75f).run(v4(), u.name);
    EXPECT_VEC4(t->_storage, u.r.x, u.r.y, u.r.z, u.r.w);
  }

  struct Convert {
    Math::kwVec4f c;
    int from, to;
    Math::kwVec4f r;
  };
  // Format 5 holds hue in degrees, saturation and value. For (1, 0.5, 0) the hue is 60 * (0.5 - 0)
  // / (1 - 0) = 30; black gets hue -1 and grey hue 0. Back again, 210 / 60 = 3.5 falls halfway
  // through sector 3, giving (0, 0.5, 1). A hue of 360, below 0 or huge belongs to no sector and
  // leaves the colour unchanged, unless saturation is 0, when the value fills x, y and z. From 5
  // to 5 the result is zero.
  const Convert converts[] = {{{1, 0.5f, 0, 0.2f}, 1, 5, {30, 1, 1, 0.2f}},
                              {{0, 0, 0, 0.3f}, 1, 5, {-1, 0, 0, 0.3f}},
                              {{0.5f, 0.5f, 0.5f, 0.3f}, 1, 5, {0, 0, 0.5f, 0.3f}},
                              {{210, 1, 1, 0.5f}, 5, 1, {0, 0.5f, 1, 0.5f}},
                              {{360, 1, 1, 0.5f}, 5, 1, {360, 1, 1, 0.5f}},
                              {{-10, 1, 1, 0.5f}, 5, 1, {-10, 1, 1, 0.5f}},
                              {{1e30f, 1, 1, 0.5f}, 5, 1, {1e30f, 1, 1, 0.5f}},
                              {{77, 0, 0.25f, 0.5f}, 5, 1, {0.25f, 0.25f, 0.25f, 0.5f}},
                              {{1, 0.5f, 0, 0.2f}, 1, 0, {0.2f, 0, 128 / 255.0f, 1}},
                              {{1, 0.5f, 0, 0.2f}, 1, 3, {0, 128 / 255.0f, 1, 0}},
                              {{1, 0.5f, 0, 0.2f}, 5, 5, {0, 0, 0, 0}}};
  for (const Convert& r : converts) {
    SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.to) + " of " + std::to_string(r.c.x));
    t->_storage = r.c;
    Vector4Call c;
    c.object(t).integer(r.from).integer(r.to).run(v4(), "convertColorWrapped_Internal");
    // The tolerance is small enough to tell a conversion through bytes from a direct one: 128 /
    // 255 is 0.50196, almost 2e-3 away from 0.5.
    EXPECT_NEAR(t->_storage.x, r.r.x, 1e-3f);
    EXPECT_NEAR(t->_storage.y, r.r.y, 1e-3f);
    EXPECT_NEAR(t->_storage.z, r.r.z, 1e-3f);
    EXPECT_NEAR(t->_storage.w, r.r.w, 1e-3f);
  }
  // No value is expected for a hue that is not a number; the call just has to return.
  t->_storage = Math::kwVec4f(NAN, 1, 1, 1);
  Vector4Call c;
  c.object(t).integer(5).integer(1).run(v4(), "convertColorWrapped_Internal");
  t->release();
}

TEST(Vector4Access, RegionsIndexerGettersAndCopies) {
  struct Row {
    Math::kwVec4f v;
    int quadrant, octant;
  };
  // The sign bit decides, not a comparison with 0: (0, -0, -0) falls into the same quadrant and
  // octant as (1, -1, -1).
  const Row rows[] = {{{-0.0f, 1, 0, 0}, 2, 4}, {{1, -1, -1, 0}, 1, 3}, {{0, -0.0f, -0.0f, 0}, 1, 3}};
  for (const Row& r : rows) {
    Vector4Const* v = makeConst4(r.v.x, r.v.y, r.v.z, r.v.w);
    Vector4Call q;
    q.object(v).run(c4(), "getQuadrantWrapped_Internal");
    EXPECT_EQ(q.result.getInt(), r.quadrant);
    Vector4Call o;
    o.object(v).run(v4(), "getOctantWrapped_Internal");
    EXPECT_EQ(o.result.getInt(), r.octant);
    v->release();
  }
  Vector4* t = make4(1, 2, 3, 4);
  // Scaled by the four bytes of a float, 1 << 30 wraps to 0 in 32 bits, so a range check made
  // after the scaling would mistake it for x. A bad index reads as +0 and writes nothing.
  for (int i : {-1, 4, 1 << 30}) {
    Vector4Call g;
    g.object(t).integer(i).run(v4(), "get_Item_Internal");
    EXPECT_EQ(bits(g.real()), 0u);
    Vector4Call s;
    s.object(t).integer(i).real(99).run(v4(), "set_Item_Internal");
    EXPECT_VEC4(t->_storage, 1, 2, 3, 4);
  }
  Vector3* out = DotNetPools::getInstance()->allocateVector3();
  Vector4Call g3;
  g3.object(t).object(out).run(v4(), "getWrapped_Internal");
  EXPECT_EQ(out->_storage.z, 3.0f);
  Vector3Const* readOnly = DotNetPools::getInstance()->allocateVector3Const();
  readOnly->_storage = Math::kwVec3f(0, 0, 0);
  Vector4Call gc;
  gc.object(t).object(readOnly).run(v4(), "getWrapped_Internal");
  // A Vector3Const is refused as a target; had it been written, x would be 1.
  EXPECT_EQ(readOnly->_storage.x, 0.0f);
  readOnly->release();
  Vector4Call s2;
  // x, y and z come from the Vector3 and w from the float. The setter after it takes no float and
  // sets w to 1, which is the value t keeps for the rest of the test.
  s2.object(t).object(out).real(-5).run(v4(), "setWrapped2_Internal");
  EXPECT_VEC4(t->_storage, 1, 2, 3, -5);
  Vector4Call s1;
  s1.object(t).object(out).run(v4(), "setW1Wrapped_Internal");
  EXPECT_VEC4(t->_storage, 1, 2, 3, 1);
  out->release();

  // Four out floats through references to locals and to array elements.
  for (bool withThis : {true, false}) {
    DotNetData locals[4];
    // The starting values 10 to 13 and 20 to 23 do not occur in t, so a write, or a missing one,
    // shows in each of the four places.
    for (int i = 0; i < 4; ++i) locals[i].setFloat(10.0f + static_cast<float>(i));
    float array[4] = {20, 21, 22, 23};
    for (int via = 0; via < 2; ++via) {
      Vector4Call c;
      c.object(withThis ? t : nullptr);
      for (int i = 0; i < 4; ++i) {
        c.slots.emplace_back();
        if (via == 0) {
          c.slots.back().setReference(&locals[i], locals[i].getType());
        } else {
          // A raw pointer to a float says nothing about what it points at, so the type has to be
          // passed along. The reference above takes its type from the slot it refers to.
          c.slots.back().setRawReference(&array[i],
                                         DotNet::DotNetType(nullptr, DotNet::kElementTypeR4 | DotNet::kIsSimple));
        }
      }
      // The exit code is the same with a null receiver: the call ends normally and simply leaves
      // the four outputs untouched.
      EXPECT_EQ(c.run(c4(), "getWrapped1_Internal"), DotNet::kDotNetExitReturnVoid);
    }
    const float own[4] = {t->_storage.x, t->_storage.y, t->_storage.z, t->_storage.w};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(locals[i].getFloat(), withThis ? own[i] : 10.0f + static_cast<float>(i)) << i;
      EXPECT_EQ(array[i], withThis ? own[i] : 20.0f + static_cast<float>(i)) << i;
    }
  }
  // Copies: a Vector4 from either class, null from a null this.
  Vector4Const* k = makeConst4(1, 2, 3, 4);
  Vector4Call copy;
  copy.object(k).run(c4(), "copy_Internal");
  ASSERT_NE(copy.vector(), nullptr);
  Vector4Call nothing;
  nothing.object(nullptr).run(c4(), "copy_Internal");
  EXPECT_EQ(nothing.result.getObject(), nullptr);
  Vector4Call text;
  text.object(k).run(c4(), "ToString_Internal");
  // Vector4Const prints under the name Vector4 as well, with six decimals per component.
  EXPECT_STREQ(text.result.getString(), "Vector4(1.000000, 2.000000, 3.000000, 4.000000)");
  k->release();
  t->release();
}

// Every swizzle of both classes against a plain pick of the named
// components, bit for bit (-0 and not-a-number payloads included).
TEST(Vector4Swizzles, EverySwizzlePicksTheNamedComponents) {
  // In order: -0, a quiet not-a-number with a payload, the float just above 1, and a negative
  // signalling not-a-number. Arithmetic on the way could quiet the last one and change its bits,
  // so this tells a plain copy from a computation.
  const uint32_t in[4] = {0x80000000u, 0x7fc00123u, 0x3f800001u, 0xff800777u};
  Vector4* m = make4(fromBits(in[0]), fromBits(in[1]), fromBits(in[2]), fromBits(in[3]));
  Vector4Const* k = makeConst4(fromBits(in[0]), fromBits(in[1]), fromBits(in[2]), fromBits(in[3]));
  const std::vector<std::string> names = swizzleNames("xyzw");
  int checked = 0;
  for (int table = 0; table < 2; ++table) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const size_t length = name.size() - std::strlen("Wrapped_Internal");
      // Lanes beyond the swizzle's length stay 0 here and in got, so the final loop can compare
      // four lanes whatever the length.
      uint32_t expected[4] = {};
      for (size_t j = 0; j < length; ++j) expected[j] = in[std::strchr("xyzw", name[j]) - "xyzw"];
      Vector4Call c;
      // The two branches have different pointer types, so one is cast to the base class to give
      // the conditional a common type.
      c.object(table == 0 ? static_cast<Core::kwObject*>(m) : k);
      ASSERT_EQ(c.run(table == 0 ? v4() : c4(), name.c_str()), DotNet::kDotNetExitReturnValue);
      uint32_t got[4] = {};
      if (length == 1) {
        got[0] = bits(c.real());
      } else if (length == 2) {
        // Swizzles of two to four components are expected as the Const classes from both tables,
        // the mutable Vector4 included.
        auto* r = c.vector<Vector2Const>();
        ASSERT_NE(r, nullptr);
        got[0] = bits(r->_storage.x);
        got[1] = bits(r->_storage.y);
      } else if (length == 3) {
        auto* r = c.vector<Vector3Const>();
        ASSERT_NE(r, nullptr);
        got[0] = bits(r->_storage.x);
        got[1] = bits(r->_storage.y);
        got[2] = bits(r->_storage.z);
      } else {
        auto* r = c.vector<Vector4Const>();
        ASSERT_NE(r, nullptr);
        got[0] = bits(r->_storage.x);
        got[1] = bits(r->_storage.y);
        got[2] = bits(r->_storage.z);
        got[3] = bits(r->_storage.w);
      }
      for (size_t j = 0; j < 4; ++j) EXPECT_EQ(got[j], expected[j]) << j;
      ++checked;
    }
  }
  // Two tables of 340 names. The count catches an empty or shortened name list, with which the
  // loops would pass without testing anything.
  EXPECT_EQ(checked, 680);
  // A this of another class answers as a missing one.
  Vector3* other = DotNetPools::getInstance()->allocateVector3();
  // Null is the answer for a swizzle that returns an object, and +0 for one that returns a float,
  // so a wrong receiver does not end in an error.
  Vector4Call o;
  o.object(other).run(v4(), "wzyxWrapped_Internal");
  EXPECT_EQ(o.result.getObject(), nullptr);
  Vector4Call o1;
  o1.object(other).run(c4(), "wWrapped_Internal");
  EXPECT_EQ(bits(o1.real()), 0u);
  other->release();
  m->release();
  k->release();
}

}  // namespace
