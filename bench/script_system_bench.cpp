// The script System library's dictionary and texts beside their peers, each
// pair doing the same work on the same keys and values.
//
// Dictionary_2 through its natives (the calls a script makes: Add, get_Item
// on held and absent keys, Remove then Add again) against std::unordered_map
// (max_load_factor 0.5 like ours) and, where the package is there, the
// abseil flat map, on int keys and on string keys (script strings for ours,
// std::string for the peers), N = 1024 live pairs; hits look the keys up
// in a shuffled order. The "table" rows look up through the table itself,
// without the native call, to show what each part costs; the "floor" rows
// give the least each part can cost: the same call to a native that only
// writes its result, and the walk of the same key block without tags or
// checks.
//
// After the rows, int-key hits and misses of ours and std::unordered_map
// again, the two sides by turns in this process (bench/best_of_turns.h).
//
// Texts: String.Format with one integer, String.Concat of two strings and
// Int32.ToString through their natives against snprintf into a stack buffer
// plus one intern of the result.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/best_of_turns.h"
#include "core/io/core_storage_services.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/string_ref.h"
#include "script/system/script_dictionary.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_registration.h"

#ifdef KW_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#endif

namespace {

using DotNet::DotNetData;

constexpr int kPairs = 1024;

struct Environment {
  Environment() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    DotNet::registerRuntimeTypes();
    DotNet::registerRuntimeEnums();
  }
};

Environment& environment() {
  static Environment* e = new Environment();
  return *e;
}

DotNet::DotNetNativeFunction native(const char* className, const char* name) {
  Core::kwMetaObject* meta = Core::kwFindMetaObject(className);
  Core::kwMetaFunction* function = meta != nullptr ? meta->getMetaFunction(name) : nullptr;
  return function != nullptr ? reinterpret_cast<DotNet::DotNetNativeFunction>(function->_functionPointer.words[0])
                             : nullptr;
}

// Calls a native with the given parameter slots.
struct Caller {
  explicit Caller(DotNet::DotNetNativeFunction f) : function(f) {}
  DotNet::DotNetNativeFunction function;
  DotNet::DotNetMethodCall call{};
  DotNetData result;
  int operator()(DotNetData* parameters) {
    call._parameters = parameters;
    return function(&call, nullptr, &result);
  }
};

// A dictionary object as a script makes one (the class is abstract for
// scripts, which instantiate their closed types of it).
DotNetData makeDictionary() {
  Core::kwMetaObject* meta = DotNet::Dictionary_2::getClassMetaSafe();
  const uint16_t properties = meta->_properties;
  meta->_properties &= static_cast<uint16_t>(~Core::kwMetaAbstract);
  DotNetData holder;
  holder.createInstance(meta);
  meta->_properties = properties;
  return holder;
}

std::vector<int> intKeys(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<int> keys;
  for (int i = 0; i < count; ++i) keys.push_back(static_cast<int>(random() & 0x7FFFFFFF));
  return keys;
}

std::vector<std::string> textKeys(const std::vector<int>& numbers) {
  std::vector<std::string> keys;
  for (int n : numbers) keys.push_back("key" + std::to_string(n));
  return keys;
}

// ---- Dictionary_2 ----

// The argument slots stay in place as a caller's stack does: each call
// stores its key (and value) into them.
struct OurDictionary {
  DotNetData self = makeDictionary();
  DotNetData slots[3] = {self, DotNetData(), DotNetData()};
  Caller add{native("Dictionary_2", "Add_Internal")};
  Caller get{native("Dictionary_2", "get_Item_Internal")};
  Caller remove{native("Dictionary_2", "Remove_Internal")};
  void insert(const DotNetData& key, int value) {
    slots[1] = key;
    slots[2].setInt(value);
    add(slots);
  }
  int lookup(const DotNetData& key) {
    slots[1] = key;
    get(slots);
    return get.result.getInt();
  }
  void erase(const DotNetData& key) {
    slots[1] = key;
    remove(slots);
  }
};

std::vector<DotNetData> intValues(const std::vector<int>& keys) {
  std::vector<DotNetData> out(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) out[i].setInt(keys[i]);
  return out;
}

std::vector<DotNetData> textValues(const std::vector<std::string>& keys) {
  std::vector<DotNetData> out(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) out[i].setString(keys[i].c_str());
  return out;
}

template <class Key>
std::vector<DotNetData> ourKeys(const std::vector<Key>& keys) {
  if constexpr (std::is_same_v<Key, int>) {
    return intValues(keys);
  } else {
    return textValues(keys);
  }
}

template <class Key>
std::vector<Key> keysOf(uint32_t seed) {
  if constexpr (std::is_same_v<Key, int>) {
    return intKeys(kPairs, seed);
  } else {
    return textKeys(intKeys(kPairs, seed));
  }
}

// The keys in another order: lookups do not walk the peers' nodes in the
// order they were allocated.
template <class T>
std::vector<T> shuffled(std::vector<T> items) {
  std::mt19937 random(7);
  std::shuffle(items.begin(), items.end(), random);
  return items;
}

template <class Key>
void OursInsert(benchmark::State& state) {
  environment();
  const std::vector<DotNetData> keys = ourKeys(keysOf<Key>(1));
  for (auto _ : state) {
    OurDictionary d;
    for (const DotNetData& key : keys) d.insert(key, 1);
    benchmark::DoNotOptimize(d.self.getPayload());
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

template <class Key>
void OursHit(benchmark::State& state) {
  environment();
  const std::vector<DotNetData> keys = ourKeys(keysOf<Key>(1));
  OurDictionary d;
  for (const DotNetData& key : keys) d.insert(key, 1);
  const std::vector<DotNetData> order = shuffled(keys);
  for (auto _ : state) {
    int sum = 0;
    for (const DotNetData& key : order) sum += d.lookup(key);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
  // The mean distance of a held key from its home slot.
  auto* table = static_cast<DotNet::Dictionary_2*>(d.self.getObject());
  const int capacity = table->getCapacity();
  double distance = 0;
  for (const DotNetData& key : keys) {
    int slot = 0;
    table->findKey(key, &slot);
    const int home = static_cast<int>(DotNet::DotNetHashTraits::hash(key) % static_cast<unsigned>(capacity));
    distance += (slot - home + capacity) % capacity;
  }
  state.counters["probe"] = distance / kPairs;
  state.counters["capacity"] = capacity;
}

// The table alone, without the native call: what the call path adds.
template <class Key>
void TableHit(benchmark::State& state) {
  environment();
  const std::vector<DotNetData> keys = ourKeys(keysOf<Key>(1));
  OurDictionary d;
  for (const DotNetData& key : keys) d.insert(key, 1);
  const std::vector<DotNetData> order = shuffled(keys);
  auto* table = static_cast<DotNet::Dictionary_2*>(d.self.getObject());
  for (auto _ : state) {
    int sum = 0;
    for (const DotNetData& key : order) {
      int slot = 0;
      if (table->findKey(key, &slot)) sum += table->getValues()[slot].getInt();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

// The floor of a native lookup: the same Caller call through the same
// slots (the key stored into slot 1 first) to a native that only writes an
// int result. What any get_Item costs before it looks at the table.
int emptyNative(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNetData* result) {
  result->setInt(1);
  return DotNet::kDotNetExitReturnValue;
}

void CallFloor(benchmark::State& state) {
  environment();
  const std::vector<DotNetData> keys = ourKeys(keysOf<int>(1));
  const std::vector<DotNetData> order = shuffled(keys);
  DotNet::DotNetNativeFunction function = &emptyNative;
  benchmark::DoNotOptimize(function);  // called through the pointer, as a looked-up native is
  OurDictionary d;
  Caller empty{function};
  for (auto _ : state) {
    int sum = 0;
    for (const DotNetData& key : order) {
      d.slots[1] = key;
      empty(d.slots);
      sum += empty.result.getInt();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

// The floor of the table: the same key and value blocks walked with the
// table's hash and home slot, keys compared by type pair and payload,
// without the probe tags and without any check the natives make.
void TableFloor(benchmark::State& state) {
  environment();
  const std::vector<DotNetData> keys = ourKeys(keysOf<int>(1));
  OurDictionary d;
  for (const DotNetData& key : keys) d.insert(key, 1);
  const std::vector<DotNetData> order = shuffled(keys);
  auto* table = static_cast<DotNet::Dictionary_2*>(d.self.getObject());
  const DotNetData* held = table->getKeys();
  const DotNetData* values = table->getValues();
  const unsigned mask = static_cast<unsigned>(table->getCapacity()) - 1;
  for (auto _ : state) {
    int sum = 0;
    for (const DotNetData& key : order) {
      unsigned slot = Core::kwHashUInt32(key.getWord()) & mask;
      while (!(held[slot]._data == key._data && held[slot]._type == key._type)) {
        if (DotNet::DotNetHashTraits::isEmpty(held[slot])) break;
        slot = (slot + 1) & mask;
      }
      sum += static_cast<int>(values[slot].getWord());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

template <class Key>
void OursMiss(benchmark::State& state) {
  environment();
  const std::vector<DotNetData> keys = ourKeys(keysOf<Key>(1));
  const std::vector<DotNetData> absent = ourKeys(keysOf<Key>(2));
  OurDictionary d;
  for (const DotNetData& key : keys) d.insert(key, 1);
  for (auto _ : state) {
    int sum = 0;
    for (const DotNetData& key : absent) sum += d.lookup(key);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

template <class Key>
void OursRemove(benchmark::State& state) {
  environment();
  const std::vector<DotNetData> keys = ourKeys(keysOf<Key>(1));
  OurDictionary d;
  for (const DotNetData& key : keys) d.insert(key, 1);
  for (auto _ : state) {
    for (const DotNetData& key : keys) {
      d.erase(key);
      d.insert(key, 1);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

template <class Map, class Key>
void PeerInsert(benchmark::State& state) {
  const std::vector<Key> keys = keysOf<Key>(1);
  for (auto _ : state) {
    Map m;
    if constexpr (std::is_same_v<Map, std::unordered_map<Key, int>>) m.max_load_factor(0.5f);
    for (const Key& key : keys) m[key] = 1;
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

template <class Map, class Key>
Map filled(const std::vector<Key>& keys) {
  Map m;
  if constexpr (std::is_same_v<Map, std::unordered_map<Key, int>>) m.max_load_factor(0.5f);
  for (const Key& key : keys) m[key] = 1;
  return m;
}

template <class Map, class Key>
void PeerHit(benchmark::State& state) {
  const std::vector<Key> keys = keysOf<Key>(1);
  Map m = filled<Map>(keys);
  const std::vector<Key> order = shuffled(keys);
  for (auto _ : state) {
    int sum = 0;
    for (const Key& key : order) {
      auto it = m.find(key);
      sum += it != m.end() ? it->second : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

template <class Map, class Key>
void PeerMiss(benchmark::State& state) {
  const std::vector<Key> keys = keysOf<Key>(1);
  const std::vector<Key> absent = keysOf<Key>(2);
  Map m = filled<Map>(keys);
  for (auto _ : state) {
    int sum = 0;
    for (const Key& key : absent) {
      auto it = m.find(key);
      sum += it != m.end() ? it->second : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

template <class Map, class Key>
void PeerRemove(benchmark::State& state) {
  const std::vector<Key> keys = keysOf<Key>(1);
  Map m = filled<Map>(keys);
  for (auto _ : state) {
    for (const Key& key : keys) {
      m.erase(key);
      m[key] = 1;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

#define KW_DICTIONARY_BENCHES(Key, Label)                                                        \
  BENCHMARK(OursInsert<Key>)->Name("Dictionary/" Label "/Insert/ours");                         \
  BENCHMARK(PeerInsert<std::unordered_map<Key, int>, Key>)->Name("Dictionary/" Label "/Insert/std"); \
  BENCHMARK(OursHit<Key>)->Name("Dictionary/" Label "/Hit/ours");                               \
  BENCHMARK(TableHit<Key>)->Name("Dictionary/" Label "/Hit/table");                             \
  BENCHMARK(PeerHit<std::unordered_map<Key, int>, Key>)->Name("Dictionary/" Label "/Hit/std");  \
  BENCHMARK(OursMiss<Key>)->Name("Dictionary/" Label "/Miss/ours");                             \
  BENCHMARK(PeerMiss<std::unordered_map<Key, int>, Key>)->Name("Dictionary/" Label "/Miss/std"); \
  BENCHMARK(OursRemove<Key>)->Name("Dictionary/" Label "/Remove/ours");                         \
  BENCHMARK(PeerRemove<std::unordered_map<Key, int>, Key>)->Name("Dictionary/" Label "/Remove/std");

KW_DICTIONARY_BENCHES(int, "int")
BENCHMARK(CallFloor)->Name("Dictionary/int/Hit/floor:call");
BENCHMARK(TableFloor)->Name("Dictionary/int/Hit/floor:table");
KW_DICTIONARY_BENCHES(std::string, "string")

#ifdef KW_HAVE_ABSL
#define KW_ABSL_BENCHES(Key, Label)                                                                         \
  BENCHMARK(PeerInsert<absl::flat_hash_map<Key, int>, Key>)->Name("Dictionary/" Label "/Insert/absl");   \
  BENCHMARK(PeerHit<absl::flat_hash_map<Key, int>, Key>)->Name("Dictionary/" Label "/Hit/absl");         \
  BENCHMARK(PeerMiss<absl::flat_hash_map<Key, int>, Key>)->Name("Dictionary/" Label "/Miss/absl");       \
  BENCHMARK(PeerRemove<absl::flat_hash_map<Key, int>, Key>)->Name("Dictionary/" Label "/Remove/absl");
KW_ABSL_BENCHES(int, "int")
KW_ABSL_BENCHES(std::string, "string")
#endif

// ---- Texts ----

void FormatOurs(benchmark::State& state) {
  environment();
  Caller format{native("String", "Format1")};
  DotNetData slots[2];
  slots[0].setString("x={0} units");
  int n = 0;
  for (auto _ : state) {
    slots[1].setInt(n++ & 1023);
    format(slots);
    benchmark::DoNotOptimize(format.result.getPayload());
  }
}

void FormatPeer(benchmark::State& state) {
  environment();
  int n = 0;
  for (auto _ : state) {
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, "x=%d units", n++ & 1023);
    Core::kwStringRef text(buffer);
    benchmark::DoNotOptimize(text.get());
  }
}

void ConcatOurs(benchmark::State& state) {
  environment();
  Caller concat{native("String", "Concat_Internal")};
  std::vector<DotNetData> words = textValues(textKeys(intKeys(1024, 3)));
  DotNetData slots[2];
  slots[0].setString("prefix-");
  int n = 0;
  for (auto _ : state) {
    slots[1] = words[static_cast<size_t>(n++ & 1023)];
    concat(slots);
    benchmark::DoNotOptimize(concat.result.getPayload());
  }
}

void ConcatPeer(benchmark::State& state) {
  environment();
  std::vector<DotNetData> words = textValues(textKeys(intKeys(1024, 3)));
  int n = 0;
  for (auto _ : state) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s%s", "prefix-", words[static_cast<size_t>(n++ & 1023)].getString());
    Core::kwStringRef text(buffer);
    benchmark::DoNotOptimize(text.get());
  }
}

void NumberTextOurs(benchmark::State& state) {
  environment();
  Caller text{native("Int32", "ToString_Internal")};
  DotNetData slots[1];
  int n = 0;
  for (auto _ : state) {
    slots[0].setInt(n++ & 1023);
    text(slots);
    benchmark::DoNotOptimize(text.result.getPayload());
  }
}

void NumberTextPeer(benchmark::State& state) {
  environment();
  int n = 0;
  for (auto _ : state) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", n++ & 1023);
    Core::kwStringRef text(buffer);
    benchmark::DoNotOptimize(text.get());
  }
}

BENCHMARK(FormatOurs)->Name("Text/Format/ours");
BENCHMARK(FormatPeer)->Name("Text/Format/snprintf");
BENCHMARK(ConcatOurs)->Name("Text/Concat/ours");
BENCHMARK(ConcatPeer)->Name("Text/Concat/snprintf");
BENCHMARK(NumberTextOurs)->Name("Text/Int32/ours");
BENCHMARK(NumberTextPeer)->Name("Text/Int32/snprintf");

// ---- By turns ----

// Int-key hits and misses, ours through get_Item's native against
// std::unordered_map, the two sides' runs taking turns (best of nine, each
// run 200 passes over the 1,024 keys): the ratio against the goal of 1.5.
void printDictionaryTurns() {
  environment();
  const std::vector<int> held = keysOf<int>(1);
  const std::vector<int> absent = keysOf<int>(2);
  const std::vector<int> order = shuffled(held);
  const std::vector<DotNetData> ourHeld = ourKeys(held);
  const std::vector<DotNetData> ourOrder = ourKeys(order);
  const std::vector<DotNetData> ourAbsent = ourKeys(absent);
  OurDictionary d;
  for (const DotNetData& key : ourHeld) d.insert(key, 1);
  const auto peer = filled<std::unordered_map<int, int>>(held);
  constexpr int kPasses = 200;
  auto ours = [&d](const std::vector<DotNetData>& keys) {
    int sum = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
      for (const DotNetData& key : keys) sum += d.lookup(key);
    }
    benchmark::DoNotOptimize(sum);
  };
  auto theirs = [&peer](const std::vector<int>& keys) {
    int sum = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
      for (int key : keys) {
        auto it = peer.find(key);
        sum += it != peer.end() ? it->second : 0;
      }
    }
    benchmark::DoNotOptimize(sum);
  };
  const double lookups = static_cast<double>(kPasses) * kPairs;
  KwBench::printTurns("\nBy turns (best of nine each), Dictionary_2 get_Item native against std::unordered_map, int keys "
              "(goal: at most 1.5):\n");
  double oursHit = 0.0, peerHit = 0.0, oursMiss = 0.0, peerMiss = 0.0;
  KwBench::bestOfTurns([&] { ours(ourOrder); }, [&] { theirs(order); }, oursHit, peerHit);
  KwBench::bestOfTurns([&] { ours(ourAbsent); }, [&] { theirs(absent); }, oursMiss, peerMiss);
  KwBench::printTurns("  hit   ours %.2f ns, std %.2f ns, ratio %.2f\n", oursHit * 1e9 / lookups, peerHit * 1e9 / lookups,
              oursHit / peerHit);
  KwBench::printTurns("  miss  ours %.2f ns, std %.2f ns, ratio %.2f\n", oursMiss * 1e9 / lookups, peerMiss * 1e9 / lookups,
              oursMiss / peerMiss);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printDictionaryTurns();
  benchmark::Shutdown();
  return 0;
}
