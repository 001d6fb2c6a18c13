// One script vector addition through its native (a pooled result taken,
// the sum written, the result stored in the result slot and the slot's old
// value released) against the peer doing the same work by hand: a glm vec2
// sum written into a malloc block of the same element size, then freed.
// Goal: ours at most 1.5 times the peer.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <glm/vec2.hpp>
#include <string_view>

#include "bench/best_of_turns.h"
#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/values/dotnet_pools.h"
#include "script/values/vector2_natives.h"

namespace {

constexpr int kCalls = 1000000;

struct Setup {
  Setup() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    pools = DotNetPools::getInstance();
    Vector2::getClassMetaSafe();
    a = pools->allocateVector2();
    b = pools->allocateVector2();
    a->_storage = Math::kwVec2f(1.0f, 2.0f);
    b->_storage = Math::kwVec2f(3.0f, 4.0f);
    slots[0].setObject(a, true);
    slots[1].setObject(b, true);
    for (int i = 0; i < DotNet::kVector2Natives.count; ++i) {
      if (std::string_view(DotNet::kVector2Natives.entries[i].name) == "op_Addition_Internal") {
        add = DotNet::kVector2Natives.entries[i].function;
      }
    }
  }
  DotNetPools* pools = nullptr;
  Vector2* a = nullptr;
  Vector2* b = nullptr;
  DotNet::DotNetData slots[2];
  DotNet::DotNetNativeFunction add = nullptr;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void nativeAdditions(Setup& s) {
  DotNet::DotNetMethodCall call{};
  call._parameters = s.slots;
  DotNet::DotNetData result;
  for (int i = 0; i < kCalls; ++i) {
    s.add(&call, nullptr, &result);
    benchmark::DoNotOptimize(result);
  }
}

void peerAdditions() {
  const glm::vec2 a(1.0f, 2.0f);
  const glm::vec2 b(3.0f, 4.0f);
  for (int i = 0; i < kCalls; ++i) {
    void* block = std::malloc(sizeof(Vector2));
    auto* v = static_cast<glm::vec2*>(block);
    benchmark::DoNotOptimize(a);
    *v = a + b;
    benchmark::DoNotOptimize(v);
    std::free(block);
  }
}

void NativeAddition(benchmark::State& state) {
  state.SetLabel("peer: GlmAdditionMallocFree");
  Setup& s = setup();
  for (auto _ : state) nativeAdditions(s);
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void GlmAdditionMallocFree(benchmark::State& state) {
  for (auto _ : state) peerAdditions();
  state.SetItemsProcessed(state.iterations() * kCalls);
}

BENCHMARK(NativeAddition)->Unit(benchmark::kMillisecond);
BENCHMARK(GlmAdditionMallocFree)->Unit(benchmark::kMillisecond);

using KwBench::bestOfTurns;

void printSideBySide() {
  Setup& s = setup();
  double ours = 0.0;
  double peer = 0.0;
  bestOfTurns([&] { nativeAdditions(s); }, [] { peerAdditions(); }, ours, peer);
  KwBench::printTurns("\n10^6 Vector2 additions: native %.2f ms, glm + malloc/free %.2f ms, ratio %.2f (goal: at most 1.5)\n",
              ours * 1e3, peer * 1e3, peer > 0.0 ? ours / peer : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printSideBySide();
  benchmark::Shutdown();
  return 0;
}
