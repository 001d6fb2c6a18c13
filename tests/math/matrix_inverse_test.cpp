#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <bit>
#include <cmath>
#include <cstdint>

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

// The affine inverse's own path against the general inverse over a table of
// affine matrices. Which path a matrix takes follows from the ratio of its
// 3x3 determinant to the sum of the determinant's products' magnitudes
// (worked out here in double): above the threshold the affine result must
// agree with the general one to within the conditioning, below it the
// affine inverse must hand over to the general path and return its result
// bit for bit.
TEST(MatrixInverse, AffinePathAgreesWithGeneralOverATable) {
  auto compose = [](const kwVec3f& scale, const kwVec3f& shear, float angle, const kwVec3f& axis,
                    const kwVec3f& translation) {
    kwMatrix44f s, r, t, m;
    s.makeScale(scale, shear);
    r.makeRotation(angle, axis);
    t.makeTranslation(translation);
    m.multiply(s, r);
    m.multiply(m, t);
    return m;
  };
  const kwVec3f one(1, 1, 1), none(0, 0, 0), z(0, 0, 1), x(1, 0, 0);
  const kwVec3f slanted(0.48f, 0.6f, 0.64f);
  struct Case {
    const char* name;
    kwMatrix44f m;
  };
  const Case cases[] = {
      {"identity", compose(one, none, 0, z, none)},
      {"quarter turn about x", compose(one, none, kPi / 2, x, none)},
      {"rotation about a slanted axis", compose(one, none, 2.5f, slanted, none)},
      {"translation only", compose(one, none, 0, z, kwVec3f(4, -5, 6))},
      {"far translation", compose(one, none, 0.3f, z, kwVec3f(1e4f, -2e4f, 3e4f))},
      {"scale, rotation, translation", compose(kwVec3f(2, 0.5f, 3), none, 0.8f, slanted, kwVec3f(4, -5, 6))},
      {"mirror", compose(kwVec3f(-1, 1, 1), none, 1.1f, slanted, kwVec3f(1, 2, 3))},
      {"all axes mirrored", compose(kwVec3f(-2, -0.5f, -3), none, -0.7f, slanted, kwVec3f(-3, 0, 7))},
      {"shear", compose(one, kwVec3f(0.25f, -0.5f, 0.75f), 0, z, kwVec3f(1, 1, 1))},
      {"scale, shear, rotation, translation",
       compose(kwVec3f(0.3f, 2.5f, 1.2f), kwVec3f(1.5f, -0.8f, 0.4f), -2.0f, slanted, kwVec3f(-8, 9, -10))},
      {"tiny uniform scale", compose(kwVec3f(1e-3f, 1e-3f, 1e-3f), none, 0.4f, slanted, kwVec3f(0.01f, 0, 0))},
      {"large scale", compose(kwVec3f(1e3f, 2e3f, 5e2f), none, 0.4f, slanted, kwVec3f(50, 60, 70))},
      {"mixed magnitudes", compose(kwVec3f(1e-2f, 1, 1e2f), none, 1.3f, slanted, kwVec3f(3, 2, 1))},
      // Rows close to parallel: ratios of about 8e-6 and 5e-5 keep the
      // affine path, about 1.6e-7 and 0 (exactly dependent) leave it.
      {"near-singular, kept", kwMatrix44f(1, 2, 3, 0, 2, 4, 6.0001f, 0, 0, 1, 0, 0, 5, 6, 7, 1)},
      {"ill-conditioned, kept", kwMatrix44f(1, 1, 0, 0, 1, 1.0001f, 0, 0, 0, 0, 1, 0, -1, 2, -3, 1)},
      {"near-singular, handed over", kwMatrix44f(1, 2, 3, 0, 2, 4, 6.000002f, 0, 0, 1, 0, 0, 5, 6, 7, 1)},
      {"cancelling to zero, handed over", kwMatrix44f(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 1, 1, 1, 1)},
  };
  kwtest::Rng rng(211);
  for (const Case& c : cases) {
    const float (*a)[4] = c.m.m;
    const double products[6] = {double(a[0][0]) * a[1][1] * a[2][2], double(a[0][1]) * a[1][2] * a[2][0],
                                double(a[0][2]) * a[1][0] * a[2][1], -double(a[0][2]) * a[1][1] * a[2][0],
                                -double(a[0][1]) * a[1][0] * a[2][2], -double(a[0][0]) * a[1][2] * a[2][1]};
    double det = 0, magnitude = 0;
    for (double p : products) {
      det += p;
      magnitude += std::fabs(p);
    }
    const double ratio = std::fabs(det) / magnitude;
    ASSERT_TRUE(ratio > 4 * 5e-7 || ratio < 0.5 * 5e-7) << c.name << ": too close to the threshold, " << ratio;

    const kwMatrix44f before = rng.matrix(-1, 1);
    kwMatrix44f affine = before, general = before;
    const Keel::kwResult ra = affine.invertAffine(c.m);
    const Keel::kwResult rg = general.invert(c.m);
    if (ratio < 5e-7) {
      EXPECT_EQ(ra, rg) << c.name;
      EXPECT_TRUE(kwtest::SameBits(affine, general)) << c.name;
      continue;
    }
    ASSERT_EQ(ra, Keel::kSuccess) << c.name;
    ASSERT_EQ(rg, Keel::kSuccess) << c.name;
    // Tolerances scale with the 3x3 part's conditioning and, for the
    // translation row, with the translation carried through it.
    const Eigen::Matrix3d linear = toEigen(c.m).topLeftCorner<3, 3>();
    const Eigen::Matrix3d linearInverse = linear.inverse();
    const double cond = linear.cwiseAbs().rowwise().sum().maxCoeff() * linearInverse.cwiseAbs().rowwise().sum().maxCoeff();
    const double inverseSize = toEigen(general).topLeftCorner<3, 3>().cwiseAbs().maxCoeff();
    const double translationSize = toEigen(c.m).block<1, 3>(3, 0).cwiseAbs().maxCoeff();
    const double rowSize[4] = {inverseSize, inverseSize, inverseSize, (1 + translationSize) * inverseSize};
    for (int row = 0; row < 4; ++row) {
      const float tol = float(4e-6 * cond * rowSize[row]);
      for (int col = 0; col < 3; ++col) {
        EXPECT_NEAR(affine.m[row][col], general.m[row][col], tol) << c.name << " element " << row << col;
      }
      EXPECT_EQ(std::bit_cast<std::uint32_t>(affine.m[row][3]), std::bit_cast<std::uint32_t>(row == 3 ? 1.0f : 0.0f))
          << c.name << " column 3, row " << row;
    }
  }
}
