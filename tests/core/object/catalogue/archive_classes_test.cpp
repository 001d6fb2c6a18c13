/*
 * Checks what the archive and storage classes tell the object system about themselves: parents,
 * field kinds, ownership flags, field order and default values. The tests reach a class through
 * getClassMetaSafe, look up its fields by name or index, and create instances with a null pool to
 * see the defaults take effect. Instances are released by the test that made them.
 */
#include <gtest/gtest.h>

#include "core/io/archive/archive.h"
#include "core/io/archive/archive_block_cache.h"
#include "core/io/archive/archive_block_tasks.h"
#include "core/io/memory_storage_entry.h"
#include "core/io/storage_lists.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/runtime/memory/block_memory_descriptor_lists.h"
#include "core/runtime/memory/block_memory_pool.h"
#include "core/runtime/threads/semaphore.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

TEST(ArchiveClasses, ListsRegisterTheirElementClassRightAfterThemselves) {
  struct Case {
    // Holding the getter instead of its result delays the call until the loop reaches the row, so
    // the lookup of the element follows directly after its own list was requested.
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
    // The element is found by name on purpose. Asking for it through its own getClassMetaSafe
    // could hide a list that fails to bring its element class along.
    kwMetaObject* element = kwFindMetaObject(c.element);
    ASSERT_NE(element, nullptr) << c.element;
    EXPECT_TRUE(element->isComplete()) << c.element;
  }
}

TEST(ArchiveClasses, FieldsAndDefaultsFromTheirMetas) {
  // Blocks of a task are not counted: the block manager owns them.
  kwMetaObject* task = kwArchiveBlockTask::getClassMetaSafe();
  for (const char* name : {"_compressedBlock", "_uncompressedBlock"}) {
    // The cast is unchecked, so it relies on both fields being object references; the null check
    // only catches a missing name.
    auto* field = static_cast<kwObjectRefMetaField*>(task->getMetaFieldByName(name));
    ASSERT_NE(field, nullptr) << name;
    EXPECT_FALSE(field->_refCounted) << name;
  }
  // The exact count makes a field added to or dropped from the task show up here, even though only
  // two are examined by name.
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
  // The whole string is kept as the name, device prefix included, so "ram:/save.dat" comes back
  // unchanged and not as "save.dat".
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
  // Pins the size in bytes that the header field reports. A member added to the header struct, or
  // a change in its padding, would show here.
  EXPECT_EQ(header->getTypeSize(), 52);
  kwObjectRelease(archive);
}

// The archive's own fields in registration order; the table of contents and
// block memory are memory references, the lists counted references to their
// list classes (so are a block pool's descriptor lists).
TEST(ArchiveClasses, TablesAndListsAreRegisteredReferences) {
  kwMetaObject* archive = kwArchive::getClassMetaSafe();
  const char* const order[] = {"_fileDescriptor",       "_ownsFileDescriptor",   "_needsEndianSwap",
                               "_archiveHeader",        "_tocBuffer",            "_fileIdTable",
                               "_fileInfoTable",        "_largeFileBlockTable",  "_mediumFileBlockTable",
                               "_smallFileBlockTable",  "_nameTable",            "_modificationTimeTable",
                               "_workingPath",          "_workingPathLock",      "_loadNameTable",
                               "_loadingForIncrementalUpdate"};
  // Inherited fields may come ahead of the archive's own, so the start is searched for and not
  // assumed. The loop stops at the first match; first stays -1 if the name is absent, which the
  // next assertion catches before it is used as an index.
  int first = -1;
  for (int i = 0; i < archive->getMetaFieldCount() && first < 0; ++i) {
    if (archive->getMetaField(i)->_fieldName == kwStringRef("_fileDescriptor")) first = i;
  }
  ASSERT_GE(first, 0);
  // With first at 6, for example, the count must be 22: the sixteen names then fill indexes 6 to
  // 21 and nothing may follow them.
  ASSERT_EQ(archive->getMetaFieldCount(), first + 16);
  for (int i = 0; i < 16; ++i) EXPECT_STREQ(archive->getMetaField(first + i)->_fieldName.c_str(), order[i]);

  for (auto [meta, name] : {std::pair{archive, "_tocBuffer"}, std::pair{kwArchiveBlock::getClassMetaSafe(), "_data"}}) {
    // dynamic_cast gives null both for a missing field and for one of another kind, so a single
    // check covers the two cases.
    EXPECT_NE(dynamic_cast<kwMemoryRefMetaField*>(meta->getMetaFieldByName(name)), nullptr) << name;
  }
  const struct {
    kwMetaObject* meta;
    const char* field;
    const char* target;
  } references[] = {
      {archive, "_nameTable", "kwStringRefList"},
      {archive, "_modificationTimeTable", "kwUnsignedIntList"},
      {kwArchiveBlockManager::getClassMetaSafe(), "_blocks", "kwArchiveBlockList"},
      {kwBlockMemoryPool::getClassMetaSafe(), "_freeList", "kwFreeBlockMemoryDescriptorList"},
      {kwBlockMemoryPool::getClassMetaSafe(), "_allocatedList", "kwBlockMemoryDescriptorList"},
  };
  for (const auto& r : references) {
    SCOPED_TRACE(r.field);
    auto* field = dynamic_cast<kwObjectRefMetaField*>(r.meta->getMetaFieldByName(r.field));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->_refCounted);
    ASSERT_NE(field->_metaObject, nullptr);
    // Comparing the target's name catches a reference that is counted correctly but registered
    // against the wrong list class.
    EXPECT_STREQ(field->_metaObject->_name.c_str(), r.target);
  }
  // The working path and its lock are made with the archive.
  for (const char* name : {"_workingPath", "_workingPathLock"}) {
    SCOPED_TRACE(name);
    auto* field = dynamic_cast<kwObjectRefMetaField*>(archive->getMetaFieldByName(name));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->_construct);
    EXPECT_TRUE(field->_reconstruct);
  }
  // Going through the meta shows the flags checked above at work: both objects exist right after
  // creation, with no mounting call in between.
  auto* made = static_cast<kwArchive*>(archive->createInstance(nullptr));
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->_workingPath, nullptr);
  ASSERT_NE(made->_workingPathLock, nullptr);
  EXPECT_FALSE(made->_workingPathLock->isActive());  // mounting activates it
  kwObjectRelease(made);
}

}  // namespace
