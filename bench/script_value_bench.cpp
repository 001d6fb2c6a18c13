// Script value slots (32 bytes) against their peers on the same work:
//   numbers:       ours (DotNetData assignment of I4 values) beside a raw
//                  32-byte struct copy;
//   owned strings: ours (assignment of owned interned strings, one reference
//                  taken and one dropped per assignment) beside a
//                  std::shared_ptr copy assignment (one increment, one
//                  decrement);
//   owned objects: ours (assignment of counted engine objects) beside the
//                  same std::shared_ptr copy.
// Each assignment replaces a different value (the destinations alternate
// between two sources), so every owned assignment adds one reference and
// drops one. The CopyRelease rows construct a copy and destroy it.
// Goals: numbers within 1.5x of the raw copy, owned values within 1.2x of
// the shared_ptr copy.
//
// The engine always counts atomically, and so does std::shared_ptr once a
// process has started a thread (before that, the standard library counts
// with plain increments): the benchmark starts and joins one thread first,
// so that the peer does the same atomic work as ours, as it would in the
// engine's threaded process.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/text/string_ref.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/runtime_registration.h"

namespace {

using DotNet::DotNetData;

constexpr int kSlots = 64;

// A plain reflected object for the counted values.
class BenchObject : public Core::kwObject {
  KW_CLASS(BenchObject, Core::kwObject, KW_NO_FIELDS)
  BenchObject() = default;
};

}  // namespace

KW_REGISTER_CLASS(BenchObject, KW_NO_FIELDS)

namespace {

// malloc behind a registered pool that stands for every pool id.
class MallocPool : public Core::kwMemoryPool {
 public:
  MallocPool() {
    setName("BenchMalloc");
    Core::kwMemoryPool::activate();
    _active = true;
  }
  bool isRangeBased() const override { return false; }
  bool supportsSentinels() const override { return false; }
  void* allocateBlock(size_t size, unsigned alignment) override {
    void* p = nullptr;
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
  }
  void* reallocateBlock(void* block, size_t size, unsigned alignment) override {
    void* p = allocateBlock(size, alignment);
    if (p != nullptr && block != nullptr) {
      std::memcpy(p, block, size);
      std::free(block);
    }
    return p;
  }
  int freeBlock(void* block) override {
    std::free(block);
    return 0;
  }
};

// The memory context, the default string pool and the runtime's classes.
struct Environment {
  Environment() {
    std::thread([] {}).join();
    Core::kwMemoryContext* context = Core::kwMemoryContext::get();
    if (context == nullptr) {
      context = Core::kwMemoryContext::create();
      context->createInitialPools();
      context->activateFrames();
    }
    pool = new MallocPool();
    if (Core::kwStringPool::getExistingDefaultPool() == nullptr) {
      strings = Core::kwStringPool::create(pool);
      strings->initialize();
      Core::kwStringPool::setDefaultPool(strings);
    }
    Core::kwMetaRegistry::init();
    DotNet::registerRuntimeTypes();
    BenchObject::getClassMetaSafe();
  }
  MallocPool* pool = nullptr;
  Core::kwStringPool* strings = nullptr;
};

Environment& environment() {
  static Environment* e = new Environment();
  return *e;
}

struct Raw32 {
  uint64_t words[4];
};

void RawCopy(benchmark::State& state) {
  environment();
  alignas(64) Raw32 a[kSlots], b[kSlots], out[kSlots];
  for (int i = 0; i < kSlots; ++i) {
    a[i] = Raw32{{static_cast<uint64_t>(i), 0x4000000Bu, 0, 0}};
    b[i] = Raw32{{static_cast<uint64_t>(kSlots + i), 0x4000000Bu, 0, 0}};
    out[i] = a[i];
  }
  bool flip = false;
  for (auto _ : state) {
    const Raw32* source = flip ? a : b;
    for (int i = 0; i < kSlots; ++i) std::memcpy(&out[i], &source[i], sizeof(Raw32));
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}

// Ours over the same number of slots; make fills the two sources.
template <class Make>
void AssignValues(benchmark::State& state, Make make) {
  environment();
  alignas(64) DotNetData a[kSlots], b[kSlots], out[kSlots];
  // Every source value is distinct; the first sources are made before the
  // second ones, on both sides (so one assignment's two counts do not share
  // a cache line).
  for (int i = 0; i < kSlots; ++i) make(a[i], i);
  for (int i = 0; i < kSlots; ++i) make(b[i], kSlots + i);
  for (int i = 0; i < kSlots; ++i) out[i] = a[i];
  bool flip = false;
  for (auto _ : state) {
    const DotNetData* source = flip ? a : b;
    for (int i = 0; i < kSlots; ++i) out[i] = source[i];
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}

template <class Make>
void CopyReleaseValues(benchmark::State& state, Make make) {
  environment();
  alignas(64) DotNetData a[kSlots];
  for (int i = 0; i < kSlots; ++i) make(a[i], i);
  for (auto _ : state) {
    for (int i = 0; i < kSlots; ++i) {
      DotNetData copy(a[i]);
      benchmark::DoNotOptimize(copy);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}

void makeNumber(DotNetData& v, int i) { v.setInt(i); }
void makeString(DotNetData& v, int i) {
  char text[32];
  std::snprintf(text, sizeof(text), "bench text %d", i);
  v.setString(text);
}
BenchObject* benchObject(int i) {
  static BenchObject* objects[2 * kSlots] = {};
  if (objects[i] == nullptr) objects[i] = BenchObject::instantiateFromPool(environment().pool);
  return objects[i];
}
void makeObject(DotNetData& v, int i) { v.setObject(benchObject(i), true); }

void NumberAssign(benchmark::State& state) { AssignValues(state, &makeNumber); }
void StringAssign(benchmark::State& state) { AssignValues(state, &makeString); }
void ObjectAssign(benchmark::State& state) { AssignValues(state, &makeObject); }
void NumberCopyRelease(benchmark::State& state) { CopyReleaseValues(state, &makeNumber); }
void StringCopyRelease(benchmark::State& state) { CopyReleaseValues(state, &makeString); }
void ObjectCopyRelease(benchmark::State& state) { CopyReleaseValues(state, &makeObject); }

void SharedPtrAssign(benchmark::State& state) {
  environment();
  std::shared_ptr<int> a[kSlots], b[kSlots], out[kSlots];
  for (int i = 0; i < kSlots; ++i) a[i] = std::make_shared<int>(i);
  for (int i = 0; i < kSlots; ++i) b[i] = std::make_shared<int>(kSlots + i);
  for (int i = 0; i < kSlots; ++i) out[i] = a[i];
  bool flip = false;
  for (auto _ : state) {
    const std::shared_ptr<int>* source = flip ? a : b;
    for (int i = 0; i < kSlots; ++i) out[i] = source[i];
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}

void SharedPtrCopyRelease(benchmark::State& state) {
  environment();
  std::shared_ptr<int> a[kSlots];
  for (int i = 0; i < kSlots; ++i) a[i] = std::make_shared<int>(i);
  for (auto _ : state) {
    for (int i = 0; i < kSlots; ++i) {
      std::shared_ptr<int> copy(a[i]);
      benchmark::DoNotOptimize(copy);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}

}  // namespace

// Peer rows first, then ours, group by group.
BENCHMARK(RawCopy)->Name("Number/Assign/Peer_Raw32ByteCopy");
BENCHMARK(NumberAssign)->Name("Number/Assign/Ours");
BENCHMARK(NumberCopyRelease)->Name("Number/CopyRelease/Ours");
BENCHMARK(SharedPtrAssign)->Name("Owned/Assign/Peer_SharedPtr");
BENCHMARK(StringAssign)->Name("Owned/Assign/Ours_String");
BENCHMARK(ObjectAssign)->Name("Owned/Assign/Ours_Object");
BENCHMARK(SharedPtrCopyRelease)->Name("Owned/CopyRelease/Peer_SharedPtr");
BENCHMARK(StringCopyRelease)->Name("Owned/CopyRelease/Ours_String");
BENCHMARK(ObjectCopyRelease)->Name("Owned/CopyRelease/Ours_Object");

BENCHMARK_MAIN();
