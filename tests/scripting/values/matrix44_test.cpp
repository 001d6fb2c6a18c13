/*
 * Calls the Matrix44 natives by name through ValueCall and checks them against small cases worked
 * out by hand, against each other by round trips, and against the Math matrix class. Vectors are
 * rows multiplied from the left, so translation sits in row 3 and the left factor of a product
 * acts first. Most natives take the matrix they change as their first object, and the tests read
 * its storage after the call. The last test walks the whole table and feeds each native a null or
 * wrong-class object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/meta/meta_function.h"
#include "core/runtime/memory/core_startup.h"
#include "math/plane.h"
#include "script/values/dotnet_pools.h"
#include "script/values/matrix44_natives.h"
#include "tests/scripting/values/value_call.h"
#include "tests/support/core_environment.h"

namespace {

using Math::kwMatrix44f;
using Math::kwVec3f;
using Math::kwVec4f;

const DotNet::NativeTable& matrixTable() { return DotNet::kMatrix44Natives; }

kwMatrix44f identityValue() {
  kwMatrix44f m;
  m.makeIdentity();
  return m;
}

// The makers register what they create in held_, so a test can nest them inside a call and still
// have the objects alive until TearDown releases them.
class Matrix44Natives : public ::testing::Test {
 protected:
  void TearDown() override {
    for (Core::kwObject* o : held_) o->release();
  }
  template <class T>
  T* hold(T* o) {
    held_.push_back(o);
    return o;
  }
  Matrix44* m(const kwMatrix44f& value) { return hold(makeMatrix(value)); }
  Matrix44* identity() { return m(identityValue()); }
  Vector3* v(float x, float y, float z) { return hold(makeVector3(x, y, z)); }
  Vector4* v4(float x, float y, float z, float w) { return hold(makeVector4(x, y, z, w)); }
  Quaternion* q(float x, float y, float z, float w) { return hold(makeQuaternion(x, y, z, w)); }

  // Takes degrees and goes through the native itself, so a fault in makeRotationWrapped1 shows up
  // in the tests that build on this helper too.
  Matrix44* rotation(float degrees, float ax, float ay, float az) {
    Matrix44* r = identity();
    ValueCall().object(r).real(degrees).object(v(ax, ay, az)).run(matrixTable(), "makeRotationWrapped1_Internal");
    return r;
  }
  Matrix44* translation(float x, float y, float z) {
    Matrix44* t = identity();
    ValueCall().object(t).object(v(x, y, z)).run(matrixTable(), "makeTranslationWrapped_Internal");
    return t;
  }
  // native names either the point form, which adds the translation, or the vector form, which does
  // not. The answer is returned by value, apart from the held object.
  kwVec3f apply(Matrix44* by, const char* native, float x, float y, float z) {
    Vector3* out = v(0, 0, 0);
    ValueCall().object(by).object(v(x, y, z)).object(out).run(matrixTable(), native);
    return out->_storage;
  }
  // The product by the Math class rather than by a native, so expected values do not depend on the
  // multiply natives under test.
  kwMatrix44f product(const kwMatrix44f& a, const kwMatrix44f& b) {
    kwMatrix44f r;
    r.multiply(a, b);
    return r;
  }

 private:
  std::vector<Core::kwObject*> held_;
};

// The argument v is evaluated once per component, so an apply() call passed here runs its native
// three times. Pass just expressions that give the same answer each time. A tolerance of 0 asks
// for equality.
#define EXPECT_VEC3_NEAR(v, ex, ey, ez, tol) \
  do {                                       \
    EXPECT_NEAR((v).x, (ex), (tol));         \
    EXPECT_NEAR((v).y, (ey), (tol));         \
    EXPECT_NEAR((v).z, (ez), (tol));         \
  } while (0)
#define EXPECT_VEC4_NEAR(v, ex, ey, ez, ew, tol) \
  do {                                           \
    EXPECT_VEC3_NEAR(v, ex, ey, ez, tol);        \
    EXPECT_NEAR((v).w, (ew), (tol));             \
  } while (0)

TEST_F(Matrix44Natives, TableHoldsEightyNineDistinctNatives) {
  Core::kwMetaObject* meta = Matrix44::getClassMetaSafe();
  ASSERT_EQ(meta->getMetaFunctionCount(), 89);
  // A set drops duplicates, so its size equals the function count just when the names are all
  // different.
  std::set<std::string> names;
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    names.insert(meta->getMetaFunctionByIndex(i)->_functionName.c_str());
  }
  EXPECT_EQ(names.size(), 89u);
  // First, fifteenth and last entry: a native inserted or removed between them shifts an index and
  // shows here.
  EXPECT_STREQ(meta->getMetaFunctionByIndex(0)->_functionName.c_str(), "setWrapped_Internal");
  EXPECT_STREQ(meta->getMetaFunctionByIndex(14)->_functionName.c_str(), "multiplyWrapped_Internal");
  EXPECT_STREQ(meta->getMetaFunctionByIndex(88)->_functionName.c_str(), "getFrustumPlanesWrapped_Internal");
}

TEST_F(Matrix44Natives, TransformsAndCompositionOrder) {
  // A quarter turn about z takes the x axis to the y axis, which fixes the sense of rotation for
  // the tests that follow.
  EXPECT_VEC3_NEAR(apply(rotation(90, 0, 0, 1), "transformVectorWrapped_Internal", 1, 0, 0), 0, 1, 0, 1e-6f);
  Matrix44* t = translation(1, 2, 3);
  EXPECT_VEC3_NEAR(apply(t, "transformPointWrapped_Internal", 0, 0, 0), 1, 2, 3, 0.0f);
  // The zero vector stays zero, so the translation does not reach it, unlike the point above.
  EXPECT_VEC3_NEAR(apply(t, "transformVectorWrapped_Internal", 0, 0, 0), 0, 0, 0, 0.0f);

  // T . R: T acts first.
  Matrix44* tr = identity();
  // The origin first moves to (5, 0, 0) and is then turned to (0, 5, 0). The other order would
  // turn the origin onto itself and end at (5, 0, 0).
  ValueCall().object(tr).object(translation(5, 0, 0)).object(rotation(90, 0, 0, 1)).run(matrixTable(), "multiplyWrapped_Internal");
  EXPECT_VEC3_NEAR(apply(tr, "transformPointWrapped_Internal", 0, 0, 0), 0, 5, 0, 1e-5f);
  // pre puts the factor first, post last.
  Matrix44* pre = rotation(90, 0, 0, 1);
  // The matrix starts as R and gets T in front, which gives T . R, the same product as tr,
  // exactly. The post case below starts from T and appends R.
  ValueCall().object(pre).object(translation(5, 0, 0)).run(matrixTable(), "preMultiplyWrapped_Internal");
  EXPECT_TRUE(Math::kwAlmostEqualf(pre->_storage, tr->_storage, 0.0f));
  Matrix44* post = translation(5, 0, 0);
  ValueCall().object(post).object(rotation(90, 0, 0, 1)).run(matrixTable(), "postMultiplyWrapped_Internal");
  EXPECT_TRUE(Math::kwAlmostEqualf(post->_storage, tr->_storage, 0.0f));

  // preTranslation moves in the rotated frame, postTranslation in the world.
  Matrix44* r = rotation(90, 0, 0, 1);
  // The step (1, 0, 0) is taken before the turn, so it ends up as (0, 1, 0) in row 3.
  ValueCall().object(r).object(v(1, 0, 0)).run(matrixTable(), "preTranslationWrapped_Internal");
  EXPECT_VEC4_NEAR(r->_storage.getRow(3), 0, 1, 0, 1, 1e-6f);
  Matrix44* r2 = rotation(90, 0, 0, 1);
  // The step comes after the turn and reaches row 3 unrotated, hence the tolerance of 0.
  ValueCall().object(r2).object(v(1, 0, 0)).run(matrixTable(), "postTranslationWrapped_Internal");
  EXPECT_VEC4_NEAR(r2->_storage.getRow(3), 1, 0, 0, 1, 0.0f);

  // A point whose w is not 1 is divided by it; a w near 0 by 5e-7.
  kwMatrix44f half = identityValue();
  // With m[3][3] = 2 the point's w becomes 2, and (2, 4, 6) is divided down to (1, 2, 3).
  half.m[3][3] = 2.0f;
  EXPECT_VEC3_NEAR(apply(m(half), "transformPointWrapped_Internal", 2, 4, 6), 1, 2, 3, 0.0f);
  kwMatrix44f flat = identityValue();
  // The point's w comes out as 0 and the divisor 5e-7 stands in for it: 1e-6 / 5e-7 = 2.
  flat.m[3][3] = 0.0f;
  EXPECT_VEC3_NEAR(apply(m(flat), "transformPointWrapped_Internal", 1e-6f, 0, 0), 2.0f, 0, 0, 1e-5f);

  // Four-component forms: vectors keep w, points use it.
  Vector4* out = v4(0, 0, 0, 0);
  ValueCall().object(t).object(v4(1, 1, 1, 7)).object(out).run(matrixTable(), "transformVectorWrapped1_Internal");
  EXPECT_VEC4_NEAR(out->_storage, 1, 1, 1, 7, 0.0f);
  // w = 2 counts the translation (1, 2, 3) twice: 1 + 2 = 3, 1 + 4 = 5, 1 + 6 = 7, and w itself is
  // not divided out.
  ValueCall().object(t).object(v4(1, 1, 1, 2)).object(out).run(matrixTable(), "transformPointWrapped1_Internal");
  EXPECT_VEC4_NEAR(out->_storage, 3, 5, 7, 2, 0.0f);

  // The enclosing box under a quarter turn.
  Vector3* lo = v(0, 0, 0);
  Vector3* hi = v(2, 1, 1);
  // Both corners are overwritten. The turn takes (x, y) to (-y, x), so x now runs from -1 to 0 and
  // y from 0 to 2. Turning the two corners alone would give (0, 0, 0) and (-1, 2, 1), whose x
  // values are in the wrong order for a box.
  ValueCall().object(rotation(90, 0, 0, 1)).object(lo).object(hi).run(matrixTable(), "transformAABoxWrapped_Internal");
  EXPECT_VEC3_NEAR(lo->_storage, -1, 0, 0, 1e-6f);
  EXPECT_VEC3_NEAR(hi->_storage, 0, 2, 1, 1e-6f);
}

// Rows and columns by index; outside 0..3 reads 0 and writes nothing.
TEST_F(Matrix44Natives, ElementAccessAndIndexBounds) {
  Matrix44* a = identity();
  ValueCall().object(a).integer(3).object(v4(1, 2, 3, 4)).run(matrixTable(), "setRowWrapped_Internal");
  // The Vector3 form writes rows 0 to 2 of the column and leaves m[3][1], the 2 that setRow put
  // there. That is why column 1 reads (7, 8, 9, 2) and row 3 stays whole.
  ValueCall().object(a).integer(1).object(v(7, 8, 9)).run(matrixTable(), "setColumnWrapped1_Internal");
  EXPECT_VEC4_NEAR(a->_storage.getRow(3), 1, 2, 3, 4, 0.0f);
  EXPECT_VEC4_NEAR(a->_storage.getColumn(1), 7, 8, 9, 2, 0.0f);
  const kwMatrix44f before = a->_storage;
  // One below, one past the end, far outside, and the smallest integer, whose product with the
  // four elements of a row no longer fits in 32 bits.
  for (int32_t index : {-1, 4, 1000000, INT32_MIN}) {
    SCOPED_TRACE(index);
    for (const char* setter : {"setRowWrapped_Internal", "setColumnWrapped_Internal"}) {
      ValueCall().object(a).integer(index).object(v4(9, 9, 9, 9)).run(matrixTable(), setter);
    }
    for (const char* setter : {"setRowWrapped1_Internal", "setColumnWrapped1_Internal"}) {
      ValueCall().object(a).integer(index).object(v(9, 9, 9)).run(matrixTable(), setter);
    }
    EXPECT_TRUE(Math::kwAlmostEqualf(a->_storage, before, 0.0f));
    // Starts at 5 so the zeros read back must have been written: a getter with a bad index clears
    // its output, while a setter leaves the matrix alone.
    Vector4* o4 = v4(5, 5, 5, 5);
    Vector3* o3 = v(5, 5, 5);
    ValueCall().object(a).integer(index).object(o4).run(matrixTable(), "getRowWrapped_Internal");
    ValueCall().object(a).integer(index).object(o3).run(matrixTable(), "getColumnWrapped1_Internal");
    EXPECT_VEC4_NEAR(o4->_storage, 0, 0, 0, 0, 0.0f);
    EXPECT_VEC3_NEAR(o3->_storage, 0, 0, 0, 0.0f);
  }
  Vector3* col = v(0, 0, 0);
  ValueCall().object(a).integer(1).object(col).run(matrixTable(), "getColumnWrapped1_Internal");
  EXPECT_VEC3_NEAR(col->_storage, 7, 8, 9, 0.0f);
}

// The array forms touch only the objects given: a count above 1 counts as
// 1, a count of 0 or below does nothing.
TEST_F(Matrix44Natives, ArrayTransformsStayInsideTheirArguments) {
  Matrix44* t = translation(1, 2, 3);
  // One Vector3 object stands for the array, so a count of 2 or 1000 taken at its word would read
  // and write past that object.
  for (int32_t count : {1, 2, 1000, -5, 0}) {
    SCOPED_TRACE(count);
    Vector3* in = v(1, 1, 1);
    Vector3* out = v(9, 9, 9);
    ValueCall().object(t).object(in).object(out).integer(count).run(matrixTable(), "transformPointsWrapped_Internal");
    // (1, 1, 1) plus the translation (1, 2, 3) gives (2, 3, 4); for 0 and -5 the 9s have to stay.
    if (count > 0) {
      EXPECT_VEC3_NEAR(out->_storage, 2, 3, 4, 0.0f);
    } else {
      EXPECT_VEC3_NEAR(out->_storage, 9, 9, 9, 0.0f);
    }
    Vector4* in4 = v4(1, 1, 1, 1);
    Vector4* out4 = v4(9, 9, 9, 9);
    ValueCall().object(t).object(in4).object(out4).integer(count).run(matrixTable(), "transformVectorsWrapped1_Internal");
    if (count > 0) {
      EXPECT_VEC4_NEAR(out4->_storage, 1, 1, 1, 1, 0.0f);
    }
  }
}

TEST_F(Matrix44Natives, EulerHeadingPitchRollAndQuaternions) {
  Matrix44* hpr = identity();
  // Heading alone is a turn about z, so 90 degrees must match the axis form.
  ValueCall().object(hpr).real(90).real(0).real(0).run(matrixTable(), "makeHPRWrapped_Internal");
  EXPECT_TRUE(Math::kwAlmostEqualf(hpr->_storage, rotation(90, 0, 0, 1)->_storage, 1e-6f));
  ValueCall back;
  // The out values come back as heading, pitch, roll, in the order makeHPR takes them.
  back.object(hpr).out(0).out(0).out(0).run(matrixTable(), "getHPRWrapped_Internal");
  EXPECT_NEAR(back.outValue(0), 90, 1e-4f);
  EXPECT_NEAR(back.outValue(1), 0, 1e-4f);
  EXPECT_NEAR(back.outValue(2), 0, 1e-4f);

  // Angles in degrees about x, y and z. The last row, with y at 90, is the gimbal-locked one,
  // where different triples describe one rotation; so the matrices are compared, not the angles
  // with the table.
  const float table[][3] = {{30, 20, 10}, {-45, 60, 120}, {170, -80, -30}, {0, 90, 0}};
  for (const auto& e : table) {
    SCOPED_TRACE(testing::Message() << e[0] << " " << e[1] << " " << e[2]);
    Matrix44* r = identity();
    ValueCall().object(r).real(e[0]).real(e[1]).real(e[2]).run(matrixTable(), "makeRotationWrapped2_Internal");
    ValueCall angles;
    angles.object(r).out(0).out(0).out(0).run(matrixTable(), "getRotationWrapped_Internal");
    // Rebuilt from its angles, the matrix is the same (the gimbal-locked
    // row gives other angles for the same rotation).
    Matrix44* again = identity();
    ValueCall().object(again).real(angles.outValue(0)).real(angles.outValue(1)).real(angles.outValue(2))
        .run(matrixTable(), "makeRotationWrapped2_Internal");
    EXPECT_TRUE(Math::kwAlmostEqualf(again->_storage, r->_storage, 1e-4f));
    // A scaled and translated copy gives the same angles.
    Matrix44* scaled = m(r->_storage);
    // Scaling in front stretches the matrix rows by 2, 3 and 4, and the translation added next
    // fills row 3. Neither turns the rows, so the extracted angles must not move.
    ValueCall().object(scaled).object(v(2, 3, 4)).run(matrixTable(), "preScaleWrapped_Internal");
    ValueCall().object(scaled).object(v(5, 6, 7)).run(matrixTable(), "postTranslationWrapped_Internal");
    ValueCall scaledAngles;
    scaledAngles.object(scaled).out(0).out(0).out(0).run(matrixTable(), "getRotationWrapped_Internal");
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(scaledAngles.outValue(i), angles.outValue(i), 1e-3f);
    // HPR vector form: (z, x, y).
    Matrix44* h = identity();
    // The vector holds heading, pitch, roll as the turns about z, x and y: the row {30, 20, 10} is
    // passed as (10, 30, 20). getHPRWrapped1 below answers in the same order.
    ValueCall().object(h).object(v(e[2], e[0], e[1])).run(matrixTable(), "makeHPRWrapped1_Internal");
    EXPECT_TRUE(Math::kwAlmostEqualf(h->_storage, r->_storage, 1e-6f));
    Vector3* hv = v(0, 0, 0);
    ValueCall().object(h).object(hv).run(matrixTable(), "getHPRWrapped1_Internal");
    EXPECT_VEC3_NEAR(hv->_storage, angles.outValue(2), angles.outValue(0), angles.outValue(1), 1e-3f);

    // Quaternion out and back.
    Quaternion* quat = q(0, 0, 0, 0);
    ValueCall().object(r).object(quat).run(matrixTable(), "getQuaternionWrapped_Internal");
    // Starts with a translation to tell two natives apart: setQuaternion replaces the rotation and
    // keeps row 3, while makeQuaternion afterwards rebuilds the whole matrix and so matches r,
    // which has no translation.
    Matrix44* fromQ = m(translation(1, 2, 3)->_storage);
    ValueCall().object(fromQ).object(quat).run(matrixTable(), "setQuaternionWrapped_Internal");
    EXPECT_VEC4_NEAR(fromQ->_storage.getRow(3), 1, 2, 3, 1, 0.0f);
    ValueCall().object(fromQ).object(quat).run(matrixTable(), "makeQuaternionWrapped_Internal");
    EXPECT_TRUE(Math::kwAlmostEqualf(fromQ->_storage, r->_storage, 1e-5f));
  }
  // makeQuaternion normalises.
  Matrix44* fromLong = identity();
  // (0, 0, -2, 2) scales to about (0, 0, -0.707, 0.707). The z part is negative for a turn of +90
  // degrees about z, a sign to keep in mind when quaternions are written by hand here.
  ValueCall().object(fromLong).object(q(0, 0, -2, 2)).run(matrixTable(), "makeQuaternionWrapped_Internal");
  EXPECT_TRUE(Math::kwAlmostEqualf(fromLong->_storage, rotation(90, 0, 0, 1)->_storage, 1e-5f));

  // The rotation turning one direction into another.
  const float pairs[][6] = {{1, 0, 0, 0, 1, 0}, {0, 0, 1, 0.6f, 0, 0.8f}, {1, 0, 0, -1, 0, 0}, {0, 1, 0, 0, 1, 0}};
  for (const auto& p : pairs) {
    Matrix44* r = identity();
    ValueCall().object(r).object(v(p[0], p[1], p[2])).object(v(p[3], p[4], p[5])).run(matrixTable(), "makeRotationWrapped_Internal");
    EXPECT_VEC3_NEAR(apply(r, "transformVectorWrapped_Internal", p[0], p[1], p[2]), p[3], p[4], p[5], 1e-5f);
  }
}

// Rotation and scale extraction: S . R = M, the mirrored diagonal included.
TEST_F(Matrix44Natives, ScaleAndRotationExtraction) {
  Matrix44* sh = identity();
  // The shear's x factor lands in m[1][0], multiplied by the y scale: 0.5 * 3 = 1.5, which
  // getScaleWrapped1 reads back further down.
  ValueCall().object(sh).object(v(2, 3, 4)).object(v(0.5f, 0, 0)).run(matrixTable(), "makeScaleWrapped1_Internal");
  Vector3* diag = v(0, 0, 0);
  ValueCall().object(sh).object(diag).run(matrixTable(), "getScaleWrapped_Internal");
  EXPECT_VEC3_NEAR(diag->_storage, 2, 3, 4, 0.0f);
  Matrix44* s1 = identity();
  ValueCall().object(sh).object(s1).run(matrixTable(), "getScaleWrapped1_Internal");
  EXPECT_NEAR(s1->_storage.m[1][0], 1.5f, 1e-6f);

  kwMatrix44f mirror = identityValue();
  // This matrix has determinant -1, which a pure rotation cannot have, so the sign must go into
  // the scale. All three scales turn to -1 and the rotation becomes diag(1, -1, -1); their product
  // is diag(-1, 1, 1) again.
  mirror.m[0][0] = -1.0f;
  Matrix44* mm = m(mirror);
  Matrix44* s = identity();
  Matrix44* r = identity();
  ValueCall().object(mm).object(s).boolean(true).run(matrixTable(), "getScaleWrapped2_Internal");
  ValueCall().object(mm).object(r).boolean(true).run(matrixTable(), "getRotationWrapped2_Internal");
  EXPECT_VEC3_NEAR(kwVec3f(s->_storage.m[0][0], s->_storage.m[1][1], s->_storage.m[2][2]), -1, -1, -1, 1e-6f);
  EXPECT_VEC3_NEAR(kwVec3f(r->_storage.m[0][0], r->_storage.m[1][1], r->_storage.m[2][2]), 1, -1, -1, 1e-6f);
  EXPECT_TRUE(Math::kwAlmostEqualf(product(s->_storage, r->_storage), mirror, 1e-6f));

  // Scale-shear-rotation products, mirrored ones with shear included, and
  // a projective m33.
  struct Case {
    // w is written to m[3][3] of the built matrix; a value other than 1 divides the elements when
    // the parts are extracted.
    kwVec3f scale, shear;
    float angle;
    kwVec3f axis;
    float w;
  };
  const Case cases[] = {{{2, 3, 4}, {0.5f, 0, 0}, 30, {0, 0, 1}, 1},
                        {{1, 1, 1}, {0.2f, -0.4f, 0.3f}, 70, {0.6f, 0.8f, 0}, 1},
                        {{-2, 1, 3}, {0.5f, 0.25f, -1}, 45, {1, 0, 0}, 1},
                        {{1, -1, -1}, {1, 0, 0}, 120, {0, 0.6f, 0.8f}, 1},
                        {{2, 2, 2}, {0, 0, 0}, 10, {0, 1, 0}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    kwMatrix44f built;
    built.makeScale(c.scale, c.shear);
    kwMatrix44f turn;
    // The Math class takes radians where the rotation natives used in this fixture's helper take
    // degrees; 0.017453292 is pi / 180.
    turn.makeRotation(c.angle * 0.017453292f, c.axis);
    // The scale stands on the left and acts first, which is the S . R order that the extraction
    // must undo.
    built.multiply(built, turn);
    // The translation and w are put in after the product so that it cannot alter them. The 7 must
    // have no effect on the scale or the rotation taken out.
    built.m[3][0] = 7;
    built.m[3][3] = c.w;
    Matrix44* source = m(built);
    // The 9s mark the elements that getScaleWrapped1 must leave alone: those above the diagonal
    // and in the fourth row and column.
    Matrix44* sc = hold(makeMatrix(kwMatrix44f(1, 9, 9, 9, 0, 1, 9, 9, 0, 0, 1, 9, 9, 9, 9, 1)));
    Matrix44* ro = identity();
    ValueCall().object(source).object(sc).run(matrixTable(), "getScaleWrapped1_Internal");
    ValueCall().object(source).object(ro).run(matrixTable(), "getRotationWrapped1_Internal");
    // Only the lower triangle and diagonal of the scale are written.
    EXPECT_EQ(sc->_storage.m[0][1], 9.0f);
    EXPECT_EQ(sc->_storage.m[3][0], 9.0f);
    // Copies the lower triangle alone into an identity, because the 9s left in sc would spoil the
    // product.
    kwMatrix44f sOnly = identityValue();
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j <= i; ++j) sOnly.m[i][j] = sc->_storage.m[i][j];
    }
    const kwMatrix44f sr = product(sOnly, ro->_storage);
    for (int i = 0; i < 3; ++i) {
      // The parts rebuild the matrix after its division by w: in the last case the scale 2 with w
      // = 2 comes back as 1.
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(sr.m[i][j], built.m[i][j] / c.w, 1e-5f) << i << j;
    }
    // +1 even for the mirrored case with scale -2, so the mirroring went into the scale and not
    // into the rotation.
    EXPECT_NEAR(ro->_storage.determinant3x3(), 1.0f, 1e-5f);
  }

  Matrix44* tr = identity();
  ValueCall().object(translation(4, 5, 6)).object(tr).boolean(true).run(matrixTable(), "getTranslationWrapped1_Internal");
  EXPECT_TRUE(Math::kwAlmostEqualf(tr->_storage, translation(4, 5, 6)->_storage, 0.0f));
}

TEST_F(Matrix44Natives, ProjectionsAndFrustumQueries) {
  Matrix44* p = identity();
  // The arguments are horizontal angle, vertical angle, aspect, near and far. 1 / tan(45 degrees)
  // = 1 gives m[0][0], and the aspect of 2 makes m[1][1] twice that.
  ValueCall().object(p).real(90).real(0).real(2).real(1).real(100).run(matrixTable(), "makePerspectiveProjectionWrapped1_Internal");
  EXPECT_NEAR(p->_storage.m[0][0], 1.0f, 1e-6f);
  EXPECT_NEAR(p->_storage.m[1][1], 2.0f, 1e-6f);
  // With -1 here and 0 in m[3][3], w after the transform is -z, the distance in front of a viewer
  // looking along -z.
  EXPECT_EQ(p->_storage.m[2][3], -1.0f);
  EXPECT_EQ(p->_storage.m[3][3], 0.0f);
  // A negative fovX: the vertical angle is used.
  Matrix44* pv = identity();
  // The vertical 60 degrees now lead: m[1][1] is 1 / tan(30 degrees), about 1.732, and m[0][0] is
  // that over the aspect 1.5, about 1.155.
  ValueCall().object(pv).real(-1).real(60).real(1.5f).real(1).real(100).run(matrixTable(), "makePerspectiveProjectionWrapped1_Internal");
  EXPECT_NEAR(pv->_storage.m[1][1], 1.0f / std::tan(0.5235988f), 1e-5f);
  EXPECT_NEAR(pv->_storage.m[0][0], pv->_storage.m[1][1] / 1.5f, 1e-5f);
  Matrix44* pr = identity();
  ValueCall().object(pr).real(1.5707964f).real(0).real(2).real(1).real(100)
      .run(matrixTable(), "makePerspectiveProjectionRadiansWrapped_Internal");
  EXPECT_TRUE(Math::kwAlmostEqualf(pr->_storage, p->_storage, 1e-6f));

  // Frustum parameters give back what built the frustum, square or not.
  const float frusta[][6] = {{-2, 2, -1, 1, 1, 10}, {-3, 1, -0.5f, 2, 0.5f, 20}};
  for (const auto& f : frusta) {
    Matrix44* fm = identity();
    ValueCall().object(fm).real(f[0]).real(f[1]).real(f[2]).real(f[3]).real(f[4]).real(f[5])
        .run(matrixTable(), "makePerspectiveProjectionWrapped_Internal");
    ValueCall params;
    params.object(fm).out(0).out(0).out(0).out(0).out(0).out(0).run(matrixTable(), "getFrustumParametersWrapped_Internal");
    // Relative to the value with a small floor, as the far distance is recovered less exactly than
    // the near one: 20 allows about 0.002, 0.5 about 0.00006.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(params.outValue(i), f[i], 1e-4f * std::fabs(f[i]) + 1e-5f) << i;
    ValueCall persp;
    persp.object(fm).run(matrixTable(), "isPerspectiveProjectionWrapped_Internal");
    EXPECT_TRUE(persp.result.getBool());
  }
  // The identity leaves the outputs as they were; it and an orthographic
  // projection are not perspective.
  ValueCall unchanged;
  // The outputs start as 1 to 6, so each can be told apart if one is written or swapped.
  unchanged.object(identity()).out(1).out(2).out(3).out(4).out(5).out(6).run(matrixTable(), "getFrustumParametersWrapped_Internal");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(unchanged.outValue(i), static_cast<float>(i + 1));
  Matrix44* ortho = identity();
  ValueCall().object(ortho).real(-2).real(2).real(-1).real(1).real(1).real(10).run(matrixTable(), "makeOrthographicProjectionWrapped1_Internal");
  // Near 1 and far 10: 2 / (1 - 10) is about -0.222, and m[3][2] below is (10 + 1) / (1 - 10),
  // about -1.222.
  EXPECT_NEAR(ortho->_storage.m[2][2], 2.0f / (1 - 10), 1e-7f);
  EXPECT_NEAR(ortho->_storage.m[3][2], 11.0f / (1 - 10), 1e-6f);
  for (Matrix44* flat : {identity(), ortho}) {
    ValueCall test;
    test.object(flat).run(matrixTable(), "isPerspectiveProjectionWrapped_Internal");
    EXPECT_FALSE(test.result.getBool());
  }

  // The identity's clip planes.
  Vector4* planes[6];
  ValueCall planeCall;
  planeCall.object(identity());
  // By reference to the array slot, so the same vector is both passed to the native and kept in
  // planes for the checks.
  for (Vector4*& plane : planes) {
    plane = v4(9, 9, 9, 9);
    planeCall.object(plane);
  }
  planeCall.run(matrixTable(), "getFrustumPlanesWrapped_Internal");
  // A plane is normal and offset with the inside positive: (1, 0, 0, 1) means x + 1 >= 0 and its
  // partner means 1 - x >= 0. Together they bound the clip cube from -1 to 1.
  EXPECT_VEC4_NEAR(planes[0]->_storage, 1, 0, 0, 1, 1e-4f);
  EXPECT_VEC4_NEAR(planes[1]->_storage, -1, 0, 0, 1, 1e-4f);
  EXPECT_VEC4_NEAR(planes[4]->_storage, 0, 0, 1, 1, 1e-4f);
  EXPECT_VEC4_NEAR(planes[5]->_storage, 0, 0, -1, 1, 1e-4f);

  // View matrices: the target lies straight ahead along -z.
  Matrix44* view = identity();
  ValueCall().object(view).object(v(0, 0, 5)).object(v(0, 0, 0)).object(v(0, 1, 0)).run(matrixTable(), "makeLookAtWrapped_Internal");
  // The target is 5 units from the eye and lands at z = -5. The point (1, 0, 5) below lies beside
  // the eye and keeps its sideways step of 1.
  EXPECT_VEC3_NEAR(apply(view, "transformPointWrapped_Internal", 0, 0, 0), 0, 0, -5, 1e-5f);
  EXPECT_VEC3_NEAR(apply(view, "transformPointWrapped_Internal", 1, 0, 5), 1, 0, 0, 1e-5f);
  Matrix44* dir = identity();
  // The third argument is a direction, not a target: from the eye at z = 5, (0, 0, -1) points at
  // the origin, so both forms must agree.
  ValueCall().object(dir).object(v(0, 0, 5)).object(v(0, 0, -1)).object(v(0, 1, 0)).run(matrixTable(), "makeLookAtDirectionWrapped_Internal");
  EXPECT_TRUE(Math::kwAlmostEqualf(dir->_storage, view->_storage, 1e-6f));

  // Plane projections: the parallel one onto p.n + o = 0, the shadow one
  // onto p.n = o.
  Math::kwPlane* plane = Math::kwPlane::getClassMetaSafe() != nullptr
                             ? static_cast<Math::kwPlane*>(Math::kwPlane::getClassMetaSafe()->createInstance(nullptr))
                             : nullptr;
  ASSERT_NE(plane, nullptr);
  // Registered after the assertion, since TearDown calls release on each held pointer and a null
  // must not get there.
  hold(plane);
  plane->_norm = kwVec3f(0, 0, 1);
  // With p.n + o = 0 an offset of -2 puts the plane at z = 2. The point (0, 0, 5) slides along (0,
  // 1, -1) for 3 units and arrives at (0, 3, 2).
  plane->_offset = -2;
  Matrix44* parallel = identity();
  ValueCall().object(parallel).object(plane).object(v(0, 1, -1)).run(matrixTable(), "makeOrthographicProjectionWrapped_Internal");
  EXPECT_VEC3_NEAR(apply(parallel, "transformPointWrapped_Internal", 0, 0, 5), 0, 3, 2, 1e-5f);
  // With p.n = o the plane is now z = 1, the opposite sign rule on the same object. The ray from
  // the light (0, 0, 3) through (1, 0, 2) moves 1 in x per unit of z and meets the plane at (2, 0,
  // 1).
  plane->_offset = 1;
  Matrix44* shadow = identity();
  ValueCall().object(shadow).object(plane).object(v(0, 0, 3)).run(matrixTable(), "makeShadowMatrixWrapped_Internal");
  EXPECT_VEC3_NEAR(apply(shadow, "transformPointWrapped_Internal", 1, 0, 2), 2, 0, 1, 1e-5f);
}

TEST_F(Matrix44Natives, ArithmeticAndValues) {
  // Two elements off the diagonal, 2 and 4, leave the determinant at 1 and tell a matrix from its
  // transpose.
  kwMatrix44f a = identityValue();
  a.m[0][1] = 2;
  a.m[3][0] = 4;
  Matrix44* ma = m(a);
  ValueCall det;
  det.object(ma).run(matrixTable(), "determinantWrapped_Internal");
  EXPECT_EQ(det.result.getFloat(), 1.0f);
  ValueCall big;
  big.object(ma).run(matrixTable(), "getMaxElementWrapped_Internal");
  EXPECT_EQ(big.result.getFloat(), 4.0f);
  Matrix44* adj = identity();
  // The first matrix is just the object the call is made on; the source and the destination
  // follow. A matrix times its adjoint is the determinant times the identity, and the determinant
  // is 1 here.
  ValueCall().object(identity()).object(ma).object(adj).run(matrixTable(), "adjointWrapped_Internal");
  EXPECT_TRUE(Math::kwAlmostEqualf(product(a, adj->_storage), identityValue(), 1e-6f));
  Matrix44* sum = identity();
  ValueCall().object(sum).object(ma).run(matrixTable(), "addWrapped1_Internal");
  EXPECT_EQ(sum->_storage.m[0][0], 2.0f);
  EXPECT_EQ(sum->_storage.m[3][0], 4.0f);
  // sum is both the destination and the left operand, so it must be read before it is overwritten:
  // 2 - 1 = 1 in m[0][0].
  ValueCall().object(sum).object(sum).object(ma).run(matrixTable(), "subtractWrapped_Internal");
  EXPECT_EQ(sum->_storage.m[0][0], 1.0f);
  Matrix44* quotient = m(a);
  kwMatrix44f twos;
  for (auto& row : twos.m)
    for (float& x : row) x = 2.0f;
  // Division goes element by element, not by an inverse: 4 / 2 = 2 in m[3][0]. A matrix of equal
  // elements has no inverse.
  ValueCall().object(quotient).object(m(twos)).run(matrixTable(), "divideWrapped1_Internal");
  EXPECT_NEAR(quotient->_storage.m[3][0], 2.0f, 1e-6f);
  Matrix44* tt = m(a);
  ValueCall().object(tt).run(matrixTable(), "transposeWrapped1_Internal");
  EXPECT_EQ(tt->_storage.m[1][0], 2.0f);
  EXPECT_EQ(tt->_storage.m[0][3], 4.0f);
}

// A missing `this`, or an object argument of another class, changes
// nothing and answers the empty value: every native, each object slot.
TEST_F(Matrix44Natives, MissingOrWrongObjectsChangeNothing) {
  kwMatrix44f start;
  // Sixteen different values, 1 to 16, so a stray write, a transpose or a reset to identity shows.
  for (int i = 0; i < 16; ++i) start.m[i / 4][i % 4] = static_cast<float>(i + 1);
  for (int i = 0; i < matrixTable().count; ++i) {
    const char* name = matrixTable().entries[i].name;
    const std::vector<std::string> kinds = kindsOf(matrixTable().entries[i].parameters);
    // Slot 0 is the object the native is called on, which kindsOf does not list; slot n is
    // parameter n - 1. Hence the loop runs up to and including kinds.size().
    for (size_t wrong = 0; wrong <= kinds.size(); ++wrong) {
      // Numbers and booleans hold no object that could be of the wrong class, so those slots are
      // passed over. The test for wrong > 0 keeps slot 0 from indexing kinds at -1.
      if (wrong > 0 && (kinds[wrong - 1] == "float" || kinds[wrong - 1] == "float&" || kinds[wrong - 1] == "int" ||
                        kinds[wrong - 1] == "bool")) {
        continue;
      }
      SCOPED_TRACE(testing::Message() << name << " slot " << wrong);
      // Made anew for each slot, so a change made by one call cannot spoil the checks of the next.
      Matrix44* self = m(start);
      Matrix44* other = m(start);
      Quaternion* quat = q(1, 2, 3, 4);
      ValueCall c;
      c.object(wrong == 0 ? nullptr : self);
      std::vector<Core::kwObject*> args;
      for (size_t k = 0; k < kinds.size(); ++k) {
        const std::string& kind = kinds[k];
        if (kind == "float") {
          c.real(2);
        } else if (kind == "float&") {
          // 77 is the mark that tells whether an out value was written.
          c.out(77);
        } else if (kind == "int") {
          c.integer(1);
        } else if (kind == "bool") {
          c.boolean(true);
        } else if (k + 1 == wrong) {
          // The wrong object must differ from the slot's class: a Quaternion slot gets a matrix,
          // each other object slot gets the quaternion.
          c.object(kind == "Quaternion" ? static_cast<Core::kwObject*>(other) : static_cast<Core::kwObject*>(quat));
        } else if (kind == "Matrix44") {
          c.object(other);
        } else if (kind == "Quaternion") {
          c.object(quat);
        } else if (kind == "Vector4") {
          c.object(v4(1, 2, 3, 4));
        } else if (kind == "kwPlane") {
          // A plane parameter stays null even when another slot is the wrong one, so these calls
          // carry a missing object in any case.
          c.object(nullptr);
        } else {
          c.object(v(1, 2, 3));
        }
      }
      const int code = c.run(matrixTable(), name);
      // The exit code, the empty answer and the out values are checked just for a null first
      // object; with another slot wrong, the checks below cover the matrices and the quaternion.
      if (wrong == 0) {
        if (code == DotNet::kDotNetExitReturnValue) {
          // One check serves natives that answer a float and those that answer a boolean: either
          // reading of the result being empty is enough.
          EXPECT_TRUE(c.result.getFloat() == 0.0f || !c.result.getBool());
        } else {
          EXPECT_EQ(code, DotNet::kDotNetExitReturnVoid);
        }
        for (size_t k = 0; k < c.locals.size(); ++k) EXPECT_EQ(c.outValue(static_cast<int>(k)), 77.0f);
      }
      // other and quat stand in for the wrong object as well as the right ones, so they are
      // compared too, not just the matrix the call is made on.
      EXPECT_TRUE(Math::kwAlmostEqualf(self->_storage, start, 0.0f));
      EXPECT_TRUE(Math::kwAlmostEqualf(other->_storage, start, 0.0f));
      EXPECT_EQ(quat->_storage, Math::kwQuaternionf(1, 2, 3, 4));
    }
  }
}

}  // namespace
