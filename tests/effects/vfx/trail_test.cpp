/*
 * Tests trails at two levels. Some tests call advancePoints(), setHeadPoint() and sampleTrail()
 * directly on an instance record on the stack, with time steps of their own; the others spawn an
 * effect through trail(), run frames and read the vertices the recording builder kept. A record
 * stores its points in a ring of ten slots that begins at _headIndex, so a point's place is always
 * taken modulo 10. A drawn trail has 61 samples of two vertices each, 122 in all.
 */
#include <cmath>
#include <vector>

#include "tests/effects/vfx/vfx_placed_fixture.h"
#include "tests/support/report_capture.h"

// Trails: the ring of points (recording, dropping, tangents), the sampled
// ribbon, its vertices and a trail that cannot be drawn.

namespace {

using namespace Vfx;
using VfxTest::Vertex;

class Trail : public VfxTest::PlacedFixture {
 protected:
  static Math::kwMatrix44f at(float x, float y = 0.0f, float z = 0.0f) {
    Math::kwMatrix44f m;
    m.makeIdentity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
  }
  // Point 0 is the newest and higher numbers are older. With the head in slot 8, point 3 lies in
  // slot 11 % 10 = 1.
  static float age(const kwVfxTrailInstance& r, int i) { return r._pointAges[(r._headIndex + i) % 10]; }
  // A record as the first update leaves it: two points at the origin.
  static kwVfxTrailInstance started(const kwVfxTrailData* data, float length) {
    kwVfxTrailInstance r;
    r._length = length;
    // Eight segments span the length. With the moving head and one point beyond the length, that
    // makes at most ten points, exactly the size of the ring.
    r._segmentAge = length * 0.125f;
    kwVfxTrail::advancePoints(at(0.0f), &r, data, 0.1f);
    return r;
  }
  // A trail seen from the front (the camera on -y, looking along +y),
  // moving along +x.
  kwVfxTrailData* trail(float count) {
    start();
    camera(Math::kwVec3f(0.0f, -100.0f, 0.0f), Math::kwVec3f(0.0f, 1.0f, 0.0f));
    auto* data = placed<kwVfxTrailData>(count);
    data->_velocity = kwRangedVector{Math::kwVec3f(10.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 0.0f, 0.0f)};
    return data;
  }
};

TEST_F(Trail, ARingRecordsAPointEverySegmentAndKeepsOneBeyondTheLength) {
  auto* data = made<kwVfxTrailData>();
  kwVfxTrailInstance r;
  r._length = 0.4f;
  r._segmentAge = 0.05f;
  const float dt = 0.005f;
  bool beyond = false;
  // 400 steps of 0.005 s make 2 s, five times the length, so the ring fills up and its slots are
  // reused.
  for (int step = 0; step < 400; ++step) {
    kwVfxTrail::advancePoints(at(static_cast<float>(step)), &r, data, dt);
    ASSERT_GE(r._pointCount, 2);
    ASSERT_LE(r._pointCount, 10);
    EXPECT_EQ(age(r, 0), 0.0f) << "the newest point moves with the instance";
    int older = 0;
    for (int i = 0; i < r._pointCount; ++i) older += age(r, i) > 0.4f ? 1 : 0;
    EXPECT_LE(older, 1) << step;
    if (older == 1) {
      EXPECT_GT(age(r, r._pointCount - 1), 0.4f) << "only the oldest";
      beyond = true;
    }
    // Starts at 1 because the gap behind the moving head grows from nothing up to a segment.
    // Between recorded points the gap is 0.05 to 0.055 s: a point can only be recorded on a step,
    // so it may come up to one step late.
    for (int i = 1; i + 1 < r._pointCount; ++i) {
      const float gap = age(r, i + 1) - age(r, i);
      EXPECT_GE(gap, 0.05f - 1e-4f) << step << " " << i;
      EXPECT_LE(gap, 0.05f + dt + 1e-4f) << step << " " << i;
    }
  }
  // Shows that a point beyond the length did occur, as the check inside the loop would otherwise
  // pass by never running.
  EXPECT_TRUE(beyond);
}

TEST_F(Trail, DampingBlendsAndTheHandleLengthCapsTheTangent) {
  struct Row {
    const char* what;
    // In these rows the motion is scaled by 0.95 to this power: 2 gives 0.5 x 0.9025 = 0.45125,
    // and 10 gives about 0.299.
    float damping;
    // 0 means no cap: the first row keeps its full 0.5.
    float maxHandle;
    float tangent;  // x of the tangent after one step of 1 unit in 0.1 s
  };
  // The target is the motion per segment time: 1 x (0.05 / 0.1) = 0.5.
  const Row rows[] = {
      {"no damping: the motion at once", 0.0f, 0.0f, 0.5f},
      {"damping 2", 2.0f, 0.0f, 0.5f * 0.9025f},
      {"damping 10", 10.0f, 0.0f, 0.5f * std::pow(0.95f, 10.0f)},
      {"capped", 0.0f, 0.2f, 0.2f},
      {"cap above the tangent", 0.0f, 1.0f, 0.5f},
  };
  for (const Row& row : rows) {
    auto* data = made<kwVfxTrailData>();
    data->_damping = row.damping;
    data->_maxHandleLength = row.maxHandle;
    // Two points at the origin whose first tangent is still to come.
    kwVfxTrailInstance r;
    r._length = 0.4f;
    r._segmentAge = 0.05f;
    // Set by hand so that setHeadPoint() can run without advancePoints() recording the first two
    // points.
    r._pointCount = 2;
    kwVfxTrail::setHeadPoint(at(1.0f), 0.1f, &r, data);
    EXPECT_NEAR(r._tangent.x, row.tangent, 1e-6f) << row.what;
    EXPECT_EQ(r._pointTangents[(r._headIndex + 1) % 10], r._tangent) << row.what << ": the first tangent twice";
    // A step of no time keeps the tangent.
    kwVfxTrail::setHeadPoint(at(5.0f), 0.0f, &r, data);
    // The target divides by the step's time, so with 0 s the jump from 1 to 5 must not enter the
    // tangent.
    EXPECT_NEAR(r._tangent.x, row.tangent, 1e-6f) << row.what;
  }
}

TEST_F(Trail, TheTextureStretchesOverAYoungTrailOnlyWithStretchIn) {
  for (bool stretch : {true, false}) {
    auto* data = made<kwVfxTrailData>();
    if (!stretch) data->_trailFlags &= ~2;
    kwVfxTrailInstance r = started(data, 0.4f);
    kwVfxTrail::advancePoints(at(1.0f), &r, data, 0.1f);
    Math::kwVec3f positions[kwVfxTrail::kSamples];
    // Texture distance between two samples. Stretched, 60 steps of 1/60 cover the whole texture.
    // Otherwise 0.1 / 24 = 0.0041667 a step ends at 0.25, the part of the full length the trail
    // has reached.
    float step = 0.0f;
    kwVfxTrail::sampleTrail(positions, nullptr, step, &r, data);
    // The span drawn is the oldest point's age, 0.1 s of 0.4.
    EXPECT_FLOAT_EQ(step, stretch ? 0.016666668f : 0.1f / (0.4f * 60.0f)) << stretch;
    EXPECT_NEAR(positions[0].x, 1.0f, 1e-5f) << "sample 0 at the instance";
    EXPECT_NEAR(positions[60].x, 0.0f, 1e-5f) << "sample 60 at the span's end";
  }
}

TEST_F(Trail, AStillInstanceKeepsZeroTangentsAndDrawsARibbonOfNoLength) {
  kwVfxTrailData* data = trail(1.0f);
  data->_velocity = kwRangedVector{};
  data->_placedPrimitiveFlags |= 1u << 1;  // _isBillboard
  Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(3.0f, 0.0f, 0.0f)));
  for (int i = 0; i < 4; ++i) frame(0.1f);
  auto* instance = instanceOf<kwVfxTrailInstance>(primitiveOf(handle), 0);
  for (int i = 0; i < instance->_pointCount; ++i) {
    EXPECT_EQ(instance->_pointTangents[(instance->_headIndex + i) % 10], Math::kwVec3f(0.0f, 0.0f, 0.0f));
  }
  // The builder keeps the batches of earlier frames until it is cleared, so the newest is the
  // last.
  const std::vector<Vertex> v = vertices(builder()->batches.size() - 1);
  ASSERT_EQ(v.size(), 122u);
  for (const Vertex& vertex : v) {
    // EXPECT_NEAR also fails on NaN, which normalising a direction of zero length could produce.
    EXPECT_NEAR(vertex.x, 3.0f, 1e-5f);
    EXPECT_NEAR(vertex.z, 0.0f, 1e-5f);
  }
}

TEST_F(Trail, ABillboardRibbonFacesTheCameraAndAFixedOneLiesAlongItsAxis) {
  for (bool billboard : {true, false}) {
    kwVfxTrailData* data = trail(1.0f);
    data->_width = kwVfxRangedCurve::constant(4.0f);
    if (billboard) {
      data->_placedPrimitiveFlags |= 1u << 1;
    } else {
      data->_orientationInfo = Math::kwVec3f(0.0f, 1.0f, 0.0f);
    }
    spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
    // Past the two points of one age that the first update records.
    for (int i = 0; i < 8; ++i) frame(0.1f);
    const std::vector<Vertex> v = vertices(builder()->batches.size() - 1);
    ASSERT_EQ(v.size(), 122u) << billboard;
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
      // The two vertices of a sample: 4 apart across the ribbon.
      const float dy = v[i].y - v[i + 1].y;
      const float dz = v[i].z - v[i + 1].z;
      // The trail moves along x and is seen along y, which leaves z as the direction across a
      // billboard. The fixed ribbon spreads along the y axis set in _orientationInfo.
      EXPECT_NEAR(std::fabs(billboard ? dz : dy), 4.0f, 1e-4f) << billboard << " " << i;
      EXPECT_NEAR(billboard ? dy : dz, 0.0f, 1e-4f) << billboard << " " << i;
      EXPECT_NEAR(v[i].u, 1.0f, 1e-6f);
      EXPECT_NEAR(v[i + 1].u, 0.0f, 1e-6f);
      EXPECT_NEAR(v[i].v, static_cast<float>(i / 2) / 60.0f, 1e-4f) << "0 at the instance, 1 at the tail";
    }
    EXPECT_GT(v[0].x, v[120].x) << "the ribbon runs back from the instance";
  }
}

TEST_F(Trail, ATransparentTrailStillWritesAllItsVertices) {
  kwVfxTrailData* data = trail(2.0f);
  data->_lifetimeAlpha = kwVfxRangedCurve::constant(0.0f);
  data->_placedPrimitiveFlags |= 1u << 1;
  spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  frame(0.1f);
  ASSERT_EQ(builder()->batches.size(), 1u);
  // The batch is sized for both trails whatever their alpha, so a trail that skipped its vertices
  // would leave part of it unwritten.
  EXPECT_EQ(builder()->batches[0].vertexCount, 246);
  const std::vector<Vertex> v = vertices(0);
  ASSERT_EQ(v.size(), 246u) << "122 and 124 with the join";
  for (const Vertex& vertex : v) EXPECT_EQ(vertex.colour >> 24, 0u);
}

TEST_F(Trail, ATrailOfNoLengthDrawsNothingAndIsReportedOnce) {
  // The segment age is an eighth of the length, so none of these values gives a usable segment.
  // trail() starts anew for each one, which is why each gets its own report.
  for (float length : {0.0f, -1.0f, NAN, INFINITY}) {
    kwVfxTrailData* data = trail(3.0f);
    data->_trailLength = kwRangedFloat{length, 0.0f};
    Core::kwReportCapture capture;
    Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
    for (int i = 0; i < 3; ++i) frame(0.1f);
    EXPECT_EQ(writtenVertices(), 0) << length;
    // Three trails over three frames give nine occasions to report, and only one is taken.
    EXPECT_EQ(capture.count(Core::kError), 1) << length;
    EXPECT_EQ(primitiveOf(handle)->_instances->getCount(), 3) << "the instances live on";
  }
}

}  // namespace
