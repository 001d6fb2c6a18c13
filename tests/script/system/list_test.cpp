/*
 * Drives script lists from two sides: through their natives, as script code would call them, and
 * through the C++ list object behind the same value. The fixture loads one program, shared by its
 * tests, with two list classes: one has Int32 as its type argument, the other has none, and much
 * of what is checked is how the two differ. A test creates an instance held by a DotNetData,
 * passes that value to callList as the receiver, and then compares native results with the
 * object's own count, capacity and items. Later tests cover text, XML and reference counts, and
 * the last one needs no fixture.
 */
#include <string>
#include <vector>

#include "core/io/kwx/kwx_file.h"
#include "core/io/xml/xml_document.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/result.h"
#include "core/runtime/text/string_buf.h"
#include "script/system/script_list.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/type_meta_field.h"
#include "tests/script/system/system_support.h"

namespace kwtest {
namespace {

using DotNet::DotNetData;

// A script list class of Int32 (derived from List_1, its type argument
// set as the type system sets it for a closed generic type).
class ListFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Built by the first test to get here and reused by the later ones. Deletion is left to
    // tearDowns(), because the metas read below belong to a program that must outlive any single
    // test. The lambda returns a value, so it can only use EXPECT; ASSERT needs a void function.
    static Program* program = [] {
      auto* p = new Program("kwtestLists");
      tearDowns().push_back([p] { delete p; });
      p->addClass("IntList", "List_1");
      p->addClass("AnyList", "List_1");
      EXPECT_NE(p->load(), nullptr);
      DotNet::kwDotNetMetaObject* meta = DotNet::asScriptMeta(p->classMeta("IntList"));
      EXPECT_NE(meta, nullptr);
      // The argument is added only when no list exists yet, so IntList ends up with exactly one.
      // AnyList never gets one, and that is the difference the tests rely on.
      if (meta != nullptr && meta->_templateParameters == nullptr) {
        meta->_templateParameters = DotNet::DotNetTypeList::instantiateFromPool(nullptr);
        meta->_templateParameters->append(DotNet::DotNetType(nullptr, DotNet::kElementTypeI4 | DotNet::kIsSimple));
      }
      return p;
    }();
    intMeta = program->classMeta("IntList");
    anyMeta = program->classMeta("AnyList");
    ASSERT_NE(intMeta, nullptr);
  }
  // A new list of the class, held by the value.
  DotNet::List_1* make(DotNetData& holder, Core::kwMetaObject* meta) {
    // The holder keeps the instance alive, so the returned pointer must not be used after the
    // holder is gone. The cast gives null when no List_1 was created, hence the ASSERT after the
    // calls.
    return dynamic_cast<DotNet::List_1*>(holder.createInstance(meta));
  }
  Core::kwMetaObject* intMeta = nullptr;
  Core::kwMetaObject* anyMeta = nullptr;
};

DotNetData callList(const DotNetData& list, const char* name, std::vector<DotNetData> arguments = {}) {
  // The natives take the list itself as argument 0, so it goes in front of the call's own
  // arguments. The vector is taken by value, which leaves the caller's copy untouched.
  arguments.insert(arguments.begin(), list);
  return callNative("List_1", name, std::move(arguments));
}

TEST_F(ListFixture, ListsAreInstancesOfTheirClosedTypeAndGrowByTheRule) {
  EXPECT_EQ(Core::kwFindMetaObject("List_1")->createInstance(nullptr), nullptr) << "List_1 itself is abstract";
  DotNetData holder;
  DotNet::List_1* list = make(holder, intMeta);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getMeta(), intMeta);
  EXPECT_EQ(callList(holder, "getMeta_Internal").getObject(), intMeta);
  EXPECT_EQ(list->getCount(), 0);
  EXPECT_EQ(list->getCapacity(), 0);
  // Pairs of item count and expected capacity. The first item allocates 4, a full list then
  // doubles (the 5th item gives 8), and past 2048 it grows by 1024 instead, so item 2049 gives
  // 3072 and not 4096. Counts of 1024 and 2048 show that an exactly full list does not grow early.
  const std::vector<std::pair<int, int>> steps = {{1, 4}, {5, 8}, {1024, 1024}, {1025, 2048}, {2048, 2048}, {2049, 3072}};
  // Carried across the steps, so the list is only ever extended and each item equals its index.
  // That is why item 2048 reads 2048 below.
  int added = 0;
  for (const auto& [count, capacity] : steps) {
    while (added < count) callList(holder, "Add_Internal", {i4(added++)});
    EXPECT_EQ(callList(holder, "get_Count_Internal").getInt(), count);
    EXPECT_EQ(list->getCapacity(), capacity) << count;
  }
  EXPECT_EQ(callList(holder, "get_Item_Internal", {i4(2048)}).getInt(), 2048);
  EXPECT_EQ(DotNet::collectionTypeArgument(list, DotNet::List_1::getClassMetaSafe(), 0),
            DotNet::DotNetType(nullptr, DotNet::kElementTypeI4 | DotNet::kIsSimple));
  // The class has one type argument, so index 1 is past the end and answers void.
  EXPECT_EQ(DotNet::collectionTypeArgument(list, DotNet::List_1::getClassMetaSafe(), 1),
            DotNet::DotNetType(nullptr, DotNet::kElementTypeVoid));
}

// A list of Int32 reads integers of any 32-bit kind as Int32: stored
// items, and the probes of its searches.
TEST_F(ListFixture, AnIntegerListMatchesItemsByTheirWord) {
  DotNetData holder;
  ASSERT_NE(make(holder, intMeta), nullptr);
  callList(holder, "Add_Internal", {u4(7)});
  callList(holder, "Add_Internal", {i4(-1)});
  EXPECT_EQ(callList(holder, "get_Item_Internal", {i4(0)}).getType()._flags, DotNet::kElementTypeI4 | DotNet::kIsSimple)
      << "stored as the list reads it";
  EXPECT_EQ(callList(holder, "IndexOf_Internal", {i4(7)}).getInt(), 0);
  // 0xFFFFFFFF and -1 are the same 32-bit word, so the unsigned probe finds the item at index 1.
  EXPECT_EQ(callList(holder, "IndexOf_Internal", {u4(0xFFFFFFFFu)}).getInt(), 1);
  EXPECT_TRUE(callList(holder, "Contains_Internal", {u4(7)}).getBool());
  EXPECT_TRUE(callList(holder, "Remove_Internal", {u4(7)}).getBool());
  EXPECT_EQ(callList(holder, "get_Count_Internal").getInt(), 1);
  EXPECT_FALSE(callList(holder, "Contains_Internal", {r4(-1.0f)}).getBool()) << "a float stays a float";
}

TEST_F(ListFixture, SearchesMatchTypeAndValueAndIndicesStayInTheList) {
  DotNetData holder;
  ASSERT_NE(make(holder, anyMeta), nullptr);
  // Without a type argument items keep their own type, so the unsigned 7 at index 0 and the signed
  // 7 at index 1 are different items to a search.
  callList(holder, "Add_Internal", {u4(7)});
  callList(holder, "Add_Internal", {i4(7)});
  callList(holder, "Add_Internal", {i4(7)});
  callList(holder, "Add_Internal", {str("s")});
  EXPECT_EQ(callList(holder, "IndexOf_Internal", {i4(7)}).getInt(), 1);
  EXPECT_EQ(callList(holder, "IndexOf_Internal", {u4(7)}).getInt(), 0);
  EXPECT_EQ(callList(holder, "IndexOf_Internal", {str("s")}).getInt(), 3);
  EXPECT_EQ(callList(holder, "IndexOf_Internal", {i4(8)}).getInt(), -1);
  EXPECT_TRUE(callList(holder, "Contains_Internal", {boolean(false), }).getBool() == false);
  // Removes only the first match. The second signed 7 moves from index 2 to 1, so the next search
  // gives 1 again.
  EXPECT_TRUE(callList(holder, "Remove_Internal", {i4(7)}).getBool());
  EXPECT_EQ(callList(holder, "get_Count_Internal").getInt(), 3);
  EXPECT_EQ(callList(holder, "IndexOf_Internal", {i4(7)}).getInt(), 1);
  EXPECT_FALSE(callList(holder, "Remove_Internal", {i4(9)}).getBool());
  EXPECT_EQ(callList(holder, "get_Count_Internal").getInt(), 3);
  // Index 3 equals the count, which is still valid for an insert and appends. With the insert at 0
  // the list becomes 10, unsigned 7, signed 7, "s", 11.
  callList(holder, "Insert_Internal", {i4(3), i4(11)});
  callList(holder, "Insert_Internal", {i4(0), i4(10)});
  callList(holder, "Insert_Internal", {i4(9), i4(12)});  // outside: nothing
  EXPECT_EQ(callList(holder, "get_Count_Internal").getInt(), 5);
  EXPECT_EQ(callList(holder, "get_Item_Internal", {i4(0)}).getInt(), 10);
  EXPECT_EQ(callList(holder, "get_Item_Internal", {i4(4)}).getInt(), 11);
  callList(holder, "set_Item_Internal", {i4(1), i4(-1)});
  // Unlike an insert, a write at the count (5) is out of range. This write and the one at -1 leave
  // the list as it was.
  callList(holder, "set_Item_Internal", {i4(5), i4(-2)});
  callList(holder, "set_Item_Internal", {i4(-1), i4(-2)});
  EXPECT_EQ(callList(holder, "get_Item_Internal", {i4(1)}).getType()._flags, DotNet::kElementTypeI4 | DotNet::kIsSimple);
  const DotNetData outside = callList(holder, "get_Item_Internal", {i4(5)});
  EXPECT_EQ(outside.getType()._flags, DotNet::kElementTypeVoid | DotNet::kIsSimple);
  callList(holder, "RemoveAt_Internal", {i4(7)});
  callList(holder, "RemoveAt_Internal", {i4(0)});
  EXPECT_EQ(callList(holder, "get_Count_Internal").getInt(), 4);
  EXPECT_FALSE(callList(holder, "get_IsReadOnly_Internal").getBool());

  // Without a list: the table's values.
  const DotNetData none = object(nullptr);
  EXPECT_EQ(callList(none, "IndexOf_Internal", {i4(1)}).getInt(), -1);
  EXPECT_EQ(callList(none, "get_Count_Internal").getInt(), 0);
  // A missing list answers with an Int32, whereas a bad index in a real list, as above, answers
  // void.
  EXPECT_EQ(callList(none, "get_Item_Internal", {i4(0)}).getType()._flags, DotNet::kElementTypeI4 | DotNet::kIsSimple);
  EXPECT_FALSE(callList(none, "Contains_Internal", {i4(1)}).getBool());
  EXPECT_FALSE(callList(none, "Remove_Internal", {i4(1)}).getBool());
  callList(none, "Add_Internal", {i4(1)});
  EXPECT_EQ(callList(none, "getMeta_Internal").getObject(), nullptr);
}

TEST_F(ListFixture, ClearKeepsTheCapacityAndReleasesElements) {
  DotNetData holder;
  DotNet::List_1* list = make(holder, anyMeta);
  ASSERT_NE(list, nullptr);
  DotNetData other;
  Core::kwObject* thing = other.createInstance(anyMeta);
  ASSERT_NE(thing, nullptr);
  // Taken while only the holder refers to the object, so the five adds must raise it by exactly
  // five and the clear must bring it back.
  const uint32_t before = thing->getRefCount();
  for (int i = 0; i < 5; ++i) callList(holder, "Add_Internal", {other});
  EXPECT_EQ(thing->getRefCount(), before + 5);
  callList(holder, "Clear_Internal");
  EXPECT_EQ(thing->getRefCount(), before);
  EXPECT_EQ(list->getCount(), 0);
  // Five items grew the list from 4 to 8, and clearing does not give that storage back.
  EXPECT_EQ(list->getCapacity(), 8);
}

TEST_F(ListFixture, ItemsFromTextAndTheCountsTheyMayAsk) {
  DotNetData holder;
  DotNet::List_1* list = make(holder, intMeta);
  ASSERT_NE(list, nullptr);
  // The key matches in either case; further down it is written in lower case. New elements start
  // as Int32 zeros because the list has a type argument.
  EXPECT_EQ(list->setItemFromString("ITEMS-COUNT", "4"), Keel::kSuccess);
  ASSERT_EQ(list->getCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ((*list)[i].getType()._flags, DotNet::kElementTypeI4 | DotNet::kIsSimple);
    EXPECT_EQ((*list)[i].getInt(), 0);
  }
  EXPECT_EQ(list->setItemFromString("2", "7"), Keel::kSuccess);
  EXPECT_EQ((*list)[2].getInt(), 7);
  // A key that is no number is accepted but changes nothing: element 0 still prints as 0 below. A
  // numeric key past the end fails instead.
  EXPECT_EQ(list->setItemFromString("x", "7"), Keel::kSuccess);
  EXPECT_EQ(list->setItemFromString("5", "7"), Keel::kFailure);
  EXPECT_EQ(list->setItemFromString("items-count", "-1"), Keel::kFailure);
  EXPECT_EQ(list->setItemFromString("items-count", "999999999"), Keel::kFailure);
  EXPECT_EQ(list->setItemFromString("items-count", "many"), Keel::kFailure);
  // None of the refused counts may resize the list.
  EXPECT_EQ(list->getCount(), 4);
  Core::kwStringBuf text(Core::kwGetMemoryPool(Core::kwPoolIdTemporary), 64);
  list->bufferContainerItems(&text, "#");
  // The separator goes before every index and every value, so "#2#7" is element 2 holding 7.
  EXPECT_EQ(std::string(text.c_str()), "#0#0#1#0#2#7#3#0");

  // Without a type argument text never parses.
  DotNetData anyHolder;
  DotNet::List_1* any = make(anyHolder, anyMeta);
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(any->setItemFromString("items-count", "1"), Keel::kSuccess);
  EXPECT_EQ(any->setItemFromString("0", "5"), Keel::kFailure);
}

TEST_F(ListFixture, TextObjectFilesWithValuesAndReferences) {
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdTemporary);
  DotNetData holder;
  DotNet::List_1* list = make(holder, intMeta);
  ASSERT_NE(list, nullptr);
  DotNetData door;
  Core::kwObject* doorObject = door.createInstance(anyMeta);
  ASSERT_NE(doorObject, nullptr);

  // The check loop indexes texts by element, so it needs exactly count entries. The text "void"
  // stands for an element that was never filled.
  struct Case {
    const char* xml;
    int result;
    int count;
    std::vector<std::string> texts;  // each element's text, "@" for the door
  };
  // The count attribute sizes the list but does not limit it: with 3 and two items the last stays
  // void, with 1 and three items the list grows to 3. Other elements, like x, are skipped. A ref
  // that is a plain number, like 12, is read as a value. A negative, huge or unreadable count
  // fails and leaves the list empty, while a bad item fails the read but still takes its place as
  // 0.
  const Case cases[] = {
      {"<l count='3'><listitem value='7'/><listitem value='8'/></l>", Keel::kSuccess, 3, {"7", "8", "void"}},
      {"<l count='1'><listitem value='1'/><x value='9'/><listitem value='2'/><listitem value='3'/></l>",
       Keel::kSuccess, 3, {"1", "2", "3"}},
      {"<l count='2'><listitem value='4'/><listitem ref='this.door'/></l>", Keel::kSuccess, 2, {"4", "@"}},
      {"<l><listitem ref='12'/><listitem ref='this.nowhere'/></l>", Keel::kFailure, 2, {"12", "0"}},
      {"<l count='-3'><listitem value='1'/></l>", Keel::kFailure, 0, {}},
      {"<l count='400000000'/>", Keel::kFailure, 0, {}},
      {"<l count='x'/>", Keel::kFailure, 0, {}},
      {"<l><listitem value='abc'/><listitem/></l>", Keel::kFailure, 2, {"0", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    // Emptied first, so that the count and items checked below come from this case's XML alone.
    list->setCount(0);
    Core::kwXmlDocument input(pool);
    ASSERT_EQ(input.parse(c.xml), 0);
    Core::kwKWXFile reader(pool, "level");
    reader.addObject(doorObject, "door");
    int result = list->readFromXml(input.getFirstNode(), &reader);
    // A reference may still be open after the read and is filled in by this second pass, so the
    // items can only be checked afterwards. A failure in either pass counts as the case's result.
    if (reader.getUnresolvedCount() > 0 && reader.resolveContainerReferences() != 0) result = Keel::kFailure;
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(list->getCount(), c.count);
    for (int i = 0; i < c.count; ++i) {
      const DotNetData& item = (*list)[i];
      if (c.texts[i] == "@") {
        EXPECT_EQ(item.getObject(), doorObject);
        // A reference is stored as an object even in a list of Int32.
        EXPECT_EQ(item.getElementType(), DotNet::kElementTypeObject);
      } else if (c.texts[i] == "void") {
        EXPECT_EQ(item.getType()._flags, DotNet::kElementTypeVoid | DotNet::kIsSimple);
      } else {
        EXPECT_EQ(std::to_string(item.getInt()), c.texts[i]) << i;
      }
    }
  }

  // Written back: values as text, objects as references.
  list->setCount(0);
  callList(holder, "Add_Internal", {i4(5)});
  callList(holder, "Add_Internal", {door});
  callList(holder, "Add_Internal", {object(nullptr)});
  Core::kwXmlDocument document(pool);
  Core::kwKWXFile writer(pool, "level");
  writer._document = &document;
  // Registered under the same name as for reading, which is what lets the object be written as
  // "this.door".
  writer.addObject(doorObject, "door");
  Core::kwXmlNode* root = document.addNode("list");
  ASSERT_EQ(writer.writeContainer(list, root), 0);
  EXPECT_EQ(std::string(Core::kwXmlGetAttribute(root, "count")), "3");
  std::vector<std::string> items;
  for (Core::kwXmlNode* n = Core::kwXmlGetNextElement(root, nullptr); n != nullptr; n = Core::kwXmlGetNextElement(root, n)) {
    const char* ref = Core::kwXmlGetAttribute(n, "ref");
    items.push_back(ref != nullptr ? std::string("ref ") + ref : std::string("value ") + Core::kwXmlGetAttribute(n, "value"));
  }
  // A null object is still written as a reference, with the text "(null)", so the item keeps its
  // position.
  EXPECT_EQ(items, (std::vector<std::string>{"value 5", "ref this.door", "ref (null)"}));
}

TEST(SystemEnumerators, InterfaceNativesGiveEmptyResults) {
  // With a null receiver the interface natives answer null or false, so a loop over a missing
  // enumerator ends at once.
  EXPECT_EQ(callNative("IEnumerable", "GetEnumerator_Internal", {object(nullptr)}).getObject(), nullptr);
  EXPECT_FALSE(callNative("IEnumerator", "MoveNext_Internal", {object(nullptr)}).getBool());
  EXPECT_EQ(callNative("IEnumerator", "get_Current_Internal", {object(nullptr)}).getObject(), nullptr);
}

}  // namespace
}  // namespace kwtest
