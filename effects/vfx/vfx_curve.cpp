/*
 * Evaluates keyed curves with random spread and procedural noise, and converts them to and from
 * their byte image. On the ranged path one draw and one noise value are merged into a factor or an
 * offset, which moves the key values before the segment is interpolated. Results depend on the
 * order of draws from the generator handed in, so adding, removing or reordering a draw changes
 * what a given seed produces. White noise is the exception: inside a batch scope it draws from a
 * generator held per thread.
 */
#include "effects/vfx/vfx_curve.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/object/containers/hash_traits.h"
#include "effects/vfx/vfx_draws.h"
#include "math/normal_quantile.h"

namespace Vfx {

namespace {

constexpr float kNearZero = 5e-7f;
constexpr float kTwoPi = 6.2831855f;

// Measured up from the floor, so -0.25 gives 0.75 and the periodic waves continue unbroken below
// 0.
inline float frac(float x) { return x - std::floor(x); }

// The mask equals modulo 1024, so an index that runs past the table's end comes round to its
// start.
inline float sample(uint32_t index) { return kwVfxNoiseTable[index & 1023u]; }

// The loop position of the table noises: the k that "q = p; while q > 1024:
// q -= 1024; k = 0; while q > 32: q -= 32, k += 32; while q > 1: q -= 1,
// k += 1" gives, computed directly. Those subtractions are exact for every
// float below 2^34 (each step keeps a multiple of the value's unit), so q
// after the first loop is p reduced into (0, 1024], and k is then the count
// of whole units that q lies above 1. A non-finite p is position 0.
// fl is floor(p), which the caller has at hand.
inline uint32_t loopPosition(float p, float fl) {
  // Also catches NaN and negative positions, which must not reach the unsigned conversions below.
  if (!(p > 1.0f)) return 0;
  if (p <= 1024.0f) return static_cast<uint32_t>(fl) - (fl == p ? 1u : 0u);  // ceil(p) - 1
  if (!std::isfinite(p)) return 0;
  // For p 1030.5, q is 6.5 and the position is 6.
  float q = std::fmod(p, 1024.0f);
  // A multiple of 1024 belongs to the end of the range, not its start: 2048 gives position 1023.
  if (q == 0.0f) q = 1024.0f;
  if (!(q > 1.0f)) return 0;
  return static_cast<uint32_t>(std::ceil(q)) - 1u;
}

}  // namespace

// The other fields keep their defaults, so evaluate returns y directly and draws nothing.
kwVfxRangedCurve kwVfxRangedCurve::constant(float y) {
  kwVfxRangedCurve curve;
  curve._keys[0]._y = y;
  return curve;
}

// The noise term (kept inline in the ranged evaluation, which every noisy
// curve takes for every instance each frame).
[[gnu::always_inline]] inline float noiseOf(const kwVfxRangedCurve& c, float t, float draw, Utils::kwRandomState& random) {
  const int type = c._noiseType;
  // The unsigned subtraction makes type 0 and negative types huge, so one comparison rejects both
  // sides of the range.
  if (static_cast<unsigned>(type) - 1u > 7u) return 0.0f;  // outside 1-8
  float p = c._noiseFrequency * t;
  // The same draw that spreads the keys shifts the position: draw 0.3 moves position 2 to 2.3.
  if (c._noiseRandomOffset) p = draw + p;
  if (type >= 5) p += c._noisePhase;
  float z = 0.0f;
  if (type <= 3) {
    // One loop of _noisePeriod samples starting at a random place of the
    // table; t from 0 to 1 with c._noiseFrequency = _noisePeriod runs through
    // it once and joins its start.
    const uint32_t o = kwVfxBitDraw(random) >> 12;
    const uint32_t base = o % 1024u;
    const uint32_t period = static_cast<uint32_t>(c.usedNoisePeriod());
    const float fl = std::floor(p);
    const uint32_t k = loopPosition(p, fl);
    // One subtraction covers positions below two periods: with period 8, k 10 becomes 2.
    const uint32_t j = k < period ? k : k - period;
    const uint32_t end = base + period;
    // Steps to the following sample and returns to base at the end of the loop: with base 100 and
    // period 8, 107 is followed by 100.
    auto next = [end, base](uint32_t i) { return i + 1 < end ? i + 1 : base; };
    const uint32_t i0 = (j + o) % 1024u;
    float f = p - fl;
    if (!(f >= 0.0f)) f = 0.0f;  // a position that is not finite
    if (type == 1) {
      z = sample(i0);
    } else if (type == 2) {
      const float s0 = sample(i0);
      z = s0 + (sample(next(i0)) - s0) * f;
    } else {
      const uint32_t i1 = next(i0);
      const uint32_t i2 = next(i1);
      const uint32_t i3 = next(i2);
      const float f2 = f * f;
      const float f3 = f2 * f;
      // Catmull-Rom weights: f 0 gives the sample at i1 and f 1 the one at i2, while i0 and i3
      // only shape the slopes. At f 0.5 the weights are -1/16, 9/16, 9/16 and -1/16, so the result
      // can overshoot the range of the samples.
      z = 0.5f * (sample(i0) * (-f3 + 2.0f * f2 - f) + sample(i1) * (3.0f * f3 - 5.0f * f2 + 2.0f) +
                  sample(i2) * (-3.0f * f3 + 4.0f * f2 + f) + sample(i3) * (f3 - f2));
    }
  } else if (type == 4) {
    // Draws from the batch generator leave random untouched, so an instance's own sequence does
    // not move for white noise inside a batch.
    if (Utils::kwRandomState* batch = kwVfxBatchNoise::current()) {
      z = kwVfxFullDraw(*batch);
    } else {
      z = kwVfxFullDraw(random);
    }
  } else if (type == 5) {
    // The shift by 0.75 starts the wave at its low point: p 0 gives 0 and p 0.5 gives 1. Taking
    // the fraction first keeps the sine's argument within one turn.
    z = 0.5f * std::sin(kTwoPi * frac(p + 0.75f)) + 0.5f;
  } else if (type == 6) {
    z = frac(p);
  } else if (type == 7) {
    z = 1.0f - frac(p);
  } else {
    const float g = frac(p);
    // Rises to 1 at half a period and falls back: 0.25 and 0.75 both give 0.5.
    z = g < 0.5f ? 2.0f * g : 2.0f - 2.0f * g;
  }
  if (c._noiseShaping == 0) return z;
  if (c._noiseShaping == 1) return z >= c._noiseShapingParam ? 1.0f : 0.0f;
  if (c._noiseShaping == 2) {
    // Treats z as a probability and spreads its normal quantile around 0.5: z 0.5 stays 0.5, and z
    // near 0.841 (one standard deviation) with parameter 0.5 gives about 0.75.
    const float y = 0.5f + 0.5f * Math::kwNormalQuantilef(z) * c._noiseShapingParam;
    if (y < 0.0f) return 0.0f;
    // A NaN y fails both comparisons and comes out as 1.
    return y < 1.0f ? y : 1.0f;
  }
  // An unknown shaping kind leaves the noise as it is.
  return z;
}

float kwVfxRangedCurve::evaluateRanged(float t, Utils::kwRandomState& random, bool negate) const {
  // The generator is stepped in a local (registers), then stored once.
  Utils::kwRandomState local = random;
  // Drawn before the noise and even when no key varies, so every ranged evaluation uses at least
  // this one draw.
  const float d = kwVfxFullDraw(local);
  const float m = noiseOf(*this, t, d, local);
  random = local;
  // r_k = y_k + v_k w, w the random factor (pulled towards the noise), or
  // with additive noise y_k + v_k d + (m - 0.5) amplitude.
  float w = d;
  float added = 0.0f;
  if (_noiseType != 0) {
    if (_noiseAdditive == 0) {
      // Amplitude 0 keeps the draw and 1 replaces it with the noise: d 0.2, m 0.8 and amplitude
      // 0.5 give 0.5.
      w = d + (m - d) * _noiseAmplitude;
    } else {
      // Noise of 0.5 adds nothing: m 0.75 with amplitude 2 adds 0.5 to both ends of the segment.
      // Here w stays the plain draw.
      added = (m - 0.5f) * _noiseAmplitude;
    }
  }
  const bool additive = _noiseType != 0 && _noiseAdditive != 0;
  auto randomised = [additive, w, added](const kwVfxCurveKeyframe& key) {
    return additive ? key._y + key._variance * w + added : key._y + key._variance * w;
  };
  const int n = usedKeyCount();
  float result = 0.0f;
  if (n == 1) {
    result = randomised(_keys[0]);
  } else if (n >= 2) {
    const int i = findSegment(n, t);
    const kwVfxCurveKeyframe& a = _keys[static_cast<size_t>(i)];
    const kwVfxCurveKeyframe& b = _keys[static_cast<size_t>(i + 1)];
    // Not clamped, so the end segments extrapolate: with keys at 0 and 0.5, t 0.75 gives s 1.5.
    // The two keys must lie at different _x, as their distance is the divisor.
    const float s = (t - a._x) / (b._x - a._x);
    // The control values move with the variance, never with the noise.
    result = segmentValue(a._isLinear, s, randomised(a), a._data1 + a._variance * d, a._data2 + b._variance * d,
                          randomised(b));
  }
  // The sign is applied last, so it flips the noise and the variance together with the value.
  return negate && _randomSign ? -result : result;
}

// Makes no draw of its own for the position; the caller supplies it. Types 1 to 3 still advance
// random to choose their place in the table, while the wave types 5 to 8 do not.
float kwVfxRangedCurve::evaluateNoise(float t, float draw, Utils::kwRandomState& random) const {
  return noiseOf(*this, t, draw, random);
}

// Accepts the ends in either order: 3 and 1 become _y 1 with _variance 2. The later keys keep
// their old contents, which the key count of 1 hides from evaluation.
void kwVfxRangedCurve::setRange(float a, float b) {
  const float low = a < b ? a : b;
  const float high = a < b ? b : a;
  _keyCount = 1;
  _keys[0] = kwVfxCurveKeyframe{};
  _keys[0]._y = low;
  _keys[0]._variance = high - low;
  _randomSign = false;
  // Ends this close count as one value, which the plain path then returns without a draw.
  _isRanged = std::fabs(a - b) > kNearZero;
}

// Leaves _isRanged alone. As evaluate reaches the noise only when _isRanged or _randomSign is set,
// a curve that was plain needs the flag set as well.
void kwVfxRangedCurve::setNoise(int type, float frequency, bool randomOffset, float phase, int additive,
                                float amplitude, int shaping, float shapingParam) {
  _noiseType = type;
  _noiseFrequency = frequency > 1.0f ? frequency : 1.0f;  // a NaN frequency is 1
  const float rounded = std::floor(_noiseFrequency + 0.5f);
  // Compared as a float before the cast, because a huge or infinite frequency does not fit an
  // int32_t. Frequency 2.5 gives period 3, and 5000 gives 1024.
  _noisePeriod = rounded < static_cast<float>(kMaxNoisePeriod) ? static_cast<int32_t>(rounded) : kMaxNoisePeriod;
  _noiseRandomOffset = randomOffset;
  _noisePhase = phase;
  _noiseAdditive = additive;
  _noiseAmplitude = amplitude;
  _noiseShaping = shaping;
  _noiseShapingParam = shapingParam;
}

// Stricter than equal results: unused keys are compared too, and 0.0 differs from -0.0.
bool kwVfxRangedCurve::sameAs(const kwVfxRangedCurve& other) const {
  auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  for (size_t k = 0; k < kMaxKeys; ++k) {
    const kwVfxCurveKeyframe& a = _keys[k];
    const kwVfxCurveKeyframe& b = other._keys[k];
    if (bits(a._x) != bits(b._x) || bits(a._y) != bits(b._y) || bits(a._variance) != bits(b._variance) ||
        bits(a._data1) != bits(b._data1) || bits(a._data2) != bits(b._data2) || a._isLinear != b._isLinear) {
      return false;
    }
  }
  return _keyCount == other._keyCount && _isRanged == other._isRanged && _randomSign == other._randomSign &&
         _noiseType == other._noiseType && bits(_noiseFrequency) == bits(other._noiseFrequency) &&
         _noisePeriod == other._noisePeriod && _noiseRandomOffset == other._noiseRandomOffset &&
         bits(_noisePhase) == bits(other._noisePhase) && _noiseAdditive == other._noiseAdditive &&
         bits(_noiseAmplitude) == bits(other._noiseAmplitude) && _noiseShaping == other._noiseShaping &&
         bits(_noiseShapingParam) == bits(other._noiseShapingParam);
}

// ---- The binary image ----

namespace {

// Assembles words from single bytes, so neither the host's byte order nor the image's alignment
// matters. It checks no bounds; the caller must supply a full image.
class ImageReader {
 public:
  ImageReader(const uint8_t* bytes, bool bigEndian) : _bytes(bytes), _big(bigEndian) {}
  uint32_t word(int at) const {
    const uint8_t* p = _bytes + at;
    return _big ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
  }
  int32_t integer(int at) const { return static_cast<int32_t>(word(at)); }
  float real(int at) const { return std::bit_cast<float>(word(at)); }
  bool flag(int at) const { return _bytes[at] != 0; }

 private:
  const uint8_t* _bytes;
  bool _big;
};

// The reader's counterpart: 0x01020304 is stored as 01 02 03 04 when big-endian and as 04 03 02 01
// otherwise.
class ImageWriter {
 public:
  ImageWriter(uint8_t* bytes, bool bigEndian) : _bytes(bytes), _big(bigEndian) {}
  void word(int at, uint32_t v) const {
    uint8_t* p = _bytes + at;
    for (int i = 0; i < 4; ++i) {
      const int shift = _big ? 24 - 8 * i : 8 * i;
      p[i] = static_cast<uint8_t>(v >> shift);
    }
  }
  void integer(int at, int32_t v) const { word(at, static_cast<uint32_t>(v)); }
  void real(int at, float v) const { word(at, std::bit_cast<uint32_t>(v)); }
  void flag(int at, bool v) const { _bytes[at] = v ? 1 : 0; }

 private:
  uint8_t* _bytes;
  bool _big;
};

// Key k starts at k x 24, so the fifth ends at 120, where _keyCount follows.
constexpr int kKeySize = 24;

}  // namespace

// A packed file holds the curve as its host bytes: the flags sit where the
// image has them.
static_assert(offsetof(kwVfxRangedCurve, _isRanged) == 124 && offsetof(kwVfxRangedCurve, _randomSign) == 125 &&
                  offsetof(kwVfxRangedCurve, _noiseRandomOffset) == 140 && offsetof(kwVfxCurveKeyframe, _isLinear) == 20 &&
                  sizeof(kwVfxCurveKeyframe) == kKeySize,
              "the curve's host layout is its image");

// Needed before image bytes are used directly as a curve, since a bool must hold 0 or 1. It
// touches only single bytes, so it works for either byte order.
void kwVfxRangedCurve::normalizeImage(uint8_t* image) {
  auto flag = [image](int at, int padding) {
    image[at] = image[at] != 0 ? 1 : 0;
    std::memset(image + at + 1, 0, static_cast<size_t>(padding));
  };
  for (int k = 0; k < kMaxKeys; ++k) flag(k * kKeySize + 20, 3);
  // No padding follows this flag: the next byte is _randomSign, which clearing would lose.
  flag(124, 0);
  flag(125, 2);
  flag(140, 3);
}

bool kwVfxRangedCurve::readImage(const uint8_t* image, bool bigEndian) {
  const ImageReader in(image, bigEndian);
  for (int k = 0; k < kMaxKeys; ++k) {
    kwVfxCurveKeyframe& key = _keys[static_cast<size_t>(k)];
    const int at = k * kKeySize;
    key._x = in.real(at);
    key._y = in.real(at + 4);
    key._variance = in.real(at + 8);
    key._data1 = in.real(at + 12);
    key._data2 = in.real(at + 16);
    key._isLinear = in.flag(at + 20);
  }
  _keyCount = in.integer(120);
  _isRanged = in.flag(124);
  _randomSign = in.flag(125);
  _noiseType = in.integer(128);
  _noiseFrequency = in.real(132);
  _noisePeriod = in.integer(136);
  _noiseRandomOffset = in.flag(140);
  _noisePhase = in.real(144);
  _noiseAdditive = in.integer(148);
  _noiseAmplitude = in.real(152);
  _noiseShaping = in.integer(156);
  _noiseShapingParam = in.real(160);
  // Compared before the clamped values are stored, or the difference would be lost. A key count of
  // 7 is kept as 5 and returns false, with the curve filled all the same.
  const bool sound = _keyCount == usedKeyCount() && _noisePeriod == usedNoisePeriod();
  _keyCount = usedKeyCount();
  _noisePeriod = usedNoisePeriod();
  return sound;
}

void kwVfxRangedCurve::writeImage(uint8_t* image, bool bigEndian) const {
  // Clears the padding, so equal curves give identical bytes.
  std::memset(image, 0, kImageSize);
  const ImageWriter out(image, bigEndian);
  for (int k = 0; k < kMaxKeys; ++k) {
    const kwVfxCurveKeyframe& key = _keys[static_cast<size_t>(k)];
    const int at = k * kKeySize;
    out.real(at, key._x);
    out.real(at + 4, key._y);
    out.real(at + 8, key._variance);
    out.real(at + 12, key._data1);
    out.real(at + 16, key._data2);
    out.flag(at + 20, key._isLinear);
  }
  out.integer(120, _keyCount);
  out.flag(124, _isRanged);
  out.flag(125, _randomSign);
  out.integer(128, _noiseType);
  out.real(132, _noiseFrequency);
  out.integer(136, _noisePeriod);
  out.flag(140, _noiseRandomOffset);
  out.real(144, _noisePhase);
  out.integer(148, _noiseAdditive);
  out.real(152, _noiseAmplitude);
  out.integer(156, _noiseShaping);
  out.real(160, _noiseShapingParam);
}

// Applying it twice restores the curve. Nothing is clamped, since a swapped count is not a
// meaningful number: 1 becomes 16777216.
void kwVfxRangedCurve::swapBytes() {
  auto swapped = [](auto& value) {
    value = std::bit_cast<std::remove_reference_t<decltype(value)>>(
        __builtin_bswap32(std::bit_cast<uint32_t>(value)));
  };
  for (kwVfxCurveKeyframe& key : _keys) {
    swapped(key._x);
    swapped(key._y);
    swapped(key._variance);
    swapped(key._data1);
    swapped(key._data2);
  }
  swapped(_keyCount);
  swapped(_noiseType);
  swapped(_noiseFrequency);
  swapped(_noisePeriod);
  swapped(_noisePhase);
  swapped(_noiseAdditive);
  swapped(_noiseAmplitude);
  swapped(_noiseShaping);
  swapped(_noiseShapingParam);
}

// ---- Colours ----

Math::kwVec4f kwVfxEvaluateColor(const kwVfxRangedCurve& red, const kwVfxRangedCurve& green,
                                 const kwVfxRangedCurve& blue, const kwVfxRangedCurve& alpha, float t,
                                 Utils::kwRandomState& random) {
  // The copies keep the colours in step only for draws from random. White noise inside a batch
  // advances the shared batch generator, so there each colour gets its own value.
  Utils::kwRandomState forRed = random;
  Utils::kwRandomState forGreen = random;
  const float r = red.evaluate(t, forRed, false);
  const float g = green.evaluate(t, forGreen, false);
  // A blue curve on the plain path draws nothing, and alpha then starts from the same state as the
  // colours did.
  const float b = blue.evaluate(t, random, false);
  const float a = alpha.evaluate(t, random, false);
  return Math::kwVec4f(r, g, b, a);
}

// ---- The batch generator of white noise ----

namespace {
// Borrowed, not owned: the generator must outlive the scope that set it.
thread_local Utils::kwRandomState* tBatchNoise = nullptr;
}  // namespace

// The outer pointer is saved before it is replaced, so nested scopes form a chain.
kwVfxBatchNoise::kwVfxBatchNoise(Utils::kwRandomState& generator) : _outer(tBatchNoise) { tBatchNoise = &generator; }

// Scopes must end on the thread that made them and in reverse order, or a stale pointer is put
// back.
kwVfxBatchNoise::~kwVfxBatchNoise() { tBatchNoise = _outer; }

Utils::kwRandomState* kwVfxBatchNoise::current() { return tBatchNoise; }

Utils::kwRandomState kwVfxBatchNoise::seedFor(uint32_t frame, uint32_t batch) {
  Utils::kwRandomState state;
  // Batch is hashed before the XOR; combined directly, frame 1 with batch 2 would equal frame 2
  // with batch 1. Setting the low bit rules out seed 0.
  state._seed = Core::kwHashUInt32(frame ^ Core::kwHashUInt32(batch + 0x9E3779B9u)) | 1u;
  Utils::kwRandomStep(state);
  return state;
}

}  // namespace Vfx
