/*
 * Pins exact answers of contains, intersect and extendBy for chosen pairs of volumes, with literal
 * coordinates so that the results can be worked out by hand. The fixture registers the volume
 * classes before a test builds a volume, because the pair functions are looked up by type index.
 * Where both questions have an answer, the tests check contains against intersect, so a change to
 * one that forgets the other shows up here. Several expectations fix deliberately coarse answers,
 * which callers have to read as "not excluded" rather than as proof of overlap.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "volume_test_support.h"

// Hand-built cases of the pair functions: the boundaries (touching faces,
// rays ending on a face, parallel rays), the empty operands and the answers
// that sampling alone cannot pin down.

using namespace Math;
using namespace kwtest;

namespace {

// ALL normally says that the argument lies inside the object called. Two pairs read the other way
// round: kwAABox.contains(kwBox) and kwBox.contains(kwPlane) answer ALL when the object called
// lies inside the argument.
constexpr KW_MATH_CONTAINMENT_RESULTS NONE = KW_MATH_CONTAINMENT_RESULTS_NONE;
constexpr KW_MATH_CONTAINMENT_RESULTS PARTIAL = KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
constexpr KW_MATH_CONTAINMENT_RESULTS ALL = KW_MATH_CONTAINMENT_RESULTS_ALL;

// The oriented box holding an axis-aligned box, turned by m.
void orientedFrom(kwBox& x, const kwAABox& b, const kwMatrix44f* m = nullptr) {
  // Emptying first makes the result exactly b instead of the union with what x held before, so one
  // box can serve several cases in a row.
  x.empty();
  x.extendBy(&b);
  if (m != nullptr) x.transform(*m);
}

class VolumePairCases : public ::testing::Test {
 protected:
  void SetUp() override { registerVolumes(); }
};

TEST_F(VolumePairCases, PlaneContainsPlaneByNesting) {
  // A plane stands for the half-space norm . p <= offset. With y <= 1 as the first, normal
  // (0,-1,0) and offset 0 means y >= 0 and leaves a slab; offset -1 means y >= 1 and still shares
  // the plane y = 1, hence PARTIAL; offset -2 means y >= 2 and shares nothing.
  struct Case {
    kwVec3f n1;
    float d1;
    kwVec3f n2;
    float d2;
    KW_MATH_CONTAINMENT_RESULTS expected;
    const char* what;
  } cases[] = {
      {{0, 1, 0}, 2, {0, 1, 0}, 1, ALL, "same direction, second inside the first"},
      {{0, 1, 0}, 2, {0, 1, 0}, 2, ALL, "the same half-space"},
      {{0, 1, 0}, 1, {0, 1, 0}, 2, PARTIAL, "same direction, first inside the second"},
      {{0, 1, 0}, 1, {0, -1, 0}, 0, PARTIAL, "opposite, overlapping slab"},
      {{0, 1, 0}, 1, {0, -1, 0}, -1, PARTIAL, "opposite, touching"},
      {{0, 1, 0}, 1, {0, -1, 0}, -2, NONE, "opposite, disjoint"},
      {{0, 1, 0}, 1, {1, 0, 0}, -5, PARTIAL, "at an angle"},
  };
  for (const Case& c : cases) {
    const kwPlane p(c.n1, c.d1), q(c.n2, c.d2);
    EXPECT_EQ(p.contains(&q), c.expected) << c.what;
    // Disjoint exactly when the intersection test says so.
    EXPECT_EQ(p.intersect(&q), c.expected != NONE) << c.what;
  }
}

TEST_F(VolumePairCases, SphereContainsAABoxReportsOverlapWithoutCorners) {
  const kwAABox box(kwVec3f(-4, -4, -4), kwVec3f(4, 4, 4));
  // Counting corners inside the sphere is not enough. The sphere at x = 5 with radius 2 reaches x
  // = 3, past the face at 4, while the nearest corner is about 5.7 from its centre. For ALL the
  // farthest corner decides: sqrt(48) is about 6.93, just under 7.
  struct Case {
    kwVec3f c;
    float r;
    KW_MATH_CONTAINMENT_RESULTS expected;
    const char* what;
  } cases[] = {
      {{0, 0, 0}, 1, PARTIAL, "small sphere inside a large box"},
      {{5, 0, 0}, 2, PARTIAL, "sphere bulging into a face"},
      {{0, 0, 0}, 7, ALL, "box inside the sphere"},
      {{4.5f, 4.5f, 4.5f}, 1, PARTIAL, "sphere holding one corner"},
      {{10, 0, 0}, 2, NONE, "sphere apart"},
      {{0, 0, 0}, -1, NONE, "empty sphere"},
  };
  for (const Case& c : cases) {
    const kwSphere s(c.c, c.r);
    EXPECT_EQ(s.contains(&box), c.expected) << c.what;
  }
  // A default box is empty and must give NONE, not an ALL that holds because there is nothing to
  // be outside.
  const kwAABox empty;
  EXPECT_EQ(kwSphere(kwVec3f(0, 0, 0), 100).contains(&empty), NONE);
}

TEST_F(VolumePairCases, BoxAgainstSphereExcludesSpheresOutsideOneFace) {
  Rng rng(3);
  kwBox x;
  orientedFrom(x, kwAABox(kwVec3f(-1, -1, -1), kwVec3f(1, 1, 1)));
  // A sphere is excluded when it lies wholly beyond one face plane: 5 - 1 = 4 is past x = 1. At
  // 1.5 - 0.5 = 1 it just touches, and touching counts as overlap.
  struct Case {
    kwVec3f c;
    float r;
    KW_MATH_CONTAINMENT_RESULTS expected;
    const char* what;
  } cases[] = {
      {{5, 0, 0}, 1, NONE, "beyond the +x face, inside the others"},
      {{0, -3, 0}, 1.5f, NONE, "beyond the -y face"},
      {{0, 0, 0}, 0.5f, ALL, "inside"},
      {{1, 0, 0}, 0.5f, PARTIAL, "straddling a face"},
      {{1.5f, 0, 0}, 0.5f, PARTIAL, "touching a face"},
  };
  for (const Case& c : cases) {
    const kwSphere s(c.c, c.r);
    EXPECT_EQ(x.contains(&s), c.expected) << c.what;
    EXPECT_EQ(x.intersect(&s), c.expected != NONE) << c.what;
  }
  // Conservative near edges: this sphere misses the edge (its centre lies 0.57
  // from it) but reaches into the half-spaces of both faces.
  const kwSphere offEdge(kwVec3f(1.4f, 1.4f, 0), 0.5f);
  EXPECT_EQ(x.contains(&offEdge), PARTIAL);
}

TEST_F(VolumePairCases, SphereContainsBoxIsConservative) {
  kwBox x;
  orientedFrom(x, kwAABox(kwVec3f(-1, -1, -1), kwVec3f(1, 1, 1)));
  // Between non-empty operands this pair answers PARTIAL wherever they are; in these cases only an
  // empty operand turns it into NONE.
  EXPECT_EQ(kwSphere(kwVec3f(0, 0, 0), 10).contains(&x), PARTIAL);   // even holding the box
  EXPECT_EQ(kwSphere(kwVec3f(50, 0, 0), 1).contains(&x), PARTIAL);   // even far away
  EXPECT_EQ(kwSphere(kwVec3f(0, 0, 0), -1).contains(&x), NONE);
  kwBox emptied;
  emptied.empty();
  EXPECT_EQ(kwSphere(kwVec3f(0, 0, 0), 10).contains(&emptied), NONE);
}

TEST_F(VolumePairCases, AABoxBoundaries) {
  const kwAABox a(kwVec3f(0, 0, 0), kwVec3f(1, 1, 1));
  const kwAABox face(kwVec3f(1, 0, 0), kwVec3f(2, 1, 1));
  const kwAABox gap(kwVec3f(1.01f, 0, 0), kwVec3f(2, 1, 1));
  const kwAABox empty;
  const kwAABox everything(kwVec3f(-FLT_MAX, -FLT_MAX, -FLT_MAX), kwVec3f(FLT_MAX, FLT_MAX, FLT_MAX));
  const float nan = std::nanf("");
  // Comparisons with NaN are false, so an overlap test has to demand that its comparisons hold;
  // one that looks for a separating gap would find none and answer true.
  const kwAABox broken(kwVec3f(nan, 0, 0), kwVec3f(1, 1, 1));
  EXPECT_TRUE(a.intersect(&face));
  EXPECT_FALSE(a.intersect(&gap));
  EXPECT_FALSE(a.intersect(&empty));
  EXPECT_FALSE(empty.intersect(&a));
  EXPECT_TRUE(everything.intersect(&empty));  // spans +-FLT_MAX
  EXPECT_FALSE(a.intersect(&broken));
  EXPECT_EQ(a.contains(&face), PARTIAL);
  EXPECT_EQ(everything.contains(&a), ALL);
  EXPECT_EQ(a.contains(&empty), NONE);

  // Extending: an empty box takes the other, an empty other changes nothing.
  kwAABox grown;
  grown.extendBy(&a);
  EXPECT_EQ(grown._min, a._min);
  EXPECT_EQ(grown._max, a._max);
  grown.extendBy(&empty);
  EXPECT_EQ(grown._max, a._max);
}

TEST_F(VolumePairCases, AABoxAgainstOrientedBoxExchangesOperands) {
  kwBox large, small;
  orientedFrom(large, kwAABox(kwVec3f(-5, -5, -5), kwVec3f(5, 5, 5)));
  orientedFrom(small, kwAABox(kwVec3f(-1, -1, -1), kwVec3f(1, 1, 1)));
  const kwAABox mid(kwVec3f(-2, -2, -2), kwVec3f(2, 2, 2));
  // Both call directions ask whether the aligned box lies inside the oriented one. That is why mid
  // against small is PARTIAL although mid encloses small.
  EXPECT_EQ(mid.contains(&large), ALL);  // the box lies inside the oriented box
  EXPECT_EQ(mid.contains(&small), PARTIAL);
  EXPECT_EQ(large.contains(&mid), ALL);
  EXPECT_EQ(small.contains(&mid), PARTIAL);
}

TEST_F(VolumePairCases, RaysAgainstAABox) {
  const kwAABox box(kwVec3f(0, 0, 0), kwVec3f(1, 1, 1));
  // The segment runs from o to o + u * len with both ends included: from x = -2, length 2 arrives
  // at the face x = 0 and 1.99 stops at -0.01. In the parallel case u.y is 0, so the y slab gives
  // no crossing point and the origin's y = 2 has to rule the ray out.
  struct Case {
    kwVec3f o, u;
    float len;
    bool hit;
    KW_MATH_CONTAINMENT_RESULTS cont;
    const char* what;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f}, {1, 0, 0}, 0, true, ALL, "starts inside, length 0"},
      {{0.5f, 0.5f, 0.5f}, {1, 0, 0}, 5, true, PARTIAL, "starts inside, leaves"},
      {{-2, 0.5f, 0.5f}, {1, 0, 0}, 2, true, PARTIAL, "reaches the face at its length"},
      {{-2, 0.5f, 0.5f}, {1, 0, 0}, 1.99f, false, NONE, "stops short"},
      {{-2, 0.5f, 0.5f}, {1, 0, 0}, 5, true, PARTIAL, "passes through"},
      {{-2, 2, 0.5f}, {1, 0, 0}, 5, false, NONE, "parallel to the y slab, outside it"},
      {{2, 0.5f, 0.5f}, {1, 0, 0}, 5, false, NONE, "points away"},
  };
  for (const Case& c : cases) {
    kwRay r;
    setRay(r, c.o, c.u, c.len);
    EXPECT_EQ(box.intersect(&r), c.hit) << c.what;
    EXPECT_EQ(box.contains(&r), c.cont) << c.what;
  }
}

TEST_F(VolumePairCases, RaysAgainstSphereOrientedBoxAndPlane) {
  const kwSphere s(kwVec3f(0, 0, 0), 2);
  kwRay r;
  setRay(r, kwVec3f(-0.5f, 0, 0), kwVec3f(1, 0, 0), 1);  // wholly inside: no surface crossing
  EXPECT_FALSE(s.intersect(&r));
  EXPECT_EQ(s.contains(&r), ALL);
  setRay(r, kwVec3f(-5, 0, 0), kwVec3f(1, 0, 0), 10);
  EXPECT_TRUE(s.intersect(&r));
  EXPECT_EQ(s.contains(&r), PARTIAL);

  kwBox x;
  kwMatrix44f m;
  m.makeRotation(0.6f, kwVec3f(0, 0, 1));
  orientedFrom(x, kwAABox(kwVec3f(-1, -1, -1), kwVec3f(1, 1, 1)), &m);
  // Testing the two end points alone would answer NONE here; the crossing in between has to be
  // found.
  setRay(r, kwVec3f(-5, 0, 0), kwVec3f(1, 0, 0), 10);  // through, neither end inside
  EXPECT_TRUE(x.intersect(&r));
  EXPECT_EQ(x.contains(&r), PARTIAL);
  setRay(r, kwVec3f(-5, 3, 0), kwVec3f(1, 0, 0), 10);  // misses
  EXPECT_FALSE(x.intersect(&r));
  // The end is 5 + 1 * -10 = -5, so entry and exit must be put in order for a negative length too.
  setRay(r, kwVec3f(5, 0, 0), kwVec3f(1, 0, 0), -10);  // runs backwards through the box
  EXPECT_EQ(x.contains(&r), PARTIAL);

  // The plane judges the segment by its end point.
  const kwPlane ground(kwVec3f(0, 1, 0), 0);
  // The end is at y = 2 - 3 = -1, below the ground; with length 1 it stops at y = 1 and the plane
  // reports nothing.
  setRay(r, kwVec3f(0, 2, 0), kwVec3f(0, -1, 0), 3);
  EXPECT_EQ(ground.contains(&r), PARTIAL);
  EXPECT_TRUE(ground.intersect(&r));
  setRay(r, kwVec3f(0, 2, 0), kwVec3f(0, -1, 0), 1);
  EXPECT_EQ(ground.contains(&r), NONE);
  EXPECT_FALSE(ground.intersect(&r));
}

TEST_F(VolumePairCases, SphereGrowth) {
  kwSphere s(kwVec3f(1, 1, 1), 1);
  // Centres this close count as one: the centre stays put and the larger radius wins. The cast
  // turns the temporary into an lvalue whose address can be taken; it lives until the call is
  // over.
  s.extendBy(&static_cast<const kwSphere&>(kwSphere(kwVec3f(1, 1, 1.0001f), 3)));  // coincident centres
  EXPECT_EQ(s._center, kwVec3f(1, 1, 1));
  EXPECT_EQ(s._radius, 3.0f);
  s.extendBy(&static_cast<const kwSphere&>(kwSphere(kwVec3f(1, 1, 1), 0.5f)));  // nested, smaller
  EXPECT_EQ(s._radius, 3.0f);
  kwSphere t(kwVec3f(0, 0, 0), 1);
  // Along x the spheres span -1 to 1 and 3 to 5, so the joint span -1 to 5 gives centre 2 and
  // radius 3.
  t.extendBy(&static_cast<const kwSphere&>(kwSphere(kwVec3f(4, 0, 0), 1)));
  EXPECT_TRUE(Vec3Near(t._center, kwVec3f(2, 0, 0), 1e-6f));
  EXPECT_FLOAT_EQ(t._radius, 3.0f);

  kwSphere fromBox;
  fromBox.extendBy(&static_cast<const kwAABox&>(kwAABox(kwVec3f(0, 0, 0), kwVec3f(2, 2, 2))));
  EXPECT_EQ(fromBox._center, kwVec3f(1, 1, 1));
  EXPECT_FLOAT_EQ(fromBox._radius, std::sqrt(3.0f));
}

TEST_F(VolumePairCases, HullsExcludeOnlyByTheirPlanes) {
  kwHull hull;
  const kwAABox box(kwVec3f(5, 5, 5), kwVec3f(6, 6, 6));
  const kwSphere sphere(kwVec3f(-9, 0, 0), 1);
  const kwAABox empty;
  // Without planes: empty, yet excluding nothing.
  EXPECT_TRUE(hull.intersect(&box));
  EXPECT_TRUE(hull.intersect(&sphere));
  EXPECT_TRUE(box.intersect(&hull));
  EXPECT_FALSE(hull.intersect(&empty));
  EXPECT_FALSE(hull.intersect(&static_cast<const kwSphere&>(kwSphere())));

  // Hull planes keep points where x * px + y * py + z * pz + w >= 0, the opposite sign convention
  // to kwPlane. The box starts at x = 5 and is cut off by this one plane.
  hull._planes.append(kwVec4f(-1, 0, 0, 2));  // x <= 2
  EXPECT_FALSE(hull.intersect(&box));
  EXPECT_TRUE(hull.intersect(&sphere));
  EXPECT_EQ(hull.contains(&box), NONE);

  // Rays and points: defaults, and extendBy leaves the hull alone.
  kwRay r;
  setRay(r, kwVec3f(0, 0, 0), kwVec3f(1, 0, 0), 1);
  // The segment satisfies x <= 2, yet the answer is false: for hulls, false and NONE do not prove
  // a ray or point to be outside.
  EXPECT_FALSE(hull.intersect(&r));
  EXPECT_EQ(hull.contains(&r), NONE);
  EXPECT_EQ(hull.contains(kwVec3f(0, 0, 0)), NONE);
  hull.extendBy(kwVec3f(10, 0, 0));
  hull.extendBy(&r);
  hull.extendBy(&box);
  ASSERT_EQ(hull._planes.getCount(), 1);
  EXPECT_EQ(hull._planes[0], kwVec4f(-1, 0, 0, 2));
}

TEST_F(VolumePairCases, PlanesAgainstBoxes) {
  const kwPlane p(kwVec3f(1, -1, 0), 0);  // x <= y
  // The octant records the signs of the normal; here only y is negative.
  EXPECT_EQ(p._octant, 2u);
  const kwAABox below(kwVec3f(-3, 1, 0), kwVec3f(-2, 2, 1));
  const kwAABox across(kwVec3f(-1, -1, 0), kwVec3f(1, 1, 1));
  const kwAABox above(kwVec3f(2, -3, 0), kwVec3f(3, -2, 1));
  EXPECT_EQ(p.contains(&below), ALL);
  EXPECT_EQ(p.contains(&across), PARTIAL);
  EXPECT_EQ(p.contains(&above), NONE);
  EXPECT_TRUE(p.intersect(&across));
  EXPECT_FALSE(p.intersect(&above));
  EXPECT_EQ(across.contains(&p), PARTIAL);  // never ALL
  EXPECT_EQ(above.contains(&p), NONE);
  kwPlane corrupt(kwVec3f(1, 0, 0), 0);
  // Three signs give 0 to 7, so 9 is out of range and must yield NONE, although the box straddles
  // x = 0.
  corrupt._octant = 9;
  EXPECT_EQ(corrupt.contains(&across), NONE);

  // The oriented box against a plane: how much of the box lies in the half-space.
  kwBox x;
  orientedFrom(x, below);
  EXPECT_EQ(x.contains(&p), ALL);
  orientedFrom(x, across);
  EXPECT_EQ(x.contains(&p), PARTIAL);
  orientedFrom(x, above);
  EXPECT_EQ(x.contains(&p), NONE);
  EXPECT_FALSE(x.intersect(&p));

  // Growing a plane moves it outward along its normal only.
  kwPlane q(kwVec3f(0, 1, 0), 0);
  // This box tops out at y = -2, already inside y <= 0, so the offset must not shrink. The next
  // box reaches y = 2 and the sphere 5 + 1 = 6.
  q.extendBy(&above);
  EXPECT_EQ(q._offset, 0.0f);
  q.extendBy(&below);
  EXPECT_EQ(q._offset, 2.0f);
  q.extendBy(&static_cast<const kwSphere&>(kwSphere(kwVec3f(0, 5, 0), 1)));
  EXPECT_EQ(q._offset, 6.0f);
  EXPECT_EQ(q._norm, kwVec3f(0, 1, 0));
}

}  // namespace
