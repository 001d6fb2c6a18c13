// The effect manager's frame with 10,000 live billboard sprites: 40
// emitters, each spawning 250 sprites a second that live one second (so
// 10,000 stay alive once the first second has passed), flung upwards,
// falling under gravity with drag, widening, reddening and fading with
// their age, written as quads of a triangle strip (six vertices each with
// the strip's joins: position, packed colour, texture coordinate) into the
// vertex buffers of a geometry builder that hands out plain memory, reused
// from frame to frame.
//
//   ManagerOneThread   update and finishUpdate with _useJobQueue off;
//   ManagerTwoWorkers  the same on the job queue (the owner thread and the
//                      queue's worker thread);
//   PlainLoop          the peer: a struct-of-arrays particle loop doing the
//                      same maths (integration with drag, life, the same
//                      curves as polynomials in the life fraction, the
//                      billboard corners from the camera's axes, packed
//                      colours, the strip's joins and the bounds) and
//                      writing the same vertices into one buffer; a dead
//                      particle is born again at its emitter in its slot.
//
// ByTurns/OneThread runs the one-thread manager and the plain loop by turns
// in one process (best of nine runs each, per iteration) and prints both
// times and their ratio (goal: at most 1.5). ByTurns/TwoWorkers runs the
// job-queue manager and the one-thread manager by turns (goal: at most
// 0.65). The figures are wall-clock times of one frame: the job queue's
// work is on two threads.
//
// Two checks run instead of the benchmarks when their variable is set:
// KW_VFX_COUNT runs 40 frames of the one-thread manager (managerFrames)
// and then of the plain loop (plainFrames), each out of line, for counting
// instructions per frame under callgrind (--toggle-collect=managerFrames*);
// KW_VFX_HASH prints a hash of the vertices each manager writes in 40
// frames (the two must agree, and a change made only for speed must keep
// them).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/best_of_turns.h"
#include "core/io/core_storage_services.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/threads/job_queue.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_registration.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "gfx/device/vertex_format.h"
#include "render/attrs/geometry_attr.h"
#include "render/scene/procedural_classes.h"

namespace VfxBench {

constexpr int kEmitters = 40;
constexpr float kPerSecond = 250.0f;
constexpr float kLife = 1.0f;
constexpr int kLive = 10000;
constexpr float kDt = 1.0f / 30.0f;
constexpr int kStride = 24;  // position, colour, texture coordinate

// Hands out buffers of plain memory in the layout of its format (position,
// colour, first texture coordinate), kept from one frame to the next:
// rewind before each frame.
class BenchBuilder : public Sg::kwProcGeometryBuilder {
  KW_CLASS(BenchBuilder, Sg::kwProcGeometryBuilder, KW_NO_FIELDS)
 public:
  BenchBuilder() = default;
  void userRelease() override {
    for (Attrs::kwGeometryAttr* attr : attrs) Core::kwObjectRelease(attr);
    attrs.clear();
    Sg::kwProcGeometryBuilder::userRelease();
  }
  void swapPools() override {}
  int configure(int primitiveType, uint32_t componentFlags, int /*capacity*/) override {
    if (setVertexFormat(primitiveType, componentFlags) != 0) return 1;
    stride = _vertexFormat != nullptr ? static_cast<int>(_vertexFormat->_vertexSize) : 0;
    return 0;
  }
  void setPoolsFixed(bool /*fixed*/) override {}
  int beginGeometry(int vertexCount, Attrs::kwGeometryAttr** out, Sg::kwProcGeometryHelper* helper) override {
    if (out != nullptr) *out = nullptr;
    if (helper == nullptr || vertexCount <= 0 || stride <= 0) return 1;
    if (next == buffers.size()) {
      buffers.emplace_back();
      attrs.push_back(
          static_cast<Attrs::kwGeometryAttr*>(Attrs::kwGeometryAttr::getClassMetaSafe()->createInstance(nullptr)));
    }
    std::vector<unsigned char>& buffer = buffers[next];
    const size_t bytes = static_cast<size_t>(vertexCount) * static_cast<size_t>(stride);
    if (buffer.size() < bytes) buffer.resize(bytes);
    *helper = Sg::kwProcGeometryHelper();
    int offset = 0;
    int n = 0;
    const int sizes[3] = {12, 4, 8};
    const uint32_t flags[3] = {0x1u, 0x10u, 0x20u};
    for (int k = 0; k < 3; ++k) {
      if ((_componentFlags & flags[k]) == 0) continue;
      helper->_iterators[n]._data = buffer.data() + offset;
      helper->_iterators[n]._stride = static_cast<size_t>(stride);
      helper->_iterators[n]._size = static_cast<size_t>(sizes[k]);
      offset += sizes[k];
      ++n;
    }
    helper->_iteratorCount = n;
    helper->_componentFlags = _componentFlags;
    std::memcpy(helper->_iteratorIndex, _iteratorIndex, sizeof _iteratorIndex);
    helper->_capacity = vertexCount;
    helper->_primitiveType = _primitiveType;
    if (out != nullptr) *out = attrs[next];
    ++next;
    return 0;
  }
  int endGeometry(Attrs::kwGeometryAttr* /*attr*/, Sg::kwProcGeometryHelper* helper) override {
    if (helper != nullptr) written += helper->_count;
    return 0;
  }
  void rewind() {
    next = 0;
    written = 0;
  }

  int stride = 0;
  size_t next = 0;
  long long written = 0;  // vertices written in the frame
  std::vector<std::vector<unsigned char>> buffers;
  std::vector<Attrs::kwGeometryAttr*> attrs;  // counted
};

}  // namespace VfxBench

KW_REGISTER_CLASS_NAMED(VfxBench::BenchBuilder, "VfxBenchBuilder", KW_NO_FIELDS)

namespace {

using namespace Vfx;
using VfxBench::kDt;
using VfxBench::kEmitters;
using VfxBench::kLife;
using VfxBench::kLive;
using VfxBench::kPerSecond;
using VfxBench::kStride;

// The sprites' curves, as the peer evaluates them: value = a + b t.
constexpr float kWidth0 = 2.0f, kWidth1 = 4.0f;
constexpr float kRed0 = 1.0f, kRed1 = 0.2f;
constexpr float kGreen = 0.8f, kBlue = 0.4f;
constexpr float kAlpha0 = 1.0f, kAlpha1 = 0.0f;
constexpr float kGravity = -9.8f;
constexpr float kDrag = 0.5f;
const Math::kwVec3f kVelocityLow(-5.0f, -5.0f, 10.0f);
const Math::kwVec3f kVelocityRange(10.0f, 10.0f, 10.0f);

kwVfxRangedCurve ramp(float from, float to) {
  kwVfxRangedCurve curve = kwVfxRangedCurve::constant(from);
  curve._keyCount = 2;
  curve._keys[1]._x = 1.0f;
  curve._keys[1]._y = to;
  return curve;
}

Math::kwVec3f emitterAt(int e) {
  return Math::kwVec3f(-60.0f + 3.0f * static_cast<float>(e), 0.0f, -40.0f + static_cast<float>(e % 8) * 5.0f);
}

void lookAt(Math::kwMatrix44f& view, Math::kwMatrix44f& projection) {
  view.makeLookAtDirection(Math::kwVec3f(0.0f, -100.0f, 0.0f), Math::kwVec3f(0.0f, 1.0f, 0.0f),
                           Math::kwVec3f(0.0f, 0.0f, 1.0f));
  projection.makeOrthographicProjection(-100.0f, 100.0f, -100.0f, 100.0f, 0.1f, 1000.0f);
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One manager playing the 40 emitters.
struct Playing {
  Playing(kwVfxEffect* effect, bool useJobQueue) {
    auto* budget = static_cast<kwVfxBudget*>(kwVfxBudget::getClassMetaSafe()->createInstance(nullptr));
    budget->_pghPoolSize = 128;
    budget->_geoAndMaterialPoolSize = 128;
    budget->_spawnedEffectPoolCapacity = 64;
    budget->_emitterCapacity = 1 << 16;
    budget->_instanceCapacity = 1 << 20;
    budget->_kwVfxSpriteCount = 64;
    budget->_kwVfxSpriteInstanceCount = 16384;
    budget->_kwVfxRangedCurveSpawnRateCount = 64;
    budget->_kwVfxSpawnLocationCount = 64;
    budget->_kwVfxBoltCount = 64;
    manager = static_cast<kwVfxManager*>(kwVfxManager::getClassMetaSafe()->createInstance(nullptr));
    manager->_geometryBuilderClass = VfxBench::BenchBuilder::getClassMetaSafe();
    manager->_useJobQueue = useJobQueue;
    manager->applyBudget(budget);
    Core::kwObjectRelease(budget);
    manager->activate();
    Math::kwMatrix44f view, projection;
    lookAt(view, projection);
    manager->setCamera(view, projection);
    for (int e = 0; e < kEmitters; ++e) {
      Math::kwMatrix44f at;
      at.makeIdentity();
      const Math::kwVec3f p = emitterAt(e);
      at.m[3][0] = p.x;
      at.m[3][1] = p.y;
      at.m[3][2] = p.z;
      handles.emplace_back();
      manager->spawnEffectAt(handles.back(), effect, at, 0xFFFF);
    }
    // Past the first lives: as many born as die each frame.
    for (int i = 0; i < 60; ++i) frame();
  }
  ~Playing() {
    for (Core::kwHandle& h : handles) h.release();
    Core::kwObjectReleaseAndClear(manager);
  }
  VfxBench::BenchBuilder* builder() const { return static_cast<VfxBench::BenchBuilder*>(manager->_pgb); }
  void frame() {
    builder()->rewind();
    manager->update(kDt);
    manager->finishUpdate();
  }
  int live() const {
    kwVfxPrimitiveInfo* info = manager->_primitiveInfoTable->findPrimitive(kwVfxSpriteData::getClassMetaSafe());
    int n = 0;
    for (int p = 0; p < info->_primitiveList->getCount(); ++p) {
      kwVfxPrimitiveInstanceList* list = info->_primitiveList->getAt(p)->_instances;
      n += list != nullptr ? list->getCount() : 0;
    }
    return n;
  }
  kwVfxManager* manager = nullptr;
  std::vector<Core::kwHandle> handles;
};

// The peer's particles.
struct PlainParticles {
  std::vector<float> px, py, pz, vx, vy, vz, life, span;
  std::vector<int> emitter;
  std::vector<unsigned char> vertices;
  uint32_t seed = 12345;
  Math::kwVec3f right, up;  // the camera's axes
  float boundsMin[3], boundsMax[3];
  long long written = 0;

  PlainParticles() {
    px.resize(kLive), py.resize(kLive), pz.resize(kLive);
    vx.resize(kLive), vy.resize(kLive), vz.resize(kLive);
    life.resize(kLive), span.resize(kLive), emitter.resize(kLive);
    vertices.resize(static_cast<size_t>(kLive) * 6 * kStride);
    Math::kwMatrix44f view, projection;
    lookAt(view, projection);
    Math::kwMatrix44f inverse;
    (void)inverse.invert(view);
    right = Math::kwVec3f(inverse.m[0][0], inverse.m[0][1], inverse.m[0][2]);
    up = Math::kwVec3f(inverse.m[1][0], inverse.m[1][1], inverse.m[1][2]);
    for (int i = 0; i < kLive; ++i) {
      emitter[i] = i % kEmitters;
      born(i);
      // Ages spread over a life, as the emitters' steady state has them.
      life[i] = kLife * static_cast<float>(i / kEmitters) / (static_cast<float>(kLive / kEmitters));
    }
  }
  float draw() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) * (1.0f / 16777216.0f);
  }
  void born(int i) {
    const Math::kwVec3f at = emitterAt(emitter[i]);
    px[i] = at.x, py[i] = at.y, pz[i] = at.z;
    vx[i] = kVelocityLow.x + draw() * kVelocityRange.x;
    vy[i] = kVelocityLow.y + draw() * kVelocityRange.y;
    vz[i] = kVelocityLow.z + draw() * kVelocityRange.z;
    life[i] = 0.0f;
    span[i] = kLife;
  }
  static uint32_t pack(float r, float g, float b, float a) {
    auto byte = [](float c) {
      c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
      return static_cast<uint32_t>(c * 255.0f + 0.5f);
    };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16) | (byte(a) << 24);
  }
  void frame() {
    for (int i = 0; i < kLive; ++i) {
      life[i] += kDt;
      if (life[i] >= span[i]) born(i);
    }
    for (int i = 0; i < kLive; ++i) {
      vz[i] += kGravity * kDt;
      const float k = 1.0f - kDrag * kDt;
      vx[i] *= k, vy[i] *= k, vz[i] *= k;
      px[i] += vx[i] * kDt, py[i] += vy[i] * kDt, pz[i] += vz[i] * kDt;
    }
    for (int c = 0; c < 3; ++c) boundsMin[c] = 1e30f, boundsMax[c] = -1e30f;
    unsigned char* out = vertices.data();
    int n = 0;
    const float corners[4][2] = {{-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
    const float uvs[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    auto put = [&](const float* p, uint32_t colour, const float* uv) {
      unsigned char* v = out + static_cast<size_t>(n) * kStride;
      std::memcpy(v, p, 12);
      std::memcpy(v + 12, &colour, 4);
      std::memcpy(v + 16, uv, 8);
      ++n;
    };
    for (int i = 0; i < kLive; ++i) {
      float t = life[i] / span[i];
      t = t < 1.0f ? t : 1.0f;
      const float alpha = kAlpha0 + (kAlpha1 - kAlpha0) * t;
      const float hw = 0.5f * (kWidth0 + (kWidth1 - kWidth0) * t);
      const float hh = hw;
      const uint32_t colour = pack(kRed0 + (kRed1 - kRed0) * t, kGreen, kBlue, alpha);
      float q[4][3];
      for (int k = 0; k < 4; ++k) {
        const float x = hw * corners[k][0];
        const float y = hh * corners[k][1];
        q[k][0] = x * right.x + y * up.x + px[i];
        q[k][1] = x * right.y + y * up.y + py[i];
        q[k][2] = x * right.z + y * up.z + pz[i];
        for (int c = 0; c < 3; ++c) {
          boundsMin[c] = q[k][c] < boundsMin[c] ? q[k][c] : boundsMin[c];
          boundsMax[c] = q[k][c] > boundsMax[c] ? q[k][c] : boundsMax[c];
        }
      }
      // The strip's join: the last vertex of the one before and the first
      // of this one again.
      if (n > 0) {
        std::memcpy(out + static_cast<size_t>(n) * kStride, out + static_cast<size_t>(n - 1) * kStride, kStride);
        ++n;
        put(q[0], colour, uvs[0]);
      }
      for (int k = 0; k < 4; ++k) put(q[k], colour, uvs[k]);
    }
    written = n;
    benchmark::DoNotOptimize(vertices.data());
  }
};

struct World {
  World() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    kwRegisterVfxClasses();
    (void)VfxBench::BenchBuilder::getClassMetaSafe();
    data = static_cast<kwVfxSpriteData*>(kwVfxSpriteData::getClassMetaSafe()->createInstance(nullptr));
    data->_instanceLifeSpan = kwRangedFloat{kLife, 0.0f};
    data->_lifeSpan = 1.0e6f;
    data->_spawnLocation =
        static_cast<kwVfxSpawnLocationData*>(kwVfxSpawnLocationData::getClassMetaSafe()->createInstance(nullptr));
    auto* rate = static_cast<kwVfxRangedCurveSpawnRateData*>(
        kwVfxRangedCurveSpawnRateData::getClassMetaSafe()->createInstance(nullptr));
    rate->_rateCurve = kwVfxRangedCurve::constant(kPerSecond);
    rate->_minCount = 0;
    data->_spawnRate = rate;
    data->_velocity = kwRangedVector{kVelocityLow, kVelocityRange};
    data->_accelerationZ = kwVfxRangedCurve::constant(kGravity);
    data->_drag = kwRangedFloat{kDrag, 0.0f};
    data->_placedPrimitiveFlags |= 1u << 1;  // _isBillboard
    data->_width = ramp(kWidth0, kWidth1);
    data->_red = ramp(kRed0, kRed1);
    data->_green = kwVfxRangedCurve::constant(kGreen);
    data->_blue = kwVfxRangedCurve::constant(kBlue);
    data->_alpha = ramp(kAlpha0, kAlpha1);
    effect = static_cast<kwVfxEffect*>(kwVfxEffect::getClassMetaSafe()->createInstance(nullptr));
    effect->append(data);
    oneThread = new Playing(effect, false);
    queued = new Playing(effect, true);
    const Core::jqWorker* second = Core::jqGetWorker(1);
    twoWorkers = second != nullptr && second->hasThread;
  }
  ~World() {
    delete queued;
    delete oneThread;
    Core::kwObjectRelease(effect);
    Core::kwObjectRelease(data);
    Core::kwCoreShutdown();
  }
  kwVfxSpriteData* data = nullptr;
  kwVfxEffect* effect = nullptr;
  Playing* oneThread = nullptr;
  Playing* queued = nullptr;
  PlainParticles plain;
  bool twoWorkers = false;
};

World* gWorld = nullptr;

World& world() {
  if (gWorld == nullptr) gWorld = new World();
  return *gWorld;
}

void counters(benchmark::State& state, const Playing& p) {
  state.counters["live"] = static_cast<double>(p.live());
  state.counters["vertices"] = static_cast<double>(p.builder()->written);
  state.counters["jobs"] = static_cast<double>(p.manager->_jobRanges.size());
}

void ManagerOneThread(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) w.oneThread->frame();
  counters(state, *w.oneThread);
}

void ManagerTwoWorkers(benchmark::State& state) {
  World& w = world();
  if (!w.twoWorkers) state.SetLabel("the job queue runs on one thread here");
  for (auto _ : state) w.queued->frame();
  counters(state, *w.queued);
}

void PlainLoop(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) w.plain.frame();
  state.counters["live"] = kLive;
  state.counters["vertices"] = static_cast<double>(w.plain.written);
}

template <class F>
double timed(F&& run) {
  const double start = wallSeconds();
  run();
  return wallSeconds() - start;
}

// Each iteration is the best of nine runs of each side by turns; the
// counters keep the best over the iterations and their ratio.
template <class F, class G>
void byTurns(benchmark::State& state, F ours, G peer) {
  double oursBest = 1e30;
  double peerBest = 1e30;
  for (auto _ : state) {
    double o = 0.0;
    double p = 0.0;
    KwBench::bestOfTimedTurns([&] { return timed(ours); }, [&] { return timed(peer); }, o, p);
    if (o < oursBest) oursBest = o;
    if (p < peerBest) peerBest = p;
  }
  state.counters["ours_us"] = oursBest * 1e6;
  state.counters["peer_us"] = peerBest * 1e6;
  state.counters["ratio"] = peerBest > 0.0 ? oursBest / peerBest : 0.0;
}

// Ours on one thread against the plain loop (goal: ratio at most 1.5).
void ByTurnsOneThread(benchmark::State& state) {
  World& w = world();
  byTurns(state, [&] { w.oneThread->frame(); }, [&] { w.plain.frame(); });
  state.SetLabel("ours: manager, one thread; peer: plain loop; goal ratio <= 1.5");
}

// Ours on the job queue against ours on one thread (goal: at most 0.65).
void ByTurnsTwoWorkers(benchmark::State& state) {
  World& w = world();
  byTurns(state, [&] { w.queued->frame(); }, [&] { w.oneThread->frame(); });
  state.SetLabel(w.twoWorkers ? "ours: job queue, two workers; peer: manager, one thread; goal ratio <= 0.65"
                              : "the job queue runs on one thread here");
}

BENCHMARK(ManagerOneThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(ManagerTwoWorkers)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(ByTurnsOneThread)->Name("ByTurns/OneThread")->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(ByTurnsTwoWorkers)->Name("ByTurns/TwoWorkers")->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

__attribute__((noinline)) static void managerFrames(Playing& playing) {
  for (int f = 0; f < 40; ++f) playing.frame();
}

__attribute__((noinline)) static void plainFrames(PlainParticles& plain) {
  for (int f = 0; f < 40; ++f) plain.frame();
}

// FNV-1a over the buffers of 40 frames of each manager, with each frame's
// vertex count.
static void printVertexHashes(World& w) {
  for (Playing* playing : {w.oneThread, w.queued}) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t byte) { h = (h ^ byte) * 1099511628211ull; };
    for (int f = 0; f < 40; ++f) {
      playing->frame();
      const VfxBench::BenchBuilder* b = playing->builder();
      for (size_t i = 0; i < b->next; ++i) {
        for (unsigned char c : b->buffers[i]) mix(c);
      }
      mix(static_cast<uint64_t>(b->written));
    }
    std::printf("%s %016llx\n", playing == w.oneThread ? "one thread" : "job queue",
                static_cast<unsigned long long>(h));
  }
}

int main(int argc, char** argv) {
  if (std::getenv("KW_VFX_COUNT") != nullptr) {
    managerFrames(*world().oneThread);
    plainFrames(world().plain);
    delete gWorld;
    return 0;
  }
  if (std::getenv("KW_VFX_HASH") != nullptr) {
    printVertexHashes(world());
    delete gWorld;
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete gWorld;
  gWorld = nullptr;
  return 0;
}
