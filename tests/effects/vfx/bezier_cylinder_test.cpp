/*
 * Compares the vertices written for Bezier ribbons and cylinder tubes with positions computed here
 * from the plain formulas. A test starts the camera, builds a segment, changes a few of its
 * settings, plays it and reads the recorded vertices of one frame. Vertices come in pairs: the two
 * edges of the ribbon at one sample, or the end ring and start ring of the tube at one angle. So
 * index 2i and 2i + 1 belong together throughout, and the counts follow from the number of pairs.
 */
#include <cmath>
#include <string>
#include <vector>

#include "effects/vfx/vfx_primitive_geometry.h"
#include "tests/effects/vfx/vfx_line_family_fixture.h"

// The Bezier and the cylinder primitives against their formulas: the
// curve's samples and widths, the tube's rings and arcs, their placeholders
// and vertex counts.

namespace {

using namespace Vfx;
using VfxTest::RecordedVertex;
using VfxTest::expectNear;

// t is not clamped, so a value outside 0 to 1 gives a point beyond a or b on the same line.
Math::kwVec3f lerp(const Math::kwVec3f& a, const Math::kwVec3f& b, float t) {
  return Math::kwVec3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}
// The cubic curve's point by the Bernstein form.
Math::kwVec3f curveAt(const Math::kwVec3f& p0, const Math::kwVec3f& p1, const Math::kwVec3f& p2, const Math::kwVec3f& p3,
                      float t) {
  const float u = 1.0f - t;
  const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
  return Math::kwVec3f(b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y,
                       b0 * p0.z + b1 * p1.z + b2 * p2.z + b3 * p3.z);
}
// The ribbon spreads equally to both sides of its curve, so the midpoint of a pair is the curve's
// own point.
Math::kwVec3f middle(const RecordedVertex& a, const RecordedVertex& b) { return lerp(a.p, b.p, 0.5f); }
float distance(const Math::kwVec3f& a, const Math::kwVec3f& b) {
  const Math::kwVec3f d(a.x - b.x, a.y - b.y, a.z - b.z);
  return std::sqrt(d.dot(d));
}

class Bezier : public VfxTest::LineFamilyFixture {
 protected:
  // From (-2, 0, 0) to (2, 0, 0) on one bolt, the handles (0, 0, 1).
  kwVfxBezierData* curve() {
    // The two points lie 4 apart along x. Start and end width are equal, so the pairs keep one
    // distance unless a test changes them.
    auto* data = segment<kwVfxBezierData>(Math::kwVec3f(-2.0f, 0.0f, 0.0f), Math::kwVec3f(2.0f, 0.0f, 0.0f));
    data->_startWidth = kwVfxRangedCurve::constant(0.5f);
    data->_endWidth = kwVfxRangedCurve::constant(0.5f);
    return data;
  }
};

TEST_F(Bezier, ScaledHandlesLieACurveLengthAlongTheBoltsZ) {
  startWithCamera();
  play(curve());
  const std::vector<RecordedVertex> v = frameVertices();
  ASSERT_EQ(v.size(), 36u) << "18 samples, the first in its helper";
  // L = 4: both control points at the bolt's origin plus 4 along z.
  const Math::kwVec3f s(-2, 0, 0), e(2, 0, 0), h(0, 0, 4);
  // 18 samples leave 17 steps, so i / 17 reaches exactly 0 and 1 and the ribbon touches both end
  // points.
  for (int i = 0; i < 18; ++i) {
    expectNear(middle(v[2 * i], v[2 * i + 1]), curveAt(s, h, h, e, static_cast<float>(i) / 17.0f), "sample", i);
    EXPECT_NEAR(distance(v[2 * i].p, v[2 * i + 1].p), 0.5f, 1e-4f) << i;
    // u along the curve, v across it.
    EXPECT_NEAR(v[2 * i].u, static_cast<float>(i) / 17.0f, 1e-5f) << i;
    EXPECT_FLOAT_EQ(v[2 * i].v, 1.0f);
    EXPECT_FLOAT_EQ(v[2 * i + 1].v, 0.0f);
  }
}

TEST_F(Bezier, HandlesAtTheBoltOriginsGiveAStraightRibbonThatTapersBySample) {
  startWithCamera();
  auto* data = segment<kwVfxBezierData>(Math::kwVec3f(0.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 0.0f, 0.0f));
  // Zero handles put the inner control points on S and E, so the curve has no bend and runs
  // straight between the bolts.
  data->_startHandle._low = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  data->_endHandle._low = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  data->_startWidth = kwVfxRangedCurve::constant(2.0f);
  data->_endWidth = kwVfxRangedCurve::constant(0.0f);
  // Ignored by the Bezier: billboarding, roll, offsets.
  data->_lineFlags = 0;
  data->_orientationAngle = kwVfxRangedCurve::constant(45.0f);
  data->_startOffset = kwVfxRangedCurve::constant(0.5f);
  Math::kwMatrix44f first;
  first.makeTranslation(Math::kwVec3f(-3.0f, 0.0f, 0.0f));
  Math::kwMatrix44f second;
  second.makeTranslation(Math::kwVec3f(3.0f, 0.0f, 1.0f));
  // The end bolt's matrix goes before the start bolt's.
  play(data, &second, &first);
  const std::vector<RecordedVertex> v = frameVertices();
  ASSERT_EQ(v.size(), 36u);
  const Math::kwVec3f s(-3, 0, 0), e(3, 0, 1);
  for (int i = 0; i < 18; ++i) {
    const float u = static_cast<float>(i) / 17.0f;
    const Math::kwVec3f p = middle(v[2 * i], v[2 * i + 1]);
    // On the segment from S to E (the curve's parameter is not its length).
    const Math::kwVec3f onLine = lerp(s, e, (p.x - s.x) / (e.x - s.x));
    expectNear(p, onLine, "on the segment", i);
    // Handles on the end points leave the curve no tangent at its two ends:
    // those samples fall on the curve.
    const float width = i == 0 || i == 17 ? 0.0f : 2.0f * (1.0f - u);
    // The width falls with the sample number and not with the distance covered: sample 1 has 2 x
    // 16/17, about 1.88, though it still lies close to S.
    EXPECT_NEAR(distance(v[2 * i].p, v[2 * i + 1].p), width, 1e-4f) << "linear in the sample " << i;
  }
}

TEST_F(Bezier, ATangentAlongTheViewPutsBothVerticesOnTheCurveAndTwoInstancesWrite74) {
  startWithCamera();
  // Along the view direction (y): every tangent is parallel to it.
  auto* data = segment<kwVfxBezierData>(Math::kwVec3f(0.0f, -2.0f, 0.0f), Math::kwVec3f(0.0f, 2.0f, 0.0f), 2.0f);
  // End points and handles all lie on the y axis, so the curve never leaves it. The ribbon's side
  // direction is perpendicular to both tangent and view, and for parallel vectors it has no
  // length.
  data->_startHandle._low = Math::kwVec3f(0.0f, -1.0f, 0.0f);
  data->_endHandle._low = Math::kwVec3f(0.0f, 1.0f, 0.0f);
  data->_bezierFlags = 0;
  play(data);
  const std::vector<RecordedVertex> v = frameVertices();
  // The first instance writes 18 pairs, 36 vertices, and the second writes two more than that, 38.
  // Only the first one's pairs are measured below.
  ASSERT_EQ(v.size(), 36u + 38u);
  for (size_t i = 0; i < 36; i += 2) EXPECT_NEAR(distance(v[i].p, v[i + 1].p), 0.0f, 1e-6f) << i;
}

TEST_F(Bezier, ItsTwoHandlesAreDrawnOnceAndItsDebugViewShowsThem) {
  startWithCamera();
  kwVfxBezierData* data = curve();
  // The second vector is a range added to the first, so z is drawn from 1 up to 1 + 2 = 3.
  data->_startHandle = kwRangedVector{Math::kwVec3f(0, 0, 1), Math::kwVec3f(0, 0, 2)};
  Core::kwHandle h = play(data);
  frame();
  auto* instance = instanceOf<kwVfxBezierInstance>(h);
  ASSERT_NE(instance, nullptr);
  const Math::kwVec3f drawn = instance->_startHandle;
  EXPECT_GE(drawn.z, 1.0f);
  EXPECT_LT(drawn.z, 3.0f);
  frame();
  // Compared exactly, because a second draw would almost surely give another value, while a stored
  // one stays the same to the last bit.
  EXPECT_EQ(instance->_startHandle.z, drawn.z) << "drawn at birth only";
  VfxTest::RecordingDrawer drawer;
  manager->_debugDrawer = &drawer;
  primitiveOf(h)->drawDebugGeometry(manager);
  // drawer is a local object, so the manager must let go of it before the test ends. This stands
  // ahead of the assertions because a failing ASSERT returns at once.
  manager->_debugDrawer = kwVfxDebugDrawer::getDefault();
  ASSERT_EQ(drawer.solidBoxes.size(), 2u);
  // back() below needs a line that is not missing, so the count is a fatal check.
  ASSERT_EQ(drawer.lines.size() >= 2u, true);
  // The start handle's middle (0, 0, 2) times L = 4, a box of half size 3.
  expectNear(drawer.solidBoxes[0]._min, Math::kwVec3f(-3, -3, 5), "box", 0);
  expectNear(drawer.solidBoxes[0]._max, Math::kwVec3f(3, 3, 11), "box", 0);
  const Render::kwDebugLine& last = drawer.lines.back();
  expectNear(last._v0, Math::kwVec3f(2, 0, 0), "from the end point", 0);
  // The end handle has no range: (0, 0, 1) times the length 4 gives (0, 0, 4).
  expectNear(last._v1, Math::kwVec3f(0, 0, 4), "to the end handle", 0);
}

class Cylinder : public VfxTest::LineFamilyFixture {
 protected:
  // Along +y from the origin (the frame is then the identity at S): start
  // width 2, end width 1, not a billboard.
  kwVfxCylinderData* tube(float count = 1.0f) {
    // Widths are diameters, so the start ring has radius 1 and the end ring 0.5. The segment is 4
    // long, which puts the end ring at y = 4.
    auto* data = segment<kwVfxCylinderData>(Math::kwVec3f(0.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 4.0f, 0.0f), count);
    data->_lineFlags = 0;
    data->_startWidth = kwVfxRangedCurve::constant(2.0f);
    data->_endWidth = kwVfxRangedCurve::constant(1.0f);
    return data;
  }
};

TEST_F(Cylinder, TheDefaultTubeIsClosedWithItsSeamAlongPlusZ) {
  startWithCamera();
  play(tube());
  const std::vector<RecordedVertex> v = frameVertices();
  ASSERT_EQ(v.size(), 48u);
  for (int i = 0; i < 24; ++i) {
    // 24 points leave 23 steps around the circle, turned into radians here. Angle 0 points along
    // +z and 90 degrees along +x, hence the sine in x and the cosine in z.
    const float a = static_cast<float>(i) * 360.0f / 23.0f * 0.0174532924f;
    expectNear(v[2 * i].p, Math::kwVec3f(0.5f * std::sin(a), 4.0f, 0.5f * std::cos(a)), "end ring", i);
    expectNear(v[2 * i + 1].p, Math::kwVec3f(std::sin(a), 0.0f, std::cos(a)), "start ring", i);
    EXPECT_NEAR(v[2 * i].u, static_cast<float>(i) / 23.0f, 1e-5f);
    EXPECT_FLOAT_EQ(v[2 * i].v, 1.0f);
    EXPECT_FLOAT_EQ(v[2 * i + 1].v, 0.0f);
  }
  expectNear(v[0].p, Math::kwVec3f(0, 4, 0.5f), "the seam", 0);
  // The last pair stands at 360 degrees and repeats the first position. It is a vertex of its own
  // because u is 1 there and 0 at the start.
  expectNear(v[46].p, v[0].p, "closed", 46);
}

TEST_F(Cylinder, EqualArcsAConeAndABoltScaleShapeTheRings) {
  struct Case {
    const char* what;
    void (*shape)(kwVfxCylinderData*);
    float scale;
  };
  const Case cases[] = {
      {"equal arcs",
       [](kwVfxCylinderData* d) {
         // The third number is the constant term and the next two are the limits, so both arcs are
         // a fixed 90 degrees within 0 to 360.
         d->_startArcAngle = kwRangedQuadratic{0, 0, 90, 0, 360, 0, 0, 0};
         d->_endArcAngle = kwRangedQuadratic{0, 0, 90, 0, 360, 0, 0, 0};
       },
       1.0f},
      {"a cone", [](kwVfxCylinderData* d) { d->_startWidth = kwVfxRangedCurve::constant(0.0f); }, 1.0f},
      {"the end bolt scaled 2", [](kwVfxCylinderData*) {}, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startWithCamera();
    kwVfxCylinderData* data = tube(2.0f);
    c.shape(data);
    Math::kwMatrix44f second;
    // A scale of 1 leaves the identity, so only the last case changes the end bolt.
    second.makeScale(c.scale);
    play(data, &second);
    const std::vector<RecordedVertex> all = frameVertices();
    ASSERT_EQ(all.size(), 48u + 50u) << "two instances in one helper";
    // The first instance fills the first 48 vertices; the 50 of the second are counted but not
    // compared.
    const std::vector<RecordedVertex> v(all.begin(), all.begin() + 48);
    if (c.scale != 1.0f) {
      // The end ring turns about the end point scaled from (0, 4, 0).
      expectNear(v[0].p, Math::kwVec3f(0.0f, 8.0f, 1.0f), "end radius 0.5 x 2 on a segment of 8", 0);
      // Only the end bolt is scaled, so the start ring keeps radius 1 while the end point moves
      // from y = 4 to 8.
      expectNear(v[1].p, Math::kwVec3f(0.0f, 0.0f, 1.0f), "start radius kept", 1);
      continue;
    }
    for (int i = 1; i < 24; ++i) {
      // A lambda without captures converts to a plain function pointer, which lets the loop
      // recognise its case by comparing pointers.
      if (c.shape == cases[0].shape) {
        expectNear(v[2 * i].p, v[0].p, "a strip of no area", i);
        expectNear(v[2 * i + 1].p, v[1].p, "a strip of no area", i);
      } else {
        // A start width of 0 gives radius 0, so the whole start ring shrinks to the start point.
        expectNear(v[2 * i + 1].p, Math::kwVec3f(0, 0, 0), "the cone's tip", i);
      }
    }
    if (c.shape == cases[0].shape) expectNear(v[0].p, Math::kwVec3f(0.5f, 4.0f, 0.0f), "at 90 degrees: +x", 0);
  }
}

TEST_F(Cylinder, AnArcBelowItsMinimumIsTheMinimumEvenAboveTheMaximum) {
  Utils::kwRandomState random;
  // The constant -10 lies below the minimum 5, and 5 is returned although the maximum is 2: the
  // lower limit wins when the two cross.
  const kwRangedQuadratic low{0.0f, 0.0f, -10.0f, 5.0f, 2.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(kwVfxEvaluateQuadratic(low, 0.5f, random), 5.0f);
  // The polynomial is x² + 2x + 3. At x = 1 it gives 6 and is cut to the maximum 4; at x = 0.1 it
  // gives 3.21, inside the limits, and passes unchanged.
  const kwRangedQuadratic high{1.0f, 2.0f, 3.0f, 0.0f, 4.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(kwVfxEvaluateQuadratic(high, 1.0f, random), 4.0f);
  EXPECT_NEAR(kwVfxEvaluateQuadratic(high, 0.1f, random), 0.01f + 0.2f + 3.0f, 1e-6f);
}

TEST_F(Cylinder, AnInvisibleOrThinTubeWritesItsFiftyVerticesAtTheOrigin) {
  struct Case {
    const char* what;
    void (*spoil)(kwVfxCylinderData*);
  };
  // Each case leaves nothing to draw in its own way: no opacity, no length between the ends, no
  // radius, or an alpha that fails any ordered comparison. The last has to count as invisible too.
  const Case cases[] = {
      {"alpha 0", [](kwVfxCylinderData* d) { d->_alpha = kwVfxRangedCurve::constant(0.0f); }},
      {"equal offsets", [](kwVfxCylinderData* d) { d->_startOffset = d->_endOffset; }},
      {"both radii 0", [](kwVfxCylinderData* d) { d->_startWidth = d->_endWidth = kwVfxRangedCurve::constant(0.0f); }},
      {"a NaN alpha", [](kwVfxCylinderData* d) { d->_alpha = kwVfxRangedCurve::constant(NAN); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startWithCamera();
    kwVfxCylinderData* data = tube(2.0f);
    c.spoil(data);
    play(data);
    const std::vector<RecordedVertex> v = frameVertices();
    // 48 + 50, the same as for two visible tubes, so the number of vertices does not depend on
    // whether anything can be seen.
    ASSERT_EQ(v.size(), 98u);
    for (const RecordedVertex& x : v) {
      // Exact equality is meant: placeholders are written as zeros, not computed, so no rounding
      // is allowed for.
      EXPECT_EQ(x.p, Math::kwVec3f(0, 0, 0));
      EXPECT_EQ(x.colour, 0u);
    }
  }
}

TEST_F(Cylinder, ABillboardMeasuresItsArcFromTheSideFacingTheViewer) {
  startWithCamera();
  // Across the view (along x): +Z of the frame points back at the camera.
  auto* data = segment<kwVfxCylinderData>(Math::kwVec3f(-2.0f, 0.0f, 0.0f), Math::kwVec3f(2.0f, 0.0f, 0.0f));
  // This setting makes the tube a billboard, where tube() clears the flags. The widths are left at
  // their defaults.
  data->_lineFlags = 0x20;
  play(data);
  const std::vector<RecordedVertex> v = frameVertices();
  ASSERT_EQ(v.size(), 48u);
  // Vertex 1 is the start ring at angle 0. It sits at the start point (-2, 0, 0) moved by the
  // radius 0.5 along -y, where +z pointed for the fixed tubes.
  expectNear(v[1].p, Math::kwVec3f(-2.0f, -0.5f, 0.0f), "the seam towards the camera at -y", 1);
}

}  // namespace
