// Effect curve evaluation, as every primitive update runs it for each live
// instance each frame: ns per kwVfxRangedCurve::evaluate for three curves,
//
//   Constant     one key, no flags (the fast path: a flag test and a load);
//   FiveKeys     five keys, Bezier and linear segments, no randomness;
//   RangedNoisy  the same five keys with variances, table noise (linear,
//                type 2) pulling the random factor, a random sign: one full
//                and one bit draw per evaluation;
//
// against a plain loop that evaluates the same segments as cubic
// polynomials with the same draws (the peer knows its curve's shape at
// compile time: no flag tests, no clamps of a loaded curve, the noise kind,
// the key count and the flags fixed; it reads the keys, the frequency, the
// loop length and the amplitude from the curve). Each row evaluates kInstances instances at
// times spread over [0, 1] on copies of their generators. ByTurns/<curve>
// runs ours and the peer by turns in one process (best of nine runs each,
// per iteration) and reports both figures and their ratio; the goal is a
// ratio of at most 1.5.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/best_of_turns.h"
#include "effects/vfx/vfx_curve.h"
#include "effects/vfx/vfx_draws.h"

namespace {

using Vfx::kwVfxRangedCurve;

constexpr int kInstances = 4096;

struct Instances {
  std::vector<float> t;
  std::vector<Utils::kwRandomState> rng;
  Instances() {
    Utils::kwRandomState r;
    r._seed = 12345;
    for (int i = 0; i < kInstances; ++i) {
      t.push_back(static_cast<float>(i) / static_cast<float>(kInstances - 1));
      Utils::kwRandomStep(r);
      rng.push_back(r);
    }
  }
};

const Instances& instances() {
  static const Instances all;
  return all;
}

kwVfxRangedCurve fiveKeys(bool ranged) {
  kwVfxRangedCurve c = kwVfxRangedCurve::constant(0.0f);
  c._keyCount = 5;
  const float x[5] = {0.0f, 0.2f, 0.5f, 0.7f, 1.0f};
  const float y[5] = {0.0f, 2.0f, 1.0f, 3.0f, 0.5f};
  for (int k = 0; k < 5; ++k) {
    Vfx::kwVfxCurveKeyframe& key = c._keys[static_cast<size_t>(k)];
    key._x = x[k];
    key._y = y[k];
    key._variance = ranged ? 0.25f * static_cast<float>(k + 1) : 0.0f;
    key._isLinear = k % 2 == 1;
    key._data1 = y[k] + 0.5f;
    key._data2 = y[k] - 0.25f;
  }
  if (ranged) {
    c._isRanged = true;
    c._randomSign = true;
    c.setNoise(2, 16.0f, false, 0.0f, 0, 0.5f, 0, 0.5f);
  }
  return c;
}

enum class Kind { kConstant, kFiveKeys, kRangedNoisy };

const kwVfxRangedCurve& curveOf(Kind kind) {
  static const kwVfxRangedCurve constant = kwVfxRangedCurve::constant(0.75f);
  static const kwVfxRangedCurve plain = fiveKeys(false);
  static const kwVfxRangedCurve noisy = fiveKeys(true);
  return kind == Kind::kConstant ? constant : (kind == Kind::kFiveKeys ? plain : noisy);
}

// ---- Ours ----

float runOurs(Kind kind) {
  const kwVfxRangedCurve& curve = curveOf(kind);
  const Instances& all = instances();
  float sum = 0.0f;
  for (int i = 0; i < kInstances; ++i) {
    Utils::kwRandomState r = all.rng[static_cast<size_t>(i)];
    sum += curve.evaluate(all.t[static_cast<size_t>(i)], r, (i & 1) != 0);
  }
  return sum;
}

// ---- The peer: the same segments as cubic polynomials ----

struct Key {
  float x, y, v, c1, c2;
  bool linear;
};

struct PlainCurve {
  Key keys[5];
  float constant;
  float frequency;   // noise samples per unit of t
  uint32_t period;   // samples in one loop of the table
  float amplitude;   // weight of the noise
};

PlainCurve plainOf(Kind kind) {
  const kwVfxRangedCurve& c = curveOf(kind);
  PlainCurve p{};
  for (int k = 0; k < 5; ++k) {
    const auto& key = c._keys[static_cast<size_t>(k)];
    p.keys[k] = Key{key._x, key._y, key._variance, key._data1, key._data2, key._isLinear};
  }
  p.constant = c._keys[0]._y;
  p.frequency = c._noiseFrequency;
  p.period = static_cast<uint32_t>(c._noisePeriod);
  p.amplitude = c._noiseAmplitude;
  return p;
}

inline int segmentOf(const Key* keys, float t) {
  int i = 0;
  while (i < 3 && keys[i + 1].x < t) ++i;
  return i;
}

// a + s (b + s (c + s d)): the cubic through P0..P3, or the line.
inline float cubic(bool linear, float s, float p0, float p1, float p2, float p3) {
  if (linear) return p0 + s * (p3 - p0);
  const float b = 3.0f * (p1 - p0);
  const float c = 3.0f * (p2 - p1) - b;
  const float d = p3 - p0 - b - c;
  return p0 + s * (b + s * (c + s * d));
}

float runPeer(Kind kind, const PlainCurve& curve) {
  const Instances& all = instances();
  float sum = 0.0f;
  if (kind == Kind::kConstant) {
    for (int i = 0; i < kInstances; ++i) sum += curve.constant;
    return sum;
  }
  if (kind == Kind::kFiveKeys) {
    for (int i = 0; i < kInstances; ++i) {
      const float t = all.t[static_cast<size_t>(i)];
      const int k = segmentOf(curve.keys, t);
      const Key& a = curve.keys[k];
      const Key& b = curve.keys[k + 1];
      const float s = (t - a.x) / (b.x - a.x);
      sum += cubic(a.linear, s, a.y, a.c1, a.c2, b.y);
    }
    return sum;
  }
  // Ranged and noisy: the full draw, the bit draw of the table noise
  // (linear; the curve's frequency, loop length and amplitude), the keys
  // pulled towards the noise, the sign from the caller.
  for (int i = 0; i < kInstances; ++i) {
    Utils::kwRandomState r = all.rng[static_cast<size_t>(i)];
    const float t = all.t[static_cast<size_t>(i)];
    const float d = Vfx::kwVfxFullDraw(r);
    const uint32_t o = Vfx::kwVfxBitDraw(r) >> 12;
    const uint32_t base = o % 1024u;
    const float p = curve.frequency * t;
    const uint32_t position = p > 1.0f ? static_cast<uint32_t>(std::ceil(p)) - 1u : 0u;
    const uint32_t j = position < curve.period ? position : position - curve.period;
    const uint32_t i0 = (j + o) % 1024u;
    const uint32_t i1 = i0 + 1 < base + curve.period ? i0 + 1 : base;
    const float s0 = Vfx::kwVfxNoiseTable[i0 & 1023u];
    const float m = s0 + (Vfx::kwVfxNoiseTable[i1 & 1023u] - s0) * (p - std::floor(p));
    const float w = d + (m - d) * curve.amplitude;
    const int k = segmentOf(curve.keys, t);
    const Key& a = curve.keys[k];
    const Key& b = curve.keys[k + 1];
    const float s = (t - a.x) / (b.x - a.x);
    const float value = cubic(a.linear, s, a.y + a.v * w, a.c1 + a.v * d, a.c2 + b.v * d, b.y + b.v * w);
    sum += (i & 1) != 0 ? -value : value;
  }
  return sum;
}

// ---- Rows ----

void Ours(benchmark::State& state, Kind kind) {
  state.SetLabel("peer: Peer");
  for (auto _ : state) benchmark::DoNotOptimize(runOurs(kind));
  state.SetItemsProcessed(state.iterations() * kInstances);
  state.counters["ns_per_evaluate"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kInstances),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Peer(benchmark::State& state, Kind kind) {
  const PlainCurve curve = plainOf(kind);
  for (auto _ : state) benchmark::DoNotOptimize(runPeer(kind, curve));
  state.SetItemsProcessed(state.iterations() * kInstances);
  state.counters["ns_per_evaluate"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kInstances),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each run evaluates the instances 64 times over, timed in the thread's
// processor time; both sides take the same values (checked once).
void ByTurns(benchmark::State& state, Kind kind) {
  const PlainCurve curve = plainOf(kind);
  if (std::fabs(runOurs(kind) - runPeer(kind, curve)) > 1e-3f * kInstances) {
    state.SkipWithError("ours and the peer disagree");
    return;
  }
  constexpr int kRepeats = 64;
  double oursBest = 1e30;
  double peerBest = 1e30;
  for (auto _ : state) {
    double ours = 0.0;
    double peer = 0.0;
    KwBench::bestOfTurns(
        [&] {
          for (int r = 0; r < kRepeats; ++r) benchmark::DoNotOptimize(runOurs(kind));
        },
        [&] {
          for (int r = 0; r < kRepeats; ++r) benchmark::DoNotOptimize(runPeer(kind, curve));
        },
        ours, peer);
    if (ours < oursBest) oursBest = ours;
    if (peer < peerBest) peerBest = peer;
  }
  const double evaluations = static_cast<double>(kRepeats) * kInstances;
  state.counters["ours_ns"] = oursBest * 1e9 / evaluations;
  state.counters["peer_ns"] = peerBest * 1e9 / evaluations;
  state.counters["ratio"] = peerBest > 0.0 ? oursBest / peerBest : 0.0;
}

BENCHMARK_CAPTURE(Ours, Constant, Kind::kConstant)->Name("Ours/Constant");
BENCHMARK_CAPTURE(Peer, Constant, Kind::kConstant)->Name("Peer/Constant");
BENCHMARK_CAPTURE(Ours, FiveKeys, Kind::kFiveKeys)->Name("Ours/FiveKeys");
BENCHMARK_CAPTURE(Peer, FiveKeys, Kind::kFiveKeys)->Name("Peer/FiveKeys");
BENCHMARK_CAPTURE(Ours, RangedNoisy, Kind::kRangedNoisy)->Name("Ours/RangedNoisy");
BENCHMARK_CAPTURE(Peer, RangedNoisy, Kind::kRangedNoisy)->Name("Peer/RangedNoisy");
BENCHMARK_CAPTURE(ByTurns, Constant, Kind::kConstant)->Name("ByTurns/Constant")->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ByTurns, FiveKeys, Kind::kFiveKeys)->Name("ByTurns/FiveKeys")->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ByTurns, RangedNoisy, Kind::kRangedNoisy)
    ->Name("ByTurns/RangedNoisy")
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
