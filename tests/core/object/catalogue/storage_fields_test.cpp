/*
 * Checks how the storage classes describe their members to the object system and whether objects
 * built from that description work. Metadata tests compare the target, flags, order and offsets of
 * fields with expected tables; the others create devices, entries, paths and a file context
 * through their metas, start some of them and release them. The two sides depend on each other,
 * because constructed reference fields supply the members that activation later uses and also let
 * go of them at the end. The fixture registers the storage catalogue before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/io/buffered_file.h"
#include "core/io/constructed_member.h"
#include "core/io/darwin/darwin_storage_device.h"
#include "core/io/darwin/darwin_file_path.h"
#include "core/io/file_context.h"
#include "core/io/file_path.h"
#include "core/io/file_scheduler.h"
#include "core/io/memory_storage_device.h"
#include "core/io/physical_storage_device.h"
#include "core/io/storage_catalogue.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/signal.h"
#include "core/runtime/threads/thread.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

class StorageFields : public ::testing::Test {
 protected:
  // Runs once per test in the same process, so the registration has to tolerate being repeated.
  void SetUp() override { kwRegisterStorageCatalogue(); }
};

TEST_F(StorageFields, ObjectReferencesOfTheDevicesAndSchedulers) {
  struct Case {
    kwMetaObject* meta;
    const char* field;
    kwMetaObject* refersTo;
    bool constructed;  // construct and reconstruct
  };
  // The scheduler is the one reference that is not constructed with its owner: a new device has
  // none until activate supplies it. The other rows get a fresh object when their owner is
  // created.
  const Case cases[] = {
      {kwPhysicalStorageDevice::getClassMetaSafe(), "_scheduler", kwFileScheduler::getClassMetaSafe(), false},
      {kwPhysicalStorageDevice::getClassMetaSafe(), "_workList", kwFileWorkItemList::getClassMetaSafe(), true},
      {kwPhysicalStorageDevice::getClassMetaSafe(), "_bufferItem", kwFileWorkItem::getClassMetaSafe(), true},
      {kwPhysicalStorageDevice::getClassMetaSafe(), "_unbufferedItem", kwFileWorkItem::getClassMetaSafe(), true},
      {kwOsxStorageDevice::getClassMetaSafe(), "_itemInQueue", kwQueue::getClassMetaSafe(), true},
      {kwOsxStorageDevice::getClassMetaSafe(), "_ioSignal", kwSignal::getClassMetaSafe(), true},
      {kwOsxStorageDevice::getClassMetaSafe(), "_writePathPool", kwHeapMemoryPool::getClassMetaSafe(), true},
      {kwMemoryStorageDevice::getClassMetaSafe(), "_entryList", kwMemoryStorageEntryList::getClassMetaSafe(), true},
      {kwMemoryStorageDevice::getClassMetaSafe(), "_entryListLock", kwSemaphore::getClassMetaSafe(), true},
      {kwFileScheduler::getClassMetaSafe(), "_lock", kwMutex::getClassMetaSafe(), true},
      {kwFileScheduler::getClassMetaSafe(), "_workList", kwFileWorkItemList::getClassMetaSafe(), true},
      {kwFileContext::getClassMetaSafe(), "_masterLock", kwSemaphore::getClassMetaSafe(), true},
  };
  for (const Case& c : cases) {
    // The dynamic_cast yields null both for a missing field and for one of another kind, so the
    // assert covers both.
    auto* field = dynamic_cast<kwObjectRefMetaField*>(c.meta->getMetaFieldByName(c.field));
    ASSERT_NE(field, nullptr) << c.field;
    EXPECT_EQ(field->_metaObject, c.refersTo) << c.field;
    // Each reference is counted, including the scheduler that the device does not construct.
    EXPECT_TRUE(field->_refCounted) << c.field;
    EXPECT_EQ(field->_construct, c.constructed) << c.field;
    EXPECT_EQ(field->_reconstruct, c.constructed) << c.field;
  }
}

// Registration order from the tables; the memory order of the members is
// the declared one where it differs.
TEST_F(StorageFields, FieldsInRegistrationAndMemoryOrder) {
  struct Case {
    kwMetaObject* meta;
    kwMetaObject* parent;
    std::vector<const char*> names;
  };
  // Each row lists only what comes after the fields of the named parent. For the platform device
  // that parent lies above kwPhysicalStorageDevice, so its names begin with the fields of the
  // physical device, while the memory device starts directly below that class.
  const Case cases[] = {
      {kwOsxStorageDevice::getClassMetaSafe(), kwStorageDevice::getClassMetaSafe(),
       {"_scheduler", "_workList", "_readMediaAlignment", "_writeMediaAlignment", "_memoryAlignment",
        "_optimalTransferSize", "_readOnly", "_removableMedia", "_paused", "_mediaPosition", "_bufferItem",
        "_bufferSize", "_unbufferedItem", "_asyncThread", "_itemInQueue", "_ioSignal", "_writePathPool",
        "_useWritePath"}},
      {kwMemoryStorageDevice::getClassMetaSafe(), kwPhysicalStorageDevice::getClassMetaSafe(),
       {"_pool", "_entryList", "_entryListLock"}},
      {kwMemoryStorageEntry::getClassMetaSafe(), kwNamedObject::getClassMetaSafe(), {"_memory", "_readOnly"}},
      {kwBufferedFile::getClassMetaSafe(), kwFile::getClassMetaSafe(), {"_buffer", "_bufferPos", "_bufferLen"}},
      {kwFileScheduler::getClassMetaSafe(), kwObject::getClassMetaSafe(), {"_lock", "_workList"}},
  };
  for (const Case& c : cases) {
    // Inherited fields come first in the index. If a parent has 3 fields, for instance, the first
    // name of the row is looked up at index 3.
    const int inherited = c.parent->getMetaFieldCount();
    ASSERT_EQ(c.meta->getMetaFieldCount(), inherited + static_cast<int>(c.names.size())) << c.names[0];
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_STREQ(c.meta->getMetaField(inherited + static_cast<int>(i))->_fieldName.c_str(), c.names[i]);
    }
  }
  // Listed in the order expected in memory. The buffer item and its size stand before the
  // scheduler here, whereas the registration above has the scheduler first and the buffer item
  // after the media position.
  const size_t physical[] = {offsetof(kwOsxStorageDevice, _bufferItem), offsetof(kwOsxStorageDevice, _bufferSize),
                             offsetof(kwOsxStorageDevice, _unbufferedItem), offsetof(kwOsxStorageDevice, _scheduler),
                             offsetof(kwOsxStorageDevice, _workList), offsetof(kwOsxStorageDevice, _readMediaAlignment),
                             offsetof(kwOsxStorageDevice, _mediaPosition), offsetof(kwOsxStorageDevice, _writePathPool),
                             offsetof(kwOsxStorageDevice, _useWritePath), offsetof(kwOsxStorageDevice, _asyncThread),
                             offsetof(kwOsxStorageDevice, _itemInQueue), offsetof(kwOsxStorageDevice, _ioSignal)};
  // Offsets in ascending order prove that the members lie in the listed sequence, without fixing
  // any exact distance.
  EXPECT_TRUE(std::is_sorted(std::begin(physical), std::end(physical)));

  kwMetaObject* meta = kwOsxStorageDevice::getClassMetaSafe();
  kwMetaField* thread = meta->getMetaFieldByName("_asyncThread");
  // The thread handle is a platform type, so its size is taken from pthread_t rather than written
  // as a number.
  EXPECT_EQ(thread->getTypeSize(), static_cast<int>(sizeof(pthread_t)));
  EXPECT_EQ(thread->_offset, offsetof(kwOsxStorageDevice, _asyncThread));
  EXPECT_EQ(meta->getMetaFieldByName("_itemInQueue")->_offset, offsetof(kwOsxStorageDevice, _itemInQueue));

  auto* memory = dynamic_cast<kwMemoryRefMetaField*>(kwMemoryStorageEntry::getClassMetaSafe()->getMetaFieldByName("_memory"));
  ASSERT_NE(memory, nullptr);
  // The entry owns its block and the field frees it, whereas the buffered file's field below
  // leaves its buffer alone. Neither names an element type, so both are described as plain bytes.
  EXPECT_TRUE(memory->_destruct);
  EXPECT_EQ(memory->_memType, nullptr);
  auto* buffer = dynamic_cast<kwMemoryRefMetaField*>(kwBufferedFile::getClassMetaSafe()->getMetaFieldByName("_buffer"));
  ASSERT_NE(buffer, nullptr);
  EXPECT_FALSE(buffer->_destruct);
  EXPECT_EQ(buffer->_memType, nullptr);
}

TEST_F(StorageFields, DevicesMadeByTheirMetasHaveTheirMembersAndLetGoOfEverything) {
  kwMemoryPool* pool = kwStorageFallbackPool();
  ASSERT_NE(pool, nullptr);
  // The starting figure for the leak check at the end of the test; the device, the memory device
  // and the entry must all be gone by then.
  const size_t before = pool->_blocksAllocated;

  auto* device = static_cast<kwOsxStorageDevice*>(kwOsxStorageDevice::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(device, nullptr);
  // The reference is registered without construction, so it stays null until activate fills it in.
  EXPECT_EQ(device->_scheduler, nullptr);
  EXPECT_FALSE(device->hasTransferThread());
  ASSERT_NE(device->_workList, nullptr);
  ASSERT_NE(device->_bufferItem, nullptr);
  ASSERT_NE(device->_unbufferedItem, nullptr);
  ASSERT_NE(device->_itemInQueue, nullptr);
  ASSERT_NE(device->_ioSignal, nullptr);
  ASSERT_NE(device->_writePathPool, nullptr);
  // Constructed members exist but are not started. Activation starts the existing objects, as the
  // same three checks further down show with the opposite result.
  EXPECT_FALSE(device->_itemInQueue->isActive());
  EXPECT_FALSE(device->_ioSignal->isActive());
  EXPECT_FALSE(device->_writePathPool->isActive());
  EXPECT_TRUE(device->_useWritePath);
  // Given before activate so that the device has a native directory when it starts.
  device->_nativePath = kwStringRef("/tmp");
  ASSERT_EQ(device->activate(), 0);
  ASSERT_NE(device->_scheduler, nullptr);
  ASSERT_TRUE(device->hasTransferThread());
  // The work list existed before activation but gets its capacity only there.
  EXPECT_EQ(device->_workList->getCapacity(), kwPhysicalStorageDevice::kWorkListCapacity);
  EXPECT_TRUE(device->_itemInQueue->isActive());
  EXPECT_TRUE(device->_ioSignal->isActive());
  EXPECT_TRUE(device->_ioSignal->getAutoReset());
  EXPECT_TRUE(device->_writePathPool->isActive());
  EXPECT_STREQ(device->_writePathPool->getName(), "QuernWritePath");
  EXPECT_EQ(device->_writePathPool->_size, kwOsxStorageDevice::kWritePathPoolBytes);
  // The transfer thread stops before the fields release its queue and
  // signal (the sanitizer builds catch a use after free here).
  device->release();

  auto* memory =
      static_cast<kwMemoryStorageDevice*>(kwMemoryStorageDevice::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(memory, nullptr);
  // This is the number of kwPoolIdDefault, as the check after the reconstruction confirms.
  EXPECT_EQ(memory->_pool, 7);
  // _pool is a struct of the pool id it holds; its construction puts the
  // "Default" id back.
  auto* poolField =
      dynamic_cast<kwStructMetaField*>(kwMemoryStorageDevice::getClassMetaSafe()->getMetaFieldByName("_pool"));
  ASSERT_NE(poolField, nullptr);
  EXPECT_EQ(poolField->getTypeSize(), static_cast<int>(sizeof(kwPoolId)));
  EXPECT_EQ(poolField->getAlignment(), static_cast<int>(alignof(kwPoolId)));
  EXPECT_EQ(poolField->_offset, offsetof(kwMemoryStorageDevice, _pool));
  // Changed to another id first; otherwise the construct call below could do nothing and the test
  // would still pass.
  memory->_pool = kwPoolIdTemporary;
  poolField->construct(memory);
  EXPECT_EQ(memory->_pool, kwPoolIdDefault);
  ASSERT_NE(memory->_entryList, nullptr);
  ASSERT_NE(memory->_entryListLock, nullptr);
  EXPECT_FALSE(memory->_entryListLock->isActive());
  // A memory device starts its lock in initialize, not on creation.
  ASSERT_EQ(memory->initialize("ram:", "ram"), 0);
  EXPECT_TRUE(memory->_entryListLock->isActive());
  memory->release();

  // An entry made by its meta reads only until it owns memory; its field
  // frees that block with it.
  auto* entry = static_cast<kwMemoryStorageEntry*>(kwMemoryStorageEntry::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->_readOnly);
  EXPECT_EQ(entry->getSize(), 0u);
  // The memory comes from the pool whose blocks are being counted, so a block that the entry
  // failed to free would show in the final comparison.
  ASSERT_EQ(entry->grow(64, pool), 0);
  EXPECT_EQ(entry->getSize(), 64u);
  entry->release();

  // Equal counts mean that everything these objects took from this pool was returned, including
  // what activation, initialization and grow added.
  EXPECT_EQ(pool->_blocksAllocated, before);
}
}  // namespace

namespace {

TEST_F(StorageFields, PathBuffersAreBuiltInPlaceAndNeverCopiedAsBytes) {
  kwMetaObject* meta = kwFilePath::getClassMetaSafe();
  const char* names[] = {"_media", "_directory", "_file", "_extension", "_mediaDirectory", "_fileExtension",
                         "_path", "_nativePath"};
  // The class has no fields besides these eight, so the loops below can use plain indexes from 0
  // without an inherited offset.
  ASSERT_EQ(meta->getMetaFieldCount(), static_cast<int>(std::size(names)));
  for (int i = 0; i < 8; ++i) {
    auto* field = dynamic_cast<kwStructMetaField*>(meta->getMetaField(i));
    ASSERT_NE(field, nullptr) << names[i];
    EXPECT_STREQ(field->_fieldName.c_str(), names[i]);
    EXPECT_EQ(field->getTypeSize(), static_cast<int>(sizeof(kwFilePathBuffer)));
    // A buffer field needs a constructor of its own, since it is built inside the path object
    // instead of being allocated separately.
    EXPECT_NE(field->_cppConstructor, nullptr) << names[i];
    EXPECT_FALSE(field->isPersistent()) << names[i];
  }

  // Made through the meta (the platform class), used, copied, destroyed.
  auto* a = static_cast<kwFilePath*>(meta->createInstance(nullptr));
  auto* b = static_cast<kwFilePath*>(meta->createInstance(nullptr));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The portable path class was asked for and its meta built the platform class.
  EXPECT_EQ(a->getMeta(), kwOsxFilePath::getClassMetaSafe());
  a->set("data:levels/forest.kwx");
  // Setting a path also normalizes it: a slash is put after the colon, so "data:levels/forest.kwx"
  // reads back as "data:/levels/forest.kwx".
  EXPECT_STREQ(a->getPath(), "data:/levels/forest.kwx");
  EXPECT_STREQ(a->getExtension(), "kwx");
  // A field copy leaves b's buffers its own.
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) meta->getMetaField(i)->copyDeepByKind(b, a);
  // Released before b is used again. Had the copy taken over a's buffers byte for byte, b would
  // now be working on memory that is gone.
  a->release();
  b->set("ram:x.txt");
  // Shows that b still accepts a new path after the copy and after a's release, with the slash
  // added as before.
  EXPECT_STREQ(b->getPath(), "ram:/x.txt");
  b->release();
}

}  // namespace

namespace {

TEST_F(StorageFields, TheFileContextHoldsItsListsLockAndPoolsAsConstructedReferencesInOrder) {
  struct Case {
    const char* field;
    kwMetaObject* refersTo;
    bool constructed;
  };
  const Case cases[] = {
      {"_devices", kwStorageDeviceList::getClassMetaSafe(), true},
      {"_sortedSearchDevices", kwStorageDeviceList::getClassMetaSafe(), true},
      {"_masterLock", kwSemaphore::getClassMetaSafe(), true},
      {"_fileWorkItemPool", kwFixedMemoryPool::getClassMetaSafe(), true},
      {"_fileDescriptorPool", kwFixedMemoryPool::getClassMetaSafe(), true},
      {"_filePathPool", kwFixedMemoryPool::getClassMetaSafe(), true},
  };
  kwMetaObject* meta = kwFileContext::getClassMetaSafe();
  // The context's own fields start after those of its parent, so this offset is added to each
  // index below.
  const int first = kwSingleton::getClassMetaSafe()->getMetaFieldCount();
  // The 2 stands for the plain settings that follow the six references; they sit at first + 6 and
  // first + 7 and are checked by name after the loop.
  ASSERT_EQ(meta->getMetaFieldCount(), first + static_cast<int>(std::size(cases)) + 2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto* field = dynamic_cast<kwObjectRefMetaField*>(meta->getMetaField(first + static_cast<int>(i)));
    ASSERT_NE(field, nullptr) << c.field;
    EXPECT_STREQ(field->_fieldName.c_str(), c.field);
    EXPECT_EQ(field->_metaObject, c.refersTo) << c.field;
    EXPECT_TRUE(field->_refCounted) << c.field;
    EXPECT_EQ(field->_construct, c.constructed) << c.field;
    EXPECT_EQ(field->_reconstruct, c.constructed) << c.field;
  }
  EXPECT_STREQ(meta->getMetaField(first + 6)->_fieldName.c_str(), "_archiveSearchPolicy");
  EXPECT_STREQ(meta->getMetaField(first + 7)->_fieldName.c_str(), "_warnOnMainThreadBlockingIO");

  // One made by its meta object holds fresh lists, an inactive lock and
  // inactive pools, and lets go of them with itself.
  auto* context = static_cast<kwFileContext*>(meta->createInstance(nullptr));
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context->_devices, nullptr);
  ASSERT_NE(context->_sortedSearchDevices, nullptr);
  // Both fields refer to the same list class, so this makes sure that each got an object of its
  // own and that sorting one cannot disturb the other.
  EXPECT_NE(context->_devices, context->_sortedSearchDevices);
  ASSERT_NE(context->_masterLock, nullptr);
  // Creation through the meta only builds the lock and the pools; nothing here starts them, so
  // they are inspected and released while inactive.
  EXPECT_FALSE(context->_masterLock->isActive());
  for (kwFixedMemoryPool* pool : {context->_fileWorkItemPool, context->_fileDescriptorPool, context->_filePathPool}) {
    ASSERT_NE(pool, nullptr);
    EXPECT_FALSE(pool->isActive());
  }
  EXPECT_EQ(context->_archiveSearchPolicy, kwFileContext::kSearchArchivesFirst);
  // Dropping the last reference also lets go of the lists, the lock and the pools, so the test
  // does not release them one by one.
  kwObjectRelease(context);
}

}  // namespace
