// The engine's hash table (open addressing, linear probing, load factor 0.5)
// against std::unordered_map and, where the package is there, the abseil
// flat map. Each group runs the same work on the same keys (fixed seed):
//   Insert: N new keys into a table activated with 512 slots (it grows as
//           owners' tables do);
//   Find:   N lookups of held keys in a table of N entries;
//   Erase:  remove one held key and insert it again (table size stays N).
// Integer keys use the integer traits (mixed hash); string keys are interned
// strings for ours (compared by address, hashed with FNV-1a at lookup) and
// std::string for the peers (hashed and compared by text). The standard map
// runs at max_load_factor 0.5 like ours; the flat map keeps its own. The
// like-for-like rows (..._StdRefNames, ..._AbslRefNames) give the peers the
// same interned keys with the same hash (the one the string pool keeps) and
// compare them by address, as ours does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/object/containers/hash_tables.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_pool.h"

#ifdef KW_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#endif

namespace {

using namespace Core;

// malloc behind a registered pool, so that the tables' blocks (and the
// peers' nodes, which come from malloc) pay the same allocator. It knows its
// blocks, so that address look-ups find it.
class MallocPool : public kwMemoryPool {
 public:
  MallocPool() {
    setName("BenchMalloc");
    kwMemoryPool::activate();
    _active = true;
  }
  bool isRangeBased() const override { return false; }
  bool supportsSentinels() const override { return false; }
  bool contains(const void* address) const override {
    auto it = _blocks.upper_bound(const_cast<void*>(address));
    if (it == _blocks.begin()) return false;
    --it;
    return static_cast<const char*>(address) < static_cast<const char*>(it->first) + (it->second ? it->second : 1);
  }
  size_t getAllocationSize(const void* block) const override {
    auto it = _blocks.find(const_cast<void*>(block));
    return it == _blocks.end() ? 0 : it->second;
  }
  void* allocateBlock(size_t size, unsigned alignment) override {
    void* p = nullptr;
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    if (posix_memalign(&p, alignment, size) != 0) return nullptr;
    _blocks[p] = size;
    return p;
  }
  void* reallocateBlock(void* block, size_t size, unsigned alignment) override {
    if (block == nullptr) return allocateBlock(size, alignment);
    auto it = _blocks.find(block);
    if (it == _blocks.end()) return nullptr;
    void* p = allocateBlock(size, alignment);
    if (p == nullptr) return nullptr;
    std::memcpy(p, block, std::min(it->second, size));
    _blocks.erase(it);
    std::free(block);
    return p;
  }
  int freeBlock(void* block) override {
    auto it = _blocks.find(block);
    if (it == _blocks.end()) return 1;
    _blocks.erase(it);
    std::free(block);
    return 0;
  }

 private:
  std::map<void*, size_t> _blocks;
};

kwMemoryPool* defaultPool() {
  static kwMemoryPool* pool = [] {
    kwMemoryContext* context = kwMemoryContext::get();
    if (context == nullptr) {
      context = kwMemoryContext::create();
      context->createInitialPools();
      context->activateFrames();
    }
    return static_cast<kwMemoryPool*>(new MallocPool());
  }();
  return pool;
}

std::vector<int> intKeys(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> keys;
  keys.reserve(n);
  while (keys.size() < n) {
    const int k = static_cast<int>(random());
    if (k != kwHashEmptyInt) keys.push_back(k);
  }
  return keys;
}

std::vector<std::string> textKeys(size_t n, unsigned seed) {
  static const char* const kWords[] = {"Model", "Node", "Light", "Camera", "Mesh", "Skin", "Bone", "Track"};
  std::mt19937 random(seed);
  std::vector<std::string> keys;
  keys.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    keys.push_back(std::string("kw") + kWords[random() % 8] + kWords[random() % 8] + "_" + std::to_string(i));
  }
  return keys;
}

// Interned copies of the texts, in a string pool of their own.
struct Names {
  kwStringPool* strings = nullptr;
  std::vector<kwStringRef> refs;
  explicit Names(const std::vector<std::string>& texts) {
    strings = kwStringPool::create(defaultPool());
    strings->initialize();
    refs.reserve(texts.size());
    for (const std::string& t : texts) refs.emplace_back(t.c_str(), strings);
  }
  ~Names() {
    refs.clear();
    strings->release();
  }
};

// ---- Adapters: one insert / find / erase shape for every table ----

template <class Table>
struct Ours {
  using K = typename Table::KeyType;
  using Traits = typename Table::TraitsType;
  Table table{defaultPool()};
  Ours() { table.activate(512); }
  void insert(const K& k, int v) { table.insert(k, v, Traits::hash(k)); }
  bool find(const K& k) const {
    int v = 0;
    return table.lookup(k, v);
  }
  void erase(const K& k) { table.remove(k, Traits::hash(k)); }
};

template <class Map>
struct Peer {
  Map map;
  Peer() {
    if constexpr (requires { map.max_load_factor(0.5f); }) map.max_load_factor(0.5f);
  }
  template <class K>
  void insert(const K& k, int v) {
    map[k] = v;
  }
  template <class K>
  bool find(const K& k) const {
    return map.find(k) != map.end();
  }
  template <class K>
  void erase(const K& k) {
    map.erase(k);
  }
};

template <class Adapter, class Keys>
void insertKeys(benchmark::State& state, const Keys& keys) {
  for (auto _ : state) {
    Adapter a;
    for (size_t i = 0; i < keys.size(); ++i) a.insert(keys[i], static_cast<int>(i));
    benchmark::DoNotOptimize(&a);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

template <class Adapter, class Keys>
void findKeys(benchmark::State& state, const Keys& keys) {
  Adapter a;
  for (size_t i = 0; i < keys.size(); ++i) a.insert(keys[i], static_cast<int>(i));
  std::mt19937 random(5);
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = random() % keys.size();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.find(keys[order[i]]));
    if (++i == order.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

template <class Adapter, class Keys>
void eraseKeys(benchmark::State& state, const Keys& keys) {
  Adapter a;
  for (size_t i = 0; i < keys.size(); ++i) a.insert(keys[i], static_cast<int>(i));
  size_t i = 0;
  for (auto _ : state) {
    a.erase(keys[i]);
    a.insert(keys[i], 1);
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

const std::vector<int>& ints(size_t n) {
  static std::unordered_map<size_t, std::vector<int>> cache;
  auto& v = cache[n];
  if (v.empty()) v = intKeys(n, 11);
  return v;
}
const std::vector<std::string>& texts(size_t n) {
  static std::unordered_map<size_t, std::vector<std::string>> cache;
  auto& v = cache[n];
  if (v.empty()) v = textKeys(n, 13);
  return v;
}
Names& names(size_t n) {
  static std::unordered_map<size_t, Names*> cache;
  Names*& p = cache[n];
  if (p == nullptr) p = new Names(texts(n));  // kept for the process
  return *p;
}

using OurInts = Ours<kwIntIntHashTable>;
using StdInts = Peer<std::unordered_map<int, int>>;
using OurNames = Ours<kwStringIntHashTable>;
using StdNames = Peer<std::unordered_map<std::string, int>>;

// Interned keys for the peers: our traits' hash and address equality.
struct RefHash {
  size_t operator()(const kwStringRef& key) const { return kwHashTraits<kwStringRef>::hash(key); }
};
struct RefEqual {
  bool operator()(const kwStringRef& a, const kwStringRef& b) const { return kwHashTraits<kwStringRef>::equals(a, b); }
};
using StdRefNames = Peer<std::unordered_map<kwStringRef, int, RefHash, RefEqual>>;

// Our rows name their peers (the standard map, and abseil's where linked).
template <class Adapter>
constexpr bool kIsOurs = false;
template <class Table>
constexpr bool kIsOurs<Ours<Table>> = true;
#ifdef KW_HAVE_ABSL
#define KW_PEERS(Op, Kind) "peer: " #Op "_Std" #Kind "," #Op "_Absl" #Kind
#define KW_NAME_PEERS(Op) "peer: " #Op "_StdNames," #Op "_AbslNames; like for like: " #Op "_StdRefNames," #Op "_AbslRefNames"
#else
#define KW_PEERS(Op, Kind) "peer: " #Op "_Std" #Kind
#define KW_NAME_PEERS(Op) "peer: " #Op "_StdNames; like for like: " #Op "_StdRefNames"
#endif

#define KW_INT_BENCH(Op, Adapter)                                          \
  void Op##_##Adapter(benchmark::State& s) {                               \
    if (kIsOurs<Adapter>) s.SetLabel(KW_PEERS(Op, Ints));                  \
    Op<Adapter>(s, ints(static_cast<size_t>(s.range(0))));                 \
  }                                                                        \
  BENCHMARK(Op##_##Adapter)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
#define KW_NAME_BENCH(Op, Adapter, KEYS)                                   \
  void Op##_##Adapter(benchmark::State& s) {                               \
    if (kIsOurs<Adapter>) s.SetLabel(KW_NAME_PEERS(Op));                   \
    Op<Adapter>(s, KEYS(static_cast<size_t>(s.range(0))));                 \
  }                                                                        \
  BENCHMARK(Op##_##Adapter)->Arg(1 << 10)->Arg(1 << 16);

const std::vector<kwStringRef>& refs(size_t n) { return names(n).refs; }

#ifdef KW_HAVE_ABSL
using AbslInts = Peer<absl::flat_hash_map<int, int>>;
using AbslNames = Peer<absl::flat_hash_map<std::string, int>>;
using AbslRefNames = Peer<absl::flat_hash_map<kwStringRef, int, RefHash, RefEqual>>;
#define KW_ABSL_INT(Op) KW_INT_BENCH(Op, AbslInts)
#define KW_ABSL_NAME(Op) KW_NAME_BENCH(Op, AbslNames, texts) KW_NAME_BENCH(Op, AbslRefNames, refs)
#else
#define KW_ABSL_INT(Op)
#define KW_ABSL_NAME(Op)
#endif

KW_INT_BENCH(insertKeys, OurInts)
KW_INT_BENCH(insertKeys, StdInts)
KW_ABSL_INT(insertKeys)
KW_INT_BENCH(findKeys, OurInts)
KW_INT_BENCH(findKeys, StdInts)
KW_ABSL_INT(findKeys)
KW_INT_BENCH(eraseKeys, OurInts)
KW_INT_BENCH(eraseKeys, StdInts)
KW_ABSL_INT(eraseKeys)

KW_NAME_BENCH(insertKeys, OurNames, refs)
KW_NAME_BENCH(insertKeys, StdNames, texts)
KW_NAME_BENCH(insertKeys, StdRefNames, refs)
KW_ABSL_NAME(insertKeys)
KW_NAME_BENCH(findKeys, OurNames, refs)
KW_NAME_BENCH(findKeys, StdNames, texts)
KW_NAME_BENCH(findKeys, StdRefNames, refs)
KW_ABSL_NAME(findKeys)
KW_NAME_BENCH(eraseKeys, OurNames, refs)
KW_NAME_BENCH(eraseKeys, StdNames, texts)
KW_NAME_BENCH(eraseKeys, StdRefNames, refs)
KW_ABSL_NAME(eraseKeys)

}  // namespace

BENCHMARK_MAIN();
