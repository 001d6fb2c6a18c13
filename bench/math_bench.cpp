// 4x4 products, inverses, point-array transforms and slerp, ours beside two
// header-only peers on the same data. Names read Ours/<op>, Eigen/<op>,
// Glm/<op> so the figures line up.

#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <vector>

#include "math/matrix44.h"
#include "math/quaternion.h"

namespace {

using Math::kwMatrix44f;
using RowMajor4f = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

// The loops pick an entry with i & (kMatrices - 1), which wraps correctly just while this is a
// power of two: 255 stays 255 and 256 becomes 0. With 300, the mask 299 would skip many entries.
constexpr int kMatrices = 256;
constexpr int kPoints = 4096;

// Index k holds the same values in ours, eigen and glm, and likewise in the rotation and point
// arrays, so the rows of one operation work on equal inputs. A new entry has to be pushed to each
// library's vector in the same step.
struct Data {
  std::vector<kwMatrix44f> ours;
  std::vector<RowMajor4f> eigen;
  std::vector<glm::mat4> glm;
  // Pure rotations for the multiply chain: the product stays orthonormal, so
  // the running matrix stays finite however long the chain.
  std::vector<kwMatrix44f> oursRotations;
  std::vector<RowMajor4f> eigenRotations;
  std::vector<glm::mat4> glmRotations;
  std::vector<Math::kwVec4f> points;
  std::vector<Eigen::Vector4f> eigenPoints;
  std::vector<glm::vec4> glmPoints;
  std::vector<Math::kwQuaternionf> quats;

  Data() {
    // The fixed seed repeats the same inputs from run to run of one build. Adding or moving a draw
    // shifts the values that come after it.
    std::mt19937 gen(1234);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < kMatrices; ++i) {
      kwMatrix44f s, r, t;
      // Each scale factor falls between 0.5 and 2.5 and so is never zero, which keeps the matrices
      // invertible for the inverse rows.
      s.makeScale(Math::kwVec3f(1.5f + u(gen), 1.5f + u(gen), 1.5f + u(gen)));
      r.makeRotation(u(gen) * 3, u(gen) * 3, u(gen) * 3);
      t.makeTranslation(Math::kwVec3f(u(gen) * 10, u(gen) * 10, u(gen) * 10));
      // The destination is also the left operand here and below, so multiply has to cope with that
      // aliasing. The order is scale, rotation, translation for row vectors, and r itself stays a
      // pure rotation for oursRotations.
      s.multiply(s, r);
      s.multiply(s, t);
      ours.push_back(s);
      eigen.push_back(Eigen::Map<const RowMajor4f>(&s.m[0][0]));
      glm::mat4 g;
      // The bytes are copied without a transpose. Our rows become GLM's columns, so the
      // translation in our last row lands in g[3], where column vectors need it. This needs both
      // types to be sixteen packed floats.
      std::memcpy(&g[0][0], &s, sizeof s);
      glm.push_back(g);
      oursRotations.push_back(r);
      eigenRotations.push_back(Eigen::Map<const RowMajor4f>(&r.m[0][0]));
      std::memcpy(&g[0][0], &r, sizeof r);
      glmRotations.push_back(g);
    }
    for (int i = 0; i < kPoints; ++i) {
      const float x = u(gen) * 5, y = u(gen) * 5, z = u(gen) * 5;
      points.emplace_back(x, y, z, 1.0f);
      eigenPoints.emplace_back(x, y, z, 1.0f);
      glmPoints.emplace_back(x, y, z, 1.0f);
    }
    for (int i = 0; i < kMatrices; ++i) {
      Math::kwQuaternionf q;
      q.setRotation(u(gen) * 3, u(gen) * 3, u(gen) * 3);
      quats.push_back(q);
    }
  }
};

// The data is built on the first call and shared from then on. Each benchmark calls this before
// its timed loop, so the set-up is not measured.
const Data& data() {
  static const Data d;
  return d;
}

// --- 4x4 multiply -----------------------------------------------------------
void Ours_Multiply44(benchmark::State& state) {
  // The label names the rows to compare with this one. It is plain text, so it must be kept in
  // step with the Name() strings at registration.
  state.SetLabel("peer: Eigen/Multiply44,Glm/Multiply44");
  const Data& d = data();
  kwMatrix44f acc = d.oursRotations[0];
  int i = 0;
  for (auto _ : state) {
    // Each product feeds the next, so the iterations form a dependent chain and cannot overlap
    // freely.
    acc.multiply(acc, d.oursRotations[i++ & (kMatrices - 1)]);
    benchmark::DoNotOptimize(acc);
  }
  if (!std::isfinite(acc.m[0][0]) || !std::isfinite(acc.m[3][3])) state.SkipWithError("the chain left finite values");
}
void Eigen_Multiply44(benchmark::State& state) {
  const Data& d = data();
  RowMajor4f acc = d.eigenRotations[0];
  int i = 0;
  for (auto _ : state) {
    acc = (acc * d.eigenRotations[i++ & (kMatrices - 1)]).eval();
    benchmark::DoNotOptimize(acc);
  }
}
void Glm_Multiply44(benchmark::State& state) {
  const Data& d = data();
  glm::mat4 acc = d.glmRotations[0];
  int i = 0;
  for (auto _ : state) {
    acc = d.glmRotations[i++ & (kMatrices - 1)] * acc;  // column vectors: reversed order
    benchmark::DoNotOptimize(acc);
  }
}
BENCHMARK(Ours_Multiply44)->Name("Ours/Multiply44");
BENCHMARK(Eigen_Multiply44)->Name("Eigen/Multiply44");
BENCHMARK(Glm_Multiply44)->Name("Glm/Multiply44");

// --- general inverse ---------------------------------------------------------
void Ours_InverseGeneral(benchmark::State& state) {
  state.SetLabel("peer: Eigen/InverseGeneral,Glm/InverseGeneral");
  const Data& d = data();
  kwMatrix44f out;
  int i = 0;
  for (auto _ : state) {
    // The return value is consumed as well as the matrix, so the compiler cannot drop the work
    // behind either.
    benchmark::DoNotOptimize(out.invert(d.ours[i++ & (kMatrices - 1)]));
    benchmark::DoNotOptimize(out);
  }
}
void Eigen_InverseGeneral(benchmark::State& state) {
  const Data& d = data();
  RowMajor4f out;
  int i = 0;
  for (auto _ : state) {
    out = d.eigen[i++ & (kMatrices - 1)].inverse();
    benchmark::DoNotOptimize(out);
  }
}
void Glm_InverseGeneral(benchmark::State& state) {
  const Data& d = data();
  glm::mat4 out;
  int i = 0;
  for (auto _ : state) {
    out = glm::inverse(d.glm[i++ & (kMatrices - 1)]);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(Ours_InverseGeneral)->Name("Ours/InverseGeneral");
BENCHMARK(Eigen_InverseGeneral)->Name("Eigen/InverseGeneral");
BENCHMARK(Glm_InverseGeneral)->Name("Glm/InverseGeneral");

// --- affine inverse ----------------------------------------------------------
void Ours_InverseAffine(benchmark::State& state) {
  state.SetLabel("peer: Eigen/InverseAffine,Glm/InverseAffine");
  const Data& d = data();
  kwMatrix44f out;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(out.invertAffine(d.ours[i++ & (kMatrices - 1)]));
    benchmark::DoNotOptimize(out);
  }
}
void Eigen_InverseAffine(benchmark::State& state) {
  const Data& d = data();
  std::vector<Eigen::Affine3f> affine;
  // Affine3f expects column vectors with the translation in the last column, hence the transpose.
  // It happens before the loop and is not timed.
  for (const RowMajor4f& m : d.eigen) affine.emplace_back(Eigen::Matrix4f(m.transpose()));
  Eigen::Affine3f out;
  int i = 0;
  for (auto _ : state) {
    // The Affine hint inverts the 3x3 part in full. Isometry would merely transpose it, which is
    // wrong for these scaled matrices.
    out = affine[i++ & (kMatrices - 1)].inverse(Eigen::Affine);
    benchmark::DoNotOptimize(out);
  }
}
void Glm_InverseAffine(benchmark::State& state) {
  const Data& d = data();
  glm::mat4 out;
  int i = 0;
  for (auto _ : state) {
    // GLM has no affine-only 4x4 inverse: the 3x3 inverse plus translation.
    const glm::mat4& m = d.glm[i++ & (kMatrices - 1)];
    const glm::mat3 r = glm::inverse(glm::mat3(m));
    out = glm::mat4(r);
    // The inverse translation is the old one taken through the inverted 3x3 and negated. With
    // scale 2 and translation 6, r is 0.5 and the new translation -3: point 1 maps to 8, and 0.5 *
    // 8 - 3 gives 1 again.
    out[3] = glm::vec4(-(r * glm::vec3(m[3])), 1.0f);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(Ours_InverseAffine)->Name("Ours/InverseAffine");
BENCHMARK(Eigen_InverseAffine)->Name("Eigen/InverseAffine");
BENCHMARK(Glm_InverseAffine)->Name("Glm/InverseAffine");

// --- point-array transform ---------------------------------------------------
void Ours_TransformPoints(benchmark::State& state) {
  state.SetLabel("peer: Eigen/TransformPoints,Glm/TransformPoints");
  const Data& d = data();
  std::vector<Math::kwVec4f> out(kPoints);
  for (auto _ : state) {
    d.ours[1].transformPoints(d.points.data(), out.data(), kPoints);
    benchmark::DoNotOptimize(out.data());
  }
  // One iteration handles the whole array, so the items rate counts points, not passes.
  state.SetItemsProcessed(state.iterations() * kPoints);
}
void Eigen_TransformPoints(benchmark::State& state) {
  const Data& d = data();
  std::vector<Eigen::Vector4f> out(kPoints);
  const Eigen::Matrix4f m = d.eigen[1].transpose();  // column-vector form
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) out[i] = m * d.eigenPoints[i];
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
void Glm_TransformPoints(benchmark::State& state) {
  const Data& d = data();
  std::vector<glm::vec4> out(kPoints);
  // No transpose is needed, unlike for Eigen, because the copied bytes already read as the
  // column-vector form.
  const glm::mat4 m = d.glm[1];
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) out[i] = m * d.glmPoints[i];
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(Ours_TransformPoints)->Name("Ours/TransformPoints");
BENCHMARK(Eigen_TransformPoints)->Name("Eigen/TransformPoints");
BENCHMARK(Glm_TransformPoints)->Name("Glm/TransformPoints");

// --- slerp -------------------------------------------------------------------
void Ours_Slerp(benchmark::State& state) {
  state.SetLabel("peer: Eigen/Slerp,Glm/Slerp");
  const Data& d = data();
  Math::kwQuaternionf out;
  int i = 0;
  float t = 0.0f;
  for (auto _ : state) {
    const int k = i++ & (kMatrices - 1);
    // Neighbouring quaternions are paired, and the mask joins the last to the first: k = 255 goes
    // with 0.
    out.slerp(t, d.quats[k], d.quats[(k + 1) & (kMatrices - 1)]);
    // t climbs by 0.01 and restarts at 0 once above 0.99, so it stays within 0 to 1.
    t = t > 0.99f ? 0.0f : t + 0.01f;
    benchmark::DoNotOptimize(out);
  }
}
void Eigen_Slerp(benchmark::State& state) {
  const Data& d = data();
  std::vector<Eigen::Quaternionf> q;
  // Eigen's constructor takes w first, although it stores the coefficients as x, y, z, w.
  for (const auto& x : d.quats) q.emplace_back(x.w, x.x, x.y, x.z);
  Eigen::Quaternionf out;
  int i = 0;
  float t = 0.0f;
  for (auto _ : state) {
    const int k = i++ & (kMatrices - 1);
    out = q[k].slerp(t, q[(k + 1) & (kMatrices - 1)]);
    t = t > 0.99f ? 0.0f : t + 0.01f;
    benchmark::DoNotOptimize(out);
  }
}
void Glm_Slerp(benchmark::State& state) {
  const Data& d = data();
  std::vector<glm::quat> q;
  for (const auto& x : d.quats) q.emplace_back(x.w, x.x, x.y, x.z);
  glm::quat out;
  int i = 0;
  float t = 0.0f;
  for (auto _ : state) {
    const int k = i++ & (kMatrices - 1);
    // GLM takes t last, where the other two take it first.
    out = glm::slerp(q[k], q[(k + 1) & (kMatrices - 1)], t);
    t = t > 0.99f ? 0.0f : t + 0.01f;
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(Ours_Slerp)->Name("Ours/Slerp");
BENCHMARK(Eigen_Slerp)->Name("Eigen/Slerp");
BENCHMARK(Glm_Slerp)->Name("Glm/Slerp");

}  // namespace

BENCHMARK_MAIN();
