/*
 * Spawns effects of placed primitives, steps a manager frame by frame and compares the live
 * instances with positions, turns, lives and counts worked out by hand. The fixture tests share
 * one path: start(), data from placed(), fields and flag bits set on it, spawnOn() with a bolt,
 * then frame(). The instances are read back through primitiveOf() and instanceOf() after that,
 * since births and motion happen inside the frame. Tests with rows repeat the whole path for each
 * row, so no instance is carried over from the row before. The identity turn test needs no manager
 * and checks one vector function bit by bit.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include "core/runtime/text/report.h"
#include "effects/vfx/vfx_placed_steps.h"
#include "render/transform/transform_nodes.h"
#include "render/transform/transform_source3.h"
#include "tests/effects/vfx/vfx_placed_fixture.h"
#include "tests/support/report_capture.h"

// The placed family's common part: births on the bolt, the motion step,
// orientations, billboards, endless lives, interval spawning, sorting,
// motion paths and damaged data.

namespace {

using namespace Vfx;
using VfxTest::PlacedFixture;

class PlacedPrimitive : public PlacedFixture {};

// Long enough to tell the three births of one step apart: the fractions 0, 1/3 and 2/3 of 0.3 s
// give lives of 0, 0.1 and 0.2 s.
constexpr float kDelta = 0.3f;

// The tolerance is absolute and holds for each axis alone, so it suits the small coordinates used
// here. The index only labels the failure message; -1 stands for a single point.
void expectPointNear(const Math::kwVec3f& a, const Math::kwVec3f& b, const char* what, int i = -1) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what << " " << i;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what << " " << i;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what << " " << i;
}

// The identity turn hands vectors back without the products only where
// the products give them back bit for bit: the table holds both kinds
// (-0, infinities and NaN go through the products).
TEST(PlacedSteps, TheIdentityTurnGivesWhatTheProductsGive) {
  // In IEEE arithmetic zero times infinity is NaN, so a vector with an infinite part comes out of
  // the products changed even under the identity.
  const float inf = INFINITY;
  const Math::kwVec3f vectors[] = {{1.5f, -2.0f, 3.25f}, {0.0f, 0.0f, -9.8f},  {-0.0f, 1.0f, 2.0f},
                                   {0.0f, -0.0f, 0.0f},  {inf, 1.0f, 0.0f},    {1.0f, NAN, 2.0f},
                                   {1e-30f, -1e30f, 0.0f}, {-inf, -0.0f, 5.0f}};
  // The second turn compares equal to the identity but has another sign bit in x, which can show
  // in the sign of a zero result. The third is a real turn of about 73.7 degrees around y (0.6
  // squared plus 0.8 squared is 1), so the path without the shortcut is covered too.
  const Math::kwQuaternionf turns[] = {{0.0f, 0.0f, 0.0f, 1.0f}, {-0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.6f, 0.0f, 0.8f}};
  for (const Math::kwQuaternionf& q : turns) {
    for (const Math::kwVec3f& v : vectors) {
      Math::kwVec3f products;
      q.transformVector(v, products);
      const Math::kwVec3f got = Vfx::Placed::rotated(q, v);
      // The bytes are compared because == would take -0 for 0 and would fail on NaN, which differs
      // from itself.
      EXPECT_EQ(std::memcmp(&got, &products, sizeof got), 0)
          << "(" << v.x << ", " << v.y << ", " << v.z << ") by w " << q.w << ", y " << q.y;
    }
  }
}

TEST_F(PlacedPrimitive, InstancesOfOneStepTrailBackAlongAMovingBoltAndMoveOnByTheirShare) {
  struct Row {
    const char* what;
    Math::kwVec3f boltVelocity;
    float inherited;
  };
  // Three born in one step: fractions 0, 1/3, 2/3. Each is placed back
  // along the bolt's path by delta x (1 - f) and moved on by its velocity
  // over the same time; the frame's update then moves it one whole step.
  const Row rows[] = {
      {"moving bolt", {10.0f, 0.0f, 0.0f}, 0.0f},
      {"moving bolt, inherited", {10.0f, 0.0f, 0.0f}, 1.0f},
      {"still bolt, inherited", {0.0f, 0.0f, 0.0f}, 1.0f},
  };
  for (const Row& row : rows) {
    start();
    auto* data = placed<kwVfxPlacedPrimitiveData>(3.0f);
    // The second vector is the spread. At zero each birth gets exactly the first vector, which the
    // exact expectations below depend on.
    data->_velocity = kwRangedVector{Math::kwVec3f(0.0f, 0.0f, 5.0f), Math::kwVec3f(0.0f, 0.0f, 0.0f)};
    data->_inheritedVelocity = kwRangedFloat{row.inherited, 0.0f};
    // The two-bit field at bit 13 is cleared before the new value goes in; or-ing alone would mix
    // it with the bits already set.
    data->_placedPrimitiveFlags = (data->_placedPrimitiveFlags & ~(3u << 13)) | (kWorldSpace << 13);
    kwVfxBolt* bolt = boltAt(Math::kwVec3f(1.0f, 2.0f, 3.0f), row.boltVelocity);
    Core::kwHandle handle = spawnOn(effectOf({data}), bolt);
    frame(kDelta);
    kwVfxPlacedPrimitive* primitive = primitiveOf(handle);
    ASSERT_EQ(primitive->_instances->getCount(), 3) << row.what;
    const bool still = row.boltVelocity == Math::kwVec3f(0.0f, 0.0f, 0.0f);
    const Math::kwVec3f v =
        Math::kwVec3f(0.0f, 0.0f, 5.0f) + (still ? Math::kwVec3f(0.0f, 0.0f, 0.0f) : row.boltVelocity * row.inherited);
    for (int i = 0; i < 3; ++i) {
      kwVfxPlacedPrimitiveInstance* instance = instanceOf(primitive, i);
      const float f = static_cast<float>(i) / 3.0f;
      // The life left after the frame is the complement of the time trailed back: lives of 0, 0.1
      // and 0.2 s go with 0.3, 0.2 and 0.1 s along the bolt's path.
      EXPECT_NEAR(instance->_life, kDelta * f, 1e-6f) << row.what << " " << i;
      expectPointNear(instance->_velocity, v, row.what, i);
      // For the moving bolt without inheritance, instance 0 is born at x = 1 - 10 x 0.3 = -2 and
      // ends at z = 3 + 1.5 + 1.5 = 6; instance 1 is born at x = -1 and ends at z = 5.5. With full
      // inheritance the trailing back and the share cancel out, and all three end at x = 4.
      const Math::kwVec3f born = Math::kwVec3f(1.0f, 2.0f, 3.0f) - row.boltVelocity * (kDelta * (1.0f - f));
      expectPointNear(instance->_position, born + v * (kDelta * (1.0f - f)) + v * kDelta, row.what, i);
      // The spawn centre is the bolt's present position for all three, not the place each was
      // trailed back to.
      expectPointNear(instance->_spawnCenter, Math::kwVec3f(1.0f, 2.0f, 3.0f), row.what, i);
    }
  }
}

// A locked instance is simulated relative to its bolt, and the bolt's matrix and velocity come in
// only when getInstanceTransform() is asked for world values. Mixing the two spaces would count
// the bolt's motion twice.
TEST_F(PlacedPrimitive, ALockedInstanceKeepsItsPositionAndVelocityInBoltSpace) {
  start();
  auto* data = placed<kwVfxPlacedPrimitiveData>(1.0f);
  data->_velocity = kwRangedVector{Math::kwVec3f(1.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 0.0f, 0.0f)};
  data->_placedPrimitiveFlags |= 1u << 17;  // _isLockedToBolt
  kwVfxBolt* bolt = boltAt(Math::kwVec3f(100.0f, 0.0f, 0.0f), Math::kwVec3f(10.0f, 0.0f, 0.0f));
  Core::kwHandle handle = spawnOn(effectOf({data}), bolt);
  frame(0.5f);
  frame(0.5f);
  kwVfxPlacedPrimitive* primitive = primitiveOf(handle);
  kwVfxPlacedPrimitiveInstance* instance = instanceOf(primitive, 0);
  // Velocity 1 gives 0.5 for the birth's share of the first step, 0.5 for that frame's update and
  // 0.5 for the second frame. The bolt's own x of 100 must not show up here.
  expectPointNear(instance->_position, Math::kwVec3f(1.5f, 0.0f, 0.0f), "bolt space, no trailing back");
  expectPointNear(instance->_velocity, Math::kwVec3f(1.0f, 0.0f, 0.0f), "nothing inherited");
  // The bolt turns a quarter about z and moves: the instance goes with it.
  Math::kwMatrix44f m;
  // The angle is a quarter turn in radians. The translation is the matrix's fourth row, so it is
  // written after makeRotation() has filled the matrix.
  m.makeRotation(1.5707964f, Math::kwVec3f(0.0f, 0.0f, 1.0f));
  m.m[3][0] = 200.0f;
  bolt->setMatrix(m);
  Math::kwMatrix44f at;
  Math::kwVec3f velocity;
  primitive->getInstanceTransform(manager, instance, at, velocity);
  Math::kwVec3f expected;
  m.transformPoint(instance->_position, expected);
  expectPointNear(at.getTranslationVector(), expected, "the matrix follows the bolt");
  Math::kwVec3f turned;
  // transformVector() leaves the translation out, as a velocity needs. The bolt's velocity is then
  // added as it is, already in world space and not turned.
  m.transformVector(Math::kwVec3f(1.0f, 0.0f, 0.0f), turned);
  expectPointNear(velocity, turned + Math::kwVec3f(10.0f, 0.0f, 0.0f), "bolt velocity added");
}

// Both spaces start with the z axis along the birth velocity, which is x. The acceleration then
// bends the velocity towards z, and only the local setting may follow it.
TEST_F(PlacedPrimitive, AVelocityRelativeOrientationTurnsWithTheVelocityOnlyInLocalSpace) {
  for (TransformSpace space : {kLocalSpace, kWorldSpace}) {
    start();
    auto* data = placed<kwVfxPlacedPrimitiveData>(1.0f);
    data->_velocity = kwRangedVector{Math::kwVec3f(4.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 0.0f, 0.0f)};
    // Over the five further frames of 0.1 s this adds 5 to the z velocity beside the 4 along x,
    // enough to make a turned orientation plain and to pass the check for more than 1.
    data->_accelerationZ = kwVfxRangedCurve::constant(10.0f);
    data->_placedPrimitiveFlags |= 1u << 2;  // _isOrientationVelocityRelative
    data->_placedPrimitiveFlags = (data->_placedPrimitiveFlags & ~(3u << 4)) | (space << 4);
    Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
    frame(0.1f);
    kwVfxPlacedPrimitiveInstance* instance = instanceOf(primitiveOf(handle), 0);
    // A copy by value, because the frames that follow may write a new orientation into the same
    // record.
    const Math::kwQuaternionf born = instance->_orientation;
    for (int i = 0; i < 5; ++i) frame(0.1f);
    const Math::kwVec3f forward = Vfx::Placed::rotated(instance->_orientation, Math::kwVec3f(0.0f, 0.0f, 1.0f));
    if (space == kLocalSpace) {
      expectPointNear(forward, Vfx::Placed::normalised(instance->_velocity), "the z axis along the velocity");
      EXPECT_GT(instance->_velocity.z, 1.0f);
    } else {
      // Compared exactly: a fixed orientation is left alone, so not even rounding may change it.
      EXPECT_EQ(instance->_orientation, born) << "fixed at birth";
      expectPointNear(Vfx::Placed::rotated(born, Math::kwVec3f(0.0f, 0.0f, 1.0f)), Math::kwVec3f(1.0f, 0.0f, 0.0f),
                 "along the birth velocity");
    }
  }
}

// The expected rows are the instance's x, y and z axes: z points to the camera, y follows the
// billboard axis and x is their cross product. In the first row y = (0, 0, 1) and z = (0, -1, 0)
// give x = (1, 0, 0). With the camera above, that product would be zero, so another axis has to
// step in.
TEST_F(PlacedPrimitive, BillboardsFaceTheCameraAndTakeAnOrthogonalAxisWhenTheirsLiesAlongTheView) {
  struct Row {
    const char* what;
    Math::kwVec3f eye;
    Math::kwVec3f look;
    Math::kwVec3f axis;
    Math::kwVec3f rows[3];
  };
  // The billboard axis (0, 0, 1); D from the instance to the camera.
  const Row table[] = {
      {"camera in front", {0.0f, -50.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
      {"camera above: the axis lies along the view", {0.0f, 0.0f, 50.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"no axis: unturned", {0.0f, -50.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  for (const Row& row : table) {
    start();
    camera(row.eye, row.look);
    auto* data = placed<kwVfxPlacedPrimitiveData>(1.0f);
    data->_placedPrimitiveFlags |= 1u << 1;     // _isBillboard
    data->_placedPrimitiveFlags &= ~(1u << 6);  // towards the camera's position
    data->_orientationInfo = row.axis;
    Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
    frame(0.1f);
    kwVfxPlacedPrimitive* primitive = primitiveOf(handle);
    Math::kwMatrix44f m;
    primitive->computeInstanceMatrix(m, manager, 0.0f, instanceOf(primitive, 0));
    for (int r = 0; r < 3; ++r) {
      // Only the first three components of the first three rows are looked at: they hold the turn,
      // and the instance's position is not part of this check.
      const Math::kwVec4f got = m.getRow(r);
      expectPointNear(Math::kwVec3f(got.x, got.y, got.z), row.rows[r], row.what, r);
    }
  }
}

// Ten frames of 0.1 s pass the life span of 0.25 s several times over. The count has to stay at 2
// and the life below the span, so the life is wrapped and the instance is not replaced.
TEST_F(PlacedPrimitive, AnEndlessInstanceWrapsItsLifeWhileSpawningIsAllowedAndDiesAfter) {
  start();
  auto* data = placed<kwVfxPlacedPrimitiveData>(2.0f, 0.25f);
  data->_primitiveFlags |= 2;  // _infiniteInstanceLifeSpan
  Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  for (int i = 0; i < 10; ++i) {
    frame(0.1f);
    ASSERT_EQ(primitiveOf(handle)->_instances->getCount(), 2) << i;
    EXPECT_LT(instanceOf(primitiveOf(handle), 0)->_life, 0.25f);
  }
  // With 0 as the second argument the instances may live out the span they are in. Three frames
  // are 0.3 s, longer than a whole span of 0.25 s, so it does not matter where in it they were.
  manager->killSpawnedEffect(handle, 0);
  for (int i = 0; i < 3; ++i) frame(0.1f);
  EXPECT_EQ(handle.getObject(), nullptr) << "its instances died once spawning ended";
}

TEST_F(PlacedPrimitive, TheIntervalPrimitiveSpawnsPerParentWithTheParentsOwnRemainder) {
  struct Row {
    const char* what;
    Math::kwVec3f parentVelocity;
    bool byDistance;
    int minCount;
    // Totals over both parents. Each gets 2.5 a step: 2 with 0.5 left over, then 3, then 2 again,
    // so 4, 10 and 14 in all. One remainder shared by both would give 5, 10 and 15 instead.
    std::vector<int> counts;  // interval instances after each frame
  };
  // 25 a second at 0.1 s: 2.5 a step for each parent; the remainders of
  // the two parents are their own (2 + 2, then 3 + 3).
  const Row rows[] = {
      {"by time", {0.0f, 0.0f, 0.0f}, false, 0, {4, 10, 14}},
      // By distance, parents that rest spawn only the live minimum.
      {"resting, by distance", {0.0f, 0.0f, 0.0f}, true, 3, {3, 3, 3}},
      // Moving at 1 unit a second by distance is the same as by time.
      {"moving, by distance", {1.0f, 0.0f, 0.0f}, true, 0, {4, 10, 14}},
  };
  for (const Row& row : rows) {
    start();
    auto* parent = placed<kwVfxPlacedPrimitiveData>(2.0f);
    parent->_velocity = kwRangedVector{row.parentVelocity, Math::kwVec3f(0.0f, 0.0f, 0.0f)};
    auto* interval = placed<kwVfxPlacedPrimitiveData>(0.0f);
    rate(interval, 25.0f);
    static_cast<kwVfxSpawnRateData*>(interval->_spawnRate)->_minCount = row.minCount;
    if (row.byDistance) interval->_placedPrimitiveFlags |= 1u;  // _spawnByDistance
    // The plain assignment below counts nothing, so the reference that the parent's field stands
    // for is taken here first.
    Core::kwObjectAddRef(interval);
    parent->_intervalPrimitive = interval;
    Core::kwHandle handle = spawnOn(effectOf({parent}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
    for (size_t f = 0; f < row.counts.size(); ++f) {
      frame(0.1f);
      kwVfxPlacedPrimitive* p = primitiveOf(handle);
      // The interval primitive is a runtime object hanging from the parent primitive, and the
      // counts are read from its own instance list.
      ASSERT_NE(p->_intervalPrimitive, nullptr) << row.what;
      EXPECT_EQ(p->_intervalPrimitive->_instances->getCount(), row.counts[f]) << row.what << " frame " << f;
    }
    EXPECT_TRUE(primitiveOf(handle)->hasLiveInstances());
    manager->killSpawnedEffect(handle, 1);
    frame(0.1f);
    // One frame after the kill with 1 nothing may be left in the pools, so the interval primitive
    // has to hand back its instances together with the parent's.
    EXPECT_EQ(VfxTest::leftInPools(manager), nullptr) << row.what;
  }
}

// The key is the squared distance to the camera, so x = 2, 3, 1 gives 4, 9, 1. Back to front means
// falling keys and front to back rising ones; without sorting the list keeps its order.
TEST_F(PlacedPrimitive, SortingLeavesOrOrdersTheInstancesByTheirDistance) {
  struct Row {
    SortMode mode;
    std::vector<float> order;  // x of the instances after sorting
  };
  // Keys 4, 9, 1 (x 2, 3, 1 with the camera at the origin).
  const Row rows[] = {{kSortNone, {2, 3, 1}}, {kSortBackToFront, {3, 2, 1}}, {kSortFrontToBack, {1, 2, 3}}};
  for (const Row& row : rows) {
    start();
    camera(Math::kwVec3f(0.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 1.0f, 0.0f));
    auto* data = placed<kwVfxPlacedPrimitiveData>(3.0f);
    data->_placedPrimitiveFlags = (data->_placedPrimitiveFlags & ~(3u << 18)) | (row.mode << 18);
    Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
    frame(0.1f);
    kwVfxPlacedPrimitive* primitive = primitiveOf(handle);
    const float xs[3] = {2.0f, 3.0f, 1.0f};
    // Written between the two frames: the instances must exist first, and the second frame sorts
    // by these positions.
    for (int i = 0; i < 3; ++i) instanceOf(primitive, i)->_worldPosition = Math::kwVec3f(xs[i], 0.0f, 0.0f);
    frame(0.1f);
    for (int i = 0; i < 3; ++i) {
      // Exact equality holds because sorting only reorders the instances and these resting ones
      // keep the x written above.
      EXPECT_EQ(instanceOf(primitive, i)->_worldPosition.x, row.order[static_cast<size_t>(i)]) << row.mode << " " << i;
    }
    if (row.mode == kSortBackToFront) {
      EXPECT_EQ(instanceOf(primitive, 0)->_sortKey, 9.0f);
    }
  }
}

TEST_F(PlacedPrimitive, AMotionPathMovesTheInstanceAlongItsKeys) {
  start();
  // A path from (0, 0, 0) to (10, 0, 0) over its own duration of 2 s.
  auto* path = made<Sg::kwTransform>();
  // The reference from make() passes to the path through the plain assignment to its input below,
  // so it is neither counted again nor released here.
  auto* keys = make<Sg::kwTransformSource3>();
  keys->_dataStride = 3;
  keys->_componentChannels = Sg::kSource3Translation;
  keys->_interpolationMethod[0] = 1;
  keys->_duration = 2.0f;
  keys->appendKey(0.0f, {0.0f, 0.0f, 0.0f});
  keys->appendKey(2.0f, {10.0f, 0.0f, 0.0f});
  path->_transformInput3 = keys;
  auto* data = placed<kwVfxPlacedPrimitiveData>(1.0f, 4.0f);
  data->_motionPath = handleOf(path);
  data->_placedPrimitiveFlags = (data->_placedPrimitiveFlags & ~(7u << 22)) | (kInstanceAlignWorld << 22);
  Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 5.0f)));
  frame(0.1f);
  kwVfxPlacedPrimitive* primitive = primitiveOf(handle);
  ASSERT_EQ(primitive->_motionPath, path);
  kwVfxPlacedPrimitiveInstance* instance = instanceOf(primitive, 0);
  Math::kwMatrix44f m;
  for (float t : {0.0f, 0.25f, 0.5f}) {
    // The third argument is the fraction of the instance's life, stretched over the path's
    // duration: 0.25 x 2 s = 0.5 s, a quarter of the way between the keys, gives x = 2.5. The
    // instance's own life span of 4 s plays no part in it.
    primitive->computeInstanceMatrix(m, manager, t, instance);
    EXPECT_NEAR(m.m[3][0], 10.0f * t, 1e-3f) << "the path's 2 s over the life's fraction: " << t;
    // The bolt's z of 5 must survive: the path's offset is added to the instance's place and does
    // not replace it.
    EXPECT_NEAR(m.m[3][2], 5.0f, 1e-4f);
  }
  // Disabled, or a path that is not found: the instance is not moved.
  data->_placedPrimitiveFlags |= 7u << 22;
  // The flags are read from the data on each call, so the change takes effect without another
  // frame. With the path still on, x would be 2.5 here.
  primitive->computeInstanceMatrix(m, manager, 0.25f, instance);
  EXPECT_NEAR(m.m[3][0], 0.0f, 1e-5f);
  data->_motionModelName = Core::kwStringRef("models:/nothing/here.kwz");
  kwVfxLoadMotionPath(data);
  // The handle held a working path until now, so this also shows that a failed load clears the old
  // one.
  EXPECT_TRUE(data->_motionPath.isNull()) << "the path left empty";
}

// The capture counts errors from its construction on, so the expected numbers add up through the
// test: 1 after the missing location, 2 after the interval data.
TEST_F(PlacedPrimitive, DamagedDataStartsNothingOrDrawsNothingAndIsReported) {
  start();
  Core::kwReportCapture capture;
  // No spawn location: the primitive does not start (reported once).
  auto* nowhere = placed<kwVfxPlacedPrimitiveData>(1.0f);
  // Releasing and clearing together drops the data's reference and leaves a null field, which is
  // the damage wanted. The same data is then spawned twice to show that the report is not
  // repeated.
  Core::kwObjectReleaseAndClear(nowhere->_spawnLocation);
  spawnOn(effectOf({nowhere}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  spawnOn(effectOf({nowhere}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  frame(0.1f);
  EXPECT_EQ(capture.count(Core::kError), 1);
  // Interval data that spawns itself: left out, once.
  auto* selfish = placed<kwVfxPlacedPrimitiveData>(1.0f);
  // A real counted cycle: the data holds a reference to itself, which would keep it alive for good
  // if it were not broken at the end.
  Core::kwObjectAddRef(selfish);
  selfish->_intervalPrimitive = selfish;
  Core::kwHandle handle = spawnOn(effectOf({selfish}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  frame(0.1f);
  // Only the interval part is left out; the primitive itself still runs.
  ASSERT_NE(primitiveOf(handle), nullptr);
  EXPECT_EQ(primitiveOf(handle)->_intervalPrimitive, nullptr);
  EXPECT_EQ(capture.count(Core::kError), 2);
  // Not-a-number velocities and drags move nothing into the other
  // instances and leave the frame whole.
  auto* nan = placed<kwVfxPlacedPrimitiveData>(3.0f);
  nan->_velocity._low = Math::kwVec3f(NAN, 0.0f, 0.0f);
  nan->_drag = kwRangedFloat{NAN, 0.0f};
  Core::kwHandle other = spawnOn(effectOf({nan}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  frame(0.1f);
  EXPECT_EQ(primitiveOf(other)->_instances->getCount(), 3);
  manager->killSpawnedEffect(handle, 1);
  manager->killSpawnedEffect(other, 1);
  frame(0.1f);
  // The cycle is broken only after both effects are killed and a frame has passed, so no running
  // primitive still uses the data. The field is cleared before the release, so that nothing
  // follows it afterwards.
  selfish->_intervalPrimitive = nullptr;
  Core::kwObjectRelease(selfish);  // its reference to itself
}

}  // namespace
