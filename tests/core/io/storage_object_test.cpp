/*
 * Checks which way storage objects get built and that releasing them undoes it. With the Core
 * started, descriptors, files, devices and work items must come from their meta objects, which
 * count live instances; without it, the same creation calls must fall back to plain constructors.
 * One shared helper does the counting, and each case adds checks of its own on pools and starting
 * state. Two further cases cover a file released while open and the list a folder returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/io/core_storage_services.h"
#include "core/io/darwin/darwin_storage_device.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_work_item.h"
#include "core/io/folder.h"
#include "core/object/containers/string_ref_list.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/pool_ids.h"
#include "tests/core/io/storage_fixture.h"

// How storage objects are made: through their meta objects while the object
// system runs (the cases with the Core started run in processes of their
// own), with their plain constructors before.

namespace Core {
namespace {

// Starts the whole Core around each test. The default media, the device factory and the storage
// services are set first, so they are in place when kwCoreInit() runs; the factory is withdrawn
// only after kwCoreShutdown().
class RunningCoreStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    kwFileContext::setPhysicalDeviceFactory(&kwRecordingDevice::instantiate);
    kwInstallCoreStorageServices();
    kwCoreInit(kwCoreHeaderVersion);
    context = kwFileContext::getInstance();
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    kwCoreShutdown();
    kwFileContext::setPhysicalDeviceFactory(nullptr);
  }
  kwFileContext* context = nullptr;
};

// Makes a T with `make`, checks that its meta made and counts it, and that
// its release takes the count back.
template <class T, class Make, class Check>
void madeByMeta(const char* what, Make make, Check check) {
  SCOPED_TRACE(what);
  kwMetaObject* meta = T::getClassMetaSafe();
  // Counts are compared with this starting value, so instances of T that already exist do not
  // disturb the check.
  const int before = meta->getInstanceCount();
  T* object = make();
  // ASSERT leaves only this helper; the calling test goes on with its next case.
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->isMadeByMeta());
  EXPECT_EQ(object->getMeta(), meta);
  EXPECT_EQ(meta->getInstanceCount(), before + 1);
  // Runs while the object is alive and must not keep a reference, or the count would not fall back
  // after release(). An ASSERT failing inside it ends only the check, so the object is still
  // released.
  check(object);
  object->release();
  EXPECT_EQ(meta->getInstanceCount(), before);
}

TEST_F(RunningCoreStorage, StorageObjectsAreMadeThroughTheirMetaObjects) {
  // A null pool means the system heap, which isNotPooled() confirms below.
  madeByMeta<kwFileDescriptor>("descriptor on the system heap", [] { return kwNewStorageObject<kwFileDescriptor>(nullptr); },
                               [](kwFileDescriptor* file) {
                                 EXPECT_TRUE(file->isNotPooled());
                                 // The registered defaults: no handle, no id.
                                 EXPECT_FALSE(file->hasHandle());
                                 EXPECT_EQ(file->_handle, kwFileDescriptor::kNoHandle);
                                 EXPECT_EQ(file->_id, -1);
                               });
  madeByMeta<kwFile>("file in a pool", [] { return kwNewStorageObject<kwFile>(kwGetMemoryPool(kwPoolIdTemporary)); },
                     [](kwFile* file) {
                       EXPECT_FALSE(file->isNotPooled());
                       EXPECT_EQ(file->getMemoryPool(), kwGetMemoryPool(kwPoolIdTemporary));
                       EXPECT_FALSE(file->isOpen());
                     });
  madeByMeta<kwOsxStorageDevice>(
      "device", [] { return static_cast<kwOsxStorageDevice*>(kwOsxStorageDevice::instantiate(nullptr)); },
      [](kwOsxStorageDevice* device) {
        // The members its fields construct, inactive until activation.
        EXPECT_EQ(device->_priority, 1000);
        // These are ASSERTs because the lines after them dereference the pointers.
        ASSERT_NE(device->_writePathPool, nullptr);
        ASSERT_NE(device->_itemInQueue, nullptr);
        ASSERT_NE(device->_ioSignal, nullptr);
        ASSERT_NE(device->_bufferItem, nullptr);
        EXPECT_FALSE(device->_writePathPool->isActive());
        EXPECT_FALSE(device->_itemInQueue->isActive());
        EXPECT_FALSE(device->hasTransferThread());
      });

  // Work items and descriptors of requests come from the context's pools.
  kwFixedMemoryPool* items = context->getWorkItemPool();
  // The context may already hold items from this pool, so the block count is compared with this
  // value: taken + 1 while the item lives, taken again once it is released.
  const size_t taken = items->_blocksAllocated;
  madeByMeta<kwFileWorkItem>("work item in its home pool", [&] { return kwNewStorageObjectIn<kwFileWorkItem>(items); },
                             [&](kwFileWorkItem* item) {
                               EXPECT_EQ(item->getHomePool(), items);
                               EXPECT_EQ(items->_blocksAllocated, taken + 1);
                               EXPECT_EQ(item->getStatus(), kFileStatusPending);
                             });
  EXPECT_EQ(items->_blocksAllocated, taken);
  // The status is read right after the call, so the request must already be finished when exists()
  // returns. The caller owns the returned item and releases it.
  kwFileWorkItem* request = context->exists("ram:/nothing", true);
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(request->isMadeByMeta());
  EXPECT_EQ(request->getStatus(), kFileStatusNotFound);
  request->release();
}

TEST_F(RunningCoreStorage, AFileLetGoWhileOpenClosesItsDescriptorFirst) {
  static char text[] = "abc";
  // The length 3 leaves out the terminator of the 4-byte array.
  ASSERT_EQ(context->addMemoryFile("ram:/open.txt", text, 3, true), 0);
  kwFile* file = kwNewStorageObject<kwFile>(kwGetMemoryPool(kwPoolIdTemporary));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->open("ram:/open.txt", kwFile::kModeRead), 0);
  kwFileDescriptor* descriptor = file->getDescriptor();
  ASSERT_NE(descriptor, nullptr);
  ASSERT_TRUE(descriptor->hasHandle());
  // This extra reference keeps the descriptor alive past file->release(), so the handle can still
  // be looked at. The lost handle then shows that the file closed it, not that the descriptor was
  // destroyed.
  kwObjectAddRef(descriptor);
  file->release();
  EXPECT_FALSE(descriptor->hasHandle());
  descriptor->release();
  EXPECT_EQ(context->removeMemoryFile("ram:/open.txt"), 0);
}

TEST_F(RunningCoreStorage, AFolderListsIntoARegisteredStringList) {
  kwRecordingDevice::files()["ram:/x"] = {};
  // The kwFolder is a temporary that is gone after this statement, so the list has to live on
  // without it. Only the list's class and pool are checked, not the names in it.
  kwStringRefList* names = kwFolder("host:/").getFileList(false, "*");
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->getMeta(), kwStringRefList::getClassMetaSafe());
  EXPECT_EQ(names->getMemoryPool(), kwGetMemoryPool(kwPoolIdStatic));
  names->release();
}

using PlainStorage = StorageTest;

// Uses the fixture that never calls kwCoreInit(), and first asserts that the object system is
// inactive, since the checks below mean nothing otherwise.
TEST_F(PlainStorage, BeforeTheObjectSystemRunsThePlainConstructorsBuildThem) {
  ASSERT_FALSE(kwIsObjectSystemActive());
  kwFileDescriptor* file = kwNewStorageObject<kwFileDescriptor>(nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->isMadeByMeta());
  EXPECT_FALSE(file->hasHandle());
  file->release();
  kwFileWorkItem* item = context->exists("host:/none", true);
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->isMadeByMeta());
  // The way of construction changes, the memory does not: the plain item still comes from the
  // context's work item pool.
  EXPECT_EQ(item->getHomePool(), context->getWorkItemPool());
  item->release();
}

}  // namespace
}  // namespace Core
