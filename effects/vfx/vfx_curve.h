#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/runtime/text/string_ref.h"
#include "core/utils/random_state.h"
#include "math/vec4.h"

// The ranged curve: the value kind of nearly every per-instance effect
// quantity that changes over an instance's life (t 0 at birth, 1 at death).
// Up to five keys, each with a random variance; procedural noise on top;
// optionally negated by a random sign the caller chooses.
//
// Evaluation runs on every job-queue worker at once, one batch of instances
// each: it allocates nothing, takes no lock and writes only the generator it
// is handed (noise type 4 draws from the running batch's own generator,
// kwVfxBatchNoise below). Whatever a loaded curve holds, an evaluation at any
// t returns at once and reads only the curve and the noise table: the key
// count is read as 0 to 5, the noise period as 1 to 1024, and the noise
// position is computed directly.
//
// The value is stored in binary object files as its memory image (the
// 164-byte layout below, little-endian, padding 0), read and written field
// by field; the text form is given with readText and writeText.

namespace Vfx {

// One key. 24 bytes: five floats, the flag, three bytes of padding.
struct kwVfxCurveKeyframe {
  float _x = 0.0f;         // position on the normalised life
  float _y = 0.0f;         // value (the low end when the key has a variance)
  float _variance = 0.0f;  // random spread on top of _y: _y + draw x _variance
  float _data1 = 0.0f;     // first Bezier control value of the segment to the next key
  float _data2 = 0.0f;     // second control value of that segment
  bool _isLinear = true;   // the segment to the next key is linear, not cubic
};
static_assert(sizeof(kwVfxCurveKeyframe) == 24 && alignof(kwVfxCurveKeyframe) == 4);

// 164 bytes, alignment 4; in binary files this image, little-endian:
//   0 _keys (5 x 24) | 120 _keyCount | 124 _isRanged | 125 _randomSign |
//   126 padding (2) | 128 _noiseType | 132 _noiseFrequency | 136 _noisePeriod |
//   140 _noiseRandomOffset (+3 padding) | 144 _noisePhase | 148 _noiseAdditive |
//   152 _noiseAmplitude | 156 _noiseShaping | 160 _noiseShapingParam
struct kwVfxRangedCurve {
  static constexpr int kMaxKeys = 5;
  static constexpr int kImageSize = 164;
  static constexpr int kMaxNoisePeriod = 1024;

  std::array<kwVfxCurveKeyframe, kMaxKeys> _keys{};  // increasing _x; the first _keyCount used
  int32_t _keyCount = 1;                             // 1 to 5 (0 for a curve without keys)
  bool _isRanged = false;            // a used key varies, or there is noise: the ranged evaluation
  bool _randomSign = false;          // the caller's negate request is honoured (also ranged)
  int32_t _noiseType = 0;            // 0 none; 1-3 table steps, linear, cubic; 4 white; 5-8 sine, saw, inverse saw, triangle
  float _noiseFrequency = 8.0f;      // samples (or wave periods) per unit of t; at least 1
  int32_t _noisePeriod = 8;          // table samples in one loop: floor(_noiseFrequency + 0.5)
  bool _noiseRandomOffset = false;   // the evaluation's draw is added to the noise position
  float _noisePhase = 0.0f;          // added to the position of the periodic kinds 5-8
  int32_t _noiseAdditive = 0;        // 0: the noise pulls the random factor to it; else added around 0.5
  float _noiseAmplitude = 1.0f;      // weight of the noise
  int32_t _noiseShaping = 0;         // 0 none, 1 threshold, 2 normal-distribution shaping
  float _noiseShapingParam = 0.5f;   // threshold (1) or spread (2)

  // The default of every curve field: one linear key at 0 with value y.
  static kwVfxRangedCurve constant(float y);

  // The value at t. Draws from random only on the ranged path; callers that
  // want the same value for an instance every frame pass a copy of its
  // generator. The constant curve costs a flag test and a load.
  float evaluate(float t, Utils::kwRandomState& random, bool negate) const {
    if (rangedFlags() != 0) return evaluateRanged(t, random, negate);
    if (_keyCount == 1) return _keys[0]._y;
    return interpolateKeys(t);
  }
  // _isRanged and _randomSign read together (adjacent bytes, one test).
  uint16_t rangedFlags() const {
    uint16_t flags;
    std::memcpy(&flags, reinterpret_cast<const unsigned char*>(this) + offsetof(kwVfxRangedCurve, _isRanged),
                sizeof flags);
    return flags;
  }
  // Key interpolation without randomness (a curve without keys gives 0).
  // Inline: the primitives' updates call it for every curve with keys.
  float interpolateKeys(float t) const {
    if (_keyCount == 2) {
      // One segment at fixed places (the ramp most curves are).
      const kwVfxCurveKeyframe& a = _keys[0];
      const kwVfxCurveKeyframe& b = _keys[1];
      return segmentValue(a._isLinear, (t - a._x) / (b._x - a._x), a._y, a._data1, a._data2, b._y);
    }
    const int n = usedKeyCount();
    if (n < 2) return n == 1 ? _keys[0]._y : 0.0f;
    const int i = findSegment(n, t);
    const kwVfxCurveKeyframe& a = _keys[static_cast<size_t>(i)];
    const kwVfxCurveKeyframe& b = _keys[static_cast<size_t>(i + 1)];
    return segmentValue(a._isLinear, (t - a._x) / (b._x - a._x), a._y, a._data1, a._data2, b._y);
  }
  // The segment (keys i and i + 1) that t falls in, for n >= 2 keys: no
  // clamping, a t before the second key uses the first segment and one past
  // the last key the last segment.
  int findSegment(int n, float t) const {
    int i = 0;
    while (i < n - 2 && _keys[static_cast<size_t>(i + 1)]._x < t) ++i;
    return i;
  }
  // A segment's value at s from its end values p0, p3 and control values
  // p1, p2: the line, or the cubic Bezier p0 + s (k1 + s (k2 + s k3)).
  static float segmentValue(bool linear, float s, float p0, float p1, float p2, float p3) {
    if (linear) return p0 + s * (p3 - p0);
    const float k1 = 3.0f * (p1 - p0);
    const float k2 = 3.0f * (p2 - p1) - k1;
    const float k3 = p3 - p0 - k1 - k2;
    return p0 + s * (k1 + s * (k2 + s * k3));
  }
  // The ranged path: one full draw d, the noise at t (kinds 1-3 take one bit
  // draw more), the keys moved by their variances, negated when both negate
  // and _randomSign are set.
  float evaluateRanged(float t, Utils::kwRandomState& random, bool negate) const;
  // The noise term for draw d: 0 for a type outside 1-8.
  float evaluateNoise(float t, float draw, Utils::kwRandomState& random) const;

  // A constant random range between a and b; the noise block stays.
  void setRange(float a, float b);
  void setNoise(int type, float frequency, bool randomOffset, float phase, int additive, float amplitude, int shaping,
                float shapingParam);

  // The keys in use (_keyCount read as 0 to 5).
  int usedKeyCount() const { return _keyCount < 0 ? 0 : (_keyCount > kMaxKeys ? kMaxKeys : _keyCount); }
  // The loop length of the table noises (_noisePeriod read as 1 to 1024).
  int usedNoisePeriod() const {
    return _noisePeriod < 1 ? 1 : (_noisePeriod > kMaxNoisePeriod ? kMaxNoisePeriod : _noisePeriod);
  }

  // Text form (one attribute value of a text object file). readText fills
  // the whole curve from any text, reading no character past its end, and
  // returns the characters used (a plain float text: the float reader's
  // count). writeText gives the version-2 text, interned.
  int readText(const char* text);
  Core::kwStringRef writeText() const;

  // The binary image: bigEndian for files of the other byte order. Reading
  // normalises the flag bytes and clamps the key count and the noise period
  // (false when it had to: the caller reports the file).
  bool readImage(const uint8_t* image, bool bigEndian);
  // The image's flag bytes made 0 or 1 and its padding 0, in place.
  static void normalizeImage(uint8_t* image);
  void writeImage(uint8_t* image, bool bigEndian) const;
  // The byte swap of a value in memory for the other byte order: the float
  // words of the keys, _keyCount, _noiseType, _noiseFrequency, _noisePeriod
  // and the five words from _noisePhase on; the flag bytes stay.
  void swapBytes();

  // Every field equal (floats by bits, so NaN keys compare equal to
  // themselves); padding is not compared.
  bool sameAs(const kwVfxRangedCurve& other) const;
};
static_assert(sizeof(kwVfxRangedCurve) == kwVfxRangedCurve::kImageSize && alignof(kwVfxRangedCurve) == 4);
static_assert(offsetof(kwVfxRangedCurve, _keyCount) == 120 && offsetof(kwVfxRangedCurve, _isRanged) == 124 &&
              offsetof(kwVfxRangedCurve, _randomSign) == 125 && offsetof(kwVfxRangedCurve, _noiseType) == 128 &&
              offsetof(kwVfxRangedCurve, _noiseFrequency) == 132 && offsetof(kwVfxRangedCurve, _noisePeriod) == 136 &&
              offsetof(kwVfxRangedCurve, _noiseRandomOffset) == 140 && offsetof(kwVfxRangedCurve, _noisePhase) == 144 &&
              offsetof(kwVfxRangedCurve, _noiseAdditive) == 148 &&
              offsetof(kwVfxRangedCurve, _noiseAmplitude) == 152 && offsetof(kwVfxRangedCurve, _noiseShaping) == 156 &&
              offsetof(kwVfxRangedCurve, _noiseShapingParam) == 160);

// The noise table: 1024 fixed values spread evenly over [0, 1) (one in
// each 1/1024 of the range), indexed modulo 1024. Its first eight values
// are 0.814724, 0.135477, 0.905792, 0.835009, 0.126987, 0.968868, 0.913376,
// 0.221034.
extern const std::array<float, 1024> kwVfxNoiseTable;

// The generator that noise type 4 draws from on this thread while a batch
// runs: the update makes one of these for each batch on the thread that
// runs it (its state seeded with seedFor, from the frame and the batch
// index), so that the values depend on the batch, not on which worker ran
// it. Outside a batch, type 4 draws from the generator the evaluation was
// handed. Scopes nest (the inner one holds until it ends).
class kwVfxBatchNoise {
 public:
  explicit kwVfxBatchNoise(Utils::kwRandomState& generator);
  ~kwVfxBatchNoise();
  kwVfxBatchNoise(const kwVfxBatchNoise&) = delete;
  kwVfxBatchNoise& operator=(const kwVfxBatchNoise&) = delete;

  // This thread's batch generator, or null outside a batch.
  static Utils::kwRandomState* current();
  // A generator state for the batch of that index in that frame (never
  // seed 0, which would stay 0).
  static Utils::kwRandomState seedFor(uint32_t frame, uint32_t batch);

 private:
  Utils::kwRandomState* _outer;
};

// Colour from four curves at t: red and green on two copies of random taken
// before any draw, blue on random itself, alpha on random after blue; so the
// three colours see the same draws and alpha the following ones. Negate is
// false.
Math::kwVec4f kwVfxEvaluateColor(const kwVfxRangedCurve& red, const kwVfxRangedCurve& green,
                                 const kwVfxRangedCurve& blue, const kwVfxRangedCurve& alpha, float t,
                                 Utils::kwRandomState& random);
// The same for three curves; the fourth component is the alpha given.
// Inline: sprites and ribbons call it for every instance.
[[gnu::always_inline]] inline Math::kwVec4f kwVfxEvaluateColorRgb(const kwVfxRangedCurve& red, const kwVfxRangedCurve& green,
                                           const kwVfxRangedCurve& blue, float t, Utils::kwRandomState& random,
                                           float alpha) {
  Utils::kwRandomState forRed = random;
  Utils::kwRandomState forGreen = random;
  const float r = red.evaluate(t, forRed, false);
  const float g = green.evaluate(t, forGreen, false);
  const float b = blue.evaluate(t, random, false);
  return Math::kwVec4f(r, g, b, alpha);
}

}  // namespace Vfx
