// The shadow traversal's cull test (the small-object test, then five of the
// six frustum planes) over a million bounded boxes, beside the same test
// written as a plain glm loop over the same boxes. Both count the boxes
// kept and the boxes found wholly inside.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "math/matrix44.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "render/passes/render_traversal.h"

namespace {

// Times two implementations of one cull rule on identical input. The box set is built once, on the
// first call to scene(), and both benchmarks read it through a const reference fetched before
// their timed loops, so building it is not measured. A result of 0 means the box is kept, and a
// cleared testing flag marks it as wholly inside.
constexpr int kBoxes = 1000000;
// glmCull compares this with the squared diagonal, not a length. A cube of half size h has squared
// diagonal 12*h*h, so cubes with h below about 0.065 are dropped.
constexpr float kThreshold = 0.05f;

struct Scene {
  std::vector<Math::kwVec3f> mins, maxs;
  std::vector<glm::vec3> glmMins, glmMaxs;
  Math::kwVec4f planes[5];
  glm::vec4 glmPlanes[5];
};

const Scene& scene() {
  static const Scene s = [] {
    Scene out;
    uint32_t state = 12345u;
    auto next = [&state] {
      // Unsigned arithmetic wraps modulo 2^32, and the fixed seed repeats the same sequence in
      // each run.
      state = state * 1664525u + 1013904223u;
      // The shift leaves 24 bits, which a float holds exactly, so the result lies in [0, 1) and
      // never rounds up to 1.
      return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    };
    out.mins.reserve(kBoxes);
    out.maxs.reserve(kBoxes);
    for (int i = 0; i < kBoxes; ++i) {
      const Math::kwVec3f centre(next() * 40.0f - 20.0f, next() * 40.0f - 20.0f, next() * 60.0f);
      const float half = 0.02f + next() * 0.6f;
      out.mins.emplace_back(centre.x - half, centre.y - half, centre.z - half);
      out.maxs.emplace_back(centre.x + half, centre.y + half, centre.z + half);
      // Copied from the stored corners rather than recomputed, so both sides test the same values.
      out.glmMins.emplace_back(out.mins.back().x, out.mins.back().y, out.mins.back().z);
      out.glmMaxs.emplace_back(out.maxs.back().x, out.maxs.back().y, out.maxs.back().z);
    }
    Math::kwMatrix44f projection;
    projection.makePerspectiveProjection(-0.017453292f, 0.7853982f, 4.0f / 3.0f, 0.5f, 50.0f);
    Math::kwVec4f nearPlane;
    // The near plane goes to a local and is dropped; the last output fills slot 4.
    projection.getFrustumPlanes(out.planes[0], out.planes[1], out.planes[2], out.planes[3], nearPlane, out.planes[4]);
    for (int i = 0; i < 5; ++i) {
      out.glmPlanes[i] = glm::vec4(out.planes[i].x, out.planes[i].y, out.planes[i].z, out.planes[i].w);
    }
    return out;
  }();
  return s;
}

void Ours_ShadowCull(benchmark::State& state) {
  const Scene& s = scene();
  for (auto _ : state) {
    int kept = 0;
    int inside = 0;
    for (int i = 0; i < kBoxes; ++i) {
      // Reset for each box, because glmCull clears the flag but never sets it.
      bool testing = true;
      if (Render::kwShadowCullBox(s.planes, s.mins[i], s.maxs[i], kThreshold, testing) == 0) {
        ++kept;
        inside += testing ? 0 : 1;
      }
    }
    benchmark::DoNotOptimize(kept);
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(Ours_ShadowCull)->Unit(benchmark::kMillisecond);

// The same rule with glm's vectors: the size test, then per plane the
// positive and negative corners.
int glmCull(const glm::vec4* planes, const glm::vec3& min, const glm::vec3& max, float threshold, bool& testing) {
  // A negative threshold turns the size test off.
  if (threshold >= 0.0f) {
    const glm::vec3 d = max - min;
    if (glm::dot(d, d) < threshold) return 1;
  }
  bool straddles = false;
  for (int p = 0; p < 5; ++p) {
    const glm::vec3 n(planes[p]);
    // The corner farthest along the normal: if even this one is behind the plane, the whole box
    // is. With n = (1,0,0), w = -2 and x from 1 to 3, it gives 3 - 2 = 1, so the box stays; the
    // opposite corner gives -1, so it straddles.
    const glm::vec3 positive(n.x >= 0.0f ? max.x : min.x, n.y >= 0.0f ? max.y : min.y, n.z >= 0.0f ? max.z : min.z);
    if (0.0f > glm::dot(n, positive) + planes[p].w) return 1;
    const glm::vec3 negative(n.x >= 0.0f ? min.x : max.x, n.y >= 0.0f ? min.y : max.y, n.z >= 0.0f ? min.z : max.z);
    if (0.0f > glm::dot(n, negative) + planes[p].w) straddles = true;
  }
  if (!straddles) testing = false;
  return 0;
}

void Peer_GlmShadowCull(benchmark::State& state) {
  const Scene& s = scene();
  for (auto _ : state) {
    int kept = 0;
    int inside = 0;
    for (int i = 0; i < kBoxes; ++i) {
      bool testing = true;
      if (glmCull(s.glmPlanes, s.glmMins[i], s.glmMaxs[i], kThreshold, testing) == 0) {
        ++kept;
        inside += testing ? 0 : 1;
      }
    }
    benchmark::DoNotOptimize(kept);
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(Peer_GlmShadowCull)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
