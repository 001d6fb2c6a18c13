#include <gtest/gtest.h>

#include "core/io/archive/archive.h"
#include "core/io/archive/archive_block_cache.h"
#include "core/io/archive/archive_block_tasks.h"
#include "core/io/memory_storage_entry.h"
#include "core/io/storage_lists.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

TEST(ArchiveClasses, ListsRegisterTheirElementClassRightAfterThemselves) {
  struct Case {
    kwMetaObject* (*list)();
    const char* element;
  };
  const Case cases[] = {
      {&kwArchiveList::getClassMetaSafe, "kwArchive"},
      {&kwArchiveBlockList::getClassMetaSafe, "kwArchiveBlock"},
      {&kwArchiveWorkItemList::getClassMetaSafe, "kwArchiveWorkItem"},
      {&kwArchiveBlockTaskList::getClassMetaSafe, "kwArchiveBlockTask"},
      {&kwFileWorkItemList::getClassMetaSafe, "kwFileWorkItem"},
      {&kwMemoryStorageEntryList::getClassMetaSafe, "kwMemoryStorageEntry"},
      {&kwStorageDeviceList::getClassMetaSafe, "kwStorageDevice"},
  };
  for (const Case& c : cases) {
    kwMetaObject* list = c.list();
    ASSERT_NE(list, nullptr) << c.element;
    EXPECT_STREQ(list->getParent()->_name.c_str(), "kwObjectList");
    kwMetaObject* element = kwFindMetaObject(c.element);
    ASSERT_NE(element, nullptr) << c.element;
    EXPECT_TRUE(element->isComplete()) << c.element;
  }
}

TEST(ArchiveClasses, FieldsAndDefaultsFromTheirMetas) {
  // Blocks of a task are not counted: the block manager owns them.
  kwMetaObject* task = kwArchiveBlockTask::getClassMetaSafe();
  for (const char* name : {"_compressedBlock", "_uncompressedBlock"}) {
    auto* field = static_cast<kwObjectRefMetaField*>(task->getMetaFieldByName(name));
    ASSERT_NE(field, nullptr) << name;
    EXPECT_FALSE(field->_refCounted) << name;
  }
  EXPECT_EQ(task->getMetaFieldCount(), 13);

  auto* block = kwArchiveBlock::instantiateFromPool(nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->_state, kwArchiveBlock::kStateFree);
  EXPECT_FALSE(block->_data.hasData());
  kwObjectRelease(block);

  // A memory file is a named object whose path is its name; read-only by
  // default.
  auto* entry = kwMemoryStorageEntry::instantiateFromPool(nullptr);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->_readOnly);
  EXPECT_STREQ(kwMemoryStorageEntry::getClassMetaSafe()->getParent()->_name.c_str(), "kwNamedObject");
  entry->setName("ram:/save.dat");
  EXPECT_STREQ(entry->_name.c_str(), "ram:/save.dat");
  kwObjectRelease(entry);

  // An archive made through its meta releases cleanly before it is mounted.
  auto* archive = kwArchive::instantiateFromPool(nullptr);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->_fileDescriptor, nullptr);
  EXPECT_EQ(archive->_priority, 1000);
  kwMetaField* header = kwArchive::getClassMetaSafe()->getMetaFieldByName("_archiveHeader");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->getTypeSize(), 52);
  kwObjectRelease(archive);
}

}  // namespace
