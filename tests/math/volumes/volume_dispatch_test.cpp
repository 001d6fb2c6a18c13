/*
 * Checks how volume classes get type indices and how calls on a pair of volumes find their
 * function. Registering a class gives it an index and room in the function lists of
 * gVolumeFunctionLists; a two-volume call then looks up the entry at kwVolumePairIndex(self,
 * other), and calls with a ray or a point look up by self alone. Slots without an implementation
 * hold the kwVolume defaults, which answer false or NONE or change nothing. The lists and the type
 * count are shared by the whole process, so classes registered by one test are still there for the
 * next. Three classes defined here show what happens to late, derived and self-installing types.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <initializer_list>
#include <set>

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/aa_box_pool.h"
#include "math/volume_list.h"
#include "volume_test_support.h"

using namespace Math;
using namespace kwtest;

namespace {

// Volume classes defined outside the math library, registered after the
// five. Quiet implements nothing; Probe (derived from Quiet) installs
// entries for pairs with the axis-aligned box on both sides.
class QuietVolume : public kwVolume {
  // The constructor asks for the meta object, so making the first instance is enough to give the
  // class its type index.
  KW_CLASS(QuietVolume, kwVolume, KW_NO_FIELDS)
  QuietVolume() { getClassMetaSafe(); }
  void transform(const kwMatrix44f&) override {}
  void empty() override {}
  // Reporting itself as non-empty and with volume means that a false or NONE answer about this
  // class cannot be put down to emptiness.
  bool isEmpty() const override { return false; }
  bool hasNonzeroVolume() const override { return true; }
  void getCenter(kwVec3f& out) const override { out = kwVec3f(0, 0, 0); }
};

// The same field list goes to KW_CLASS inside the class and to KW_REGISTER_CLASS below, so a new
// field is added here once and both stay in step.
#define KW_FIELDS_ProbeVolume(F) F(_grownBy, ::Core::kwIntMetaField)

class ProbeVolume : public QuietVolume {
  KW_CLASS(ProbeVolume, QuietVolume, KW_FIELDS_ProbeVolume)
  int _grownBy = 0;
  ProbeVolume() { getClassMetaSafe(); }

  // These entries ignore their operands and return values that the defaults never give (true,
  // PARTIAL), so a caller can tell from the result alone which entry was reached.
  static bool intersectAABox(const kwVolume*, const kwVolume*) { return true; }
  static bool aaBoxIntersect(const kwVolume*, const kwVolume*) { return true; }
  static KW_MATH_CONTAINMENT_RESULTS aaBoxContains(const kwVolume*, const kwVolume*) {
    return KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
  }
  // The cast holds because this function is installed just for pairs whose first operand has
  // ProbeVolume's own type index.
  static void extendByAABox(kwVolume* self, const kwVolume*) { ++static_cast<ProbeVolume*>(self)->_grownBy; }
  // Runs as the post-registration step, since the class needs its type index before any slot can
  // be computed. Operand order matters: (self, box) and (box, self) are separate slots, and
  // setting one leaves the other at its default. No contains entry is set for (self, box), which
  // EntriesInstalledForBothOperandOrders relies on.
  static void installEntries() {
    const uint32_t self = kwVolume::getTypeIndex(getClassMetaSafe());
    const uint32_t box = kwVolume::getTypeIndex(kwAABox::getClassMetaSafe());
    gVolumeFunctionLists.intersection->set(kwVolumePairIndex(self, box), &intersectAABox);
    gVolumeFunctionLists.intersection->set(kwVolumePairIndex(box, self), &aaBoxIntersect);
    gVolumeFunctionLists.contains->set(kwVolumePairIndex(box, self), &aaBoxContains);
    gVolumeFunctionLists.extendBy->set(kwVolumePairIndex(self, box), &extendByAABox);
  }
};

// A class derived from a concrete volume: it has a type index of its own and
// default entries, not the box's.
class DerivedBox : public kwAABox {
  KW_CLASS(DerivedBox, kwAABox, KW_NO_FIELDS)
  DerivedBox(const kwVec3f& min, const kwVec3f& max) : kwAABox(min, max) { getClassMetaSafe(); }
};

}  // namespace

KW_REGISTER_CLASS(DerivedBox, KW_NO_FIELDS)
KW_REGISTER_CLASS(QuietVolume, KW_NO_FIELDS)
KW_REGISTER_CLASS(ProbeVolume, KW_FIELDS_ProbeVolume, ::Core::kwPostRegistration{&ProbeVolume::installEntries})

namespace {

// Gives kwVolumeTypeUnassigned for a class that is not a volume, such as kwVolumeList.
uint32_t typeOf(Core::kwMetaObject* meta) { return kwVolume::getTypeIndex(meta); }

// Shell k starts at k * k and holds the pairs whose larger type is k. First come the pairs with s
// = k, at s * s + o, then those with o = k, at o * o + 2 * o - s. So (2, 1) is 4 + 1 = 5 and (1,
// 2) is 4 + 4 - 1 = 7. A new type thus appends a shell and moves no existing index.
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
      // Shell k has 2k + 1 places, from k * k up to but not including (k + 1) * (k + 1); for k = 2
      // these are 4 to 8.
      EXPECT_GE(i, k * k);
      EXPECT_LT(i, (k + 1) * (k + 1));
      EXPECT_TRUE(seen.insert(i).second) << "pair index " << i << " used twice";
    }
  }
  // 144 different indices, all below 144, leave no gaps, so a list of n * n entries is filled
  // exactly.
  EXPECT_EQ(seen.size(), n * n);
}

TEST(VolumeRegistration, FiveClassesInOrderWithFullLists) {
  registerVolumes();
  EXPECT_EQ(typeOf(kwAABox::getClassMetaSafe()), 0u);
  EXPECT_EQ(typeOf(kwPlane::getClassMetaSafe()), 1u);
  EXPECT_EQ(typeOf(kwSphere::getClassMetaSafe()), 2u);
  EXPECT_EQ(typeOf(kwBox::getClassMetaSafe()), 3u);
  EXPECT_EQ(typeOf(kwHull::getClassMetaSafe()), 4u);
  EXPECT_EQ(kwVolume::getClassMetaSafe()->_id, -1) << "the root holds no type index";
  EXPECT_EQ(typeOf(kwVolumeList::getClassMetaSafe()), kwVolumeTypeUnassigned) << "a list is not a volume";
  const uint32_t n = kwVolume::getTypeCount();
  // At least five and not exactly five, because classes defined in this program may already have
  // been registered by another test.
  EXPECT_GE(n, 5u);
  // Pair lists have an entry for each ordered pair and single lists one for each type: with five
  // types, 25 and 5.
  EXPECT_EQ(gVolumeFunctionLists.contains->getEntryCount(), n * n);
  EXPECT_EQ(gVolumeFunctionLists.intersection->getEntryCount(), n * n);
  EXPECT_EQ(gVolumeFunctionLists.extendBy->getEntryCount(), n * n);
  EXPECT_EQ(gVolumeFunctionLists.containsVec->getEntryCount(), n);
  EXPECT_EQ(gVolumeFunctionLists.extendByRay->getEntryCount(), n);
}

// The reflected classes of the volumes, found by name with their parents.
TEST(VolumeRegistration, ClassesAreFoundByNameWithTheirParents) {
  registerVolumes();
  // Asking for the pool's meta object makes sure that it exists before the table below looks it up
  // by name.
  kwAABoxPool::getClassMetaSafe();
  struct Row {
    const char* name;
    const char* parent;
    bool isAbstract;
  } rows[] = {{"kwVolume", "kwObject", true},
              {"kwAABox", "kwVolume", false},
              {"kwSphere", "kwVolume", false},
              {"kwPlane", "kwVolume", false},
              {"kwBox", "kwVolume", false},
              {"kwHull", "kwVolume", false},
              {"kwVolumeList", "kwObjectList", false},
              {"kwAABoxPool", "kwPool", false},
              {"kwIntersectionFunctionList", "kwDataList", false},
              {"kwExtendByFunctionList", "kwDataList", false},
              {"kwContainsFunctionList", "kwDataList", false},
              {"kwRayIntersectionFunctionList", "kwDataList", false},
              {"kwExtendByRayFunctionList", "kwDataList", false},
              {"kwContainsRayFunctionList", "kwDataList", false},
              {"kwExtendByVecFunctionList", "kwDataList", false},
              {"kwContainsVecFunctionList", "kwDataList", false}};
  for (const Row& row : rows) {
    Core::kwMetaObject* meta = Core::kwFindMetaObject(row.name);
    ASSERT_NE(meta, nullptr) << row.name;
    ASSERT_NE(meta->getParent(), nullptr) << row.name;
    EXPECT_STREQ(meta->getParent()->_name.c_str(), row.parent) << row.name;
    EXPECT_EQ(meta->isAbstract(), row.isAbstract) << row.name;
  }
  // Fields in registration order.
  struct FieldRow {
    Core::kwMetaObject* meta;
    const char* names[3];
  } fields[] = {{kwAABox::getClassMetaSafe(), {"_min", "_max", nullptr}},
                {kwSphere::getClassMetaSafe(), {"_center", "_radius", nullptr}},
                {kwPlane::getClassMetaSafe(), {"_norm", "_offset", "_octant"}},
                {kwBox::getClassMetaSafe(), {"_planes", nullptr, nullptr}},
                {kwHull::getClassMetaSafe(), {"_planes", nullptr, nullptr}}};
  for (const FieldRow& row : fields) {
    // Inherited fields come first, so a class's own fields are the last ones. kwAABox has two,
    // found at count - 2 and count - 1.
    const int own = row.meta->getMetaFieldCount() - kwVolume::getClassMetaSafe()->getMetaFieldCount();
    // The names stop at the first null, except in kwPlane's row, which fills all three places;
    // hence the bound is tested before the name is read.
    int expected = 0;
    while (expected < 3 && row.names[expected] != nullptr) ++expected;
    ASSERT_EQ(own, expected) << row.meta->_name.c_str();
    for (int i = 0; i < expected; ++i) {
      const Core::kwMetaField* f = row.meta->getMetaField(row.meta->getMetaFieldCount() - own + i);
      EXPECT_STREQ(f->_fieldName.c_str(), row.names[i]) << row.meta->_name.c_str();
    }
  }
  // Each function list holds its entries as plain data.
  Core::kwMetaField* data = kwIntersectionFunctionList::getClassMetaSafe()->getMetaFieldByName("_data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data, kwIntersectionFunctionList::_dataMetaField);
  EXPECT_EQ(static_cast<Core::kwMemoryRefMetaField*>(data)->_memType,
            Core::kwStructMetaField::getGenericMetaFieldSafe());
  EXPECT_EQ(kwVolumeList::instantiateFromPool(nullptr)->getElementType(), kwVolume::getClassMetaSafe());
}

TEST(VolumeRegistration, VolumesMadeByTheirMetaObjectsTakeTheFieldDefaults) {
  registerVolumes();
  EXPECT_EQ(kwVolume::getClassMetaSafe()->createInstance(nullptr), nullptr) << "abstract";

  auto* box = static_cast<kwAABox*>(Core::kwFindMetaObject("kwAABox")->createInstance(nullptr));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getMeta(), kwAABox::getClassMetaSafe());
  // A minimum above the maximum marks the box as empty. Making it through the meta object must
  // give the same state as the constructor does.
  EXPECT_EQ(box->_min, kwVec3f(FLT_MAX, FLT_MAX, FLT_MAX));
  EXPECT_EQ(box->_max, kwVec3f(-FLT_MAX, -FLT_MAX, -FLT_MAX));
  EXPECT_TRUE(box->isEmpty());
  EXPECT_FALSE(box->hasNonzeroVolume());

  auto* sphere = static_cast<kwSphere*>(Core::kwFindMetaObject("kwSphere")->createInstance(nullptr));
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(sphere->_radius, -1.0f);
  EXPECT_EQ(sphere->_center, kwVec3f(0, 0, 0));
  EXPECT_TRUE(sphere->isEmpty());

  auto* plane = static_cast<kwPlane*>(Core::kwFindMetaObject("kwPlane")->createInstance(nullptr));
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->_norm, kwVec3f(0, 0, 0));
  EXPECT_EQ(plane->_offset, 0.0f);
  EXPECT_EQ(plane->_octant, 0u);
  Core::kwStringRef text;
  // 5 is 4 + 1, so x and z are negative and y is positive. The field prints the name of the
  // region, not the number.
  plane->_octant = 5;
  kwPlane::getClassMetaSafe()->getMetaFieldByName("_octant")->getFieldString(text, plane, nullptr);
  EXPECT_STREQ(text.c_str(), "KW_MATH_SPATIAL_REGION_XN_YP_ZN");

  // Constructing an oriented box constructs its six planes.
  auto* oriented = static_cast<kwBox*>(Core::kwFindMetaObject("kwBox")->createInstance(nullptr));
  ASSERT_NE(oriented, nullptr);
  for (const kwPlane* p : oriented->_planes) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getMeta(), kwPlane::getClassMetaSafe());
    EXPECT_EQ(p->getRefCount(), 1u);
  }
  // Planes shared between sides would let a change to one side move another.
  EXPECT_NE(oriented->_planes[0], oriented->_planes[1]);
  // The box is emptied before it is first extended, as in the other tests that grow a kwBox. That
  // leaves plane offsets of -FLT_MAX for extendBy() to raise.
  oriented->empty();
  kwAABox unit(kwVec3f(-1, -1, -1), kwVec3f(1, 1, 1));
  oriented->extendBy(&unit);
  EXPECT_EQ(oriented->contains(kwVec3f(0.5f, 0.5f, 0.5f)), KW_MATH_CONTAINMENT_RESULTS_ALL);

  // A hull's planes are stored 16-byte aligned.
  auto* hull = static_cast<kwHull*>(Core::kwFindMetaObject("kwHull")->createInstance(nullptr));
  ASSERT_NE(hull, nullptr);
  EXPECT_TRUE(hull->isEmpty());
  ASSERT_EQ(hull->_planes.append(kwVec4f(-1, 0, 0, 2)), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(hull->_planes.getData()) % 16, 0u);
  EXPECT_FALSE(hull->isEmpty());

  // Meta-made volumes dispatch on their meta objects' type indices.
  EXPECT_TRUE(box->intersect(&unit) == false);  // an empty box meets nothing
  // Extending by one point gives minimum = maximum = (0, 0, 0). Such a box has no volume but is no
  // longer empty, and that is enough to meet the unit box around it.
  box->extendBy(kwVec3f(0, 0, 0));
  EXPECT_TRUE(box->intersect(&unit));
  EXPECT_EQ(hull->contains(kwVec3f(0, 0, 0)), KW_MATH_CONTAINMENT_RESULTS_NONE);  // a default entry

  // The test owns a reference to each instance it had made and must give it back.
  for (kwVolume* v : std::initializer_list<kwVolume*>{box, sphere, plane, oriented, hull}) v->release();
}

TEST(VolumeRegistration, BoxPoolBuildsEmptyBoxesInPlace) {
  registerVolumes();
  kwAABoxPool* pool = kwAABoxPool::instantiateFromPool(nullptr);
  ASSERT_NE(pool, nullptr);
  EXPECT_TRUE(pool->isObjectPool());
  Core::kwMetaObject* meta = kwAABox::getClassMetaSafe();
  EXPECT_EQ(pool->_elementAlignment, meta->_requiredAlignment);
  // Elements lie one after another in the pool's storage. With a size that is a multiple of the
  // alignment, every element is aligned if the first one is.
  EXPECT_EQ(pool->_elementSize % meta->_requiredAlignment, 0u);
  EXPECT_GE(pool->_elementSize, static_cast<unsigned>(meta->getInstanceSize()));
  ASSERT_EQ(pool->setCapacity(4), 0);
  kwAABox* box = pool->allocate();
  ASSERT_NE(box, nullptr);
  // allocate() returns a constructed object and not raw storage: its meta object is set and its
  // fields hold the empty box.
  EXPECT_EQ(box->getMeta(), meta);
  EXPECT_TRUE(box->isEmpty());
  box->extendBy(kwVec3f(1, 2, 3));
  EXPECT_EQ(box->contains(kwVec3f(1, 2, 3)), KW_MATH_CONTAINMENT_RESULTS_ALL);
  // The box lives in the pool's storage, so it goes back before the pool is released and must not
  // be used afterwards.
  pool->deallocate(box);
  pool->release();
}

// Every cell of the three pair lists and the five single lists over the
// five classes: the implemented entry of the tables of pair functions, or
// the default one.
TEST(VolumeRegistration, ListsHoldTheImplementedEntriesAndDefaultsElsewhere) {
  registerVolumes();
  // These values index the metas array and the expected tables, so metas must list the classes in
  // this order. Slots in the real lists are still found through typeOf().
  enum { A, P, S, X, H };  // kwAABox, kwPlane, kwSphere, kwBox, kwHull
  Core::kwMetaObject* metas[5] = {kwAABox::getClassMetaSafe(), kwPlane::getClassMetaSafe(),
                                  kwSphere::getClassMetaSafe(), kwBox::getClassMetaSafe(),
                                  kwHull::getClassMetaSafe()};
  // 17 of the 25 pairs are implemented, and not symmetrically: kwBox against kwPlane has an entry,
  // while kwPlane against kwBox falls to the default. Code that swaps the operands of a call can
  // therefore change its answer.
  struct Intersection {
    int self, other;
    kwIntersectionFunction fn;
  } intersections[] = {
      {A, A, &kwAABox::kwAABoxIntersectAABox},   {A, X, &kwAABox::kwAABoxIntersectBox},
      {A, P, &kwAABox::kwAABoxIntersectPlane},   {A, S, &kwAABox::kwAABoxIntersectSphere},
      {A, H, &kwAABox::kwAABoxIntersectHull},    {X, A, &kwBox::kwBoxIntersectAABox},
      {X, X, &kwBox::kwBoxIntersectBox},         {X, P, &kwBox::kwBoxIntersectPlane},
      {X, S, &kwBox::kwBoxIntersectSphere},      {P, A, &kwPlane::kwPlaneIntersectAABox},
      {P, P, &kwPlane::kwPlaneIntersectPlane},   {P, S, &kwPlane::kwPlaneIntersectSphere},
      {S, A, &kwSphere::kwSphereIntersectAABox}, {S, P, &kwSphere::kwSphereIntersectPlane},
      {S, S, &kwSphere::kwSphereIntersectSphere}, {H, A, &kwHull::kwHullIntersectAABox},
      {H, S, &kwHull::kwHullIntersectSphere}};
  // 15 pairs are implemented. kwHull appears on neither side, so containment with a hull as either
  // operand gives the default answer.
  struct Contains {
    int self, other;
    kwContainsFunction fn;
  } contains[] = {
      {A, A, &kwAABox::kwAABoxContainsAABox},    {A, X, &kwAABox::kwAABoxContainsBox},
      {A, P, &kwAABox::kwAABoxContainsPlane},    {A, S, &kwAABox::kwAABoxContainsSphere},
      {X, A, &kwBox::kwBoxContainsAABox},        {X, X, &kwBox::kwBoxContainsBox},
      {X, P, &kwBox::kwBoxContainsPlane},        {X, S, &kwBox::kwBoxContainsSphere},
      {P, A, &kwPlane::kwPlaneContainsAABox},    {P, P, &kwPlane::kwPlaneContainsPlane},
      {P, S, &kwPlane::kwPlaneContainsSphere},   {S, A, &kwSphere::kwSphereContainsAABox},
      {S, X, &kwSphere::kwSphereContainsBox},    {S, P, &kwSphere::kwSphereContainsPlane},
      {S, S, &kwSphere::kwSphereContainsSphere}};
  // 11 pairs are implemented. kwSphere has no entry for kwBox here, although it has one for
  // containment, so extending a sphere by an oriented box reaches the default.
  struct ExtendBy {
    int self, other;
    kwExtendByFunction fn;
  } extends[] = {
      {A, A, &kwAABox::kwAABoxExtendByAABox},   {A, X, &kwAABox::kwAABoxExtendByBox},
      {A, S, &kwAABox::kwAABoxExtendBySphere},  {X, A, &kwBox::kwBoxExtendByAABox},
      {X, X, &kwBox::kwBoxExtendByBox},         {X, S, &kwBox::kwBoxExtendBySphere},
      {P, A, &kwPlane::kwPlaneExtendByAABox},   {P, P, &kwPlane::kwPlaneExtendByPlane},
      {P, S, &kwPlane::kwPlaneExtendBySphere},  {S, A, &kwSphere::kwSphereExtendByAABox},
      {S, S, &kwSphere::kwSphereExtendBySphere}};

  // The expected tables start out full of defaults and the implemented pairs are written over
  // them. Comparing all 25 cells then catches an entry installed in the wrong slot as well as one
  // that was not installed.
  kwIntersectionFunction wantI[5][5];
  kwContainsFunction wantC[5][5];
  kwExtendByFunction wantE[5][5];
  for (int s = 0; s < 5; ++s) {
    for (int o = 0; o < 5; ++o) {
      wantI[s][o] = &kwVolume::kwVolumeIntersectVolume;
      wantC[s][o] = &kwVolume::kwVolumeContainsVolume;
      wantE[s][o] = &kwVolume::kwVolumeExtendByVolume;
    }
  }
  for (const Intersection& e : intersections) wantI[e.self][e.other] = e.fn;
  for (const Contains& e : contains) wantC[e.self][e.other] = e.fn;
  for (const ExtendBy& e : extends) wantE[e.self][e.other] = e.fn;
  const kwVolumeFunctionLists& l = gVolumeFunctionLists;
  for (int s = 0; s < 5; ++s) {
    for (int o = 0; o < 5; ++o) {
      // The index is built from the registered types with self first; swapping the two would read
      // the entry of the opposite pair.
      const uint32_t i = kwVolumePairIndex(typeOf(metas[s]), typeOf(metas[o]));
      EXPECT_EQ(l.intersection->get(i), wantI[s][o]) << "intersection " << s << "," << o;
      EXPECT_EQ(l.contains->get(i), wantC[s][o]) << "contains " << s << "," << o;
      EXPECT_EQ(l.extendBy->get(i), wantE[s][o]) << "extendBy " << s << "," << o;
    }
  }

  // Functions that take a ray or a point have one entry for each type, indexed by the type itself
  // and not through kwVolumePairIndex(). kwHull's row names the kwVolume defaults in all five
  // places.
  struct Singles {
    int self;
    kwRayIntersectionFunction intersectRay;
    kwContainsRayFunction containsRay;
    kwExtendByRayFunction extendByRay;
    kwContainsVecFunction containsVec;
    kwExtendByVecFunction extendByVec;
  } singles[] = {
      {A, &kwAABox::kwAABoxIntersectRay, &kwAABox::kwAABoxContainsRay, &kwAABox::kwAABoxExtendByRay,
       &kwAABox::kwAABoxContainsVec, &kwAABox::kwAABoxExtendByVec},
      {P, &kwPlane::kwPlaneIntersectRay, &kwPlane::kwPlaneContainsRay, &kwPlane::kwPlaneExtendByRay,
       &kwPlane::kwPlaneContainsVec, &kwPlane::kwPlaneExtendByVec},
      {S, &kwSphere::kwSphereIntersectRay, &kwSphere::kwSphereContainsRay, &kwSphere::kwSphereExtendByRay,
       &kwSphere::kwSphereContainsVec, &kwSphere::kwSphereExtendByVec},
      {X, &kwBox::kwBoxIntersectRay, &kwBox::kwBoxContainsRay, &kwBox::kwBoxExtendByRay,
       &kwBox::kwBoxContainsVec, &kwBox::kwBoxExtendByVec},
      {H, &kwVolume::kwVolumeIntersectRay, &kwVolume::kwVolumeContainsRay, &kwVolume::kwVolumeExtendByRay,
       &kwVolume::kwVolumeContainsVec, &kwVolume::kwVolumeExtendByVec}};
  for (const Singles& e : singles) {
    const uint32_t t = typeOf(metas[e.self]);
    EXPECT_EQ(l.rayIntersection->get(t), e.intersectRay) << e.self;
    EXPECT_EQ(l.containsRay->get(t), e.containsRay) << e.self;
    EXPECT_EQ(l.extendByRay->get(t), e.extendByRay) << e.self;
    EXPECT_EQ(l.containsVec->get(t), e.containsVec) << e.self;
    EXPECT_EQ(l.extendByVec->get(t), e.extendByVec) << e.self;
  }
}

TEST(VolumeRegistration, RegistrationIsIdempotent) {
  registerVolumes();
  const uint32_t n = kwVolume::getTypeCount();
  // Keeping the pointer lets the test tell a list that was kept from one that was built anew with
  // equal contents.
  kwIntersectionFunctionList* lists = gVolumeFunctionLists.intersection;
  const uint32_t boxType = typeOf(kwAABox::getClassMetaSafe());
  // Done before the count is taken: if this is the first use of kwRay, its meta object would
  // otherwise be added later and make the two counts differ.
  kwRay::getClassMetaSafe();
  const int metas = Core::kwGetMetaObjectCount();

  // Asking again, or handing a registered class to registerClass again,
  // adds no type and moves no entry; creating the lists again keeps them.
  kwRegisterMathModule();
  kwVolumeList::getClassMetaSafe();
  kwVolume::getClassMetaSafe();
  kwHull::getClassMetaSafe();
  // The root and kwRay are passed on purpose. registerClass() must ignore both, which the
  // unchanged type count and kwRay's _id of -1 confirm.
  for (Core::kwMetaObject* meta : {kwAABox::getClassMetaSafe(), kwSphere::getClassMetaSafe(),
                                   kwVolume::getClassMetaSafe(), kwRay::getClassMetaSafe()}) {
    kwVolume::registerClass(meta);
  }
  EXPECT_EQ(kwCreateVolumeFunctionLists(), 0);
  EXPECT_EQ(gVolumeFunctionLists.intersection, lists);
  EXPECT_EQ(kwVolume::getTypeCount(), n);
  EXPECT_EQ(gVolumeFunctionLists.intersection->getEntryCount(), n * n);
  EXPECT_EQ(typeOf(kwAABox::getClassMetaSafe()), boxType);
  EXPECT_EQ(kwRay::getClassMetaSafe()->_id, -1) << "not a volume";
  EXPECT_EQ(Core::kwGetMetaObjectCount(), metas);
  // Running a class's functions step again installs the same entries.
  kwSphere::registerVolumeFunctions();
  EXPECT_EQ(gVolumeFunctionLists.intersection->getEntryCount(), n * n);
  // Sphere is type 2 and plane is type 1, so this is slot 2 * 2 + 1 = 5.
  EXPECT_EQ(gVolumeFunctionLists.intersection->get(kwVolumePairIndex(2, 1)), &kwSphere::kwSphereIntersectPlane);
}

TEST(VolumeRegistration, ClassAddedLaterGetsDefaultsAgainstEveryClass) {
  registerVolumes();
  // The next type index equals the current count. This holds here only if no QuietVolume has been
  // made earlier in the process; otherwise the class would already have a smaller index.
  const uint32_t before = kwVolume::getTypeCount();
  QuietVolume quiet;
  EXPECT_EQ(typeOf(quiet.getMeta()), before);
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
    // The copy is taken before the two extendBy() calls and serves as the reference. The default
    // entry must leave v untouched, so the distances are compared for exact equality and not
    // within a tolerance.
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
  Core::kwMetaObject* meta = probe.getMeta();
  EXPECT_TRUE(meta->isOfType(QuietVolume::getClassMetaSafe()));
  EXPECT_NE(typeOf(meta), kwVolumeTypeUnassigned);
  EXPECT_NE(typeOf(meta), typeOf(QuietVolume::getClassMetaSafe())) << "a derived class has its own index";

  kwAABox box(kwVec3f(0, 0, 0), kwVec3f(1, 1, 1));
  kwSphere sphere(kwVec3f(0, 0, 0), 1);
  EXPECT_TRUE(probe.intersect(&box));
  EXPECT_TRUE(box.intersect(&probe));
  EXPECT_EQ(box.contains(&probe), KW_MATH_CONTAINMENT_RESULTS_PARTIAL);
  // The reverse pair answered PARTIAL just above; this order has no entry of its own and gives the
  // default.
  EXPECT_EQ(probe.contains(&box), KW_MATH_CONTAINMENT_RESULTS_NONE);
  probe.extendBy(&box);
  probe.extendBy(&sphere);
  // The box reached extendByAABox and raised the counter; the sphere went to the default, which
  // leaves it alone.
  EXPECT_EQ(probe._grownBy, 1);
  // Pairs it did not install stay defaults.
  EXPECT_FALSE(probe.intersect(&sphere));
  EXPECT_FALSE(sphere.intersect(&probe));
}

TEST(VolumeRegistration, DerivedConcreteClassGetsItsOwnIndexAndDefaults) {
  registerVolumes();
  DerivedBox derived(kwVec3f(0, 0, 0), kwVec3f(2, 2, 2));
  const uint32_t box = typeOf(kwAABox::getClassMetaSafe());
  const uint32_t own = typeOf(derived.getMeta());
  ASSERT_NE(own, kwVolumeTypeUnassigned);
  EXPECT_NE(own, box);
  EXPECT_EQ(typeOf(kwAABox::getClassMetaSafe()), box) << "the parent keeps its index";
  kwAABox plain(kwVec3f(1, 1, 1), kwVec3f(3, 3, 3));
  EXPECT_TRUE(plain.intersect(&plain));
  // The two boxes share the cube from 1 to 2 on each axis, so the false comes from the default
  // entry and not from geometry. Lookup uses the index of the object's own class and does not fall
  // back to the parent's entries.
  EXPECT_FALSE(plain.intersect(&derived));
  EXPECT_FALSE(derived.intersect(&plain));
  EXPECT_EQ(derived.contains(kwVec3f(1, 1, 1)), KW_MATH_CONTAINMENT_RESULTS_NONE);
  // Its functions are still callable directly.
  EXPECT_TRUE(kwAABox::kwAABoxIntersectAABox(&derived, &plain));
}

TEST(VolumeRegistration, RegisteredVolumesCopyHoldsOneOfEachDirectSubclass) {
  registerVolumes();
  kwVolumeList* list = nullptr;
  // Passing a null list makes the function create one, which the caller then owns and must
  // release.
  kwVolume::getRegisteredVolumesCopy(list, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getMeta(), kwVolumeList::getClassMetaSafe());
  // Further direct subclasses of kwVolume, such as QuietVolume, may follow the five if a test has
  // registered them.
  ASSERT_GE(list->getCount(), 5);
  const char* expected[] = {"kwAABox", "kwPlane", "kwSphere", "kwBox", "kwHull"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(list->getAt(i)->getTypeName(), expected[i]);
    // The list holds the one reference to each instance, so the volumes must not be used after the
    // list is released unless the caller takes a reference first.
    EXPECT_EQ(list->getAt(i)->getRefCount(), 1u);
  }
  EXPECT_TRUE(list->getAt(0)->isEmpty());  // a new box is empty
  list->release();
}

}  // namespace
