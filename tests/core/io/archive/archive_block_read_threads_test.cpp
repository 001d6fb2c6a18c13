/*
 * Exercises multi-block reads in three ways: pumped to completion, cut short by an unmount, and
 * blocking on a member of twenty blocks. Each test starts the job queue before it mounts and
 * reads, then checks the final status and that no block buffer is left busy or no job count is
 * off.
 */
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
  // With a block size above 32000, the range starts near the end of block 0, covers block 1 and
  // stops inside block 2. That gives three jobs, but only block 1 can decode directly into the
  // caller's buffer.
  const uint64_t offset = 32000;
  const uint32_t size = 2 * kwArchiveBlockSize;
  std::vector<uint8_t> buffer(size);
  kwFileWorkItem* read = context->read(file, buffer.data(), size, offset, false);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->getStatus(), kFileStatusInProgress);
  while (!read->isFinal()) {
    context->pumpDevices();
    // The pump may have just finished the read, so the state is tested again. Until then the byte
    // count stays 0, even when some blocks are already decoded.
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
  // Unmounting must bring the read to a final state itself, since nothing pumps afterwards. The
  // fixture still lists the archive, so TearDown unmounts it a second time before releasing it.
  archive->unmount();
  EXPECT_TRUE(read->isFinal());
  EXPECT_EQ(kwArchivePendingCount(), 0);
  EXPECT_EQ(countBlocks(kwArchiveBlock::kStateBusy), 0);
  EXPECT_EQ(countBlocks(kwArchiveBlock::kStateFull), 0);
  // The unmount ends the read but the test still holds its references to the item and the
  // descriptor.
  read->release();
  file->release();
}

// Blocking whole reads of a member with more blocks than there are block
// buffers: this thread decodes between its passes, and the block reads its
// passes start then are done at once from the page cache.
TEST_F(ArchiveBlockReadTest, BlockingReadsOfAManyBlockMemberWithTwoDecoders) {
  startJobQueue(3);
  const uint32_t blocks = 20;
  const std::vector<uint8_t> big = kwCompressibleBytes(blocks * kwArchiveBlockSize - 700, 5);
  kwArchiveBuildOptions options;
  options.compression = kArchiveCompressionDeflate;
  kwArchiveBuilder builder(options);
  ASSERT_EQ(builder.addFile("levels/big.bin", big.data(), static_cast<uint32_t>(big.size())), 0);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(builder.build(bytes), 0);
  ASSERT_NE(mountBytes(bytes, "host:/data/big.kwa", "Big"), nullptr);
  for (int round = 0; round < 3; ++round) {
    kwFileDescriptor* file = nullptr;
    kwObjectRelease(context->open("Big:/levels/big.bin", kFileFlagRead, &file, true));
    ASSERT_NE(file, nullptr);
    // Ten bytes more than the member holds: the read still ends as done and reports big.size(),
    // not the requested size.
    std::vector<uint8_t> buffer(big.size() + 10);
    kwFileWorkItem* read = context->read(file, buffer.data(), static_cast<uint32_t>(buffer.size()), 0, true);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getStatus(), kFileStatusDone);
    EXPECT_EQ(read->getBytesProcessed(), big.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), buffer.begin())) << round;
    read->release();
    kwObjectRelease(context->close(file, true));
    file->release();
  }
  // Twenty jobs in each of three rounds make 60, so no round is served from blocks decoded by an
  // earlier one.
  EXPECT_EQ(kwArchiveGetStatistics().decompressJobs, 3u * blocks);
  EXPECT_EQ(countBlocks(kwArchiveBlock::kStateBusy), 0);
}

}  // namespace
}  // namespace Core
