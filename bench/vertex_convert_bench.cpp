// Vertex data conversion: 100k vertices of a FLOAT3 position, a
// UBYTE4N_COLOR colour and SHORT2 texture coordinates (20 bytes) into an
// all-float layout (FLOAT3, FLOAT4, FLOAT2: 36 bytes) through
// kwConvertVertexData (one converter call per element and direction),
// beside the peer: a straightforward hand loop of the same conversion.
// A memcpy of the output's size is the floor. Goal: within 2x the loop.
//
// Turns/kwConvertVertexData_vs_HandLoop runs the two rows' work by turns in
// one process (the best of nine runs of each side) and prints both times
// and their ratio as counters: the figure to compare on a shared machine,
// where rows run a minute apart see different loads.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "gfx/device/vertex_format.h"
#include "gfx/device/visual_context.h"

#include "best_of_turns.h"

namespace {

using namespace Gfx;

constexpr unsigned kVertices = 100000;

struct Source {
  float p[3];
  uint8_t c[4];
  int16_t t[2];
};
static_assert(sizeof(Source) == 20);
struct Destination {
  float p[3];
  float c[4];
  float t[2];
};
static_assert(sizeof(Destination) == 36);

kwVertexFormat* makeFormat(std::initializer_list<kwVertexElement> list) {
  std::vector<kwVertexElement> e(list);
  e.push_back(kwVertexElement{});
  auto* format = static_cast<kwVertexFormat*>(kwVertexFormat::getClassMetaSafe()->createInstance(nullptr));
  format->setElements(e.data());
  return format;
}

kwVertexElement element(int type, int usage) {
  kwVertexElement e;
  e._type = static_cast<uint8_t>(type);
  e._usage = static_cast<uint8_t>(usage);
  return e;
}

struct Fixture {
  std::vector<Source> source;
  std::vector<Destination> destination;
  kwVertexFormat* from = nullptr;
  kwVertexFormat* to = nullptr;

  Fixture() : source(kVertices), destination(kVertices) {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    from = makeFormat({element(KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION),
                       element(KW_VERTEX_TYPE_UBYTE4N_COLOR, KW_VERTEX_USAGE_COLOR),
                       element(KW_VERTEX_TYPE_SHORT2, KW_VERTEX_USAGE_TEXCOORD)});
    to = makeFormat({element(KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION),
                     element(KW_VERTEX_TYPE_FLOAT4, KW_VERTEX_USAGE_COLOR),
                     element(KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD)});
    for (unsigned i = 0; i < kVertices; ++i) {
      Source& s = source[i];
      s.p[0] = static_cast<float>(i);
      s.p[1] = 0.5f * static_cast<float>(i);
      s.p[2] = -1.0f;
      for (int k = 0; k < 4; ++k) s.c[k] = static_cast<uint8_t>(i * (k + 3));
      s.t[0] = static_cast<int16_t>(i);
      s.t[1] = static_cast<int16_t>(-static_cast<int>(i & 0x7FFF));
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// One iteration of each row.
void oursOnce(Fixture& f) {
  unsigned count = kVertices;
  kwVertexLock s(f.source.data(), f.from, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockRead);
  kwVertexLock d(f.destination.data(), f.to, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockWrite);
  kwConvertVertexData(d, s);
  benchmark::DoNotOptimize(f.destination.data());
  benchmark::ClobberMemory();
}

// The peer: the same conversion written out for these two layouts.
void handLoopOnce(Fixture& f) {
  const Source* in = f.source.data();
  Destination* out = f.destination.data();
  for (unsigned i = 0; i < kVertices; ++i) {
    std::memcpy(out[i].p, in[i].p, sizeof out[i].p);
    uint32_t word;
    std::memcpy(&word, in[i].c, 4);
    for (int k = 0; k < 4; ++k) out[i].c[k] = static_cast<float>((word >> (8 * k)) & 0xFFu) / 255.0f;
    out[i].t[0] = static_cast<float>(in[i].t[0]);
    out[i].t[1] = static_cast<float>(in[i].t[1]);
  }
  benchmark::DoNotOptimize(f.destination.data());
  benchmark::ClobberMemory();
}

void Ours(benchmark::State& state) {
  state.SetLabel("peer: Peer/HandLoop,Floor/Memcpy");
  Fixture& f = fixture();
  for (auto _ : state) oursOnce(f);
  state.SetItemsProcessed(state.iterations() * kVertices);
  state.SetBytesProcessed(state.iterations() * kVertices * sizeof(Destination));
}

void HandLoop(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) handLoopOnce(f);
  state.SetItemsProcessed(state.iterations() * kVertices);
  state.SetBytesProcessed(state.iterations() * kVertices * sizeof(Destination));
}

// The floor: moving the output's bytes.
void Memcpy(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<Destination> copy(kVertices);
  for (auto _ : state) {
    std::memcpy(copy.data(), f.destination.data(), kVertices * sizeof(Destination));
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
  state.SetBytesProcessed(state.iterations() * kVertices * sizeof(Destination));
}

// Ours and the hand loop by turns: each repetition is one best of nine.
void Turns(benchmark::State& state) {
  Fixture& f = fixture();
  double ours = 0.0;
  double peer = 0.0;
  for (auto _ : state) KwBench::bestOfTurns([&] { oursOnce(f); }, [&] { handLoopOnce(f); }, ours, peer);
  state.counters["ours_us"] = ours * 1e6;
  state.counters["peer_us"] = peer * 1e6;
  state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}

BENCHMARK(Ours)->Name("Ours/kwConvertVertexData")->Unit(benchmark::kMicrosecond);
BENCHMARK(HandLoop)->Name("Peer/HandLoop")->Unit(benchmark::kMicrosecond);
BENCHMARK(Memcpy)->Name("Floor/Memcpy")->Unit(benchmark::kMicrosecond);
BENCHMARK(Turns)->Name("Turns/kwConvertVertexData_vs_HandLoop")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
