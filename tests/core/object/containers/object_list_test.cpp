/*
 * Checks object lists and smart pointers mainly through reference counts, which start at 1 for a
 * new object and rise by one for each counted holder. The fixture supplies six objects on the
 * stack that keep their creation reference, while the lifetime tests place an object in pool
 * memory and watch its last release. XML reading works in two steps: the list first records
 * references by index, then the file resolves them against the objects it has been given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/kwx/kwx_file.h"
#include "core/io/xml/xml_document.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
#include "core/runtime/result.h"
#include "tests/support/tracking_test_pool.h"

using namespace Core;

namespace {

// Objects live outside any pool (not pooled), so the test sees when they
// would be destroyed without freeing them.
struct ListedThing : kwObject {
  int* destroyed;
  explicit ListedThing(int* d, kwMemoryPool* pool = nullptr) : kwObject(pool), destroyed(d) {
    // An object built with a pool leaves this bit clear, so its last release returns the memory to
    // that pool, as the live-block checks expect.
    if (pool == nullptr) setCountBits(kwObjectNotPooledBit);
  }
  void userRelease() override { ++*destroyed; }
};

// Members are built in this order, so the counter exists before the objects take its address.
// Lists local to a test are gone before these objects are.
struct ObjectListTest : ::testing::Test {
  TrackingTestPool pool;
  int destroyed = 0;
  ListedThing a{&destroyed}, b{&destroyed}, c{&destroyed}, d{&destroyed}, e{&destroyed}, f{&destroyed};
  kwObject* all[6] = {&a, &b, &c, &d, &e, &f};

  // Copies only the slots below the count; anything beyond must be read through getData directly.
  static std::vector<kwObject*> contents(const kwObjectListBase<true>& list) {
    return std::vector<kwObject*>(list.getData(), list.getData() + list.getCount());
  }
};

TEST_F(ObjectListTest, RemovalsKeepOrderAndNullFreedSlots) {
  kwObjectList list(&pool);
  list.append(6, all);
  EXPECT_EQ(a.getRefCount(), 2u);
  // Drops indexes 2, 3 and 4, so f slides from 5 to 2 and the three slots at the end are cleared.
  list.remove(2, 3);
  EXPECT_EQ(contents(list), (std::vector<kwObject*>{&a, &b, &f}));
  for (int slot = 3; slot < 6; ++slot) EXPECT_EQ(list.getData()[slot], nullptr);
  EXPECT_EQ(c.getRefCount(), 1u);

  // The last entry fills the hole instead of shifting the rest: f moves from index 2 to 0.
  list.removeUnordered(0);
  EXPECT_EQ(contents(list), (std::vector<kwObject*>{&f, &b}));
  kwObject* xy[2] = {&c, &d};
  list.insert(1, 2, xy);
  EXPECT_EQ(contents(list), (std::vector<kwObject*>{&f, &c, &d, &b}));
  // All four slots now hold e, giving 1 + 4 = 5 references, and the previous entries lose theirs.
  list.fill(&e);
  EXPECT_EQ(e.getRefCount(), 5u);
  EXPECT_EQ(f.getRefCount(), 1u);
  list.setCount(1);
  EXPECT_EQ(e.getRefCount(), 2u);
  list.removeAll();
  EXPECT_EQ(e.getRefCount(), 1u);
  EXPECT_EQ(destroyed, 0);
}

TEST_F(ObjectListTest, CountedListKeepsObjectsAliveUncountedDoesNot) {
  int gone = 0;
  auto* lone = new (pool.allocateSized(sizeof(ListedThing), alignof(ListedThing))) ListedThing(&gone, &pool);
  {
    kwNonRefCountedObjectList plain(&pool);
    // The uncounted list neither adds a reference on append nor drops one on removal, so the count
    // stays at 1.
    plain.append(lone);
    plain.removeAll();
    EXPECT_EQ(lone->getRefCount(), 1u);
    kwObjectList counted(&pool);
    counted.append(lone);
    lone->release();  // the creation reference
    EXPECT_EQ(gone, 0);
  }
  // Leaving the scope destroyed the counted list, which held the last reference.
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(pool.liveBlocks(), 0u);
}

TEST_F(ObjectListTest, XmlReferencesRoundTripThroughTheFile) {
  kwXmlDocument document(&pool);
  kwKWXFile file(&pool, "level");
  file._document = &document;
  file.addObject(&a, "alpha");
  file.addObject(&c, "gamma");
  kwXmlNode* root = document.addNode("list");

  kwObjectList list(&pool);
  kwObject* three[3] = {&a, nullptr, &c};
  list.append(3, three);
  ASSERT_EQ(file.writeContainer(&list, root), 0);
  std::vector<std::string> refs;
  for (kwXmlNode* n = kwXmlGetNextElement(root, nullptr); n != nullptr; n = kwXmlGetNextElement(root, n)) {
    refs.push_back(kwXmlGetAttribute(n, "ref"));
  }
  EXPECT_EQ(refs, (std::vector<std::string>{"this.alpha", "(null)", "this.gamma"}));
  // Gives back this list's references; otherwise c would count one more in the check after
  // loading.
  list.setCount(0);

  // A listitem without "ref" still takes an index; references resolve once
  // every object exists; another namespace stays unresolved.
  kwXmlDocument input(&pool);
  ASSERT_EQ(input.parse("<l count='1'><listitem/><listitem ref='level.gamma'/><x ref='this.alpha'/>"
                        "<listitem ref='this.alpha'/><listitem ref='other.thing'/></l>"),
            0);
  kwKWXFile reader(&pool, "level");
  reader.addObject(&a, "alpha");
  reader.addObject(&c, "gamma");
  kwObjectList loaded(&pool);
  // The count attribute gives one slot at first. The x element is skipped and takes no index, so
  // the three references wait for indexes 1, 2 and 3.
  ASSERT_EQ(loaded.readFromXml(input.getFirstNode(), &reader), 0);
  EXPECT_EQ(loaded.getCount(), 1);
  EXPECT_EQ(reader.getUnresolvedCount(), 3);
  EXPECT_EQ(reader.resolveContainerReferences(), 1);
  // Resolving grew the list past its declared count to reach index 3. Both "level" and "this" name
  // the reader's own objects.
  EXPECT_EQ(contents(loaded), (std::vector<kwObject*>{nullptr, &c, &a, nullptr}));
  // The list's and the two files' (a file holds the objects it names); the
  // resolution's own was dropped.
  EXPECT_EQ(c.getRefCount(), 4u);
  EXPECT_TRUE(reader.getUnresolved(2)->_flags & kwKWXEntryUnresolvedFlag);
}

TEST_F(ObjectListTest, XmlAndTextCountsAreChecked) {
  kwObjectList list(&pool);
  list.append(&a);
  // The second count is 2^29; at 8 bytes a pointer that is 2^32 bytes, which wraps to 0 in 32
  // bits.
  for (const char* text : {"<l count='-1'/>", "<l count='536870912'/>"}) {
    kwXmlDocument input(&pool);
    ASSERT_EQ(input.parse(text), 0);
    EXPECT_EQ(list.readFromXml(input.getFirstNode(), nullptr), 1) << text;
    EXPECT_EQ(list.getCount(), 1);
  }
  EXPECT_EQ(list.setItemFromString("items-count", "-5"), Keel::kFailure);
  // The key matches regardless of case, and parsing stops at the first non-digit, so "3abc" gives
  // 3.
  EXPECT_EQ(list.setItemFromString("Items-Count", "3abc"), Keel::kSuccess);
  EXPECT_EQ(list.getCount(), 3);
  // Index 2 is the last of three slots, so index 3 is refused. A name without a dot is accepted
  // but leaves the slot null.
  EXPECT_EQ(list.setItemFromString("2", "noDot"), Keel::kSuccess);
  EXPECT_EQ(list.setItemFromString("3", "noDot"), Keel::kFailure);
  EXPECT_EQ(list.setItemFromString("0", "ns.unbound"), Keel::kFailure);  // no object has that name
  EXPECT_EQ(list[0], &a);
  EXPECT_EQ(list.setItemFromString("0", "null"), Keel::kSuccess);
  EXPECT_EQ(list[0], nullptr);

  list.setAt(1, &b);
  std::string text;
  // The separator goes before every index and every value. No name was registered for b, so it
  // prints as unknown.unknown.
  list.writeItemsText(kwTextSink{[](void* u, const char* t) { *static_cast<std::string*>(u) += t; }, &text}, "#");
  EXPECT_EQ(text, "#0#(null)#1#unknown.unknown#2#(null)");
}

TEST(SmartPointer, AssignmentOrderKeepsSelfAssignmentAlive) {
  int gone = 0;
  TrackingTestPool pool;
  auto* thing = new (pool.allocateSized(sizeof(ListedThing), alignof(ListedThing))) ListedThing(&gone, &pool);
  {
    kwSmartPointer<ListedThing> p(thing);
    thing->release();  // p holds the only reference now
    // The new reference must be taken before the old one is dropped (1, 2, 1); the other way round
    // the count would reach 0 and destroy the object.
    p = p.get();
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(thing->getRefCount(), 1u);
    kwSmartPointer<ListedThing> q(p);
    EXPECT_EQ(thing->getRefCount(), 2u);
    q = nullptr;
    EXPECT_EQ(thing->getRefCount(), 1u);
  }
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(pool.liveBlocks(), 0u);
}

}  // namespace
