/*
 * Sets the transforms of a draw on a device and compares the shader constants derived from them
 * with matrices worked out here. Kind 0 is the projection, 1 the model-view and 19 the view;
 * setting one updates the products that depend on it, using the others as last set. Besides the
 * values, the tests watch sequence ids, which grow when a constant is marked as changed. The last
 * test follows the previous model-view of keyed objects over several frames.
 */
#include <cmath>
#include <cstring>

#include "tests/gfx/gfx_fixture.h"

// The transforms of a draw and the matrices shaders derive from them.

namespace Gfx {
namespace {

using Math::kwMatrix44f;

class MatricesTest : public DeviceTest {
 protected:
  static kwMatrix44f m(const kwVCConstant* record) {
    kwMatrix44f out;
    // Returns a copy, so a matrix saved before a later setMatrix keeps the old value for
    // comparison.
    std::memcpy(&out, record->_value, sizeof out);
    return out;
  }
  // Compares bits, not numbers: even 0.0 and -0.0 differ. Expected matrices must therefore come
  // from the same operations in the same order as the device uses.
  static bool same(const kwMatrix44f& a, const kwMatrix44f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  static bool near(const kwMatrix44f& a, const kwMatrix44f& b) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        // For results reached by another route, where rounding differs; each element may be off by
        // 1e-5.
        if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-5f) return false;
      }
    }
    return true;
  }
  static kwMatrix44f product(const kwMatrix44f& a, const kwMatrix44f& b) {
    kwMatrix44f out;
    // Vectors are rows here, with the translation in row 3, so the product applies a first and
    // then b.
    out.multiply(a, b);
    return out;
  }
  static kwMatrix44f view() {
    kwMatrix44f v;
    // A rotation followed by a translation, with no scale. modelView() is built alike, and the
    // shortcut inverses used below depend on that.
    v.makeRotation(0.5f, Math::kwVec3f(0, 1, 0));
    v.postTranslation(Math::kwVec3f(1, -2, 3));
    return v;
  }
  static kwMatrix44f modelView() {
    kwMatrix44f mv;
    mv.makeRotation(-0.3f, Math::kwVec3f(1, 0, 0));
    mv.postTranslation(Math::kwVec3f(0, 5, -7));
    return mv;
  }
  static kwMatrix44f projection() {
    kwMatrix44f p;
    p.makePerspectiveProjection(-1, 1, -0.75f, 0.75f, 1, 100);
    return p;
  }
  // An id is only compared with an earlier one of the same record: greater means marked again,
  // equal means left alone.
  uint32_t seq(const kwVCConstant* record) const { return record->_seqId; }
};

TEST_F(MatricesTest, TheViewAndTheModelViewGiveTheModelAndTheProducts) {
  const kwMatrix44f V = view();
  const kwMatrix44f MV = modelView();
  const kwMatrix44f P = projection();
  // The view goes in before the model-view, because the model is derived from both.
  device->setMatrix(19, V);
  device->setMatrix(1, MV);
  kwMatrix44f inverseView;
  inverseView.invertAffine(V);
  EXPECT_TRUE(same(m(device->_viewMatrixConstant), V));
  EXPECT_TRUE(same(m(device->_inverseViewMatrixConstant), inverseView));
  // Model-view is model x view, so multiplying by the inverse view on the right leaves the model.
  EXPECT_TRUE(same(m(device->_matrixModelConstant), product(MV, inverseView)));
  const float* eye = static_cast<const float*>(device->_eyePointConstant->_value);
  // Row 3 of the inverse view is where the view's origin lies in the world, which is the eye
  // point.
  EXPECT_EQ(eye[0], inverseView.m[3][0]);
  EXPECT_EQ(eye[2], inverseView.m[3][2]);
  // A projection after the view change: V x P with the view set earlier.
  device->setMatrix(0, P);
  EXPECT_TRUE(same(m(device->_matrixViewprojConstant), product(V, P)));
  EXPECT_TRUE(same(m(device->_matrixModelviewProjectionConstant), product(MV, P)));
  EXPECT_TRUE(same(device->_matrices[0], P));
  // The inverse transposes: of the model-view and of the model.
  kwMatrix44f inverse;
  inverse.invertOrthogonal(MV);
  // The inverse of MV x V^-1 is V x MV^-1, so the model needs no inversion of its own. This
  // product must be taken before the next line transposes inverse in place.
  kwMatrix44f modelIT = product(V, inverse);
  inverse.transpose();
  modelIT.transpose();
  EXPECT_TRUE(same(m(device->_matrixModelviewInverseTransposeConstant), inverse));
  EXPECT_TRUE(same(m(device->_matrixModelInverseTransposeConstant), modelIT));
  kwMatrix44f model = product(MV, inverseView);
  kwMatrix44f check;
  // Checks the shortcut against a general inversion of the model. The rounding differs, hence near
  // and not same.
  check.invert(model);
  check.transpose();
  EXPECT_TRUE(near(check, modelIT));
  // Texture matrices are stored and their constant marked.
  drain();
  device->setMatrix(5, V);
  EXPECT_TRUE(same(device->_matrices[5], V));
  EXPECT_TRUE(helper->isQueued(device->_textureMatrixConstant));
  device->setMatrix(18, P);
  EXPECT_TRUE(same(device->_matrices[18], P));
}

TEST_F(MatricesTest, DerivedMatricesAreMarkedOnEveryCallAndTheViewOnlyOnChange) {
  const kwMatrix44f MV = modelView();
  device->setMatrix(1, MV);
  const uint32_t first = seq(device->_matrixModelviewProjectionConstant);
  device->setMatrix(1, MV);
  // The matrix is the same as before, yet its products are marked again: there is no comparison
  // with the old value for this kind.
  EXPECT_GT(seq(device->_matrixModelviewProjectionConstant), first);
  EXPECT_GT(seq(device->_matrixModelConstant), first);
  const kwMatrix44f V = view();
  device->setMatrix(19, V);
  const uint32_t viewSeq = seq(device->_viewMatrixConstant);
  const uint32_t inverseSeq = seq(device->_inverseViewMatrixConstant);
  const uint32_t viewproj = seq(device->_matrixViewprojConstant);
  device->setMatrix(19, V);
  EXPECT_EQ(seq(device->_viewMatrixConstant), viewSeq);
  EXPECT_EQ(seq(device->_inverseViewMatrixConstant), inverseSeq);
  // Setting an unchanged view leaves the view and its inverse unmarked, but the view-projection
  // product is still marked.
  EXPECT_GT(seq(device->_matrixViewprojConstant), viewproj);
  // Kinds beyond 0 to 19 change nothing.
  const uint32_t before = counter();
  device->setMatrix(20, V);
  device->setMatrix(-1, V);
  // The counter stands still, so no constant at all was marked by the two calls.
  EXPECT_EQ(counter(), before);
}

TEST_F(MatricesTest, InverseTransposesKeepTheirValuesWhenOff) {
  device->setMatrix(1, modelView());
  const kwMatrix44f modelIT = m(device->_matrixModelInverseTransposeConstant);
  const kwMatrix44f modelviewIT = m(device->_matrixModelviewInverseTransposeConstant);
  const uint32_t marked = seq(device->_matrixModelInverseTransposeConstant);
  device->_computeInverseTranspose = false;
  kwMatrix44f other = modelView();
  // A different translation changes the inverse, so a recomputed result could not pass for the old
  // one.
  other.postTranslation(Math::kwVec3f(9, 9, 9));
  device->setMatrix(1, other);
  EXPECT_TRUE(same(m(device->_matrixModelInverseTransposeConstant), modelIT));
  EXPECT_TRUE(same(m(device->_matrixModelviewInverseTransposeConstant), modelviewIT));
  // The constant is not marked either, so the old value is not sent again as if it were new.
  EXPECT_EQ(seq(device->_matrixModelInverseTransposeConstant), marked);
}

TEST_F(MatricesTest, ThePreviousModelViewFollowsEachObjectAcrossFrames) {
  const kwMatrix44f A = modelView();
  const kwMatrix44f B = view();
  // New object: its own matrix.
  device->trackModelViewMatrix(A, 7);
  EXPECT_TRUE(same(m(device->_matrixModelviewPreviousConstant), A));
  device->advanceFrame();
  // Next frame: last frame's matrix.
  device->trackModelViewMatrix(B, 7);
  EXPECT_TRUE(same(m(device->_matrixModelviewPreviousConstant), A));
  device->trackModelViewMatrix(B, 8);
  // Key 8 is new in this frame, so it gets its own B and not the A that key 7 has just been given.
  EXPECT_TRUE(same(m(device->_matrixModelviewPreviousConstant), B));
  device->advanceFrame();
  device->trackModelViewMatrix(A, 7);
  // Key 7 was last tracked with B, in the frame before, so B comes back although A is passed now.
  EXPECT_TRUE(same(m(device->_matrixModelviewPreviousConstant), B));
  // Key 0 changes nothing.
  drain();
  const uint32_t before = counter();
  device->trackModelViewMatrix(projection(), 0);
  EXPECT_EQ(counter(), before);
  // B is left from the call for key 7; the projection passed with key 0 was not stored.
  EXPECT_TRUE(same(m(device->_matrixModelviewPreviousConstant), B));
}

}  // namespace
}  // namespace Gfx
