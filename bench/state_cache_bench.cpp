// The render-state cache: the state changes of 10k draws, 70% of them
// redundant, set through the device's setters (which call OpenGL ES only on
// a change) beside the peer that issues every call of the sequence to the
// driver. Names read Ours/<driver> and Unfiltered/<driver>; on the null
// table both sides measure the cost of their own code.
//
// ChangesOnly/<driver> issues just the calls that change state (the ones
// the cache lets through), read from a list made beforehand: a filter that
// costs nothing. ChangesOnly/Mesa over Unfiltered/Mesa is the best ratio
// any cache can reach on this driver, and Ours minus ChangesOnly is the
// cache's own cost. ByTurns/<driver> runs the two by turns in one process
// (rows that run minutes apart meet different machine speeds) and prints
// both times and Ours over ChangesOnly as counters.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "bench/best_of_turns.h"

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "gfx/device/gl/gl_dispatch.h"
#include "gfx/device/visual_context.h"
#include "platform/eagl/eagl.h"

namespace {

using namespace Gfx;

constexpr int kDraws = 10000;

// The state of one draw.
struct DrawState {
  bool blend;
  KW_GFX_BLENDING_FUNCTION source, destination;
  bool depthTest;
  KW_GFX_DEPTH_TEST_FUNCTION depthFunction;
  bool depthWrite;
  bool cull;
  KW_GFX_CULL_FACE_MODE cullMode;
  bool stencil;
  KW_GFX_STENCIL_FUNCTION stencilFunction;
};

// Each piece of state keeps its previous value with probability 0.7.
std::vector<DrawState> makeSequence() {
  uint32_t seed = 12345u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto changes = [&] { return next() % 10 >= 7; };
  std::vector<DrawState> out;
  DrawState s{false, KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA, KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA, true,
              KW_GFX_DEPTH_TEST_FUNCTION_LEQUAL, true, true, KW_GFX_CULL_FACE_MODE_BACK, false, KW_GFX_STENCIL_FUNCTION_ALWAYS};
  for (int i = 0; i < kDraws; ++i) {
    if (changes()) s.blend = !s.blend;
    if (changes()) {
      s.source = static_cast<KW_GFX_BLENDING_FUNCTION>(next() % 10);
      s.destination = static_cast<KW_GFX_BLENDING_FUNCTION>(next() % 10);
    }
    if (changes()) s.depthTest = !s.depthTest;
    if (changes()) s.depthFunction = static_cast<KW_GFX_DEPTH_TEST_FUNCTION>(next() % 8);
    if (changes()) s.depthWrite = !s.depthWrite;
    if (changes()) s.cull = !s.cull;
    if (changes()) s.cullMode = s.cullMode == KW_GFX_CULL_FACE_MODE_BACK ? KW_GFX_CULL_FACE_MODE_FRONT : KW_GFX_CULL_FACE_MODE_BACK;
    if (changes()) s.stencil = !s.stencil;
    if (changes()) s.stencilFunction = static_cast<KW_GFX_STENCIL_FUNCTION>(next() % 8);
    out.push_back(s);
  }
  return out;
}

struct Fixture {
  std::vector<DrawState> sequence = makeSequence();
  Eagl::EAGLLayer layer;
  kwVisualContext* device = nullptr;
  kwGlDispatch* driver = nullptr;

  Fixture() {
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    device = static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    layer.setBounds(64, 48);
    layer.setCapturesFrames(false);
    device->setNativeWindowHandle(&layer);
    kwVideoFormat format;
    format._width = 64;
    format._height = 48;
    format._colorFormat = "r8g8b8a8";
    format._depthFormat = "d24s8";
    if (device->open(&format) == Keel::kSuccess) driver = kwGl;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void runSetters(kwVisualContext* d, const std::vector<DrawState>& sequence) {
  for (const DrawState& s : sequence) {
    d->setBlendingState(s.blend);
    d->setBlendingMode(s.source, s.destination);
    d->setDepthTestState(s.depthTest);
    d->setDepthTestFunction(s.depthFunction);
    d->setDepthWriteState(s.depthWrite);
    d->setCullFaceState(s.cull);
    d->setCullFaceMode(s.cullMode);
    d->setStencilState(s.stencil);
    d->setStencilFunc(s.stencilFunction);
  }
}

// Every call of the sequence, unfiltered, with the same value mappings.
void runUnfiltered(const std::vector<DrawState>& sequence) {
  kwGlDispatch* gl = kwGl;
  auto toggle = [gl](GLenum cap, bool on) {
    if (on) gl->glEnable(cap);
    else gl->glDisable(cap);
  };
  for (const DrawState& s : sequence) {
    toggle(GL_BLEND, s.blend);
    gl->glBlendFunc(kwOglVisualContext::blendSource(s.source), kwOglVisualContext::blendDestination(s.destination));
    toggle(GL_DEPTH_TEST, s.depthTest);
    gl->glDepthFunc(kwOglVisualContext::compareFunction(s.depthFunction));
    gl->glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
    toggle(GL_CULL_FACE, s.cull);
    gl->glCullFace(s.cullMode == KW_GFX_CULL_FACE_MODE_BACK ? GL_BACK : GL_FRONT);
    toggle(GL_STENCIL_TEST, s.stencil);
    gl->glStencilFunc(kwOglVisualContext::compareFunction(s.stencilFunction), 0, 0xFFFFFFFFu);
  }
}

// One OpenGL ES call of the filtered sequence.
struct Call {
  enum Op : uint8_t { kEnable, kDisable, kBlendFunc, kDepthFunc, kDepthMask, kCullFace, kStencilFunc } op;
  GLenum a;
  GLenum b;
};

// The calls that change state, each draw against the one before (the
// first against the state the sequence ends in, as in every repeat).
std::vector<Call> makeChanges(const std::vector<DrawState>& sequence) {
  std::vector<Call> out;
  DrawState last = sequence.back();
  auto toggle = [&out](GLenum cap, bool was, bool on) {
    if (was != on) out.push_back({on ? Call::kEnable : Call::kDisable, cap, 0});
  };
  for (const DrawState& s : sequence) {
    toggle(GL_BLEND, last.blend, s.blend);
    if (s.source != last.source || s.destination != last.destination) {
      out.push_back({Call::kBlendFunc, kwOglVisualContext::blendSource(s.source),
                     kwOglVisualContext::blendDestination(s.destination)});
    }
    toggle(GL_DEPTH_TEST, last.depthTest, s.depthTest);
    if (s.depthFunction != last.depthFunction) {
      out.push_back({Call::kDepthFunc, kwOglVisualContext::compareFunction(s.depthFunction), 0});
    }
    if (s.depthWrite != last.depthWrite) out.push_back({Call::kDepthMask, s.depthWrite ? 1u : 0u, 0});
    toggle(GL_CULL_FACE, last.cull, s.cull);
    if (s.cullMode != last.cullMode) {
      out.push_back({Call::kCullFace, s.cullMode == KW_GFX_CULL_FACE_MODE_BACK ? GLenum{GL_BACK} : GLenum{GL_FRONT}, 0});
    }
    toggle(GL_STENCIL_TEST, last.stencil, s.stencil);
    if (s.stencilFunction != last.stencilFunction) {
      out.push_back({Call::kStencilFunc, kwOglVisualContext::compareFunction(s.stencilFunction), 0});
    }
    last = s;
  }
  return out;
}

void runChanges(const std::vector<Call>& calls) {
  kwGlDispatch* gl = kwGl;
  for (const Call& c : calls) {
    switch (c.op) {
      case Call::kEnable: gl->glEnable(c.a); break;
      case Call::kDisable: gl->glDisable(c.a); break;
      case Call::kBlendFunc: gl->glBlendFunc(c.a, c.b); break;
      case Call::kDepthFunc: gl->glDepthFunc(c.a); break;
      case Call::kDepthMask: gl->glDepthMask(static_cast<GLboolean>(c.a)); break;
      case Call::kCullFace: gl->glCullFace(c.a); break;
      case Call::kStencilFunc: gl->glStencilFunc(c.a, 0, 0xFFFFFFFFu); break;
    }
  }
}

template <bool kDriver>
bool useTable(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.driver == nullptr) {
    state.SkipWithError("no OpenGL ES driver");
    return false;
  }
  kwInstallGlDispatch(kDriver ? f.driver : kwGetNullGlDispatch());
  return true;
}

template <bool kDriver>
void Ours(benchmark::State& state) {
  state.SetLabel(kDriver ? "peer: Unfiltered/Mesa,ChangesOnly/Mesa" : "peer: Unfiltered/NullTable,ChangesOnly/NullTable");
  if (!useTable<kDriver>(state)) return;
  Fixture& f = fixture();
  for (auto _ : state) {
    runSetters(f.device, f.sequence);
    if (kDriver) kwGl->glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}

template <bool kDriver>
void Unfiltered(benchmark::State& state) {
  if (!useTable<kDriver>(state)) return;
  Fixture& f = fixture();
  for (auto _ : state) {
    runUnfiltered(f.sequence);
    if (kDriver) kwGl->glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}

template <bool kDriver>
void ChangesOnly(benchmark::State& state) {
  if (!useTable<kDriver>(state)) return;
  Fixture& f = fixture();
  const std::vector<Call> calls = makeChanges(f.sequence);
  for (auto _ : state) {
    runChanges(calls);
    if (kDriver) kwGl->glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
  state.counters["calls"] = static_cast<double>(calls.size());
}

// Ours and ChangesOnly by turns in one process, each run the work of one
// iteration of its own row (one pass of the sequence, then glFinish on the
// driver), timed by the wall clock so that work the driver does on another
// thread counts. Each iteration is the best of nine runs of each side; the
// counters keep the best over the iterations and their ratio.
template <bool kDriver>
void ByTurns(benchmark::State& state) {
  state.SetLabel(kDriver ? "Ours/Mesa by ChangesOnly/Mesa" : "Ours/NullTable by ChangesOnly/NullTable");
  if (!useTable<kDriver>(state)) return;
  Fixture& f = fixture();
  const std::vector<Call> calls = makeChanges(f.sequence);
  auto timed = [](auto run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    if (kDriver) kwGl->glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double oursBest = 1e30;
  double peerBest = 1e30;
  for (auto _ : state) {
    double ours = 0.0;
    double peer = 0.0;
    KwBench::bestOfTimedTurns([&] { return timed([&] { runSetters(f.device, f.sequence); }); },
                              [&] { return timed([&] { runChanges(calls); }); }, ours, peer);
    if (ours < oursBest) oursBest = ours;
    if (peer < peerBest) peerBest = peer;
  }
  state.counters["ours_us"] = oursBest * 1e6;
  state.counters["peer_us"] = peerBest * 1e6;
  state.counters["ratio"] = peerBest > 0.0 ? oursBest / peerBest : 0.0;
}

BENCHMARK(Ours<true>)->Name("Ours/Mesa")->Unit(benchmark::kMicrosecond);
BENCHMARK(Unfiltered<true>)->Name("Unfiltered/Mesa")->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours<false>)->Name("Ours/NullTable")->Unit(benchmark::kMicrosecond);
BENCHMARK(Unfiltered<false>)->Name("Unfiltered/NullTable")->Unit(benchmark::kMicrosecond);
BENCHMARK(ChangesOnly<true>)->Name("ChangesOnly/Mesa")->Unit(benchmark::kMicrosecond);
BENCHMARK(ChangesOnly<false>)->Name("ChangesOnly/NullTable")->Unit(benchmark::kMicrosecond);
BENCHMARK(ByTurns<true>)->Name("ByTurns/Mesa")->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(ByTurns<false>)->Name("ByTurns/NullTable")->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
