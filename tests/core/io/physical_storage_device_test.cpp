/*
 * Checks how a physical storage device turns queued reads and writes into transfers on a recording
 * medium. Requests made without blocking stay queued until a wait or an update runs the device;
 * the recorded transfers then show how often the medium was used, at which offsets, and whether
 * through the device's buffer. The bytes are compared with the medium's own copy of the file. The
 * medium's files, transfers and failure switch are static, so a test that changes them affects
 * whatever runs after it in the process. The last test uses a scheduler alone, without a device.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/constructed_member.h"
#include "core/io/file_scheduler.h"
#include "core/runtime/threads/mutex.h"
#include "tests/core/io/storage_fixture.h"

namespace Core {
namespace {

// Scheduling on the recording medium (read alignment 2048, memory
// alignment 4, optimal transfer 32768): requests are queued without
// blocking, then one wait runs the device over all of them.
class SchedulingTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    std::vector<uint8_t>& data = kwRecordingDevice::files()["host:/big.bin"];
    data.resize(200000);
    // The i / 251 term keeps the pattern from repeating every 256 bytes, so a read from a wrong
    // offset shows up. Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 after the cast.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    kwFileWorkItem* item = context->open("host:/big.bin", kFileFlagRead | kFileFlagWrite, &file, true);
    ASSERT_EQ(item->getStatus(), kFileStatusDone);
    item->release();
    // Drops whatever opening the file recorded, so that the tests can count transfers from zero.
    kwRecordingDevice::transfers().clear();
  }
  void TearDown() override {
    kwObjectRelease(file);
    file = nullptr;
    StorageTest::TearDown();
  }
  // Only queues the read. The buffer must outlive the pass that serves it, and the caller releases
  // the returned item.
  kwFileWorkItem* queueRead(void* buffer, uint32_t size, uint64_t offset) {
    return context->read(file, buffer, size, offset, false);
  }
  // Compares with the medium's present content, not with the pattern, so it stays right after a
  // write. The range must lie inside the file.
  bool matches(const uint8_t* bytes, uint64_t offset, size_t n) {
    const std::vector<uint8_t>& data = kwRecordingDevice::files()["host:/big.bin"];
    return std::memcmp(bytes, data.data() + offset, n) == 0;
  }

  kwFileDescriptor* file = nullptr;
};

TEST_F(SchedulingTest, NeighbouringSmallReadsShareOneBufferedTransfer) {
  alignas(16) uint8_t a[100];
  alignas(16) uint8_t b[100];
  kwFileWorkItem* first = queueRead(a, 100, 0);
  kwFileWorkItem* second = queueRead(b, 100, 100);
  // Queueing alone does not touch the medium; the wait below does the work for both items.
  EXPECT_TRUE(kwRecordingDevice::transfers().empty());
  ASSERT_EQ(context->waitForWorkItem(second), 0);
  EXPECT_TRUE(first->succeeded());
  EXPECT_TRUE(second->succeeded());
  ASSERT_EQ(kwRecordingDevice::transfers().size(), 1u);
  const kwRecordedTransfer& t = kwRecordingDevice::transfers()[0];
  EXPECT_EQ(t.offset, 0u);
  // The 200 bytes asked for grow to one optimal transfer, which leaves bytes 0 to 32767 in the
  // device's buffer. The later read of 5000 to 5049 lies inside that range.
  EXPECT_EQ(t.size, 32768u);
  EXPECT_TRUE(t.intoDeviceBuffer);
  EXPECT_TRUE(matches(a, 0, 100));
  EXPECT_TRUE(matches(b, 100, 100));
  first->release();
  second->release();

  // A later read inside the buffer is served without the medium.
  uint8_t c[50];
  kwFileWorkItem* third = context->read(file, c, 50, 5000, true);
  EXPECT_EQ(third->getBytesProcessed(), 50u);
  EXPECT_TRUE(matches(c, 5000, 50));
  EXPECT_EQ(kwRecordingDevice::transfers().size(), 1u);
  third->release();
}

TEST_F(SchedulingTest, AlignedLargeReadsGoStraightToTheCaller) {
  std::vector<uint8_t> big(65536 + 64);
  // Moves up to the next multiple of 16: an address 4 past one gives (16 - 4) % 16 = 12, and an
  // aligned one gives 16 % 16 = 0. The shift is at most 15, which the 64 spare bytes cover.
  uint8_t* aligned = big.data() + (16 - reinterpret_cast<uintptr_t>(big.data()) % 16) % 16;
  // Offset 4096 is 2 x 2048 and the size is 32 x 2048, so both fit the read alignment and nothing
  // is left over for the buffer.
  kwFileWorkItem* item = context->read(file, aligned, 65536, 4096, true);
  EXPECT_TRUE(item->succeeded());
  EXPECT_EQ(item->getBytesProcessed(), 65536u);
  ASSERT_EQ(kwRecordingDevice::transfers().size(), 1u);
  EXPECT_FALSE(kwRecordingDevice::transfers()[0].intoDeviceBuffer);
  EXPECT_EQ(kwRecordingDevice::transfers()[0].size, 65536u);
  EXPECT_TRUE(matches(aligned, 4096, 65536));
  item->release();
}

TEST_F(SchedulingTest, LargeUnevenReadsTakeTheUnbufferedPathThenTheBuffer) {
  std::vector<uint8_t> big(70000 + 64);
  uint8_t* aligned = big.data() + (16 - reinterpret_cast<uintptr_t>(big.data()) % 16) % 16;
  kwFileWorkItem* item = context->read(file, aligned, 70000, 0, true);
  EXPECT_TRUE(item->succeeded());
  EXPECT_EQ(item->getBytesProcessed(), 70000u);
  EXPECT_TRUE(matches(aligned, 0, 70000));
  const std::vector<kwRecordedTransfer>& t = kwRecordingDevice::transfers();
  ASSERT_EQ(t.size(), 2u);
  // The aligned bulk (70000 rounded down to 2048) straight into the caller,
  // then the tail through the buffer.
  EXPECT_FALSE(t[0].intoDeviceBuffer);
  EXPECT_EQ(t[0].offset, 0u);
  EXPECT_EQ(t[0].size, 69632u);
  EXPECT_TRUE(t[1].intoDeviceBuffer);
  // 34 x 2048 = 69632 leaves a tail of 368 bytes. The size of this transfer is not checked, since
  // a buffered one may read more than was asked for.
  EXPECT_EQ(t[1].offset, 69632u);
  item->release();
}

TEST_F(SchedulingTest, ReadsAtOrPastTheEndFinishWithNothing) {
  uint8_t bytes[64];
  // The offset equals the file size. That is not an error: the item ends as done with zero bytes.
  kwFileWorkItem* atEnd = context->read(file, bytes, 64, 200000, true);
  EXPECT_EQ(atEnd->getStatus(), kFileStatusDone);
  EXPECT_EQ(atEnd->getBytesProcessed(), 0u);
  atEnd->release();
  kwFileWorkItem* tail = context->read(file, bytes, 64, 199990, true);
  EXPECT_EQ(tail->getStatus(), kFileStatusDone);
  // 64 bytes are asked for but only 200000 - 199990 = 10 exist, so the read is shortened and still
  // counts as done.
  EXPECT_EQ(tail->getBytesProcessed(), 10u);
  EXPECT_TRUE(matches(bytes, 199990, 10));
  tail->release();
}

TEST_F(SchedulingTest, SmallWritesOfOneFileAreCombined) {
  const char* pieces[] = {"abc", "defg", "hi"};
  kwFileWorkItem* items[3];
  uint64_t offset = 1000;
  for (int i = 0; i < 3; ++i) {
    // The pieces touch without gaps: they start at 1000, 1003 and 1007 and end at 1009.
    items[i] = context->write(file, pieces[i], static_cast<uint32_t>(std::strlen(pieces[i])), offset, false);
    offset += std::strlen(pieces[i]);
  }
  ASSERT_EQ(context->waitForWorkItem(items[2]), 0);
  for (kwFileWorkItem* item : items) {
    EXPECT_EQ(item->getStatus(), kFileStatusDone);
    // Each item reports its own share (3, 4 and 2 bytes), not the 9 of the combined transfer.
    EXPECT_EQ(item->getBytesProcessed(), item->_size);
    item->release();
  }
  const std::vector<kwRecordedTransfer>& t = kwRecordingDevice::transfers();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(t[0].intoDeviceBuffer);
  // The write starts exactly at 1000, which is no multiple of 2048: it is not widened to the read
  // alignment, so the bytes around it are not part of the transfer.
  EXPECT_EQ(t[0].offset, 1000u);
  EXPECT_EQ(t[0].size, 9u);
  const std::vector<uint8_t>& data = kwRecordingDevice::files()["host:/big.bin"];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()) + 1000, 9), "abcdefghi");
}

TEST_F(SchedulingTest, FailedCombinedWritesReportTheirFailure) {
  // Must stay set across the wait, because the queued writes reach the medium only there. It is
  // static, so it is switched off again before the checks.
  kwRecordingDevice::failWrites = true;
  kwFileWorkItem* a = context->write(file, "abc", 3, 0, false);
  kwFileWorkItem* b = context->write(file, "de", 2, 3, false);
  // Zero tells that the wait ended, not that the write worked; the outcome is in the item's
  // status.
  ASSERT_EQ(context->waitForWorkItem(b), 0);
  kwRecordingDevice::failWrites = false;
  // One failed transfer stands behind both items, so the status must reach each of them, not just
  // the one waited for.
  EXPECT_EQ(a->getStatus(), kFileStatusNoSpace);
  EXPECT_EQ(b->getStatus(), kFileStatusNoSpace);
  a->release();
  b->release();
}

TEST_F(SchedulingTest, CancelRemovesOnlyThatFilesQueuedItems) {
  kwFileDescriptor* other = nullptr;
  kwRecordingDevice::files()["host:/other.bin"] = std::vector<uint8_t>(100, 1);
  kwFileWorkItem* item = context->open("host:/other.bin", kFileFlagRead, &other, true);
  item->release();
  uint8_t x[10];
  uint8_t y[10];
  kwFileWorkItem* mine = queueRead(x, 10, 0);
  kwFileWorkItem* theirs = context->read(other, y, 10, 0, false);
  kwStorageDevice* device = context->getStorageDevice("host:")->getPhysicalDevice();
  ASSERT_EQ(device->cancelWorkItems(file), 0);
  // A cancelled item ends as failed without being served. The caller still holds its reference and
  // has to release it.
  EXPECT_EQ(mine->getStatus(), kFileStatusFailed);
  EXPECT_EQ(theirs->getStatus(), kFileStatusPending);
  EXPECT_EQ(device->getPendingCount(), 1);
  ASSERT_EQ(context->waitForWorkItem(theirs), 0);
  EXPECT_TRUE(theirs->succeeded());
  mine->release();
  theirs->release();
  other->release();
}

TEST_F(SchedulingTest, PausedDevicesDoNoWork) {
  kwStorageDevice* device = context->getStorageDevice("host:")->getPhysicalDevice();
  uint8_t x[10];
  kwFileWorkItem* item = queueRead(x, 10, 0);
  device->pause();
  // While paused, update(true) returns 1 and update(false) returns 0, but both leave the item
  // queued. After resume the same update(true) returns 0 and serves it.
  EXPECT_EQ(device->update(true), 1);
  EXPECT_EQ(device->update(false), 0);
  EXPECT_TRUE(item->isPending());
  device->resume();
  EXPECT_EQ(device->update(true), 0);
  EXPECT_TRUE(item->succeeded());
  item->release();
}

// A pass that ends with the first finished item: the reads its buffered
// transfer served end with it, the others wait for later passes, and an
// item that a transfer served earlier does not end a pass by leaving.
TEST_F(SchedulingTest, PassUntilOneFinishedEndsWithTheFirstFinishedItem) {
  auto* device = static_cast<kwPhysicalStorageDevice*>(context->getStorageDevice("host:")->getPhysicalDevice());
  uint8_t bytes[4][100];
  // With transfers of 32768 bytes, 0 and 200 share one. 100000 and 150000 are 50000 apart, so each
  // needs its own, which makes three transfers for four reads.
  const uint64_t offsets[4] = {0, 200, 100000, 150000};
  std::vector<kwFileWorkItem*> items;
  for (int i = 0; i < 4; ++i) items.push_back(queueRead(bytes[i], 100, offsets[i]));
  EXPECT_EQ(device->updateUntilOneFinished(), 0);
  EXPECT_TRUE(items[0]->succeeded());
  EXPECT_TRUE(items[1]->succeeded());
  EXPECT_TRUE(items[2]->isPending());
  EXPECT_TRUE(items[3]->isPending());
  EXPECT_EQ(kwRecordingDevice::transfers().size(), 1u);

  EXPECT_EQ(device->updateUntilOneFinished(), 0);
  EXPECT_TRUE(items[2]->succeeded());
  EXPECT_TRUE(items[3]->isPending());
  EXPECT_EQ(kwRecordingDevice::transfers().size(), 2u);

  // This pass serves the last item. The call after it finds an empty queue and returns 0 as well,
  // without a further transfer.
  EXPECT_EQ(device->updateUntilOneFinished(), 0);
  EXPECT_EQ(device->getPendingCount(), 0);
  EXPECT_EQ(device->updateUntilOneFinished(), 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(items[i]->succeeded()) << i;
    EXPECT_TRUE(matches(bytes[i], offsets[i], 100)) << i;
    items[i]->release();
  }
  EXPECT_EQ(kwRecordingDevice::transfers().size(), 3u);
}

// The device's list holds 32: one pass takes 31 queued items and keeps room
// for an auxiliary item.
TEST_F(SchedulingTest, EachPassTakesAtMostThirtyOneQueuedItems) {
  kwStorageDevice* device = context->getStorageDevice("host:")->getPhysicalDevice();
  uint8_t bytes[40][10];
  std::vector<kwFileWorkItem*> items;
  // The forty reads cover bytes 0 to 399, which one buffered transfer could hold, so what splits
  // them into two passes is the list's limit and not the medium.
  for (int i = 0; i < 40; ++i) items.push_back(queueRead(bytes[i], 10, static_cast<uint64_t>(i) * 10));
  EXPECT_EQ(device->update(false), 0);
  // 40 - (32 - 1) = 9 stay queued. Items are taken in order, so index 30 is the last one served
  // and index 31 the first one left.
  EXPECT_EQ(device->getPendingCount(), 40 - (kwPhysicalStorageDevice::kWorkListCapacity - 1));
  EXPECT_TRUE(items[30]->succeeded());
  EXPECT_TRUE(items[31]->isPending());
  EXPECT_EQ(device->update(false), 0);
  EXPECT_EQ(device->getPendingCount(), 0);
  for (int i = 0; i < 40; ++i) {
    EXPECT_TRUE(matches(bytes[i], static_cast<uint64_t>(i) * 10, 10)) << i;
    items[i]->release();
  }
}

TEST(FileScheduler, QueueIsBoundedAndTakingLeavesRoomForOneMore) {
  // A plain TEST has no fixture to set up the memory context, so it is done here before anything
  // is created.
  kwtest::ensureMemoryContext();
  kwFileScheduler* scheduler = kwFileScheduler::create(2);
  ASSERT_NE(scheduler, nullptr);
  EXPECT_TRUE(scheduler->_lock->isActive());
  kwFileWorkItem* items[3] = {kwNewStorageObject<kwFileWorkItem>(nullptr), kwNewStorageObject<kwFileWorkItem>(nullptr),
                              kwNewStorageObject<kwFileWorkItem>(nullptr)};
  EXPECT_EQ(scheduler->addWorkItem(items[0]), 0);
  EXPECT_EQ(scheduler->addWorkItem(items[1]), 0);
  // The queue holds two, so the third item is refused with 1 and the count stays at 2.
  EXPECT_EQ(scheduler->addWorkItem(items[2]), 1);
  EXPECT_EQ(scheduler->getCount(), 2);

  kwFileWorkItemList* list = kwNewConstructedMember<kwFileWorkItemList>();
  ASSERT_NE(list, nullptr);
  // With a capacity of 2 the list receives only one item, the oldest, since one place is kept
  // free; the other item stays in the queue.
  ASSERT_EQ(list->setCapacity(2, list->getElementSize()), 0);
  EXPECT_EQ(scheduler->takeWorkItems(list), 0);
  ASSERT_EQ(list->getCount(), 1);
  EXPECT_EQ(list->getAt(0), items[0]);
  EXPECT_EQ(scheduler->getCount(), 1);
  // items[0] has moved to the list, so the scheduler no longer finds it and returns 1. items[1] is
  // still queued and its removal returns 0.
  EXPECT_EQ(scheduler->removeWorkItem(items[0]), 1);
  EXPECT_EQ(scheduler->removeWorkItem(items[1]), 0);
  // The list and the caller hold the moved item; nothing else does.
  EXPECT_EQ(items[0]->getRefCount(), 2u);
  list->release();
  scheduler->release();
  for (kwFileWorkItem* item : items) {
    // Only the test's own reference may be left. This includes items[2], on which the refused add
    // must not have kept one.
    EXPECT_EQ(item->getRefCount(), 1u);
    item->release();
  }
}

}  // namespace
}  // namespace Core
