/*
 * Checks how an entity list takes changes while it is being walked. Between beginIterating and
 * finishIterating, safeAdd and safeRemove only record a change in a PendingEntityInfo; the
 * outermost finish applies the removals and then the additions. Meanwhile safeGet and safeForEach
 * show the list as it will be, while getAt still shows it as it was. Outside a walk the same calls
 * act at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/memory/core_startup.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"
#include "framework/entity_list/entity_list_visitors.h"

namespace {

// Gives each test a fresh core and a list holding "abc", with x and y as spares to add. Names of
// one letter let the content and order of a list be compared as a single string.
class EntityListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    list = EntityList::create(nullptr);
    // byName keeps the creating reference of each entity, so an entity survives its removal from
    // the list. Entries 0 to 2 go into the list below; 3 and 4 stay out.
    for (const char* name : {"a", "b", "c", "x", "y"}) {
      Entity* e = Entity::instantiateFromPool(nullptr);
      e->_name = Core::kwStringRef(name);
      byName.push_back(e);
    }
    for (int i = 0; i < 3; ++i) list->append(byName[i]);
  }
  // Objects go before the core, since they came from its pools.
  void TearDown() override {
    Core::kwObjectRelease(list);
    for (Entity* e : byName) Core::kwObjectRelease(e);
    Core::kwCoreShutdown();
  }
  // Matches the first letter of the current name and returns the earliest hit in creation order.
  // Once x is renamed to "b", e('b') still gives the original b.
  Entity* e(char name) {
    for (Entity* entity : byName) {
      if (entity->_name.c_str()[0] == name) return entity;
    }
    return nullptr;
  }
  static std::string names(const EntityList* l) {
    std::string out;
    for (int i = 0; i < l->getCount(); ++i) out += l->getAt(i)->_name.c_str();
    return out;
  }
  // Reads the safe view both ways and expects them to agree. The list from safeGet belongs to the
  // caller and is released here; the visitor returns true to go on to the next entity.
  std::string safeNames() const {
    EntityList* copy = list->safeGet();
    std::string out = names(copy);
    Core::kwObjectRelease(copy);
    std::string visited;
    auto visit = [&](Entity* entity) {
      visited += entity->_name.c_str();
      return true;
    };
    list->safeForEach(visit);
    EXPECT_EQ(visited, out) << "safeForEach and safeGet disagree";
    return out;
  }

  EntityList* list = nullptr;
  std::vector<Entity*> byName;
};

// Each case: operations made inside a walk of "abc" ("+x" adds, "-b"
// removes), what the safe view shows meanwhile, and the list afterwards.
TEST_F(EntityListTest, ChangesDuringAWalkWaitForItsEndRemovalsFirst) {
  struct Case {
    std::vector<std::string> ops;
    const char* during;
    const char* after;
  };
  // Take "+x", "-a", "+y": a leaves "abc", then x and y follow in the order they were added,
  // giving "bcxy". In "+x", "-x" the removal takes back the pending addition, so nothing is left
  // to apply.
  const Case cases[] = {
      {{"-b"}, "ac", "ac"},
      {{"+x"}, "abcx", "abcx"},
      {{"+x", "-x"}, "abc", "abc"},
      {{"-b", "+b"}, "abcb", "abcb"},  // the add cancels the removal and adds again
      {{"+x", "-a", "+y"}, "bcxy", "bcxy"},
      {{"-a", "-a"}, "bc", "bc"},
      {{"-y"}, "abc", "abc"},  // absent: recorded, finds nothing
      {{"+a"}, "abca", "abca"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& op : c.ops) label += op;
    SCOPED_TRACE(label);
    // Each case leaves its own result behind, so the list is rebuilt as "abc" first.
    list->removeAll();
    for (char n : std::string("abc")) list->append(e(n));
    PendingEntityInfo* walk = list->beginIterating();
    for (const std::string& op : c.ops) {
      if (op[0] == '+') {
        list->safeAdd(e(op[1]));
      } else {
        list->safeRemove(e(op[1]));
      }
    }
    EXPECT_EQ(names(list), "abc");  // the walked elements do not move
    EXPECT_EQ(safeNames(), c.during);
    list->finishIterating(walk);
    EXPECT_EQ(names(list), c.after);
    EXPECT_FALSE(list->isIterating());
  }
}

TEST_F(EntityListTest, NestedWalksShareOneRecordAndApplyAtTheOuterEnd) {
  PendingEntityInfo* outer = list->beginIterating();
  PendingEntityInfo* inner = list->beginIterating();
  EXPECT_EQ(inner, outer);
  // The record counts the open walks. The inner finish takes it from 2 to 1, so the changes keep
  // waiting; only the step to 0 applies them.
  EXPECT_EQ(outer->_count, 2);
  list->safeRemove(e('a'));
  list->safeAdd(e('x'));
  list->finishIterating(inner);
  EXPECT_EQ(names(list), "abc");
  EXPECT_EQ(safeNames(), "bcx");
  list->finishIterating(outer);
  EXPECT_EQ(names(list), "bcx");

  // Another list walked meanwhile keeps its own record; records are reused.
  EntityList* other = EntityList::create(nullptr);
  PendingEntityInfo* a = list->beginIterating();
  PendingEntityInfo* b = other->beginIterating();
  EXPECT_NE(a, b);
  other->safeAdd(e('y'));
  EXPECT_EQ(names(list), "bcx");
  list->finishIterating(a);
  other->finishIterating(b);
  EXPECT_EQ(names(other), "y");
  // No record stays active once both walks have ended. Two were open at the same time, so at least
  // two must now be free.
  EXPECT_EQ(EntityList::getActiveIterators()->getCount(), 0);
  EXPECT_GE(EntityList::getPendingInfoPool()->getFreeCount(), 2);
  Core::kwObjectRelease(other);
}

TEST_F(EntityListTest, OutsideAWalkChangesApplyAtOnce) {
  list->safeAdd(e('a'));  // no duplicate check
  EXPECT_EQ(names(list), "abca");
  // "abca" loses its front a and the rest keeps its order: "bca".
  list->safeRemove(e('a'));  // the first occurrence
  EXPECT_EQ(names(list), "bca");
  list->safeRemove(e('y'));
  EXPECT_EQ(names(list), "bca");
}

TEST_F(EntityListTest, ARemovedEntityStaysReferencedUntilTheWalkEnds) {
  Entity* only = Entity::instantiateFromPool(nullptr);
  only->_name = Core::kwStringRef("only");
  list->append(only);
  Core::kwObjectRelease(only);  // the list holds the last reference
  PendingEntityInfo* walk = list->beginIterating();
  list->safeRemove(only);
  // Index 3 is the entity appended after a, b and c. If safeRemove had dropped the list's
  // reference at once, this would read a destroyed object.
  EXPECT_STREQ(list->getAt(3)->_name.c_str(), "only");  // still alive
  list->finishIterating(walk);
  EXPECT_EQ(names(list), "abc");
}

TEST_F(EntityListTest, NameSearchReachesPendingAdditionsOnlyWithoutAMatch) {
  Entity* twin = e('x');
  // Two entities now answer to "b": the listed one and this one, which is only a pending addition.
  twin->_name = Core::kwStringRef("b");
  PendingEntityInfo* walk = list->beginIterating();
  list->safeAdd(twin);
  GetEntityWithName first{Core::kwStringRef("b")};
  list->safeForEach(first);
  EXPECT_EQ(first._result, e('b'));
  // The pending removal hides the listed b from the safe view, so the search goes on to the
  // addition.
  list->safeRemove(e('b'));
  GetEntityWithName second{Core::kwStringRef("b")};
  list->safeForEach(second);
  EXPECT_EQ(second._result, twin);
  list->finishIterating(walk);
  GetEntityWithName none{Core::kwStringRef("B")};  // exact, case-sensitive
  list->safeForEach(none);
  EXPECT_EQ(none._result, nullptr);
}

}  // namespace
