// Interning game-like names: the string pool against std::unordered_set of
// std::string (the usual way to keep unique names). Each pair of benchmarks
// does the same work:
//   Hit:  look up a name that is already held (pool: intern + release of a
//         second reference; peer: find);
//   Miss: add a name that is not held and drop it again (pool: intern +
//         release of the only reference; peer: insert + erase);
//   Hash: FNV-1a over the names against std::hash<std::string_view>.
// Names are generated from a fixed seed so runs compare.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/string_pool.h"

namespace {

using namespace Core;

// malloc with a size header: enough of a memory pool for the string pool.
class MallocPool : public kwMemoryPool {
 public:
  MallocPool() {
    kwMemoryPool::activate();
    _active = true;
  }
  ~MallocPool() override { _active = false; }
  bool isRangeBased() const override { return false; }
  size_t getAllocationSize(const void* block) const override { return static_cast<const size_t*>(block)[-2]; }
  void* allocateBlock(size_t size, unsigned) override {
    auto* raw = static_cast<size_t*>(std::malloc(size + 16));
    if (raw == nullptr) return nullptr;
    raw[0] = size;
    return raw + 2;
  }
  void* reallocateBlock(void* block, size_t size, unsigned alignment) override {
    if (block == nullptr) return allocateBlock(size, alignment);
    auto* raw = static_cast<size_t*>(std::realloc(static_cast<size_t*>(block) - 2, size + 16));
    if (raw == nullptr) return nullptr;
    raw[0] = size;
    return raw + 2;
  }
  int freeBlock(void* block) override {
    std::free(static_cast<size_t*>(block) - 2);
    return 0;
  }
};

std::vector<std::string> makeNames(size_t count, unsigned seed) {
  static const char* const kNamespaces[] = {"Sg::", "Gfx::", "Core::", "Anim::", "Audio::", ""};
  static const char* const kWords[] = {"Model", "Node", "Light", "Camera", "Mesh", "Skin", "Bone", "Track",
                                       "Clip", "Voice", "Shader", "Texture", "Actor", "Level", "Path", "Group"};
  static const char* const kFields[] = {"_position", "_rotation", "_scale", "_name", "_parent", "_children",
                                        "_visible", "_bounds"};
  static const char* const kFolders[] = {"Global", "Characters", "Props", "Effects", "Menus", "Sounds"};
  std::mt19937 random(seed);
  std::vector<std::string> names;
  names.reserve(count);
  while (names.size() < count) {
    const unsigned kind = random() % 3;
    std::string name;
    if (kind == 0) {
      name = std::string(kNamespaces[random() % 6]) + "kw" + kWords[random() % 16] + kWords[random() % 16];
    } else if (kind == 1) {
      name = std::string(kFields[random() % 8]) + std::to_string(random() % 64);
    } else {
      name = std::string("levels:/") + kFolders[random() % 6] + "/" + kWords[random() % 16] +
             std::to_string(random() % 1000) + ".kwz";
    }
    names.push_back(std::move(name));
  }
  return names;
}

constexpr size_t kNameCount = 8192;
const std::vector<std::string>& heldNames() {
  static const std::vector<std::string> names = makeNames(kNameCount, 17);
  return names;
}
const std::vector<std::string>& missingNames() {
  // Another seed plus a suffix no held name has: every one misses.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = makeNames(kNameCount, 99);
    for (std::string& s : n) s += "#";
    return n;
  }();
  return names;
}

void internHit(benchmark::State& state) {
  state.SetLabel("peer: Hit/unordered_set");
  MallocPool memory;
  kwStringPool pool(&memory);
  pool.setSizes(kwStringPool::kDefaultBlockSize, static_cast<unsigned>(state.range(0)));
  pool.initialize();
  for (const std::string& n : heldNames()) pool.intern(n.c_str());
  const auto& names = heldNames();
  size_t i = 0;
  for (auto _ : state) {
    const char* text = pool.intern(names[i].c_str());
    benchmark::DoNotOptimize(text);
    pool.release(kwStringPool::entryOf(text), nullptr);
    i = (i + 1) % names.size();
  }
  state.SetItemsProcessed(state.iterations());
  pool.userRelease();
}

void internMiss(benchmark::State& state) {
  state.SetLabel("peer: Miss/unordered_set");
  MallocPool memory;
  kwStringPool pool(&memory);
  pool.setSizes(kwStringPool::kDefaultBlockSize, static_cast<unsigned>(state.range(0)));
  pool.initialize();
  for (const std::string& n : heldNames()) pool.intern(n.c_str());
  const auto& names = missingNames();
  size_t i = 0;
  for (auto _ : state) {
    const char* text = pool.intern(names[i].c_str());
    benchmark::DoNotOptimize(text);
    pool.release(kwStringPool::entryOf(text), nullptr);
    i = (i + 1) % names.size();
  }
  state.SetItemsProcessed(state.iterations());
  pool.userRelease();
}

void peerHit(benchmark::State& state) {
  std::unordered_set<std::string> set(heldNames().begin(), heldNames().end());
  const auto& names = heldNames();
  size_t i = 0;
  for (auto _ : state) {
    // The peer's callers hold C texts too: building the key is part of the lookup.
    auto it = set.find(std::string(names[i].c_str()));
    benchmark::DoNotOptimize(it);
    i = (i + 1) % names.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void peerMiss(benchmark::State& state) {
  std::unordered_set<std::string> set(heldNames().begin(), heldNames().end());
  const auto& names = missingNames();
  size_t i = 0;
  for (auto _ : state) {
    auto result = set.insert(std::string(names[i].c_str()));
    benchmark::DoNotOptimize(result);
    set.erase(result.first);
    i = (i + 1) % names.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void hashFnv(benchmark::State& state) {
  state.SetLabel("peer: Hash/std_hash");
  const auto& names = heldNames();
  size_t bytes = 0;
  for (const std::string& n : names) bytes += n.size();
  for (auto _ : state) {
    uint32_t h = 0;
    for (const std::string& n : names) h ^= kwHashString(n.c_str(), kwFnvOffsetBasis);
    benchmark::DoNotOptimize(h);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void hashPeer(benchmark::State& state) {
  const auto& names = heldNames();
  size_t bytes = 0;
  for (const std::string& n : names) bytes += n.size();
  for (auto _ : state) {
    size_t h = 0;
    for (const std::string& n : names) h ^= std::hash<std::string_view>()(std::string_view(n.c_str(), std::strlen(n.c_str())));
    benchmark::DoNotOptimize(h);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

}  // namespace

// Bucket counts: the engine's default 1024 (8 names per chain here) and one
// bucket per name.
BENCHMARK(internHit)->Name("Hit/kwStringPool")->Arg(1024)->Arg(8192);
BENCHMARK(peerHit)->Name("Hit/unordered_set");
BENCHMARK(internMiss)->Name("Miss/kwStringPool")->Arg(1024)->Arg(8192);
BENCHMARK(peerMiss)->Name("Miss/unordered_set");
BENCHMARK(hashFnv)->Name("Hash/kwHashString");
BENCHMARK(hashPeer)->Name("Hash/std_hash");

BENCHMARK_MAIN();
