// Ray-box and box-box queries over the same 10,000 axis-aligned boxes: ours
// by brute force (the pair function called directly and through the volume
// dispatch) beside the peer's brute force (its ray-box and box-box helpers)
// and, as a reference only, its dynamic AABB tree (a tree does other work
// than a brute force). Names read Ours/<query>, Peer/<query>, and
// Reference/<query>Tree; each counter "hits" is the total found per query
// set, which also checks that they agree.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/runtime/memory/core_startup.h"
#include "math/aa_box.h"
#include "math/meta/math_module.h"
#include "math/ray.h"

#if KW_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <LinearMath/btAabbUtil2.h>
#endif

namespace {

using Math::kwAABox;
using Math::kwRay;
using Math::kwVec3f;

// One pass over the scene tests 64 * 10,000 = 640,000 pairs, and the rows below pass that product
// to SetItemsProcessed. Changing either number changes the hit totals too.
constexpr int kBoxes = 10000;
constexpr int kQueries = 64;

// The input that all rows share. It is filled once and then only read, so the hit totals of
// different rows can be compared.
struct Scene {
  std::vector<kwAABox*> boxes;  // heap volumes: kwAABox is a non-copyable object
  std::vector<kwRay*> rays;
  std::vector<kwAABox*> queries;

  Scene() {
    // The volume classes and their function lists live in the object
    // system: start Core (once per program) and the math step.
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Math::kwRegisterMathModule();
    kwAABox::getClassMetaSafe();
    // The fixed seed gives every run of one build the same scene. Another compiler or standard
    // library may give other boxes, since neither the distributions' algorithm nor the order in
    // which constructor arguments are evaluated is fixed, so compare hit totals within one build.
    std::mt19937 gen(2024);
    std::uniform_real_distribution<float> pos(-100.0f, 100.0f), size(0.2f, 3.0f), dir(-1.0f, 1.0f);
    for (int i = 0; i < kBoxes; ++i) {
      // Centre and half extents: a centre x of 10 with a half extent of 2 gives a box from 8 to
      // 12. The half extents are at least 0.2, which keeps _min below _max on each axis.
      const kwVec3f c(pos(gen), pos(gen), pos(gen)), h(size(gen), size(gen), size(gen));
      boxes.push_back(new kwAABox(c - h, c + h));
    }
    for (int i = 0; i < kQueries; ++i) {
      kwRay* r = new kwRay();
      const kwVec3f a(pos(gen), pos(gen), pos(gen)), b(pos(gen), pos(gen), pos(gen));
      r->make(a, b);
      rays.push_back(r);
      // Query boxes are four times as large, with half extents from 0.8 to 12.
      const kwVec3f c(pos(gen), pos(gen), pos(gen)), h(size(gen) * 4, size(gen) * 4, size(gen) * 4);
      queries.push_back(new kwAABox(c - h, c + h));
    }
  }
};

// Built by the first caller. The rows call it ahead of their timed loop, so starting Core and
// making the boxes is not measured.
const Scene& scene() {
  static const Scene s;
  return s;
}

void Ours_RayBruteForce(benchmark::State& state) {
  state.SetLabel("peer: Peer/RayBruteForce");
  const Scene& s = scene();
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    // The count restarts with each pass, so the counter shows the hits of one pass however many
    // iterations the library chooses.
    for (const kwRay* r : s.rays) {
      for (const kwAABox* b : s.boxes) hits += kwAABox::kwAABoxIntersectRay(b, r);
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetItemsProcessed(state.iterations() * kQueries * kBoxes);
}

void Ours_RayBruteForceDispatched(benchmark::State& state) {
  state.SetLabel("peer: Peer/RayBruteForce");
  const Scene& s = scene();
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const kwRay* r : s.rays) {
      // Same pairs and same argument order as the direct row, so the difference between the two
      // rows is the cost of the dispatch.
      for (const kwAABox* b : s.boxes) hits += b->intersect(r);
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetItemsProcessed(state.iterations() * kQueries * kBoxes);
}

void Ours_BoxBruteForce(benchmark::State& state) {
  state.SetLabel("peer: Peer/BoxBruteForce");
  const Scene& s = scene();
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const kwAABox* q : s.queries) {
      for (const kwAABox* b : s.boxes) hits += kwAABox::kwAABoxIntersectAABox(q, b);
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetItemsProcessed(state.iterations() * kQueries * kBoxes);
}

void Ours_BoxBruteForceDispatched(benchmark::State& state) {
  state.SetLabel("peer: Peer/BoxBruteForce");
  const Scene& s = scene();
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const kwAABox* q : s.queries) {
      for (const kwAABox* b : s.boxes) hits += q->intersect(b);
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetItemsProcessed(state.iterations() * kQueries * kBoxes);
}

BENCHMARK(Ours_RayBruteForce)->Name("Ours/RayBruteForce");
BENCHMARK(Ours_RayBruteForceDispatched)->Name("Ours/RayBruteForceDispatched");
BENCHMARK(Ours_BoxBruteForce)->Name("Ours/BoxBruteForce");
BENCHMARK(Ours_BoxBruteForceDispatched)->Name("Ours/BoxBruteForceDispatched");

#if KW_HAVE_BULLET

btVector3 bt(const kwVec3f& v) { return btVector3(v.x, v.y, v.z); }

// The same boxes in the peer's own types, with index i matching scene().boxes[i]. The brute-force
// rows read the two corner arrays, the tree rows only the tree.
struct PeerScene {
  std::vector<btVector3> mins, maxs;
  btDbvt tree;

  PeerScene() {
    const Scene& s = scene();
    for (int i = 0; i < kBoxes; ++i) {
      mins.push_back(bt(s.boxes[i]->_min));
      maxs.push_back(bt(s.boxes[i]->_max));
      // The leaf's data pointer carries the box index as a plain number and must not be
      // dereferenced. The volume is the exact box with no margin, so reaching a leaf already means
      // a hit.
      tree.insert(btDbvtVolume::FromMM(mins.back(), maxs.back()), reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }
    // Rebuilds the tree from its leaves, so its shape does not rest on the order of the inserts.
    tree.optimizeTopDown();
  }
};

PeerScene& peer() {
  static PeerScene p;
  return p;
}

// Receives one Process call for each leaf that a query reaches. The count runs on across queries,
// so a pass needs a fresh object.
struct CountLeaves : btDbvt::ICollide {
  int64_t count = 0;
  void Process(const btDbvtNode*) override { ++count; }
};

void Peer_RayBruteForce(benchmark::State& state) {
  const Scene& s = scene();
  const PeerScene& p = peer();
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const kwRay* r : s.rays) {
      // The peer's helper takes the two ends of a segment: position 2, direction 1 and length 5 on
      // one axis give an end at 7.
      const btVector3 from = bt(r->_pos), to = bt(r->_pos + r->_dir * r->_len);
      for (int i = 0; i < kBoxes; ++i) {
        // Both the limit and the result: a hit overwrites it with the entry fraction. It must be 1
        // again for each box, or a hit at 0.25 would hide a box entered at 0.6.
        btScalar param = 1;
        btVector3 normal;
        hits += btRayAabb(from, to, p.mins[i], p.maxs[i], param, normal);
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetItemsProcessed(state.iterations() * kQueries * kBoxes);
}

void Peer_RayTree(benchmark::State& state) {
  const Scene& s = scene();
  PeerScene& p = peer();
  int64_t hits = 0;
  for (auto _ : state) {
    CountLeaves found;
    for (const kwRay* r : s.rays) {
      btDbvt::rayTest(p.tree.m_root, bt(r->_pos), bt(r->_pos + r->_dir * r->_len), found);
    }
    hits = found.count;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
  // Counts the pairs answered, not the tests made, since the tree skips whole branches. This keeps
  // the rate comparable with the brute-force rows.
  state.SetItemsProcessed(state.iterations() * kQueries * kBoxes);
}

void Peer_BoxBruteForce(benchmark::State& state) {
  const Scene& s = scene();
  const PeerScene& p = peer();
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const kwAABox* q : s.queries) {
      const btVector3 qmin = bt(q->_min), qmax = bt(q->_max);
      // Boxes that only touch count as overlapping here: 8 to 12 meets 12 to 15.
      for (int i = 0; i < kBoxes; ++i) hits += TestAabbAgainstAabb2(qmin, qmax, p.mins[i], p.maxs[i]);
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetItemsProcessed(state.iterations() * kQueries * kBoxes);
}

void Peer_BoxTree(benchmark::State& state) {
  const Scene& s = scene();
  PeerScene& p = peer();
  int64_t hits = 0;
  for (auto _ : state) {
    CountLeaves found;
    for (const kwAABox* q : s.queries) {
      p.tree.collideTV(p.tree.m_root, btDbvtVolume::FromMM(bt(q->_min), bt(q->_max)), found);
    }
    hits = found.count;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetItemsProcessed(state.iterations() * kQueries * kBoxes);
}

BENCHMARK(Peer_RayBruteForce)->Name("Peer/RayBruteForce");
BENCHMARK(Peer_RayTree)->Name("Reference/RayTree");
BENCHMARK(Peer_BoxBruteForce)->Name("Peer/BoxBruteForce");
BENCHMARK(Peer_BoxTree)->Name("Reference/BoxTree");

#endif

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
