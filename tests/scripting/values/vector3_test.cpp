/*
 * Calls the natives registered for Vector3 and Vector3Const by name through their tables and
 * checks results, exit codes and objects written. Vector3Call collects the argument slots in
 * order, finds the entry, runs it and keeps the result, so a test reads as one chain ending in
 * run. The position of a slot is its meaning: a native that writes a target takes it in slot 0,
 * with the operands after it. Objects come from the shared pools through make3 and makeConst3, and
 * the tests release those they made.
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
#include "script/values/vector3_natives.h"
#include "tests/support/core_environment.h"
#include "tests/scripting/values/float_bits.h"
#include "tests/scripting/values/native_names.h"

namespace {

using DotNet::DotNetData;

const DotNet::NativeTable& v3() { return DotNet::kVector3Natives; }
const DotNet::NativeTable& c3() { return DotNet::kVector3ConstNatives; }

// One instance serves one call. Slots are appended and nothing clears them, so each further native
// needs a new Vector3Call.
struct Vector3Call {
  std::vector<DotNetData> slots;
  DotNetData result;

  // Room for eight slots means the vector does not reallocate and move its elements while a chain
  // adds them; the longest chain here, for the curves, has six.
  Vector3Call() { slots.reserve(8); }
  // Null goes into the slot as it is; tests use that to stand for a missing `this` or operand.
  Vector3Call& object(Core::kwObject* o) {
    slots.emplace_back();
    slots.back().setObject(o, true);
    return *this;
  }
  Vector3Call& real(float f) {
    slots.emplace_back();
    slots.back().setFloat(f);
    return *this;
  }
  Vector3Call& integer(int32_t i) {
    slots.emplace_back();
    slots.back().setInt(i);
    return *this;
  }
  // The slot pointer is taken here, so every slot must be added before run. The native's exit code
  // is returned and its value lands in result. An unknown name records a failure and returns -1
  // without stopping the test, leaving result as it was.
  int run(const DotNet::NativeTable& table, const char* name) {
    DotNet::DotNetMethodCall call{};
    call._parameters = slots.data();
    for (int i = 0; i < table.count; ++i) {
      if (std::strcmp(table.entries[i].name, name) == 0) return table.entries[i].function(&call, nullptr, &result);
    }
    ADD_FAILURE() << "no native " << name;
    return -1;
  }
  float real() const { return result.getFloat(); }
  // The dynamic_cast gives nullptr for an object of an unrelated class as well as for no object,
  // so a check against nullptr also checks the class of the result.
  template <class T = Vector3>
  T* vector() const {
    return dynamic_cast<T*>(result.getObject());
  }
};

// The caller owns the returned vector and must release it. All three components are set, so
// nothing a previous holder left in them shows through.
Vector3* make3(float x, float y, float z) {
  Vector3* v = DotNetPools::getInstance()->allocateVector3();
  v->_storage = Math::kwVec3f(x, y, z);
  return v;
}
Vector3Const* makeConst3(float x, float y, float z) {
  Vector3Const* v = DotNetPools::getInstance()->allocateVector3Const();
  v->_storage = Math::kwVec3f(x, y, z);
  return v;
}

// EXPECT_FLOAT_EQ accepts a difference of up to 4 units in the last place, treats -0 and 0 as
// equal and fails on NaN; tests that care about exact patterns compare bits instead. The do-while
// makes the three checks one statement, and v is evaluated three times.
#define EXPECT_VEC3(v, ex, ey, ez)   \
  do {                               \
    EXPECT_FLOAT_EQ((v).x, (ex));    \
    EXPECT_FLOAT_EQ((v).y, (ey));    \
    EXPECT_FLOAT_EQ((v).z, (ez));    \
  } while (0)

// The names are compared as ordered lists, so a native registered in another position fails just
// like a missing one. Overloads carry a number before the suffix, as in op_Addition, op_Addition1
// and op_Addition2.
TEST(Vector3Registration, TablesFollowTheNamingRules) {
  std::vector<std::string> own = {
      "constructor_Internal", "copyConstructor_Internal", "set_X_Internal", "get_X_Internal", "set_Y_Internal",
      "get_Y_Internal", "set_Z_Internal", "get_Z_Internal", "distance_Internal", "normalize_Internal",
      "set_Internal", "op_Addition_Internal", "op_Addition1_Internal", "op_Addition2_Internal",
      "op_Subtraction_Internal", "op_Subtraction1_Internal", "op_Subtraction2_Internal", "op_Multiply_Internal",
      "op_Multiply1_Internal", "op_Multiply2_Internal", "op_Multiply3_Internal", "op_Multiply4_Internal",
      "op_Division_Internal", "op_Equality_Internal", "op_Equality1_Internal", "op_Equality2_Internal",
      "op_Inequality_Internal", "get_Item_Internal", "set_Item_Internal", "ToString_Internal",
      "op_Implicit_Internal", "copy_Internal", "setWrapped_Internal", "setWrapped1_Internal",
      "getWrapped_Internal", "addWrapped_Internal", "addWrapped1_Internal", "subtractWrapped_Internal",
      "subtractWrapped1_Internal", "multiplyWrapped_Internal", "multiplyWrapped1_Internal", "dotWrapped_Internal",
      "scaleWrapped_Internal", "scaleWrapped1_Internal", "addScaledWrapped_Internal", "addScaledWrapped1_Internal",
      "combineWrapped_Internal", "crossWrapped_Internal", "crossWrapped1_Internal", "length2Wrapped_Internal",
      "lengthWrapped_Internal", "distance2Wrapped_Internal", "bezierInterpolateWrapped_Internal",
      "bezierDerivativeInterpolateWrapped_Internal", "catmullRomInterpolateWrapped_Internal",
      "transformVectorWrapped_Internal", "transformPointWrapped_Internal", "lerpWrapped_Internal",
      "angleWrapped_Internal", "reflectWrapped_Internal", "makeNormalWrapped_Internal",
      "makeNormalWrapped1_Internal", "makeRightWrapped_Internal", "packColorWrapped_Internal",
      "unpackColorWrapped_Internal", "convertColorWrapped_Internal", "getQuadrantWrapped_Internal",
      "getOctantWrapped_Internal"};
  std::vector<std::string> ownConst = {
      "get_X_Internal", "get_Y_Internal", "get_Z_Internal", "get_Item_Internal", "distance_Internal",
      "op_Addition_Internal", "op_Subtraction_Internal", "op_Multiply_Internal", "op_Multiply1_Internal",
      "op_Multiply2_Internal", "op_Division_Internal", "op_Equality_Internal", "op_Inequality_Internal",
      "op_Inequality1_Internal", "op_Inequality2_Internal", "ToString_Internal", "op_Implicit_Internal",
      "copy_Internal", "dotWrapped_Internal", "length2Wrapped_Internal", "lengthWrapped_Internal",
      "distance2Wrapped_Internal", "angleWrapped_Internal", "packColorWrapped_Internal",
      "getQuadrantWrapped_Internal", "getOctantWrapped_Internal"};
  // Swizzles come after the other natives in both classes, so they are appended once the
  // hand-written lists are complete.
  for (const std::string& s : swizzleNames("xyz")) {
    own.push_back(s);
    ownConst.push_back(s);
  }
  const std::vector<std::string> a = registeredNames(Vector3::getClassMetaSafe());
  const std::vector<std::string> b = registeredNames(Vector3Const::getClassMetaSafe());
  EXPECT_EQ(a, own);
  EXPECT_EQ(b, ownConst);
  // Swizzles of one to four letters over xyz number 3 + 9 + 27 + 81 = 120. With 68 other names
  // that makes 188, and with 26 it makes 146. The first four-letter name follows the 39 shorter
  // ones, at 68 + 39 = 107 and at 26 + 39 = 65.
  ASSERT_EQ(a.size(), 188u);
  ASSERT_EQ(b.size(), 146u);
  EXPECT_EQ(a[68], "xWrapped_Internal");
  EXPECT_EQ(a[107], "xxxxWrapped_Internal");
  EXPECT_EQ(a[187], "zzzzWrapped_Internal");
  EXPECT_EQ(b[26], "xWrapped_Internal");
  EXPECT_EQ(b[65], "xxxxWrapped_Internal");
}

// This is 2^-63, the length expected of a zero vector and the distance expected between equal
// vectors.
constexpr float kTiny = 1.0842022e-19f;  // sqrt(2^-126)

TEST(Vector3Measures, LengthsDistancesAndNormalisation) {
  struct Row {
    float x, y, z;
    float length, length2;
    Math::kwVec3f normalised;
  };
  // The zero row expects length kTiny but squared length 0. In the other row 9 + 16 = 25 is far
  // too large for 2^-126 to change it, so the length is exactly 5. Dividing zero components by
  // kTiny still gives 0, not NaN.
  const Row rows[] = {{0, 0, 0, kTiny, 0, {0, 0, 0}}, {3, 0, 4, 5, 25, {0.6f, 0, 0.8f}}};
  for (const Row& r : rows) {
    Vector3* v = make3(r.x, r.y, r.z);
    Vector3* same = make3(r.x, r.y, r.z);
    Vector3Call l;
    l.object(v).run(v3(), "lengthWrapped_Internal");
    EXPECT_EQ(l.real(), r.length);
    Vector3Call l2;
    l2.object(v).run(v3(), "length2Wrapped_Internal");
    EXPECT_EQ(l2.real(), r.length2);
    Vector3Call d;
    d.object(v).object(same).run(v3(), "distance_Internal");
    EXPECT_EQ(d.real(), kTiny);
    Vector3Call d2;
    d2.object(v).object(same).run(v3(), "distance2Wrapped_Internal");
    EXPECT_EQ(d2.real(), 0.0f);
    // normalize_Internal changes v in place and returns the length v had before, so it has to run
    // after the other measurements.
    Vector3Call n;
    n.object(v).run(v3(), "normalize_Internal");
    EXPECT_EQ(n.real(), r.length);
    EXPECT_VEC3(v->_storage, r.normalised.x, r.normalised.y, r.normalised.z);
    v->release();
    same->release();
  }
}

TEST(Vector3Measures, Angles) {
  const float pi = 3.14159265f;
  struct Row {
    Math::kwVec3f a, b;
    float angle;
  };
  // A zero vector expects a right angle and a NaN operand expects pi. (1, 0, 0) against (2, 0, 0)
  // expects 0, so the lengths must be divided out.
  const Row rows[] = {{{1, 0, 0}, {0, 0, 0}, pi / 2}, {{1, 0, 0}, {2, 0, 0}, 0}, {{1, 0, 0}, {-1, 0, 0}, pi},
                      {{1, 0, 0}, {0, 1, 0}, pi / 2}, {{NAN, 0, 0}, {1, 0, 0}, pi}};
  for (const Row& r : rows) {
    Vector3* a = make3(r.a.x, r.a.y, r.a.z);
    Vector3Const* b = makeConst3(r.b.x, r.b.y, r.b.z);
    Vector3Call c;
    c.object(a).object(b).run(v3(), "angleWrapped_Internal");
    EXPECT_NEAR(c.real(), r.angle, 1e-6f);
    // The same pair goes through the read-only table with the operands swapped; the angle must not
    // depend on their order or class.
    Vector3Call k;
    k.object(b).object(a).run(c3(), "angleWrapped_Internal");
    EXPECT_NEAR(k.real(), r.angle, 1e-6f);
    a->release();
    b->release();
  }
}

TEST(Vector3Products, CrossNormalsAndPerpendiculars) {
  Vector3* t = make3(7, 7, 7);
  Vector3* x = make3(1, 0, 0);
  Vector3* y = make3(0, 1, 0);
  Vector3Call c;
  c.object(t).object(x).object(y).run(v3(), "crossWrapped_Internal");
  EXPECT_VEC3(t->_storage, 0, 0, 1);
  // Here t is both target and operand. It holds (0, 0, 1) from the call above, and a vector
  // crossed with itself is zero.
  Vector3Call self;
  self.object(t).object(t).run(v3(), "crossWrapped1_Internal");
  EXPECT_VEC3(t->_storage, 0, 0, 0);
  t->_storage = Math::kwVec3f(0, 1, 0);
  Vector3* z = make3(0, 0, 1);
  Vector3Call c1;
  c1.object(t).object(z).run(v3(), "crossWrapped1_Internal");  // y x z = x
  EXPECT_VEC3(t->_storage, 1, 0, 0);
  z->release();

  struct Normal {
    Math::kwVec3f a, b, c, n;
  };
  // The normal follows the order of the corners: (b - a) x (c - a) is (1, 0, 0) x (0, 1, 0) = (0,
  // 0, 1) in the first row, and swapping b and c turns it round. Coincident corners and corners on
  // one line have no normal and expect the zero vector rather than NaN.
  const Normal normals[] = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                            {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
                            {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}},
                            {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}}};
  for (const Normal& r : normals) {
    Vector3* a = make3(r.a.x, r.a.y, r.a.z);
    Vector3* b = make3(r.b.x, r.b.y, r.b.z);
    Vector3* k = make3(r.c.x, r.c.y, r.c.z);
    Vector3Call n;
    n.object(t).object(a).object(b).object(k).run(v3(), "makeNormalWrapped_Internal");
    EXPECT_VEC3(t->_storage, r.n.x, r.n.y, r.n.z);
    a->release();
    b->release();
    k->release();
  }

  // With this component (s, s, -s) has length 1.
  const float s = 1.0f / std::sqrt(3.0f);
  struct Right {
    Math::kwVec3f v, r;
  };
  // Along (1, 1, -1) the perpendicular part vanishes but for rounding;
  // what is left is normalised as it stands, in the formula's order.
  auto residue = [](Math::kwVec3f v) {
    // u is (z, -x, y), d is the dot product of v and u, and w is what remains of u after its part
    // along v is taken away. For v = (0, 0, 1) u is (1, 0, 0), d is 0 and the result is (1, 0, 0).
    // For v = (s, s, -s) u equals -v and d is about -1, so w is close to zero.
    const Math::kwVec3f u(v.z, -v.x, v.y);
    const float d = v.x * v.z - v.x * v.y + v.y * v.z;
    const Math::kwVec3f w(u.x - d * v.x, u.y - d * v.y, u.z - d * v.z);
    // The smallest normal float under the root keeps the divisor above zero, so a w of exactly
    // zero gives a zero vector instead of NaN.
    const float k = 1.0f / std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z + 1.17549435e-38f);
    return Math::kwVec3f(w.x * k, w.y * k, w.z * k);
  };
  const Right rights[] = {{{0, 0, 1}, {1, 0, 0}}, {{1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},
                          {{s, s, -s}, residue({s, s, -s})}, {{-s, -s, s}, residue({-s, -s, s})},
                          {{0, 0, 0}, {0, 0, 0}}};
  for (const Right& r : rights) {
    Vector3* v = make3(r.v.x, r.v.y, r.v.z);
    Vector3Call m;
    m.object(t).object(v).run(v3(), "makeRightWrapped_Internal");
    EXPECT_NEAR(t->_storage.x, r.r.x, 1e-6f);
    EXPECT_NEAR(t->_storage.y, r.r.y, 1e-6f);
    EXPECT_NEAR(t->_storage.z, r.r.z, 1e-6f);
    v->release();
  }
  t->release();
  x->release();
  y->release();
}

// The one-argument normal reads its corners from a triangle record only.
// crossWrapped reads its three slots in line once the classes are known;
// any slot holding something else reads as before: no `this` writes
// nothing, a missing operand is the zero vector.
TEST(Vector3Products, CrossReadsInLineAndSlotBySlotAlike) {
  Vector3* x = make3(1, 0, 0);
  Vector3Const* y = makeConst3(0, 1, 0);
  Vector3* t = make3(7, 7, 7);
  Core::kwObject* vector2 = DotNetPools::getInstance()->allocateVector2();
  Vector3Call warm;
  warm.object(t).object(x).object(y).run(v3(), "crossWrapped_Internal");
  EXPECT_VEC3(t->_storage, 0, 0, 1);
  // Slot i replaced by kind k: 0 null, 1 a Vector2, 2 a float, 3 the vector by reference.
  for (int slot = 0; slot < 3; ++slot) {
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(testing::Message() << "slot " << slot << " kind " << kind);
      // The sevens tell an untouched target from one set to zero, and they remove the result of
      // the previous round.
      t->_storage = Math::kwVec3f(7, 7, 7);
      Core::kwObject* objects[3] = {t, x, y};
      // The reference in kind 3 points at this local, so it has to live until run has returned.
      DotNetData behind;
      behind.setObject(objects[slot], true);
      Vector3Call c;
      for (int i = 0; i < 3; ++i) {
        if (i != slot) {
          c.object(objects[i]);
        } else if (kind == 0) {
          c.object(nullptr);
        } else if (kind == 1) {
          c.object(vector2);
        } else if (kind == 2) {
          c.real(1.0f);
        } else {
          c.slots.emplace_back();
          c.slots.back().setReference(&behind, behind.getType());
        }
      }
      // The exit code is the same for all twelve combinations, including those where `this` is
      // missing and nothing is written.
      EXPECT_EQ(c.run(v3(), "crossWrapped_Internal"), DotNet::kDotNetExitReturnVoid);
      // A reference leads to the same object as the direct slot, so the normal cross product is
      // expected. A wrong `this` leaves the sevens, and a wrong operand counts as zero, which
      // makes the product zero.
      if (kind == 3) {
        EXPECT_VEC3(t->_storage, 0, 0, 1);
      } else if (slot == 0) {
        EXPECT_VEC3(t->_storage, 7, 7, 7);
      } else {
        EXPECT_VEC3(t->_storage, 0, 0, 0);
      }
      behind.release();
    }
  }
  vector2->release();
  t->release();
  y->release();
  x->release();
}

// Both cross products give kwCross's bits for any values, with a read-only
// operand and with `this` as an operand too; the bytes each object has
// after its storage change nothing and are never written.
TEST(Vector3Products, CrossInLineKeepsTheBitsOfKwCross) {
  // A quiet NaN with a payload, infinity and a denormal, used with signed zeros and with 3e38,
  // whose square overflows to infinity.
  const float nan = fromBits(0x7fc01234u);
  const float inf = std::numeric_limits<float>::infinity();
  const float tiny = fromBits(0x00000003u);
  const Math::kwVec3f rows[][2] = {
      {{1.5f, -2.25f, 3.0f}, {-4.0f, 0.5f, 2.0f}},      {{-0.0f, 0.0f, -0.0f}, {1.0f, -1.0f, 0.0f}},
      {{nan, 1.0f, 2.0f}, {3.0f, 4.0f, 5.0f}},          {{inf, 1.0f, 0.0f}, {0.0f, 1.0f, inf}},
      {{tiny, 3e38f, -3e38f}, {3e38f, tiny, 1e-30f}},   {{0.1f, 0.2f, 0.3f}, {0.3f, 0.2f, 0.1f}},
  };
  Vector3* a = make3(0, 0, 0);
  Vector3Const* b = makeConst3(0, 0, 0);
  Vector3* u = make3(0, 0, 0);
  Vector3* t = make3(0, 0, 0);
  // The four bytes each object has after its storage.
  auto after = [](Math::kwVec3f& storage) { return reinterpret_cast<unsigned char*>(&storage + 1); };
  // The comparison is on bits because NaN does not equal itself and -0 equals 0 when compared as
  // floats.
  auto expectBits = [](const Math::kwVec3f& got, const Math::kwVec3f& want) {
    EXPECT_EQ(bits(got.x), bits(want.x));
    EXPECT_EQ(bits(got.y), bits(want.y));
    EXPECT_EQ(bits(got.z), bits(want.z));
  };
  for (const auto& row : rows) {
    // Code that loads four floats at once takes the bytes after the storage in as a fourth lane.
    // The patterns are zero, a signalling NaN, the smallest denormal and all bits set, and none
    // may affect the three results.
    for (uint32_t junk : {0u, 0x7f800001u, 0x00000001u, 0xffffffffu}) {
      SCOPED_TRACE(testing::Message() << row[0].x << " " << row[1].x << " junk " << junk);
      a->_storage = row[0];
      b->_storage = row[1];
      u->_storage = Math::kwVec3f(9, 9, 9);
      // t starts as a copy of the first row because it serves below as both operand and target.
      t->_storage = row[0];
      for (Math::kwVec3f* v : {&a->_storage, &b->_storage, &u->_storage, &t->_storage}) {
        std::memcpy(after(*v), &junk, sizeof junk);
      }
      Vector3Call c;
      c.object(u).object(a).object(b).run(v3(), "crossWrapped_Internal");
      expectBits(u->_storage, Math::kwCross(row[0], row[1]));
      // t = b x t: `this` is also the second operand.
      Vector3Call self;
      // A native that stored x before it had read the whole operand would compute y and z from the
      // new value; this call would show it.
      self.object(t).object(b).object(t).run(v3(), "crossWrapped_Internal");
      expectBits(t->_storage, Math::kwCross(row[1], row[0]));
      // The one-operand form: u = u x b.
      u->_storage = row[0];
      // u already holds a x b from the first call, so it had to be set back to the first operand
      // before this in-place form.
      Vector3Call one;
      one.object(u).object(b).run(v3(), "crossWrapped1_Internal");
      expectBits(u->_storage, Math::kwCross(row[0], row[1]));
      // u and t are the objects the calls wrote to, so a store wider than three floats would show
      // here as a changed pattern.
      for (Math::kwVec3f* v : {&u->_storage, &t->_storage}) {
        uint32_t kept = 0;
        std::memcpy(&kept, after(*v), sizeof kept);
        EXPECT_EQ(kept, junk);
      }
    }
  }
  t->release();
  u->release();
  b->release();
  a->release();
}

TEST(Vector3Products, NormalOfATriangleRecordAndOfAnythingElse) {
  DebugTriangle* tri = DotNetPools::getInstance()->_debugTrianglePool->allocate();
  ASSERT_NE(tri, nullptr);
  // This object comes straight from its pool and not through one of the allocate methods, so the
  // test adds its own reference, which the release at the end gives back.
  Core::kwObjectAddRef(tri);
  tri->_storage._v0 = Math::kwVec3f(0, 0, 0);
  tri->_storage._v1 = Math::kwVec3f(1, 0, 0);
  tri->_storage._v2 = Math::kwVec3f(0, 1, 0);
  Vector3* t = make3(5, 5, 5);
  Vector3Call n;
  n.object(t).object(tri).run(v3(), "makeNormalWrapped1_Internal");
  EXPECT_VEC3(t->_storage, 0, 0, 1);
  Vector3* corner = make3(1, 2, 3);
  // Neither a vector nor null is a triangle record. The target is then set to zero, whereas the
  // transforms leave their target alone when the matrix is missing.
  for (Core::kwObject* other : {static_cast<Core::kwObject*>(corner), static_cast<Core::kwObject*>(nullptr)}) {
    t->_storage = Math::kwVec3f(5, 5, 5);
    Vector3Call o;
    o.object(t).object(other).run(v3(), "makeNormalWrapped1_Internal");
    EXPECT_VEC3(t->_storage, 0, 0, 0);
  }
  corner->release();
  t->release();
  tri->release();
}

TEST(Vector3Curves, EndsOfBezierDerivativeAndCatmullRom) {
  Vector3* p[4] = {make3(0, 0, 0), make3(1, 2, 0), make3(3, 2, 1), make3(4, 0, -2)};
  Vector3* t = make3(0, 0, 0);
  struct Row {
    const char* name;
    float at;
    Math::kwVec3f expected;
  };
  // The derivative carries no factor of 3: at 0 it is p1 - p0 = (1, 2, 0) and at 1 it is p3 - p2 =
  // (1, -2, -3). At 0.5 the three differences weigh 0.25, 0.5 and 0.25, so x is 0.25 + 1 + 0.25 =
  // 1.5. Catmull-Rom runs from p1 to p2, not from p0 to p3. The lerp at 2 goes past p1, so its
  // parameter is not clamped.
  const Row rows[] = {{"bezierInterpolateWrapped_Internal", 0, {0, 0, 0}},
                      {"bezierInterpolateWrapped_Internal", 1, {4, 0, -2}},
                      {"bezierDerivativeInterpolateWrapped_Internal", 0, {1, 2, 0}},
                      {"bezierDerivativeInterpolateWrapped_Internal", 1, {1, -2, -3}},
                      {"bezierDerivativeInterpolateWrapped_Internal", 0.5f, {1.5f, 0, -0.25f}},
                      {"catmullRomInterpolateWrapped_Internal", 0, {1, 2, 0}},
                      {"catmullRomInterpolateWrapped_Internal", 1, {3, 2, 1}},
                      {"lerpWrapped_Internal", 2, {2, 4, 0}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.at));
    Vector3Call c;
    // All rows use the same six slots. The expected lerp depends on p0 and p1 alone, although p2
    // and p3 are passed as well.
    c.object(t).real(r.at).object(p[0]).object(p[1]).object(p[2]).object(p[3]).run(v3(), r.name);
    EXPECT_VEC3(t->_storage, r.expected.x, r.expected.y, r.expected.z);
  }
  for (Vector3* v : p) v->release();
  t->release();
}

TEST(Vector3Transforms, PointsDirectionsAndTheDivideByW) {
  Matrix44* m = DotNetPools::getInstance()->allocateMatrix44();
  ASSERT_NE(m, nullptr);
  // Scale by 2, translate by (10, 20, 30); column 3 chosen per row below.
  const float wColumn[][4] = {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, -1e-9f}, {0, 0, 0, 2}};
  // The first three entries of each column are 0, so w is the last one. A w of 2 halves the point.
  // A w of 0 or -1e-9 expects a factor of 2000000, which is division by 5e-7, and the factor is
  // positive even though the second w is negative.
  const float divide[] = {1.0f, 2000000.0f, 2000000.0f, 0.5f};
  Vector3* v = make3(1, 2, 3);
  Vector3* t = make3(0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    m->_storage = Math::kwMatrix44f(2, 0, 0, wColumn[i][0], 0, 2, 0, wColumn[i][1], 0, 0, 2, wColumn[i][2], 10, 20,
                                    30, wColumn[i][3]);
    Vector3Call p;
    p.object(t).object(v).object(m).run(v3(), "transformPointWrapped_Internal");
    // (1, 2, 3) scaled by 2 and moved by (10, 20, 30) is (12, 24, 36) before the division; with w
    // = 2 that becomes (6, 12, 18).
    EXPECT_VEC3(t->_storage, 12 * divide[i], 24 * divide[i], 36 * divide[i]);
    Vector3Call d;
    d.object(t).object(v).object(m).run(v3(), "transformVectorWrapped_Internal");
    // A direction takes the scale but neither the translation nor the division, so the result is
    // the same in every row.
    EXPECT_VEC3(t->_storage, 2, 4, 6);
  }
  // A missing matrix, or another class in its place, leaves this as it was.
  for (Core::kwObject* other : {static_cast<Core::kwObject*>(nullptr), static_cast<Core::kwObject*>(v)}) {
    t->_storage = Math::kwVec3f(7, 8, 9);
    Vector3Call p;
    p.object(t).object(v).object(other).run(v3(), "transformPointWrapped_Internal");
    Vector3Call d;
    d.object(t).object(v).object(other).run(v3(), "transformVectorWrapped_Internal");
    EXPECT_VEC3(t->_storage, 7, 8, 9);
  }
  v->release();
  t->release();
  m->release();
}

TEST(Vector3Transforms, Reflection) {
  struct Row {
    Math::kwVec3f n, v;
    float e;
    Math::kwVec3f r;
  };
  // The result is v - (1 + e) * dot(n, v) * n when v points against n. In the first row the dot
  // product is -1 and e is 1, so y becomes -1 + 2 = 1; with e = 0 it becomes 0. In the last row v
  // already points along n and stays as it is.
  const Row rows[] = {{{0, 1, 0}, {1, -1, 0}, 1, {1, 1, 0}},
                      {{0, 1, 0}, {1, -1, 0}, 0, {1, 0, 0}},
                      {{0, 1, 0}, {1, 1, 0}, 1, {1, 1, 0}}};
  Vector3* t = make3(0, 0, 0);
  for (const Row& r : rows) {
    Vector3* n = make3(r.n.x, r.n.y, r.n.z);
    Vector3* v = make3(r.v.x, r.v.y, r.v.z);
    Vector3Call c;
    c.object(t).object(n).object(v).real(r.e).run(v3(), "reflectWrapped_Internal");
    EXPECT_VEC3(t->_storage, r.r.x, r.r.y, r.r.z);
    n->release();
    v->release();
  }
  // A not-a-number dot product takes the bounce: every component is NaN.
  Vector3* n = make3(0, NAN, 0);
  Vector3* v = make3(1, 1, 0);
  Vector3Call c;
  c.object(t).object(n).object(v).real(1).run(v3(), "reflectWrapped_Internal");
  // x and z become NaN although n is 0 there, because NaN times 0 is NaN.
  EXPECT_TRUE(std::isnan(t->_storage.x));
  EXPECT_TRUE(std::isnan(t->_storage.y));
  EXPECT_TRUE(std::isnan(t->_storage.z));
  n->release();
  v->release();
  t->release();
}

// b0 is the byte at the lowest address, so expected values are written in memory order whatever
// the byte order of the machine. On a little-endian one packed(255, 0, 0, 255) is 0xff0000ff.
uint32_t packed(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  const uint8_t bytes[4] = {b0, b1, b2, b3};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

TEST(Vector3Colours, PackUnpackAndConvert) {
  struct Pack {
    Math::kwVec3f c;
    int format;
    float alpha;
    uint32_t expected;
  };
  // Components are scaled to bytes and rounded: 0.5 * 255 = 127.5 becomes 128, for alpha too.
  // Values outside 0 to 1 are clamped, so 2 gives 255 and -1 gives 0, and NaN gives 0. Formats 5
  // and 7 expect a packed value of 0.
  const Pack packs[] = {{{1, 0.5f, 0}, 1, 0.5f, packed(255, 128, 0, 128)},
                        {{1, 0, 0}, 0, 1, packed(255, 0, 0, 255)},
                        {{1, 0, 0}, 5, 1, 0},
                        {{1, 0, 0}, 7, 1, 0},
                        {{2, -1, NAN}, 1, 1, packed(255, 0, 0, 255)}};
  Vector3* t = make3(0, 0, 0);
  for (const Pack& p : packs) {
    SCOPED_TRACE(p.format);
    t->_storage = p.c;
    Vector3Call c;
    c.object(t).integer(p.format).real(p.alpha).run(v3(), "packColorWrapped_Internal");
    EXPECT_EQ(c.result.getUInt(), p.expected);
  }
  Vector3Const* k = makeConst3(1, 0.5f, 0);
  Vector3Call kc;
  kc.object(k).integer(1).real(0.5f).run(c3(), "packColorWrapped_Internal");
  EXPECT_EQ(kc.result.getUInt(), packed(255, 128, 0, 128));
  k->release();

  // The starting value differs from the expected one in every component, so a component left
  // unwritten is noticed.
  t->_storage = Math::kwVec3f(0.25f, 0.25f, 0.25f);
  Vector3Call u;
  u.object(t).integer(0).integer(static_cast<int32_t>(packed(255, 0, 0, 255))).run(v3(), "unpackColorWrapped_Internal");
  EXPECT_VEC3(t->_storage, 1, 0, 0);
  Vector3Call h;
  // Format 5 must leave the vector alone: t keeps (1, 0, 0) from the call before, although -1 has
  // every bit set.
  h.object(t).integer(5).integer(-1).run(v3(), "unpackColorWrapped_Internal");
  EXPECT_VEC3(t->_storage, 1, 0, 0);

  struct Convert {
    Math::kwVec3f c;
    int from, to;
    Math::kwVec3f r;
  };
  // Black expects hue -1, while a grey expects hue 0 with saturation 0. Converting from 4 to 3
  // swaps the first and third components. Colours pass through bytes on the way, so 0.5 returns as
  // 128/255, about 0.502. The row from 1 to 5 expects the zero vector, not its input.
  const Convert converts[] = {{{1, 0, 0}, 4, 5, {0, 1, 1}},
                              {{0, 0, 0}, 4, 5, {-1, 0, 0}},
                              {{120, 1, 1}, 5, 4, {0, 1, 0}},
                              {{1, 0.5f, 0}, 4, 3, {0, 128.0f / 255.0f, 1}},
                              {{1, 0.5f, 0}, 1, 5, {0, 0, 0}},
                              {{0, 1, 0}, 4, 5, {120, 1, 1}},
                              {{0.5f, 0.5f, 0.5f}, 4, 5, {0, 0, 128.0f / 255.0f}}};
  for (const Convert& r : converts) {
    SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.to));
    t->_storage = r.c;
    Vector3Call c;
    c.object(t).integer(r.from).integer(r.to).run(v3(), "convertColorWrapped_Internal");
    EXPECT_NEAR(t->_storage.x, r.r.x, 1e-4f);
    EXPECT_NEAR(t->_storage.y, r.r.y, 1e-4f);
    EXPECT_NEAR(t->_storage.z, r.r.z, 1e-4f);
  }
  // One hue in each sector and back: HSV to RGB, then RGB to HSV.
  struct Sector {
    float hue;
    Math::kwVec3f rgb;
  };
  // At the multiples of 60 each component is 0 or 1. Hue 90 lies halfway between yellow and green,
  // so red has dropped to 0.5, and 330 likewise has blue at 0.5.
  const Sector sectors[] = {{0, {1, 0, 0}},   {60, {1, 1, 0}},  {120, {0, 1, 0}},  {180, {0, 1, 1}},
                            {240, {0, 0, 1}}, {300, {1, 0, 1}}, {90, {0.5f, 1, 0}}, {330, {1, 0, 0.5f}}};
  for (const Sector& r : sectors) {
    SCOPED_TRACE(r.hue);
    t->_storage = Math::kwVec3f(r.hue, 1, 1);
    Vector3Call to;
    to.object(t).integer(5).integer(4).run(v3(), "convertColorWrapped_Internal");
    // Rounding to a byte can move a component by half of 1/255, about 0.002, which 3e-3 allows.
    EXPECT_NEAR(t->_storage.x, r.rgb.x, 3e-3f);
    EXPECT_NEAR(t->_storage.y, r.rgb.y, 3e-3f);
    EXPECT_NEAR(t->_storage.z, r.rgb.z, 3e-3f);
    // This starts from the RGB the first call left in t, so rounding has already moved the hue
    // slightly; hence the tolerance of a whole degree.
    Vector3Call back;
    back.object(t).integer(4).integer(5).run(v3(), "convertColorWrapped_Internal");
    EXPECT_NEAR(t->_storage.x, r.hue, 1.0f);
    EXPECT_NEAR(t->_storage.y, 1.0f, 1e-6f);
    EXPECT_NEAR(t->_storage.z, 1.0f, 1e-6f);
  }
  // A hue far out of range or not a number never reaches an integer cast.
  for (float hue : {1e30f, -1e30f, NAN}) {
    t->_storage = Math::kwVec3f(hue, 1, 1);
    Vector3Call c;
    // Casting a float outside the range of int is undefined in C++. No result is compared here;
    // the call has to return.
    c.object(t).integer(5).integer(4).run(v3(), "convertColorWrapped_Internal");
  }
  t->release();
}

TEST(Vector3Regions, QuadrantsAndOctants) {
  struct Row {
    Math::kwVec3f v;
    int quadrant, octant;
  };
  // A negative x adds 2 to the quadrant and a negative y adds 1; in the octant x, y and z add 4, 2
  // and 1. So (-1, 2, -3) is in quadrant 2 and octant 4 + 1 = 5. Negative zero and NaN do not
  // count as negative.
  const Row rows[] = {{{0, -1, 5}, 1, 2},   {{-0.0f, -0.0f, 0}, 0, 0}, {{-1, 2, -3}, 2, 5},
                      {{-1, -1, -1}, 3, 7}, {{NAN, NAN, NAN}, 0, 0},    {{1, 1, -0.0f}, 0, 0}};
  for (const Row& r : rows) {
    Vector3Const* v = makeConst3(r.v.x, r.v.y, r.v.z);
    Vector3Call q;
    q.object(v).run(v3(), "getQuadrantWrapped_Internal");
    EXPECT_EQ(q.result.getInt(), r.quadrant);
    Vector3Call o;
    o.object(v).run(c3(), "getOctantWrapped_Internal");
    EXPECT_EQ(o.result.getInt(), r.octant);
    v->release();
  }
}

TEST(Vector3Access, SetFromVector2IndexerAndText) {
  Vector3* t = make3(1, 2, 3);
  Vector2* two = DotNetPools::getInstance()->allocateVector2();
  two->_storage = Math::kwVec2f(5, 6);
  Vector3Call s;
  s.object(t).object(two).run(v3(), "setWrapped_Internal");
  // A Vector2 supplies x and y, and z keeps its old value of 3.
  EXPECT_VEC3(t->_storage, 5, 6, 3);
  two->release();

  // An index outside 0 to 2 reads as +0 and writes nothing. 1 << 30 is included because multiplied
  // by the 4 bytes of a float it wraps to 0 in 32 bits, so an unchecked offset could land on x.
  for (int i : {-1, 3, 1 << 30}) {
    Vector3Call g;
    g.object(t).integer(i).run(v3(), "get_Item_Internal");
    EXPECT_EQ(bits(g.real()), 0u);
    Vector3Call w;
    w.object(t).integer(i).real(99).run(v3(), "set_Item_Internal");
    EXPECT_VEC3(t->_storage, 5, 6, 3);
  }
  Vector3Call w;
  w.object(t).integer(2).real(-3).run(v3(), "set_Item_Internal");
  Vector3Call g;
  g.object(t).integer(2).run(v3(), "get_Item_Internal");
  EXPECT_EQ(g.real(), -3.0f);

  t->_storage = Math::kwVec3f(1, 2.5f, -3);
  Vector3Const* k = makeConst3(1, 2.5f, -3);
  Vector3Call a;
  a.object(t).run(v3(), "ToString_Internal");
  EXPECT_STREQ(a.result.getString(), "Vector3(1.000000, 2.500000, -3.000000)");
  Vector3Call b;
  b.object(k).run(c3(), "ToString_Internal");
  EXPECT_STREQ(b.result.getString(), "Vector3(1.000000, 2.500000, -3.000000)");

  // copy of a read-only vector is a separate Vector3.
  Vector3Call c;
  c.object(k).run(c3(), "copy_Internal");
  Vector3* copy = c.vector();
  ASSERT_NE(copy, nullptr);
  // Writing to the copy must not show in k, which proves that the two do not share storage.
  copy->_storage.x = 40;
  EXPECT_EQ(k->_storage.x, 1.0f);
  k->release();
  t->release();
}

// The out floats: by-reference slots to locals and to array elements; a
// missing `this` writes each variable's own value back.
TEST(Vector3Access, GetWrappedThroughReferenceSlots) {
  for (bool withThis : {true, false}) {
    SCOPED_TRACE(withThis);
    // -0 and a NaN with a payload have to arrive unchanged, which the bit comparisons below
    // confirm.
    Vector3* t = make3(1, -0.0f, fromBits(0x7fc00042u));
    DotNetData locals[3];
    // Every local and array element starts with a different value, so with a missing `this` the
    // checks can tell that each kept its own and none were mixed up.
    for (int i = 0; i < 3; ++i) locals[i].setFloat(10.0f + static_cast<float>(i));
    float array[3] = {20, 21, 22};
    for (int via = 0; via < 2; ++via) {
      Vector3Call c;
      c.object(withThis ? t : nullptr);
      for (int i = 0; i < 3; ++i) {
        c.slots.emplace_back();
        // The first pass refers to DotNetData variables, which know their type. The second points
        // at bare floats, which carry none, so the element type is given along with the address.
        if (via == 0) {
          c.slots.back().setReference(&locals[i], locals[i].getType());
        } else {
          c.slots.back().setRawReference(&array[i], DotNet::DotNetType(nullptr, DotNet::kElementTypeR4 | DotNet::kIsSimple));
        }
      }
      EXPECT_EQ(c.run(v3(), "getWrapped_Internal"), DotNet::kDotNetExitReturnVoid);
    }
    const uint32_t expectLocal[3] = {withThis ? bits(1.0f) : bits(10.0f), withThis ? 0x80000000u : bits(11.0f),
                                     withThis ? 0x7fc00042u : bits(12.0f)};
    const uint32_t expectArray[3] = {withThis ? bits(1.0f) : bits(20.0f), withThis ? 0x80000000u : bits(21.0f),
                                     withThis ? 0x7fc00042u : bits(22.0f)};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(bits(locals[i].getFloat()), expectLocal[i]) << i;
      EXPECT_EQ(bits(array[i]), expectArray[i]) << i;
    }
    t->release();
  }
}

TEST(Vector3Operators, ResultsAndNullOperands) {
  Vector3* a = make3(1, 2, 3);
  Vector3Const* b = makeConst3(4, 5, 6);
  Vector3Call add;
  add.object(a).object(b).run(v3(), "op_Addition2_Internal");
  ASSERT_NE(add.vector(), nullptr);
  EXPECT_VEC3(add.vector()->_storage, 5, 7, 9);
  Vector3Call sub;
  sub.object(b).object(b).run(c3(), "op_Subtraction_Internal");
  ASSERT_NE(sub.vector<Vector3Const>(), nullptr);
  EXPECT_VEC3(sub.vector<Vector3Const>()->_storage, 0, 0, 0);
  Vector3Call mul;
  mul.real(2).object(a).run(v3(), "op_Multiply1_Internal");
  EXPECT_VEC3(mul.vector()->_storage, 2, 4, 6);
  Vector3Call div;
  // Division by zero is not special: 1 / 0 gives infinity in the new vector.
  div.object(a).real(0).run(v3(), "op_Division_Internal");
  EXPECT_EQ(div.vector()->_storage.x, std::numeric_limits<float>::infinity());
  // A null operand counts as the zero vector, so the sum equals a.
  Vector3Call nul;
  nul.object(nullptr).object(a).run(v3(), "op_Addition_Internal");
  EXPECT_VEC3(nul.vector()->_storage, 1, 2, 3);
  Vector3Call imp;
  imp.object(a).run(v3(), "op_Implicit_Internal");
  EXPECT_NE(imp.vector<Vector3Const>(), nullptr);
  Vector3Call eq;
  eq.object(a).object(nullptr).run(v3(), "op_Inequality_Internal");
  EXPECT_TRUE(eq.result.getBool());
  // Comparing components would give false here, since NaN does not equal NaN; a vector compared
  // with itself is still expected to be equal.
  a->_storage.z = NAN;
  Vector3Call self;
  self.object(a).object(a).run(v3(), "op_Equality_Internal");
  EXPECT_TRUE(self.result.getBool());
  a->release();
  b->release();
}

// Every swizzle of both classes against a plain pick of the named
// components, bit for bit.
TEST(Vector3Swizzles, EverySwizzlePicksTheNamedComponents) {
  // Negative zero, a NaN with a payload and the float just above 1 are three distinct patterns
  // that a float comparison or a rounding step could blur, so a wrong pick or an altered copy is
  // noticed.
  const uint32_t in[3] = {0x80000000u, 0x7fc00123u, 0x3f800001u};
  Vector3* m = make3(fromBits(in[0]), fromBits(in[1]), fromBits(in[2]));
  Vector3Const* k = makeConst3(fromBits(in[0]), fromBits(in[1]), fromBits(in[2]));
  const std::vector<std::string> names = swizzleNames("xyz");
  int checked = 0;
  for (int table = 0; table < 2; ++table) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      // What remains without the suffix is the number of letters picked: zyxxWrapped_Internal
      // gives 4.
      const size_t length = name.size() - std::strlen("Wrapped_Internal");
      uint32_t expected[4] = {};
      // The position of the letter in "xyz" is the index of its component, so z reads in[2].
      // Entries past the length stay zero in both arrays, which lets the final loop compare all
      // four.
      for (size_t j = 0; j < length; ++j) expected[j] = in[std::strchr("xyz", name[j]) - "xyz"];
      Vector3Call c;
      c.object(table == 0 ? static_cast<Core::kwObject*>(m) : k);
      ASSERT_EQ(c.run(table == 0 ? v3() : c3(), name.c_str()), DotNet::kDotNetExitReturnValue);
      uint32_t got[4] = {};
      // The number of letters decides the class of the result: a plain float for one, then
      // Vector2Const, Vector3Const and Vector4Const. This holds for both tables, so swizzles of a
      // Vector3 are read-only too.
      if (length == 1) {
        got[0] = bits(c.real());
      } else if (length == 2) {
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
  // Two tables of 120 swizzles each.
  EXPECT_EQ(checked, 240);
  m->release();
  k->release();
}

TEST(Vector3Swizzles, NullThisTwoCallsAndReusedElements) {
  Vector4ConstPool* pool = DotNetPools::getInstance()->_vector4ConstPool;
  // A missing this: 0.0 or a null object, and no element taken.
  const unsigned before = pool->_lastAutoDeallocated;
  const unsigned peak = pool->_peakAllocatedCount;
  // One name for each length, so the float result and all three object results are covered.
  for (const char* name : {"yWrapped_Internal", "zxWrapped_Internal", "xyzWrapped_Internal", "zyxxWrapped_Internal"}) {
    Vector3Call c;
    c.object(nullptr);
    EXPECT_EQ(c.run(v3(), name), DotNet::kDotNetExitReturnValue);
    EXPECT_EQ(c.result.getObject(), nullptr);
    EXPECT_EQ(bits(c.real()), 0u);
  }
  EXPECT_EQ(pool->_lastAutoDeallocated, before);
  EXPECT_EQ(pool->_peakAllocatedCount, peak);

  Vector3* v = make3(1, 2, 3);
  Vector3Call a;
  a.object(v).run(v3(), "xyzWrapped_Internal");
  Vector3Call b;
  b.object(v).run(v3(), "xyzWrapped_Internal");
  ASSERT_NE(a.vector<Vector3Const>(), nullptr);
  // Two calls on the same vector must give two objects, neither of them the vector itself, and the
  // later change to v.x must not reach a result already returned.
  EXPECT_NE(a.result.getObject(), b.result.getObject());
  EXPECT_NE(a.result.getObject(), static_cast<Core::kwObject*>(v));
  v->_storage.x = 100;
  EXPECT_EQ(a.vector<Vector3Const>()->_storage.x, 1.0f);

  // An element left dirty by its last holder is fully overwritten.
  Vector4Const* dirty = DotNetPools::getInstance()->allocateVector4Const();
  // The nines go back to the pool with the element, so a later swizzle that skipped a component
  // could return one of them.
  dirty->_storage = Math::kwVec4f(9, 9, 9, 9);
  dirty->release();
  // Running two rounds more than the pool capacity makes the calls outnumber its elements. With x
  // now 100, zyxx of (100, 2, 3) is (3, 2, 100, 100) in every round.
  for (int i = 0; i < DotNetPools::kValuePoolCapacity + 2; ++i) {
    Vector3Call c;
    c.object(v).run(v3(), "zyxxWrapped_Internal");
    auto* r = c.vector<Vector4Const>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->_storage.x, 3.0f);
    EXPECT_EQ(r->_storage.y, 2.0f);
    EXPECT_EQ(r->_storage.z, 100.0f);
    EXPECT_EQ(r->_storage.w, 100.0f);
  }
  v->release();
}

}  // namespace
