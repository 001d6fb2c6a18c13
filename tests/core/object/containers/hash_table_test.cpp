/*
 * Checks the hash tables: the hash functions, where keys land, growth, removal, reference counts
 * and the variants that probe tags. Callers pass the hash to insert and remove, while lookup and
 * rehash work it out from the key, so both must agree for an entry to be found again. A key starts
 * at its home slot and moves on to the next free one, wrapping at the end, and removal shifts
 * later keys back to close the gap. Fixed cases pin down exact slots and counts, and the random
 * runs compare whole tables with a standard map.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/object/containers/hash_tables.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/result.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_memory_pool.h"
#include "tests/support/test_string_pool.h"
#include "tests/support/tracking_test_pool.h"

using namespace Core;

namespace {

struct HashTableTest : ::testing::Test {
  TrackingTestPool pool;
};

// Keys of the pass-through table are their own hash, so a test places them
// in chosen home slots.
using Table = kwIntIntPassThroughHashTable;

unsigned h(int key) { return kwHashTraitsPassThrough::hash(key); }

// The key in every slot (kwHashEmptyInt for empty ones).
std::vector<int> slots(const Table& table) {
  // Copies the keys, so a later comparison is not affected by changes to the table.
  return std::vector<int>(table.getKeys(), table.getKeys() + table.getCapacity());
}

// Every live key is reachable and the count matches the live slots.
template <class T>
void expectConsistent(const T& table) {
  int live = 0;
  for (int i = 0; i < table.getCapacity(); ++i) {
    if (!table.isValid(i)) continue;
    ++live;
    typename T::ValueType value{};
    // Looking up by key and not by slot proves that the probe from the key's home gets this far; a
    // gap left in a run would hide the key although its slot still counts as live.
    EXPECT_TRUE(table.lookup(table.getKeys()[i], value)) << "slot " << i;
  }
  // A mismatch means that an insert or removal changed the slots without the count, or the other
  // way round.
  EXPECT_EQ(live, table._hashItemCount);
}

TEST(HashMix, IntegerMixesGiveTheirKnownValues) {
  // Values of the six-step mixes, computed independently.
  const struct {
    uint32_t in, out;
  } mix32[] = {{0x00000000u, 0x4636b9c9u}, {0x00000001u, 0x62baf5a0u}, {0x00000002u, 0xff4d1170u},
               {0xFAFAFAFAu, 0xb95effa6u}, {0x7fffffffu, 0x7ba824b9u}, {0xffffffffu, 0xdc8b039au},
               {0x00bc614eu, 0x0eb2b01cu}};
  for (const auto& c : mix32) EXPECT_EQ(kwHashUInt32(c.in), c.out) << std::hex << c.in;
  const struct {
    unsigned long long in;
    uint32_t out;
  } mix64[] = {{0ull, 0x2aeaa2abu},
               {1ull, 0x15515fbcu},
               {0xFAFAFAFAFAFAFAFAull, 0xe5eef551u},
               {0x123456789abcdef0ull, 0x025e6125u},
               {0xffffffffffffffffull, 0x1fbbf8eau},
               {1ull << 32, 0xc169e3bau}};
  for (const auto& c : mix64) EXPECT_EQ(kwHashUInt64(c.in), c.out) << std::hex << c.in;

  // Signed keys go through the 32-bit mix, so -1 gives the value listed above for 0xffffffff.
  // Unsigned int keys are used as they are, and 64-bit keys take the 64-bit mix.
  EXPECT_EQ(kwHashTraits<int>::hash(-1), 0xdc8b039au);
  EXPECT_EQ(kwHashTraitsPassThrough::hash(-1), 0xffffffffu);
  EXPECT_EQ(kwHashTraits<unsigned>::hash(77u), 77u);
  EXPECT_EQ(kwHashTraits<unsigned long long>::hash(1ull << 32), 0xc169e3bau);
}

TEST(HashMix, PointerKeysFoldTheHighHalf) {
  // These addresses are only hashed, never read through. The second differs from the first only
  // above bit 31.
  auto* low = reinterpret_cast<void*>(uintptr_t{0x0000000012345678});
  auto* high = reinterpret_cast<void*>(uintptr_t{0x0000700012345678});
  EXPECT_EQ(kwHashTraits<void*>::hash(low), kwHashUInt32(0x12345678u));
  // The upper 32 bits are XORed into the lower ones before mixing: 0x12345678 ^ 0x7000 is
  // 0x12342678. Without this step both pointers would get the same hash.
  EXPECT_EQ(kwHashTraits<void*>::hash(high), kwHashUInt32(0x12345678u ^ 0x00007000u));
  EXPECT_NE(kwHashTraits<void*>::hash(low), kwHashTraits<void*>::hash(high));
  // Every pointer kind hashes through the one function.
  EXPECT_EQ(kwHashTraits<kwObject*>::hash(static_cast<kwObject*>(high)), kwHashPointer(high));
  // A smart pointer hashes as the pointer it holds, so an empty one matches null.
  EXPECT_EQ(kwHashTraits<kwSmartPointer<kwObject>>::hash(kwSmartPointer<kwObject>()), kwHashPointer(nullptr));
}

TEST(HashMix, TextHashesAreFnvAndCaseFolding) {
  // Declared before the string references, so that it is destroyed after them.
  kwTestStringPoolScope strings;
  const kwStringRef empty("");
  const kwStringRef small("tree_01");
  const kwStringRef capital("TREE_01");
  const kwStringRef digits("0123-_.");
  // Empty text gives the starting value of 32-bit FNV, since no character has been mixed in.
  EXPECT_EQ(kwHashTraits<kwStringRef>::hash(empty), 0x811c9dc5u);
  EXPECT_EQ(kwHashTraits<kwStringRef>::hash(kwStringRef("a")), 0xe40c292cu);
  EXPECT_EQ(kwHashTraits<kwStringRef>::hash(kwStringRef("foobar")), 0xbf9cf968u);
  EXPECT_EQ(kwHashTraitsStringRefCaseInsensitive::hash(capital), kwHashTraitsStringRefCaseInsensitive::hash(small));
  // Capitals are folded to small letters, so text already in small letters has the same hash under
  // both traits.
  EXPECT_EQ(kwHashTraitsStringRefCaseInsensitive::hash(capital), kwHashTraits<kwStringRef>::hash(small));
  EXPECT_NE(kwHashTraits<kwStringRef>::hash(capital), kwHashTraits<kwStringRef>::hash(small));
  // Only letters may be folded. Setting bit 0x20 on every character would turn '_' from 0x5f into
  // 0x7f and change this hash.
  EXPECT_EQ(kwHashTraitsStringRefCaseInsensitive::hash(digits), kwHashTraits<kwStringRef>::hash(digits));
  EXPECT_EQ(kwHashTraits<const char*>::hash("foobar"), 0xbf9cf968u);

  EXPECT_TRUE(kwHashTraitsStringRefCaseInsensitive::equals(small, capital));
  EXPECT_TRUE(kwHashTraitsStringRefCaseInsensitive::equals(kwStringRef(), kwStringRef()));
  // A null reference equals another null one but not the empty string.
  EXPECT_FALSE(kwHashTraitsStringRefCaseInsensitive::equals(kwStringRef(), empty));
  EXPECT_FALSE(kwHashTraits<kwStringRef>::equals(small, capital));
}

TEST_F(HashTableTest, GrowsWhenAboveItsLoadFactor) {
  kwIntIntHashTable table(&pool);
  table.activate(4);
  // Capacity after each new key: 2/4 is not above 0.5, 3/4 is; 4/8 is not, 5/8 is.
  const int expected[] = {4, 4, 8, 8, 16};
  for (int key = 1; key <= 5; ++key) {
    // The load is checked after the key is in, so the table grows in the same call that goes over
    // the limit.
    ASSERT_TRUE(table.insert(key, key * 10, kwHashTraits<int>::hash(key)));
    EXPECT_EQ(table.getCapacity(), expected[key - 1]) << "after key " << key;
  }
  EXPECT_EQ(table._hashItemCount, 5);
  expectConsistent(table);

  // A replacement that finds the table above a lowered factor grows it too.
  table._loadFactor = 0.25f;
  // Five entries in 16 slots are 0.3125, above the new limit of 0.25, so the table doubles to 32
  // although no key is added.
  ASSERT_TRUE(table.insert(3, 33, kwHashTraits<int>::hash(3)));
  EXPECT_EQ(table.getCapacity(), 32);
  int value = 0;
  EXPECT_TRUE(table.lookup(3, value));
  EXPECT_EQ(value, 33);
  EXPECT_EQ(table._hashItemCount, 5);
}

TEST_F(HashTableTest, NeverActivatedTableRefusesEverything) {
  for (bool autoRehash : {true, false}) {
    kwIntIntHashTable table(&pool);
    table._autoRehash = autoRehash;
    // Growing by doubling cannot help a table with no slots, so insert fails whatever the
    // auto-rehash setting.
    EXPECT_FALSE(table.insert(1, 2, kwHashTraits<int>::hash(1)));
    EXPECT_EQ(table.getCapacity(), 0);
    EXPECT_EQ(table._hashItemCount, 0);
    EXPECT_EQ(table._autoRehash, autoRehash);
    int value = 7;
    EXPECT_FALSE(table.lookup(1, value));
    // A failed lookup leaves the caller's value as it was.
    EXPECT_EQ(value, 7);
    table.remove(1, kwHashTraits<int>::hash(1));
    EXPECT_EQ(table._hashItemCount, 0);
  }
}

TEST_F(HashTableTest, FixedTableRefusesNewKeysButReplaces) {
  Table table(&pool);
  table.activate(2);
  // Switched off after activate, which still had to give the table its two slots.
  table._autoRehash = false;
  ASSERT_TRUE(table.insert(10, 1, h(10)));
  ASSERT_TRUE(table.insert(11, 2, h(11)));
  // Both slots are taken and growth is off, so a new key has nowhere to go. The replacement below
  // reuses its own slot.
  EXPECT_FALSE(table.insert(12, 3, h(12)));
  EXPECT_TRUE(table.insert(11, 22, h(11)));
  EXPECT_EQ(table.getCapacity(), 2);
  EXPECT_EQ(table._hashItemCount, 2);
  int value = 0;
  EXPECT_TRUE(table.lookup(11, value));
  EXPECT_EQ(value, 22);
  // No empty slot is left to end the probe, so the search must stop by itself after going round
  // once.
  EXPECT_FALSE(table.lookup(12, value));
}

TEST_F(HashTableTest, EmptyKeyIsNeverStored) {
  kwIntIntHashTable ints(&pool);
  ints.activate(8);
  // This value marks a free slot. Stored as a key, it would add to the count while its slot still
  // looked empty. The keys 0 and -1 are ordinary here.
  EXPECT_FALSE(ints.insert(kwHashEmptyInt, 1, kwHashTraits<int>::hash(kwHashEmptyInt)));
  EXPECT_TRUE(ints.insert(0, 1, kwHashTraits<int>::hash(0)));
  EXPECT_TRUE(ints.insert(-1, 2, kwHashTraits<int>::hash(-1)));
  EXPECT_EQ(ints._hashItemCount, 2);
  int value = 0;
  EXPECT_FALSE(ints.lookup(kwHashEmptyInt, value));

  kwUnsignedPointerHashTable unsigneds(&pool);
  unsigneds.activate(8);
  // For unsigned keys the mark is 0, so here it is 0 that cannot be stored.
  EXPECT_FALSE(unsigneds.insert(0u, &value, 0u));
  EXPECT_TRUE(unsigneds.insert(1u, &value, 1u));
  EXPECT_EQ(unsigneds._hashItemCount, 1);
}

// Removal by backward shift, capacity 8; keys are their own hash, so a key's
// home slot is key mod 8.
TEST_F(HashTableTest, RemovalShiftsFollowersBackToTheirHome) {
  constexpr int E = kwHashEmptyInt;
  const struct {
    const char* name;
    std::vector<int> keys;  // inserted in this order
    // In the last case 2, 10, 4 and 18 fill slots 2 to 5. Removing 2 moves 10 into slot 2 and
    // opens slot 3. The 4 stays, since slot 3 lies before its home, and 18, whose home is 2, moves
    // into slot 3.
    int removed;
    std::vector<int> after;  // slots 0..7 afterwards
  } cases[] = {
      {"run of one home", {3, 11, 19}, 3, {E, E, E, 11, 19, E, E, E}},
      {"wrapped follower", {7, 15}, 7, {E, E, E, E, E, E, E, 15}},
      {"follower at its home stays", {2, 3}, 2, {E, E, E, 3, E, E, E, E}},
      {"follower from the hole's home moves", {2, 10}, 2, {E, E, 10, E, E, E, E, E}},
      {"only movable followers move", {2, 10, 4, 18}, 2, {E, E, 10, 18, 4, E, E, E}},
  };
  for (const auto& c : cases) {
    Table table(&pool);
    table.activate(8);
    // Growth would change every home slot, so the capacity is held at 8.
    table._autoRehash = false;
    // The values differ from the keys, which shows whether a value moved along with its key.
    for (int key : c.keys) ASSERT_TRUE(table.insert(key, key + 100, h(key)));
    table.remove(c.removed, h(c.removed));
    EXPECT_EQ(slots(table), c.after) << c.name;
    EXPECT_EQ(table._hashItemCount, static_cast<int>(c.keys.size()) - 1) << c.name;
    for (int key : c.keys) {
      int value = 0;
      EXPECT_EQ(table.lookup(key, value), key != c.removed) << c.name << " key " << key;
      if (key != c.removed) {
        EXPECT_EQ(value, key + 100);
      }
    }
  }
}

TEST_F(HashTableTest, RemovalOfAnAbsentKeyChangesNothing) {
  Table table(&pool);
  table.activate(8);
  table._autoRehash = false;
  // With homes 3, 3 and 4 the keys land in slots 3, 4 and 5. The probe for 19 runs from slot 3 to
  // the empty slot 6, and the one for 5 meets key 4 in slot 5 and also ends at 6.
  for (int key : {3, 11, 4}) table.insert(key, key, h(key));
  const std::vector<int> before = slots(table);
  table.remove(19, h(19));  // same home, not stored
  table.remove(5, h(5));    // empty home
  EXPECT_EQ(slots(table), before);
  EXPECT_EQ(table._hashItemCount, 3);
}

TEST_F(HashTableTest, RehashAtSameCapacityRecomputesEverySlot) {
  Table table(&pool);
  table.activate(8);
  // Stored under hashes that are not the keys' own: the slots follow them.
  table.insert(5, 50, 1);
  table.insert(6, 60, 1);
  // Both were given hash 1, so 5 takes slot 1 and 6 moves on to slot 2.
  EXPECT_EQ(table.getKeys()[1], 5);
  EXPECT_EQ(table.getKeys()[2], 6);
  int value = 0;
  // Lookup uses the key's own hash, starts at slot 6 and finds it empty.
  EXPECT_FALSE(table.lookup(6, value));
  // The argument multiplies the capacity, so 1 keeps it at 8 but still places each key again by
  // its own hash.
  table.rehash(1);
  EXPECT_EQ(table.getCapacity(), 8);
  EXPECT_EQ(table._hashItemCount, 2);
  EXPECT_EQ(table.getKeys()[5], 5);
  EXPECT_EQ(table.getKeys()[6], 6);
  EXPECT_TRUE(table.lookup(6, value));
  EXPECT_EQ(value, 60);
}

TEST_F(HashTableTest, ClearKeepsTheCapacity) {
  kwIntIntHashTable table(&pool);
  table.activate(16);
  for (int key = 0; key < 5; ++key) table.insert(key, key, kwHashTraits<int>::hash(key));
  table.clear();
  EXPECT_EQ(table.getCapacity(), 16);
  EXPECT_EQ(table._hashItemCount, 0);
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(table.isValid(i));
}

TEST_F(HashTableTest, RefusedCapacityChangesKeepEveryEntry) {
  kwReportCapture reports;
  Table table(&pool);
  table.activate(4);
  table.insert(1, 10, h(1));
  table.insert(2, 20, h(2));
  table._autoRehash = false;
  const std::vector<int> before = slots(table);
  EXPECT_EQ(table.setCapacity(-4), Keel::kFailure);
  EXPECT_EQ(table.setCapacity(0), Keel::kFailure);
  // One slot cannot hold the two stored entries; a negative or zero capacity is refused as well.
  EXPECT_EQ(table.setCapacity(1), Keel::kFailure);
  EXPECT_EQ(slots(table), before);

  // Storage the pool cannot give: the table keeps its blocks.
  table._autoRehash = true;
  // The allocation for 64 slots fails. The old blocks must not be given up before the new ones
  // exist, or the entries would be lost.
  pool.failures = 1;
  EXPECT_EQ(table.setCapacity(64), Keel::kFailure);
  EXPECT_EQ(slots(table), before);
  EXPECT_EQ(table._hashItemCount, 2);
  EXPECT_GE(reports.reports().size(), 4u);  // three refusals, and the pool's failure

  // A full table that cannot grow refuses the new key and keeps the rest.
  Table full(&pool);
  full.activate(2);
  // At a limit of 1.0 two entries in two slots are not above it, so the table can fill up without
  // growing.
  full._loadFactor = 1.0f;
  ASSERT_TRUE(full.insert(1, 10, h(1)));
  ASSERT_TRUE(full.insert(2, 20, h(2)));
  ASSERT_EQ(full.getCapacity(), 2);
  pool.failures = 1;
  EXPECT_FALSE(full.insert(3, 30, h(3)));
  // The failed growth must leave this on, otherwise the repeated insert below would be refused
  // too.
  EXPECT_TRUE(full._autoRehash);
  EXPECT_EQ(full.getCapacity(), 2);
  int value = 0;
  for (int key : {1, 2}) EXPECT_TRUE(full.lookup(key, value)) << key;
  // Once the pool gives again the same insert doubles the table.
  EXPECT_TRUE(full.insert(3, 30, h(3)));
  EXPECT_EQ(full.getCapacity(), 4);
  expectConsistent(full);
}

// Objects outside any pool: their counts show what the tables hold.
struct Thing : kwObject {
  int* destroyed;
  // The test objects live on the stack. The bit marks them as not pooled, so their memory is not
  // returned to a pool.
  explicit Thing(int* d) : destroyed(d) { setCountBits(kwObjectNotPooledBit); }
  // Counts the calls, so the test can show that no object was released to the end while the test
  // still held it.
  void userRelease() override { ++*destroyed; }
};

TEST_F(HashTableTest, CountedTablesHoldOneReferencePerEntry) {
  kwTestStringPoolScope strings;
  int destroyed = 0;
  Thing a(&destroyed), b(&destroyed);
  const kwStringRef one("one"), two("two");
  {
    kwStringObjectHashTable table(&pool);
    table.activate(4);
    table.insert(one, &a, kwHashTraits<kwStringRef>::hash(one));
    table.insert(two, &a, kwHashTraits<kwStringRef>::hash(two));
    // One reference belongs to the test object itself and one to each of the two entries.
    EXPECT_EQ(a.getRefCount(), 3u);
    table.insert(two, &b, kwHashTraits<kwStringRef>::hash(two));  // replaces: a dropped, b held
    EXPECT_EQ(a.getRefCount(), 2u);
    EXPECT_EQ(b.getRefCount(), 2u);
    kwSmartPointer<kwObject> out;
    ASSERT_TRUE(table.lookup(two, out));
    EXPECT_EQ(out.get(), &b);
    // The lookup result holds a reference of its own until it is cleared below.
    EXPECT_EQ(b.getRefCount(), 3u);
    out = nullptr;
    // Growth moves the entries without changing counts.
    for (const char* text : {"x", "y", "z", "w"}) {
      const kwStringRef key(text);
      table.insert(key, &b, kwHashTraits<kwStringRef>::hash(key));
    }
    EXPECT_GT(table.getCapacity(), 4);
    // One of its own, one for key two and four for the new keys. Moving entries to a larger block
    // must neither add nor drop references.
    EXPECT_EQ(b.getRefCount(), 6u);
    table.remove(one, kwHashTraits<kwStringRef>::hash(one));
    EXPECT_EQ(a.getRefCount(), 1u);
    expectConsistent(table);
  }  // destroyed with its entries
  // Destroying the table gave back the five references its entries held.
  EXPECT_EQ(b.getRefCount(), 1u);
  EXPECT_EQ(destroyed, 0);

  // The not-counted table leaves counts alone, also when it is released.
  auto* plain = kwCreateInPool<kwStringInsensitiveNonRefObjectHashTable>(&pool, &pool);
  plain->activate(4);
  plain->insert(one, &a, kwHashTraitsStringRefCaseInsensitive::hash(one));
  EXPECT_EQ(a.getRefCount(), 1u);
  // The entry for a is still in the table. Releasing a reference the table never took would bring
  // the count to 0.
  kwObjectRelease(plain);
  EXPECT_EQ(a.getRefCount(), 1u);
}

TEST_F(HashTableTest, StringTablesReleaseTheirStrings) {
  kwTestStringPoolScope strings;
  const kwStringRef key("key"), value("value"), gone("gone"), goneValue("gone value");
  auto count = [](const kwStringRef& s) { return kwStringPool::getRefCount(s.get()); };
  {
    kwStringStringHashTable table(&pool);
    table.activate(8);
    table.insert(key, value, kwHashTraits<kwStringRef>::hash(key));
    table.insert(gone, goneValue, kwHashTraits<kwStringRef>::hash(gone));
    // One reference is the local variable's and one the table's.
    EXPECT_EQ(count(key), 2u);
    EXPECT_EQ(count(goneValue), 2u);
    table.remove(gone, kwHashTraits<kwStringRef>::hash(gone));
    // Removal must give back both the key and the value; otherwise the string pool would keep
    // them.
    EXPECT_EQ(count(gone), 1u);
    EXPECT_EQ(count(goneValue), 1u);
    // Once at the same capacity and once doubled: in both cases the entries move and the counts
    // must stay.
    table.rehash(1);
    table.rehash(2);
    EXPECT_EQ(count(key), 2u);
    EXPECT_EQ(count(value), 2u);
    kwStringRef out;
    ASSERT_TRUE(table.lookup(key, out));
    EXPECT_EQ(out, value);
  }
  EXPECT_EQ(count(key), 1u);
  EXPECT_EQ(count(value), 1u);
}

// Name keys carry the hash their pool stored when it interned the text: the
// table's own hashing (insert, the re-homing of followers in a removal, a
// re-hash) must agree with kwHashString of the text, for texts of a second
// pool too and for a text interned again after its entry went away.
TEST_F(HashTableTest, NameKeysHashTheirTextWhereverTheyWereInterned) {
  kwTestStringPoolScope strings;
  // Gives the second string pool memory of its own, apart from the fixture's pool.
  kwTestMemoryPool otherMemory{"OtherStrings"};
  kwStringPool otherPool(&otherMemory);
  kwStringPool* other = &otherPool;
  ASSERT_EQ(other->initialize(), 0);
  std::vector<kwStringRef> names;
  for (int i = 0; i < 48; ++i) {
    const std::string text = "kwNode_" + std::to_string(i * 7919);
    // Even names go in with no pool given and odd ones into the second pool, so both kinds of
    // string meet in one table.
    names.emplace_back(text.c_str(), i % 2 == 0 ? nullptr : other);
    EXPECT_EQ(kwHashTraits<kwStringRef>::hash(names.back()), kwHashString(text.c_str())) << text;
  }
  EXPECT_EQ(kwHashTraits<kwStringRef>::hash(kwStringRef()), kwHashString(nullptr));
  {
    kwStringIntHashTable table(&pool);
    table.activate(64);  // 48 of 64 slots with auto-rehash off: long probe runs
    table._autoRehash = false;
    // The caller's hash is computed from the text, while lookup and the shifting of followers use
    // the stored one. If the two differed, entries would be placed where they are not looked for.
    for (size_t i = 0; i < names.size(); ++i) ASSERT_TRUE(table.insert(names[i], static_cast<int>(i), kwHashString(names[i].get())));
    // Removes 16 of the 48 names from crowded runs, which forces many followers to be placed again
    // by their stored hash.
    for (size_t i = 0; i < names.size(); i += 3) table.remove(names[i], kwHashString(names[i].get()));
    expectConsistent(table);
    for (size_t i = 0; i < names.size(); ++i) {
      int value = -1;
      EXPECT_EQ(table.lookup(names[i], value), i % 3 != 0) << i;
      if (i % 3 != 0) {
        EXPECT_EQ(value, static_cast<int>(i));
      }
    }
    table.rehash(1);
    expectConsistent(table);
  }
  // An entry freed and made again keeps the text's hash.
  const std::string text = names[1].c_str();
  // The table is gone by now, so this drops the last reference to the string. Its text was copied
  // first because it is needed again.
  names[1] = kwStringRef();
  {
    const kwStringRef again(text.c_str(), other);
    EXPECT_EQ(kwHashTraits<kwStringRef>::hash(again), kwHashString(text.c_str()));
  }
  // The odd names belong to the second pool and must let go of it before it is shut down.
  names.clear();
  otherPool.userRelease();
}

TEST_F(HashTableTest, CaseInsensitiveTablesFindOtherLetterCase) {
  kwTestStringPoolScope strings;
  kwStringInsensitiveIntHashTable table(&pool);
  table.activate(8);
  const kwStringRef tree("Tree"), upper("TREE"), other("Bush");
  ASSERT_TRUE(table.insert(tree, 1, kwHashTraitsStringRefCaseInsensitive::hash(tree)));
  // The key equals the stored one apart from case, so this replaces the value and the count stays
  // at 1.
  ASSERT_TRUE(table.insert(upper, 2, kwHashTraitsStringRefCaseInsensitive::hash(upper)));  // one key
  EXPECT_EQ(table._hashItemCount, 1);
  int value = 0;
  EXPECT_TRUE(table.lookup(kwStringRef("tree"), value));
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(table.lookup(other, value));
  // A null reference is a key like any other that is not stored: it is not found.
  EXPECT_FALSE(table.lookup(kwStringRef(), value));

  // The case-sensitive table keeps them apart.
  kwStringIntHashTable sensitive(&pool);
  sensitive.activate(8);
  sensitive.insert(tree, 1, kwHashTraits<kwStringRef>::hash(tree));
  sensitive.insert(upper, 2, kwHashTraits<kwStringRef>::hash(upper));
  EXPECT_EQ(sensitive._hashItemCount, 2);

  // Callers' own texts are compared by content, not address.
  kwNonRefStringObjectHashTable texts(&pool);
  texts.activate(8);
  char first[] = "name";
  const std::string second = "name";
  EXPECT_TRUE(texts.insert(first, nullptr, kwHashTraits<const char*>::hash(first)));
  kwSmartPointer<kwObject> out;
  // The entry's value is null, and lookup still returns true, so the result tells whether the key
  // exists and not whether its value is set.
  EXPECT_TRUE(texts.lookup(second.c_str(), out));
}

TEST_F(HashTableTest, NamedTablesDeclareTheirElementKinds) {
  kwTestStringPoolScope strings;
  const struct Case {
    kwHashTable* table;
    kwHashTableElementKinds kinds;
  } cases[] = {
      {new kwIntIntHashTable(&pool), {"kwIntMetaField", true, "kwIntMetaField", true}},
      {new kwIntIntPassThroughHashTable(&pool), {"kwIntMetaField", true, "kwIntMetaField", true}},
      {new kwUnsignedIntStringHashTable(&pool), {"kwUnsignedIntMetaField", true, "kwStringMetaField", true}},
      {new kwStringIntHashTable(&pool), {"kwStringMetaField", true, "kwIntMetaField", true}},
      {new kwStringInsensitiveIntHashTable(&pool), {"kwStringMetaField", true, "kwIntMetaField", true}},
      {new kwStringObjectHashTable(&pool), {"kwStringMetaField", true, "kwObjectRefMetaField", true}},
      {new kwStringStringHashTable(&pool), {"kwStringMetaField", true, "kwStringMetaField", true}},
      {new kwNonRefStringObjectHashTable(&pool), {"kwStringMetaField", false, "kwObjectRefMetaField", true}},
      {new kwStringInsensitiveNonRefObjectHashTable(&pool), {"kwStringMetaField", true, "kwObjectRefMetaField", false}},
      {new kwObjectLoaderTable(&pool), {"kwStringMetaField", true, "kwObjectRefMetaField", true}},
      {new kwReferenceResolverSet(&pool), {"kwStringMetaField", true, "kwObjectRefMetaField", true}},
      {new kwHashTable(&pool), {"kwUnsignedCharMetaField", true, "kwUnsignedCharMetaField", true}},
  };
  for (const Case& c : cases) {
    const kwHashTableElementKinds kinds = c.table->getElementKinds();
    EXPECT_STREQ(kinds.keyKind, c.kinds.keyKind);
    EXPECT_EQ(kinds.keyRefCounted, c.kinds.keyRefCounted) << c.kinds.keyKind;
    EXPECT_STREQ(kinds.valueKind, c.kinds.valueKind);
    EXPECT_EQ(kinds.valueRefCounted, c.kinds.valueRefCounted) << c.kinds.valueKind;
    // A new table owns no slots until it is activated.
    EXPECT_EQ(c.table->getCapacity(), 0);
    EXPECT_TRUE(c.table->_autoRehash);
    EXPECT_EQ(c.table->_loadFactor, 0.5f);
    delete c.table;
  }
  // The named tables add no fields to the base table, so all of them share one layout.
  static_assert(sizeof(kwStringInsensitiveNonRefObjectHashTable) == sizeof(kwHashTable));
  static_assert(sizeof(kwReferenceResolverSet) == sizeof(kwHashTable));
  static_assert(sizeof(kwNonRefStringObjectHashTable::KeyType) == sizeof(void*));

  // The untyped table is always empty.
  kwHashTable untyped(&pool);
  untyped.activate(8);
  // Without key and value types there is nothing to store, so activate leaves the capacity at 0.
  EXPECT_EQ(untyped.getCapacity(), 0);
  EXPECT_FALSE(untyped.insertFromMemory("1", "2"));
  EXPECT_EQ(untyped.removeFromMemory("1"), Keel::kFailure);
}

// ---- Model test: random operations against std::unordered_map ----

template <class TableT, class MakeKey>
void runModel(TrackingTestPool& pool, MakeKey makeKey, int keySpace, unsigned seed, unsigned capacity = 3) {
  using K = typename TableT::KeyType;
  using Traits = typename TableT::TraitsType;
  // The seed is fixed by the caller, so a failing step can be repeated.
  std::mt19937 random(seed);
  TableT table(&pool);
  table.activate(capacity);  // 3: never a power of two as it doubles
  std::unordered_map<int, int> model;
  for (int step = 0; step < 4000; ++step) {
    // 4000 steps over at most 300 ids make sure that ids come up again, so replacements and
    // removals hit stored keys as well as absent ones.
    const int id = static_cast<int>(random() % static_cast<unsigned>(keySpace));
    const K key = makeKey(id);
    const unsigned op = random() % 10;
    // Half of the steps insert, three in ten remove and one in ten looks up. The last tenth
    // rehashes, but only at steps 9, 509, 1009 and so on.
    if (op < 5) {
      ASSERT_TRUE(table.insert(key, step, Traits::hash(key)));
      model[id] = step;
    } else if (op < 8) {
      table.remove(key, Traits::hash(key));
      model.erase(id);
    } else if (op == 8) {
      int value = -1;
      const bool found = table.lookup(key, value);
      ASSERT_EQ(found, model.count(id) == 1) << "step " << step;
      if (found) {
        ASSERT_EQ(value, model[id]);
      }
    } else if (step % 500 == 9) {
      table.rehash(1);
    }
    // Compared after each step, so the failing operation is named at once and not found much later
    // by a lookup.
    ASSERT_EQ(table._hashItemCount, static_cast<int>(model.size())) << "step " << step;
  }
  // Goes through every id, including absent ones, so keys that should be gone are checked too.
  for (int id = 0; id < keySpace; ++id) {
    int value = -1;
    const bool found = table.lookup(makeKey(id), value);
    ASSERT_EQ(found, model.count(id) == 1) << id;
    if (found) {
      ASSERT_EQ(value, model[id]);
    }
  }
  // Back to empty by removal only.
  for (const auto& entry : model) {
    const K key = makeKey(entry.first);
    table.remove(key, Traits::hash(key));
  }
  EXPECT_EQ(table._hashItemCount, 0);
  // Removal leaves no markers behind, so an emptied table must look like a new one in every slot.
  for (int i = 0; i < table.getCapacity(); ++i) EXPECT_FALSE(table.isValid(i));
}

TEST_F(HashTableTest, RandomOperationsMatchAStandardMap) {
  // The capacities here run 3, 6, 12, 24, 48 and on. In the second run the keys are multiples of
  // 16, so at capacity 48 they have only three homes, 0, 16 and 32, and build long runs.
  runModel<kwIntIntHashTable>(pool, [](int id) { return id * 7919 - 200; }, 300, 1234u);
  // Keys that share home slots: the pass-through hash of multiples of 16.
  runModel<kwIntIntPassThroughHashTable>(pool, [](int id) { return id * 16; }, 200, 99u);
  // These keys differ only in their upper 32 bits, so a hash that dropped that half would give
  // them all one value.
  runModel<kwTUHashTable<unsigned long long, int>>(
      pool, [](int id) { return (static_cast<unsigned long long>(id) << 33) | 1u; }, 300, 7u);

  kwTestStringPoolScope strings;
  std::vector<kwStringRef> names;
  for (int id = 0; id < 300; ++id) names.emplace_back(("name_" + std::to_string(id)).c_str());
  // The vector keeps one reference to each name, so the strings stay alive throughout the run and
  // the keys are the same each time.
  runModel<kwStringIntHashTable>(pool, [&](int id) { return names[static_cast<size_t>(id)]; }, 300, 42u);
  runModel<kwStringInsensitiveIntHashTable>(pool, [&](int id) { return names[static_cast<size_t>(id)]; }, 300, 43u);
}

// Tagged tables probe tags beside the keys. Ten keys share every hash (so
// equal tags still need the key compared), and runs collide and wrap at
// power-of-two capacities (homes from the tags) and at others (homes from
// the keys).
struct TaggedTraits : kwHashTraits<int> {
  static constexpr bool kProbeTags = true;
  // Keys 0 to 9 all hash to 0, 10 to 19 to 1, and so on.
  static unsigned hash(const int& key) { return static_cast<unsigned>(key / 10); }
};
struct TaggedTopBitTraits : kwHashTraits<int> {
  static constexpr bool kProbeTags = true;
  // Hashes that differ only in the top bit share one tag.
  static unsigned hash(const int& key) { return static_cast<unsigned>(key) << 28; }
};

TEST_F(HashTableTest, TaggedTablesMatchAStandardMap) {
  // Tags are used only where the traits ask for them, so the plain int table has none.
  static_assert(kwTUHashTable<int, int, TaggedTraits>::kTagged && !kwIntIntHashTable::kTagged);
  // Doubling from 4 stays on powers of two, while doubling from 3 never reaches one.
  runModel<kwTUHashTable<int, int, TaggedTraits>>(pool, [](int id) { return id; }, 300, 5u, 4);
  runModel<kwTUHashTable<int, int, TaggedTraits>>(pool, [](int id) { return id; }, 300, 6u, 3);
  // With 8 slots every one of these hashes is a multiple of 8, so all keys start at slot 0. With 5
  // slots key 1 starts at slot 1, because 2^28 leaves a remainder of 1.
  runModel<kwTUHashTable<int, int, TaggedTopBitTraits>>(pool, [](int id) { return id; }, 16, 8u, 8);
  runModel<kwTUHashTable<int, int, TaggedTopBitTraits>>(pool, [](int id) { return id; }, 16, 9u, 5);
}

// Keys written in place without keysEdited are not seen by a tagged table;
// after it, the tags are rebuilt and agree with the keys again.
TEST_F(HashTableTest, TaggedTablesFollowKeysEditedInPlace) {
  kwTUHashTable<int, int, TaggedTraits> table(&pool);
  table.activate(8);
  // 15 / 10 is 1, so the key goes to slot 1 and leaves slot 2 free for the edit below.
  ASSERT_TRUE(table.insert(15, 1, TaggedTraits::hash(15)));
  int value = 0;
  ASSERT_TRUE(table.lookup(15, value));
  const int slot = table.findLive(15, TaggedTraits::hash(15));
  ASSERT_GE(slot, 0);
  // Move the key to another home: its own hash there is 2.
  table.getKeys()[slot] = kwHashEmptyInt;
  // 25 / 10 is 2, so the key has to stand in slot 2 to be found from its home. One key goes and
  // one comes, which leaves the number of entries at 1.
  table.getKeys()[2] = 25;
  table.getValues()[2] = 7;
  // Must come after the last key is written, since the tags are made from the keys as they stand
  // at this moment.
  table.keysEdited();
  EXPECT_FALSE(table.lookup(15, value));
  ASSERT_TRUE(table.lookup(25, value));
  EXPECT_EQ(value, 7);
  table.clear();
  // Clearing must reset the tags along with the keys, so that neither this lookup nor the insert
  // after it meets a tag without a key.
  EXPECT_FALSE(table.lookup(25, value));
  EXPECT_TRUE(table.insert(25, 8, TaggedTraits::hash(25)));
  ASSERT_TRUE(table.lookup(25, value));
  EXPECT_EQ(value, 8);
}

}  // namespace
