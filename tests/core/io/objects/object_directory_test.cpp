#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/object/containers/hash_tables.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/fields/ref_kinds.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_pool.h"
#include "tests/core/io/objects/object_file_fixture.h"
#include "tests/support/report_capture.h"

namespace Core {
namespace {

class ObjectDirectoryTest : public ObjectFileTest {
 protected:
  void SetUp() override {
    ObjectFileTest::SetUp();
    directory = kwObjectDirectory::instantiateFromPool(nullptr);
    ASSERT_NE(directory, nullptr);
    directory->setName("level");
  }
  void TearDown() override {
    kwObjectRelease(directory);
    ObjectFileTest::TearDown();
  }
  kwTestThing* add(const char* nameSpace, const char* name) {
    kwTestThing* thing = kwTestThing::instantiateFromPool(nullptr);
    EXPECT_EQ(directory->addObject(thing, nameSpace, name), 0);
    thing->release();
    return thing;
  }
  kwObjectDirectory* directory = nullptr;
};

int listCount(const kwNameList* list) { return list != nullptr ? list->getCount() : 0; }

TEST_F(ObjectDirectoryTest, NameListsAreCreatedWhenFirstNeededAndKeptParallel) {
  directory->_useNameList = false;
  kwTestThing* first = add(nullptr, nullptr);
  kwTestThing* second = add(nullptr, nullptr);
  EXPECT_EQ(listCount(directory->_nameList), 0);
  kwTestThing* named = add(nullptr, "Anchor");
  ASSERT_TRUE(directory->_useNameList);
  ASSERT_EQ(listCount(directory->_nameList), 3);
  EXPECT_TRUE(directory->getObjectName(0).isEmpty());
  EXPECT_TRUE(directory->getObjectName(1).isEmpty());
  EXPECT_FALSE(directory->_useNamespaceList);
  kwTestThing* spaced = add("other", "anchor");
  ASSERT_TRUE(directory->_useNamespaceList);
  EXPECT_EQ(listCount(directory->_namespaceList), 4);

  // Names compare by their case-insensitive hash; the namespace must match.
  EXPECT_EQ(directory->getObjectByName("ANCHOR"), named);
  EXPECT_EQ(directory->getObjectByName("other", "Anchor"), spaced);
  EXPECT_EQ(directory->getObjectByName("nothing"), nullptr);

  // Insertion keeps the lists parallel.
  kwTestThing* front = kwTestThing::instantiateFromPool(nullptr);
  ASSERT_EQ(directory->insertObject(0, front, nullptr, "front"), 0);
  front->release();
  EXPECT_EQ(directory->getObject(0), front);
  EXPECT_STREQ(directory->getObjectName(3).getText(), "Anchor");
  EXPECT_EQ(directory->getObjectByType(kwTestThing::_classMeta, 2), second);
  EXPECT_EQ(directory->getObjectByType(kwTestThing::_classMeta, 5), nullptr);

  EXPECT_EQ(directory->removeObject(named), 0);
  EXPECT_EQ(directory->removeObject(named), 1);
  EXPECT_EQ(directory->getObjectCount(), 4);
  EXPECT_EQ(listCount(directory->_nameList), 4);
  EXPECT_EQ(listCount(directory->_namespaceList), 4);
  EXPECT_EQ(directory->getObjectByName("anchor"), nullptr);
  EXPECT_EQ(directory->getObject(1), first);

  directory->reset();
  EXPECT_EQ(directory->getObjectCount(), 0);
  EXPECT_EQ(listCount(directory->_nameList), 0);
  EXPECT_TRUE(directory->_useNameList);
  EXPECT_FALSE(directory->_useNamespaceList);
  EXPECT_STREQ(directory->getName().getText(), "level");
}

TEST_F(ObjectDirectoryTest, GeneratedNamesCountInHexadecimalFromTheObjectCountAndSkipTakenNames) {
  add(nullptr, "a");
  add(nullptr, "b");
  add(nullptr, "kwTestThing3");
  kwTestThing* x = kwTestThing::instantiateFromPool(nullptr);
  kwTestThing* y = kwTestThing::instantiateFromPool(nullptr);
  ASSERT_EQ(directory->addObjectWithGeneratedName(3, x, true), 0);
  ASSERT_EQ(directory->addObjectWithGeneratedName(4, y, true), 0);
  EXPECT_STREQ(directory->getObjectName(3).getText(), "kwTestThing4");
  EXPECT_STREQ(directory->getObjectName(4).getText(), "kwTestThing5");
  for (int i = 0; i < 10; ++i) {
    kwTestThing* more = kwTestThing::instantiateFromPool(nullptr);
    directory->addObjectWithGeneratedName(directory->getObjectCount(), more, true);
    more->release();
  }
  // Each later object starts at the count, which the previous one took.
  EXPECT_STREQ(directory->getObjectName(5).getText(), "kwTestThing6");
  EXPECT_STREQ(directory->getObjectName(9).getText(), "kwTestThinga");
  // Without generation the object stays unnamed.
  kwTestThing* plain = kwTestThing::instantiateFromPool(nullptr);
  directory->addObjectWithGeneratedName(0, plain, false);
  EXPECT_TRUE(directory->getObjectName(0).isEmpty());
  x->release();
  y->release();
  plain->release();
}

// The taken names are indexed after the first generated name: the index
// must follow every later change of the names.
TEST_F(ObjectDirectoryTest, GeneratedNamesFollowRemovalsInsertsAndChangedLists) {
  auto generate = [&]() -> const char* {
    kwTestThing* thing = kwTestThing::instantiateFromPool(nullptr);
    EXPECT_EQ(directory->addObjectWithGeneratedName(directory->getObjectCount(), thing, true), 0);
    thing->release();
    return directory->getObjectName(directory->getObjectCount() - 1).getText();
  };
  EXPECT_STREQ(generate(), "kwTestThing0");
  // A name taken through a plain insert is skipped; the same name in a
  // namespace of its own is not in the way.
  add(nullptr, "kwTestThing2");
  add("elsewhere", "kwTestThing3");
  EXPECT_STREQ(generate(), "kwTestThing3");
  // After removals the removed names are free again.
  kwObject* two = directory->getObjectByName("kwTestThing2");
  ASSERT_NE(two, nullptr);
  ASSERT_EQ(directory->removeObject(two), 0);
  ASSERT_EQ(directory->removeObject(directory->getObjectByName("kwTestThing0")), 0);
  EXPECT_STREQ(generate(), "kwTestThing2");  // the count is 2
  // Lists changed directly (as a reader may) are read again.
  directory->_objectList->remove(2);
  directory->_nameList->remove(2);
  directory->_namespaceList->remove(2);
  EXPECT_STREQ(generate(), "kwTestThing2");
}

// Appended objects get their generated names when the names are first
// needed. Whatever comes first (a look-up, a change of the lists, a copy, a
// save, the list switched off and on), the names are the ones the inserts
// would have made: "kwTestThing3" is taken in the empty namespace and
// "kwTestThing4" only elsewhere, so the appends at counts 2, 3 and 4 are
// named 2, 4 (3 is taken) and 5 (4 is taken by the one before).
TEST_F(ObjectDirectoryTest, GeneratedNamesMadeOnFirstNeedAreTheNamesOfTheInserts) {
  struct Case {
    const char* what;
    std::function<void(kwObjectDirectory*&, kwObject* const (&)[3])> before;
    std::vector<std::string> names;  // afterwards, in list order ("" unnamed)
  };
  const std::vector<std::string> asMade = {"kwTestThing3", "kwTestThing4", "kwTestThing2", "kwTestThing4",
                                           "kwTestThing5"};
  kwTestThing* extra = kwTestThing::instantiateFromPool(nullptr);
  kwObjectDirectory* held = nullptr;
  const std::vector<Case> cases = {
      {"the last name asked first", [](kwObjectDirectory*& d, kwObject* const (&)[3]) { d->getObjectName(4); }, asMade},
      {"found by name",
       [](kwObjectDirectory*& d, kwObject* const (&made)[3]) { EXPECT_EQ(d->getObjectByName("kwTestThing5"), made[2]); },
       asMade},
      {"a removal", [](kwObjectDirectory*& d, kwObject* const (&made)[3]) { EXPECT_EQ(d->removeObject(made[0]), 0); },
       {"kwTestThing3", "kwTestThing4", "kwTestThing4", "kwTestThing5"}},
      {"a named insert in front",
       [&](kwObjectDirectory*& d, kwObject* const (&)[3]) { EXPECT_EQ(d->insertObject(0, extra, "", "kwTestThing2"), 0); },
       {"kwTestThing2", "kwTestThing3", "kwTestThing4", "kwTestThing2", "kwTestThing4", "kwTestThing5"}},
      {"a generated name inserted in front",
       [&](kwObjectDirectory*& d, kwObject* const (&)[3]) { EXPECT_EQ(d->addObjectWithGeneratedName(0, extra, true), 0); },
       {"kwTestThing6", "kwTestThing3", "kwTestThing4", "kwTestThing2", "kwTestThing4", "kwTestThing5"}},
      {"one more append",
       [&](kwObjectDirectory*& d, kwObject* const (&)[3]) {
         EXPECT_EQ(d->addObjectWithGeneratedName(d->getObjectCount(), extra, true), 0);
       },
       {"kwTestThing3", "kwTestThing4", "kwTestThing2", "kwTestThing4", "kwTestThing5", "kwTestThing6"}},
      {"the list switched off and on",
       [](kwObjectDirectory*& d, kwObject* const (&)[3]) {
         d->_useNameList = false;
         EXPECT_TRUE(d->getObjectName(4).isEmpty());
         EXPECT_EQ(d->getObjectByName("kwTestThing5"), nullptr);
         d->_useNameList = true;
       },
       asMade},
      {"a shallow copy",
       [&](kwObjectDirectory*& d, kwObject* const (&)[3]) {
         // The copy's name list is copied from a list with every name made.
         auto* copy = static_cast<kwObjectDirectory*>(d->createCopy(nullptr, 0));
         ASSERT_NE(copy, nullptr);
         const kwNameList* own = copy->_nameList;
         const kwNameList* source = d->_nameList;
         ASSERT_EQ(listCount(source), 5);
         EXPECT_TRUE(listCount(own) == 0 || listCount(own) == 5) << listCount(own);
         for (int i = 0; i < listCount(own); ++i) EXPECT_EQ((*own)[i].getHash(), (*source)[i].getHash()) << i;
         // (It shares the source's lists: it is released after the checks.)
         held = copy;
       },
       asMade},
      {"the directory written or deep-copied as an object (both clean it first)",
       [](kwObjectDirectory*& d, kwObject* const (&)[3]) {
         d->clean();
         d->preWrite();
         EXPECT_EQ(listCount(d->_nameList), 5);
       },
       asMade},
      {"a reset", [](kwObjectDirectory*& d, kwObject* const (&)[3]) { d->reset(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kwObjectRelease(directory);
    directory = kwObjectDirectory::instantiateFromPool(nullptr);
    add(nullptr, "kwTestThing3");
    add("elsewhere", "kwTestThing4");
    kwObject* made[3];
    for (kwObject*& object : made) {
      object = kwTestThing::instantiateFromPool(nullptr);
      ASSERT_EQ(directory->addObjectWithGeneratedName(directory->getObjectCount(), object, true), 0);
      object->release();
    }
    // Nothing is made before it is needed.
    EXPECT_EQ(listCount(directory->_nameList), 2);
    c.before(directory, made);
    ASSERT_EQ(directory->getObjectCount(), static_cast<int>(c.names.size()));
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      EXPECT_EQ(std::string(directory->getObjectName(i).getText() != nullptr ? directory->getObjectName(i).getText() : ""),
                c.names[i])
          << i;
    }
    EXPECT_EQ(listCount(directory->getNameList()), directory->getObjectCount());
    // The namespaces stayed parallel, and the taken names follow the made
    // ones.
    if (directory->getObjectCount() > 1) {
      int elsewhere = 0;
      for (int i = 0; i < directory->getObjectCount(); ++i) {
        if (directory->getObjectNamespace(i).getHash() == kwName("elsewhere").getHash()) {
          ++elsewhere;
          EXPECT_STREQ(directory->getObjectName(i).getText(), "kwTestThing4");
        }
      }
      EXPECT_EQ(elsewhere, 1);
      kwTestThing* next = kwTestThing::instantiateFromPool(nullptr);
      ASSERT_EQ(directory->addObjectWithGeneratedName(directory->getObjectCount(), next, true), 0);
      next->release();
      const kwName& name = directory->getObjectName(directory->getObjectCount() - 1);
      for (int i = 0; i + 1 < directory->getObjectCount(); ++i) {
        if (directory->getObjectNamespace(i).isEmpty()) {
          EXPECT_NE(directory->getObjectName(i).getHash(), name.getHash());
        }
      }
    }
    kwObjectReleaseAndClear(held);
  }
  extra->release();
}

// After a read the directory holds the objects the read made that its
// objects reach but it does not list: through listed objects met on the
// way (walked from their own place in the list), through unlisted ones,
// and around cycles; a made object nothing reaches is not held.
TEST_F(ObjectDirectoryTest, ObjectsReachedButNotListedAreHeld) {
  kwTestThing* e = add("", "e");
  kwTestThing* a = add("", "a");
  kwTestThing* g = add("", "g");
  kwTestThing* b = add("", "b");
  auto made = [] { return kwTestThing::instantiateFromPool(nullptr); };
  kwTestThing* c = made();
  kwTestThing* d = made();
  kwTestThing* f = made();
  auto link = [](kwTestThing* from, kwTestThing* to) {
    kwObjectReplaceRef(from->_target, to);
    from->_target = to;
  };
  // e -> a -> b (listed, walked last) -> c -> d -> c; g -> g; f alone.
  link(e, a);
  link(a, b);
  link(b, c);
  link(c, d);
  link(d, c);
  link(g, g);
  kwObjectList* created = kwObjectList::instantiateFromPool(nullptr);
  for (kwTestThing* thing : {a, b, c, d, e, f, g}) created->append(thing);
  std::vector<uint32_t> before;
  for (kwTestThing* thing : {a, b, c, d, e, f, g}) before.push_back(thing->getRefCount());
  directory->holdReachedObjects(created);
  const std::vector<uint32_t> held = {0, 0, 1, 1, 0, 0, 0};
  int k = 0;
  for (kwTestThing* thing : {a, b, c, d, e, f, g}) {
    EXPECT_EQ(thing->getRefCount(), before[k] + held[k]) << k;
    ++k;
  }
  kwObjectRelease(created);
  // The cycles are broken so that everything goes with the directory.
  link(d, nullptr);
  link(g, nullptr);
  kwObjectRelease(c);
  kwObjectRelease(d);
  kwObjectRelease(f);
}

TEST_F(ObjectDirectoryTest, ReferencesResolveFromDependenciesFirstThenHandles) {
  kwObjectDirectory* other = kwObjectDirectory::instantiateFromPool(nullptr);
  other->setName("other");
  kwTestThing* inOther = kwTestThing::instantiateFromPool(nullptr);
  other->addObject(inOther, nullptr, "thing");
  directory->addDependency(other);

  // A handle of the same name elsewhere loses against the dependency.
  kwTestThing* bound = kwTestThing::instantiateFromPool(nullptr);
  kwObjectHandleManager* handles = kwObjectHandleManager::getInstance();
  kwHandle handle;
  handles->add(handle, bound, kwHandleName("other.thing"), false);
  kwHandle second;
  handles->add(second, bound, kwHandleName("global.item"), false);

  bool unresolved = false;
  EXPECT_EQ(directory->findObjectByReference("other.thing", false, &unresolved), inOther);
  EXPECT_EQ(directory->findObjectByReference("global.item", false, &unresolved), bound);
  EXPECT_EQ(directory->findObjectByReference("global.item", true, &unresolved), bound);
  EXPECT_FALSE(unresolved);
  EXPECT_EQ(directory->findObjectByReference("nowhere.item", false, &unresolved), nullptr);
  EXPECT_TRUE(unresolved);

  handles->removeObject(bound);
  handle.release();
  second.release();
  bound->release();
  inOther->release();
  other->release();
}

TEST_F(ObjectDirectoryTest, PendingReferencesResolveWhenTheirTargetArrives) {
  addFile("ram:/late.fak", "object item\n");
  addFile("ram:/early.fak", "object holder\nref holder late.item\n");
  kwObjectDirectory* early = manager->load("ram:/early.fak", kBlocking, nullptr);
  ASSERT_NE(early, nullptr);
  kwTestThing* holder = static_cast<kwTestThing*>(early->getObjectByName("holder"));
  EXPECT_EQ(holder->_target, nullptr);
  EXPECT_EQ(early->getUnresolvedExternalCount(), 1);
  EXPECT_EQ(early->resolveExternals(), 1);

  kwObjectDirectory* late = manager->load("ram:/late.fak", kBlocking, nullptr);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(early->resolveExternals(), 0);
  EXPECT_EQ(holder->_target, late->getObjectByName("item"));
  EXPECT_EQ(early->getUnresolvedExternalCount(), 0);

  manager->unload(early);
  manager->unload(late);
  early->release();
  late->release();
}

// The pending records are a constructed, not-saved list of text-reader
// records; their texts belong to the directory (not to the caller's buffer
// or a document), to each copy of it, and go with the records.
TEST_F(ObjectDirectoryTest, PendingReferenceTextsAreKeptByTheDirectoryAndGoWithTheirRecords) {
  kwMetaObject* meta = kwObjectDirectory::getClassMetaSafe();
  auto* field = dynamic_cast<kwObjectRefMetaField*>(meta->getMetaFieldByName("_unresolvedExternals"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->_metaObject, kwKWXUnresolvedEntryList::getClassMetaSafe());
  EXPECT_TRUE(field->_refCounted);
  EXPECT_TRUE(field->_construct);
  EXPECT_TRUE(field->_reconstruct);
  EXPECT_FALSE(field->isPersistent());
  auto indexOf = [meta](const char* name) {
    for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
      if (meta->getMetaField(i)->_fieldName == kwStringRef(name)) return i;
    }
    return -1;
  };
  EXPECT_EQ(indexOf("_unresolvedExternals"), indexOf("_dependencies") + 1);
  EXPECT_EQ(indexOf("_thumbnails"), indexOf("_unresolvedExternals") + 1);
  ASSERT_NE(directory->_unresolvedExternals, nullptr);

  kwTestThing* holder = kwTestThing::instantiateFromPool(nullptr);
  const kwStringRef far("far.item");
  const kwStringRef near("near.item");
  auto refs = [](const kwStringRef& text) { return kwStringPool::getRefCount(text.get()); };
  const uint32_t farBase = refs(far);
  const uint32_t nearBase = refs(near);
  {
    std::string text = "far.item";
    ASSERT_EQ(directory->addUnresolvedExternal(holder, kwTestThing::_targetMetaField, 0, text.c_str()), 0);
    text.assign("overwritten");
  }
  ASSERT_EQ(directory->addUnresolvedExternal(holder, kwTestThing::_targetMetaField, 0, "near.item", "key"), 0);
  ASSERT_EQ(directory->getUnresolvedExternalCount(), 2);
  EXPECT_EQ(directory->getUnresolvedExternal(0)._reference, far.get());
  EXPECT_EQ(directory->getUnresolvedExternal(0)._key, nullptr);
  EXPECT_STREQ(directory->getUnresolvedExternal(1)._key, "key");
  EXPECT_EQ(refs(far), farBase + 1);

  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    auto* copy = static_cast<kwObjectDirectory*>(directory->createCopy(nullptr, mode));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->_unresolvedExternals, directory->_unresolvedExternals);
    ASSERT_EQ(copy->getUnresolvedExternalCount(), 2);
    EXPECT_EQ(copy->getUnresolvedExternal(0)._reference, far.get());
    EXPECT_EQ(refs(far), farBase + 2);
    kwObjectRelease(copy);
    EXPECT_EQ(refs(far), farBase + 1);
    EXPECT_EQ(directory->getUnresolvedExternalCount(), 2);
  }

  // A pass keeps only the records left and their texts.
  kwTestThing* target = kwTestThing::instantiateFromPool(nullptr);
  kwObjectHandleManager* handles = kwObjectHandleManager::getInstance();
  kwHandle handle;
  handles->add(handle, target, kwHandleName("near.item"), false);
  EXPECT_EQ(directory->resolveUnresolvedExternals(), 1);
  EXPECT_EQ(holder->_target, target);
  ASSERT_EQ(directory->getUnresolvedExternalCount(), 1);
  EXPECT_EQ(directory->getUnresolvedExternal(0)._reference, far.get());
  EXPECT_EQ(refs(near), nearBase);
  EXPECT_EQ(refs(far), farBase + 1);

  directory->reset();
  EXPECT_EQ(directory->getUnresolvedExternalCount(), 0);
  EXPECT_EQ(refs(far), farBase);

  handles->removeObject(target);
  handle.release();
  holder->release();
  target->release();
}

TEST_F(ObjectDirectoryTest, ADependentsLoadRetriesTheReferencesOfItsDependencies) {
  // b refers to c before c exists; a depends on b; loading c, then a again,
  // retries b's references through a's dependencies.
  addFile("ram:/b.fak", "object holder\nref holder c.item\n");
  addFile("ram:/a.fak", "depends ram:/b.fak\nobject top\n");
  addFile("ram:/c.fak", "object item\n");
  kwObjectDirectory* a = manager->load("ram:/a.fak", kBlocking, nullptr);
  ASSERT_NE(a, nullptr);
  kwObjectDirectory* b = manager->findByPath("ram:/b.fak");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->getUnresolvedExternalCount(), 1);
  kwObjectDirectory* c = manager->load("ram:/c.fak", kBlocking, nullptr);
  EXPECT_EQ(a->resolveExternals(), 0);
  EXPECT_EQ(static_cast<kwTestThing*>(b->getObjectByName("holder"))->_target, c->getObjectByName("item"));
  manager->unload(a);
  manager->unload(c);
  a->release();
  b->release();
  c->release();
}

TEST_F(ObjectDirectoryTest, CollectedDependenciesAreTransitiveOnceEachWithoutCopiesOfThisDirectory) {
  kwObjectDirectory* b = kwObjectDirectory::instantiateFromPool(nullptr);
  kwObjectDirectory* c = kwObjectDirectory::instantiateFromPool(nullptr);
  kwObjectDirectory* empty = kwObjectDirectory::instantiateFromPool(nullptr);
  kwTestThing* shared = add(nullptr, "shared");
  kwTestThing* own = kwTestThing::instantiateFromPool(nullptr);
  b->addObject(own, nullptr, "own");
  c->addObject(shared, nullptr, "shared");  // every object of c is also ours
  directory->addDependency(b);
  b->addDependency(c);
  b->addDependency(directory);  // cycles back: skipped
  c->addDependency(b);
  directory->addDependency(empty);
  kwObjectRefVector<kwObjectDirectory> out;
  directory->collectDependencies(out);
  ASSERT_EQ(out.getCount(), 1);
  EXPECT_EQ(out[0], b);
  out.releaseAll();
  // Collected without pruning, in depth-first order; the prune then drops
  // (and releases) the covered and the empty ones.
  const uint32_t cCount = c->getRefCount();
  directory->collectDependencies(out, false);
  ASSERT_EQ(out.getCount(), 3);
  EXPECT_EQ(out[0], b);
  EXPECT_EQ(out[1], c);
  EXPECT_EQ(out[2], empty);
  EXPECT_EQ(c->getRefCount(), cCount + 1);
  kwObjectDirectory::pruneCoveredDirectories(directory, out);
  ASSERT_EQ(out.getCount(), 1);
  EXPECT_EQ(out[0], b);
  EXPECT_EQ(c->getRefCount(), cCount);
  kwObjectDirectory::pruneCoveredDirectories(nullptr, out);  // nothing to compare with: unchanged
  EXPECT_EQ(out.getCount(), 1);
  out.releaseAll();
  b->_dependencies.releaseAll();
  c->_dependencies.releaseAll();
  directory->_dependencies.releaseAll();
  own->release();
  b->release();
  c->release();
  empty->release();
}

TEST_F(ObjectDirectoryTest, ResetWarnsAboutObjectsStillHeldFromOutside) {
  kwTestThing* kept = add(nullptr, "kept");
  add(nullptr, "dropped");
  directory->_debugObjects = kwObjectList::instantiateFromPool(nullptr);
  for (int i = 0; i < directory->getObjectCount(); ++i) directory->_debugObjects->append(directory->getObject(i));
  kwObjectAddRef(kept);  // a holder outside the directory
  kwReportCapture capture;
  directory->reset();
  ASSERT_EQ(capture.count(kWarning), 1);
  const std::string text = capture.reports()[0].text;
  EXPECT_NE(text.find("Freeing object directory (level) while an object"), std::string::npos) << text;
  EXPECT_NE(text.find("of type kwTestThing still has 1 external references."), std::string::npos) << text;
  EXPECT_EQ(directory->_debugObjects, nullptr);
  EXPECT_EQ(kept->getRefCount(), 1u);  // the outside holder's, still alive
  kept->release();
}

TEST_F(ObjectDirectoryTest, OwnedBlocksAreFreedAtReset) {
  kwMemory block;
  ASSERT_EQ(block.allocate(64, kwGetMemoryPool(kwPoolIdDefault)), 0);
  ASSERT_EQ(directory->addMemoryBlock(block), 0);
  directory->_memoryUsage = 64;
  directory->reset();
  EXPECT_EQ(directory->_memory, nullptr);
  EXPECT_EQ(directory->_memoryUsage, 0u);
}

}  // namespace
}  // namespace Core

namespace Core {
namespace {

// A hash table's pending pair whose value names an object of another file
// resolves through the directory: a dependency's object is found although no
// handle names it.
TEST_F(ObjectDirectoryTest, HashTablePairsResolveThroughTheDirectory) {
  kwObjectDirectory* other = kwObjectDirectory::instantiateFromPool(nullptr);
  other->setName("other");
  kwTestThing* inOther = kwTestThing::instantiateFromPool(nullptr);
  other->addObject(inOther, nullptr, "thing");
  directory->addDependency(other);

  auto* table = static_cast<kwStringObjectHashTable*>(kwStringObjectHashTable::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(table, nullptr);
  table->activate(4);
  ASSERT_EQ(directory->addUnresolvedExternal(table, nullptr, 0, "other.thing", "door"), 0);
  ASSERT_EQ(directory->addUnresolvedExternal(table, nullptr, 0, "nowhere.thing", "wall"), 0);
  EXPECT_EQ(directory->resolveUnresolvedExternals(), 1);  // "nowhere" stays pending
  kwSmartPointer<kwObject> found;
  ASSERT_TRUE(table->lookup(kwStringRef("door"), found));
  EXPECT_EQ(found.get(), inOther);
  found = nullptr;

  table->release();
  inOther->release();
  other->release();
}

}  // namespace
}  // namespace Core

TEST(GeneratedName, ReadsAsTheFormattedClassNameAndHexadecimalCounter) {
  const std::string longName(300, 'k');
  const std::string nearFull(250, 'n');
  struct Case {
    const char* className;
    unsigned counter;
  };
  const Case cases[] = {{"kwTestThing", 0u},          {"kwTestThing", 9u},        {"kwTestThing", 0xau},
                        {"kwTestThing", 0x10u},       {"x", 0xdeadbeefu},         {"", 0xffffffffu},
                        {longName.c_str(), 0x1234u},  {nearFull.c_str(), 0x12345678u}, {nullptr, 7u}};
  for (const Case& c : cases) {
    char expected[Core::kGeneratedNameCapacity];
    std::snprintf(expected, sizeof expected, "%s%x", c.className != nullptr ? c.className : "", c.counter);
    char text[Core::kGeneratedNameCapacity];
    const int length = Core::kwFormatGeneratedName(text, c.className, c.counter);
    EXPECT_STREQ(text, expected) << c.counter;
    EXPECT_EQ(length, static_cast<int>(std::strlen(expected)));
  }
}
