/*
 * Drives the file context and checks what comes back, with the fixture's recording device behind
 * "host:" paths. A test seeds or reads that device's static records, calls the context and
 * inspects the returned work item, which it must then release. Passing true as the last argument
 * of a request makes it blocking, so the status can be read at once. Tests that release the
 * singleton assign `context` again or set it to null, because the old pointer no longer names a
 * live object. The small-pool fixture rebuilds the context, since pool sizes are taken at
 * start-up.
 */
#include <gtest/gtest.h>

#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/darwin/darwin_file_path.h"
#include "core/io/virtual_storage_device.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/threads/semaphore.h"
#include "tests/support/report_capture.h"
#include "tests/core/io/storage_fixture.h"

namespace Core {
namespace {

using FileContextTest = StorageTest;

TEST_F(FileContextTest, StartUpMakesTheDefaultMediaRamAndThreeVirtualDevices) {
  const char* expected[] = {"host:", "ram:", "app:", "kilnworks:", "cwd:"};
  for (const char* name : expected) {
    bool found = false;
    // The list is ordered by native path length, not by creation, so each name is looked for in
    // the whole list instead of at a fixed index.
    for (int i = 0; i < context->getDevices().getCount(); ++i) {
      found = found || std::strcmp(context->getDevices()[i]->getName(), name) == 0;
    }
    EXPECT_TRUE(found) << name;
  }
  auto* cwd = dynamic_cast<kwVirtualStorageDevice*>(context->getStorageDevice("cwd:/x"));
  ASSERT_NE(cwd, nullptr);
  ASSERT_NE(cwd->getUnderlyingDevice(), nullptr);
  // "host:" paths are re-expressed as paths of the last device over its
  // folder, which forwards to the "host:" medium.
  EXPECT_EQ(context->getStorageDevice("host:"), cwd);
  // Asking for "host:" yields the virtual device, yet following that device down to its physical
  // one still ends at the medium itself.
  EXPECT_STREQ(cwd->getPhysicalDevice()->getName(), "host:");
}

TEST_F(FileContextTest, RemovingADeviceAcceptsTheNameWithOrWithoutColon) {
  // Two devices may cover the same folder. One name is given without a colon and one with it, and
  // both are stored with exactly one.
  ASSERT_EQ(context->addVirtualDevice("host:/data/levels", "levels"), 0);
  ASSERT_EQ(context->addVirtualDevice("host:/data/levels", "levels2:"), 0);
  const int before = context->getDevices().getCount();
  EXPECT_EQ(context->removeStorageDevice("levels"), 0);
  EXPECT_EQ(context->removeStorageDevice("levels"), 1);  // "levels2:" is not "levels:"
  EXPECT_EQ(context->removeStorageDevice("levels2:"), 0);
  EXPECT_EQ(context->removeStorageDevice("levels2:"), 1);
  EXPECT_EQ(context->getDevices().getCount(), before - 2);
  // Both lists hold the same devices in different orders, so the count taken from the path list
  // also serves for the priority list. A removal that updated only one of them would fail here.
  EXPECT_EQ(context->getSearchDevices().getCount(), before - 2);
  // An empty target path is refused with status 1.
  EXPECT_EQ(context->addVirtualDevice("", "empty"), 1);
}

TEST_F(FileContextTest, ListsKeepTheirOrders) {
  const kwStorageDeviceList& byPath = context->getDevices();
  for (int i = 1; i < byPath.getCount(); ++i) {
    // Neighbours are compared by length only, shortest native path first; equal lengths may stand
    // in either order.
    EXPECT_LE(std::strlen(byPath[i - 1]->getNativePath()), std::strlen(byPath[i]->getNativePath()));
  }
  const kwStorageDeviceList& byPriority = context->getSearchDevices();
  // A smaller _priority value comes earlier in the search order.
  for (int i = 1; i < byPriority.getCount(); ++i) EXPECT_LE(byPriority[i - 1]->_priority, byPriority[i]->_priority);
  // Equal priority: the device added last is asked first.
  EXPECT_STREQ(byPriority[0]->getName(), "cwd:");
}

TEST_F(FileContextTest, MissingDevicesAndHandlesGiveTheirStatuses) {
  EXPECT_FALSE(kwFileExists(""));
  EXPECT_FALSE(kwFileExists(nullptr));
  // Neither an empty nor a null path may get as far as the device, so no transfer has been
  // recorded.
  EXPECT_TRUE(kwRecordingDevice::transfers().empty());

  // A request without a device still gives an item, which carries the failure as its status. A
  // null return means something else: that no item could be made.
  kwFileWorkItem* item = context->submitWorkItem(nullptr, kFileWorkExists, nullptr, 0, 0, 0, "host:/x", nullptr, true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->getStatus(), kFileStatusNoDevice);
  item->release();

  // This descriptor was never opened, so closing it must report a bad handle.
  kwFileDescriptor* file = kwNewStorageObject<kwFileDescriptor>(nullptr);
  item = context->close(file, true);
  EXPECT_EQ(item->getStatus(), kFileStatusBadHandle);
  item->release();
  EXPECT_EQ(context->waitForWorkItem(nullptr), 1);
  file->release();
}

TEST_F(FileContextTest, ExistsAsksWithoutTheTrailingSeparator) {
  // The device knows the entry without a trailing separator. The first query below can only match
  // if the context strips its final "/" before asking.
  kwRecordingDevice::files()["host:/data/levels"] = {};
  EXPECT_TRUE(kwFileExists("host:/data/levels/"));
  EXPECT_TRUE(kwFileExists("host:/data/levels"));
  EXPECT_FALSE(kwFileExists("host:/data/other/"));
}

TEST_F(FileContextTest, CreateDirectoryGoesOnPastExistingLevels) {
  kwRecordingDevice::directories().clear();
  // Marks the middle level as already there, so that creating it meets an existing directory
  // halfway through the request.
  kwRecordingDevice::existing() = {"host:/a/b"};
  kwFileWorkItem* item = context->createDirectory("host:/a/b/c");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->getStatus(), kFileStatusDone);
  item->release();
  // Levels are created from the top down, one request each. "host:/a/b" is still attempted
  // although it exists, and that must neither stop the walk nor spoil the final status.
  const std::vector<std::string> expected = {"host:/a", "host:/a/b", "host:/a/b/c"};
  EXPECT_EQ(kwRecordingDevice::directories(), expected);
  // The record is static and would otherwise carry over into later tests in the same process.
  kwRecordingDevice::existing().clear();

  // The root has no level below it to create, so the request ends as not found.
  item = context->createDirectory("host:/");
  EXPECT_EQ(item->getStatus(), kFileStatusNotFound);
  item->release();
}

TEST_F(FileContextTest, ThePoolsAreSetUpWithTheirNamesSizesAndCounts) {
  struct Case {
    kwFixedMemoryPool* pool;
    const char* name;
    size_t elementSize;
    size_t count;
  };
  // Work items and descriptors share this one count. The path pool instead divides a fixed number
  // of bytes by the element size, and the integer division drops any remainder.
  const size_t items = static_cast<size_t>(kwGetStorageStartParameters().fileWorkItems);
  const Case cases[] = {
      {context->getWorkItemPool(), "FileWorkItem", sizeof(kwFileWorkItem), items},
      {context->getDescriptorPool(), "FileDescriptor", sizeof(kwFileDescriptor), items},
      {context->getPathPool(), "FileName", sizeof(kwOsxFilePath), kwFilePathPoolBytes / sizeof(kwOsxFilePath)},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.pool, nullptr) << c.name;
    EXPECT_TRUE(c.pool->isActive()) << c.name;
    EXPECT_STREQ(c.pool->getName(), c.name);
    EXPECT_EQ(c.pool->_elementSize, c.elementSize) << c.name;
    EXPECT_EQ(c.pool->getElementCount(), c.count) << c.name;
  }
  // The lock made with the context is active after start-up, with its one
  // permit free.
  ASSERT_NE(context->_masterLock, nullptr);
  EXPECT_TRUE(context->_masterLock->isActive());
  EXPECT_EQ(context->_masterLock->getCount(), 1);
  // Only the path pool reports when it is used up.
  EXPECT_FALSE(context->getWorkItemPool()->_reportOnFailure);
  // Running out of work items or descriptors is an outcome the caller sees as a null item, as the
  // small-pool tests below show.
  EXPECT_FALSE(context->getDescriptorPool()->_reportOnFailure);
  EXPECT_TRUE(context->getPathPool()->_reportOnFailure);
}

TEST_F(FileContextTest, BeforeTheObjectSystemRunsTheSingletonIsBuiltInTheStaticPool) {
  // A precondition for the rest: the singleton has to work before the object system is running.
  EXPECT_FALSE(kwIsObjectSystemActive());
  EXPECT_EQ(kwFileContext::findInstance(), context);
  EXPECT_EQ(context->getMemoryPool(), kwGetMemoryPool(kwPoolIdStatic));
  EXPECT_TRUE(context->isStartedUp());
  EXPECT_EQ(kwFileContext::getInstance(), context);
  EXPECT_EQ(kwFileContext::getExistingInstance(), context);
  ASSERT_NE(kwSingleton::getLiveInstances(), nullptr);
  EXPECT_GE(kwSingleton::getLiveInstances()->find(context), 0);
  kwFileContext::releaseInstance();
  EXPECT_EQ(kwFileContext::findInstance(), nullptr);
  // The released pointer serves here only as a value to search for; a negative index means it is
  // no longer listed.
  EXPECT_LT(kwSingleton::getLiveInstances()->find(context), 0);
  context = kwFileContext::getInstance();
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(context->isStartedUp());
}

TEST_F(FileContextTest, AContextWhoseStartUpFailsGoesAndTheNextUseTriesAgain) {
  kwFileContext::releaseInstance();
  // The start parameters outlive any single context, so the normal count is kept to be put back
  // before the retry.
  const int items = kwGetStorageStartParameters().fileWorkItems;
  // Pools of work items beyond what the Static pool can give.
  kwGetStorageStartParameters().fileWorkItems = 1 << 26;
  {
    kwReportCapture capture;
    // A failed start-up gives null, and the checks after this block show that no half-started
    // instance is left registered either.
    EXPECT_EQ(kwFileContext::getInstance(), nullptr);
  }
  EXPECT_EQ(kwFileContext::findInstance(), nullptr);
  EXPECT_EQ(kwFileContext::getExistingInstance(), nullptr);
  // Must come before the next getInstance, which reads the count again and would fail in the same
  // way.
  kwGetStorageStartParameters().fileWorkItems = items;
  context = kwFileContext::getInstance();
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(context->isStartedUp());
  // Finding a default device shows that the second start-up also got as far as its devices.
  EXPECT_NE(context->getStorageDevice("ram:/x"), nullptr);
}

// A context whose work-item and descriptor pools hold two elements each.
class SmallPoolContextTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // The base class has already started a context with pools of normal size. It must go before
    // the count changes, because only a new start-up builds pools of two.
    kwFileContext::releaseInstance();
    items = kwGetStorageStartParameters().fileWorkItems;
    kwGetStorageStartParameters().fileWorkItems = 2;
    context = kwFileContext::getInstance();
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    // Restored whatever the test did, so that contexts started later get their normal pools.
    kwGetStorageStartParameters().fileWorkItems = items;
    StorageTest::TearDown();
  }
  int items = 0;
};

TEST_F(SmallPoolContextTest, AUsedUpPoolFailsTheRequestUntilAnElementComesBack) {
  // Keeping both items occupies the whole pool; a finished request holds its element until the
  // item is released.
  kwFileWorkItem* first = context->exists("host:/x", true);
  kwFileWorkItem* second = context->exists("host:/y", true);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->getHomePool(), context->getWorkItemPool());
  EXPECT_EQ(context->exists("host:/z", true), nullptr);
  EXPECT_FALSE(kwFileExists("host:/z"));
  EXPECT_EQ(context->remove("host:/z", true), nullptr);
  // Gives one element back, which is enough for the next request to succeed.
  first->release();
  kwFileWorkItem* again = context->exists("host:/z", true);
  EXPECT_NE(again, nullptr);
  kwObjectRelease(again);
  second->release();

  // Descriptors: two opens that keep theirs use the pool up.
  kwRecordingDevice::files()["host:/a"] = {1};
  kwFileDescriptor* a = nullptr;
  kwFileDescriptor* b = nullptr;
  kwFileDescriptor* c = nullptr;
  // The work item is released at once while the descriptor stays in a. Both work items are
  // therefore free again at the third open, and its failure can only come from the descriptor
  // pool.
  kwObjectRelease(context->open("host:/a", kFileFlagRead, &a, true));
  kwObjectRelease(context->open("host:/a", kFileFlagRead, &b, true));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(context->open("host:/a", kFileFlagRead, &c, true), nullptr);
  EXPECT_EQ(c, nullptr);
  // Opening directly on a device draws on the same descriptors and fails in the same way.
  EXPECT_EQ(context->openOnDevice("host:/a", context->getStorageDevice("host:/a")), nullptr);
  kwObjectRelease(a);
  kwFileWorkItem* item = context->open("host:/a", kFileFlagRead, &c, true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->getStatus(), kFileStatusDone);
  item->release();
  kwObjectRelease(b);
  kwObjectRelease(c);
}

TEST_F(SmallPoolContextTest, ADescriptorKeptPastTheContextStaysUsableAndFreesIntoItsPool) {
  kwRecordingDevice::files()["host:/a"] = {1, 2, 3};
  kwFileDescriptor* file = nullptr;
  kwObjectRelease(context->open("host:/a", kFileFlagRead, &file, true));
  ASSERT_NE(file, nullptr);
  kwFixedMemoryPool* pool = context->getDescriptorPool();
  // Taken before the context goes, so the pool can still be examined after the descriptor has
  // given up its own reference.
  kwObjectAddRef(pool);
  kwFileContext::releaseInstance();
  context = nullptr;
  // The context's reference went; the descriptor's and ours hold the pool.
  EXPECT_TRUE(pool->isActive());
  // The single block still in use is the descriptor held by file.
  EXPECT_EQ(pool->_blocksAllocated, 1u);
  EXPECT_STREQ(file->_path.c_str(), "host:/a");
  file->release();
  EXPECT_EQ(pool->_blocksAllocated, 0u);
  kwObjectRelease(pool);
}

TEST_F(FileContextTest, BlockingOpenReadWriteAndCloseThroughAVirtualDevice) {
  ASSERT_EQ(context->addVirtualDevice("host:/data", "data"), 0);
  kwFileDescriptor* file = nullptr;
  kwFileWorkItem* item = context->open("data:/f.bin", kFileFlagRead | kFileFlagWrite, &file, true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->getStatus(), kFileStatusDone);
  item->release();
  ASSERT_NE(file, nullptr);
  // The name was opened through "data:", but the entry appears under the path of the underlying
  // medium.
  EXPECT_EQ(kwRecordingDevice::files().count("host:/data/f.bin"), 1u);

  const char text[] = "0123456789";
  // Ten bytes leave out the terminator of text, which makes the array eleven long.
  item = context->write(file, text, 10, 0, true);
  EXPECT_EQ(item->getStatus(), kFileStatusDone);
  EXPECT_EQ(item->getBytesProcessed(), 10u);
  item->release();
  EXPECT_EQ(file->_size, 10u);

  // There is no room for a terminator, hence the byte comparison below rather than a string one.
  char back[10] = {};
  item = context->read(file, back, 10, 0, true);
  EXPECT_EQ(item->getStatus(), kFileStatusDone);
  EXPECT_EQ(std::memcmp(back, text, 10), 0);
  item->release();

  item = context->close(file, true);
  EXPECT_EQ(item->getStatus(), kFileStatusDone);
  item->release();
  // Closing ends the use of the file but not the caller's reference, which has to be released
  // separately.
  file->release();
}

}  // namespace
}  // namespace Core
