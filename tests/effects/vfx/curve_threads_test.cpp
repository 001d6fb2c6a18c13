#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "effects/vfx/vfx_curve.h"

// Curves evaluated on several threads at once, as the batched primitive
// updates do: each batch draws its white noise from its own generator, so
// the values depend on the batch, never on the thread that ran it.

namespace {

using Vfx::kwVfxRangedCurve;

constexpr int kBatches = 64;
constexpr int kInstances = 200;

// One batch's values: every instance evaluates on a copy of its generator.
void runBatch(const kwVfxRangedCurve* curves, int curveCount, uint32_t frame, int batch, float* out) {
  Utils::kwRandomState noise = Vfx::kwVfxBatchNoise::seedFor(frame, static_cast<uint32_t>(batch));
  Vfx::kwVfxBatchNoise scope(noise);
  for (int i = 0; i < kInstances; ++i) {
    Utils::kwRandomState instance;
    instance._seed = static_cast<uint32_t>(batch * kInstances + i) * 2u + 1u;
    Utils::kwRandomStep(instance);
    float sum = 0.0f;
    for (int c = 0; c < curveCount; ++c) {
      Utils::kwRandomState copy = instance;
      sum += curves[c].evaluate(static_cast<float>(i) / kInstances, copy, (i & 1) != 0);
    }
    out[i] = sum;
  }
}

TEST(VfxCurveThreads, BatchesGiveTheSameValuesOnAnyThread) {
  std::vector<kwVfxRangedCurve> curves;
  for (int type = 1; type <= 8; ++type) {
    kwVfxRangedCurve c = kwVfxRangedCurve::constant(1.0f);
    c._keyCount = 2;
    c._keys[0]._variance = 0.5f;
    c._keys[1] = {1.0f, 3.0f, 1.0f, 0.0f, 0.0f, true};
    c._isRanged = true;
    c._randomSign = true;
    c.setNoise(type, 16.0f, type % 2 == 0, 0.1f, type % 3, 0.75f, type % 3, 0.5f);
    curves.push_back(c);
  }
  const uint32_t frame = 17;
  std::vector<float> expected(static_cast<size_t>(kBatches) * kInstances);
  for (int b = 0; b < kBatches; ++b) {
    runBatch(curves.data(), static_cast<int>(curves.size()), frame, b, &expected[static_cast<size_t>(b) * kInstances]);
  }
  std::vector<float> got(expected.size(), -1.0f);
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (int b = next.fetch_add(1); b < kBatches; b = next.fetch_add(1)) {
        runBatch(curves.data(), static_cast<int>(curves.size()), frame, b, &got[static_cast<size_t>(b) * kInstances]);
      }
      EXPECT_EQ(Vfx::kwVfxBatchNoise::current(), nullptr);
    });
  }
  for (std::thread& t : workers) t.join();
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(got[i], expected[i]) << i;
}

}  // namespace
