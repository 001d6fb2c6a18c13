/*
 * Checks bolts and spawn rates against values worked out by hand, through a manager that each test
 * starts first and that hands out both. A bolt is placed by matrix, then its scale, orientation
 * and velocity are read back. A rate is made from curve data and asked for its count step by step.
 * What carries over between steps sits in the rate, while the time step and one random generator
 * sit in the manager, so the order of calls and draws decides the results.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "effects/vfx/vfx_draws.h"
#include "tests/effects/vfx/vfx_manager_fixture.h"

// Bolts (placement, scale and velocity) and spawn rates (rates, counts,
// sputter, remainders and the live-count limits).

namespace {

using namespace Vfx;

// Rows 0 to 2 of a matrix are the axes, whose lengths are the scale, and row 3 is the position, so
// placement scales whole rows.
class Bolts : public VfxTest::ManagerFixture {
 protected:
  // A turn of 30 degrees about z, scaled by s, at (1, 2, 3).
  static Math::kwMatrix44f placement(float sx, float sy, float sz) {
    Math::kwMatrix44f m;
    m.makeRotation(0.0f, 0.0f, 0.5235988f);
    const float s[3] = {sx, sy, sz};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m.m[r][c] *= s[r];
    }
    m.m[3][0] = 1.0f;
    m.m[3][1] = 2.0f;
    m.m[3][2] = 3.0f;
    return m;
  }
  static float rowLength(const Math::kwMatrix44f& m, int r) {
    return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
  }
};

TEST_F(Bolts, PlacementsKeepOrDropTheirScale) {
  start();
  kwVfxBolt* bolt = manager->createBolt(nullptr, nullptr);
  ASSERT_TRUE(bolt->_keepScale) << "no effect: scale kept";
  const Math::kwMatrix44f scaled = placement(2.0f, 2.0f, 2.0f);
  bolt->setMatrix(scaled);
  EXPECT_NEAR(bolt->_scale, 2.0f, 1e-5f);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(bolt->_matrix.m[r][c], scaled.m[r][c]);
  }
  bolt->_keepScale = false;
  bolt->setMatrix(scaled);
  EXPECT_EQ(bolt->_scale, 1.0f);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(rowLength(bolt->_matrix, r), 1.0f, 1e-5f);
  EXPECT_EQ(bolt->_matrix.m[3][1], 2.0f);
  // Half of 30 degrees goes into the quaternion, so z is sin 15, about 0.259, and w is cos 15,
  // about 0.966. The sign is left open because q and -q are the same rotation.
  EXPECT_NEAR(std::fabs(bolt->_orientation.z), std::sin(0.5235988f / 2.0f), 1e-5f);
  EXPECT_NEAR(std::fabs(bolt->_orientation.w), std::cos(0.5235988f / 2.0f), 1e-5f);

  // A mirrored placement keeps its mirror in the matrix and gets a real
  // scale (the magnitude's cube root); its orientation is a rotation.
  bolt->_keepScale = true;
  // These factors give a determinant of -8, and the scale is the cube root of its magnitude, 2.
  const Math::kwMatrix44f mirrored = placement(-2.0f, 2.0f, 2.0f);
  bolt->setMatrix(mirrored);
  EXPECT_NEAR(bolt->_scale, 2.0f, 1e-5f);
  EXPECT_EQ(bolt->_matrix.m[0][0], mirrored.m[0][0]);
  const Math::kwQuaternionf& q = bolt->_orientation;
  EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-4f);

  // An effect's bolt settings.
  auto* effect = made<kwVfxEffect>();
  effect->_keepBoltScale = false;
  effect->_keepBoltVisibility = false;
  bolt->_velocity = Math::kwVec3f(4.0f, 5.0f, 6.0f);
  bolt->activateWithEffect(manager, effect);
  EXPECT_FALSE(bolt->_keepScale);
  EXPECT_FALSE(bolt->_keepVisibility);
  EXPECT_EQ(bolt->_matrix.m[3][0], 0.0f);
  EXPECT_EQ(bolt->_velocity.y, 5.0f) << "activation leaves the velocity";
  manager->releaseBolt(bolt);
}

TEST_F(Bolts, TheSecondPlacementGivesTheVelocity) {
  start();
  kwVfxBolt* bolt = manager->createBolt(nullptr, nullptr);
  bolt->_velocity = Math::kwVec3f(9.0f, 9.0f, 9.0f);
  Math::kwMatrix44f m;
  m.makeIdentity();
  m.m[3][0] = 1.0f;
  const float dt = 0.5f;
  bolt->setMatrixAndVelocity(m, &dt);
  EXPECT_TRUE(bolt->_hasUpdated);
  EXPECT_EQ(bolt->_velocity.x, 9.0f) << "the first placement gives no velocity";
  m.m[3][0] = 3.0f;
  m.m[3][2] = -1.0f;
  bolt->setMatrixAndVelocity(m, &dt);
  // Change of position over the time step: (3 - 1) / 0.5 = 4 and (-1 - 0) / 0.5 = -2.
  EXPECT_FLOAT_EQ(bolt->_velocity.x, 4.0f);
  EXPECT_FLOAT_EQ(bolt->_velocity.z, -2.0f);
  const float none = 1e-7f;
  bolt->setMatrixAndVelocity(m, &none);
  EXPECT_EQ(bolt->_velocity.x, 0.0f);
  manager->releaseBolt(bolt);
}

TEST_F(Bolts, AnOffsetBoltOfNoOffsetStandsAtTheSourcesOrigin) {
  start();
  kwVfxBolt* source = manager->createBolt(nullptr, nullptr);
  source->_matrix.makeIdentity();
  source->_matrix.m[3][0] = 2.0f;
  source->_matrix.m[3][1] = 4.0f;
  source->_matrix.m[3][2] = 6.0f;
  source->_matrix.m[3][3] = 2.0f;  // projective: the point is row 3 / 2
  kwVfxBolt* offset = manager->createOffsetBolt(nullptr, source, nullptr);
  ASSERT_NE(offset, nullptr);
  EXPECT_FLOAT_EQ(offset->_matrix.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(offset->_matrix.m[3][1], 2.0f);
  EXPECT_FLOAT_EQ(offset->_matrix.m[3][2], 3.0f);
  manager->setDebugBoltOffset("{1 0 0}");
  // The offset goes through the source's matrix before the division by its w: (1 + 2) / 2 = 1.5.
  // Added after the division it would give 2.
  kwVfxBolt* moved = manager->createOffsetBolt(nullptr, source, kwVfxBolt::getClassMetaSafe());
  EXPECT_FLOAT_EQ(moved->_matrix.m[3][0], 1.5f);
  for (kwVfxBolt* b : {source, offset, moved}) manager->releaseBolt(b);
  EXPECT_EQ(takenBolts(), 0u);
}

class SpawnRates : public VfxTest::ManagerFixture {
 protected:
  // A rate of `perStep` instances per step of 0.1 s.
  kwVfxSpawnRate* rate(float perStep, bool sputter = false, int minCount = 0, int maxCount = 0) {
    auto* data = made<kwVfxRangedCurveSpawnRateData>();
    // The curve holds instances per second: 0.3 per step becomes 3, and 3 x 0.1 s gives 0.3 again.
    data->_rateCurve = kwVfxRangedCurve::constant(perStep * 10.0f);
    data->_sputter = sputter;
    data->_minCount = minCount;
    data->_maxCount = maxCount;
    manager->_timeInfo->_delta = 0.1f;
    return manager->createSpawnRate(data);
  }
};

TEST_F(SpawnRates, SputterTurnsSmallCountsIntoDraws) {
  start();
  kwVfxSpawnRate* small = rate(0.3f, true);
  int seen[3] = {0, 0, 0};
  for (int i = 0; i < 200; ++i) {
    small->_remainder = 0.0f;
    // The copy is drawn from first, to foresee the one draw that computeSpawnCount takes from the
    // manager's generator.
    Utils::kwRandomState copy = manager->_rng;
    const float u = kwVfxFullDraw(copy);
    const float e = std::exp(-0.3f);
    // Poisson chances for a mean of 0.3: none up to 0.741, one up to 0.963, and everything above
    // counts as two. A draw of 0.8 gives 1 and a draw of 0.97 gives 2.
    const int expected = u <= e ? 0 : (u <= e + e * 0.3f ? 1 : 2);
    const int count = small->computeSpawnCount(manager, 0.5f, 1.0f, 0);
    EXPECT_EQ(count, expected);
    EXPECT_EQ(manager->_rng._seed, copy._seed) << "one draw";
    EXPECT_EQ(small->_remainder, 0.0f);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, 2);
    ++seen[count];
  }
  EXPECT_GT(seen[0], seen[1]);
  EXPECT_GT(seen[1], 0);
  kwVfxSpawnRate* big = rate(2.5f, true);
  const uint32_t before = manager->_rng._seed;
  // At 2.5 per step the draw no longer decides the count: 2 spawn and 0.5 is carried.
  EXPECT_EQ(big->computeSpawnCount(manager, 0.5f, 1.0f, 0), 2);
  EXPECT_NEAR(big->_remainder, 0.5f, 1e-5f);
  EXPECT_NE(manager->_rng._seed, before) << "the draw is taken above 1 too";
}

TEST_F(SpawnRates, RemaindersCarryAndTheLiveCountIsBounded) {
  start();
  kwVfxSpawnRate* slow = rate(0.4f);
  std::vector<int> counts;
  for (int i = 0; i < 5; ++i) counts.push_back(slow->computeSpawnCount(manager, 0.5f, 1.0f, 0));
  // The running sum is 0.4, 0.8, 1.2, 0.6, 1.0; whenever it reaches 1, a whole instance leaves and
  // the rest stays.
  EXPECT_EQ(counts, (std::vector<int>{0, 0, 1, 0, 1}));
  struct Row {
    float perStep;
    int minCount;
    int maxCount;
    int live;
    int expected;
  };
  // The maximum bounds live and new instances together: with 2 live and a limit of 3, just 1 of
  // the 10 may spawn, and with 5 live the result is 3 - 5 = -2. The minimum fills up what is
  // lacking, so 1 live instance already satisfies a minimum of 1.
  for (const Row& row : {Row{10.0f, 0, 0, 0, 10},  // _maxCount 0: no limit
                         Row{0.0f, 1, 0, 0, 1},    // _minCount forces one
                         Row{0.0f, 1, 0, 1, 0}, Row{10.0f, 0, 3, 2, 1}, Row{10.0f, 0, 3, 5, -2}}) {
    kwVfxSpawnRate* r = rate(row.perStep, false, row.minCount, row.maxCount);
    EXPECT_EQ(r->computeSpawnCount(manager, 0.5f, 1.0f, row.live), row.expected)
        << row.perStep << " " << row.minCount << " " << row.maxCount << " " << row.live;
  }
  // The scale multiplies the rate.
  EXPECT_EQ(rate(1.0f)->computeSpawnCount(manager, 0.5f, 3.0f, 0), 3);
  // Rates that are no numbers, infinite or huge stay within the limit
  // (the instances the pool can give).
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float perStep : {inf, 1e30f, nan, -inf}) {
    kwVfxSpawnRate* r = rate(perStep, false, std::numeric_limits<int32_t>::min(), 0);
    const int count = r->computeSpawnCount(manager, 0.5f, 1.0f, 0, 7);
    // NaN fails this comparison and so takes the same branch as minus infinity.
    if (perStep > 0.0f) {
      EXPECT_EQ(count, 7) << perStep;
    } else {
      EXPECT_LE(count, 0) << perStep << ": nothing to spawn";
    }
    // An infinite or NaN remainder would spoil the sums of later steps, so none may be stored.
    EXPECT_EQ(r->_remainder, 0.0f) << perStep;
  }
  kwVfxSpawnRate* forced = rate(0.0f, false, 0x7FFFFFFF, 0);
  // The minimum asks for far more than 5. The last argument bounds the new instances alone, so the
  // 3 live ones are not taken off it.
  EXPECT_EQ(forced->computeSpawnCount(manager, 0.5f, 1.0f, 3, 5), 5);
}

TEST_F(SpawnRates, ACountCurveSpawnsOnlyAboveItsHighestValue) {
  start();
  auto* data = made<kwVfxRangedCurveSpawnCountData>();
  data->_minCount = 0;
  kwVfxRangedCurve& c = data->_countCurve;
  c._keyCount = 3;
  c._keys[0] = kwVfxCurveKeyframe{0.0f, 0.0f};
  c._keys[1] = kwVfxCurveKeyframe{0.5f, 6.0f};
  c._keys[2] = kwVfxCurveKeyframe{1.0f, 2.0f};
  kwVfxSpawnRate* r = manager->createSpawnRate(data);
  ASSERT_NE(r, nullptr);
  std::vector<int> counts;
  // The curve is 3 at 0.25 and 6 at 0.5, so each of these steps spawns a rise of 3. At 0.6 it has
  // fallen to 5.2, below the stored 6, and nothing spawns.
  for (float t : {0.25f, 0.5f, 0.6f, 0.9f, 1.0f}) counts.push_back(r->computeSpawnCount(manager, t, 1.0f, 0));
  EXPECT_EQ(counts, (std::vector<int>{3, 3, 0, 0, 0})) << "falling from its peak of 6 spawns nothing";
  auto* counter = static_cast<kwVfxRangedCurveSpawnCount*>(r);
  EXPECT_EQ(counter->_previousCount, 6.0f);
  // A loop's wrap: the rest up to the end accumulates, the start resets.
  counter->resetAt(0.25f);
  EXPECT_EQ(counter->_previousCount, 3.0f);
  counter->accumulateTo(0.5f);
  EXPECT_EQ(counter->_previousCount, 6.0f);
  EXPECT_EQ(counter->_remainder, 3.0f);
  counter->resetAt(0.0f);
  EXPECT_EQ(counter->_previousCount, 0.0f);
  // Past the last key the falling segment runs on to 2 - 0.5 x 8 = -2, and the stored count is
  // held at 0 instead.
  counter->resetAt(1.5f);
  EXPECT_EQ(counter->_previousCount, 0.0f);
}

TEST_F(SpawnRates, EachRateOfAManagerGetsItsOwnGenerator) {
  start();
  manager->_rng._seed = 12345;
  Utils::kwRandomState expected = manager->_rng;
  kwVfxSpawnRate* a = rate(1.0f);
  EXPECT_EQ(a->_random._seed, expected._seed);
  (void)kwVfxFullDraw(expected);
  EXPECT_EQ(manager->_rng._seed, expected._seed) << "one full draw per activation";
  kwVfxSpawnRate* b = rate(1.0f);
  EXPECT_EQ(b->_random._seed, expected._seed);
  EXPECT_NE(a->_random._seed, b->_random._seed);
  auto* count = static_cast<kwVfxRangedCurveSpawnCount*>(manager->createSpawnRate(countOf(2.0f)));
  // Leftovers of an earlier use: if the manager hands out the same object again, they must not
  // come back with it.
  count->_previousCount = 5.0f;
  count->_remainder = 0.5f;
  manager->releaseSpawnRate(count);
  auto* again = static_cast<kwVfxRangedCurveSpawnCount*>(manager->createSpawnRate(countOf(2.0f)));
  EXPECT_EQ(again->_previousCount, 0.0f) << "activation starts it afresh";
  EXPECT_EQ(again->_remainder, 0.0f);
  // Without data a rate gives only what the minimum forces (nothing).
  manager->releaseSpawnRate(again);
  // The released rate can still be read here. Its source has been cleared, and getRate then
  // answers 0 instead of following the null pointer.
  EXPECT_EQ(again->_source, nullptr);
  EXPECT_EQ(again->getRate(manager, 0.5f), 0.0f);
}

}  // namespace
