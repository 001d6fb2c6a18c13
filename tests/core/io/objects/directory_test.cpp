#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/objects/directory.h"
#include "core/io/objects/external_entries.h"
#include "core/io/objects/memory_dir_entry.h"
#include "core/io/objects/resource.h"
#include "core/object/fields/directory_services.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/reference_resolver.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "tests/core/io/objects/object_file_fixture.h"
#include "tests/support/report_capture.h"

namespace Core {

// An in-file directory standing for a file: a class table, a kind table, a
// version, a byte order and a memory section kept in a byte vector (blocks
// padded to 4 as the file format pads them).
class kwFakeFile : public kwDirectory {
  KW_CLASS(kwFakeFile, kwDirectory, KW_NO_FIELDS)
  kwFakeFile() = default;
  bool isObjectFile() const override { return true; }
  kwMetaObject* getFileMetaObject(int index) override {
    return index >= 0 && index < static_cast<int>(classes.size()) ? classes[static_cast<size_t>(index)] : nullptr;
  }
  int getFileKindCount() const override { return static_cast<int>(kinds.size()); }
  kwMetaField* getFileKind(int index) override { return kinds[static_cast<size_t>(index)]; }
  int getFileVersion() const override { return version; }
  bool isEndianSwap() const override { return swap; }
  int readBlock(void* buffer, int size) override {
    const size_t padded = (static_cast<size_t>(size) + 3u) & ~size_t{3};
    if (readPosition + padded > section.size()) return 1;
    std::memcpy(buffer, section.data() + readPosition, static_cast<size_t>(size));
    readPosition += padded;
    return 0;
  }
  int writeBlock(const void* data, int size) override {
    const size_t start = section.size();
    section.resize(start + ((static_cast<size_t>(size) + 3u) & ~size_t{3}), 0);
    if (size > 0) std::memcpy(section.data() + start, data, static_cast<size_t>(size));
    return 0;
  }
  void countMemoryForWrite(int bytes) override {
    ++memoryCount;
    memoryBytes += (bytes + 3) & ~3;
  }
  kwObjectList* getEntryPoolList(kwMetaObject*) override { return sharing ? pool : nullptr; }
  int readFile(const char* path) override {
    triedPaths.emplace_back(path);
    return 1;
  }
  void userRelease() override {
    kwObjectRelease(pool);
    pool = nullptr;
    // Entries built shared count their positions' objects (as a file does).
    if (_refList != nullptr) {
      for (int i = 0; i < _refList->_count && i < getEntryCount(); ++i) getAt(i)->releaseSharedRef((*_refList)[i]);
      kwObjectReleaseAndClear(_refList);
    }
    kwDirectory::userRelease();
  }

  std::vector<kwMetaObject*> classes;
  std::vector<kwMetaField*> kinds;
  int version = 12;
  bool swap = false;
  bool sharing = false;
  kwObjectList* pool = nullptr;
  std::vector<uint8_t> section;
  size_t readPosition = 0;
  int memoryCount = 0;
  int memoryBytes = 0;
  std::vector<std::string> triedPaths;
};

KW_REGISTER_CLASS(kwFakeFile, KW_NO_FIELDS)

// A resolver of the test: "answer<value>" for a thing whose value is 42 or
// more; it says it names things only, and counts how often it is asked.
class kwAnswerResolver : public kwReferenceResolver {
  KW_CLASS(kwAnswerResolver, kwReferenceResolver, KW_NO_FIELDS)
  kwAnswerResolver() = default;
  void getReferenceName(kwStringRef& out, kwObject* object) override {
    ++asked;
    auto* thing = dynamic_cast<kwTestThing*>(object);
    out = thing != nullptr && thing->_value >= 42 ? kwStringRef(("answer" + std::to_string(thing->_value)).c_str())
                                                  : kwStringRef();
  }
  bool mayNameObjectsOfClassOf(kwObject* object) override { return dynamic_cast<kwTestThing*>(object) != nullptr; }
  int asked = 0;
};

KW_REGISTER_CLASS(kwAnswerResolver, KW_NO_FIELDS)

namespace {

class DirectoryTest : public ObjectFileTest {
 protected:
  void SetUp() override {
    ObjectFileTest::SetUp();
    file = kwFakeFile::instantiateFromPool(nullptr);
    ASSERT_NE(file, nullptr);
  }
  void TearDown() override {
    kwObjectRelease(file);
    releaseThings();
    ObjectFileTest::TearDown();
  }
  kwTestThing* thing() {
    kwTestThing* t = kwTestThing::instantiateFromPool(nullptr);
    things.push_back(t);
    return t;
  }
  void releaseThings() {
    for (kwTestThing* t : things) t->release();
    things.clear();
  }
  kwFakeFile* file = nullptr;
  std::vector<kwTestThing*> things;
};

TEST_F(DirectoryTest, EntriesInsertedOutOfAddressOrderAnswerTheirPositions) {
  std::vector<kwTestThing*> made;
  for (int i = 0; i < 8; ++i) made.push_back(thing());
  std::sort(made.begin(), made.end(), [](kwTestThing* a, kwTestThing* b) {
    return reinterpret_cast<uintptr_t>(a) > reinterpret_cast<uintptr_t>(b);
  });
  // Highest address first: every insert goes before all earlier entries.
  for (kwTestThing* t : made) ASSERT_EQ(file->addObjectEntry(t, nullptr), 0);
  const int n = static_cast<int>(made.size());
  for (int k = 0; k < n; ++k) {
    kwDirEntry* entry = file->findEntryForObject(made[static_cast<size_t>(k)]);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->_index, n - 1 - k);
    EXPECT_EQ(kwDirectoryIndexOf(file, made[static_cast<size_t>(k)]), n - 1 - k);
  }
  // One more in the middle; asked by index first (the entries behind it
  // still hold their old `_index`), then every entry read by position.
  file->addObjectEntry(thing(), nullptr);
  for (kwTestThing* t : made) EXPECT_EQ(kwDirectoryIndexOf(file, t), file->findInsertIndex(t));
  EXPECT_EQ(kwDirectoryIndexOf(file, file), -1);
  for (int i = 0; i < file->getEntryCount(); ++i) EXPECT_EQ(file->getEntry(i)->_index, i);
  file->removeAll();
}

// Built shared, the unnamed objects of one class get one entry between
// them; the entries are made in any address order and sorted when the
// building ends, after which every object is found at its sorted position.
TEST_F(DirectoryTest, EntriesBuiltSharedAreSortedByAddressWhenTheBuildingEnds) {
  enum class Order { kAscending, kDescending, kMixed };
  for (Order order : {Order::kAscending, Order::kDescending, Order::kMixed}) {
    SCOPED_TRACE(static_cast<int>(order));
    kwFakeFile* shared = kwFakeFile::instantiateFromPool(nullptr);
    ASSERT_NE(shared, nullptr);
    std::vector<kwTestThing*> made;
    for (int i = 0; i < 9; ++i) made.push_back(thing());
    std::sort(made.begin(), made.end());
    if (order == Order::kDescending) std::reverse(made.begin(), made.end());
    if (order == Order::kMixed) std::swap(made[2], made[6]);
    std::vector<int> counts;
    for (kwTestThing* t : made) counts.push_back(t->getRefCount());
    auto* list = kwIntList::instantiateFromPool(nullptr);  // another class: an entry of its own

    ASSERT_TRUE(shared->beginSharedWalk());
    EXPECT_FALSE(file->isSharedWalk());
    for (kwTestThing* t : made) EXPECT_GE(shared->addObjectEntry(t, nullptr), 0);
    shared->reserveSharedWalk(100);  // the address table grows under the positions made so far
    file->reserveSharedWalk(100);    // no shared building: nothing to make room for
    EXPECT_EQ(shared->addObjectEntry(made[3], nullptr), -1);  // one position per object
    EXPECT_GE(shared->addObjectEntry(list, nullptr), 0);
    EXPECT_GE(shared->addObjectEntry(thing(), "named"), 0);  // a name: an entry of its own
    // Found during the building, before any order is kept.
    for (kwTestThing* t : made) {
      ASSERT_NE(shared->findEntryForObject(t), nullptr);
      EXPECT_EQ(kwDirectoryIndexOf(shared, t), shared->findEntryForObject(t)->_index);
    }
    EXPECT_EQ(kwDirectoryIndexOf(shared, file), -1);
    const std::vector<kwDirEntry*> entries = shared->endSharedWalk();
    EXPECT_FALSE(shared->isSharedWalk());
    ASSERT_EQ(entries.size(), 2u);  // the things' entry and the list's
    ASSERT_EQ(shared->getEntryCount(), 11);

    kwDirEntry* thingsEntry = shared->findEntryForObject(made[0]);
    ASSERT_NE(thingsEntry, nullptr);
    for (size_t k = 0; k < made.size(); ++k) {
      kwDirEntry* entry = shared->findEntryForObject(made[k]);
      ASSERT_EQ(entry, thingsEntry);
      EXPECT_EQ(entry->getObject(), made[k]);
      EXPECT_EQ(shared->getEntry(entry->_index)->getObject(), made[k]);
      EXPECT_EQ(kwDirectoryIndexOf(shared, made[k]), entry->_index);
      // Asked the index of another object, the entry stays where it points.
      kwTestThing* next = made[(k + 1) % made.size()];
      EXPECT_EQ(kwDirectoryIndexOf(shared, next), shared->findInsertIndex(next));
      EXPECT_EQ(entry->getObject(), made[k]);
      // The position's reference, and the entry's while it points here.
      EXPECT_EQ(made[k]->getRefCount(), counts[k] + 2) << k;
    }
    EXPECT_EQ(kwDirectoryIndexOf(shared, file), -1);
    EXPECT_NE(shared->findEntryForObject(list), thingsEntry);
    EXPECT_NE(shared->findObjectByEntryName("named"), nullptr);
    for (int i = 0; i < shared->getEntryCount(); ++i) {
      EXPECT_EQ(shared->getEntry(i)->_index, i);
      if (i > 0) {
        EXPECT_LT(reinterpret_cast<uintptr_t>((*shared->_refList)[i - 1]), reinterpret_cast<uintptr_t>((*shared->_refList)[i]));
      }
    }
    // A directory with entries does not start a shared building.
    EXPECT_FALSE(shared->beginSharedWalk());
    kwObjectRelease(shared);
    list->release();
    for (size_t k = 0; k < made.size(); ++k) EXPECT_EQ(made[k]->getRefCount(), counts[k]) << k;
  }
}

TEST_F(DirectoryTest, ObjectTreeBuildsSortedEntriesAndObjectsOfOtherFilesBecomeExternal) {
  kwTestThing* root = thing();
  kwTestThing* child = thing();
  kwTestThing* grandchild = thing();
  kwTestThing* elsewhere = thing();
  root->_target = child;
  kwObjectAddRef(child);
  child->_target = grandchild;
  kwObjectAddRef(grandchild);
  grandchild->_target = root;  // a cycle back to the root
  kwObjectAddRef(root);

  // Another loaded file names `elsewhere`: it is referred to, not stored.
  kwObjectDirectory* other = kwObjectDirectory::instantiateFromPool(nullptr);
  other->setName("props");
  other->addObject(elsewhere, nullptr, "lamp");
  file->addDependency(other);
  kwTestThing* user = thing();
  user->_target = elsewhere;
  kwObjectAddRef(elsewhere);
  root->_value = 7;
  kwTestThing::_targetMetaField->setValue(grandchild, &user);  // grandchild -> user -> elsewhere
  kwObjectAddRef(root);  // grandchild dropped its reference to root above
  root->release();

  const int rootIndex = file->addObjectTree(root, "root");
  ASSERT_GE(rootIndex, 0);
  ASSERT_EQ(file->getEntryCount(), 5);
  for (int i = 0; i < file->getEntryCount(); ++i) {
    EXPECT_EQ(file->getEntry(i)->_index, i);
    if (i > 0) {
      EXPECT_LT(reinterpret_cast<uintptr_t>(file->getEntry(i - 1)->_ref), reinterpret_cast<uintptr_t>(file->getEntry(i)->_ref));
    }
  }
  EXPECT_EQ(file->findObjectByEntryName("root"), root);
  kwDirEntry* external = file->findEntryForObject(elsewhere);
  ASSERT_NE(external, nullptr);
  ASSERT_EQ(external->getMeta(), kwExternalObjectEntry::_classMeta);
  EXPECT_STREQ(static_cast<kwExternalObjectEntry*>(external)->_resolveNamespace.c_str(), "props");
  EXPECT_STREQ(static_cast<kwExternalObjectEntry*>(external)->_resolveName.c_str(), "lamp");
  for (kwObject* stored : {static_cast<kwObject*>(root), static_cast<kwObject*>(child),
                           static_cast<kwObject*>(grandchild), static_cast<kwObject*>(user)}) {
    kwDirEntry* entry = file->findEntryForObject(stored);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getMeta(), kwObjectDirEntry::_classMeta);
    EXPECT_EQ(static_cast<kwObjectDirEntry*>(entry)->_typeMeta, kwTestThing::_classMeta);
  }
  EXPECT_EQ(file->findEntryForObject(file), nullptr);
  EXPECT_EQ(file->addObjectEntry(root, nullptr), -1);  // one entry per object
  // The field kinds reach the same entries through the services.
  EXPECT_EQ(kwDirectoryIndexOf(file, child), file->findEntryForObject(child)->_index);
  EXPECT_EQ(kwDirectoryObjectAt(file, rootIndex), root);

  file->removeAll();
  kwObject* none = nullptr;
  for (kwTestThing* t : things) kwTestThing::_targetMetaField->setValue(t, &none);
  other->release();
  releaseThings();
}

TEST_F(DirectoryTest, TreeWalkAsksResolversOnlyAboutClassesTheyMayName) {
  // One walk meets things (some named by the answer resolver), the meta
  // data the global resolvers name, a list no resolver names, and objects
  // of the Default and the Static pool in turn.
  kwMetaFieldReferenceResolver::getClassMetaSafe();
  kwMetaObjectReferenceResolver::getClassMetaSafe();
  kwAnswerResolver* answers = kwAnswerResolver::instantiateFromPool(nullptr);
  answers->setName("answers");
  kwReferenceResolverSet* set = kwReferenceResolverSet::instantiateFromPool(nullptr);
  set->activate(8);
  const kwStringRef key("answers");
  set->insert(key, kwSmartPointer<kwObject>(answers), kwHashTraits<kwStringRef>::hash(key));
  file->_referenceResolverSet = set;  // the file holds the creation reference

  kwTestThing* plain = thing();
  kwTestThing* named = thing();
  named->_value = 42;
  kwTestThing* pooled = kwTestThing::instantiateFromPool(kwGetMemoryPool(kwPoolIdStatic));
  things.push_back(pooled);
  kwTestThing* namedToo = thing();
  namedToo->_value = 43;
  kwTestThing* last = thing();
  kwObjectList* list = kwObjectList::instantiateFromPool(nullptr);
  for (kwObject* element : {static_cast<kwObject*>(plain), static_cast<kwObject*>(kwTestThing::_classMeta),
                            static_cast<kwObject*>(named), static_cast<kwObject*>(pooled),
                            static_cast<kwObject*>(kwTestThing::_targetMetaField), static_cast<kwObject*>(namedToo),
                            static_cast<kwObject*>(kwTestThing::_classMeta), static_cast<kwObject*>(last)}) {
    list->append(element);
  }
  ASSERT_GE(file->addObjectTree(list, "root"), 0);
  EXPECT_EQ(file->getEntryCount(), 9);  // the list and its block, 3 things, 2 named things, 2 meta data
  struct Expected {
    kwObject* object;
    const char* nameSpace;  // null: an object entry
    const char* name;
  };
  const Expected expected[] = {
      {list, nullptr, nullptr},       {plain, nullptr, nullptr},
      {pooled, nullptr, nullptr},     {last, nullptr, nullptr},
      {named, "answers", "answer42"}, {namedToo, "answers", "answer43"},
      {kwTestThing::_classMeta, "metaobject", "kwTestThing"},
      {kwTestThing::_targetMetaField, "metafield", "kwTestThing::_target"},
  };
  for (const Expected& e : expected) {
    kwDirEntry* entry = file->findEntryForObject(e.object);
    ASSERT_NE(entry, nullptr);
    if (e.nameSpace == nullptr) {
      ASSERT_EQ(entry->getMeta(), kwObjectDirEntry::_classMeta);
      const int handle = entry->getMemoryPoolHandle();
      EXPECT_EQ(handle, e.object == pooled ? kwPoolIdStatic : -1);
      continue;
    }
    ASSERT_EQ(entry->getMeta(), kwExternalObjectEntry::_classMeta);
    EXPECT_STREQ(static_cast<kwExternalObjectEntry*>(entry)->_resolveNamespace.c_str(), e.nameSpace);
    EXPECT_STREQ(static_cast<kwExternalObjectEntry*>(entry)->_resolveName.c_str(), e.name);
  }
  // Asked about the five things and the two meta data (it comes before the
  // global resolvers), never about the list.
  EXPECT_EQ(answers->asked, 7);
  // Outside a walk every resolver is asked about every object.
  kwObjectList* other = kwObjectList::instantiateFromPool(nullptr);
  EXPECT_EQ(file->addExternalEntry(other, nullptr), -1);
  EXPECT_EQ(answers->asked, 8);
  other->release();

  file->removeAll();
  list->release();
  releaseThings();
}

TEST(PointerPositionsTest, RemembersPositionsThroughGrowthAndTheNullKey) {
  kwPointerPositions positions;
  std::vector<int> slots(1000);
  EXPECT_EQ(positions.find(&slots[0]), -1);
  EXPECT_EQ(positions.find(nullptr), -1);
  for (int i = 0; i < 1000; ++i) positions.set(&slots[static_cast<size_t>(i)], i);  // grows past 64 slots
  positions.set(nullptr, 7);
  positions.set(&slots[5], 500);  // set again: replaced, not added
  EXPECT_EQ(positions.size(), 1001u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(positions.find(&slots[static_cast<size_t>(i)]), i == 5 ? 500 : i) << i;
  EXPECT_EQ(positions.find(nullptr), 7);
  EXPECT_EQ(positions.find(&positions), -1);
  positions.clear();
  EXPECT_EQ(positions.size(), 0u);
  EXPECT_EQ(positions.find(&slots[1]), -1);
  EXPECT_EQ(positions.find(nullptr), -1);
}

TEST_F(DirectoryTest, AlignmentsInfosStringsHandleNamesAndPools) {
  // Constructed with the directory: the string table, the handle names and
  // the context handed to the resolvers.
  EXPECT_NE(file->_stringTable, nullptr);
  EXPECT_NE(file->_handleNames, nullptr);
  EXPECT_NE(file->_resolverContext, nullptr);
  EXPECT_EQ(file->getEntryAlignment(0), -1);
  kwTestThing* a = thing();
  ASSERT_EQ(file->addRawEntry(a, "raw"), 0);
  EXPECT_EQ(file->getEntry(0)->getMeta(), kwDirEntry::_classMeta);
  EXPECT_EQ(a->getRefCount(), 1u);  // a raw entry does not count
  file->_alignmentList = kwIntList::instantiateFromPool(nullptr);
  file->_alignmentList->append(-1);
  file->setEntryObject(0, a, 16);
  EXPECT_EQ(file->getEntryAlignment(0), 16);

  kwNamedObjectInfo* first = kwNamedObjectInfo::instantiateFromPool(nullptr);
  kwNamedObjectInfo* second = kwNamedObjectInfo::instantiateFromPool(nullptr);
  file->addInfo(first);
  file->addInfo(second);
  file->addInfo(first);
  EXPECT_STREQ(first->_name.c_str(), "kwNamedObjectInfo0");
  EXPECT_STREQ(second->_name.c_str(), "kwNamedObjectInfo1");
  EXPECT_EQ(file->_infoList->_count, 2);
  EXPECT_EQ(first->_directory, file);
  EXPECT_EQ(first->getReferenceByName("__this_kwNamedObjectInfo0"), first);
  EXPECT_EQ(first->getReferenceByName("_objects"), first->_objects);
  EXPECT_EQ(first->getReferenceByName("_resolveState"), nullptr);  // not a reference

  EXPECT_EQ(kwDirectoryAddToStringTable(file, kwStringRef("pear")), 0);
  EXPECT_EQ(kwDirectoryAddToStringTable(file, kwStringRef("apple")), 0);
  EXPECT_EQ(kwDirectoryAddToStringTable(file, kwStringRef("pear")), 1);
  EXPECT_EQ(kwDirectoryGetStringCount(file), 2);
  kwStringRef text;
  kwDirectoryGetString(text, file, 1);
  EXPECT_STREQ(text.c_str(), "pear");
  kwDirectoryGetString(text, file, 7);
  EXPECT_EQ(text.get(), nullptr);

  kwDirectoryAddHandleString(file, 0x1234u, kwStringRef("door"));
  ASSERT_NE(kwDirectoryFindHandleString(file, 0x1234u), nullptr);
  EXPECT_STREQ(kwDirectoryFindHandleString(file, 0x1234u)->c_str(), "door");
  EXPECT_EQ(kwDirectoryFindHandleString(file, 0x9999u), nullptr);

  kwMemoryPool* temporary = kwGetMemoryPool(kwPoolIdStatic);
  kwMemoryPool* fallback = kwGetMemoryPool(kwPoolIdBootstrap);
  ASSERT_NE(temporary, fallback);
  const int t = kwDirectoryGetPoolIndex(file, temporary);
  EXPECT_EQ(kwDirectoryGetPoolIndex(file, fallback), t + 1);
  EXPECT_EQ(kwDirectoryGetPoolIndex(file, temporary), t);
  EXPECT_EQ(kwDirectoryGetPoolAt(file, t), temporary);
  EXPECT_EQ(kwDirectoryGetPoolAt(file, t + 2), nullptr);

  first->release();
  second->release();
  file->removeAll();
  releaseThings();
}

// The string table answers from a position index that inserts and direct
// edits of the table leave out of date: every answer must still be the
// text's place in the sorted table, for texts added in any order, looked up
// again after the table moved, from another pool, and after the reader-side
// code emptied and refilled the table behind the index.
TEST_F(DirectoryTest, StringTablePositionsHoldWhileTheTableMovesUnderTheirIndex) {
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "t%d", (i * 7919) % 1000);
    texts.emplace_back(text);
  }
  std::vector<std::string> sorted;
  auto expectPosition = [&](const std::string& text, int position) {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), text);
    ASSERT_TRUE(at != sorted.end() && *at == text) << text;
    EXPECT_EQ(position, static_cast<int>(at - sorted.begin())) << text;
  };
  for (size_t round = 0; round < 3; ++round) {
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string& text = texts[(i * (round + 1)) % texts.size()];
      if (!std::binary_search(sorted.begin(), sorted.end(), text)) {
        sorted.insert(std::lower_bound(sorted.begin(), sorted.end(), text), text);
      }
      expectPosition(text, kwDirectoryAddToStringTable(file, kwStringRef(text.c_str())));
      // An earlier text again, whose place the inserts since have moved.
      const std::string& earlier = texts[(i / 2 * (round + 1)) % texts.size()];
      expectPosition(earlier, kwDirectoryAddToStringTable(file, kwStringRef(earlier.c_str())));
    }
  }
  EXPECT_EQ(kwDirectoryGetStringCount(file), static_cast<int>(sorted.size()));
  {  // equal texts of another pool: the same places
    kwStringPool* other = kwStringPool::create(kwGetMemoryPool(kwPoolIdString));
    ASSERT_NE(other, nullptr);
    for (const std::string& text : sorted) {
      expectPosition(text, kwDirectoryAddToStringTable(file, kwStringRef(text.c_str(), other)));
    }
    EXPECT_EQ(kwDirectoryGetStringCount(file), static_cast<int>(sorted.size()));
    other->release();
  }
  // Emptied and refilled in another order behind the index.
  file->_stringTable->removeAll();
  sorted = {"a", "t1", "zz"};
  for (const char* text : {"a", "t1", "zz"}) file->_stringTable->append(text);
  expectPosition("t1", kwDirectoryAddToStringTable(file, kwStringRef("t1")));
  expectPosition("zz", kwDirectoryAddToStringTable(file, kwStringRef("zz")));
  sorted.insert(sorted.begin() + 1, "b");
  expectPosition("b", kwDirectoryAddToStringTable(file, kwStringRef("b")));
  expectPosition("zz", kwDirectoryAddToStringTable(file, kwStringRef("zz")));
  EXPECT_EQ(kwDirectoryGetStringCount(file), 4);
}

TEST_F(DirectoryTest, ObjectEntriesInstantiateTheirFileClassInTheirPool) {
  file->classes = {kwTestThing::_classMeta, nullptr};
  file->append(kwObjectDirEntry::instantiateFromPool(nullptr));
  file->append(kwObjectDirEntry::instantiateFromPool(nullptr));
  file->getAt(0)->release();
  file->getAt(1)->release();
  kwObjectDirEntry* known = static_cast<kwObjectDirEntry*>(file->getAt(0));
  kwObjectDirEntry* unknown = static_cast<kwObjectDirEntry*>(file->getAt(1));
  known->_index = 0;
  known->_typeMetaIndex = 0;
  known->_memoryPoolHandle = kwPoolIdCurrent;
  unknown->_index = 1;
  unknown->_typeMetaIndex = 1;
  EXPECT_EQ(known->instantiate(file), 0);
  ASSERT_NE(known->getObject(), nullptr);
  EXPECT_EQ(known->getObject()->getMeta(), kwTestThing::_classMeta);
  EXPECT_EQ(known->getObject()->getMemoryPool(), kwGetMemoryPool(kwPoolIdDefault));
  EXPECT_EQ(known->getObject()->getRefCount(), 1u);  // held by its entry
  // A class the program does not know gives no object and no failure.
  EXPECT_EQ(unknown->instantiate(file), 0);
  EXPECT_EQ(unknown->getObject(), nullptr);
  EXPECT_FALSE(file->hasCriticalFailure());
  EXPECT_EQ(kwDirEntryPoolForHandle(-1), kwGetMemoryPool(kwPoolIdDefault));
  EXPECT_EQ(kwDirEntryPoolForHandle(4000), kwGetMemoryPool(kwPoolIdDefault));
  EXPECT_EQ(kwDirEntryPoolForHandle(kwPoolIdTemporary), kwGetMemoryPool(kwPoolIdTemporary));
  file->removeAll();
}

TEST_F(DirectoryTest, ExternalObjectEntriesResolveThroughDependenciesOrFailTheRead) {
  kwObjectDirectory* other = kwObjectDirectory::instantiateFromPool(nullptr);
  other->setName("props");
  kwTestThing* lamp = thing();
  other->addObject(lamp, nullptr, "lamp");
  file->addDependency(other);
  kwExternalObjectEntry* entry = kwExternalObjectEntry::instantiateFromPool(nullptr);
  file->append(entry);
  entry->release();
  entry->_index = 0;
  entry->_resolveNamespace = kwStringRef("props");
  entry->_resolveName = kwStringRef("LAMP");
  EXPECT_EQ(entry->instantiate(file), 0);
  EXPECT_EQ(entry->getObject(), lamp);
  EXPECT_EQ(lamp->getRefCount(), 3u);  // ours, the other directory's, the entry's
  entry->_resolveName = kwStringRef("missing");
  EXPECT_EQ(entry->instantiate(file), 1);
  EXPECT_TRUE(file->hasCriticalFailure());
  EXPECT_EQ(entry->getObject(), nullptr);
  file->removeAll();
  other->release();
  releaseThings();
}

TEST_F(DirectoryTest, ResourcesFindDirectoriesAndDropThemAtTheirLastLoad) {
  kwResource* global = kwResource::getGlobal();
  ASSERT_NE(global, nullptr);
  kwResource* local = kwResource::instantiateFromPool(nullptr);
  file->_name = kwStringRef("scene");
  global->addDirectory(file);
  // A resource asks the global one for what it lacks; names are exact.
  EXPECT_EQ(local->findDirectory("scene"), file);
  EXPECT_EQ(local->findDirectory("Scene"), nullptr);
  EXPECT_EQ(global->findDirectory("system")->_name.c_str(), std::string("system"));

  local->_relativeFilePath = kwStringRef("ram:/rel");
  local->_absoluteFilePath = kwStringRef("ram:/abs");
  EXPECT_EQ(local->readDirectoryFile(file), nullptr);
  ASSERT_EQ(file->triedPaths.size(), 3u);
  EXPECT_EQ(file->triedPaths[0], "ram:/rel/scene");
  EXPECT_EQ(file->triedPaths[1], "ram:/abs/scene");
  EXPECT_EQ(file->triedPaths[2], "scene");

  file->addLoadRef();
  file->addLoadRef();
  local->releaseDirectoryByName("scene");
  EXPECT_EQ(file->_managingResource, local);
  EXPECT_EQ(global->findDirectory("scene"), file);
  // The last load: the managing resource lets go of it (the global list
  // still holds it here, as the directory was added there).
  local->addDirectory(file);
  local->releaseDirectoryByName("scene");
  EXPECT_EQ(file->_loadedRefCount, 0);
  EXPECT_EQ(local->getDirectoryCount(), 0);
  global->removeDirectory(file);
  local->release();
}

TEST_F(DirectoryTest, ExternalDirectoryEntriesLoadThroughTheGlobalResource) {
  kwResource* global = kwResource::getGlobal();
  kwFakeFile* props = kwFakeFile::instantiateFromPool(nullptr);
  props->_name = kwStringRef("props");
  kwTestThing* lamp = thing();
  props->addObjectEntry(lamp, "lamp");
  global->addDirectory(props);

  kwExternalDirEntry* entry = kwExternalDirEntry::instantiateFromPool(nullptr);
  EXPECT_STREQ(entry->_directoryName.c_str(), "Quillon");
  EXPECT_STREQ(entry->_entryName.c_str(), "default");
  file->append(entry);
  entry->release();
  entry->_index = 0;
  entry->_directoryName = kwStringRef("props");
  entry->_entryName = kwStringRef("lamp");
  EXPECT_EQ(entry->instantiate(file), 0);
  EXPECT_EQ(entry->getObject(), lamp);

  // A directory that is nowhere: a warning, the read's critical failure.
  entry->_directoryName = kwStringRef("nowhere");
  kwReportCapture capture;
  EXPECT_EQ(entry->instantiate(file), 1);
  EXPECT_EQ(capture.count(kWarning), 1);
  EXPECT_TRUE(file->hasCriticalFailure());
  // The empty directory made for the name stays with the resource.
  EXPECT_NE(global->findDirectory("nowhere"), nullptr);

  global->removeDirectory(global->findDirectory("nowhere"));
  global->removeDirectory(props);
  props->removeAll();
  props->release();
  file->removeAll();
  releaseThings();
}

TEST_F(DirectoryTest, ObjectEntriesCountTheirReferenceWhileRawEntriesDoNot) {
  kwMetaField* raw = kwDirEntry::_classMeta->getMetaFieldByName("_ref");
  kwMetaField* counted = kwObjectDirEntry::_classMeta->getMetaFieldByName("_ref");
  ASSERT_NE(raw, nullptr);
  ASSERT_NE(counted, nullptr);
  EXPECT_EQ(raw->getMeta(), kwRawRefMetaField::_classMeta);
  EXPECT_EQ(counted->getMeta(), kwObjectRefMetaField::_classMeta);
  EXPECT_EQ(counted->_offset, raw->_offset);
  EXPECT_FALSE(counted->isPersistent());
  EXPECT_TRUE(kwObjectDirEntry::_classMeta->getMetaFieldByName("_typeMetaIndex")->isPersistent());
  EXPECT_EQ(kwExternalDirEntry::_classMeta->getMetaFieldByName("_ref")->getMeta(), kwObjectRefMetaField::_classMeta);
}

// ---- Memory entries ----

TEST_F(DirectoryTest, ANewMemoryEntryHasTheCharKindAndNoSizes) {
  kwMemoryDirEntry* entry = kwMemoryDirEntry::instantiateFromPool(nullptr);
  EXPECT_EQ(entry->_memType, kwCharMetaField::getGenericMetaFieldSafe());
  EXPECT_TRUE(entry->_refCounted);
  EXPECT_EQ(entry->_memTypeSize, -1);
  EXPECT_EQ(entry->_memTypeIndex, -1);
  EXPECT_EQ(entry->_alignment, -1);
  EXPECT_EQ(entry->_memoryPoolHandle, -1);
  entry->setMemType(kwIntMetaField::getGenericMetaFieldSafe());
  EXPECT_EQ(entry->_memTypeSize, 4);
  EXPECT_EQ(kwMetaField::getRegisteredMetaFields()[entry->_memTypeIndex]->getMeta(), kwIntMetaField::_classMeta);
  entry->release();
}

TEST_F(DirectoryTest, OldFilesCountBytesAndPoolEightMeansDefault) {
  // A version-10 entry counts the bytes of the block in the file; the
  // element size there is the kind's raw size clamped to its value size.
  struct Case {
    const char* what;
    kwMetaField* kind;
    int fileBytes;
    int elements;
    int hostSize;
  } cases[] = {
      {"int", kwIntMetaField::getGenericMetaFieldSafe(), 12, 3, 4},
      {"char", kwCharMetaField::getGenericMetaFieldSafe(), 6, 6, 1},
      {"object reference", kwObjectRefMetaField::getGenericMetaFieldSafe(), 8, 2,
       static_cast<int>(sizeof(kwObject*))},
  };
  file->version = 10;
  kwMemoryDirEntry* entry = kwMemoryDirEntry::instantiateFromPool(nullptr);
  file->append(entry);
  entry->release();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    file->kinds = {c.kind};
    entry->_index = 0;
    entry->_memTypeIndex = 0;
    entry->_elementCount = c.fileBytes;
    entry->_memTypeSize = -1;
    entry->_memoryPoolHandle = kwPoolIdCurrent;
    ASSERT_EQ(entry->instantiate(file), 0);
    EXPECT_EQ(entry->_elementCount, c.elements);
    EXPECT_EQ(entry->_memTypeSize, c.hostSize);
    EXPECT_EQ(entry->getSize(), c.elements * c.hostSize);
    ASSERT_NE(entry->getRef(), nullptr);
    kwMemoryPool* pool = kwMemoryContext::get()->findPoolForAddress(entry->getRef());
    EXPECT_EQ(pool, kwGetMemoryPool(kwPoolIdDefault));
    pool->free(entry->getRef());
    entry->setRef(nullptr);
  }

  // A kind index outside the file's table fails the read.
  entry->_memTypeIndex = 5;
  EXPECT_EQ(entry->instantiate(file), 1);
  EXPECT_TRUE(file->hasCriticalFailure());
  file->removeAll();
}

TEST_F(DirectoryTest, EntriesDifferingOnlyInCountingAreNotShared) {
  file->sharing = true;
  file->pool = kwObjectList::instantiateFromPool(nullptr);
  kwMemoryDirEntry* a = kwMemoryDirEntry::instantiateFromPool(nullptr);
  kwMemoryDirEntry* b = kwMemoryDirEntry::instantiateFromPool(nullptr);
  kwMemoryDirEntry* c = kwMemoryDirEntry::instantiateFromPool(nullptr);
  for (kwMemoryDirEntry* e : {a, b, c}) {
    e->setMemType(kwObjectRefMetaField::getGenericMetaFieldSafe());
    e->_elementCount = 2;
  }
  b->_refCounted = false;
  EXPECT_EQ(a->getSharedEntry(file), a);
  EXPECT_EQ(b->getSharedEntry(file), b);
  EXPECT_EQ(c->getSharedEntry(file), a);
  a->release();
  b->release();
  c->release();
}

TEST_F(DirectoryTest, BlocksArePaddedToFourAndSwappedOnlyInTheFile) {
  file->kinds = {kwUnsignedCharMetaField::getGenericMetaFieldSafe(), kwIntMetaField::getGenericMetaFieldSafe()};
  kwMemoryDirEntry* bytes = kwMemoryDirEntry::instantiateFromPool(nullptr);
  bytes->setMemType(kwUnsignedCharMetaField::getGenericMetaFieldSafe());
  uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  bytes->_elementCount = 6;
  bytes->setRef(six);
  bytes->registerForWrite(file);
  EXPECT_EQ(file->memoryBytes, 8);
  ASSERT_EQ(bytes->writeMemory(file), 0);
  EXPECT_EQ(file->section.size(), 8u);

  file->swap = true;
  kwMemoryDirEntry* ints = kwMemoryDirEntry::instantiateFromPool(nullptr);
  ints->setMemType(kwIntMetaField::getGenericMetaFieldSafe());
  int32_t values[2] = {0x01020304, -2};
  ints->_elementCount = 2;
  ints->setRef(values);
  ASSERT_EQ(ints->writeMemory(file), 0);
  EXPECT_EQ(values[0], 0x01020304);  // the block itself is left alone
  ASSERT_EQ(file->section.size(), 16u);
  EXPECT_EQ(file->section[8], 0x01);  // swapped in the file
  EXPECT_EQ(file->section[11], 0x04);

  // Read back: a fresh entry for each block, in the same order.
  kwFakeFile* reader = kwFakeFile::instantiateFromPool(nullptr);
  reader->kinds = file->kinds;
  reader->section = file->section;
  reader->swap = true;
  kwMemoryDirEntry* readBytes = kwMemoryDirEntry::instantiateFromPool(nullptr);
  kwMemoryDirEntry* readInts = kwMemoryDirEntry::instantiateFromPool(nullptr);
  reader->append(readBytes);
  reader->append(readInts);
  readBytes->release();
  readInts->release();
  readBytes->_index = 0;
  readBytes->_memTypeIndex = 0;
  readBytes->_elementCount = 6;
  readInts->_index = 1;
  readInts->_memTypeIndex = 1;
  readInts->_elementCount = 2;
  ASSERT_EQ(readBytes->instantiate(reader), 0);
  ASSERT_EQ(readInts->instantiate(reader), 0);
  ASSERT_EQ(readBytes->readMemory(reader), 0);
  ASSERT_EQ(readInts->readMemory(reader), 0);
  EXPECT_EQ(reader->readPosition, 16u);
  ASSERT_EQ(readBytes->readData(reader), 0);
  ASSERT_EQ(readInts->readData(reader), 0);
  EXPECT_EQ(std::memcmp(readBytes->getRef(), six, 6), 0);
  EXPECT_EQ(static_cast<int32_t*>(readInts->getRef())[0], 0x01020304);
  EXPECT_EQ(static_cast<int32_t*>(readInts->getRef())[1], -2);
  // A block that reaches past the section fails.
  reader->readPosition = 12;
  EXPECT_EQ(readInts->readMemory(reader), 1);

  kwFree(readBytes->getRef());
  kwFree(readInts->getRef());
  reader->removeAll();
  reader->release();
  bytes->setRef(nullptr);
  ints->setRef(nullptr);
  bytes->release();
  ints->release();
}

TEST_F(DirectoryTest, BlocksOfReferencesAreEntryIndicesInTheFileAndPointersInMemory) {
  kwTestThing* a = thing();
  kwTestThing* b = thing();
  file->addObjectEntry(a, nullptr);
  file->addObjectEntry(b, nullptr);
  kwMetaField* references = kwObjectRefMetaField::getGenericMetaFieldSafe();
  file->kinds = {references};
  kwObject* block[2] = {b, a};
  kwMemoryDirEntry* entry = kwMemoryDirEntry::instantiateFromPool(nullptr);
  entry->setMemType(references);
  entry->_elementCount = 2;
  entry->setRef(block);
  EXPECT_EQ(entry->getElementSize(), 4);  // 32-bit entry positions in the file
  ASSERT_EQ(entry->writeMemory(file), 0);
  ASSERT_EQ(file->section.size(), 8u);
  int32_t written[2];
  std::memcpy(written, file->section.data(), 8);
  EXPECT_EQ(written[0], file->findEntryForObject(b)->_index);
  EXPECT_EQ(written[1], file->findEntryForObject(a)->_index);

  // Reading into the same directory turns the positions into pointers at
  // the host stride, counted as the entry says.
  kwMemoryDirEntry* reading = kwMemoryDirEntry::instantiateFromPool(nullptr);
  file->append(reading);
  reading->release();
  reading->_index = file->getEntryCount() - 1;
  reading->_memTypeIndex = 0;
  reading->_elementCount = 2;
  reading->_refCounted = false;
  ASSERT_EQ(reading->instantiate(file), 0);
  EXPECT_EQ(reading->getSize(), static_cast<int>(2 * sizeof(kwObject*)));
  ASSERT_EQ(reading->readMemory(file), 0);
  ASSERT_EQ(reading->readData(file), 0);
  kwObject** read = static_cast<kwObject**>(reading->getRef());
  EXPECT_EQ(read[0], b);
  EXPECT_EQ(read[1], a);
  EXPECT_EQ(a->getRefCount(), 2u);  // ours and its entry's: the block did not count
  kwFree(read);
  reading->setRef(nullptr);
  entry->setRef(nullptr);
  entry->release();
  file->removeAll();
  releaseThings();
}

}  // namespace
}  // namespace Core
