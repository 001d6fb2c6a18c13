#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/cilimport/import_support.h"
#include "tools/cilimport/cil_import.h"

namespace kwtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Imports bytes; when the importer accepts them, the library must load and
// be usable (walked whole). Counts what happened.
struct Outcome {
  int refused = 0;
  int loaded = 0;
  int unloadable = 0;
  std::set<std::string> seen;  // libraries already loaded (damage past the metadata changes nothing)
};

void importAndUse(const Bytes& bytes, Outcome* outcome) {
  Hgl::Image image;
  std::string error;
  if (!Cil::importAssembly(bytes.data(), bytes.size(), &image, &error)) {
    EXPECT_FALSE(error.empty()) << "a refusal says why";
    EXPECT_TRUE(image.bytes.empty());
    ++outcome->refused;
    return;
  }
  if (!outcome->seen.insert(std::string(image.bytes.begin(), image.bytes.end())).second) {
    ++outcome->loaded;
    return;
  }
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadImported(image, "damaged.hgl");
  if (!library) {
    ++outcome->unloadable;
    return;
  }
  walkLibrary(library.get());
  ++outcome->loaded;
}

// Where the body of Lib.Calc.Add (tiny header, ldarg.0 ldarg.1 add ret)
// lies in the fixture.
size_t addBody(const Bytes& bytes) {
  const Bytes body{0x12, 0x02, 0x03, 0x58, 0x2A};
  auto found = std::search(bytes.begin(), bytes.end(), body.begin(), body.end());
  return found == bytes.end() ? 0 : static_cast<size_t>(found - bytes.begin()) + 1;
}

// Every prefix of a good assembly is refused with a reason or, where only
// trailing bytes went, imported into a library that loads.
TEST(DamagedAssembly, EveryTruncationIsRefusedOrLoadsCleanly) {
  KW_REQUIRE_ASSEMBLIES();
  const Bytes whole = assemblyBytes("Library");
  ASSERT_FALSE(whole.empty());
  Outcome outcome;
  for (size_t size = 0; size < whole.size(); ++size) importAndUse(Bytes(whole.begin(), whole.begin() + static_cast<long>(size)), &outcome);
  EXPECT_GT(outcome.refused, 0);
  EXPECT_EQ(outcome.unloadable, 0) << "what the importer accepts, the loader loads";
}

// Random damage anywhere (headers, tables, heaps, bodies): never a crash
// or an out-of-bounds read; accepted results load and are used.
// The collections fixture puts the damage in generic instance signatures
// and type specs as well, the initialiser fixture in constant data and the
// counts that read it. Each fixture's rounds come in shards that run as
// cases of their own (a third of the rounds each), so that no case runs
// long; every shard draws the same sequence and uses its part of it.
constexpr int kRounds = 3000;
constexpr int kRoundShards = 3;
const char* const kDamagedFixtures[] = {"Library", "Collections", "initialiser"};
class RandomlyDamagedAssembly : public ::testing::TestWithParam<int> {};

TEST_P(RandomlyDamagedAssembly, RandomDamageIsRefusedOrLoadsCleanly) {
  KW_REQUIRE_ASSEMBLIES();
  const char* fixture = kDamagedFixtures[GetParam() / kRoundShards];
  const int shard = GetParam() % kRoundShards;
  const int first = kRounds / kRoundShards * shard;
  const int last = shard + 1 == kRoundShards ? kRounds : first + kRounds / kRoundShards;
  const Bytes whole = assemblyBytes(fixture);
  ASSERT_FALSE(whole.empty());
  uint32_t seed = 0x2545F491u;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  Outcome outcome;
  for (int round = 0; round < last; ++round) {
    Bytes bytes = whole;
    const int hits = 1 + static_cast<int>(next() % 4);
    for (int h = 0; h < hits; ++h) {
      const size_t at = next() % bytes.size();
      const uint32_t how = next();
      // Mostly small changes, sometimes the large values that break
      // counts and offsets.
      bytes[at] = (how & 3) == 0 ? 0xFF : (how & 3) == 1 ? 0x00 : static_cast<uint8_t>(how >> 8);
    }
    if (round >= first) importAndUse(bytes, &outcome);
  }
  EXPECT_GT(outcome.refused, 0);
  EXPECT_GT(outcome.loaded, 0);
  EXPECT_EQ(outcome.unloadable, 0) << "what the importer accepts, the loader loads";
}

INSTANTIATE_TEST_SUITE_P(Shard, RandomlyDamagedAssembly, ::testing::Range(0, 3 * kRoundShards),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(kDamagedFixtures[info.param / kRoundShards]) + std::to_string(info.param % kRoundShards);
                         });

// A damaged body is refused with what is wrong and where.
TEST(DamagedAssembly, MalformedBodiesAreRefusedSayingWhere) {
  KW_REQUIRE_ASSEMBLIES();
  const Bytes whole = assemblyBytes("Library");
  const size_t body = addBody(whole);
  ASSERT_NE(body, 0u) << "the fixture's Add body";
  struct Case {
    Bytes code;
    const char* error;
  };
  const Case cases[] = {
      {{0x26, 0x03, 0x58, 0x2A}, "Lib.Calc.Add: pop at IL offset 0x0000 takes more values than the stack holds"},
      {{0x02, 0x03, 0x58, 0x26}, "Lib.Calc.Add: runs off the end of its body"},
      {{0x2B, 0xFF, 0x58, 0x2A}, "Lib.Calc.Add: br.s at IL offset 0x0000 leads to IL offset 0x0001, which starts no instruction"},
      {{0x2B, 0x10, 0x58, 0x2A}, "Lib.Calc.Add: br.s at IL offset 0x0000 leads to IL offset 0x0012"},
      {{0x02, 0x03, 0xA6, 0x2A}, "Lib.Calc.Add: holds the bytes 0xA6 at IL offset 0x0002, which are no opcode"},
      {{0x02, 0x03, 0x20, 0x2A}, "Lib.Calc.Add: its instruction at IL offset 0x0002 runs past the end of the body"},
      {{0x0E, 0x07, 0x58, 0x2A}, "Lib.Calc.Add: ldarg.s at IL offset 0x0000 names argument 7 of 2"},
      {{0x06, 0x03, 0x58, 0x2A}, "Lib.Calc.Add: ldloc.0 at IL offset 0x0000 names local 0 of 0"},
      {{0x02, 0x2D, 0x00, 0x2A}, "Lib.Calc.Add: ret at IL offset 0x0003 takes more values than the stack holds"},
      {{0x02, 0x03, 0x59, 0x2A}, nullptr},  // sub: still a good body
  };
  for (const Case& c : cases) {
    Bytes bytes = whole;
    std::copy(c.code.begin(), c.code.end(), bytes.begin() + static_cast<long>(body));
    Hgl::Image image;
    std::string error;
    const bool imported = Cil::importAssembly(bytes.data(), bytes.size(), &image, &error);
    if (c.error == nullptr) {
      EXPECT_TRUE(imported) << error;
      continue;
    }
    EXPECT_FALSE(imported);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "gave: " << error;
  }
}

// An array initialiser whose count asks for more items than its constant
// data holds, or whose count is not a constant, is refused naming it.
TEST(DamagedAssembly, AnInitialiserPastItsDataIsRefused) {
  KW_REQUIRE_ASSEMBLIES();
  const Bytes whole = assemblyBytes("initialiser");
  // ldc.i4.s 20; newarr: the count of X.F's initialiser.
  const Bytes count{0x1F, 0x14, 0x8D};
  auto found = std::search(whole.begin(), whole.end(), count.begin(), count.end());
  ASSERT_NE(found, whole.end());
  const size_t at = static_cast<size_t>(found - whole.begin());
  struct Case {
    Bytes code;
    const char* error;
  };
  const Case cases[] = {
      {{0x1F, 0x15}, "gives more items than its constant data holds"},
      {{0x1F, 0x7F}, "gives more items than its constant data holds"},
      {{0x00, 0x15}, "gives -1 items"},  // nop; ldc.i4.m1
      {{0x02, 0x00}, "does not follow newarr of a constant length"},  // ldarg.0; nop
      {{0x1F, 0x13}, nullptr},                                        // fewer items: the data holds them
  };
  for (const Case& c : cases) {
    Bytes bytes = whole;
    std::copy(c.code.begin(), c.code.end(), bytes.begin() + static_cast<long>(at));
    Hgl::Image image;
    std::string error;
    const bool imported = Cil::importAssembly(bytes.data(), bytes.size(), &image, &error);
    if (c.error == nullptr) {
      EXPECT_TRUE(imported) << error;
      continue;
    }
    EXPECT_FALSE(imported);
    EXPECT_EQ(error.rfind("X.F: the array initialiser at IL offset 0x", 0), 0u) << "gave: " << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << "gave: " << error;
  }
}

// Damaged exception-handling clauses of foreach over a dictionary (the one
// finally block the importer takes) are refused saying what is wrong.
TEST(DamagedAssembly, DamagedFinallyClausesAreRefusedSayingWhat) {
  KW_REQUIRE_ASSEMBLIES();
  const Bytes whole = assemblyBytes("Collections");
  // The small clause table of Lib.Store.Sum: kind 1, 16 bytes, one finally
  // clause.
  const Bytes table{0x01, 0x10, 0x00, 0x00, 0x02, 0x00};
  auto found = std::search(whole.begin(), whole.end(), table.begin(), table.end());
  ASSERT_NE(found, whole.end()) << "the fixture's clause table";
  const size_t at = static_cast<size_t>(found - whole.begin());
  struct Case {
    size_t offset;  // from the table's start
    int delta;      // added to the byte there
    const char* error;
  };
  const Case cases[] = {
      {0, 0, nullptr},  // undamaged: imports
      {4, -2, "Lib.Store.Sum: has a catch, filter or fault handler"},
      {4, 2, "Lib.Store.Sum: has a catch, filter or fault handler"},
      {0, 1, "Lib.Store.Sum: its data section after the code is not a table of exception-handling clauses"},
      {1, 1, "Lib.Store.Sum: its data section after the code is not a table of exception-handling clauses"},
      {9, 1, "Lib.Store.Sum: has a finally block (its handler at IL offset 0x"},   // starts inside an instruction
      {11, 1, "Lib.Store.Sum: has a finally block (its handler at IL offset 0x"},  // takes the instruction after it
      {10, 0x40, "Lib.Store.Sum: an exception-handling clause names code outside the body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Bytes bytes = whole;
    bytes[at + c.offset] = static_cast<uint8_t>(bytes[at + c.offset] + c.delta);
    Hgl::Image image;
    std::string error;
    const bool imported = Cil::importAssembly(bytes.data(), bytes.size(), &image, &error);
    if (c.error == nullptr) {
      ASSERT_TRUE(imported) << error;
      Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadImported(image, "collections.hgl");
      ASSERT_TRUE(library);
      walkLibrary(library.get());
      continue;
    }
    EXPECT_FALSE(imported);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "gave: " << error;
  }
}

}  // namespace
}  // namespace kwtest
