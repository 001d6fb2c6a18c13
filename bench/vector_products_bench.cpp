// Two in-place script vector natives per call through the native frame
// (`this` and the operands read from the slots, the result written back into
// `this`) against glm doing the same work on the same values:
//   Vector4 normalize4Wrapped_Internal   against  v = glm::normalize(v)
//   Vector3 crossWrapped_Internal        against  t = glm::cross(a, b)
// Goal: the normalisation at most 2 times the peer. The cross product has
// none: glm's is three inlined products where ours is a call through the
// native frame, whose empty call (printed below) alone costs more than the
// peer's whole operation; the goal scripts feel is the C# kernel's against
// mono's interpreter (bench/vector_kernels_bench.cpp). For scale, the same
// loop calling a native that does nothing through the same frame is printed
// too: the floor of any native reached as the interpreter reaches it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string_view>

#include "bench/best_of_turns.h"
#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/values/dotnet_pools.h"
#include "script/values/vector3_natives.h"
#include "script/values/vector4_natives.h"

namespace {

constexpr int kCalls = 1000000;

DotNet::DotNetNativeFunction find(const DotNet::NativeTable& table, std::string_view name) {
  for (int i = 0; i < table.count; ++i) {
    if (name == table.entries[i].name) return table.entries[i].function;
  }
  return nullptr;
}

// A native that does nothing.
int emptyNative(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) {
  return DotNet::kDotNetExitReturnVoid;
}

struct Setup {
  Setup() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    DotNetPools* pools = DotNetPools::getInstance();
    Vector3::getClassMetaSafe();
    Vector4::getClassMetaSafe();
    v4 = pools->allocateVector4();
    t3 = pools->allocateVector3();
    a3 = pools->allocateVector3();
    b3 = pools->allocateVector3();
    a3->_storage = Math::kwVec3f(1.0f, 2.0f, 3.0f);
    b3->_storage = Math::kwVec3f(-4.0f, 0.5f, 2.0f);
    normalizeSlots[0].setObject(v4, true);
    crossSlots[0].setObject(t3, true);
    crossSlots[1].setObject(a3, true);
    crossSlots[2].setObject(b3, true);
    normalize4 = find(DotNet::kVector4Natives, "normalize4Wrapped_Internal");
    cross = find(DotNet::kVector3Natives, "crossWrapped_Internal");
  }
  Vector4* v4 = nullptr;
  Vector3* t3 = nullptr;
  Vector3* a3 = nullptr;
  Vector3* b3 = nullptr;
  DotNet::DotNetData normalizeSlots[1];
  DotNet::DotNetData crossSlots[3];
  DotNet::DotNetNativeFunction normalize4 = nullptr;
  DotNet::DotNetNativeFunction cross = nullptr;
  DotNet::DotNetNativeFunction empty = &emptyNative;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void nativeNormalize(Setup& s) {
  DotNet::DotNetMethodCall call{};
  call._parameters = s.normalizeSlots;
  DotNet::DotNetData result;
  s.v4->_storage = Math::kwVec4f(3.0f, 0.0f, 4.0f, 9.0f);
  for (int i = 0; i < kCalls; ++i) {
    s.normalize4(&call, nullptr, &result);
    benchmark::DoNotOptimize(s.v4->_storage);
  }
}
void peerNormalize() {
  glm::vec4 v(3.0f, 0.0f, 4.0f, 9.0f);
  for (int i = 0; i < kCalls; ++i) {
    benchmark::DoNotOptimize(v);
    v = glm::normalize(v);
    benchmark::DoNotOptimize(v);
  }
}
// The cross native, or one doing nothing, through the frame the interpreter
// builds; its pointer read from the set-up at each call, as the interpreter
// reads a method's.
void nativeCalls(Setup& s, DotNet::DotNetNativeFunction Setup::*native) {
  DotNet::DotNetMethodCall call{};
  call._parameters = s.crossSlots;
  DotNet::DotNetData result;
  // The result's storage, kept at hand as the peer keeps t.
  Math::kwVec3f& t = s.t3->_storage;
  for (int i = 0; i < kCalls; ++i) {
    (s.*native)(&call, nullptr, &result);
    benchmark::DoNotOptimize(t);
  }
}
void nativeCross(Setup& s) { nativeCalls(s, &Setup::cross); }
void nativeEmpty(Setup& s) { nativeCalls(s, &Setup::empty); }
void peerCross() {
  glm::vec3 a(1.0f, 2.0f, 3.0f), b(-4.0f, 0.5f, 2.0f), t;
  for (int i = 0; i < kCalls; ++i) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    t = glm::cross(a, b);
    benchmark::DoNotOptimize(t);
  }
}

void NativeNormalize4(benchmark::State& state) {
  state.SetLabel("peer: GlmNormalizeVec4");
  Setup& s = setup();
  for (auto _ : state) nativeNormalize(s);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
void GlmNormalizeVec4(benchmark::State& state) {
  for (auto _ : state) peerNormalize();
  state.SetItemsProcessed(state.iterations() * kCalls);
}
void NativeCross3(benchmark::State& state) {
  state.SetLabel("peer: GlmCrossVec3");
  Setup& s = setup();
  for (auto _ : state) nativeCross(s);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
void GlmCrossVec3(benchmark::State& state) {
  for (auto _ : state) peerCross();
  state.SetItemsProcessed(state.iterations() * kCalls);
}

BENCHMARK(NativeNormalize4)->Unit(benchmark::kMillisecond);
BENCHMARK(GlmNormalizeVec4)->Unit(benchmark::kMillisecond);
BENCHMARK(NativeCross3)->Unit(benchmark::kMillisecond);
BENCHMARK(GlmCrossVec3)->Unit(benchmark::kMillisecond);

using KwBench::bestOfTurns;

void printSideBySide() {
  Setup& s = setup();
  double ours4 = 0.0;
  double peer4 = 0.0;
  double ours3 = 0.0;
  double peer3 = 0.0;
  bestOfTurns([&] { nativeNormalize(s); }, [] { peerNormalize(); }, ours4, peer4);
  bestOfTurns([&] { nativeCross(s); }, [] { peerCross(); }, ours3, peer3);
  double floor = 0.0;
  double peerAgain = 0.0;
  bestOfTurns([&] { nativeEmpty(s); }, [] { peerCross(); }, floor, peerAgain);
  KwBench::printTurns("\n10^6 Vector4 normalize4Wrapped: native %.2f ms, glm normalize %.2f ms, ratio %.2f (goal: at most 2)\n",
              ours4 * 1e3, peer4 * 1e3, peer4 > 0.0 ? ours4 / peer4 : 0.0);
  KwBench::printTurns("10^6 Vector3 crossWrapped: native %.2f ms, glm cross %.2f ms, ratio %.2f (no goal: see the top)\n",
              ours3 * 1e3, peer3 * 1e3, peer3 > 0.0 ? ours3 / peer3 : 0.0);
  std::printf("10^6 calls of a native doing nothing through the same frame: %.2f ms\n", floor * 1e3);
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
