/*
 * Plays lines through the fixture's manager and reads back the vertices recorded for a frame, or
 * the state of the live instance. The expected ribbon is computed separately: expectedRibbon
 * places the five points from the segment's frame, and expectFirstInHelper checks them in strip
 * order with texture corners and colour. Later tests change the data, the bolts or the flags while
 * an effect plays and look at the next frames. Each test, and each pass of a loop that needs a new
 * state, begins with startWithCamera, since the billboards depend on the view direction. The
 * expected positions rest on a frame step of 0.1 seconds.
 */
#include <cmath>
#include <string>
#include <vector>

#include "effects/vfx/vfx_primitive_geometry.h"
#include "tests/effects/vfx/vfx_line_family_fixture.h"

// The line primitive against its formulas: the two points, the segment's
// frame, the five ribbon points and the two strip pieces; what stops its
// drawing; its activation, bolts, order and bounds.

namespace {

using namespace Vfx;
using VfxTest::RecordedVertex;
using VfxTest::cross;
using VfxTest::expectNear;
using VfxTest::unit;

// The ribbon the formulas give for S, E, the half widths, offsets and roll,
// with the view direction V for a billboard: P0 ... P4.
struct Ribbon {
  // P1 and P3 are the two corners at the start offset, P0 and P2 those at the end offset, and P4
  // is the centre. P0 and P1 lie on the -X side, P2 and P3 on the +X side.
  Math::kwVec3f p[5];
};

// v turned by angle about the unit axis k (Rodrigues).
Math::kwVec3f turned(const Math::kwVec3f& v, const Math::kwVec3f& k, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const Math::kwVec3f kv = cross(k, v);
  const float kd = k.dot(v) * (1.0f - c);
  return Math::kwVec3f(v.x * c + kv.x * s + k.x * kd, v.y * c + kv.y * s + k.y * kd, v.z * c + kv.z * s + k.z * kd);
}

Ribbon expectedRibbon(const Math::kwVec3f& s, const Math::kwVec3f& e, float hs, float he, float o1, float o2,
                      float degrees, bool billboard, const Math::kwVec3f& view) {
  // The points are first found in the segment's own frame, with X across, d along and Z out of the
  // ribbon, and then carried into the world by at(). The offsets are fractions of the length: from
  // (-2, 0, 0) to (2, 0, 0) with offsets 0.25 and 1, P1 and P3 lie 1 along, at x = -1, P0 and P2
  // lie 4 along, at x = 2, and P4 lies 2.5 along, at x = 0.5. S and E must differ, or there is no
  // direction.
  const Math::kwVec3f se(e.x - s.x, e.y - s.y, e.z - s.z);
  const float length = std::sqrt(se.dot(se));
  const Math::kwVec3f d = unit(se);
  Math::kwVec3f x;
  Math::kwVec3f z;
  if (billboard) {
    // X is at right angles to both the line and the view, so the width is seen in full at roll 0.
    // For d = (1, 0, 0) and a view of (0, -1, 0), X is (0, 0, -1) and Z is (0, -1, 0). A line
    // along the view makes this cross product zero, so such a line cannot be checked with this
    // function.
    x = unit(cross(d, view));
    z = cross(x, d);
  } else {
    // The shortest turn of +y onto d, applied to +x and +z.
    const Math::kwVec3f y(0.0f, 1.0f, 0.0f);
    const Math::kwVec3f axis = cross(y, d);
    const float sine = std::sqrt(axis.dot(axis));
    const float angle = std::atan2(sine, y.dot(d));
    // When d is along +y or -y the cross product vanishes and gives no axis. +x is at right angles
    // to y and serves for both: the angle is then 0 for +y, which turns nothing, or pi for -y.
    const Math::kwVec3f k = sine > 1e-6f ? Math::kwVec3f(axis.x / sine, axis.y / sine, axis.z / sine)
                                         : Math::kwVec3f(1.0f, 0.0f, 0.0f);
    x = turned(Math::kwVec3f(1.0f, 0.0f, 0.0f), k, angle);
    z = turned(Math::kwVec3f(0.0f, 0.0f, 1.0f), k, angle);
  }
  // The roll turns the width offset within the X-Z plane, about the line itself. A half width of
  // 0.5 at 30 degrees becomes about 0.433 along X and 0.25 along Z, and the opposite corner gets
  // the negated pair.
  const float c = std::cos(degrees * 0.0174532924f);
  const float sn = std::sin(degrees * 0.0174532924f);
  auto at = [&](float px, float py, float pz) {
    return Math::kwVec3f(s.x + px * x.x + py * d.x + pz * z.x, s.y + px * x.y + py * d.y + pz * z.y,
                         s.z + px * x.z + py * d.z + pz * z.z);
  };
  Ribbon r;
  r.p[0] = at(-he * c, o2 * length, -he * sn);
  r.p[1] = at(-hs * c, o1 * length, -hs * sn);
  r.p[2] = at(he * c, o2 * length, he * sn);
  r.p[3] = at(hs * c, o1 * length, hs * sn);
  // The centre has no X or Z part, so neither the widths nor the roll move it.
  r.p[4] = at(0.0f, o1 * length + (o2 * length - o1 * length) * 0.5f, 0.0f);
  return r;
}

// The vertex order of an instance that opens its helper: P0 P1 P4 P3, the
// join (P3 twice), P3 P2 P4 P0; with its texture corners.
void expectFirstInHelper(const std::vector<RecordedVertex>& v, const Ribbon& r, uint32_t colour) {
  ASSERT_EQ(v.size(), 10u);
  // Read as one strip, the ten vertices form eight triangles. Four have area: P0 P1 P4, P1 P4 P3,
  // P3 P2 P4 and P2 P4 P0. The four around the repeated P3 have none and only lead from the first
  // piece to the second.
  const int order[10] = {0, 1, 4, 3, 3, 3, 3, 2, 4, 0};
  for (int i = 0; i < 10; ++i) expectNear(v[i].p, r.p[order[i]], "vertex", i);
  const float uv[10][2] = {{0, 1}, {0, 0}, {0.5f, 0.5f}, {1, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 1}, {0.5f, 0.5f}, {0, 1}};
  // Vertices 4 and 5 belong to the join, so only their positions are checked. Their entries in the
  // uv table are placeholders that are not read.
  for (int i : {0, 1, 2, 3, 6, 7, 8, 9}) {
    EXPECT_FLOAT_EQ(v[i].u, uv[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].v, uv[i][1]) << i;
    EXPECT_EQ(v[i].colour, colour) << i;
  }
}

class Line : public VfxTest::LineFamilyFixture {
 protected:
  // A line from (-2, 0, 0) to (2, 0, 0): start width 1, end width 0.5,
  // colour (1, 0.5, 0.25, 0.75).
  kwVfxLineData* ribbon(bool billboard) {
    auto* data = segment<kwVfxLineData>(Math::kwVec3f(-2.0f, 0.0f, 0.0f), Math::kwVec3f(2.0f, 0.0f, 0.0f));
    data->_lineFlags = billboard ? 0x20u : 0u;
    data->_startWidth = kwVfxRangedCurve::constant(1.0f);
    data->_endWidth = kwVfxRangedCurve::constant(0.5f);
    data->_green = kwVfxRangedCurve::constant(0.5f);
    data->_blue = kwVfxRangedCurve::constant(0.25f);
    data->_alpha = kwVfxRangedCurve::constant(0.75f);
    return data;
  }
  // Red is in the low byte and alpha in the high one. The channels are scaled by 255 and rounded:
  // 0.5 gives 127.5 and so 128, 0.25 gives 63.75 and so 64, 0.75 gives 191.25 and so 191.
  static constexpr uint32_t kColour = 0xBF4080FFu;  // bytes 255, 128, 64, 191
};

TEST_F(Line, AStraightRibbonOfTwoWidthsIsWhatTheFormulasGive) {
  for (bool billboard : {false, true}) {
    for (float roll : {0.0f, 30.0f}) {
      SCOPED_TRACE(std::string(billboard ? "billboard" : "fixed") + " roll " + std::to_string(roll));
      startWithCamera();
      EXPECT_NEAR(manager->_viewDirection.y, -1.0f, 1e-6f);
      kwVfxLineData* data = ribbon(billboard);
      data->_orientationAngle = kwVfxRangedCurve::constant(roll);
      data->_startOffset = kwVfxRangedCurve::constant(0.25f);
      play(data);
      const std::vector<RecordedVertex> v = frameVertices();
      // The function takes half widths, so the widths 1 and 0.5 go in as 0.5 and 0.25. The end
      // offset of 1 is not set by this test; it comes with the data from segment().
      const Ribbon r = expectedRibbon(Math::kwVec3f(-2, 0, 0), Math::kwVec3f(2, 0, 0), 0.5f, 0.25f, 0.25f, 1.0f, roll,
                                      billboard, manager->_viewDirection);
      expectFirstInHelper(v, r, kColour);
    }
  }
}

TEST_F(Line, OneWidthZeroMeetsInAPointAndTheNearZeroCasesDrawNothing) {
  startWithCamera();
  {
    kwVfxLineData* data = ribbon(true);
    data->_endWidth = kwVfxRangedCurve::constant(0.0f);
    play(data);
    const std::vector<RecordedVertex> v = frameVertices();
    // A single zero width does not stop the drawing. The full ten vertices are written, with P0
    // and P2 together on the end point.
    ASSERT_EQ(v.size(), 10u);
    expectNear(v[0].p, Math::kwVec3f(2, 0, 0), "P0 at the end", 0);
    expectNear(v[7].p, Math::kwVec3f(2, 0, 0), "P2 at the end", 7);
  }
  struct Case {
    const char* what;
    void (*spoil)(kwVfxLineData*);
  };
  const Case cases[] = {
      {"equal offsets", [](kwVfxLineData* d) { d->_startOffset = d->_endOffset = kwVfxRangedCurve::constant(0.5f); }},
      {"both widths 0", [](kwVfxLineData* d) { d->_startWidth = d->_endWidth = kwVfxRangedCurve::constant(0.0f); }},
      {"alpha 0", [](kwVfxLineData* d) { d->_alpha = kwVfxRangedCurve::constant(0.0f); }},
      {"invisible", [](kwVfxLineData* d) { d->_primitiveFlags = 0; }},
      {"a NaN width", [](kwVfxLineData* d) { d->_startWidth = kwVfxRangedCurve::constant(NAN); }},
      {"an infinite offset", [](kwVfxLineData* d) { d->_endOffset = kwVfxRangedCurve::constant(INFINITY); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startWithCamera();
    kwVfxLineData* data = ribbon(true);
    data->_endVelocity._low = Math::kwVec3f(0.0f, 0.0f, 1.0f);
    Core::kwHandle h = play(data);
    EXPECT_EQ(frameVertices().size(), 10u);
    // The data is changed while its instance is alive and after a frame has drawn, so an empty
    // result comes from the changed value and not from a line that never started.
    c.spoil(data);
    EXPECT_TRUE(frameVertices().empty());
    EXPECT_TRUE(frameVertices().empty());
    // Undrawn, the points still move.
    auto* instance = instanceOf<kwVfxLineInstance>(h);
    ASSERT_NE(instance, nullptr);
    // Three frames have passed, one drawn and two not: 3 x 0.1 at speed 1 gives 0.3. The NaN width
    // and the infinite offset do not reach the position.
    EXPECT_NEAR(instance->_endPosition.z, 0.3f, 1e-6f);
  }
}

TEST_F(Line, ACulledStartBoltFreezesThePointsWhileTheFramesAdvance) {
  startWithCamera();
  kwVfxLineData* data = ribbon(true);
  data->_startVelocity._low = Math::kwVec3f(0.0f, 0.0f, 1.0f);
  auto* frames = made<kwVfxAnimatedFrame>();
  frames->_flags = static_cast<uint16_t>(frames->_flags | (1u << 9));  // enabled
  frames->_rows = 2;
  frames->_columns = 2;
  frames->_framesPerSecond = kwVfxRangedCurve::constant(1.0f);
  // The data's field is set directly, so it needs a reference of its own.
  Core::kwObjectAddRef(frames);
  data->_animatedFrame = frames;
  Core::kwHandle h = play(data);
  frame();
  auto* instance = instanceOf<kwVfxLineInstance>(h);
  ASSERT_NE(instance, nullptr);
  const float z = instance->_startPosition.z;
  const float framePosition = instance->_animatedFrame._frame;
  spawned(h)->_bolt1->_isCulled = true;
  EXPECT_TRUE(primitiveOf(h)->isCulled());
  EXPECT_TRUE(frameVertices().empty());
  EXPECT_TRUE(frameVertices().empty());
  EXPECT_EQ(instance->_startPosition.z, z) << "frozen";
  // Two culled frames at 1 frame per second add 2 x 0.1 = 0.2 to the animation, although nothing
  // was drawn or moved.
  EXPECT_NEAR(instance->_animatedFrame._frame, framePosition + 0.2f, 1e-5f) << "the frames still advance";
  spawned(h)->_bolt1->_isCulled = false;
  EXPECT_EQ(frameVertices().size(), 10u);
  // One step of 0.1 after the cull ends: the point goes on from where it froze and does not catch
  // up on the two frames it stood still.
  EXPECT_NEAR(instance->_startPosition.z, z + 0.1f, 1e-5f);
}

TEST_F(Line, DragAndAccelerationMoveThePointsInTheirBoltsSpace) {
  startWithCamera();
  kwVfxLineData* data = ribbon(true);
  data->_startVelocity._low = Math::kwVec3f(0.0f, 0.0f, 2.0f);
  data->_startDrag = kwRangedFloat{15.0f, 0.0f};  // x dt 0.1 = 1.5: the factor is -0.5
  data->_endAccelerationX = kwVfxRangedCurve::constant(10.0f);
  Core::kwHandle h = play(data);
  frame();
  auto* instance = instanceOf<kwVfxLineInstance>(h);
  ASSERT_NE(instance, nullptr);
  // The factor is 1 - 1.5 = -0.5 and is not held at zero, so the velocity goes from 2 to -1. The
  // position uses the velocity already updated: 0 + -1 x 0.1 = -0.1. The end point follows the
  // same order: 10 x 0.1 gives velocity 1, and 2 + 1 x 0.1 gives 2.1.
  EXPECT_NEAR(instance->_startVelocity.z, -1.0f, 1e-5f) << "turned round";
  EXPECT_NEAR(instance->_startPosition.z, -0.1f, 1e-5f);
  EXPECT_NEAR(instance->_endVelocity.x, 1.0f, 1e-5f);
  EXPECT_NEAR(instance->_endPosition.x, 2.1f, 1e-5f);
  frame();
  // The same factor again, now -1 x -0.5.
  EXPECT_NEAR(instance->_startVelocity.z, 0.5f, 1e-5f);
}

TEST_F(Line, AbsoluteVelocitiesAndAccelerationsTurnThroughTheirTransforms) {
  startWithCamera();
  kwVfxLineData* data = ribbon(true);
  // The bolt turned a quarter about +z: its +x is the world's +y.
  Math::kwMatrix44f turnedBolt;
  turnedBolt.makeRotation(0.0f, 0.0f, 1.5707964f);
  data->_startVelocity._low = Math::kwVec3f(0.0f, 1.0f, 0.0f);
  data->_endAccelerationY = kwVfxRangedCurve::constant(10.0f);
  data->_lineFlags |= 1u | 16u;  // start velocity, end acceleration absolute
  Core::kwHandle h = play(data, nullptr, &turnedBolt);
  frame();
  auto* instance = instanceOf<kwVfxLineInstance>(h);
  ASSERT_NE(instance, nullptr);
  // The start spawn transform is a plain offset: its inverse leaves the
  // velocity; the end acceleration goes through the bolt's inverse.
  expectNear(instance->_startVelocity, Math::kwVec3f(0.0f, 1.0f, 0.0f), "start velocity", 0);
  Math::kwVec3f world;
  // The instance keeps its velocity in the bolt's space. A world acceleration of 10 along +y for
  // 0.1 seconds is a velocity of 1, stored as about (1, 0, 0) because the bolt's +x is the world's
  // +y. Turning it forward through the bolt must give back world +y.
  turnedBolt.transformVector(instance->_endVelocity, world);
  expectNear(world, Math::kwVec3f(0.0f, 1.0f, 0.0f), "end velocity in the world", 0);
}

TEST_F(Line, ABillboardAlongTheViewTakesItsSideFromTheViewAndStillDraws) {
  startWithCamera();
  auto* data = segment<kwVfxLineData>(Math::kwVec3f(0.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 4.0f, 0.0f));
  play(data);
  const std::vector<RecordedVertex> v = frameVertices();
  ASSERT_EQ(v.size(), 10u);
  const Math::kwVec3f view = manager->_viewDirection;
  // The line runs along y and so does the view, which leaves their cross product without a
  // direction. The expected side is therefore taken from the view alone, and the checks below
  // confirm that it is a unit vector at right angles to it.
  const Math::kwVec3f side = kwVfxOrthogonal(view);
  EXPECT_NEAR(side.dot(view), 0.0f, 1e-6f);
  EXPECT_NEAR(side.dot(side), 1.0f, 1e-5f);
  // P1 = S - hs X with hs 0.5.
  expectNear(v[1].p, Math::kwVec3f(-0.5f * side.x, -0.5f * side.y, -0.5f * side.z), "P1", 1);
  expectNear(v[7].p, Math::kwVec3f(0.5f * side.x, 4.0f + 0.5f * side.y, 0.5f * side.z), "P2", 7);
}

TEST_F(Line, FlagsTheLineDoesNotReadChangeNothingAndAHelperHoldsTwelveAPiece) {
  std::string bytes[2];
  for (int k = 0; k < 2; ++k) {
    startWithCamera();
    kwVfxLineData* data = ribbon(true);
    // The ranges make the bytes depend on the values drawn for the instances. The two passes can
    // match only if a new start repeats those draws and the extra flags neither alter nor add one.
    data->_startWidth.setRange(0.5f, 1.5f);
    data->_orientationAngle.setRange(-20.0f, 20.0f);
    if (k == 1) data->_lineFlags |= 4u | 256u;  // _endIsRelativeToStart, _rotateTexture90
    Vfx::kwVfxSpawnRateData* rate = countOf(3.0f);
    Core::kwObjectAddRef(rate);
    Core::kwObjectRelease(data->_spawnRate);
    data->_spawnRate = rate;
    play(data);
    frame();
    // Drops the first frame's output, so the counts below cover a single frame.
    builder()->clear();
    frame();
    ASSERT_EQ(builder()->batches.size(), 1u);
    // The instance that opens the helper writes 10 vertices and each of the two after it 12, so
    // three give 10 + 12 + 12 = 34 in one batch.
    EXPECT_EQ(builder()->batches[0].vertexCount, 3 * 12 - 2);
    EXPECT_EQ(builder()->batches[0].written, 3 * 12 - 2);
    bytes[k] = builder()->writtenBytes();
  }
  EXPECT_TRUE(bytes[0] == bytes[1]);
}

TEST_F(Line, ItsOperations) {
  startWithCamera();
  kwVfxLineData* data = ribbon(true);
  data->_lineFlags |= 128u;  // _spawnByDistance
  Math::kwMatrix44f second;
  second.makeTranslation(Math::kwVec3f(0.0f, 5.0f, 0.0f));
  Core::kwHandle h = play(data, &second);
  frame();
  auto* line = static_cast<kwVfxLine*>(primitiveOf(h));
  ASSERT_NE(line, nullptr);
  kwVfxSpawnedEffect* s = spawned(h);
  EXPECT_EQ(line->startBolt(), s->_bolt1);
  EXPECT_EQ(line->endBolt(), s->_bolt2);
  // A start bolt at rest: the protected length of a zero velocity.
  EXPECT_NEAR(line->getSpawnRateScale(), 1.0842022e-19f, 1e-24f);
  s->_bolt1->_velocity = Math::kwVec3f(3.0f, 4.0f, 0.0f);
  // The scale is the length of the start bolt's velocity: (3, 4, 0) gives 5.
  EXPECT_NEAR(line->getSpawnRateScale(), 5.0f, 1e-5f);
  Sg::kwProcGeometryHelper helper;
  helper.begin();
  line->extendPghBounds(&helper);
  // The second bolt stands at y = 5, so the upper bound reaches it only if the end point is
  // included.
  EXPECT_FLOAT_EQ(helper._boundsMax[1], 5.0f);
  s->_bolt2->_isCulled = true;
  Sg::kwProcGeometryHelper untouched;
  untouched.begin();
  line->extendPghBounds(&untouched);
  // After begin() the bounds are inverted, with the minimum above the maximum. They stay so only
  // if nothing was added, which shows that culling the end bolt alone leaves out the start point
  // as well.
  EXPECT_GT(untouched._boundsMin[0], untouched._boundsMax[0]) << "a culled bolt leaves the bounds";
  s->_bolt2->_isCulled = false;
  // The debug view: both spawn locations at their bolts.
  VfxTest::RecordingDrawer drawer;
  manager->_debugDrawer = &drawer;
  line->drawDebugGeometry(manager);
  ASSERT_FALSE(drawer.orientations.empty());
  // Row 3 of the matrix holds the translation, so m[3][1] is the y position. The start location is
  // drawn first and the end location last.
  EXPECT_FLOAT_EQ(drawer.orientations.front()._transform.m[3][1], 0.0f) << "the start at the first bolt";
  EXPECT_FLOAT_EQ(drawer.orientations.back()._transform.m[3][1], 5.0f) << "the end at the second";
  // The recorder is a local and the manager outlives it, so the manager must not keep pointing at
  // it.
  manager->_debugDrawer = kwVfxDebugDrawer::getDefault();
}

TEST_F(Line, PrimitivesOfOneMaterialSitTogetherAndShareTheirGeometry) {
  startWithCamera();
  Core::kwHandle first(Core::kwHandleName("vfxtest.first"));
  Core::kwHandle second(Core::kwHandleName("vfxtest.second"));
  // Materials are ordered by handle key, the larger first. The test asks which of the two names
  // has the larger key instead of assuming it.
  const bool firstIsLarger = first.getKey() > second.getKey();
  kwVfxLineData* a = ribbon(true);
  kwVfxLineData* b = ribbon(true);
  kwVfxLineData* c = ribbon(true);
  a->_material = first;
  b->_material = second;
  c->_material = first;
  c->_lineFlags |= 64u;  // _useUniqueGeometry
  Core::kwHandle h;
  manager->spawnEffect(h, effectOf({a, b, c}), nullptr, nullptr, 0xFFFF);
  frame();
  kwVfxSpawnedEffect* s = spawned(h);
  ASSERT_EQ(s->getCount(), 3);
  // getAt follows the order in which the data was added, not the drawing order: c is at index 2
  // although it sorts before a.
  kwVfxPrimitive* pa = s->getAt(0);
  kwVfxPrimitive* pb = s->getAt(1);
  kwVfxPrimitive* pc = s->getAt(2);
  EXPECT_EQ(pa->sortsBefore(pb), firstIsLarger);
  EXPECT_EQ(pb->sortsBefore(pa), !firstIsLarger);
  // Putting the unique one ahead also keeps it from falling between a and d, which must be
  // neighbours to continue one helper.
  EXPECT_TRUE(pc->sortsBefore(pa)) << "unique geometry first among one material";
  EXPECT_FALSE(pa->sortsBefore(pc));
  EXPECT_FALSE(pa->useSamePgh(pb));
  EXPECT_FALSE(pa->useSamePgh(pc));
  EXPECT_FALSE(pa->useSamePgh(nullptr));
  kwVfxLineData* d = ribbon(true);
  d->_material = first;
  Core::kwHandle h2;
  manager->spawnEffect(h2, effectOf({d}), nullptr, nullptr, 0xFFFF);
  frame();
  // Sharing depends on the material and the unique flag and not on the effect: d was spawned by a
  // separate effect and still shares with a.
  EXPECT_TRUE(spawned(h2)->getAt(0)->useSamePgh(pa));
  EXPECT_TRUE(kwVfxSameMaterial(Core::kwHandle(), Core::kwHandle()));
  // Two of one material continue one helper, the unique one and the other
  // material take their own: three helpers for four primitives.
  builder()->clear();
  frame();
  EXPECT_EQ(builder()->batches.size(), 3u);
}

TEST_F(Line, DataWithoutItsSpawnLocationsDoesNotStartAndTheRestPlays) {
  for (int missing = 0; missing < 2; ++missing) {
    startWithCamera();
    kwVfxLineData* broken = ribbon(true);
    // A reference to the data's own pointer, so that the release below also clears the field in
    // the data. Through a copy, the data would keep a pointer to a released object.
    kwVfxSpawnLocationData*& field = missing == 0 ? broken->_startSpawnLocation : broken->_endSpawnLocation;
    Core::kwObjectReleaseAndClear(field);
    kwVfxLineData* good = ribbon(true);
    // The capture has to exist before the spawn, so that it sees reports made there as well as
    // those made in the frame.
    Core::kwReportCapture reports;
    Core::kwHandle h;
    manager->spawnEffect(h, effectOf({broken, good}), nullptr, nullptr, 0xFFFF);
    frame();
    ASSERT_NE(spawned(h), nullptr);
    // The primitive that cannot start is left out of the effect's count and does not stop the one
    // after it.
    EXPECT_EQ(spawned(h)->getCount(), 1) << "the line that has both plays";
    int said = 0;
    for (const Core::kwReportCapture::Report& r : reports.reports()) said += r.text.find("cannot play") != std::string::npos;
    EXPECT_EQ(said, 1);
    EXPECT_EQ(frameVertices().size(), 10u);
    manager->killSpawnedEffect(h, 1);
    // The kill is followed by a frame before the pools are looked at. Null then means that nothing
    // is left in them, from the line that played or from the one that did not start.
    frame();
    EXPECT_EQ(VfxTest::leftInPools(manager), nullptr);
  }
}

}  // namespace
