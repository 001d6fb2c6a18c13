#include <gtest/gtest.h>

#include "volume_test_support.h"

// Every implemented pair, ray and point function against membership decided
// by sampling (fixed seeds). The properties:
//   a sample inside both volumes          => intersect is true;
//   contains answers NONE                 => no sample lies inside both;
//   contains answers ALL                  => every sample of the other lies inside;
//   extendBy                              => the result holds both operands.
// A sample counts as inside only when it is inside by a margin and as
// outside only when outside by it, so rounding at boundaries never decides.

using namespace Math;
using namespace kwtest;

namespace {

constexpr float kMargin = 1e-3f;
constexpr int kPairs = 300;
constexpr int kSamples = 3000;

bool implemented(const void* entry, const void* fallback) { return entry != fallback; }

// The two Contains entries whose ALL means "self lies inside the other".
bool reversedContains(int self, int other) {
  return (self == kAABox && other == kBox) || (self == kBox && other == kPlane);
}

struct PairCase {
  int self, other;
};

class VolumePairSampling : public ::testing::TestWithParam<PairCase> {
 protected:
  void SetUp() override { registerVolumes(); }
};

TEST_P(VolumePairSampling, AnswersAgreeWithSampledMembership) {
  const PairCase pc = GetParam();
  Rng rng(1000u + 17u * pc.self + 101u * pc.other);
  const kwVolumeFunctionLists& l = gVolumeFunctionLists;
  const uint32_t index = kwVolumePairIndex(static_cast<uint32_t>(pc.self), static_cast<uint32_t>(pc.other));
  const bool hasIntersect =
      implemented(reinterpret_cast<const void*>(l.intersection->get(index)),
                  reinterpret_cast<const void*>(&kwVolume::kwVolumeIntersectVolume));
  const bool hasContains = implemented(reinterpret_cast<const void*>(l.contains->get(index)),
                                       reinterpret_cast<const void*>(&kwVolume::kwVolumeContainsVolume));
  const bool hasExtend =
      implemented(reinterpret_cast<const void*>(l.extendBy->get(index)),
                  reinterpret_cast<const void*>(&kwVolume::kwVolumeExtendByVolume)) &&
      !(pc.self == kPlane && pc.other == kPlane);  // the plane's own ExtendBy does nothing

  int shared = 0, alls = 0, nones = 0;
  for (int n = 0; n < kPairs; ++n) {
    VolumePtr a = randomVolume(pc.self, rng);
    VolumePtr b = randomVolume(pc.other, rng);
    if (pc.self == kPlane && pc.other == kPlane && n % 3 != 0) {
      // Parallel and opposite planes are the cases that nest or part.
      auto* q = static_cast<kwPlane*>(b.get());
      q->set(static_cast<kwPlane*>(a.get())->_norm * (n % 3 == 1 ? 1.0f : -1.0f), q->_offset);
    }
    ASSERT_EQ(kwVolume::getTypeIndex(a->getMeta()), static_cast<uint32_t>(pc.self));
    const bool inter = a->intersect(b.get());
    const KW_MATH_CONTAINMENT_RESULTS cont = a->contains(b.get());
    VolumePtr grown = cloneVolume(a.get());
    grown->extendBy(b.get());
    // ALL names which operand must lie inside which.
    // Pairs nobody implements answer false and NONE, and extendBy changes nothing.
    if (!hasIntersect) { ASSERT_FALSE(inter); }
    if (!hasContains) { ASSERT_EQ(cont, KW_MATH_CONTAINMENT_RESULTS_NONE); }
    const kwVolume* outer = reversedContains(pc.self, pc.other) ? b.get() : a.get();
    const kwVolume* inner = reversedContains(pc.self, pc.other) ? a.get() : b.get();

    bool sawShared = false;
    for (int i = 0; i < kSamples; ++i) {
      const kwVec3f p = rng.vec3(-4.5f, 4.5f);
      const float da = signedDistance(a.get(), p), db = signedDistance(b.get(), p);
      if (da <= -kMargin && db <= -kMargin) {
        sawShared = true;
        if (hasIntersect) { ASSERT_TRUE(inter) << "pair " << n << " shares a sample"; }
        if (hasContains) { ASSERT_NE(cont, KW_MATH_CONTAINMENT_RESULTS_NONE) << "pair " << n; }
      }
      if (hasContains && cont == KW_MATH_CONTAINMENT_RESULTS_ALL &&
          signedDistance(inner, p) <= -kMargin) {
        ASSERT_LE(signedDistance(outer, p), kMargin) << "pair " << n << ": ALL, yet a sample is outside";
      }
      if (!hasExtend) { ASSERT_EQ(signedDistance(grown.get(), p), da); }
      if (hasExtend && (da <= -kMargin || db <= -kMargin)) {
        ASSERT_LE(signedDistance(grown.get(), p), kMargin) << "pair " << n << ": extended volume misses a sample";
      }
    }
    shared += sawShared;
    alls += cont == KW_MATH_CONTAINMENT_RESULTS_ALL;
    nones += cont == KW_MATH_CONTAINMENT_RESULTS_NONE;
  }
  // The random cases cover both outcomes (otherwise the test proves little).
  EXPECT_GT(shared, 0);
  if (hasContains && pc.self != kSphere) { EXPECT_GT(nones + alls, 0); }
}

std::vector<PairCase> allPairs() {
  std::vector<PairCase> v;
  for (int s = 0; s < kKindCount; ++s) {
    for (int o = 0; o < kKindCount; ++o) v.push_back({s, o});
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(AllPairs, VolumePairSampling, ::testing::ValuesIn(allPairs()),
                         [](const ::testing::TestParamInfo<PairCase>& info) {
                           return std::string(kindName(info.param.self)) + "_" + kindName(info.param.other);
                         });

// Rays and points against the four classes that implement them.
class VolumeRaySampling : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { registerVolumes(); }
};

TEST_P(VolumeRaySampling, RayAndPointAnswersAgreeWithSampledMembership) {
  const int kind = GetParam();
  Rng rng(77u + static_cast<unsigned>(kind));
  constexpr int kSteps = 120;
  int hits = 0, misses = 0;
  for (int n = 0; n < 400; ++n) {
    VolumePtr v = randomVolume(kind, rng);
    kwRay ray;
    setRay(ray, rng.vec3(-4, 4), rng.unitVec3(), rng.uniform(0.0f, 6.0f));
    const bool inter = v->intersect(&ray);
    const KW_MATH_CONTAINMENT_RESULTS cont = v->contains(&ray);
    VolumePtr grown = cloneVolume(v.get());
    grown->extendBy(&ray);

    bool anyIn = false, anyOut = false;
    for (int i = 0; i < kSteps; ++i) {
      const kwVec3f p = ray._pos + ray._dir * (ray._len * static_cast<float>(i) / (kSteps - 1));
      const float d = signedDistance(v.get(), p);
      anyIn |= d <= -kMargin;
      anyOut |= d >= kMargin;
      if (cont == KW_MATH_CONTAINMENT_RESULTS_ALL) { ASSERT_LE(d, kMargin) << "ray " << n; }
      ASSERT_LE(signedDistance(grown.get(), p), kMargin) << "ray " << n << ": extended volume misses the segment";
    }
    if (anyIn) { ASSERT_NE(cont, KW_MATH_CONTAINMENT_RESULTS_NONE) << "ray " << n; }
    // The sphere tests the segment against its surface: only a crossing counts.
    if (kind == kSphere ? (anyIn && anyOut) : anyIn) { ASSERT_TRUE(inter) << "ray " << n; }
    hits += anyIn;
    misses += !anyIn;

    // Points: contains decides exactly as membership; extendBy takes p in.
    const kwVec3f p = rng.vec3(-4, 4);
    const float d = signedDistance(v.get(), p);
    const KW_MATH_CONTAINMENT_RESULTS pc = v->contains(p);
    if (d <= -kMargin) { ASSERT_EQ(pc, KW_MATH_CONTAINMENT_RESULTS_ALL); }
    if (d >= kMargin) { ASSERT_EQ(pc, KW_MATH_CONTAINMENT_RESULTS_NONE); }
    VolumePtr before = cloneVolume(v.get());
    v->extendBy(p);
    ASSERT_LE(signedDistance(v.get(), p), kMargin);
    for (int i = 0; i < 50; ++i) {
      const kwVec3f q = rng.vec3(-4.5f, 4.5f);
      if (signedDistance(before.get(), q) <= -kMargin) { ASSERT_LE(signedDistance(v.get(), q), kMargin); }
    }
  }
  EXPECT_GT(hits, 0);
  EXPECT_GT(misses, 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, VolumeRaySampling, ::testing::Values(kAABox, kPlane, kSphere, kBox),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kindName(info.param)); });

}  // namespace
