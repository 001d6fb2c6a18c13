/*
 * Starts the core and the framework anew for each test, then compares what reflection says about
 * the component tables' class-wide records and two typed hash tables with how the live objects
 * behave. The fixture's helpers fetch fields by name through the meta objects, so the tests can
 * read internal state without accessors. The first test drives walks through the shared pool and
 * list. The later ones check the typed tables' metas, then write, load and look up tables in files
 * under ram:/. A test releases the objects it made at its end, before TearDown stops the core.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"
#include "core/object/containers/element_pool.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/core_startup.h"
#include "framework/entity/component_hash_table.h"
#include "framework/entity/tags/entity_tag.h"
#include "framework/entity_list/entity_list.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"
#include "framework/memory/memory_system.h"
#include "framework/registration/framework_classes.h"
#include "tests/support/cases_apart.h"
#include "tests/support/report_capture.h"

// The class-wide records of the component tables and the framework's typed
// hash tables, read back through reflection, and the tables through text
// and binary files.

namespace {

using namespace Core;

class FrameworkTablesTest : public ::testing::Test {
 protected:
  // The budgets and storage services are in place before the core starts, and the framework's
  // metas are created only once it runs. TearDown undoes this after each test, so the pool and
  // list counts checked below start from a fresh core.
  void SetUp() override {
    MemorySystem::computeBudgetsFor(0, nullptr);
    kwInstallCoreStorageServices();
    kwCoreInit(kwCoreHeaderVersion);
    createFrameworkMetaObjects();
  }
  void TearDown() override { kwCoreShutdown(); }

  // The object a static object-reference field holds, read at the address
  // the field gives for it.
  static kwObject* staticValue(kwStaticMetaField* field) {
    // The field gives the address of the static variable, which itself holds a pointer, hence the
    // double indirection. A field without an address reads as null, but the field itself must not
    // be null.
    return field->_staticPointer != nullptr ? *static_cast<kwObject**>(field->_staticPointer) : nullptr;
  }
  static kwStaticMetaField* staticField(const char* name) {
    // The cast makes a field that exists but is not static come back as null, just like an unknown
    // name.
    return dynamic_cast<kwStaticMetaField*>(ComponentHashTable::getClassMetaSafe()->getMetaFieldByName(name));
  }
  static int intField(kwObject* object, const char* name) {
    kwMetaField* field = object->getMeta()->getMetaFieldByName(name);
    // Stays -1 when the class has no such field, a value that none of the counts and capacities
    // expected below can match.
    int value = -1;
    if (field != nullptr) field->getValue(object, &value);
    return value;
  }
  static kwObject* objectField(kwObject* object, const char* name) {
    kwMetaField* field = object->getMeta()->getMetaFieldByName(name);
    // Null means either a missing field or an empty reference. A test that expects null therefore
    // proves something only if the same field was read as non-null before, as is done with
    // _pendingAdd and _hashTable.
    kwObject* value = nullptr;
    if (field != nullptr) field->getValue(object, &value);
    return value;
  }
};

TEST_F(FrameworkTablesTest, TheComponentTablesStaticsAreReflectedAndHoldThePoolAndTheWalksRecords) {
  struct Static {
    const char* name;
    void* variable;
    kwMetaObject* kind;
    int capacity;  // of the capacity attribute; 0: none
  };
  // The pool's row expects a capacity attribute of 4, the list's row expects none. The pool's live
  // capacity is compared with the same 4 further down.
  const Static statics[] = {
      {"_pendingInfoPool", &ComponentHashTable::_pendingInfoPool, PendingComponentInfoPool::getClassMetaSafe(), 4},
      {"_activeIterators", &ComponentHashTable::_activeIterators, PendingComponentInfoList::getClassMetaSafe(), 0},
  };
  for (const Static& s : statics) {
    SCOPED_TRACE(s.name);
    kwStaticMetaField* field = staticField(s.name);
    ASSERT_NE(field, nullptr);
    // Compares addresses of variables, not the objects they point to, so the field must describe
    // this very static and not a copy of it.
    EXPECT_EQ(field->_staticPointer, s.variable);
    EXPECT_FALSE(field->isPersistent());
    // The static field only locates the variable; the type it holds and its attributes are on the
    // storage field nested in it.
    auto* storage = dynamic_cast<kwObjectRefMetaField*>(field->_storageMetaField);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->_metaObject, s.kind);
    // A static_cast passes null through unchanged, so a missing attribute still shows as null in
    // the check below.
    auto* capacity = static_cast<kwCapacityAttribute*>(
        kwFindAttributeIn(storage->getAttributes(), kwCapacityAttribute::getClassMetaSafe()));
    if (s.capacity == 0) {
      EXPECT_EQ(capacity, nullptr);
    } else {
      ASSERT_NE(capacity, nullptr);
      EXPECT_EQ(capacity->_value, s.capacity);
    }
    kwObject* value = staticValue(field);
    ASSERT_NE(value, nullptr);
    // Comparing metas demands the exact class; an object of a derived class would fail.
    EXPECT_EQ(value->getMeta(), s.kind);
  }

  // The pool's parent and element class; the list's parent and elements.
  EXPECT_EQ(PendingComponentInfoPool::getClassMetaSafe()->getParent(), kwPool::getClassMetaSafe());
  EXPECT_EQ(PendingComponentInfoList::getClassMetaSafe()->getParent(), kwNonRefCountedObjectList::getClassMetaSafe());
  kwObject* pool = staticValue(staticField("_pendingInfoPool"));
  auto* active = static_cast<PendingComponentInfoList*>(staticValue(staticField("_activeIterators")));
  EXPECT_EQ(active->getElementType(), PendingComponentInfo::getClassMetaSafe());
  EXPECT_EQ(intField(pool, "_capacity"), 4);
  EXPECT_EQ(active->getCount(), 0);

  // The record's fields in order, as walks use them.
  const struct {
    const char* name;
    const char* kind;
    bool counted;
  } recordFields[] = {{"_hashTable", "kwObjectRefMetaField", false},
                      {"_count", "kwIntMetaField", false},
                      {"_pendingRemove", "kwObjectRefMetaField", true},
                      {"_pendingAdd", "kwObjectRefMetaField", true}};
  kwMetaObject* recordMeta = PendingComponentInfo::getClassMetaSafe();
  // The record's own fields are the last four, after the inherited ones: with six fields in all,
  // indexes 2 to 5 are checked. A field appended to the record shifts this window and fails the
  // test.
  const int first = recordMeta->getMetaFieldCount() - 4;
  ASSERT_GE(first, 0);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(recordFields[i].name);
    kwMetaField* field = recordMeta->getMetaField(first + i);
    EXPECT_STREQ(field->_fieldName.c_str(), recordFields[i].name);
    EXPECT_STREQ(field->getTypeName(), recordFields[i].kind);
    // _count is no reference and skips this block, so its counted flag is never read. The back
    // reference to the table is uncounted, while the two side tables are counted.
    if (auto* reference = dynamic_cast<kwObjectRefMetaField*>(field)) {
      EXPECT_EQ(reference->_metaObject, ComponentHashTable::getClassMetaSafe());
      EXPECT_EQ(reference->_refCounted, recordFields[i].counted);
    }
  }

  // Walks of five tables, the last one nested twice: each table has one
  // record, taken from the pool, which grows past its first four.
  ComponentHashTable* tables[5];
  PendingComponentInfo* records[5];
  for (int i = 0; i < 5; ++i) {
    tables[i] = ComponentHashTable::create(nullptr, 1);
    records[i] = tables[i]->beginIterating();
    ASSERT_NE(records[i], nullptr);
  }
  // A second begin on a table that is already being walked hands out the same record and raises
  // its _count to 2. The list therefore holds five records after six begins.
  EXPECT_EQ(tables[4]->beginIterating(), records[4]);
  // Must hold before going on, as the loop reads list entries 0 to 4.
  ASSERT_EQ(active->getCount(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Records stand in the list in the order their walks began.
    EXPECT_EQ(active->getAt(i), records[i]);
    EXPECT_EQ(objectField(records[i], "_hashTable"), tables[i]);
    EXPECT_EQ(intField(records[i], "_count"), i == 4 ? 2 : 1);
    // An index of 0 or more shows that the record lies within the pool's own elements, including
    // the fifth, which came after the growth.
    EXPECT_GE(static_cast<kwPool*>(pool)->getIndexOfElement(records[i], static_cast<kwPool*>(pool)->_elementSize), 0);
    // The list holds no references: the pool's is the only one.
    EXPECT_EQ(records[i]->getRefCount(), 1u);
  }
  EXPECT_EQ(static_cast<kwPool*>(pool)->getAllocatedCount(), 5u);
  EXPECT_GT(intField(pool, "_capacity"), 4);

  // A change during the walk waits in the record's side table.
  Component* component = Component::instantiateFromPool(nullptr);
  // Table 0 is still being walked, so the entry goes to its record's _pendingAdd and the table's
  // own item count stays 0. It enters the table when the walk finishes, which is why get finds it
  // later.
  tables[0]->safeAdd(kwStringRef("0"), kwSmartPointer<Component>(component));
  EXPECT_NE(objectField(records[0], "_pendingAdd"), nullptr);
  EXPECT_EQ(tables[0]->_hashItemCount, 0);

  // Ends only the inner walk of table 4: its _count drops from 2 to 1 and its record stays in the
  // list. The loop below then ends the outer one along with the other four.
  tables[4]->finishIterating(records[4]);
  EXPECT_EQ(active->getCount(), 5);
  for (int i = 0; i < 5; ++i) tables[i]->finishIterating(records[i]);
  EXPECT_EQ(active->getCount(), 0);
  EXPECT_EQ(static_cast<kwPool*>(pool)->getAllocatedCount(), 0u);
  EXPECT_EQ(tables[0]->get(kwStringRef("0")), component);
  // A record back in the pool keeps nothing of its walk.
  EXPECT_EQ(objectField(records[0], "_pendingAdd"), nullptr);
  EXPECT_EQ(objectField(records[0], "_hashTable"), nullptr);

  // Once grown, walks take records without growing the pool further.
  const int grown = intField(pool, "_capacity");
  for (int round = 0; round < 3; ++round) {
    // Each walk ends before the next begins, so one record at a time is out of the pool and the 15
    // walks never need more room.
    for (ComponentHashTable* table : tables) table->finishIterating(table->beginIterating());
  }
  EXPECT_EQ(intField(pool, "_capacity"), grown);
  for (ComponentHashTable* table : tables) kwObjectRelease(table);
  // Drops the reference the test has held since instantiation, which kept the pointer usable for
  // the comparison with get above.
  kwObjectRelease(component);
}

// The two typed tables: registered names, parent and element kinds, and
// the sub-level's index typed as one of them.
TEST_F(FrameworkTablesTest, TheTypedTablesNameTheirElementKinds) {
  const struct {
    const char* name;
    kwMetaObject* meta;
  } tables[] = {{"EntityTagEntityListHashTable", EntityTagEntityListHashTable::getClassMetaSafe()},
                {"kwStringRefLevelRefHashTable", kwStringRefLevelRefHashTable::getClassMetaSafe()}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.name);
    ASSERT_NE(t.meta, nullptr);
    // Looking the name up in the registry must lead to the same meta that the class itself
    // returns.
    EXPECT_EQ(kwFindMetaObject(t.name), t.meta);
    EXPECT_EQ(t.meta->getParent(), kwHashTable::getClassMetaSafe());
    // Each typed table is expected to describe its _keys and _values as memory references, whose
    // _memType tells the kind of one element: a string for keys, an object reference for values.
    auto* keys = dynamic_cast<kwMemoryRefMetaField*>(t.meta->getMetaFieldByName("_keys"));
    auto* values = dynamic_cast<kwMemoryRefMetaField*>(t.meta->getMetaFieldByName("_values"));
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(values, nullptr);
    ASSERT_NE(keys->_memType, nullptr);
    ASSERT_NE(values->_memType, nullptr);
    EXPECT_STREQ(keys->_memType->getTypeName(), "kwStringMetaField");
    EXPECT_STREQ(values->_memType->getTypeName(), "kwObjectRefMetaField");
  }
  // The class-wide pointers must be the very field objects that a lookup by name finds, not equal
  // copies.
  EXPECT_EQ(EntityTagEntityListHashTable::_valuesMetaField,
            EntityTagEntityListHashTable::getClassMetaSafe()->getMetaFieldByName("_values"));
  EXPECT_EQ(kwStringRefLevelRefHashTable::_keysMetaField,
            kwStringRefLevelRefHashTable::getClassMetaSafe()->getMetaFieldByName("_keys"));

  auto* field = dynamic_cast<kwObjectRefMetaField*>(SubLevel::getClassMetaSafe()->getMetaFieldByName("_entitiesByTag"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->_metaObject, EntityTagEntityListHashTable::getClassMetaSafe());
  EXPECT_FALSE(field->isPersistent());
  SubLevel* sub = SubLevel::instantiateFromPool(nullptr);
  ASSERT_NE(sub, nullptr);
  // The index is expected right after instantiation, with no entity added and no further set-up
  // call. It is only borrowed here; the test releases the sub-level alone.
  kwObject* index = objectField(sub, "_entitiesByTag");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->getMeta(), EntityTagEntityListHashTable::getClassMetaSafe());
  EXPECT_GE(static_cast<EntityTagEntityListHashTable*>(index)->getCapacity(), 1);
  kwObjectRelease(sub);
}

// Both tables through a text and a binary file: the keys and the objects
// they map to come back, each value of its own class.
TEST_F(FrameworkTablesTest, TheTypedTablesRoundTripThroughTextAndBinaryFiles) {
  // The extension picks both the file name and the saver, so the same contents go through
  // ram:/tables.kwx and then ram:/tables.kwb.
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    const std::string path = std::string("ram:/tables.") + extension;
    {
      kwObjectDirectory* out = kwObjectDirectory::instantiateFromPool(nullptr);
      auto* tags = EntityTagEntityListHashTable::create(nullptr, 2);
      EntityList* walkers = EntityList::create(nullptr);
      EntityList* boxes = EntityList::create(nullptr);
      ASSERT_TRUE(tags->put(kwStringRef("Walker"), walkers));
      ASSERT_TRUE(tags->put(kwStringRef("Box"), boxes));
      // This table is made through its meta and given room by activate, where the tag table uses
      // create. Both ways of building a table are thus covered.
      auto* levels = static_cast<kwStringRefLevelRefHashTable*>(
          kwStringRefLevelRefHashTable::getClassMetaSafe()->createInstance(nullptr));
      levels->activate(2);
      Level* first = static_cast<Level*>(Level::getClassMetaSafe()->createInstance(nullptr));
      // The level's own name differs in case from its key and its directory name, both "first".
      // The lookups below use the latter two.
      first->setName("First");
      const kwStringRef key("first");
      // insert takes the hash from the caller, so it has to be computed from the same key with the
      // traits of the key type, or later lookups would search with another hash.
      levels->insert(key, kwSmartPointer<Level>(first), kwHashTraits<kwStringRef>::hash(key));
      out->addObject(tags, nullptr, "tags");
      // The values are added to the directory under names of their own, so that after loading each
      // table entry can be compared with the object found by name.
      out->addObject(walkers, nullptr, "walkers");
      out->addObject(boxes, nullptr, "boxes");
      out->addObject(levels, nullptr, "levels");
      out->addObject(first, nullptr, "first");
      kwObjectSaver* saver = kwObjectSaver::findSaverByExtension(extension);
      ASSERT_NE(saver, nullptr);
      ASSERT_EQ(saver->write(out, path.c_str(), nullptr), 0);
      // The test lets go of its objects once they are written, and the load below fills a new
      // directory from the file.
      for (kwObject* o : std::initializer_list<kwObject*>{tags, walkers, boxes, levels, first}) kwObjectRelease(o);
      kwObjectRelease(out);
    }
    kwObjectDirectory* in = kwObjectDirectory::instantiateFromPool(nullptr);
    ASSERT_EQ(in->load(path.c_str(), kBlocking, nullptr), 0);
    auto* tags = dynamic_cast<EntityTagEntityListHashTable*>(in->getObjectByName("tags"));
    auto* levels = dynamic_cast<kwStringRefLevelRefHashTable*>(in->getObjectByName("levels"));
    ASSERT_NE(tags, nullptr);
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(tags->_hashItemCount, 2);
    EXPECT_EQ(tags->find(kwStringRef("Walker")), in->getObjectByName("walkers"));
    EXPECT_EQ(tags->find(kwStringRef("Box")), in->getObjectByName("boxes"));
    // The comparison above would also hold if both sides were null; this rules that out.
    EXPECT_NE(tags->find(kwStringRef("Box")), nullptr);
    EXPECT_EQ(tags->find(kwStringRef("box")), nullptr);  // tags compare with case
    EXPECT_EQ(levels->_hashItemCount, 1);
    kwSmartPointer<Level> found;
    ASSERT_TRUE(levels->lookup(kwStringRef("first"), found));
    ASSERT_NE(found.get(), nullptr);
    EXPECT_EQ(found.get(), in->getObjectByName("first"));
    EXPECT_EQ(found->getMeta(), Level::getClassMetaSafe());
    kwObjectRelease(in);
  }
}

// A text file whose tables map to objects of another class: each such entry
// is reported and left out; the others load.
TEST_F(FrameworkTablesTest, TextEntriesOfAnotherClassAreReportedAndLeftOut) {
  // The result is dropped: the call is made so that EntityTag's meta is there before the text
  // names it as a type.
  EntityTag::getClassMetaSafe();
  // Each table has one fitting entry and one foreign one: "Odd" leads to an EntityTag instead of
  // an EntityList, "odd" to an EntityList instead of a Level. The objects stand after the tables
  // that refer to them, so the load also has to cope with forward references. Static storage keeps
  // the bytes in place after the test body returns.
  static std::string text =
      "<kwx>\n"
      "<object refname=\"tags\" type=\"EntityTagEntityListHashTable\" count=\"2\" root=\"true\">\n"
      "<dictitem key=\"Walker\" ref=\"this.walkers\"/><dictitem key=\"Odd\" ref=\"this.tag\"/>\n"
      "</object>\n"
      "<object refname=\"levels\" type=\"kwStringRefLevelRefHashTable\" count=\"2\" root=\"true\">\n"
      "<dictitem key=\"first\" ref=\"this.first\"/><dictitem key=\"odd\" ref=\"this.walkers\"/>\n"
      "</object>\n"
      "<object refname=\"walkers\" type=\"EntityList\"/>\n"
      "<object refname=\"first\" type=\"Level\"/>\n"
      "<object refname=\"tag\" type=\"EntityTag\"/>\n"
      "</kwx>\n";
  ASSERT_EQ(kwFileContext::getInstance()->addMemoryFile("ram:/foreign_tables.kwx", text.data(),
                                                        static_cast<uint32_t>(text.size()), true),
            0);
  // Set up before the load, so that reports made while the entries are resolved are counted.
  kwReportCapture capture;
  kwObjectDirectory* in = kwObjectDirectory::instantiateFromPool(nullptr);
  ASSERT_EQ(in->load("ram:/foreign_tables.kwx", kBlocking, nullptr), 0);
  // One error for each of the two foreign entries and none for anything else. The load itself
  // still returns 0.
  EXPECT_EQ(capture.count(kError), 2);
  auto* tags = dynamic_cast<EntityTagEntityListHashTable*>(in->getObjectByName("tags"));
  auto* levels = dynamic_cast<kwStringRefLevelRefHashTable*>(in->getObjectByName("levels"));
  ASSERT_NE(tags, nullptr);
  ASSERT_NE(levels, nullptr);
  // The text announces two entries, but the count reflects only those kept.
  EXPECT_EQ(tags->_hashItemCount, 1);
  ASSERT_NE(tags->find(kwStringRef("Walker")), nullptr);
  EXPECT_EQ(tags->find(kwStringRef("Walker"))->getMeta(), EntityList::getClassMetaSafe());
  EXPECT_EQ(tags->find(kwStringRef("Odd")), nullptr);
  EXPECT_EQ(levels->_hashItemCount, 1);
  kwSmartPointer<Level> found;
  ASSERT_TRUE(levels->lookup(kwStringRef("first"), found));
  ASSERT_NE(found.get(), nullptr);
  EXPECT_EQ(found->getMeta(), Level::getClassMetaSafe());
  EXPECT_FALSE(levels->lookup(kwStringRef("odd"), found));
  kwObjectRelease(in);
}

}  // namespace
