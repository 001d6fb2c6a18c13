#include "tests/core/io/archive/archive_block_read_fixture.h"

// Reads whose blocks decode on the job queue's worker thread while this
// thread pumps.

namespace Core {
namespace {

// A non-blocking read pumped by the frame loop, decoded on the worker.
TEST_F(ArchiveBlockReadTest, ReadSpanningThreeBlocksEndsAfterTheLastBlock) {
  startJobQueue(3);
  ASSERT_NE(mountText(kArchiveCompressionLzma), nullptr);
  kwFileDescriptor* file = nullptr;
  kwObjectRelease(context->open("Game:/levels/text.txt", kFileFlagRead, &file, true));
  ASSERT_NE(file, nullptr);
  const uint64_t offset = 32000;
  const uint32_t size = 2 * kwArchiveBlockSize;
  std::vector<uint8_t> buffer(size);
  kwFileWorkItem* read = context->read(file, buffer.data(), size, offset, false);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->getStatus(), kFileStatusInProgress);
  while (!read->isFinal()) {
    context->pumpDevices();
    if (!read->isFinal()) {
      EXPECT_EQ(read->getBytesProcessed(), 0u);
    }
  }
  EXPECT_EQ(read->getStatus(), kFileStatusDone);
  EXPECT_EQ(read->getBytesProcessed(), size);
  EXPECT_EQ(kwArchiveGetStatistics().decompressJobs, 3u);
  EXPECT_EQ(kwArchiveGetStatistics().directDecodes, 1u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), text.begin() + offset));
  read->release();
  kwObjectRelease(context->close(file, true));
  file->release();
}

TEST_F(ArchiveBlockReadTest, UnmountEndsReadsInFlight) {
  startJobQueue(3);
  kwArchive* archive = mountText(kArchiveCompressionLzma);
  ASSERT_NE(archive, nullptr);
  kwFileDescriptor* file = nullptr;
  kwObjectRelease(context->open("Game:/levels/text.txt", kFileFlagRead, &file, true));
  std::vector<uint8_t> buffer(text.size());
  kwFileWorkItem* read = context->read(file, buffer.data(), static_cast<uint32_t>(text.size()), 0, false);
  context->pumpDevices();
  archive->unmount();
  EXPECT_TRUE(read->isFinal());
  EXPECT_EQ(kwArchivePendingCount(), 0);
  EXPECT_EQ(countBlocks(kwArchiveBlock::kStateBusy), 0);
  EXPECT_EQ(countBlocks(kwArchiveBlock::kStateFull), 0);
  read->release();
  file->release();
}

}  // namespace
}  // namespace Core
