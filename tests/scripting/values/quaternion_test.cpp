/*
 * Calls the Quaternion natives directly, through their table and without a script, and checks the
 * values they leave behind. The fixture makes pooled values and keeps them until the test ends;
 * ValueCall collects the slots in order, `this` first, and runs a native by name. The tests fix
 * the conventions that scripts depend on: table order, turning direction, order of composition,
 * sign, degenerate input, and operands that are also the output. The last one goes through the
 * whole table with bad objects.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/meta/meta_function.h"
#include "core/runtime/memory/core_startup.h"
#include "script/values/dotnet_pools.h"
#include "script/values/quaternion_natives.h"
#include "tests/scripting/values/value_call.h"
#include "tests/support/core_environment.h"

namespace {

const DotNet::NativeTable& qt() { return DotNet::kQuaternionNatives; }

// Values made by a test, released at its end.
class QuaternionNatives : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so the pool elements are given back however the test ends.
  void TearDown() override {
    for (Core::kwObject* o : held_) o->release();
  }
  template <class T>
  T* hold(T* o) {
    // Takes over the reference that came with the new object; a test must not release it again.
    held_.push_back(o);
    return o;
  }
  Quaternion* q(float x, float y, float z, float w) { return hold(makeQuaternion(x, y, z, w)); }
  Vector3* v(float x, float y, float z) { return hold(makeVector3(x, y, z)); }
  Matrix44* identity() { return hold(makeIdentityMatrix()); }

  // The quaternion of angle degrees about an axis.
  Quaternion* turn(float degrees, float ax, float ay, float az) {
    // Starts as the identity, so a native that did nothing would show as no turn.
    Quaternion* r = q(0, 0, 0, 1);
    ValueCall c;
    c.object(r).real(degrees).object(v(ax, ay, az)).run(qt(), "setRotationWrapped1_Internal");
    return r;
  }
  // Answers a copy of the output, while the vectors used stay held until TearDown.
  Math::kwVec3f rotate(Quaternion* by, float x, float y, float z) {
    Vector3* out = v(0, 0, 0);
    ValueCall c;
    c.object(by).object(v(x, y, z)).object(out).run(qt(), "transformVectorWrapped_Internal");
    return out->_storage;
  }

 private:
  std::vector<Core::kwObject*> held_;
};

// The arguments are evaluated once per component, so a call passed as the value, such as rotate(),
// runs again for each one. That works here because each run makes its own vectors. A tolerance of
// 0 demands equal values and fails on NaN.
#define EXPECT_QUAT_NEAR(q, ex, ey, ez, ew, tol) \
  do {                                           \
    EXPECT_NEAR((q).x, (ex), (tol));             \
    EXPECT_NEAR((q).y, (ey), (tol));             \
    EXPECT_NEAR((q).z, (ez), (tol));             \
    EXPECT_NEAR((q).w, (ew), (tol));             \
  } while (0)
#define EXPECT_VEC3_NEAR(v, ex, ey, ez, tol) \
  do {                                       \
    EXPECT_NEAR((v).x, (ex), (tol));         \
    EXPECT_NEAR((v).y, (ey), (tol));         \
    EXPECT_NEAR((v).z, (ez), (tol));         \
  } while (0)

// Order matters because a script method can bind to its native by index: moving an entry would
// bind it to another function. Comparing the whole list also catches a missing or an extra entry.
// Overloads of one member carry a number before "_Internal", as in setRotationWrapped1_Internal.
TEST_F(QuaternionNatives, RegisteredInTableOrder) {
  const std::vector<std::string> expected = {
      "userRegisterWrapped_Internal", "setWrapped_Internal", "setMatrixWrapped_Internal",
      "setRotationWrapped_Internal", "setRotationRadiansWrapped_Internal", "setRotationWrapped1_Internal",
      "setRotationRadiansWrapped1_Internal", "setRotationWrapped2_Internal", "getWrapped_Internal",
      "getMatrixWrapped_Internal", "getRotationMatrixWrapped_Internal", "getRotationWrapped_Internal",
      "getRotationRadiansWrapped_Internal", "lerpWrapped_Internal", "fastInterpolationWrapped_Internal",
      "slerpWrapped_Internal", "multiplyWrapped_Internal", "conjugateWrapped_Internal", "invertWrapped_Internal",
      "normalizeWrapped_Internal", "length2Wrapped_Internal", "lengthWrapped_Internal", "setHPRWrapped_Internal",
      "getHPRWrapped_Internal", "transformVectorWrapped_Internal", "transformVectorScaleWrapped_Internal"};
  Core::kwMetaObject* meta = Quaternion::getClassMetaSafe();
  std::vector<std::string> names;
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    names.emplace_back(meta->getMetaFunctionByIndex(i)->_functionName.c_str());
  }
  EXPECT_EQ(names, expected);
}

TEST_F(QuaternionNatives, AxisRotationAndCompositionOrder) {
  Quaternion* z90 = turn(90, 0, 0, 1);
  // A quarter turn about +z has z = -sin(45) and w = cos(45): the vector part is negated, yet +x
  // still goes to +y. Code that builds quaternions by hand must keep this sign.
  EXPECT_QUAT_NEAR(z90->_storage, 0, 0, -0.7071068f, 0.7071068f, 1e-6f);
  EXPECT_VEC3_NEAR(rotate(z90, 1, 0, 0), 0, 1, 0, 1e-6f);

  // a . b turns by a first, then by b.
  Quaternion* a = turn(90, 1, 0, 0);
  Quaternion* b = turn(90, 0, 0, 1);
  Quaternion* ab = q(0, 0, 0, 0);
  Quaternion* ba = q(0, 0, 0, 0);
  ValueCall().object(ab).object(a).object(b).run(qt(), "multiplyWrapped_Internal");
  ValueCall().object(ba).object(b).object(a).run(qt(), "multiplyWrapped_Internal");
  // With a first, +y goes to +z about x, and the turn about z leaves +z alone. With b first, +y
  // goes to -x, and the turn about x leaves that alone.
  EXPECT_VEC3_NEAR(rotate(ab, 0, 1, 0), 0, 0, 1, 1e-6f);
  EXPECT_VEC3_NEAR(rotate(ba, 0, 1, 0), -1, 0, 0, 1e-6f);
  // `this` may be an operand.
  ValueCall().object(a).object(a).object(b).run(qt(), "multiplyWrapped_Internal");
  // Tolerance 0: writing into an operand must give the same result as writing elsewhere, so the
  // native has to read its inputs before it stores.
  EXPECT_QUAT_NEAR(a->_storage, ab->_storage.x, ab->_storage.y, ab->_storage.z, ab->_storage.w, 0.0f);

  // Radians and degrees differ only in the conversion.
  Quaternion* r = q(0, 0, 0, 1);
  ValueCall().object(r).real(1.5707964f).object(v(0, 0, 1)).run(qt(), "setRotationRadiansWrapped1_Internal");
  EXPECT_QUAT_NEAR(r->_storage, 0, 0, -0.7071068f, 0.7071068f, 1e-6f);
}

// Euler angles through setRotation and back, in degrees and radians; HPR
// is the same with the angles in the order (h, p, r) = (z, x, y).
TEST_F(QuaternionNatives, EulerAndHeadingPitchRollRoundTrips) {
  // The second angle stays between -80 and 60. Beyond 90 degrees either way another triple
  // describes the same rotation, and the angles read back need not be those put in.
  const float table[][3] = {{30, 20, 10}, {0, 0, 0}, {-45, 60, 120}, {170, -80, -30}, {10, 0, -90}};
  for (const auto& e : table) {
    SCOPED_TRACE(testing::Message() << e[0] << " " << e[1] << " " << e[2]);
    Quaternion* r = q(0, 0, 0, 1);
    ValueCall().object(r).real(e[0]).real(e[1]).real(e[2]).run(qt(), "setRotationWrapped_Internal");
    ValueCall back;
    back.object(r).out(0).out(0).out(0).run(qt(), "getRotationWrapped_Internal");
    // outValue counts the out slots alone, so 0 is the first float after the object.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back.outValue(i), e[i], 2e-3f);

    // The quaternion's matrix is the Euler matrix Rx . Ry . Rz.
    Math::kwMatrix44f euler;
    // makeRotation takes radians; 0.017453292 is pi / 180.
    euler.makeRotation(e[0] * 0.017453292f, e[1] * 0.017453292f, e[2] * 0.017453292f);
    Matrix44* m = identity();
    ValueCall().object(r).object(m).run(qt(), "getMatrixWrapped_Internal");
    EXPECT_TRUE(Math::kwAlmostEqualf(m->_storage, euler, 1e-5f));

    ValueCall radians;
    radians.object(r).out(0).out(0).out(0).run(qt(), "getRotationRadiansWrapped_Internal");
    // 4e-5 radians is about the 2e-3 degrees allowed above.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(radians.outValue(i), e[i] * 0.017453292f, 4e-5f);

    Quaternion* h = q(0, 0, 0, 1);
    // For the row (30, 20, 10) this passes (10, 30, 20), and the result must equal the quaternion
    // that setRotation made from (30, 20, 10).
    ValueCall().object(h).object(v(e[2], e[0], e[1])).run(qt(), "setHPRWrapped_Internal");
    EXPECT_QUAT_NEAR(h->_storage, r->_storage.x, r->_storage.y, r->_storage.z, r->_storage.w, 1e-6f);
    Vector3* hpr = v(0, 0, 0);
    ValueCall().object(h).object(hpr).run(qt(), "getHPRWrapped_Internal");
    EXPECT_VEC3_NEAR(hpr->_storage, e[2], e[0], e[1], 2e-3f);
  }
}

// Quaternion to matrix and back through every branch of the conversion
// (trace >= 0, and the largest diagonal element in x, y or z).
TEST_F(QuaternionNatives, MatrixRoundTripsThroughEveryBranch) {
  // A turn by angle A has trace 1 + 2 cos A. 30 degrees gives 2.73 and takes the first branch. The
  // half turns give -1, with the largest diagonal element at the axis itself. The last row has
  // trace -0.97 and diagonal (-0.27, -0.98, 0.29), so it takes the z branch with x, z and w all
  // nonzero.
  const float turns[][4] = {{30, 1, 0, 0}, {180, 1, 0, 0}, {180, 0, 1, 0}, {180, 0, 0, 1}, {170, 0.6f, 0, 0.8f}};
  for (const auto& t : turns) {
    SCOPED_TRACE(t[0]);
    Quaternion* a = turn(t[0], t[1], t[2], t[3]);
    Matrix44* m = identity();
    ValueCall().object(a).object(m).run(qt(), "getMatrixWrapped_Internal");
    Quaternion* b = q(0, 0, 0, 0);
    ValueCall().object(b).object(m).run(qt(), "setMatrixWrapped_Internal");
    // The same rotation (q and -q are one rotation).
    const float sign = a->_storage.dot(b->_storage) < 0 ? -1.0f : 1.0f;
    EXPECT_QUAT_NEAR(b->_storage, sign * a->_storage.x, sign * a->_storage.y, sign * a->_storage.z,
                     sign * a->_storage.w, 1e-5f);
  }
}

TEST_F(QuaternionNatives, ShortestArcTurnsFromIntoTo) {
  // Two perpendicular pairs, an opposite pair and an equal pair. Opposite vectors have no single
  // shortest arc, so the test checks where the vector lands and not which axis was chosen.
  const float pairs[][6] = {{1, 0, 0, 0, 1, 0}, {0, 0, 1, 0.6f, 0.8f, 0}, {1, 0, 0, -1, 0, 0}, {0, 1, 0, 0, 1, 0}};
  for (const auto& p : pairs) {
    Quaternion* r = q(0, 0, 0, 0);
    ValueCall().object(r).object(v(p[0], p[1], p[2])).object(v(p[3], p[4], p[5])).run(qt(), "setRotationWrapped2_Internal");
    EXPECT_VEC3_NEAR(rotate(r, p[0], p[1], p[2]), p[3], p[4], p[5], 1e-5f);
  }
}

// The edge cases of lengths, blends, inversion and the two matrix forms.
TEST_F(QuaternionNatives, EdgeTable) {
  Quaternion* zero = q(0, 0, 0, 0);
  ValueCall len;
  len.object(zero).run(qt(), "lengthWrapped_Internal");
  // The length of a zero quaternion is the root of FLT_MIN and not 0, while the squared length
  // below is exactly 0. The length therefore can't be compared with 0 to find a zero quaternion.
  EXPECT_FLOAT_EQ(len.result.getFloat(), std::sqrt(FLT_MIN));
  ValueCall len2;
  len2.object(zero).run(qt(), "length2Wrapped_Internal");
  EXPECT_EQ(len2.result.getFloat(), 0.0f);
  // Normalizing zero leaves zero, with no NaN from a division.
  ValueCall().object(zero).run(qt(), "normalizeWrapped_Internal");
  EXPECT_QUAT_NEAR(zero->_storage, 0, 0, 0, 0, 0.0f);
  Quaternion* inverse = q(1, 1, 1, 1);
  ValueCall().object(inverse).object(zero).run(qt(), "invertWrapped_Internal");
  // Inversion has no such protection: a zero operand gives NaN.
  EXPECT_TRUE(std::isnan(inverse->_storage.x) && std::isnan(inverse->_storage.w));

  Quaternion* two = q(0, 0, 0, 2);
  ValueCall().object(two).run(qt(), "normalizeWrapped_Internal");
  EXPECT_QUAT_NEAR(two->_storage, 0, 0, 0, 1, 1e-6f);
  Quaternion* inv = q(0, 0, 0, 0);
  ValueCall().object(inv).object(q(0, 0, 2, 0)).run(qt(), "invertWrapped_Internal");
  // The inverse is the conjugate over the squared length: -2 / 4 = -0.5.
  EXPECT_QUAT_NEAR(inv->_storage, 0, 0, -0.5f, 0, 0.0f);
  Quaternion* conj = q(0, 0, 0, 0);
  ValueCall().object(conj).object(q(1, 2, 3, 4)).run(qt(), "conjugateWrapped_Internal");
  EXPECT_QUAT_NEAR(conj->_storage, -1, -2, -3, 4, 0.0f);

  struct Blend {
    const char* native;
    float t;
    Math::kwQuaternionf a, b, expected;
  };
  // Halfway between the two perpendicular quaternions the plain blend is (0, 0, 0.5, 0.5); the
  // fast form leaves it at that, lerp scales it to length 1. For b = -a, lerp gives a even at 0.9,
  // where a plain blend has w = 0.1 - 0.9 = -0.8, so it takes b's sign into account. The fast form
  // does not, and its halves cancel to zero.
  const Blend blends[] = {
      {"fastInterpolationWrapped_Internal", 0.5f, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0.5f, 0.5f}},
      {"lerpWrapped_Internal", 0.5f, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0.7071068f, 0.7071068f}},
      {"lerpWrapped_Internal", 0.5f, {0, 0, 0, 1}, {0, 0, 0, -1}, {0, 0, 0, 1}},
      {"lerpWrapped_Internal", 0.9f, {0, 0, 0, 1}, {0, 0, 0, -1}, {0, 0, 0, 1}},
      {"fastInterpolationWrapped_Internal", 0.5f, {0, 0, 0, 1}, {0, 0, 0, -1}, {0, 0, 0, 0}},
      {"slerpWrapped_Internal", 0.5f, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0.7071068f, 0.7071068f}},
      {"slerpWrapped_Internal", 0.0f, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}},
  };
  for (const Blend& b : blends) {
    SCOPED_TRACE(testing::Message() << b.native << " " << b.t);
    // Starts at 9s so that the expected zeros must really be written.
    Quaternion* r = q(9, 9, 9, 9);
    Quaternion* a = q(b.a.x, b.a.y, b.a.z, b.a.w);
    Quaternion* c = q(b.b.x, b.b.y, b.b.z, b.b.w);
    ValueCall().object(r).real(b.t).object(a).object(c).run(qt(), b.native);
    EXPECT_QUAT_NEAR(r->_storage, b.expected.x, b.expected.y, b.expected.z, b.expected.w, 2e-3f);
  }

  // The rotation part alone keeps the translation row; the whole matrix
  // sets it to (0, 0, 0, 1).
  Math::kwMatrix44f moved;
  moved.makeTranslation(Math::kwVec3f(4, 5, 6));
  Matrix44* part = hold(makeMatrix(moved));
  Matrix44* whole = hold(makeMatrix(moved));
  Quaternion* z90 = turn(90, 0, 0, 1);
  ValueCall().object(z90).object(part).run(qt(), "getRotationMatrixWrapped_Internal");
  ValueCall().object(z90).object(whole).run(qt(), "getMatrixWrapped_Internal");
  EXPECT_EQ(part->_storage.getRow(3), Math::kwVec4f(4, 5, 6, 1));
  EXPECT_EQ(whole->_storage.getRow(3), Math::kwVec4f(0, 0, 0, 1));
  // Row 0 is where +x goes, here +y: the part form did write the rotation and didn't merely leave
  // the matrix alone.
  EXPECT_NEAR(part->_storage.m[0][1], 1.0f, 1e-6f);

  // A quaternion of length 2 rotates and scales by 2.
  Quaternion* longer = q(0, 0, -1.4142136f, 1.4142136f);
  Vector3* out = v(0, 0, 0);
  ValueCall().object(longer).object(v(1, 0, 0)).object(out).run(qt(), "transformVectorScaleWrapped_Internal");
  // The squared length is 2 + 2 = 4, so the length is 2: the vector grows by the length, not by
  // its square.
  EXPECT_VEC3_NEAR(out->_storage, 0, 2, 0, 1e-5f);
  // out may be in.
  Vector3* same = v(1, 0, 0);
  // The input must be read in full before the first component is stored, or the later ones would
  // be computed from the new x.
  ValueCall().object(z90).object(same).object(same).run(qt(), "transformVectorWrapped_Internal");
  EXPECT_VEC3_NEAR(same->_storage, 0, 1, 0, 1e-6f);
}

// A missing `this`, or an object argument of another class, changes
// nothing: every native of the table, each object slot in turn.
TEST_F(QuaternionNatives, MissingOrWrongObjectsChangeNothing) {
  Math::kwMatrix44f id;
  id.makeIdentity();
  for (int i = 0; i < qt().count; ++i) {
    const char* name = qt().entries[i].name;
    // The kinds leave out `this`: kinds[k] goes into slot k + 1, which is why wrong = k + 1 names
    // it.
    const std::vector<std::string> kinds = kindsOf(qt().entries[i].parameters);
    // wrong = 0: no `this`; wrong = k: slot k holds an object of another class.
    for (size_t wrong = 0; wrong <= kinds.size(); ++wrong) {
      // A float slot has no object to replace.
      if (wrong > 0 && (kinds[wrong - 1] == "float" || kinds[wrong - 1] == "float&")) continue;
      SCOPED_TRACE(testing::Message() << name << " slot " << wrong);
      // New values in each round, so a change made by one native can't be blamed on the next.
      Quaternion* self = q(1, 2, 3, 4);
      Quaternion* qa = q(5, 6, 7, 8);
      Matrix44* m = identity();
      Vector3* va = v(1, 2, 3);
      Vector3* vb = v(4, 5, 6);
      ValueCall c;
      c.object(wrong == 0 ? nullptr : self);
      int vectors = 0;
      for (size_t k = 0; k < kinds.size(); ++k) {
        if (kinds[k] == "float") {
          c.real(30);
        } else if (kinds[k] == "float&") {
          // 77 marks an out slot that was not written.
          c.out(77);
        } else if (k + 1 == wrong) {
          c.object(kinds[k] == "Quaternion" ? static_cast<Core::kwObject*>(m) : static_cast<Core::kwObject*>(qa));
        } else if (kinds[k] == "Quaternion") {
          c.object(qa);
        } else if (kinds[k] == "Matrix44") {
          c.object(m);
        } else {
          // The first vector slot gets va and the second vb, so input and output stay apart.
          c.object(vectors++ == 0 ? va : vb);
        }
      }
      // True for the names that start with "length", the two natives that return a value.
      const bool valueNative = std::string(name).rfind("length", 0) == 0;
      const int code = c.run(qt(), name);
      // Without `this` a native still ends with its usual exit code, and the length natives answer
      // 0, so a script carries on instead of stopping. Outputs and both vectors must be as they
      // were.
      if (wrong == 0) {
        EXPECT_EQ(code, valueNative ? DotNet::kDotNetExitReturnValue : DotNet::kDotNetExitReturnVoid);
        if (valueNative) {
          EXPECT_EQ(c.result.getFloat(), 0.0f);
        }
        for (size_t k = 0; k < c.locals.size(); ++k) EXPECT_EQ(c.outValue(static_cast<int>(k)), 77.0f);
        EXPECT_VEC3_NEAR(va->_storage, 1, 2, 3, 0.0f);
        EXPECT_VEC3_NEAR(vb->_storage, 4, 5, 6, 0.0f);
      }
      // Normalizing works in place on `this`, so (1, 2, 3, 4) may change when it is given; its
      // result is checked in EdgeTable.
      if (std::string(name) != "normalizeWrapped_Internal" || wrong == 0) {
        EXPECT_QUAT_NEAR(self->_storage, 1, 2, 3, 4, 0.0f);
      }
      EXPECT_QUAT_NEAR(qa->_storage, 5, 6, 7, 8, 0.0f);
      EXPECT_TRUE(Math::kwAlmostEqualf(m->_storage, id, 0.0f));
    }
  }
}

}  // namespace
