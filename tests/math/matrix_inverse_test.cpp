#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "math/constants.h"
#include "math/matrix44.h"
#include "math_test_support.h"

using namespace Math;
using kwtest::kPi;

namespace {

using RowMajor4f = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

Eigen::Matrix4d toEigen(const kwMatrix44f& m) {
  return Eigen::Map<const RowMajor4f>(&m.m[0][0]).cast<double>();
}

double conditionNumber(const Eigen::Matrix4d& m) {
  Eigen::JacobiSVD<Eigen::Matrix4d> svd(m);
  const auto& s = svd.singularValues();
  return s(0) / s(3);
}

// The general inverse, determinant and adjoint against a double-precision
// reference, with a tolerance that grows with the condition number.
TEST(MatrixInverse, GeneralInverseMatchesReference) {
  kwtest::Rng rng(101);
  int checked = 0;
  for (int i = 0; i < 500; ++i) {
    const kwMatrix44f m = rng.matrix(-5, 5);
    const Eigen::Matrix4d ref = toEigen(m);
    const double cond = conditionNumber(ref);
    if (cond > 1e4) continue;
    ++checked;
    const Eigen::Matrix4d refInv = ref.inverse();
    const double det = ref.determinant();
    ASSERT_NEAR(m.determinant(), det, 1e-5 * std::max(1.0, std::fabs(det)) * 50);

    kwMatrix44f inv, adj;
    ASSERT_EQ(inv.invert(m), Keel::kSuccess);
    m.adjoint(m, adj);
    const double scale = refInv.cwiseAbs().maxCoeff();
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        ASSERT_NEAR(inv.m[r][c], refInv(r, c), 1e-6 * cond * scale) << i;
        ASSERT_NEAR(adj.m[r][c], det * refInv(r, c), 1e-6 * cond * scale * std::fabs(det) + 1e-4);
      }
    }
    kwMatrix44f p;
    p.multiply(m, inv);
    ASSERT_TRUE(kwtest::MatrixNear(p, KW_MATRIX44F_IDENTITY, float(1e-6 * cond)));
  }
  EXPECT_GT(checked, 400);
}

// Each strength agrees with the general inverse on its class of matrix.
TEST(MatrixInverse, EveryStrengthInvertsItsClass) {
  struct Strength {
    const char* name;
    Keel::kwResult (kwMatrix44f::*invert)(const kwMatrix44f&);
    bool uniformScale, withScale;
  };
  const Strength strengths[] = {
      {"general", &kwMatrix44f::invert, false, true},
      {"affine", &kwMatrix44f::invertAffine, false, true},
      {"orthogonal", &kwMatrix44f::invertOrthogonal, true, true},
      {"orthonormal", &kwMatrix44f::invertOrthonormal, true, false},
  };
  kwtest::Rng rng(103);
  for (const Strength& s : strengths) {
    for (int i = 0; i < 200; ++i) {
      const kwMatrix44f m = rng.affine(s.uniformScale, s.withScale);
      kwMatrix44f inv, general, p;
      ASSERT_EQ((inv.*s.invert)(m), Keel::kSuccess) << s.name;
      ASSERT_EQ(general.invert(m), Keel::kSuccess);
      ASSERT_TRUE(kwtest::MatrixNear(inv, general, 2e-5f * std::max(1.0f, general.getMaxElement()))) << s.name << " " << i;
      p.multiply(m, inv);
      ASSERT_TRUE(kwtest::MatrixNear(p, KW_MATRIX44F_IDENTITY, 2e-5f)) << s.name << " " << i;
    }
  }
  // The worked case: scale (2, 0.5, 3), a rotation and translation (4, -5, 6).
  kwMatrix44f s, r, t, m, a, g;
  s.makeScale(kwVec3f(2, 0.5f, 3));
  r.makeRotation(0.8f, kwVec3f(0.48f, 0.6f, 0.64f));
  t.makeTranslation(kwVec3f(4, -5, 6));
  m.multiply(s, r);
  m.multiply(m, t);
  ASSERT_EQ(a.invertAffine(m), Keel::kSuccess);
  ASSERT_EQ(g.invert(m), Keel::kSuccess);
  EXPECT_TRUE(kwtest::MatrixNear(a, g, 1e-5f));
  // Orthonormal inversion of a scaled matrix is only its transpose.
  ASSERT_EQ(a.invertOrthonormal(m), Keel::kSuccess);
  EXPECT_FALSE(kwtest::MatrixNear(a, g, 1e-3f));
}

TEST(MatrixInverse, SingularInputFailsAndLeavesDestination) {
  kwMatrix44f proportional(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 2, 3, 1, 4, 1);
  kwMatrix44f singularAffine(1, 2, 3, 0, 2, 4, 6, 0, 0, 1, 0, 0, 3, 1, 4, 1);
  kwMatrix44f zeroRow0(0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
  kwMatrix44f zero3x3(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 1);
  struct Case {
    const char* name;
    Keel::kwResult (kwMatrix44f::*invert)(const kwMatrix44f&);
    const kwMatrix44f* src;
  };
  const Case cases[] = {
      {"invert", &kwMatrix44f::invert, &proportional},
      {"affine falls back", &kwMatrix44f::invertAffine, &singularAffine},
      {"affine with a zero 3x3", &kwMatrix44f::invertAffine, &zero3x3},
      {"orthogonal falls back", &kwMatrix44f::invertOrthogonal, &zeroRow0},
  };
  kwtest::Rng rng(107);
  for (const Case& c : cases) {
    const kwMatrix44f before = rng.matrix(-1, 1);
    kwMatrix44f dest = before;
    EXPECT_EQ((dest.*c.invert)(*c.src), Keel::kFailure) << c.name;
    EXPECT_TRUE(kwtest::SameBits(dest, before)) << c.name;
  }
  // In place: a failure keeps the matrix, a success inverts it.
  kwMatrix44f self = proportional;
  EXPECT_EQ(self.invert(self), Keel::kFailure);
  EXPECT_TRUE(kwtest::SameBits(self, proportional));
  const kwMatrix44f m = rng.affine(false, true);
  kwMatrix44f separate;
  ASSERT_EQ(separate.invert(m), Keel::kSuccess);
  self = m;
  ASSERT_EQ(self.invert(self), Keel::kSuccess);
  EXPECT_TRUE(kwtest::SameBits(self, separate));
}

TEST(MatrixInverse, AffinePrecisionTestCatchesCancellation) {
  // A 3x3 part whose determinant cancels to ~1e-8 of its products is sent
  // to the general path; a small but well-conditioned one is not.
  kwMatrix44f tiny;
  tiny.makeScale(1e-3f);
  kwMatrix44f inv;
  ASSERT_EQ(inv.invertAffine(tiny), Keel::kSuccess);
  EXPECT_FLOAT_EQ(inv.m[0][0], 1000.0f);
  const kwMatrix44f nearlySingular(1, 2, 3, 0, 2, 4, 6.0000005f, 0, 0, 1, 0, 0, 0, 0, 0, 1);
  kwMatrix44f viaAffine, viaGeneral;
  const Keel::kwResult ra = viaAffine.invertAffine(nearlySingular);
  const Keel::kwResult rg = viaGeneral.invert(nearlySingular);
  ASSERT_EQ(ra, Keel::kSuccess);
  ASSERT_EQ(rg, Keel::kSuccess);
  EXPECT_TRUE(kwtest::SameBits(viaAffine, viaGeneral));
}

}  // namespace

// The inverses work on whole rows at once: the general inverse in place
// reads all of src first, and the affine inverse takes nothing from column 3
// of src (here filled with values that would spoil every element if they
// leaked into the products) and writes (0, 0, 0, 1) there.
TEST(MatrixInverse, InPlaceAndColumnThreeIgnored) {
  kwtest::Rng rng(202);
  for (int i = 0; i < 50; ++i) {
    const kwMatrix44f m = rng.affine(false, true);
    kwMatrix44f reference;
    ASSERT_EQ(reference.invert(m), Keel::kSuccess);

    kwMatrix44f dirty = m;
    for (int row = 0; row < 3; ++row) dirty.m[row][3] = 1e30f;
    kwMatrix44f affine;
    ASSERT_EQ(affine.invertAffine(dirty), Keel::kSuccess);
    EXPECT_TRUE(kwtest::MatrixNear(affine, reference, 1e-4f)) << i;
    for (int row = 0; row < 3; ++row) EXPECT_EQ(affine.m[row][3], 0.0f);
    EXPECT_EQ(affine.m[3][3], 1.0f);

    kwMatrix44f inPlace = m;
    ASSERT_EQ(inPlace.invert(inPlace), Keel::kSuccess);
    EXPECT_TRUE(kwtest::MatrixNear(inPlace, reference, 0.0f)) << i;
  }
}
