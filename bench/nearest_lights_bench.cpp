// The scene pass's choice of the nearest four point lights (nearest first,
// ties in list order) for each of 1,000 moving entities among 200 lights,
// against std::partial_sort of the same squared distances per entity. Both
// rows run in one program so their times can be read side by side; the
// goal is the pass's choice at most 1.2 times the partial sort's time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "game/render/game_render_passes.h"

namespace {

constexpr int kLights = 200;
constexpr int kEntities = 1000;

struct Scene {
  Scene() {
    uint32_t seed = 12345u;
    auto next = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f * 1000.0f - 500.0f;
    };
    for (int i = 0; i < kLights; ++i) lights.push_back(Math::kwVec3f(next(), next(), next() * 0.1f));
    for (int i = 0; i < kEntities; ++i) entities.push_back(Math::kwVec3f(next(), next(), 0.0f));
  }
  std::vector<Math::kwVec3f> lights;
  std::vector<Math::kwVec3f> entities;
};

const Scene& scene() {
  static const Scene instance;
  return instance;
}

void BM_PassNearestFour(benchmark::State& state) {
  const Scene& s = scene();
  for (auto _ : state) {
    int sum = 0;
    for (const Math::kwVec3f& centre : s.entities) {
      int out[4];
      const int n = gameNearestFour(s.lights.data(), kLights, centre, out);
      sum += n > 0 ? out[0] : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_PassNearestFour);

void BM_PartialSortNearestFour(benchmark::State& state) {
  const Scene& s = scene();
  std::vector<std::pair<float, int>> distances(kLights);
  for (auto _ : state) {
    int sum = 0;
    for (const Math::kwVec3f& centre : s.entities) {
      for (int i = 0; i < kLights; ++i) {
        const float dx = s.lights[i].x - centre.x, dy = s.lights[i].y - centre.y, dz = s.lights[i].z - centre.z;
        distances[i] = {dx * dx + dy * dy + dz * dz, i};
      }
      // Pairs compare the index after the distance: ties keep list order.
      std::partial_sort(distances.begin(), distances.begin() + 4, distances.end());
      sum += distances[0].second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_PartialSortNearestFour);

}  // namespace

BENCHMARK_MAIN();
