#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <bit>
#include <set>

#include "effects/vfx/vfx_curve.h"
#include "effects/vfx/vfx_draws.h"
#include "math/normal_quantile.h"

// Curve evaluation: the constant fast path, key interpolation, the ranged
// path with its draws, the noise kinds and their shaping, and curves whose
// fields hold what a damaged file may hold.

namespace {

using Vfx::kwVfxRangedCurve;
using Utils::kwRandomState;

bool sameState(const kwRandomState& a, const kwRandomState& b) {
  return a._seed == b._seed && std::bit_cast<uint32_t>(a._cachedFloat) == std::bit_cast<uint32_t>(b._cachedFloat);
}

kwRandomState seeded(uint32_t seed) {
  kwRandomState r;
  r._seed = seed;
  Utils::kwRandomStep(r);
  return r;
}

kwVfxRangedCurve twoKeys(float y0, float y1) {
  kwVfxRangedCurve c = kwVfxRangedCurve::constant(y0);
  c._keyCount = 2;
  c._keys[1]._x = 1.0f;
  c._keys[1]._y = y1;
  return c;
}

TEST(VfxCurve, AConstantCurveGivesItsValueAndLeavesTheGeneratorAlone) {
  const kwVfxRangedCurve c = kwVfxRangedCurve::constant(0.75f);
  for (float t : {0.0f, 0.5f, 1.0f, -3.0f, 1e30f, std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()}) {
    kwRandomState r = seeded(77);
    const kwRandomState before = r;
    EXPECT_EQ(c.evaluate(t, r, true), 0.75f) << t;
    EXPECT_TRUE(sameState(r, before));
  }
}

TEST(VfxCurve, KeysInterpolateAndExtrapolateTheirSegments) {
  struct Case {
    float y0, y1, t, expected;
  } cases[] = {
      {0.0f, 2.0f, 0.5f, 1.0f}, {0.0f, 2.0f, 1.5f, 3.0f}, {0.0f, 2.0f, -0.5f, -1.0f}, {0.0f, 1.0f, 1.5f, 1.5f},
  };
  for (const Case& k : cases) {
    const kwVfxRangedCurve c = twoKeys(k.y0, k.y1);
    kwRandomState r;
    EXPECT_FLOAT_EQ(c.evaluate(k.t, r, false), k.expected) << k.t;
    EXPECT_FLOAT_EQ(c.interpolateKeys(k.t), k.expected);
  }
  // Five keys: the segment of the last key before t; past the last key the
  // last segment goes on.
  kwVfxRangedCurve five = kwVfxRangedCurve::constant(0.0f);
  five._keyCount = 5;
  for (int k = 0; k < 5; ++k) {
    five._keys[static_cast<size_t>(k)]._x = 0.25f * static_cast<float>(k);
    five._keys[static_cast<size_t>(k)]._y = static_cast<float>(k * k);
  }
  EXPECT_FLOAT_EQ(five.interpolateKeys(0.625f), 6.5f);   // between 4 and 9
  EXPECT_FLOAT_EQ(five.interpolateKeys(1.25f), 23.0f);   // 9 + 2 x 7
}

TEST(VfxCurve, ABezierSegmentMatchesItsBernsteinForm) {
  kwVfxRangedCurve c = twoKeys(0.5f, 2.0f);
  c._keys[0]._isLinear = false;
  c._keys[0]._data1 = 3.0f;
  c._keys[0]._data2 = -1.0f;
  const double p[4] = {0.5, 3.0, -1.0, 2.0};
  for (double s : {0.0, 0.1, 0.25, 0.5, 0.8, 1.0}) {
    const double u = 1.0 - s;
    const double expected = u * u * u * p[0] + 3 * u * u * s * p[1] + 3 * u * s * s * p[2] + s * s * s * p[3];
    EXPECT_NEAR(c.interpolateKeys(static_cast<float>(s)), expected, 1e-5) << s;
  }
}

TEST(VfxCurve, TheRangedPathTakesOneFullDrawAndABitDrawForTableNoise) {
  for (int type = 0; type <= 8; ++type) {
    kwVfxRangedCurve c = kwVfxRangedCurve::constant(1.0f);
    c.setRange(1.0f, 3.0f);
    c.setNoise(type, 8.0f, false, 0.0f, 0, 0.5f, 0, 0.5f);
    if (type == 4) continue;  // white noise draws once more: below
    kwRandomState r = seeded(12345);
    kwRandomState expected = r;
    const float d = Vfx::kwVfxFullDraw(expected);
    if (type >= 1 && type <= 3) Vfx::kwVfxBitDraw(expected);
    const float value = c.evaluate(0.3f, r, false);
    EXPECT_TRUE(sameState(r, expected)) << type;
    if (type == 0) {
      EXPECT_FLOAT_EQ(value, 1.0f + 2.0f * d);
    }
    // Equal copies give equal values.
    kwRandomState again = seeded(12345);
    EXPECT_EQ(c.evaluate(0.3f, again, false), value) << type;
  }
  // White noise outside a batch draws from the generator handed in.
  kwVfxRangedCurve white = kwVfxRangedCurve::constant(0.0f);
  white._isRanged = true;
  white.setNoise(4, 8.0f, false, 0.0f, 1, 1.0f, 0, 0.5f);
  kwRandomState r = seeded(9);
  kwRandomState expected = r;
  Vfx::kwVfxFullDraw(expected);
  const float m = Vfx::kwVfxFullDraw(expected);
  EXPECT_FLOAT_EQ(white.evaluate(0.5f, r, false), m - 0.5f);
  EXPECT_TRUE(sameState(r, expected));
}

TEST(VfxCurve, WhiteNoiseInABatchDrawsFromTheBatchGenerator) {
  kwVfxRangedCurve white = kwVfxRangedCurve::constant(0.0f);
  white._isRanged = true;
  white.setNoise(4, 8.0f, false, 0.0f, 1, 1.0f, 0, 0.5f);
  kwRandomState batch = Vfx::kwVfxBatchNoise::seedFor(40, 3);
  EXPECT_NE(batch._seed, 0u);
  kwRandomState batchExpected = batch;
  const float m = Vfx::kwVfxFullDraw(batchExpected);
  kwRandomState instance = seeded(9);
  kwRandomState instanceExpected = instance;
  Vfx::kwVfxFullDraw(instanceExpected);
  {
    Vfx::kwVfxBatchNoise scope(batch);
    EXPECT_EQ(Vfx::kwVfxBatchNoise::current(), &batch);
    EXPECT_FLOAT_EQ(white.evaluate(0.5f, instance, false), m - 0.5f);
  }
  EXPECT_EQ(Vfx::kwVfxBatchNoise::current(), nullptr);
  EXPECT_TRUE(sameState(batch, batchExpected));
  EXPECT_TRUE(sameState(instance, instanceExpected));
  // Other frames and batches start elsewhere.
  EXPECT_NE(Vfx::kwVfxBatchNoise::seedFor(40, 4)._seed, Vfx::kwVfxBatchNoise::seedFor(40, 3)._seed);
  EXPECT_NE(Vfx::kwVfxBatchNoise::seedFor(41, 3)._seed, Vfx::kwVfxBatchNoise::seedFor(40, 3)._seed);
}

TEST(VfxCurve, NoiseMovesOnlyVariedKeysUnlessItIsAdditive) {
  // One key of variance 0: the pulled factor has nothing to move.
  kwVfxRangedCurve pulled = kwVfxRangedCurve::constant(2.0f);
  pulled._isRanged = true;
  pulled.setNoise(6, 1.0f, false, 0.0f, 0, 1.0f, 0, 0.5f);
  kwRandomState r = seeded(5);
  EXPECT_FLOAT_EQ(pulled.evaluate(0.3f, r, false), 2.0f);
  // Additive: the saw's 0.3 is added around 0.5.
  kwVfxRangedCurve added = pulled;
  added._noiseAdditive = 1;
  EXPECT_FLOAT_EQ(added.evaluate(0.3f, r, false), 2.0f + (0.3f - 0.5f));
  // A varied key is pulled to the noise: w = d + (m - d) x amplitude.
  kwVfxRangedCurve varied = pulled;
  varied._keys[0]._variance = 4.0f;
  varied._noiseAmplitude = 0.5f;
  kwRandomState s = seeded(6);
  kwRandomState copy = s;
  const float d = Vfx::kwVfxFullDraw(copy);
  EXPECT_FLOAT_EQ(varied.evaluate(0.3f, s, false), 2.0f + 4.0f * (d + (0.3f - d) * 0.5f));
}

TEST(VfxCurve, NegateOnlyWithTheRandomSign) {
  kwVfxRangedCurve c = twoKeys(1.0f, 3.0f);
  c._isRanged = true;
  c.setNoise(6, 1.0f, false, 0.0f, 1, 1.0f, 0, 0.5f);  // a saw added around 0.5
  kwRandomState a = seeded(3);
  kwRandomState b = a;
  const float plain = c.evaluate(0.25f, a, false);
  EXPECT_FLOAT_EQ(plain, 1.5f + (0.25f - 0.5f));
  EXPECT_EQ(c.evaluate(0.25f, b, true), plain);  // no random sign: nothing changes
  c._randomSign = true;
  kwRandomState e = seeded(3);
  EXPECT_EQ(c.evaluate(0.25f, e, true), -plain);  // the whole value, noise included
  kwRandomState f = seeded(3);
  EXPECT_EQ(c.evaluate(0.25f, f, false), plain);
}

TEST(VfxCurve, PeriodicNoisesAndTheirShaping) {
  // Additive noise on a flat key shows the noise value z - 0.5.
  auto noise = [](int type, float t, int shaping, float param) {
    kwVfxRangedCurve c = kwVfxRangedCurve::constant(0.0f);
    c._isRanged = true;
    c.setNoise(type, 1.0f, false, 0.0f, 1, 1.0f, shaping, param);
    kwRandomState r = seeded(1);
    return c.evaluate(t, r, false) + 0.5f;
  };
  EXPECT_NEAR(noise(5, 0.0f, 0, 0.0f), 0.0f, 1e-6f);  // the sine is 0 at p = 0
  EXPECT_NEAR(noise(5, 0.5f, 0, 0.0f), 1.0f, 1e-6f);  // and 1 at p = 0.5
  EXPECT_FLOAT_EQ(noise(6, 0.25f, 0, 0.0f), 0.25f);
  EXPECT_FLOAT_EQ(noise(7, 0.25f, 0, 0.0f), 0.75f);
  EXPECT_FLOAT_EQ(noise(8, 0.25f, 0, 0.0f), 0.5f);
  EXPECT_FLOAT_EQ(noise(8, 0.75f, 0, 0.0f), 0.5f);
  // Threshold.
  EXPECT_EQ(noise(6, 0.25f, 1, 0.25f), 1.0f);
  EXPECT_EQ(noise(6, 0.24f, 1, 0.25f), 0.0f);
  // Normal shaping: 0.5 + 0.5 N(z) spread, cut to [0, 1].
  EXPECT_FLOAT_EQ(noise(6, 0.5f, 2, 0.5f), 0.5f);
  EXPECT_NEAR(noise(6, 0.975f, 2, 0.5f), 0.5f + 0.5f * 1.959964f * 0.5f, 1e-3f);
  EXPECT_NEAR(noise(6, 0.1f, 2, 0.25f), 0.5f - 0.5f * 1.281552f * 0.25f, 1e-3f);
  EXPECT_EQ(noise(6, 0.975f, 2, 4.0f), 1.0f);
  EXPECT_EQ(noise(6, 0.025f, 2, 4.0f), 0.0f);
  EXPECT_EQ(noise(6, 0.0f, 2, 0.5f), 0.0f);  // N(0) is minus infinity
}

TEST(VfxCurve, TableNoiseRunsThroughOneLoopOfThePeriod) {
  // Steps: with frequency = period = 8 the positions of t = 0 .. 1 visit 8
  // consecutive table samples from a random base, and t = 1 joins t = 0's
  // sample again at k = 7 (p = 8 is the eighth unit).
  kwVfxRangedCurve c = kwVfxRangedCurve::constant(0.0f);
  c._isRanged = true;
  c.setNoise(1, 8.0f, false, 0.0f, 1, 1.0f, 0, 0.5f);
  const kwRandomState start = seeded(4242);
  kwRandomState probe = start;
  Vfx::kwVfxFullDraw(probe);
  const uint32_t o = Vfx::kwVfxBitDraw(probe) >> 12;
  for (int step = 0; step < 8; ++step) {
    kwRandomState r = start;
    const float t = (static_cast<float>(step) + 0.5f) / 8.0f;
    EXPECT_FLOAT_EQ(c.evaluate(t, r, false) + 0.5f, Vfx::kwVfxNoiseTable[(o + static_cast<uint32_t>(step)) % 1024u])
        << step;
  }
  // Linear between the samples of the loop; the sample after the loop's
  // last is its first (unless the loop passes the table's end, where the
  // indices are taken modulo 1024 first).
  c._noiseType = 2;
  kwRandomState r = start;
  const uint32_t base = o % 1024u;
  const uint32_t i0 = (7u + o) % 1024u;
  const uint32_t i1 = i0 + 1 < base + 8 ? i0 + 1 : base;
  if (base <= 1016) {
    EXPECT_EQ(i1, base);
  }
  const float s0 = Vfx::kwVfxNoiseTable[i0];
  const float s1 = Vfx::kwVfxNoiseTable[i1 % 1024u];
  EXPECT_NEAR(c.evaluate(7.5f / 8.0f, r, false) + 0.5f, s0 + (s1 - s0) * 0.5f, 1e-6f);
}

TEST(VfxCurve, TheNoiseTableIsFixedAndSpreadEvenly) {
  const float first[8] = {0.814724f, 0.135477f, 0.905792f, 0.835009f, 0.126987f, 0.968868f, 0.913376f, 0.221034f};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Vfx::kwVfxNoiseTable[static_cast<size_t>(i)], first[i]);
  std::set<int> slices;
  double sum = 0.0;
  for (float v : Vfx::kwVfxNoiseTable) {
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
    slices.insert(static_cast<int>(v * 1024.0f));
    sum += v;
  }
  EXPECT_EQ(slices.size(), 1024u);  // one value in every 1/1024 of [0, 1)
  EXPECT_NEAR(sum / 1024.0, 0.5, 0.002);
}

// Damaged values: key counts and periods out of range, positions no loop
// could reach, non-finite times. Each evaluation returns at once and reads
// only the curve (ASan checks the reads).
TEST(VfxCurve, DamagedCurvesEvaluateWithoutLeavingTheCurve) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int keys : {-1, 0, 1, 5, 9, 1 << 30}) {
    for (int period : {0, -5, 1, 1024, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
      for (int type = 0; type <= 9; ++type) {
        kwVfxRangedCurve c = twoKeys(1.0f, 2.0f);
        c._keyCount = keys;
        c._isRanged = true;
        c._noiseType = type;
        c._noisePeriod = period;
        c._noiseShaping = type % 3;
        for (float f : {1.0f, 17179869184.0f, 1e30f, inf, nan}) {
          c._noiseFrequency = f;
          for (float t : {0.0f, 0.5f, 1.0f, 1e30f, -1e30f, inf, -inf, nan}) {
            kwRandomState r = seeded(7);
            (void)c.evaluate(t, r, true);
          }
        }
      }
    }
  }
  // Keys read as 0 to 5: no keys give 0, more than five use five.
  kwVfxRangedCurve none = twoKeys(1.0f, 2.0f);
  none._keyCount = 0;
  kwRandomState r;
  EXPECT_EQ(none.evaluate(0.5f, r, false), 0.0f);
  none._keyCount = -1;
  EXPECT_EQ(none.interpolateKeys(0.5f), 0.0f);
  kwVfxRangedCurve many = twoKeys(1.0f, 2.0f);
  for (int k = 2; k < 5; ++k) many._keys[static_cast<size_t>(k)] = many._keys[1];
  many._keyCount = 9;
  EXPECT_EQ(many.usedKeyCount(), 5);
  EXPECT_FLOAT_EQ(many.interpolateKeys(0.5f), 1.5f);
  // A position of 2^34 (the subtraction loop's float no longer moves) reads
  // the loop's place directly: 2^34 mod 1024 is 0, the 1024th unit, k 1023.
  kwVfxRangedCurve table = kwVfxRangedCurve::constant(0.0f);
  table._isRanged = true;
  table.setNoise(1, 1024.0f, false, 0.0f, 1, 1.0f, 0, 0.5f);
  const kwRandomState start = seeded(99);
  kwRandomState probe = start;
  Vfx::kwVfxFullDraw(probe);
  const uint32_t o = Vfx::kwVfxBitDraw(probe) >> 12;
  kwRandomState big = start;
  table._noiseFrequency = 17179869184.0f;  // 2^34
  EXPECT_FLOAT_EQ(table.evaluate(1.0f, big, false) + 0.5f, Vfx::kwVfxNoiseTable[(1023u + o) % 1024u]);
  // A position that is not finite reads the loop's first sample.
  for (float t : {inf, nan}) {
    kwRandomState x = start;
    table._noiseFrequency = 8.0f;
    EXPECT_NEAR(table.evaluate(t, x, false) + 0.5f, Vfx::kwVfxNoiseTable[o % 1024u], 1e-6f) << t;
  }
}

TEST(VfxCurve, SetRangeAndSetNoise) {
  kwVfxRangedCurve c = twoKeys(5.0f, 6.0f);
  c._randomSign = true;
  c.setNoise(3, 0.25f, true, 0.5f, 1, 2.0f, 2, 0.75f);
  EXPECT_EQ(c._noiseFrequency, 1.0f);  // at least 1
  EXPECT_EQ(c._noisePeriod, 1);
  c.setNoise(3, 7.6f, true, 0.5f, 1, 2.0f, 2, 0.75f);
  EXPECT_EQ(c._noisePeriod, 8);
  c.setNoise(3, 1e20f, true, 0.5f, 1, 2.0f, 2, 0.75f);
  EXPECT_EQ(c._noisePeriod, 1024);
  c.setRange(4.0f, -2.0f);
  EXPECT_EQ(c._keyCount, 1);
  EXPECT_EQ(c._keys[0]._y, -2.0f);
  EXPECT_EQ(c._keys[0]._variance, 6.0f);
  EXPECT_TRUE(c._keys[0]._isLinear);
  EXPECT_FALSE(c._randomSign);
  EXPECT_TRUE(c._isRanged);
  EXPECT_EQ(c._noiseType, 3);  // the noise block stays
  c.setRange(1.0f, 1.0f);
  EXPECT_FALSE(c._isRanged);
}

TEST(VfxCurve, ColoursShareTheirDrawsAndAlphaTakesTheNext) {
  kwVfxRangedCurve red = kwVfxRangedCurve::constant(0.0f);
  red.setRange(0.0f, 1.0f);
  const kwVfxRangedCurve green = red;
  const kwVfxRangedCurve blue = red;
  const kwVfxRangedCurve alpha = red;
  kwRandomState r = seeded(31);
  kwRandomState copy = r;
  const float d1 = Vfx::kwVfxFullDraw(copy);
  const float d2 = Vfx::kwVfxFullDraw(copy);
  const Math::kwVec4f c = Vfx::kwVfxEvaluateColor(red, green, blue, alpha, 0.5f, r);
  EXPECT_EQ(c.x, d1);
  EXPECT_EQ(c.y, d1);
  EXPECT_EQ(c.z, d1);
  EXPECT_EQ(c.w, d2);
  EXPECT_TRUE(sameState(r, copy));
  kwRandomState s = seeded(31);
  const Math::kwVec4f rgb = Vfx::kwVfxEvaluateColorRgb(red, green, blue, 0.5f, s, 0.25f);
  EXPECT_EQ(rgb.z, d1);
  EXPECT_EQ(rgb.w, 0.25f);
}

}  // namespace
