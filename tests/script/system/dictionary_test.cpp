#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/io/kwb/kwb_file.h"
#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/kwx/kwx_file.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_file_services.h"
#include "core/io/xml/xml_document.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/result.h"
#include "script/system/script_dictionary.h"
#include "script/vm/debug_hooks.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/type_meta_field.h"
#include "tests/core/io/storage_fixture.h"
#include "tests/script/system/system_support.h"

namespace kwtest {
namespace {

using DotNet::DotNetData;
using DotNet::DotNetType;

const DotNetType kI4Type(nullptr, DotNet::kElementTypeI4 | DotNet::kIsSimple);
const DotNetType kStringType(nullptr, DotNet::kElementTypeString | DotNet::kIsSimple);
const DotNetType kU1Type(nullptr, DotNet::kElementTypeU1 | DotNet::kIsSimple);

class DictionaryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static Program* program = [] {
      auto* p = new Program("kwtestDictionaries");
      tearDowns().push_back([p] { delete p; });
      p->addClass("IntMap", "Dictionary_2");
      p->addClass("TextMap", "Dictionary_2");
      p->addClass("ObjectKeys", "Dictionary_2");
      p->addClass("ObjectValues", "Dictionary_2");
      p->addClass("ByteKeys", "Dictionary_2");
      EXPECT_NE(p->load(), nullptr);
      setArguments(p->classMeta("IntMap"), {kI4Type, kI4Type});
      setArguments(p->classMeta("TextMap"), {kStringType, kI4Type});
      const DotNetType waiter(kwtestWaiter::getClassMetaSafe(), DotNet::kElementTypeObject);
      setArguments(p->classMeta("ObjectKeys"), {waiter, kI4Type});
      setArguments(p->classMeta("ObjectValues"), {kI4Type, waiter});
      setArguments(p->classMeta("ByteKeys"), {kU1Type, kI4Type});
      return p;
    }();
    intMap = program->classMeta("IntMap");
    textMap = program->classMeta("TextMap");
    objectKeys = program->classMeta("ObjectKeys");
    objectValues = program->classMeta("ObjectValues");
    byteKeys = program->classMeta("ByteKeys");
    ASSERT_NE(intMap, nullptr);
  }
  static void setArguments(Core::kwMetaObject* meta, std::vector<DotNetType> types) {
    DotNet::kwDotNetMetaObject* script = DotNet::asScriptMeta(meta);
    ASSERT_NE(script, nullptr);
    script->_templateParameters = DotNet::DotNetTypeList::instantiateFromPool(nullptr);
    for (const DotNetType& type : types) script->_templateParameters->append(type);
  }
  DotNet::Dictionary_2* make(DotNetData& holder, Core::kwMetaObject* meta) {
    return dynamic_cast<DotNet::Dictionary_2*>(holder.createInstance(meta));
  }
  Core::kwMetaObject* intMap = nullptr;
  Core::kwMetaObject* textMap = nullptr;
  Core::kwMetaObject* objectKeys = nullptr;
  Core::kwMetaObject* objectValues = nullptr;
  Core::kwMetaObject* byteKeys = nullptr;
};

DotNetData call(const DotNetData& self, const char* name, std::vector<DotNetData> arguments = {},
                const char* className = "Dictionary_2") {
  arguments.insert(arguments.begin(), self);
  return callNative(className, name, std::move(arguments));
}

// Keys of capacity 8 that share one home slot.
std::vector<int> collidingKeys(int count) {
  std::vector<int> keys;
  const unsigned home = DotNet::DotNetHashTraits::hash(i4(1)) % 8;
  for (int k = 1; static_cast<int>(keys.size()) < count; ++k) {
    if (DotNet::DotNetHashTraits::hash(i4(k)) % 8 == home) keys.push_back(k);
  }
  return keys;
}

TEST_F(DictionaryFixture, GrowthOnTheFifthAndNinthKeysAndIntegerKeysByTheirWord) {
  EXPECT_EQ(Core::kwFindMetaObject("Dictionary_2")->createInstance(nullptr), nullptr);
  DotNetData holder;
  DotNet::Dictionary_2* d = make(holder, intMap);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->getMeta(), intMap);
  EXPECT_EQ(d->getCapacity(), 8);
  const int expected[] = {8, 8, 8, 8, 16, 16, 16, 16, 32};
  for (int i = 0; i < 9; ++i) {
    call(holder, "Add_Internal", {i4(100 + i), i4(i)});
    EXPECT_EQ(d->getCapacity(), expected[i]) << "after key " << i + 1;
  }
  EXPECT_EQ(call(holder, "get_Count_Internal").getInt(), 9);
  call(holder, "Add_Internal", {i4(100), i4(-1)});
  EXPECT_EQ(call(holder, "get_Count_Internal").getInt(), 9);
  EXPECT_EQ(call(holder, "get_Item_Internal", {i4(100)}).getInt(), -1);
  // An unsigned key of the same word is the same key.
  call(holder, "set_Item_Internal", {u4(100), i4(-2)});
  EXPECT_EQ(call(holder, "get_Count_Internal").getInt(), 9);
  EXPECT_EQ(call(holder, "get_Item_Internal", {i4(100)}).getInt(), -2);
  EXPECT_EQ(call(holder, "get_Item_Internal", {u4(100)}).getInt(), -2);
  const DotNetData absent = call(holder, "get_Item_Internal", {i4(5)});
  EXPECT_EQ(absent.getType()._flags, DotNet::kElementTypeVoid | DotNet::kIsSimple);
  EXPECT_TRUE(call(holder, "ContainsValue_Internal", {i4(3)}).getBool());
  EXPECT_TRUE(call(holder, "ContainsValue_Internal", {u4(3)}).getBool());
  EXPECT_FALSE(call(holder, "ContainsValue_Internal", {r4(3.0f)}).getBool()) << "a float is no integer key";
  EXPECT_FALSE(call(holder, "ContainsKey_Internal", {DotNetData()}).getBool());

  call(holder, "Clear_Internal");
  EXPECT_EQ(call(holder, "get_Count_Internal").getInt(), 0);
  EXPECT_EQ(d->getCapacity(), 32);
  EXPECT_FALSE(call(holder, "ContainsKey_Internal", {i4(100)}).getBool());
}

TEST_F(DictionaryFixture, StringKeysByTextAndKeysWithoutText) {
  DotNetData holder;
  ASSERT_NE(make(holder, textMap), nullptr);
  const std::string a = "door";
  call(holder, "Add_Internal", {str(a.c_str()), i4(1)});
  EXPECT_TRUE(call(holder, "ContainsKey_Internal", {str(std::string("do").append("or").c_str())}).getBool());
  call(holder, "Add_Internal", {str(nullptr), i4(2)});
  call(holder, "Add_Internal", {str(""), i4(3)});
  EXPECT_EQ(DotNet::DotNetHashTraits::hash(str(nullptr)), 0u);
  EXPECT_EQ(call(holder, "get_Item_Internal", {str(nullptr)}).getInt(), 2);
  EXPECT_EQ(call(holder, "get_Item_Internal", {str("")}).getInt(), 3);
  EXPECT_EQ(call(holder, "get_Count_Internal").getInt(), 3);

  // A text outside the string pool (held, not owned) hashes and matches as
  // the pooled text does.
  static const char kDoor[] = "door";
  DotNetData plain;
  plain.setValue(kStringType, reinterpret_cast<uintptr_t>(kDoor));
  EXPECT_FALSE(plain.isOwned());
  EXPECT_EQ(DotNet::DotNetHashTraits::hash(plain), DotNet::DotNetHashTraits::hash(str("door")));
  EXPECT_EQ(call(holder, "get_Item_Internal", {plain}).getInt(), 1);
}

TEST_F(DictionaryFixture, RemovalInsideCollidingRunsAndItsResult) {
  DotNetData holder;
  DotNet::Dictionary_2* d = make(holder, intMap);
  ASSERT_NE(d, nullptr);
  const std::vector<int> keys = collidingKeys(3);
  for (int k : keys) call(holder, "Add_Internal", {i4(k), i4(k * 10)});
  ASSERT_EQ(d->getCapacity(), 8);
  EXPECT_FALSE(call(holder, "Remove_Internal", {i4(-77)}).getBool());
  EXPECT_EQ(call(holder, "get_Count_Internal").getInt(), 3);
  EXPECT_TRUE(call(holder, "Remove_Internal", {i4(keys[0])}).getBool());
  EXPECT_FALSE(call(holder, "ContainsKey_Internal", {i4(keys[0])}).getBool());
  EXPECT_EQ(call(holder, "get_Item_Internal", {i4(keys[1])}).getInt(), keys[1] * 10);
  EXPECT_EQ(call(holder, "get_Item_Internal", {i4(keys[2])}).getInt(), keys[2] * 10);
  EXPECT_TRUE(call(holder, "Remove_Internal", {i4(keys[1])}).getBool());
  EXPECT_EQ(call(holder, "get_Item_Internal", {i4(keys[2])}).getInt(), keys[2] * 10);
  EXPECT_EQ(call(holder, "get_Count_Internal").getInt(), 1);

  DotNetData target = str("old");
  DotNetData reference;
  reference.setReference(&target, kI4Type);
  EXPECT_TRUE(call(holder, "TryGetValue_Internal", {i4(keys[2]), reference}).getBool());
  EXPECT_EQ(target.getInt(), keys[2] * 10);
  EXPECT_FALSE(call(holder, "TryGetValue_Internal", {i4(keys[0]), reference}).getBool());
  EXPECT_EQ(target.getType(), kI4Type);
  EXPECT_EQ(target.getInt(), 0);

  const DotNetData none = object(nullptr);
  EXPECT_FALSE(call(none, "Remove_Internal", {i4(1)}).getBool());
  EXPECT_EQ(call(none, "get_Count_Internal").getInt(), 0);
  EXPECT_EQ(call(none, "GetEnumerator_Internal").getObject(), nullptr);
}

// A run of seven keys reaches past the four tags read from its home slot,
// and runs that start near the end of the table wrap through slot 0; the
// lookups read the tags four at a time and must stop, and find, exactly
// where the table's own one-slot walk does.
TEST_F(DictionaryFixture, LookupsOnLongRunsAndRunsThatWrapMatchTheTablesOwnWalk) {
  for (const unsigned home : {3u, 12u, 14u, 15u}) {
    DotNetData holder;
    DotNet::Dictionary_2* d = make(holder, intMap);
    ASSERT_NE(d, nullptr);
    std::vector<int> held, absent;
    for (int k = 1; held.size() < 7 || absent.size() < 4; ++k) {
      if (DotNet::DotNetHashTraits::hash(i4(k)) % 16 != home) continue;
      (held.size() < 7 ? held : absent).push_back(k);
    }
    for (int k : held) call(holder, "Add_Internal", {i4(k), i4(k * 3)});
    ASSERT_EQ(d->getCapacity(), 16);
    auto expectSameAsWalk = [&](int k) {
      const DotNetData key = i4(k);
      int slot = -1;
      const bool found = d->findKey(key, &slot);
      const int walked = d->findLive(key, DotNet::DotNetHashTraits::hash(key));
      EXPECT_EQ(found, walked >= 0) << k;
      if (found) {
        EXPECT_EQ(slot, walked) << k;
      }
    };
    for (int k : held) {
      EXPECT_EQ(call(holder, "get_Item_Internal", {i4(k)}).getInt(), k * 3) << home << " " << k;
      expectSameAsWalk(k);
    }
    for (int k : absent) {
      EXPECT_FALSE(call(holder, "ContainsKey_Internal", {i4(k)}).getBool()) << home << " " << k;
      expectSameAsWalk(k);
    }
    // Removing from the middle of the run shifts the rest back across the
    // wrap; the remaining keys are still found, the removed one is not.
    EXPECT_TRUE(call(holder, "Remove_Internal", {i4(held[2])}).getBool());
    EXPECT_FALSE(call(holder, "ContainsKey_Internal", {i4(held[2])}).getBool());
    for (size_t i = 0; i < held.size(); ++i) {
      if (i != 2) {
        EXPECT_EQ(call(holder, "get_Item_Internal", {i4(held[i])}).getInt(), held[i] * 3) << home;
      }
    }
    // A key whose home lies inside the run lands past its end.
    int inside = 0;
    for (int k = 1; inside == 0; ++k) {
      if (DotNet::DotNetHashTraits::hash(i4(k)) % 16 == (home + 2) % 16) inside = k;
    }
    call(holder, "Add_Internal", {i4(inside), i4(-1)});
    EXPECT_EQ(call(holder, "get_Item_Internal", {i4(inside)}).getInt(), -1) << home;
    expectSameAsWalk(inside);
    for (int k : absent) expectSameAsWalk(k);
  }
}

// get_Item into a result slot of the caller's (callNative's starts void);
// the native's exit code.
int getItemInto(const DotNetData& self, const DotNetData& key, DotNetData* result);

// Tables of 64 and 32 slots, where get_Item decides most keys in the probe
// tags of the first and second group of four from the home slot: held and
// absent keys at home, in either group, past both (a run of ten) and where
// a group would run past the last slot answer as the table's own walk, into
// a result slot that owns an object or into none; so does a key whose tag
// another key of the same word and another type shares, and every key once
// a removal has shifted a run back or the tags are stale.
TEST_F(DictionaryFixture, GetItemAcrossTheProbeTagGroupsMatchesTheTablesOwnWalk) {
  constexpr unsigned kSlots = 64;
  struct Run {
    unsigned home;
    size_t held;  // of the keys found for the home, the first this many are added
    std::vector<int> keys;
  };
  // Home 2: past both groups; 30: ends in the first; 40: in the second; 60:
  // its groups would pass the last slot (the run wraps into home 2's).
  std::vector<Run> runs = {{2, 10, {}}, {30, 3, {}}, {40, 6, {}}, {60, 6, {}}};
  for (int k = 1; std::any_of(runs.begin(), runs.end(), [](const Run& r) { return r.keys.size() < r.held + 3; }); ++k) {
    for (Run& r : runs) {
      if (DotNet::DotNetHashTraits::hash(i4(k)) % kSlots == r.home && r.keys.size() < r.held + 3) r.keys.push_back(k);
    }
  }
  DotNetData holder;
  DotNet::Dictionary_2* d = make(holder, intMap);
  ASSERT_NE(d, nullptr);
  std::set<int> held;
  for (const Run& r : runs) {
    for (size_t i = 0; i < r.held; ++i) {
      call(holder, "Add_Internal", {i4(r.keys[i]), i4(r.keys[i] * 3)});
      held.insert(r.keys[i]);
    }
  }
  ASSERT_EQ(d->getCapacity(), static_cast<int>(kSlots));
  auto expectAll = [&](const char* when) {
    for (const Run& r : runs) {
      for (int k : r.keys) {
        const DotNetData key = i4(k);
        const DotNetData got = call(holder, "get_Item_Internal", {key});
        const int walked = d->findLive(key, DotNet::DotNetHashTraits::hash(key));
        EXPECT_EQ(walked >= 0, held.count(k) == 1) << when << " " << k;
        if (held.count(k) == 1) {
          EXPECT_EQ(got.getType(), kI4Type) << when << " " << k;
          EXPECT_EQ(got.getInt(), k * 3) << when << " " << k;
        } else {
          EXPECT_EQ(got.getType()._flags, DotNet::kElementTypeVoid | DotNet::kIsSimple) << when << " " << k;
        }
      }
    }
  };
  expectAll("filled");

  // Into a slot that owns an object (given up) and into none, a hit in
  // the second group and a miss decided in the first.
  kwtestWaiter* old = kwtestWaiter::instantiateFromPool(nullptr);
  ASSERT_NE(old, nullptr);
  const DotNetData oldValue = object(old);
  old->release();
  const uint32_t oldCount = old->getRefCount();
  for (const int k : {runs[2].keys[5], runs[1].keys[4]}) {
    DotNetData result = oldValue;
    ASSERT_EQ(old->getRefCount(), oldCount + 1);
    EXPECT_EQ(getItemInto(holder, i4(k), &result), DotNet::kDotNetExitReturnValue);
    EXPECT_EQ(old->getRefCount(), oldCount) << k;
    EXPECT_EQ(result.getInt(), held.count(k) == 1 ? k * 3 : 0) << k;
    EXPECT_EQ(getItemInto(holder, i4(k), nullptr), DotNet::kDotNetExitReturnValue) << k;
  }

  // A removal near the start of the long run shifts the rest back.
  EXPECT_TRUE(call(holder, "Remove_Internal", {i4(runs[0].keys[1])}).getBool());
  held.erase(runs[0].keys[1]);
  expectAll("after a removal");
  // Tags that no longer describe the keys are not read.
  d->keysEdited();
  expectAll("stale tags");

  // Where the key type is no integer, Int32 w and UInt32 w are two keys
  // with one tag: whichever the walk meets first, each finds its own.
  DotNetData keyed;
  DotNet::Dictionary_2* byObject = make(keyed, objectKeys);
  ASSERT_NE(byObject, nullptr);
  for (int i = 100; i < 109; ++i) call(keyed, "Add_Internal", {i4(i), i4(i)});
  ASSERT_EQ(byObject->getCapacity(), 32);
  int word = 1;
  while (DotNet::DotNetHashTraits::hash(i4(word)) % 32 > 20) ++word;
  call(keyed, "Add_Internal", {u4(static_cast<uint32_t>(word)), i4(-1)});
  call(keyed, "Add_Internal", {i4(word), i4(-2)});
  call(keyed, "Add_Internal", {u4(static_cast<uint32_t>(word + 1)), i4(-3)});
  EXPECT_EQ(call(keyed, "get_Item_Internal", {u4(static_cast<uint32_t>(word))}).getInt(), -1);
  EXPECT_EQ(call(keyed, "get_Item_Internal", {i4(word)}).getInt(), -2);
  EXPECT_EQ(call(keyed, "get_Item_Internal", {u4(static_cast<uint32_t>(word + 1))}).getInt(), -3);
  EXPECT_EQ(call(keyed, "get_Item_Internal", {i4(word + 1)}).getType()._flags,
            DotNet::kElementTypeVoid | DotNet::kIsSimple);
  EXPECT_EQ(call(keyed, "get_Item_Internal", {i4(104)}).getInt(), 104);
}

// get_Item into a result slot of the caller's (callNative's starts void);
// the native's exit code.
int getItemInto(const DotNetData& self, const DotNetData& key, DotNetData* result) {
  Core::kwMetaFunction* function = Core::kwFindMetaObject("Dictionary_2")->getMetaFunction("get_Item_Internal");
  EXPECT_NE(function, nullptr);
  if (function == nullptr) return -1;
  DotNetData slots[2] = {self, key};
  DotNet::DotNetMethodCall c{};
  c._parameters = slots;
  return reinterpret_cast<DotNet::DotNetNativeFunction>(function->_functionPointer.words[0])(&c, nullptr, result);
}

// Lookups of integer keys are mostly decided at the key's home slot; there
// and past it the result slot gives up what it held and takes its own
// reference to the value, a key is read as the key type reads it, and keys
// of one word and different types stay apart where the key type is no
// integer.
TEST_F(DictionaryFixture, LookupsAtAndPastTheHomeSlotCountReferencesAndReadKeysAsTheKeyType) {
  const std::vector<int> keys = collidingKeys(3);  // keys[0] at home, keys[1] past it, keys[2] absent
  kwtestWaiter* thing = kwtestWaiter::instantiateFromPool(nullptr);
  kwtestWaiter* old = kwtestWaiter::instantiateFromPool(nullptr);
  ASSERT_NE(thing, nullptr);
  ASSERT_NE(old, nullptr);
  const DotNetData thingValue = object(thing);
  const DotNetData oldValue = object(old);
  thing->release();
  old->release();
  const uint32_t thingCount = thing->getRefCount();
  const uint32_t oldCount = old->getRefCount();

  DotNetData objects, numbers;
  ASSERT_NE(make(objects, objectValues), nullptr);
  ASSERT_NE(make(numbers, intMap), nullptr);
  for (int i = 0; i < 2; ++i) {
    call(objects, "Add_Internal", {i4(keys[i]), thingValue});
    call(numbers, "Add_Internal", {i4(keys[i]), i4(keys[i] * 10)});
  }
  ASSERT_EQ(thing->getRefCount(), thingCount + 2);
  for (int i = 0; i < 2; ++i) {
    // An owned value into a slot that owns another object.
    DotNetData result = oldValue;
    EXPECT_EQ(getItemInto(objects, i4(keys[i]), &result), DotNet::kDotNetExitReturnValue);
    EXPECT_EQ(result.getObject(), thing) << i;
    EXPECT_EQ(thing->getRefCount(), thingCount + 3) << i;
    EXPECT_EQ(old->getRefCount(), oldCount) << i;
    // A plain number into a slot that owns an object.
    result = oldValue;
    EXPECT_EQ(getItemInto(numbers, i4(keys[i]), &result), DotNet::kDotNetExitReturnValue);
    EXPECT_EQ(result.getType(), kI4Type) << i;
    EXPECT_EQ(result.getInt(), keys[i] * 10) << i;
    EXPECT_EQ(thing->getRefCount(), thingCount + 2) << i;
    EXPECT_EQ(old->getRefCount(), oldCount) << i;
  }
  // An absent key (its home slot taken) gives the void value, also into an
  // owning slot; no result slot at all is answered too.
  DotNetData result = oldValue;
  EXPECT_EQ(getItemInto(numbers, i4(keys[2]), &result), DotNet::kDotNetExitReturnValue);
  EXPECT_EQ(result.getType()._flags, DotNet::kElementTypeVoid | DotNet::kIsSimple);
  EXPECT_EQ(old->getRefCount(), oldCount);
  for (int k : keys) EXPECT_EQ(getItemInto(objects, i4(k), nullptr), DotNet::kDotNetExitReturnValue) << k;

  // Byte keys: a word the stack gave as UInt32 reads as its low byte.
  DotNetData bytes;
  ASSERT_NE(make(bytes, byteKeys), nullptr);
  call(bytes, "Add_Internal", {i4(5), i4(50)});
  EXPECT_EQ(call(bytes, "get_Item_Internal", {u4(0x105)}).getInt(), 50);
  EXPECT_EQ(call(bytes, "get_Item_Internal", {i4(5)}).getInt(), 50);
  EXPECT_EQ(call(bytes, "get_Count_Internal").getInt(), 1);

  // Object keys: Int32 7 and UInt32 7 hash alike and are two keys.
  DotNetData keyed;
  ASSERT_NE(make(keyed, objectKeys), nullptr);
  call(keyed, "Add_Internal", {i4(7), i4(1)});
  EXPECT_EQ(call(keyed, "get_Item_Internal", {u4(7)}).getType()._flags, DotNet::kElementTypeVoid | DotNet::kIsSimple);
  call(keyed, "Add_Internal", {u4(7), i4(2)});
  EXPECT_EQ(call(keyed, "get_Item_Internal", {i4(7)}).getInt(), 1);
  EXPECT_EQ(call(keyed, "get_Item_Internal", {u4(7)}).getInt(), 2);
  EXPECT_EQ(call(keyed, "get_Count_Internal").getInt(), 2);
}

// Keys the stack gives as another integer type (arithmetic on Int32 locals
// may leave a UInt32 or a sign-extended Int16 word) are read as the key
// type by every lookup, at home, past home and absent; an absent key's
// TryGetValue writes the value type's default.
TEST_F(DictionaryFixture, LookupsReadKeysOfOtherIntegerTypesAsTheKeyType) {
  const std::vector<int> keys = collidingKeys(3);  // keys[0] at home, keys[1] past it, keys[2] absent
  DotNetData numbers, texts, objects;
  ASSERT_NE(make(numbers, intMap), nullptr);
  ASSERT_NE(make(texts, textMap), nullptr);
  ASSERT_NE(make(objects, objectValues), nullptr);
  for (int i = 0; i < 2; ++i) call(numbers, "Add_Internal", {i4(keys[i]), i4(keys[i] * 10)});
  call(numbers, "Add_Internal", {i4(-3), i4(-30)});
  call(objects, "Add_Internal", {i4(keys[0]), object(nullptr)});
  auto typed = [](uint32_t element, uint32_t word) {
    DotNetData value;
    value.setValue(DotNetType(nullptr, element | DotNet::kIsSimple), word);
    return value;
  };
  struct Case {
    DotNetData key;
    bool held;
    int value;
  };
  const Case cases[] = {
      {u4(static_cast<uint32_t>(keys[0])), true, keys[0] * 10},
      {u4(static_cast<uint32_t>(keys[1])), true, keys[1] * 10},
      {u4(static_cast<uint32_t>(keys[2])), false, 0},
      {u4(0xFFFFFFFDu), true, -30},
      {typed(DotNet::kElementTypeI2, 0xFFFFFFFDu), true, -30},
      {typed(DotNet::kElementTypeU1, static_cast<uint32_t>(keys[1])), true, keys[1] * 10},
      {i4(keys[2]), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.getUInt());
    SCOPED_TRACE(c.key.getType()._flags);
    const DotNetData item = call(numbers, "get_Item_Internal", {c.key});
    EXPECT_EQ(item.getType(), c.held ? kI4Type : DotNetType(nullptr, DotNet::kElementTypeVoid | DotNet::kIsSimple));
    if (c.held) {
      EXPECT_EQ(item.getInt(), c.value);
    }
    EXPECT_EQ(call(numbers, "ContainsKey_Internal", {c.key}).getBool(), c.held);
    DotNetData target = str("old");
    DotNetData reference;
    reference.setReference(&target, kI4Type);
    EXPECT_EQ(call(numbers, "TryGetValue_Internal", {c.key, reference}).getBool(), c.held);
    EXPECT_EQ(target.getType(), kI4Type);
    EXPECT_EQ(target.getInt(), c.value);
  }
  EXPECT_EQ(call(numbers, "get_Count_Internal").getInt(), 3);

  // A text-keyed table holds no integer key; an absent key of an object
  // value type writes the null object.
  DotNetData target = i4(9);
  DotNetData reference;
  reference.setReference(&target, kI4Type);
  EXPECT_FALSE(call(texts, "TryGetValue_Internal", {u4(5), reference}).getBool());
  EXPECT_EQ(target.getType(), kI4Type);
  EXPECT_EQ(target.getInt(), 0);
  target = i4(9);
  EXPECT_FALSE(call(objects, "TryGetValue_Internal", {u4(static_cast<uint32_t>(keys[2])), reference}).getBool());
  EXPECT_FALSE(target.isSimple());
  EXPECT_EQ(target.getObject(), nullptr);
  target = i4(9);
  EXPECT_TRUE(call(objects, "TryGetValue_Internal", {u4(static_cast<uint32_t>(keys[0])), reference}).getBool());
  EXPECT_EQ(target.getObject(), nullptr);
}

TEST_F(DictionaryFixture, EnumeratorsHandOutPairsAndReuseThemWhenNotKept) {
  DotNetData holder;
  ASSERT_NE(make(holder, intMap), nullptr);
  DotNetData empty = call(holder, "GetEnumerator_Internal");
  ASSERT_NE(empty.getObject(), nullptr);
  EXPECT_FALSE(call(empty, "MoveNext_Internal", {}, "Enumerator").getBool());

  for (int k : {1, 2, 3}) call(holder, "Add_Internal", {i4(k), i4(k * 10)});
  DotNetData e = call(holder, "GetEnumerator_Internal");
  std::set<int> seen;
  std::vector<Core::kwObject*> pairs;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(call(e, "MoveNext_Internal", {}, "Enumerator").getBool());
    const DotNetData pair = call(e, "get_Current_Internal", {}, "Enumerator");
    pairs.push_back(pair.getObject());
    const int key = callNative("KeyValuePair_2", "get_Key_Internal", {pair}).getInt();
    EXPECT_EQ(callNative("KeyValuePair_2", "get_Value_Internal", {pair}).getInt(), key * 10);
    seen.insert(key);
  }
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
  // Not kept: the two pairs alternate.
  EXPECT_NE(pairs[0], pairs[1]);
  EXPECT_EQ(pairs[0], pairs[2]);
  const int last = callNative("KeyValuePair_2", "get_Key_Internal", {call(e, "get_Current_Internal", {}, "Enumerator")}).getInt();
  EXPECT_FALSE(call(e, "MoveNext_Internal", {}, "Enumerator").getBool());
  EXPECT_FALSE(call(e, "MoveNext_Internal", {}, "Enumerator").getBool());
  EXPECT_EQ(callNative("KeyValuePair_2", "get_Key_Internal", {call(e, "get_Current_Internal", {}, "Enumerator")}).getInt(),
            last);

  // Kept: a pair a script holds is never overwritten.
  DotNetData again = call(holder, "GetEnumerator_Internal");
  ASSERT_TRUE(call(again, "MoveNext_Internal", {}, "Enumerator").getBool());
  const DotNetData kept0 = call(again, "get_Current_Internal", {}, "Enumerator");
  const int keptKey = callNative("KeyValuePair_2", "get_Key_Internal", {kept0}).getInt();
  ASSERT_TRUE(call(again, "MoveNext_Internal", {}, "Enumerator").getBool());
  const DotNetData kept1 = call(again, "get_Current_Internal", {}, "Enumerator");
  ASSERT_TRUE(call(again, "MoveNext_Internal", {}, "Enumerator").getBool());
  const DotNetData third = call(again, "get_Current_Internal", {}, "Enumerator");
  EXPECT_NE(third.getObject(), kept0.getObject());
  EXPECT_NE(third.getObject(), kept1.getObject());
  EXPECT_EQ(callNative("KeyValuePair_2", "get_Key_Internal", {kept0}).getInt(), keptKey);

  // The enumerator keeps its dictionary alive.
  holder.setVoid();
  EXPECT_FALSE(call(again, "MoveNext_Internal", {}, "Enumerator").getBool());
}

TEST_F(DictionaryFixture, TextObjectFilesAndItemsFromText) {
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdTemporary);
  struct Case {
    const char* xml;
    int result;
    std::vector<std::pair<int, int>> pairs;
  };
  const Case cases[] = {
      {"<d count='3'><dictitem key='1' value='10'/><dictitem key='2' value='20'/><dictitem key='3' value='30'/>"
       "<dictitem key='4' value='40'/><dictitem key='5' value='50'/></d>",
       Keel::kSuccess,
       {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}}},
      {"<d count='0'><dictitem key='7' value='70'/></d>", Keel::kSuccess, {{7, 70}}},
      {"<d count='-9'><dictitem key='7' value='70'/><x key='8' value='1'/></d>", Keel::kSuccess, {{7, 70}}},
      {"<d><dictitem key='x' value='1'/><dictitem key='2' value='y'/><dictitem key='3'/><dictitem value='4'/>"
       "<dictitem key='6' value='60'/></d>",
       Keel::kFailure,
       {{6, 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    DotNetData holder;
    DotNet::Dictionary_2* d = make(holder, intMap);
    ASSERT_NE(d, nullptr);
    Core::kwXmlDocument input(pool);
    ASSERT_EQ(input.parse(c.xml), 0);
    Core::kwKWXFile reader(pool, "level");
    EXPECT_EQ(d->readFromXml(input.getFirstNode(), &reader), c.result);
    EXPECT_GE(d->getCapacity(), 1);
    EXPECT_EQ(d->_hashItemCount, static_cast<int>(c.pairs.size()));
    for (const auto& [key, value] : c.pairs) EXPECT_EQ(call(holder, "get_Item_Internal", {i4(key)}).getInt(), value);
  }

  // Saved and read again: the same pairs.
  DotNetData holder;
  DotNet::Dictionary_2* d = make(holder, textMap);
  ASSERT_NE(d, nullptr);
  call(holder, "Add_Internal", {str("a b"), i4(1)});
  call(holder, "Add_Internal", {str("c"), i4(-2)});
  Core::kwXmlDocument document(pool);
  Core::kwKWXFile writer(pool, "level");
  writer._document = &document;
  Core::kwXmlNode* root = document.addNode("dict");
  ASSERT_EQ(writer.writeContainer(d, root), 0);
  EXPECT_EQ(std::string(Core::kwXmlGetAttribute(root, "count")), "2");
  DotNetData copyHolder;
  DotNet::Dictionary_2* copy = make(copyHolder, textMap);
  ASSERT_NE(copy, nullptr);
  Core::kwKWXFile reader(pool, "level");
  EXPECT_EQ(copy->readFromXml(root, &reader), Keel::kSuccess);
  EXPECT_EQ(call(copyHolder, "get_Item_Internal", {str("a b")}).getInt(), 1);
  EXPECT_EQ(call(copyHolder, "get_Item_Internal", {str("c")}).getInt(), -2);

  EXPECT_EQ(copy->setItemFromString("#z", "26"), Keel::kSuccess);
  EXPECT_EQ(call(copyHolder, "get_Item_Internal", {str("z")}).getInt(), 26);
  EXPECT_EQ(copy->setItemFromString("#q", "no"), Keel::kFailure);
  EXPECT_EQ(copy->setItemFromString("z", "5"), Keel::kSuccess);
  EXPECT_EQ(copy->removeItemFromString("#z"), Keel::kSuccess);
  EXPECT_FALSE(call(copyHolder, "ContainsKey_Internal", {str("z")}).getBool());
  EXPECT_EQ(copy->removeItemFromString("z"), Keel::kFailure);
}

// Object keys and values travel as references and are resolved after the
// file is read; object keys are re-hashed once the file is loaded.
TEST_F(DictionaryFixture, ObjectKeysAndValuesAsReferences) {
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdTemporary);
  kwtestWaiter* door = kwtestWaiter::instantiateFromPool(nullptr);
  ASSERT_NE(door, nullptr);
  const DotNetData doorValue = object(door);
  door->release();

  DotNetData keysHolder;
  DotNet::Dictionary_2* keyed = make(keysHolder, objectKeys);
  ASSERT_NE(keyed, nullptr);
  Core::kwXmlDocument input(pool);
  ASSERT_EQ(input.parse("<d><dictitem key='this.door' value='5'/><dictitem key='this.nowhere' value='6'/>"
                        "<dictitem key='this.door' value='x'/></d>"),
            0);
  Core::kwKWXFile reader(pool, "level");
  reader.addObject(door, "door");
  EXPECT_EQ(keyed->readFromXml(input.getFirstNode(), &reader), Keel::kSuccess);
  EXPECT_EQ(keyed->_hashItemCount, 0) << "deferred until the file is read";
  EXPECT_NE(reader.resolveContainerReferences(), 0) << "two entries do not resolve or parse";
  EXPECT_EQ(keyed->_hashItemCount, 1);
  keyed->onFileLoaded();
  EXPECT_EQ(call(keysHolder, "get_Item_Internal", {doorValue}).getInt(), 5);

  Core::kwXmlDocument document(pool);
  Core::kwKWXFile writer(pool, "level");
  writer._document = &document;
  writer.addObject(door, "door");
  Core::kwXmlNode* root = document.addNode("dict");
  ASSERT_EQ(writer.writeContainer(keyed, root), 0);
  Core::kwXmlNode* item = Core::kwXmlGetNextElement(root, nullptr);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(std::string(Core::kwXmlGetAttribute(item, "key")), "this.door");
  EXPECT_EQ(std::string(Core::kwXmlGetAttribute(item, "value")), "5");

  DotNetData valuesHolder;
  DotNet::Dictionary_2* valued = make(valuesHolder, objectValues);
  ASSERT_NE(valued, nullptr);
  Core::kwXmlDocument second(pool);
  ASSERT_EQ(second.parse("<d><dictitem key='1' ref='this.door'/><dictitem key='2' value='this.door'/></d>"), 0);
  Core::kwKWXFile secondReader(pool, "level");
  secondReader.addObject(door, "door");
  EXPECT_EQ(valued->readFromXml(second.getFirstNode(), &secondReader), Keel::kFailure) << "an object value needs a ref";
  EXPECT_EQ(secondReader.resolveContainerReferences(), 0);
  EXPECT_EQ(call(valuesHolder, "get_Item_Internal", {i4(1)}).getObject(), door);
  EXPECT_FALSE(call(valuesHolder, "ContainsKey_Internal", {i4(2)}).getBool());
}

// Lookups probe tags kept beside the keys. Keys that reach the table other
// than through its operations (a binary file, a copy through the meta
// fields, keys written in place) are found all the same, and removal inside
// a colliding run leaves the rest reachable.
TEST_F(DictionaryFixture, KeysFromFilesCopiesAndInPlaceEditsAreFound) {
  const std::vector<int> colliding = collidingKeys(4);
  auto fill = [&](DotNetData& holder, int offset) {
    for (int k : colliding) call(holder, "Add_Internal", {i4(k + offset), i4(k)});
  };
  auto expectPairs = [&](const DotNetData& holder, int offset) {
    for (int k : colliding) {
      EXPECT_EQ(call(holder, "get_Item_Internal", {i4(k + offset)}).getInt(), k) << k + offset;
    }
  };

  // A copy through the meta fields into a table whose tags were built.
  DotNetData target, source;
  DotNet::Dictionary_2* d = make(target, intMap);
  ASSERT_NE(make(source, intMap), nullptr);
  fill(target, 0);
  fill(source, 1000);
  expectPairs(target, 0);
  d->copyFrom(source.getObject(), 1);
  expectPairs(target, 1000);
  EXPECT_FALSE(call(target, "ContainsKey_Internal", {i4(colliding[0])}).getBool());
  EXPECT_TRUE(call(target, "Remove_Internal", {i4(colliding[1] + 1000)}).getBool());
  EXPECT_EQ(call(target, "get_Item_Internal", {i4(colliding[3] + 1000)}).getInt(), colliding[3]);

  // Keys written in place, then told to the table.
  const int capacity = d->getCapacity();
  int slot = -1;
  ASSERT_TRUE(d->findKey(i4(colliding[3] + 1000), &slot));
  d->getKeys()[slot].setInt(-5);
  d->keysEdited();
  d->rehash(1);
  EXPECT_EQ(call(target, "get_Item_Internal", {i4(-5)}).getInt(), colliding[3]);
  EXPECT_FALSE(call(target, "ContainsKey_Internal", {i4(colliding[3] + 1000)}).getBool());
  EXPECT_EQ(d->getCapacity(), capacity);

  // A binary file: the blocks are read as they were saved.
  Core::kwInstallObjectFileDirectoryServices();
  Core::kwRegisterKWBClasses();
  Core::kwGetStorageStartParameters().defaultMedia = Core::KW_MEDIA_HOST;
  Core::kwFilePath::setFactory(&Core::kwMakeBasePath);
  Core::kwFileContext::setPhysicalDeviceFactory(&Core::kwRecordingDevice::instantiate);
  Core::kwRecordingDevice::files().clear();
  ASSERT_NE(Core::kwFileContext::getInstance(), nullptr);
  auto* out = static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  out->addObject(source.getObject(), nullptr, "map");
  EXPECT_EQ(Core::kwKWBObjectSaver::writeDirectory(out, "host:/map.kwb", nullptr, {}), 0);
  Core::kwObjectRelease(out);
  auto* in = static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  Core::kwObjectLoader* loader = Core::kwObjectLoader::findLoaderByExtension("kwb");
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->read(in, "host:/map.kwb", Core::kBlocking, nullptr), 0);
  ASSERT_EQ(in->getObjectCount(), 1);
  auto* loaded = dynamic_cast<DotNet::Dictionary_2*>(in->getObject(0));
  ASSERT_NE(loaded, nullptr);
  DotNetData loadedHolder = object(loaded);
  EXPECT_EQ(call(loadedHolder, "get_Count_Internal").getInt(), 4);
  expectPairs(loadedHolder, 1000);
  EXPECT_FALSE(call(loadedHolder, "ContainsKey_Internal", {i4(colliding[0])}).getBool());
  EXPECT_TRUE(call(loadedHolder, "Remove_Internal", {i4(colliding[0] + 1000)}).getBool());
  EXPECT_EQ(call(loadedHolder, "get_Item_Internal", {i4(colliding[2] + 1000)}).getInt(), colliding[2]);
  loadedHolder.setVoid();
  Core::kwObjectRelease(in);
  Core::kwFileContext::releaseInstance();
  Core::kwFilePath::setFactory(nullptr);
  Core::kwFileContext::setPhysicalDeviceFactory(nullptr);
}

// One callvirt site of get_Item in a script loop, run again and again: the
// site binds the native once and runs it on the caller's slots from then on.
// Every answer is the table's present one as the table changes between runs
// (values overwritten, keys removed and added again, growth past several
// doublings); a null receiver at the same site answers 0 without the native
// running; with a debugger counted as attached the calls take the path that
// builds their frames, with the same answers.
TEST_F(DictionaryFixture, AGetItemCallSiteAnswersFromThePresentTable) {
  using Hgl::Op;
  Program p("kwtestDictionarySites");
  Hgl::Method item;
  item.declaringType = "Dictionary_2";
  item.name = "get_Item";
  item.parameters = {p.w.classType("Dictionary_2"), t(Hgl::kI4)};
  item.returnType = t(Hgl::kI4);
  const int itemRef = p.w.addMethodRef(item);
  // Sum(d, n): acc = acc * 31 + d[i] for i from 0 below n, one callvirt.
  Hgl::IlBuilder il(true);
  const Hgl::IlBuilder::Label loop = il.newLabel(), test = il.newLabel();
  il.ldcI4(0).op(Op::Stloc0).ldcI4(0).op(Op::Stloc1).branch(Op::Br, test);
  il.mark(loop).op(Op::Ldloc0).ldcI4(31).op(Op::Mul).op(Op::Ldarg0).op(Op::Ldloc1);
  il.call(Op::Callvirt, Hgl::Writer::refToken(itemRef), 2, true).op(Op::Add).op(Op::Stloc0);
  il.op(Op::Ldloc1).ldcI4(1).op(Op::Add).op(Op::Stloc1);
  il.mark(test).op(Op::Ldloc1).op(Op::Ldarg1).branch(Op::Blt, loop);
  il.op(Op::Ldloc0).ret();
  const int sum = p.addStatic("Sum", {p.w.classType("Dictionary_2"), t(Hgl::kI4)}, t(Hgl::kI4), il,
                              {t(Hgl::kI4), t(Hgl::kI4)});
  ASSERT_NE(p.load(), nullptr);

  DotNetData holder;
  ASSERT_NE(make(holder, intMap), nullptr);
  constexpr int kKeys = 64;
  std::vector<int> values(kKeys);
  auto put = [&](int key, int value) {
    call(holder, "set_Item_Internal", {i4(key), i4(value)});
    if (key < kKeys) values[static_cast<size_t>(key)] = value;
  };
  auto expected = [&values] {
    uint32_t acc = 0;
    for (int v : values) acc = acc * 31u + static_cast<uint32_t>(v);
    return static_cast<int32_t>(acc);
  };
  for (int k = 0; k < kKeys; ++k) put(k, k * 7 + 1);
  for (int round = 0; round < 4; ++round) {
    EXPECT_EQ(p.run(sum, {holder, i4(kKeys)}).getInt(), expected()) << "round " << round;
    // The next round's table: every third value overwritten, every fifth
    // key removed and added again with another value, and keys past the
    // loop's added (the table grows and moves its pairs).
    for (int k = 0; k < kKeys; k += 3) put(k, -(k + round * 100));
    for (int k = 0; k < kKeys; k += 5) {
      EXPECT_TRUE(call(holder, "Remove_Internal", {i4(k)}).getBool());
      put(k, k * 1000 + round);
    }
    for (int k = kKeys + round * 200; k < kKeys + (round + 1) * 200; ++k) put(k, k);
  }
  EXPECT_EQ(p.run(sum, {DotNetData(), i4(5)}).getInt(), 0) << "a null receiver";
  EXPECT_EQ(p.run(sum, {holder, i4(kKeys)}).getInt(), expected()) << "after the null receiver";
  ++DotNet::gAttachedDebuggers;
  put(kKeys - 1, 12345);
  EXPECT_EQ(p.run(sum, {holder, i4(kKeys)}).getInt(), expected()) << "with a debugger counted";
  --DotNet::gAttachedDebuggers;
  EXPECT_EQ(p.run(sum, {holder, i4(kKeys)}).getInt(), expected()) << "without one again";
}

}  // namespace
}  // namespace kwtest
