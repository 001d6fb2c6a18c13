/*
 * Turns a curve value into a whole number of instances to spawn, carrying the fraction in
 * _remainder from step to step. computeSpawnCount scales what getRate yields, rounds it and bounds
 * it by the data's counts and the caller's limit. activate must come first, as it sets the source,
 * remainder and random state they read.
 */
#include <cmath>
#include <cstdint>

#include "effects/vfx/vfx_draws.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "effects/vfx/vfx_spawn_data.h"

// Spawn rates: how many instances a primitive makes in one step.

namespace Vfx {

namespace {

// The lowest count a step gives (a rate curve far below zero owes no
// more instances than this).
constexpr int kLowestCount = -(1 << 30);

template <class D>
const D* dataAs(const kwVfxSpawnRateData* data) {
  return data != nullptr && data->isOfType(D::getClassMetaSafe()) ? static_cast<const D*>(data) : nullptr;
}

}  // namespace

void kwVfxSpawnRate::activate(kwVfxManager* manager, kwVfxSpawnRateData* data) {
  Core::kwObjectReplaceRef(_source, data);
  _source = data;
  _remainder = 0.0f;
  if (manager == nullptr) return;
  // Copied before the draw, so this rate keeps its own start while the manager's generator moves
  // on for whoever draws next.
  _random = manager->_rng;
  (void)kwVfxFullDraw(manager->_rng);
}

void kwVfxSpawnRate::deactivate(kwVfxManager* /*manager*/) { Core::kwObjectReleaseAndClear(_source); }

int kwVfxSpawnRate::computeSpawnCount(kwVfxManager* manager, float t, float scale, int currentCount, int limit) {
  if (limit < 0) limit = 0;
  const float x = getRate(manager, t) * scale + _remainder;
  const kwVfxSpawnRateData* data = _source;
  const bool sputter = data != nullptr && data->_sputter;
  // The sputter's draw is always taken, before the count is known.
  const float u = sputter && manager != nullptr ? kwVfxFullDraw(manager->_rng) : 0.0f;
  int count = 0;
  // NaN goes first: each comparison below would be false for it, and it would reach the cast to
  // int.
  if (std::isnan(x)) {
    _remainder = 0.0f;
  } else if (sputter && x <= 1.0f) {
    _remainder = 0.0f;
    const float e = std::exp(-x);
    // Poisson odds with two as the ceiling: x = 0.5 gives e = 0.607, so u = 0.7 lies under 0.910
    // and makes one, u = 0.95 two.
    count = u <= e ? 0 : (u <= e + e * x ? 1 : 2);
  } else if (static_cast<double>(x) >= static_cast<double>(limit)) {
    // More than the pool can give (also an infinite rate): what it can.
    count = limit;
    _remainder = 0.0f;
  } else if (x < static_cast<float>(kLowestCount)) {
    count = kLowestCount;
    _remainder = 0.0f;
  } else {
    // With limit 10, steps of 0.4 give 0, 0, then 1 with about 0.2 carried over.
    const float whole = std::floor(x);
    count = static_cast<int>(whole);
    _remainder = x - whole;
  }
  int64_t bounded = count;
  if (data != nullptr) {
    // The maximum is applied after the minimum and the limit after both, so the later bound wins.
    // With currentCount 3, a minimum of 5 raises 0 to 2.
    const int64_t forced = static_cast<int64_t>(data->_minCount) - currentCount;
    if (bounded < forced) bounded = forced;
    if (data->_maxCount >= 1) {
      const int64_t most = static_cast<int64_t>(data->_maxCount) - currentCount;
      if (bounded > most) bounded = most;
    }
  }
  if (bounded > limit) bounded = limit;
  if (bounded < kLowestCount) bounded = kLowestCount;
  return static_cast<int>(bounded);
}

float kwVfxRangedCurveSpawnRate::getRate(kwVfxManager* manager, float t) {
  const auto* data = dataAs<kwVfxRangedCurveSpawnRateData>(_source);
  if (data == nullptr) return 0.0f;
  // Evaluating on a copy leaves _random as activate set it, so each step's evaluation starts from
  // the same state.
  Utils::kwRandomState copy = _random;
  const float dt = manager != nullptr && manager->_timeInfo != nullptr ? manager->_timeInfo->_delta : 0.0f;
  return data->_rateCurve.evaluate(t, copy, false) * dt;
}

void kwVfxRangedCurveSpawnCount::activate(kwVfxManager* manager, kwVfxSpawnRateData* data) {
  kwVfxSpawnRate::activate(manager, data);
  _previousCount = 0.0f;
}

float kwVfxRangedCurveSpawnCount::getRate(kwVfxManager* /*manager*/, float t) {
  const auto* data = dataAs<kwVfxRangedCurveSpawnCountData>(_source);
  if (data == nullptr) return 0.0f;
  Utils::kwRandomState copy = _random;
  const float c = data->_countCurve.evaluate(t, copy, false);
  // A fall, or NaN, leaves the high mark alone: counts of 3, 7, 5, 8 yield 3, 4, 0, 1.
  if (!(c > _previousCount)) return 0.0f;
  const float rise = c - _previousCount;
  _previousCount = c;
  return rise;
}

void kwVfxRangedCurveSpawnCount::accumulateTo(float t) {
  const auto* data = dataAs<kwVfxRangedCurveSpawnCountData>(_source);
  if (data == nullptr || !(t > 0.0f)) return;
  Utils::kwRandomState copy = _random;
  const float c = data->_countCurve.evaluate(t < 1.0f ? t : 1.0f, copy, false);
  if (c > _previousCount) {
    // Owed through the remainder, so the next computeSpawnCount adds it without applying its
    // scale.
    _remainder += c - _previousCount;
    _previousCount = c;
  }
}

void kwVfxRangedCurveSpawnCount::resetAt(float t) {
  const auto* data = dataAs<kwVfxRangedCurveSpawnCountData>(_source);
  if (data == nullptr) return;
  Utils::kwRandomState copy = _random;
  _previousCount = t > 0.0f && t <= 1.0f ? data->_countCurve.evaluate(t, copy, false) : 0.0f;
}

}  // namespace Vfx
