/*
 * Exercises a string-keyed table of components whose changes are held back while a walk is in
 * progress. The cases open walks with beginIterating and finishIterating, with a ComponentWalk
 * scope or as the frame walk, and change the table inside them. They then compare the raw slots,
 * which stay as they were, with the effective view that safeGet, safeCount and safeForEach give,
 * and check the slots again once the last walk has ended. The fixture's table and its four named
 * components are shared by the helpers below.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/entity/entity_walk.h"
#include "tests/framework/entity/entity_fixture.h"

using Core::kwSmartPointer;
using Core::kwStringRef;

namespace {

class ComponentTableTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    table = ComponentHashTable::create(nullptr, 1);
    for (const char* n : {"a", "b", "c", "d"}) comps[n] = recording(n);
  }
  void TearDown() override {
    // The table and the components must go before the base TearDown, which shuts the core down.
    Core::kwObjectRelease(table);
    for (auto& [n, c] : comps) Core::kwObjectRelease(c);
    EntityTest::TearDown();
  }
  // key=name pairs of a table in slot order.
  static std::string contents(const ComponentHashTable* t) {
    std::string out;
    for (int slot = 0; slot < t->getCapacity(); ++slot) {
      // A slot without a component is skipped, so an entry stored with a null component would not
      // show up either.
      if (Component* c = t->componentAt(slot)) {
        out += std::string(out.empty() ? "" : " ") + t->keyAt(slot).c_str() + "=" + RecordingComponent::nameOf(c);
      }
    }
    return out;
  }
  // The same, sorted by key (the order of a table of letters is not the
  // point of these cases).
  static std::string sorted(const ComponentHashTable* t) {
    std::map<std::string, std::string> byKey;
    for (int slot = 0; slot < t->getCapacity(); ++slot) {
      if (Component* c = t->componentAt(slot)) byKey[t->keyAt(slot).c_str()] = RecordingComponent::nameOf(c);
    }
    std::string out;
    for (auto& [k, v] : byKey) out += std::string(out.empty() ? "" : " ") + k + "=" + v;
    return out;
  }
  void add(ComponentHashTable* t, const char* key, const char* comp) {
    // The component name must be one of "a" to "d": operator[] would quietly insert a null pointer
    // for another name.
    t->safeAdd(kwStringRef(key), kwSmartPointer<Component>(comps[comp]));
  }
  // The component pointer is left empty, so the key alone selects the entry.
  void remove(ComponentHashTable* t, const char* key) { t->safeRemove(kwStringRef(key), kwSmartPointer<Component>()); }

  ComponentHashTable* table = nullptr;
  std::map<std::string, RecordingComponent*> comps;
};

TEST_F(ComponentTableTest, NumberedKeysWalkInTheSlotOrderOfTheirHashes) {
  // One component under twelve keys is enough, as the slot depends on the key only.
  for (int i = 0; i < 12; ++i) table->put(kwStringRef(std::to_string(i).c_str()), comps["a"]);
  std::vector<std::string> order;
  for (int slot = 0; slot < table->getCapacity(); ++slot) {
    if (table->isValid(slot)) order.emplace_back(table->keyAt(slot).c_str());
  }
  // FNV-1a of "0".."11" modulo the capacity of 32 that twelve entries grow
  // a table sized for one to, with linear probing.
  EXPECT_EQ(table->getCapacity(), 32);
  // Worked for "3" in the low five bits: the FNV basis gives 5 and the prime 19, the character
  // gives 19, 5 xor 19 is 22, and 22 * 19 = 418, which is 2 modulo 32. "4" lands in 3 and "10" in
  // 4, so these three come first.
  const std::vector<std::string> golden = {"3", "4", "10", "8", "6", "0", "5", "9", "2", "7", "11", "1"};
  EXPECT_EQ(order, golden);
}

// Changes made during a walk, the effective contents shown at once and the
// table after the walk ends.
TEST_F(ComponentTableTest, ChangesDuringAWalkApplyWhenItEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // key=comp
    std::vector<std::string> ops;     // "+key=comp" or "-key"
    // Expected while the walk is still open; in each case it equals the number of entries in
    // after.
    int safeCount;
    const char* after;
  };
  // The last case traced: k=a and j=b make 2, -j leaves 1, +m=c makes 2 and -k leaves 1, so only
  // m=c remains.
  const Case cases[] = {
      {"remove then add again", {"k=a"}, {"-k", "+k=b"}, 1, "k=b"},
      {"add then remove a present key", {"k=a"}, {"+k=b", "-k"}, 0, ""},
      {"add then remove an absent key", {"j=a"}, {"+k=b", "-k"}, 1, "j=a"},
      {"add over a present key", {"k=a"}, {"+k=b"}, 1, "k=b"},
      {"remove of an absent key is not counted", {"k=a"}, {"-z"}, 1, "k=a"},
      {"removals go before additions", {"k=a", "j=b"}, {"-j", "+m=c", "-k"}, 1, "m=c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentHashTable* t = ComponentHashTable::create(nullptr, 1);
    // The substr temporaries live until the end of the full expression, so the c_str pointers stay
    // valid throughout the call to add.
    for (const std::string& kv : c.before) add(t, kv.substr(0, kv.find('=')).c_str(), kv.substr(kv.find('=') + 1).c_str());
    const std::string initial = sorted(t);
    // From here until finishIterating gets this record back, the operations are only noted and the
    // slots do not change.
    PendingComponentInfo* info = t->beginIterating();
    for (const std::string& op : c.ops) {
      const std::string body = op.substr(1);
      if (op[0] == '+') {
        add(t, body.substr(0, body.find('=')).c_str(), body.substr(body.find('=') + 1).c_str());
      } else {
        remove(t, body.c_str());
      }
    }
    EXPECT_EQ(sorted(t), initial);  // the table itself is untouched
    EXPECT_EQ(t->safeCount(), c.safeCount);
    ComponentHashTable* effective = t->safeGet();
    EXPECT_EQ(sorted(effective), c.after);
    // The table from safeGet comes with a reference that the caller has to give back.
    Core::kwObjectRelease(effective);
    t->finishIterating(info);
    EXPECT_EQ(sorted(t), c.after);
    // With no walk open, nothing is pending and the count is simply that of the stored entries.
    EXPECT_EQ(t->safeCount(), t->_hashItemCount);
    Core::kwObjectRelease(t);
  }
}

TEST_F(ComponentTableTest, NestedWalksApplyAtTheOuterEnd) {
  add(table, "0", "a");
  PendingComponentInfo* outer = table->beginIterating();
  PendingComponentInfo* inner = table->beginIterating();
  // A nested walk shares the record of the outer one, so both ends are given the same pointer.
  EXPECT_EQ(inner, outer);
  add(table, "1", "b");
  remove(table, "0");
  table->finishIterating(inner);
  // Ending the inner walk applies nothing. The slots still hold 0=a, while the effective count is
  // 1 + 1 - 1 = 1 and the effective walk below meets only "b".
  EXPECT_EQ(contents(table), "0=a");
  EXPECT_EQ(table->safeCount(), 1);
  std::vector<std::string> seen;
  auto collect = [&](Component* c) { seen.push_back(RecordingComponent::nameOf(c)); };
  table->safeForEach(collect);
  EXPECT_EQ(seen, std::vector<std::string>{"b"});
  table->finishIterating(outer);
  EXPECT_EQ(contents(table), "1=b");
  EXPECT_EQ(table->findIterator(), nullptr);
}

TEST_F(ComponentTableTest, AWalkThatRemovesEverythingVisitsEverything) {
  for (const char* k : {"0", "1", "2", "3"}) add(table, k, k[0] == '0' ? "a" : k[0] == '1' ? "b" : k[0] == '2' ? "c" : "d");
  std::vector<std::string> visited;
  {
    // The braces matter: the walk ends with this scope, and the removals reach the table only
    // then.
    ComponentWalk walk(table);
    walk.forEach([&](Component* c) {
      visited.push_back(RecordingComponent::nameOf(c));
      // The callback receives no key, so it is looked up by scanning the slots. The scan relies on
      // the removed entries staying in place until the walk ends.
      for (int slot = 0; slot < table->getCapacity(); ++slot) {
        if (table->componentAt(slot) == c) table->safeRemove(table->keyAt(slot), kwSmartPointer<Component>(c));
      }
    });
  }
  EXPECT_EQ(visited.size(), 4u);
  EXPECT_EQ(table->_hashItemCount, 0);
  ComponentHashTable* empty = table->safeGet();
  // With all entries removed the effective table is still an object, of capacity 1, and not null.
  EXPECT_EQ(empty->getCapacity(), 1);
  EXPECT_EQ(empty->_hashItemCount, 0);
  Core::kwObjectRelease(empty);
}

// A walk takes its record only once a change needs one; the record then
// holds every walk in progress, the frame walk's share among them, and the
// changes apply when the last of them ends. Every change counts in the
// generation.
TEST_F(ComponentTableTest, WalksTakeARecordOnlyForAChange) {
  add(table, "0", "a");
  Core::kwPool* pool = ComponentHashTable::_pendingInfoPool;
  ASSERT_NE(pool, nullptr);
  const unsigned before = pool->getAllocatedCount();
  // Taken after the first add, so that the first loop can show that walking alone leaves the
  // generation as it is.
  const uint64_t generation = ComponentHashTable::getGeneration();
  // The first round has scoped walks only; the second puts a frame walk around them.
  for (int frameWalk = 0; frameWalk < 2; ++frameWalk) {
    SCOPED_TRACE(frameWalk);
    if (frameWalk != 0) ComponentHashTable::beginFrameWalk(table);
    {
      ComponentWalk outer(table);
      {
        ComponentWalk inner(table);
        EXPECT_TRUE(table->isWalking());
      }
      EXPECT_EQ(table->findIterator(), nullptr);
      EXPECT_EQ(pool->getAllocatedCount(), before);
    }
    // Both scoped walks are over here, so only the frame walk can keep the table walking.
    EXPECT_EQ(table->isWalking(), frameWalk != 0);
    if (frameWalk != 0) ComponentHashTable::endFrameWalk();
    EXPECT_FALSE(table->isWalking());
  }
  EXPECT_EQ(ComponentHashTable::getGeneration(), generation);

  for (int frameWalk = 0; frameWalk < 2; ++frameWalk) {
    SCOPED_TRACE(frameWalk);
    if (frameWalk != 0) ComponentHashTable::beginFrameWalk(table);
    {
      ComponentWalk outer(table);
      {
        ComponentWalk inner(table);
        // Each round uses a new key, so each one adds an entry and does not replace one.
        add(table, frameWalk != 0 ? "2" : "1", "b");
        ASSERT_NE(table->findIterator(), nullptr);
        // The inner and outer walks make 2, and the frame walk of the second round makes 3, though
        // they all began before the record existed.
        EXPECT_EQ(table->findIterator()->_count, 2 + frameWalk);
      }
      // In the first round 1 entry is stored and 2 are effective; in the second, 2 are stored and
      // 3 are effective.
      EXPECT_EQ(table->safeCount(), 2 + frameWalk);
      EXPECT_EQ(table->_hashItemCount, 1 + frameWalk);  // still waiting
    }
    if (frameWalk != 0) {
      EXPECT_EQ(table->_hashItemCount, 2);  // the frame walk still holds it
      ComponentHashTable::endFrameWalk();
    }
    EXPECT_EQ(table->_hashItemCount, 2 + frameWalk);
    EXPECT_EQ(table->findIterator(), nullptr);
    EXPECT_EQ(pool->getAllocatedCount(), before);
  }
  EXPECT_GT(ComponentHashTable::getGeneration(), generation);
  const uint64_t changed = ComponentHashTable::getGeneration();
  // No walk is open, and a direct erase has to raise the generation as well.
  table->erase(kwStringRef("2"));
  EXPECT_GT(ComponentHashTable::getGeneration(), changed);
}

TEST_F(ComponentTableTest, GetComponentsByTypeTakesInitialisedOnesUnlessAskedForAll) {
  comps["a"]->_flags = kComponentCreated | kComponentInitialized;
  add(table, "0", "a");
  add(table, "1", "b");
  // An entry without a component must be passed over by the collector: asking for all gives 2, not
  // 3.
  table->safeAdd(kwStringRef("2"), kwSmartPointer<Component>(nullptr));
  for (bool all : {false, true}) {
    ComponentList* list = ComponentList::instantiateFromPool(nullptr);
    GetComponentsByType byType{list, RecordingComponent::getClassMetaSafe(), all};
    table->safeForEach(byType);
    EXPECT_EQ(list->getCount(), all ? 2 : 1);
    Core::kwObjectRelease(list);
  }
}

}  // namespace
