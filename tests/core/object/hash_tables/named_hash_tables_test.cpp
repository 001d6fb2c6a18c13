/*
 * Checks the hash table classes that fix a key kind and a value kind on top of one type-free base,
 * from their reflected fields to saving and loading. The kinds decide how elements are counted,
 * written as text and destroyed, so the first tests pin those kinds and the later ones show their
 * effect. Entries pass through XML, through item strings and through raw field records, and are
 * then looked up again in the loaded table. Object values in XML are stored only after the file
 * resolves its references, so such a load takes two steps. Callers pass the hash to insert, and it
 * must equal the one lookup computes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/kwx/kwx_file.h"
#include "core/io/xml/xml_document.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/directory_services.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/result.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"
#include "tests/core/object/hash_tables/test_pool.h"

using namespace Core;

namespace {

// A reflected object that counts its destructions.
class TableThing : public kwObject {
  KW_CLASS(TableThing, kwObject, KW_NO_FIELDS)
  void userRelease() override { ++destroyed; }
  // Shared by the tests and not reset, so a test compares it with a value read beforehand.
  static inline int destroyed = 0;
};
KW_REGISTER_CLASS(TableThing, KW_NO_FIELDS)

TableThing* makeThing() { return static_cast<TableThing*>(TableThing::getClassMetaSafe()->createInstance(pool())); }

// The caller owns the reference it gets back and ends it with release.
template <class T>
T* makeTable() {
  return T::instantiateFromPool(pool());
}

// Gives null when the field is not a memory reference, so callers check the result before using
// its element kind.
kwMemoryRefMetaField* elementField(kwMetaObject* meta, const char* name) {
  return dynamic_cast<kwMemoryRefMetaField*>(meta->getMetaFieldByName(name));
}

// The kind registered under name, or the raw-byte kind while that kind is
// not registered yet (the tables then keep the inherited field).
kwMetaField* expectedKind(const char* name) {
  kwMetaField* kind = kwFindMetaFieldPrototype(name);
  return kind != nullptr ? kind : kwFindMetaFieldPrototype("kwUnsignedCharMetaField");
}

std::vector<std::pair<std::string, std::string>> items(kwXmlNode* node, const char* valueAttribute) {
  std::vector<std::pair<std::string, std::string>> out;
  for (kwXmlNode* n = kwXmlGetNextElement(node, nullptr); n != nullptr; n = kwXmlGetNextElement(node, n)) {
    const char* value = kwXmlGetAttribute(n, valueAttribute);
    out.emplace_back(kwXmlGetAttribute(n, "key"), value != nullptr ? value : "<none>");
  }
  return out;
}

int lookupInt(kwStringIntHashTable* table, const char* key) {
  // The tests that use this helper store 1 and 2, so the starting value cannot pass for a stored
  // one.
  int value = -1;
  table->lookup(kwStringRef(key), value);
  return value;
}

TEST(NamedHashTables, EveryTableRegistersItsFiveFieldsWithItsElementKinds) {
  struct Case {
    // A function pointer, so the class meta is fetched when the loop reaches the case.
    kwMetaObject* (*meta)();
    const char* keyKind;
    bool keyCounted;
    const char* valueKind;
    bool valueCounted;
  };
  const Case cases[] = {
      {&kwIntIntHashTable::getClassMetaSafe, "kwIntMetaField", true, "kwIntMetaField", true},
      {&kwIntIntPassThroughHashTable::getClassMetaSafe, "kwIntMetaField", true, "kwIntMetaField", true},
      {&kwUnsignedIntStringHashTable::getClassMetaSafe, "kwUnsignedIntMetaField", true, "kwStringMetaField", true},
      {&kwStringIntHashTable::getClassMetaSafe, "kwStringMetaField", true, "kwIntMetaField", true},
      {&kwStringInsensitiveIntHashTable::getClassMetaSafe, "kwStringMetaField", true, "kwIntMetaField", true},
      {&kwStringObjectHashTable::getClassMetaSafe, "kwStringMetaField", true, "kwObjectRefMetaField", true},
      {&kwStringStringHashTable::getClassMetaSafe, "kwStringMetaField", true, "kwStringMetaField", true},
      {&kwNonRefStringObjectHashTable::getClassMetaSafe, "kwStringMetaField", false, "kwObjectRefMetaField", true},
      {&kwStringInsensitiveNonRefObjectHashTable::getClassMetaSafe, "kwStringMetaField", true, "kwObjectRefMetaField",
       false},
      {&kwNameNonRefObjectHashTable::getClassMetaSafe, "kwNameMetaField", true, "kwObjectRefMetaField", false},
      {&kwHandleObjectHashTable::getClassMetaSafe, "kwHandleMetaField", true, "kwObjectRefMetaField", true},
      {&kwNamespaceHashHandleTable::getClassMetaSafe, "kwUnsignedLongMetaField", true, "kwHandleMetaField", true},
      {&kwObjectHandleTable::getClassMetaSafe, "kwObjectRefMetaField", false, "kwRawRefMetaField", false},
      {&kwObjectSaverTable::getClassMetaSafe, "kwStringMetaField", true, "kwObjectRefMetaField", true},
      {&kwObjectLoaderTable::getClassMetaSafe, "kwStringMetaField", true, "kwObjectRefMetaField", true},
      {&kwReferenceResolverSet::getClassMetaSafe, "kwStringMetaField", true, "kwObjectRefMetaField", true},
  };
  // The values come before the keys. The raw record test further down relies on the same order for
  // its entry indices.
  const char* order[] = {"_values", "_keys", "_hashItemCount", "_autoRehash", "_loadFactor"};
  kwMetaObject* base = kwHashTable::getClassMetaSafe();
  ASSERT_NE(base, nullptr);
  kwMetaField* rawBytes = kwFindMetaFieldPrototype("kwUnsignedCharMetaField");
  EXPECT_EQ(elementField(base, "_keys")->_memType, rawBytes);
  EXPECT_EQ(elementField(base, "_values")->_memType, rawBytes);
  for (const Case& c : cases) {
    kwMetaObject* meta = c.meta();
    ASSERT_NE(meta, nullptr);
    const char* name = meta->getName().c_str();
    ASSERT_EQ(meta->getMetaFieldCount(), 5) << name;
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(meta->getMetaField(i)->_fieldName.c_str(), order[i]) << name;
    // The derived tables add no data members, which lets the type-free base code work on any of
    // them through a kwHashTable pointer.
    EXPECT_EQ(meta->getInstanceSize(), static_cast<int>(sizeof(kwHashTable))) << name;
    kwMemoryRefMetaField* keys = elementField(meta, "_keys");
    kwMemoryRefMetaField* values = elementField(meta, "_values");
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(keys->_memType, expectedKind(c.keyKind)) << name;
    EXPECT_EQ(values->_memType, expectedKind(c.valueKind)) << name;
    // A table that fell back to the inherited raw-byte field has no flags of its own to compare.
    if (keys->_memType != rawBytes) {
      EXPECT_EQ(keys->_refCounted, c.keyCounted) << name;
      EXPECT_TRUE(keys->_destruct) << name;
      // The derived class needs its own field object; changing the element kind on a shared one
      // would change the base class as well.
      EXPECT_NE(keys, elementField(base, "_keys")) << name;
    }
    if (values->_memType != rawBytes) {
      EXPECT_EQ(values->_refCounted, c.valueCounted) << name;
    }

    // New instances are empty, auto-rehashing, at load factor 0.5; the
    // type-free code sees object elements exactly where the kinds say so.
    auto* table = static_cast<kwHashTable*>(meta->createInstance(pool()));
    ASSERT_NE(table, nullptr) << name;
    EXPECT_EQ(table->getCapacity(), 0) << name;
    EXPECT_TRUE(table->_autoRehash) << name;
    EXPECT_EQ(table->_loadFactor, 0.5f) << name;
    // Only object references count as objects here. For kwObjectHandleTable the keys qualify and
    // the raw-reference values do not; handle elements do not qualify either.
    EXPECT_EQ(table->isObjectElement(kwHashSide::kKeys), std::strcmp(c.keyKind, "kwObjectRefMetaField") == 0) << name;
    EXPECT_EQ(table->isObjectElement(kwHashSide::kValues), std::strcmp(c.valueKind, "kwObjectRefMetaField") == 0)
        << name;
    table->release();
  }
}

TEST(NamedHashTables, TablesMadeByTheirMetaHoldAndDropTheirEntries) {
  TableThing* thing = makeThing();
  const int before = TableThing::destroyed;
  kwStringObjectHashTable* counted = makeTable<kwStringObjectHashTable>();
  kwNameNonRefObjectHashTable* plain = makeTable<kwNameNonRefObjectHashTable>();
  ASSERT_NE(counted, nullptr);
  ASSERT_NE(plain, nullptr);
  counted->activate(4);
  plain->activate(4);
  const kwStringRef key("thing");
  // The hash is supplied by the caller and has to come from the traits of the key type, or a later
  // lookup would search for another hash.
  EXPECT_TRUE(counted->insert(key, thing, kwHashTraits<kwStringRef>::hash(key)));
  const kwName name("Thing");
  EXPECT_TRUE(plain->insert(name, thing, name.getHash()));
  EXPECT_EQ(thing->getRefCount(), 2u);  // the creation reference and the counted table's
  kwObject* found = nullptr;
  // The spelling differs from the inserted "Thing" on purpose: name keys match without regard to
  // case.
  EXPECT_TRUE(plain->lookup(kwName("THING"), found));
  EXPECT_EQ(found, thing);
  // The table held the object without a reference, so the count stays at 2. The object must
  // therefore outlive such a table's use of it.
  plain->release();
  EXPECT_EQ(thing->getRefCount(), 2u);
  counted->release();
  EXPECT_EQ(thing->getRefCount(), 1u);
  // Drops the creation reference, the last one left, so the object is destroyed exactly here.
  thing->release();
  EXPECT_EQ(TableThing::destroyed, before + 1);
}

class HashTableXml : public ::testing::Test {
 protected:
  // Declared before the file that points to it, so it is destroyed after that file.
  kwXmlDocument document{pool()};
  kwKWXFile file{pool(), "level"};
  void SetUp() override { file._document = &document; }
};

TEST_F(HashTableXml, TextTablesWriteTheirItemsAndReadThemBack) {
  kwStringIntHashTable* table = makeTable<kwStringIntHashTable>();
  table->activate(8);
  for (const char* key : {"a", "b"}) {
    const kwStringRef ref(key);
    table->insert(ref, key[0] == 'a' ? 1 : 2, kwHashTraits<kwStringRef>::hash(ref));
  }
  kwXmlNode* root = document.addNode("table");
  ASSERT_EQ(table->writeToXml(root, &file), 0);
  EXPECT_STREQ(kwXmlGetAttribute(root, "count"), "2");
  // Slot order.
  std::vector<std::pair<std::string, std::string>> expected;
  // The expected list is read from the table's own slots, so the test does not depend on where the
  // hash puts "a" and "b".
  for (int i = 0; i < table->getCapacity(); ++i) {
    if (table->isValid(i)) expected.emplace_back(table->getKeys()[i].c_str(), std::to_string(table->getValues()[i]));
  }
  EXPECT_EQ(items(root, "value"), expected);
  ASSERT_EQ(expected.size(), 2u);

  kwStringIntHashTable* loaded = makeTable<kwStringIntHashTable>();
  ASSERT_EQ(loaded->readFromXml(root, &file), 0);
  EXPECT_EQ(loaded->_hashItemCount, 2);
  EXPECT_EQ(lookupInt(loaded, "a"), 1);
  EXPECT_EQ(lookupInt(loaded, "b"), 2);
  table->release();
  loaded->release();
}

TEST_F(HashTableXml, CountsTakeTheFirstCapacityAndOnlyImpossibleOnesAreRefused) {
  // Each row gives the input and the state after the read. The capacity is the count as written,
  // not rounded: 9 stays 9. Without a count the table starts at 4 slots, and three items exceed a
  // load factor of 0.5 (3 > 2), so it ends at 8. A refused count returns 1 and leaves the table
  // empty, while a count that is no number returns 0 and loads nothing.
  const struct Case {
    const char* text;
    int result;
    int entries;
    int capacity;  // after the read
  } cases[] = {
      // A count above the items that follow is valid; no count gives 4 and
      // grows; a count that is no number loads nothing.
      {"<t count='9'><dictitem key='a' value='1'/><dictitem key='b' value='2'/></t>", 0, 2, 9},
      {"<t count=' 3 '><dictitem key='a' value='1'/></t>", 0, 1, 3},
      {"<t><dictitem key='a' value='1'/><dictitem key='b' value='2'/><dictitem key='c' value='3'/></t>", 0, 3, 8},
      {"<t count='x'><dictitem key='a' value='1'/></t>", 0, 0, 0},
      {"<t count='1'><dictitem key='a' value='1'/><dictitem key='b' value='2'/><dictitem key='c' value='3'/></t>", 0,
       3, 8},
      // Items without a key or a value, and other elements, are skipped.
      {"<t count='4'><dictitem value='1'/><dictitem key='b'/><other key='c' value='3'/>"
       "<dictitem key='d' value='4'/></t>",
       0, 1, 4},
      {"<t count='-1'><dictitem key='a' value='1'/></t>", 1, 0, 0},
      {"<t count='2000000000'><dictitem key='a' value='1'/></t>", 1, 0, 0},
      // 8-byte keys: 20000000 of them are beyond the block limit.
      {"<t count='20000000'><dictitem key='a' value='1'/></t>", 1, 0, 0},
  };
  for (const Case& c : cases) {
    // Owns the nodes that the table reads, so it has to live until the read is done.
    kwXmlDocument input(pool());
    ASSERT_EQ(input.parse(c.text), 0) << c.text;
    kwStringIntHashTable* table = makeTable<kwStringIntHashTable>();
    // Made afresh for each case, before the read, so reports from one input cannot count towards
    // the next.
    kwReportCapture capture;
    EXPECT_EQ(table->readFromXml(input.getFirstNode(), &file), c.result) << c.text;
    EXPECT_EQ(table->_hashItemCount, c.entries) << c.text;
    EXPECT_EQ(table->getCapacity(), c.capacity) << c.text;
    // A refused count must be reported, and accepted input, including the skipped items, must stay
    // silent.
    EXPECT_EQ(capture.reports().empty(), c.result == 0) << c.text;
    table->release();
  }
}

TEST_F(HashTableXml, ObjectValuesAreWrittenAsReferencesAndReadAfterResolution) {
  TableThing* alpha = makeThing();
  TableThing* beta = makeThing();
  file.addObject(alpha, "alpha");
  file.addObject(beta, "beta");
  kwNameNonRefObjectHashTable* table = makeTable<kwNameNonRefObjectHashTable>();
  table->activate(4);
  const kwName a("a");
  const kwName b("b");
  table->insert(a, alpha, a.getHash());
  table->insert(b, beta, b.getHash());
  kwXmlNode* root = document.addNode("table");
  ASSERT_EQ(table->writeToXml(root, &file), 0);
  // Items are written in slot order, which depends on the hashes, so they are sorted before
  // comparing.
  auto written = items(root, "ref");
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::pair<std::string, std::string>>{{"a", "this.alpha"}, {"b", "this.beta"}}));
  EXPECT_EQ(items(root, "value")[0].second, "<none>");
  table->release();
  EXPECT_EQ(alpha->getRefCount(), 2u);  // the file's (it holds what it names); the table held no count

  // Reading defers every item until the file's objects exist.
  kwXmlDocument input(pool());
  // The first three items wait for resolution. The fourth has a value where an object table
  // expects a ref, so it is left out, which gives 3 unresolved entries and not 4. Both "this" and
  // "level" lead to the reader's own objects, since the reader is named "level".
  ASSERT_EQ(input.parse("<t count='2'><dictitem key='a' ref='this.alpha'/><dictitem key='b' ref='level.beta'/>"
                        "<dictitem key='c' ref='other.gamma'/><dictitem key='d' value='this.alpha'/></t>"),
            0);
  kwKWXFile reader(pool(), "level");
  reader.addObject(alpha, "alpha");
  reader.addObject(beta, "beta");
  kwStringObjectHashTable* loaded = makeTable<kwStringObjectHashTable>();
  ASSERT_EQ(loaded->readFromXml(input.getFirstNode(), &reader), 0);
  EXPECT_EQ(loaded->_hashItemCount, 0);
  EXPECT_EQ(reader.getUnresolvedCount(), 3);
  // The return value is the number of references that could not be resolved, not an error code.
  EXPECT_EQ(reader.resolveContainerReferences(), 1);  // other.gamma
  EXPECT_EQ(loaded->_hashItemCount, 3);               // the unresolved value is stored as null
  kwSmartPointer<kwObject> found;
  EXPECT_TRUE(loaded->lookup(kwStringRef("a"), found));
  EXPECT_EQ(found.get(), alpha);
  EXPECT_TRUE(loaded->lookup(kwStringRef("c"), found));
  EXPECT_EQ(found.get(), nullptr);
  // The smart pointer may hold a reference, so it is cleared before the counts are checked.
  found = nullptr;
  // The loaded table's and the two files'; the resolution's own was dropped.
  EXPECT_EQ(alpha->getRefCount(), 4u);
  // Index 2 is the third deferred item, the one that names other.gamma.
  EXPECT_TRUE(reader.getUnresolved(2)->_flags & kwKWXEntryUnresolvedFlag);

  // The file collects the table's objects.
  kwObjectList* list = kwObjectList::instantiateFromPool(pool());
  loaded->findAllObjects(&file, list);
  // Three entries, but the one with the null value adds nothing to the list.
  EXPECT_EQ(list->getCount(), 2);
  list->release();
  loaded->release();
  alpha->release();
  beta->release();
}

TEST_F(HashTableXml, ObjectKeysAreRehashedAfterALoad) {
  TableThing* thing = makeThing();
  kwObjectHandleTable* table = makeTable<kwObjectHandleTable>();
  table->activate(16);
  kwObject* key = thing;
  // Stored under another hash, as if the object had moved since.
  ASSERT_TRUE(table->insert(key, nullptr, kwHashPointer(key) + 1));
  kwHandle::Data* out = nullptr;
  EXPECT_FALSE(table->lookup(key, out));
  // Recomputes the hashes from the current addresses; before this call, lookups by object miss.
  // The entry is moved, not inserted a second time, so the count stays 1.
  table->onFileLoaded();
  EXPECT_TRUE(table->lookup(key, out));
  EXPECT_EQ(table->_hashItemCount, 1);
  table->release();
  thing->release();
}

TEST(HashTableItems, IntItemsAreSetAndRemovedByTheirKeyText) {
  kwIntIntHashTable* table = makeTable<kwIntIntHashTable>();
  table->activate(4);
  // The text after the '#' is the key, so "#7" sets the entry for 7.
  EXPECT_EQ(table->setItemFromString("#7", "9"), Keel::kSuccess);
  int value = 0;
  EXPECT_TRUE(table->lookup(7, value));
  EXPECT_EQ(value, 9);
  // Without the '#' the text names no entry. Setting then reports success but changes nothing, so
  // 7 keeps the value 9, whereas removing with the same text below reports failure.
  EXPECT_EQ(table->setItemFromString("7", "5"), Keel::kSuccess);  // no item of the table
  EXPECT_TRUE(table->lookup(7, value));
  EXPECT_EQ(value, 9);
  EXPECT_EQ(table->setItemFromString("", "5"), Keel::kFailure);
  EXPECT_EQ(table->setItemFromString(nullptr, "5"), Keel::kFailure);
  EXPECT_EQ(table->removeItemFromString("7"), Keel::kFailure);
  EXPECT_EQ(table->removeItemFromString(nullptr), Keel::kFailure);
  EXPECT_EQ(table->removeItemFromString("#7"), Keel::kSuccess);
  EXPECT_FALSE(table->lookup(7, value));
  EXPECT_EQ(table->removeItemFromString("#7"), Keel::kSuccess);  // absent
  EXPECT_EQ(table->_hashItemCount, 0);

  // Text keys that convert to the empty key are refused.
  kwStringStringHashTable* texts = makeTable<kwStringStringHashTable>();
  texts->activate(4);
  EXPECT_EQ(texts->setItemFromString("#", "x"), Keel::kSuccess);  // "" is a key
  // A null key is refused, unlike the empty text above.
  EXPECT_FALSE(texts->insertFromMemory(nullptr, "x"));
  EXPECT_EQ(texts->removeFromMemory(nullptr), Keel::kFailure);
  texts->release();
  table->release();

  // A table of the callers' own texts keeps an interned copy of a key that
  // came as text: the item text need not outlive the table.
  kwNonRefStringObjectHashTable* named = makeTable<kwNonRefStringObjectHashTable>();
  named->activate(4);
  {
    std::string item = "#transient";
    EXPECT_EQ(named->setItemFromString(item.c_str(), "plain"), Keel::kSuccess);
    // Overwrites the ten characters in place before the string is destroyed. A table that had kept
    // a pointer to the item text would now see other characters, and the lookup below would miss.
    item.assign(item.size(), 'x');
  }
  kwSmartPointer<kwObject> found;
  EXPECT_TRUE(named->lookup("transient", found));
  EXPECT_EQ(found.get(), nullptr);
  named->release();
}

TEST(HashTableItems, HandleKeysTakeTheObjectOfTheValuesHandleName) {
  kwObjectHandleManager* manager = kwObjectHandleManager::getInstance();
  ASSERT_NE(manager, nullptr);
  TableThing* target = makeThing();
  kwHandle bound;
  manager->add(bound, target, kwHandleName("items.target"), false);
  target->setCountBits(kwObjectHasHandleBit);

  kwHandleObjectHashTable* table = makeTable<kwHandleObjectHashTable>();
  table->activate(4);
  // The key text becomes a handle of that name, and the value text is taken as a handle name whose
  // current object is stored.
  EXPECT_EQ(table->setItemFromString("#items.slot", "items.target"), Keel::kSuccess);
  // A handle made from the same name leads to the same record, which is why it finds the entry set
  // from text.
  kwHandle key(kwHandleName("items.slot"));
  kwSmartPointer<kwObject> found;
  EXPECT_TRUE(table->lookup(key, found));
  EXPECT_EQ(found.get(), target);
  found = nullptr;
  // No object under the value's name: refused, nothing changes.
  EXPECT_EQ(table->setItemFromString("#items.other", "items.nobody"), Keel::kFailure);
  EXPECT_EQ(table->_hashItemCount, 1);
  // A value without a dot is a null object.
  EXPECT_EQ(table->setItemFromString("#items.empty", "plain"), Keel::kSuccess);
  EXPECT_EQ(table->_hashItemCount, 2);

  // Handle keys are written in their text form.
  kwXmlDocument document(pool());
  kwKWXFile file(pool(), "level");
  file._document = &document;
  kwXmlNode* root = document.addNode("t");
  ASSERT_EQ(table->writeToXml(root, &file), 0);
  auto written = items(root, "ref");
  // After sorting, "items.empty" comes before "items.slot", so index 0 is the entry with the null
  // object, written as "(null)".
  std::sort(written.begin(), written.end());
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].first, "items.empty");
  EXPECT_EQ(written[1].first, "items.slot");
  EXPECT_EQ(written[0].second, "(null)");

  table->release();
  key.release();
  bound.release();
  // The object leaves the manager before its last reference is dropped, so the manager is not left
  // with an entry for a dead object.
  manager->removeObject(target);
  target->release();
}

// A directory of two memory entries: copies of a table's two blocks, made
// in the test pool (the table read from the record takes them over).
struct BlockDirectory : kwDirectoryServices {
  kwMemory copies[2];
  const void* originals[2] = {nullptr, nullptr};
  // Installs this directory when it is constructed and remembers the one before it, which the
  // destructor puts back. Nested instances must therefore end in reverse order.
  kwDirectoryServices* previous = kwSetDirectoryServices(this);
  ~BlockDirectory() override { kwSetDirectoryServices(previous); }
  // The handle is only a token: the overrides below ignore it and work from the members.
  kwDirectory* handle() { return reinterpret_cast<kwDirectory*>(this); }
  // Keeps the address of the original block, by which the writer finds the entry, and copies its
  // bytes. Call it once the table is filled, since later changes do not reach the copy.
  void enter(int n, const kwMemory& block) {
    originals[n] = block.getData();
    copies[n].copyFromInPool(&block, pool());
  }
  // An entry is the address of one of the copies under another type. The functions below cast it
  // back, so they accept only entries made here.
  kwDirEntry* entry(int n) { return reinterpret_cast<kwDirEntry*>(&copies[n]); }
  kwDirEntry* findEntryForObject(kwDirectory*, const void* a) override {
    for (int n = 0; n < 2; ++n) {
      // The search goes by the table's own block address, not by that of the copy.
      if (a == originals[n]) return entry(n);
    }
    return nullptr;
  }
  kwDirEntry* getEntry(kwDirectory*, int n) override { return entry(n); }
  int getEntryCount(kwDirectory*) override { return 2; }
  // Anything but entry 0 is reported as 1, which is right only for this directory's two entries.
  int getEntryIndex(const kwDirEntry* e) override { return e == entry(0) ? 0 : 1; }
  void* getEntryRef(const kwDirEntry* e) override { return reinterpret_cast<const kwMemory*>(e)->getData(); }
  int getEntrySize(const kwDirEntry* e) override { return static_cast<int>(reinterpret_cast<const kwMemory*>(e)->getSize()); }
  // Both entries are memory entries, so they name an element kind.
  kwMetaField* getEntryElementKind(const kwDirEntry*) override { return kwCharMetaField::getGenericMetaFieldSafe(); }
  // No objects can be added. The int tables used with this directory hold none, so their blocks
  // are all that needs an entry.
  int addObjectEntry(kwDirectory*, kwObject*, const char*) override { return -1; }
};

TEST(HashTableRaw, ATableSavedThroughItsFieldsLoadsAndFindsItsEntries) {
  kwIntIntHashTable* table = makeTable<kwIntIntHashTable>();
  table->activate(8);
  for (int key = 1; key <= 3; ++key) table->insert(key, key * 10, kwHashTraits<int>::hash(key));
  // Differs from the default of 0.5, so the check after loading proves that the value came from
  // the record. It is set after the inserts and so plays no part in them.
  table->_loadFactor = 0.75f;

  BlockDirectory directory;
  // The values are entry 0 and the keys entry 1, matching the field order; the index check below
  // depends on it.
  directory.enter(0, table->_values);
  directory.enter(1, table->_keys);
  std::vector<uint8_t> record(static_cast<size_t>(table->getRawSize()));
  ASSERT_EQ(table->writeRawFields(record.data(), directory.handle(), nullptr, 0), static_cast<int>(record.size()));
  // `_values`, `_keys`: their entry indices.
  int32_t words[2];
  // The two block fields sit 8 and 12 bytes into the record, each as a 32-bit entry index in place
  // of an address.
  std::memcpy(words, record.data() + 8, sizeof words);
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(words[1], 1);

  kwIntIntHashTable* loaded = makeTable<kwIntIntHashTable>();
  // Reading returns the bytes consumed, which must equal what the writer produced.
  ASSERT_EQ(loaded->readRawFields(record.data(), static_cast<int>(record.size()), directory.handle(),
                                  kwIntIntHashTable::getClassMetaSafe(), 0),
            static_cast<int>(record.size()));
  // Finishes the load, as in the object key test, before the entries are looked up.
  loaded->onFileLoaded();
  EXPECT_EQ(loaded->getCapacity(), 8);
  EXPECT_EQ(loaded->_hashItemCount, 3);
  EXPECT_EQ(loaded->_loadFactor, 0.75f);
  EXPECT_TRUE(loaded->_autoRehash);
  for (int key = 1; key <= 3; ++key) {
    int value = 0;
    EXPECT_TRUE(loaded->lookup(key, value)) << key;
    EXPECT_EQ(value, key * 10);
  }
  loaded->release();
  table->release();
}

}  // namespace
