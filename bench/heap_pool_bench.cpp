// The heap pool through the pool interface (allocateCommon) against the
// system allocator and mimalloc, on the same seeded traces:
//   Churn/<size>  a fixed-size churn over 1024 slots (16, 64, 256 bytes)
//   Mixed         sizes from 16 B to 64 KiB, log-uniform, over 512 slots
// Each run prints ours beside the peers' (HeapPool/..., Malloc/... for glibc's
// allocator, Mimalloc/...).
//
// The .../SecondThread rows run the same traces while a second thread of
// the process is alive (it sleeps): the game always runs several threads,
// and glibc's allocator takes its locks for real once a process has had a
// second thread. A process never goes back to one thread as far as glibc is
// concerned, so these rows come last, after every one-thread row; each names
// the one-thread row it stands beside. The ByTurns/.../SecondThread rows
// run the locked pool and glibc's allocator by turns in one process, so a
// change of the machine's load meets both alike.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "bench/best_of_turns.h"

#include "core/object/meta/object.h"
#include "core/runtime/memory/heap_memory_pool.h"

#if KW_HAVE_MIMALLOC
#include <mimalloc.h>
#endif

namespace {

// The system allocator itself. With mimalloc linked in, malloc and free
// resolve to mimalloc's replacements, and so do __libc_malloc and
// __libc_free (mimalloc defines those names too): look the two up inside
// the C library's own object.
struct SystemAllocator {
  using Malloc = void* (*)(size_t);
  using Free = void (*)(void*);
  SystemAllocator() {
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (libc != nullptr) {
      malloc = reinterpret_cast<Malloc>(dlsym(libc, "malloc"));
      free = reinterpret_cast<Free>(dlsym(libc, "free"));
    }
    if (malloc == nullptr || free == nullptr) {
      std::fprintf(stderr, "heap_pool_bench: the C library's malloc was not found\n");
      std::abort();
    }
  }
  Malloc malloc = nullptr;
  Free free = nullptr;
};

const SystemAllocator& systemAllocator() {
  static const SystemAllocator allocator;
  return allocator;
}

struct Op {
  uint32_t slot;
  uint32_t size;  // 0: free the slot
};

struct Trace {
  std::vector<Op> ops;
  uint32_t slots;
};

// A slot that holds a block is freed, an empty one gets a new block, so the
// live set stays around half the slots.
Trace makeTrace(uint32_t slots, size_t steps, bool mixed, uint32_t fixedSize) {
  Trace t{{}, slots};
  std::mt19937 rng(20240611);
  std::vector<bool> used(slots, false);
  std::uniform_real_distribution<double> logSize(4.0, 16.0);  // 16 B .. 64 KiB
  for (size_t i = 0; i < steps; ++i) {
    const uint32_t slot = rng() % slots;
    uint32_t size = 0;
    if (!used[slot]) size = mixed ? static_cast<uint32_t>(std::exp2(logSize(rng))) : fixedSize;
    used[slot] = !used[slot];
    t.ops.push_back({slot, size});
  }
  for (uint32_t s = 0; s < slots; ++s)
    if (used[s]) t.ops.push_back({s, 0});
  return t;
}

const Trace& churnTrace(uint32_t size) {
  static std::unique_ptr<Trace> traces[3];
  const int i = size == 16 ? 0 : size == 64 ? 1 : 2;
  if (!traces[i]) traces[i] = std::make_unique<Trace>(makeTrace(1024, 1 << 16, false, size));
  return *traces[i];
}

const Trace& mixedTrace() {
  static const Trace trace = makeTrace(512, 1 << 16, true, 0);
  return trace;
}

// One pass of the trace (each pass frees what it allocated).
template <typename Alloc, typename Free>
void replayOnce(const Trace& trace, std::vector<void*>& slots, Alloc& alloc, Free& release) {
  for (const Op& op : trace.ops) {
    if (op.size != 0) {
      slots[op.slot] = alloc(op.size);
      benchmark::DoNotOptimize(slots[op.slot]);
    } else {
      release(slots[op.slot]);
    }
  }
}

template <typename Alloc, typename Free>
void replay(benchmark::State& state, const Trace& trace, Alloc alloc, Free release) {
  std::vector<void*> slots(trace.slots, nullptr);
  for (auto _ : state) replayOnce(trace, slots, alloc, release);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * trace.ops.size()));
}

// One heap pool per benchmark, over a block from the system heap.
struct PoolHolder {
  explicit PoolHolder(size_t bytes, bool locked) : memory(static_cast<char*>(std::aligned_alloc(64, bytes))) {
    pool.setMemory(memory, bytes);
    if (locked) {
      Core::kwSetObjectSystemActive(true);
      pool.setThreadSafe(true);
    }
    pool.activate();
  }
  ~PoolHolder() {
    pool.deactivate();
    std::free(memory);
  }
  char* memory;
  Core::kwHeapMemoryPool pool;
};

void runHeapPool(benchmark::State& state, const Trace& trace, bool locked, const char* peers) {
  state.SetLabel(peers);
  PoolHolder holder(64u << 20, locked);
  Core::kwHeapMemoryPool& pool = holder.pool;
  replay(state, trace, [&](size_t n) { return pool.allocate(n); }, [&](void* p) { pool.free(p); });
}

void runMalloc(benchmark::State& state, const Trace& trace) {
  const SystemAllocator& system = systemAllocator();
  replay(state, trace, [&](size_t n) { return system.malloc(n); }, [&](void* p) { system.free(p); });
}

#if KW_HAVE_MIMALLOC
void runMimalloc(benchmark::State& state, const Trace& trace) {
  replay(state, trace, [](size_t n) { return mi_malloc(n); }, [](void* p) { mi_free(p); });
}
#endif

#if KW_HAVE_MIMALLOC
constexpr const char* kChurnPeers = "peer: Malloc/Churn,Mimalloc/Churn";
constexpr const char* kMixedPeers = "peer: Malloc/Mixed,Mimalloc/Mixed";
#else
constexpr const char* kChurnPeers = "peer: Malloc/Churn";
constexpr const char* kMixedPeers = "peer: Malloc/Mixed";
#endif

void HeapPoolChurn(benchmark::State& s) { runHeapPool(s, churnTrace(static_cast<uint32_t>(s.range(0))), false, kChurnPeers); }
void HeapPoolLockedChurn(benchmark::State& s) { runHeapPool(s, churnTrace(static_cast<uint32_t>(s.range(0))), true, kChurnPeers); }
void MallocChurn(benchmark::State& s) { runMalloc(s, churnTrace(static_cast<uint32_t>(s.range(0)))); }
void HeapPoolMixed(benchmark::State& s) { runHeapPool(s, mixedTrace(), false, kMixedPeers); }
void HeapPoolLockedMixed(benchmark::State& s) { runHeapPool(s, mixedTrace(), true, kMixedPeers); }
void MallocMixed(benchmark::State& s) { runMalloc(s, mixedTrace()); }
#if KW_HAVE_MIMALLOC
void MimallocChurn(benchmark::State& s) { runMimalloc(s, churnTrace(static_cast<uint32_t>(s.range(0)))); }
void MimallocMixed(benchmark::State& s) { runMimalloc(s, mixedTrace()); }
#endif

// A second thread that sleeps until the process ends. Its lock and
// condition are never destroyed: destroying a condition that a thread still
// waits on blocks, and the program would never exit.
void keepASecondThreadAlive() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto* lock = new std::mutex;
    auto* never = new std::condition_variable;
    std::thread([lock, never] {
      std::unique_lock<std::mutex> hold(*lock);
      never->wait(hold, [] { return false; });
    }).detach();
  });
}

void HeapPoolLockedChurnSecondThread(benchmark::State& s) {
  keepASecondThreadAlive();
  s.SetLabel("peer: Malloc/Churn/SecondThread; one thread: HeapPoolLocked/Churn");
  PoolHolder holder(64u << 20, true);
  Core::kwHeapMemoryPool& pool = holder.pool;
  replay(s, churnTrace(static_cast<uint32_t>(s.range(0))), [&](size_t n) { return pool.allocate(n); },
         [&](void* p) { pool.free(p); });
}
void MallocChurnSecondThread(benchmark::State& s) {
  keepASecondThreadAlive();
  runMalloc(s, churnTrace(static_cast<uint32_t>(s.range(0))));
}
void HeapPoolLockedMixedSecondThread(benchmark::State& s) {
  keepASecondThreadAlive();
  s.SetLabel("peer: Malloc/Mixed/SecondThread; one thread: HeapPoolLocked/Mixed");
  PoolHolder holder(64u << 20, true);
  Core::kwHeapMemoryPool& pool = holder.pool;
  replay(s, mixedTrace(), [&](size_t n) { return pool.allocate(n); }, [&](void* p) { pool.free(p); });
}
void MallocMixedSecondThread(benchmark::State& s) {
  keepASecondThreadAlive();
  runMalloc(s, mixedTrace());
}

// The locked heap pool and glibc's allocator with the second thread alive,
// by turns in one process: each turn one pass of the trace, as one
// iteration of the HeapPoolLocked/.../SecondThread and Malloc/.../SecondThread
// rows, timed in the thread's processor time; each iteration the best of
// nine turns a side, the counters the best over the iterations ("ours_us",
// "peer_us") and their ratio.
void lockedAgainstMallocByTurns(benchmark::State& s, const Trace& trace) {
  keepASecondThreadAlive();
  PoolHolder holder(64u << 20, true);
  Core::kwHeapMemoryPool& pool = holder.pool;
  const SystemAllocator& system = systemAllocator();
  auto poolAlloc = [&](size_t n) { return pool.allocate(n); };
  auto poolFree = [&](void* p) { pool.free(p); };
  auto systemAlloc = [&](size_t n) { return system.malloc(n); };
  auto systemFree = [&](void* p) { system.free(p); };
  std::vector<void*> ourSlots(trace.slots, nullptr);
  std::vector<void*> peerSlots(trace.slots, nullptr);
  double oursBest = 1e30;
  double peerBest = 1e30;
  for (auto _ : s) {
    double ours = 0.0;
    double peer = 0.0;
    KwBench::bestOfTurns([&] { replayOnce(trace, ourSlots, poolAlloc, poolFree); },
                         [&] { replayOnce(trace, peerSlots, systemAlloc, systemFree); }, ours, peer);
    if (ours < oursBest) oursBest = ours;
    if (peer < peerBest) peerBest = peer;
  }
  s.counters["ours_us"] = oursBest * 1e6;
  s.counters["peer_us"] = peerBest * 1e6;
  s.counters["ratio"] = peerBest > 0.0 ? oursBest / peerBest : 0.0;
}
void ChurnSecondThreadByTurns(benchmark::State& s) {
  s.SetLabel("HeapPoolLocked/Churn/SecondThread by Malloc/Churn/SecondThread");
  lockedAgainstMallocByTurns(s, churnTrace(static_cast<uint32_t>(s.range(0))));
}
void MixedSecondThreadByTurns(benchmark::State& s) {
  s.SetLabel("HeapPoolLocked/Mixed/SecondThread by Malloc/Mixed/SecondThread");
  lockedAgainstMallocByTurns(s, mixedTrace());
}

}  // namespace

// Registered size by size, ours first, so each figure sits beside its peers.
static const int registered = [] {
  for (int size : {16, 64, 256}) {
    benchmark::RegisterBenchmark("HeapPool/Churn", HeapPoolChurn)->Arg(size);
    benchmark::RegisterBenchmark("HeapPoolLocked/Churn", HeapPoolLockedChurn)->Arg(size);
    benchmark::RegisterBenchmark("Malloc/Churn", MallocChurn)->Arg(size);
#if KW_HAVE_MIMALLOC
    benchmark::RegisterBenchmark("Mimalloc/Churn", MimallocChurn)->Arg(size);
#endif
  }
  benchmark::RegisterBenchmark("HeapPool/Mixed", HeapPoolMixed);
  benchmark::RegisterBenchmark("HeapPoolLocked/Mixed", HeapPoolLockedMixed);
  benchmark::RegisterBenchmark("Malloc/Mixed", MallocMixed);
#if KW_HAVE_MIMALLOC
  benchmark::RegisterBenchmark("Mimalloc/Mixed", MimallocMixed);
#endif
  for (int size : {16, 64, 256}) {
    benchmark::RegisterBenchmark("HeapPoolLocked/Churn/SecondThread", HeapPoolLockedChurnSecondThread)->Arg(size);
    benchmark::RegisterBenchmark("Malloc/Churn/SecondThread", MallocChurnSecondThread)->Arg(size);
  }
  benchmark::RegisterBenchmark("HeapPoolLocked/Mixed/SecondThread", HeapPoolLockedMixedSecondThread);
  benchmark::RegisterBenchmark("Malloc/Mixed/SecondThread", MallocMixedSecondThread);
  for (int size : {16, 64, 256}) {
    benchmark::RegisterBenchmark("ByTurns/Churn/SecondThread", ChurnSecondThreadByTurns)->Arg(size)->Iterations(10);
  }
  benchmark::RegisterBenchmark("ByTurns/Mixed/SecondThread", MixedSecondThreadByTurns)->Iterations(10);
  return 0;
}();

BENCHMARK_MAIN();
