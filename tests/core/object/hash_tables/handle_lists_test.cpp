/*
 * Checks the list containers built on handles and names, and the reflected fields of the two
 * handle singletons. The list tests compare the reference counts of shared records and interned
 * strings before and after appending, removing, resizing and releasing, which shows that each
 * stored element holds one reference. The XML test writes a list through a file object and reads
 * it into a second list, which must lead back to the same records. Handles made from the same name
 * share a record, so counts are measured against a starting value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/kwx/kwx_file.h"
#include "core/io/xml/xml_document.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/handles/memory_handle_context.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_object.h"
#include "tests/support/object_system_environment.h"
#include "tests/core/object/hash_tables/test_pool.h"

using namespace Core;

namespace {

// Takes the handle by reference because a copy would add a reference to the very count being read.
uint32_t countOf(kwHandle& handle) { return handle.getRawData()->getCount(); }

TEST(HandleLists, RegisterUnderTheirParents) {
  EXPECT_EQ(kwHandleList::getClassMetaSafe()->getParent(), kwDataList::getClassMetaSafe());
  EXPECT_EQ(kwSmartHandleList::getClassMetaSafe()->getParent(), kwHandleList::getClassMetaSafe());
  EXPECT_EQ(kwNameList::getClassMetaSafe()->getParent(), kwDataList::getClassMetaSafe());
  EXPECT_EQ(kwHandleMemoryList::getClassMetaSafe()->getParent(), kwDataList::getClassMetaSafe());
}

TEST(HandleLists, HandleListsKeepAReferenceOnEveryRecordUntilTheyLetGo) {
  kwHandle a(kwHandleName("lists.a"));
  kwHandle b(kwHandleName("lists.b"));
  ASSERT_FALSE(a.isNull());
  const uint32_t aBefore = countOf(a);
  const uint32_t bBefore = countOf(b);

  kwHandleList* list = kwHandleList::instantiateFromPool(pool());
  ASSERT_NE(list, nullptr);
  // The elements become a, b, a, b, a, b, so each record gains three references. Growing the block
  // must carry the references over without adding or losing one.
  for (int i = 0; i < 6; ++i) list->append(i % 2 == 0 ? a : b);  // grows past the first block
  EXPECT_EQ(countOf(a), aBefore + 3);
  EXPECT_EQ(countOf(b), bBefore + 3);
  list->remove(0, 2);  // one a, one b
  EXPECT_EQ(countOf(a), aBefore + 2);
  EXPECT_EQ(countOf(b), bBefore + 2);
  EXPECT_EQ((*list)[0], a);
  // The list holds a, b, a, b at this point. Cutting it to one element drops b, a and b, which
  // leaves one reference on a and none on b.
  list->setCount(1);
  EXPECT_EQ(countOf(a), aBefore + 1);
  EXPECT_EQ(countOf(b), bBefore);
  // Growing again must not bring back the handles that were cut off, whose references are already
  // gone.
  list->setCount(3);  // new slots are null
  EXPECT_TRUE((*list)[2].isNull());
  list->release();
  EXPECT_EQ(countOf(a), aBefore);
}

TEST(HandleLists, NameListsDropTheirStringsWithTheirCount) {
  kwNameList* list = kwNameList::instantiateFromPool(pool());
  ASSERT_NE(list, nullptr);
  const kwName tree("ListTree");
  list->append(tree);
  list->append(tree);
  list->append(kwName("ListRock"));
  // Names hash without regard to case, so another spelling gives the same hash.
  EXPECT_EQ((*list)[0].getHash(), kwName("LISTTREE").getHash());
  // One reference belongs to the local name and two to the list's elements; emptying the list must
  // leave just the local one, even before the list itself is released.
  EXPECT_EQ(kwStringPool::getRefCount(tree.getText()), 3u);
  list->setCount(0);
  EXPECT_EQ(kwStringPool::getRefCount(tree.getText()), 1u);
  list->release();
}

TEST(HandleLists, SmartHandleListsWriteReferenceTextsAndReadBackOntoTheSameRecords) {
  kwHandle a(kwHandleName("lists.first"));
  kwSmartHandleList* list = kwSmartHandleList::instantiateFromPool(pool());
  list->append(a);
  list->append(kwHandle());
  kwXmlDocument document(pool());
  kwKWXFile file(pool(), "level");
  // The file gets its document by hand because nothing is loaded from disk here.
  file._document = &document;
  kwXmlNode* root = document.addNode("list");
  ASSERT_EQ(file.writeContainer(list, root), 0);
  // The smart list leaves the count attribute out, so the reader has to work from the child
  // elements alone.
  EXPECT_EQ(kwXmlGetAttribute(root, "count"), nullptr);
  std::vector<std::string> values;
  for (kwXmlNode* n = kwXmlGetNextElement(root, nullptr); n != nullptr; n = kwXmlGetNextElement(root, n)) {
    values.push_back(kwXmlGetAttribute(n, "value"));
  }
  // The null handle still gets an element with its own text. Without it the second list would come
  // back shorter and later positions would shift.
  EXPECT_EQ(values, (std::vector<std::string>{"lists.first", "0x0.0x0"}));

  kwSmartHandleList* loaded = kwSmartHandleList::instantiateFromPool(pool());
  ASSERT_EQ(loaded->readFromXml(root, &file), 0);
  ASSERT_EQ(loaded->getCount(), 2);
  EXPECT_EQ((*loaded)[0], a);
  EXPECT_TRUE((*loaded)[1].isNull());

  // A plain handle list writes the data-list form with its count.
  kwHandleList* plain = kwHandleList::instantiateFromPool(pool());
  plain->append(a);
  kwXmlNode* plainRoot = document.addNode("plain");
  ASSERT_EQ(file.writeContainer(plain, plainRoot), 0);
  EXPECT_STREQ(kwXmlGetAttribute(plainRoot, "count"), "1");
  plain->release();
  loaded->release();
  list->release();
}

TEST(HandleSingletons, RegisterTheirFieldsInOrderWithTheClassesTheyReferTo) {
  const struct Case {
    kwMetaObject* meta;
    std::vector<std::string> fields;
  } cases[] = {
      {kwObjectHandleManager::getClassMetaSafe(),
       {"_systemNamespaces", "_resolveToHandleFunction", "_lock", "_handleLock", "_highWaterCount",
        "_runtimeHandleName", "_runtimeHandleId", "_handlePool", "_handleTable", "_objectToHandleTable",
        "_handleRedirectPool", "_fixedSize"}},
      {kwMemoryHandleContext::getClassMetaSafe(),
       {"_labels", "_addressChangeLockCount", "_addressChangeLock", "_dataPool", "_dataLockablePool",
        "_highWaterCount"}},
  };
  // The names are compared as a whole, so a missing, extra or reordered field fails. A field added
  // to either singleton has to be entered in the table above at its place in the registration
  // order.
  for (const Case& c : cases) {
    ASSERT_NE(c.meta, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < c.meta->getMetaFieldCount(); ++i) names.emplace_back(c.meta->getMetaField(i)->_fieldName.c_str());
    EXPECT_EQ(names, c.fields);
  }
  // The cast gives null if the field was registered with a kind other than an object reference.
  auto* table = dynamic_cast<kwObjectRefMetaField*>(kwObjectHandleManager::_handleTableMetaField);
  ASSERT_NE(table, nullptr);
  EXPECT_NE(kwNamespaceHashHandleTable::getClassMetaBase(), nullptr);  // registered with the manager
}

}  // namespace
