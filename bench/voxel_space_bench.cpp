// The voxel space against a brute-force scan of every box, on the same
// seeded scene of 4000 small boxes in a 256 x 256 x 64 world:
//   Area   box queries of up to 16 units a side
//   Ray    segments across the world
//   Update items moved by a small step
// Each run prints ours (VoxelSpace/...) beside the scan (BruteForce/...).
// A scan has nothing to update, so the update's peer is the dynamic AABB
// tree of libbullet-dev (a leaf moved by the same step), where it is there.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/utils/voxel_space.h"

#if KW_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#endif

namespace {

using Math::kwVec4f;

struct Box {
  kwVec4f lo, hi;
};

struct Scene {
  std::vector<Box> boxes;
  std::vector<Box> queries;
  std::vector<Box> rays;  // start, end
  Utils::kwVoxelSpace* space = nullptr;
  std::vector<Utils::kwVoxelItem*> items;
};

Scene& scene() {
  static Scene s = [] {
    Core::kwMemoryContext* context = Core::kwMemoryContext::create();
    context->createInitialPools();
    context->activateFrames();
    context->createDefaultFramePools();
    Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdDefault);
    Scene out;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0.0f, 256.0f), z(0.0f, 64.0f), size(0.5f, 4.0f), q(2.0f, 16.0f);
    for (int i = 0; i < 4000; ++i) {
      const kwVec4f lo(x(rng), x(rng), z(rng), 0.0f);
      out.boxes.push_back({lo, lo + kwVec4f(size(rng), size(rng), size(rng), 0.0f)});
    }
    for (int i = 0; i < 256; ++i) {
      const kwVec4f lo(x(rng), x(rng), z(rng), 0.0f);
      out.queries.push_back({lo, lo + kwVec4f(q(rng), q(rng), q(rng), 0.0f)});
      out.rays.push_back({kwVec4f(x(rng), x(rng), z(rng), 0.0f), kwVec4f(x(rng), x(rng), z(rng), 0.0f)});
    }
    out.space = Core::kwCreateInPool<Utils::kwVoxelSpace>(pool, pool);
    Utils::kwVoxelSpaceParams params;
    params._min = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    params._max = Math::kwVec3f(256.0f, 256.0f, 64.0f);
    params._dimensions = Math::kwVec4i(64, 64, 16, 0);
    params._numLevels = 6;
    params._voxelItemPoolSize = 4096;
    out.space->build(params);
    for (Box& b : out.boxes) out.items.push_back(out.space->insertItem(&b, b.lo, b.hi, 0));
    return out;
  }();
  return s;
}

bool overlaps(const Box& a, const Box& b) {
  return a.lo.x <= b.hi.x && a.hi.x >= b.lo.x && a.lo.y <= b.hi.y && a.hi.y >= b.lo.y && a.lo.z <= b.hi.z && a.hi.z >= b.lo.z;
}

bool rayHits(const Box& ray, const Box& b) {
  float tIn = 0.0f, tOut = 1.0f;
  const float s[3] = {ray.lo.x, ray.lo.y, ray.lo.z};
  const float d[3] = {ray.hi.x - ray.lo.x, ray.hi.y - ray.lo.y, ray.hi.z - ray.lo.z};
  const float lo[3] = {b.lo.x, b.lo.y, b.lo.z}, hi[3] = {b.hi.x, b.hi.y, b.hi.z};
  for (int a = 0; a < 3; ++a) {
    if (d[a] == 0.0f) {
      if (s[a] < lo[a] || s[a] > hi[a]) return false;
      continue;
    }
    float t1 = (lo[a] - s[a]) / d[a], t2 = (hi[a] - s[a]) / d[a];
    if (t1 > t2) std::swap(t1, t2);
    tIn = std::max(tIn, t1);
    tOut = std::min(tOut, t2);
    if (tIn > tOut) return false;
  }
  return true;
}

void VoxelSpaceArea(benchmark::State& state) {
  state.SetLabel("peer: BruteForce/Area");
  Scene& s = scene();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const Box& q = s.queries[i++ & 255];
    for (Utils::kwVoxelSpace::AreaIterator it(s.space, q.lo, q.hi); !it.atEnd(); ++it) {
      if (overlaps(*static_cast<Box*>(it.getObject()), q)) ++found;
    }
  }
  benchmark::DoNotOptimize(found);
}

void BruteForceArea(benchmark::State& state) {
  Scene& s = scene();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const Box& q = s.queries[i++ & 255];
    for (const Box& b : s.boxes) found += overlaps(b, q);
  }
  benchmark::DoNotOptimize(found);
}

void VoxelSpaceRay(benchmark::State& state) {
  state.SetLabel("peer: BruteForce/Ray");
  Scene& s = scene();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const Box& r = s.rays[i++ & 255];
    for (Utils::kwVoxelSpace::RayIterator it(s.space, r.lo, r.hi); !it.atEnd(); ++it) {
      if (rayHits(r, *static_cast<Box*>(it.getObject()))) ++found;
    }
  }
  benchmark::DoNotOptimize(found);
}

void BruteForceRay(benchmark::State& state) {
  Scene& s = scene();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const Box& r = s.rays[i++ & 255];
    for (const Box& b : s.boxes) found += rayHits(r, b);
  }
  benchmark::DoNotOptimize(found);
}

void VoxelSpaceUpdate(benchmark::State& state) {
#if KW_HAVE_BULLET
  state.SetLabel("peer: Dbvt/Update");
#endif
  Scene& s = scene();
  size_t i = 0;
  float shift = 0.25f;
  for (auto _ : state) {
    const size_t k = i++ % s.boxes.size();
    if (k == 0) shift = -shift;
    Box& b = s.boxes[k];
    b.lo.x += shift;
    b.hi.x += shift;
    s.space->updateItem(s.items[k], b.lo, b.hi, 0);
  }
}

#if KW_HAVE_BULLET
// The same boxes in the peer's tree, each update moving one leaf by the same
// step as ours (its own copy of the boxes, so both sides see the same moves).
void DbvtUpdate(benchmark::State& state) {
  std::vector<Box> boxes = scene().boxes;
  btDbvt tree;
  std::vector<btDbvtNode*> leaves;
  for (size_t k = 0; k < boxes.size(); ++k) {
    const Box& b = boxes[k];
    leaves.push_back(tree.insert(btDbvtVolume::FromMM(btVector3(b.lo.x, b.lo.y, b.lo.z), btVector3(b.hi.x, b.hi.y, b.hi.z)),
                                 &boxes[k]));
  }
  size_t i = 0;
  float shift = 0.25f;
  for (auto _ : state) {
    const size_t k = i++ % boxes.size();
    if (k == 0) shift = -shift;
    Box& b = boxes[k];
    b.lo.x += shift;
    b.hi.x += shift;
    btDbvtVolume volume = btDbvtVolume::FromMM(btVector3(b.lo.x, b.lo.y, b.lo.z), btVector3(b.hi.x, b.hi.y, b.hi.z));
    tree.update(leaves[k], volume);
  }
}
#endif

}  // namespace

BENCHMARK(VoxelSpaceArea)->Name("VoxelSpace/Area");
BENCHMARK(BruteForceArea)->Name("BruteForce/Area");
BENCHMARK(VoxelSpaceRay)->Name("VoxelSpace/Ray");
BENCHMARK(BruteForceRay)->Name("BruteForce/Ray");
BENCHMARK(VoxelSpaceUpdate)->Name("VoxelSpace/Update");
#if KW_HAVE_BULLET
BENCHMARK(DbvtUpdate)->Name("Dbvt/Update");
#endif
BENCHMARK_MAIN();
