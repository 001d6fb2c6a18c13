#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "math/volume_list.h"
#include "volume_test_support.h"

using namespace Math;
using namespace kwtest;

namespace {

// A volume class defined outside the math library, added after the five.
// Quiet implements nothing; Probe installs entries for pairs with the
// axis-aligned box on both sides.
class QuietVolume : public kwVolume {
 public:
  QuietVolume() { getVolumeClassSafe(); }
  static kwVolumeClass* getVolumeClassSafe() {
    static kwVolumeClass cls("QuietVolume", kwVolume::getVolumeClassSafe(), &kwInstantiateVolume<QuietVolume>,
                             nullptr);
    kwRegisterVolumeClass(&cls);
    return &cls;
  }
  const kwVolumeClass* getVolumeClass() const override { return getVolumeClassSafe(); }
  void transform(const kwMatrix44f&) override {}
  void empty() override {}
  bool isEmpty() const override { return false; }
  bool hasNonzeroVolume() const override { return true; }
  void getCenter(kwVec3f& out) const override { out = kwVec3f(0, 0, 0); }
};

class ProbeVolume : public QuietVolume {
 public:
  int _grownBy = 0;
  ProbeVolume() { getVolumeClassSafe(); }
  static kwVolumeClass* getVolumeClassSafe() {
    static kwVolumeClass cls("ProbeVolume", QuietVolume::getVolumeClassSafe(),
                             &kwInstantiateVolume<ProbeVolume>, &installEntries);
    kwRegisterVolumeClass(&cls);
    return &cls;
  }
  const kwVolumeClass* getVolumeClass() const override { return getVolumeClassSafe(); }

  static bool intersectAABox(const kwVolume*, const kwVolume*) { return true; }
  static bool aaBoxIntersect(const kwVolume*, const kwVolume*) { return true; }
  static KW_MATH_CONTAINMENT_RESULTS aaBoxContains(const kwVolume*, const kwVolume*) {
    return KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
  }
  static void extendByAABox(kwVolume* self, const kwVolume*) { ++static_cast<ProbeVolume*>(self)->_grownBy; }
  static void installEntries() {
    const uint32_t self = getVolumeClassSafe()->_id;
    const uint32_t box = kwAABox::getVolumeClassSafe()->_id;
    gVolumeFunctionLists.intersection->set(kwVolumePairIndex(self, box), &intersectAABox);
    gVolumeFunctionLists.intersection->set(kwVolumePairIndex(box, self), &aaBoxIntersect);
    gVolumeFunctionLists.contains->set(kwVolumePairIndex(box, self), &aaBoxContains);
    gVolumeFunctionLists.extendBy->set(kwVolumePairIndex(self, box), &extendByAABox);
  }
};

TEST(VolumePairIndex, ShellLayoutOfThreeTypes) {
  struct Case {
    uint32_t s, o, index;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 3}, {2, 0, 4}, {2, 1, 5}, {2, 2, 6}, {1, 2, 7}, {0, 2, 8}};
  for (const Case& c : cases) EXPECT_EQ(kwVolumePairIndex(c.s, c.o), c.index) << c.s << "," << c.o;
}

TEST(VolumePairIndex, EachShellHoldsExactlyThePairsOfItsType) {
  constexpr uint32_t n = 12;
  std::set<uint32_t> seen;
  for (uint32_t s = 0; s < n; ++s) {
    for (uint32_t o = 0; o < n; ++o) {
      const uint32_t i = kwVolumePairIndex(s, o);
      const uint32_t k = std::max(s, o);
      EXPECT_GE(i, k * k);
      EXPECT_LT(i, (k + 1) * (k + 1));
      EXPECT_TRUE(seen.insert(i).second) << "pair index " << i << " used twice";
    }
  }
  EXPECT_EQ(seen.size(), n * n);
}

TEST(VolumeRegistration, FiveClassesInOrderWithFullLists) {
  registerVolumes();
  EXPECT_EQ(kwAABox::getVolumeClassSafe()->_id, 0u);
  EXPECT_EQ(kwPlane::getVolumeClassSafe()->_id, 1u);
  EXPECT_EQ(kwSphere::getVolumeClassSafe()->_id, 2u);
  EXPECT_EQ(kwBox::getVolumeClassSafe()->_id, 3u);
  EXPECT_EQ(kwHull::getVolumeClassSafe()->_id, 4u);
  EXPECT_EQ(kwVolume::getVolumeClassSafe()->_id, kwVolumeTypeUnassigned);
  const uint32_t n = kwVolume::getTypeCount();
  EXPECT_GE(n, 5u);
  EXPECT_EQ(gVolumeFunctionLists.contains->getCount(), n * n);
  EXPECT_EQ(gVolumeFunctionLists.containsVec->getCount(), n);
  // An implemented entry and a default one.
  EXPECT_EQ(gVolumeFunctionLists.intersection->get(kwVolumePairIndex(2, 1)), &kwSphere::kwSphereIntersectPlane);
  EXPECT_EQ(gVolumeFunctionLists.intersection->get(kwVolumePairIndex(1, 3)), &kwVolume::kwVolumeIntersectVolume);
}

TEST(VolumeRegistration, ClassAddedLaterGetsDefaultsAgainstEveryClass) {
  registerVolumes();
  const uint32_t before = kwVolume::getTypeCount();
  QuietVolume quiet;
  EXPECT_EQ(quiet.getVolumeClass()->_id, before);
  EXPECT_EQ(kwVolume::getTypeCount(), before + 1);

  Rng rng(5);
  kwRay ray;
  setRay(ray, kwVec3f(0, 0, 0), kwVec3f(1, 0, 0), 10);
  EXPECT_FALSE(quiet.intersect(&ray));
  EXPECT_EQ(quiet.contains(&ray), KW_MATH_CONTAINMENT_RESULTS_NONE);
  EXPECT_EQ(quiet.contains(kwVec3f(0, 0, 0)), KW_MATH_CONTAINMENT_RESULTS_NONE);
  for (int kind = 0; kind < kKindCount; ++kind) {
    VolumePtr v = randomVolume(kind, rng);
    // A volume of the same place as the quiet one: everything defaults.
    EXPECT_FALSE(quiet.intersect(v.get())) << kindName(kind);
    EXPECT_FALSE(v->intersect(&quiet)) << kindName(kind);
    EXPECT_EQ(quiet.contains(v.get()), KW_MATH_CONTAINMENT_RESULTS_NONE) << kindName(kind);
    EXPECT_EQ(v->contains(&quiet), KW_MATH_CONTAINMENT_RESULTS_NONE) << kindName(kind);
    VolumePtr copy = cloneVolume(v.get());
    v->extendBy(&quiet);
    quiet.extendBy(v.get());
    for (int i = 0; i < 200; ++i) {
      const kwVec3f p = rng.vec3(-4, 4);
      EXPECT_EQ(signedDistance(v.get(), p), signedDistance(copy.get(), p)) << kindName(kind) << " changed";
    }
  }
  // The earlier shells kept their entries.
  EXPECT_EQ(gVolumeFunctionLists.contains->get(kwVolumePairIndex(0, 2)), &kwAABox::kwAABoxContainsSphere);
}

TEST(VolumeRegistration, EntriesInstalledForBothOperandOrders) {
  registerVolumes();
  ProbeVolume probe;
  const kwVolumeClass* cls = probe.getVolumeClass();
  EXPECT_TRUE(cls->isOfType(QuietVolume::getVolumeClassSafe()));
  EXPECT_NE(cls->_id, QuietVolume::getVolumeClassSafe()->_id) << "a derived class has its own index";

  kwAABox box(kwVec3f(0, 0, 0), kwVec3f(1, 1, 1));
  kwSphere sphere(kwVec3f(0, 0, 0), 1);
  EXPECT_TRUE(probe.intersect(&box));
  EXPECT_TRUE(box.intersect(&probe));
  EXPECT_EQ(box.contains(&probe), KW_MATH_CONTAINMENT_RESULTS_PARTIAL);
  EXPECT_EQ(probe.contains(&box), KW_MATH_CONTAINMENT_RESULTS_NONE);
  probe.extendBy(&box);
  probe.extendBy(&sphere);
  EXPECT_EQ(probe._grownBy, 1);
  // Pairs it did not install stay defaults.
  EXPECT_FALSE(probe.intersect(&sphere));
  EXPECT_FALSE(sphere.intersect(&probe));
}

TEST(VolumeRegistration, RegisteredVolumesCopyHoldsOneOfEachDirectSubclass) {
  registerVolumes();
  kwVolumeList* list = nullptr;
  kwVolume::getRegisteredVolumesCopy(list, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->getCount(), 5u);
  const char* expected[] = {"kwAABox", "kwPlane", "kwSphere", "kwBox", "kwHull"};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_STREQ(list->get(i)->getVolumeClass()->_name, expected[i]);
    EXPECT_EQ(list->get(i)->getRefCount(), 1u);
  }
  EXPECT_TRUE(list->get(0)->isEmpty());  // a new box is empty
  EXPECT_EQ(list->get(list->getCount()), nullptr);
  list->release();
}

}  // namespace
