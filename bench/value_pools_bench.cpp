// Script value temporaries: 10^6 Vector3 values taken from the value pool
// and dropped (the pool recycles them), against glibc malloc and free with
// the same object constructed in the block and destroyed; beside them the
// pool when it is full and all but a few of its values are held, so every
// request searches for the one that was let go.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bench/best_of_turns.h"
#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "script/values/dotnet_pools.h"

namespace {

constexpr int kValues = 1000000;

struct Setup {
  Setup() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    pools = DotNetPools::getInstance();
    Vector3::getClassMetaSafe();
  }
  DotNetPools* pools = nullptr;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void takeAndDrop(DotNetPools* pools) {
  for (int i = 0; i < kValues; ++i) {
    Vector3* v = pools->allocateVector3();
    v->_storage = Math::kwVec3f(static_cast<float>(i), 1.0f, 2.0f);
    benchmark::DoNotOptimize(v);
    v->release();
  }
}

// The same object made in a malloc block as the pool makes its elements,
// released (which destroys it and leaves the block) and freed.
void mallocAndFree() {
  Core::kwMetaObject* meta = Vector3::getClassMetaSafe();
  for (int i = 0; i < kValues; ++i) {
    void* block = std::aligned_alloc(16, (sizeof(Vector3) + 15) & ~size_t{15});
    meta->constructInPlace(static_cast<unsigned char*>(block), nullptr);
    auto* v = static_cast<Vector3*>(block);
    v->_storage = Math::kwVec3f(static_cast<float>(i), 1.0f, 2.0f);
    benchmark::DoNotOptimize(v);
    v->release();
    std::free(block);
  }
}

// The pool full, with all but the last few values held.
struct HeldPool {
  explicit HeldPool(DotNetPools* p) : pools(p) {
    Vector3Pool* pool = pools->_vector3Pool;
    while (pool->getAllocatedCount() < pool->_capacity) held.push_back(pools->allocateVector3());
    for (int i = 0; i < 8 && !held.empty(); ++i) {
      held.back()->release();
      held.pop_back();
    }
  }
  ~HeldPool() {
    for (Vector3* v : held) v->release();
  }
  DotNetPools* pools;
  std::vector<Vector3*> held;
};

void PoolTakeAndDrop(benchmark::State& state) {
  state.SetLabel("peer: MallocConstructFree");
  DotNetPools* pools = setup().pools;
  for (auto _ : state) takeAndDrop(pools);
  state.SetItemsProcessed(state.iterations() * kValues);
}

void MallocConstructFree(benchmark::State& state) {
  setup();
  for (auto _ : state) mallocAndFree();
  state.SetItemsProcessed(state.iterations() * kValues);
}

void PoolFullMostlyHeld(benchmark::State& state) {
  HeldPool held(setup().pools);
  for (auto _ : state) takeAndDrop(held.pools);
  state.SetItemsProcessed(state.iterations() * kValues);
}

BENCHMARK(PoolTakeAndDrop)->Unit(benchmark::kMillisecond);
BENCHMARK(MallocConstructFree)->Unit(benchmark::kMillisecond);
BENCHMARK(PoolFullMostlyHeld)->Unit(benchmark::kMillisecond);

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class F>
double best(F f) {
  double result = 1e30;
  for (int run = 0; run < 5; ++run) {
    const double start = threadSeconds();
    f();
    const double took = threadSeconds() - start;
    if (took < result) result = took;
  }
  return result;
}

void printSideBySide() {
  DotNetPools* pools = setup().pools;
  const double pool = best([&] { takeAndDrop(pools); });
  const double peer = best([] { mallocAndFree(); });
  double held = 0.0;
  {
    HeldPool full(pools);
    held = best([&] { takeAndDrop(pools); });
  }
  KwBench::printTurns("\n10^6 Vector3 temporaries: pool %.2f ms, malloc/construct/free %.2f ms, ratio %.2f (goal: at most 1.0); "
              "full pool, all but 8 held: %.2f ms\n",
              pool * 1e3, peer * 1e3, peer > 0.0 ? pool / peer : 0.0, held * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printSideBySide();
  benchmark::Shutdown();
  Core::kwCoreShutdown();
  return 0;
}
