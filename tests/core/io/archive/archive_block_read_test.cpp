#include "core/io/archive/decompress_job.h"
#include "core/object/containers/string_ref_list.h"
#include "tests/core/io/archive/archive_block_read_fixture.h"

namespace Core {
namespace {

// The job queue with only this thread: the blocking read helps run the job.
TEST_F(ArchiveBlockReadTest, RepeatedPartialReadIsServedFromTheCache) {
  startJobQueue(1);
  ASSERT_NE(mountText(kArchiveCompressionLzma), nullptr);
  const uint64_t jobsBefore = kwGetDecompressJobCount();
  expectBytes(readFile("Game:/levels/text.txt", 100, 100), 100, 100);
  EXPECT_EQ(kwArchiveGetStatistics().decompressJobs, 1u);
  EXPECT_EQ(kwArchiveGetStatistics().directDecodes, 0u);
  EXPECT_EQ(countBlocks(kwArchiveBlock::kStateFull), 1);

  expectBytes(readFile("Game:/levels/text.txt", 100, 100), 100, 100);
  EXPECT_EQ(kwArchiveGetStatistics().decompressJobs, 1u);
  EXPECT_EQ(kwArchiveGetStatistics().cacheHits, 1u);
  EXPECT_EQ(kwGetDecompressJobCount() - jobsBefore, 1u);
}

TEST_F(ArchiveBlockReadTest, WholeBlockReadDecodesIntoTheCallerBuffer) {
  ASSERT_NE(mountText(kArchiveCompressionDeflate), nullptr);
  expectBytes(readFile("Game:/levels/text.txt", kwArchiveBlockSize, kwArchiveBlockSize), kwArchiveBlockSize,
              kwArchiveBlockSize);
  EXPECT_EQ(kwArchiveGetStatistics().decompressJobs, 1u);
  EXPECT_EQ(kwArchiveGetStatistics().directDecodes, 1u);
  // Nothing was cached: the one buffer held the compressed bytes.
  EXPECT_EQ(countBlocks(kwArchiveBlock::kStateFull), 0);
  EXPECT_EQ(countBlocks(kwArchiveBlock::kStateFree), kwArchiveGetBlockManager()->getCount());
}

TEST_F(ArchiveBlockReadTest, StoredWholeMemberIsOneReadAtTheMemberOffset) {
  ASSERT_NE(mountText(kArchiveCompressionNone), nullptr);
  kwRecordingDevice::transfers().clear();
  expectBytes(readFile("Game:/levels/text.txt", 10, 20), 10, 20);
  // One transfer of the medium's aligned window around the member's bytes.
  ASSERT_EQ(kwRecordingDevice::transfers().size(), 1u);
  const kwRecordedTransfer& t = kwRecordingDevice::transfers()[0];
  const uint64_t start = member("levels/text.txt").dataOffset + 10u;
  EXPECT_LE(t.offset, start);
  EXPECT_GE(t.offset + t.size, start + 20);

  // A request past the member's end stops at the end: the next member's
  // bytes are not returned.
  const uint32_t size = static_cast<uint32_t>(text.size());
  ReadResult tail = readFile("Game:/levels/text.txt", size - 4, 64);
  expectBytes(tail, size - 4, 4);
  for (int i = 4; i < 64; ++i) ASSERT_EQ(tail.data[i], 0xEE);
  ReadResult past = readFile("Game:/levels/text.txt", size + 1, 8);
  EXPECT_EQ(past.status, kFileStatusDone);
  EXPECT_EQ(past.bytes, 0u);
}

// Corrupt payloads end the read with a failure instead of waiting for ever,
// and leave every buffer usable for the next read.
TEST_F(ArchiveBlockReadTest, CorruptBlocksFailTheirReadAndFreeTheirBuffers) {
  struct Case {
    const char* name;
    uint32_t compression;
    bool lengthPastSpace;  // else the compressed bytes are overwritten
  } cases[] = {{"lzma length", kArchiveCompressionLzma, true},
               {"lzma data", kArchiveCompressionLzma, false},
               {"deflate length", kArchiveCompressionDeflate, true},
               {"deflate data", kArchiveCompressionDeflate, false}};
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kwArchive* good = mountText(c.compression, "Good");
    ASSERT_NE(good, nullptr);
    const kwArchiveBuiltMember& m = member("levels/text.txt");
    kwArchiveBlockSpan span;
    ASSERT_EQ(good->getBlockSpan(good->findFileInfoByHash(m.hash), 1, &span), 0);
    ASSERT_TRUE(span._compressed);
    good->unmount();

    std::vector<uint8_t> bytes = archiveBytes;
    uint8_t* payload = bytes.data() + m.dataOffset + span._offset;
    if (c.lengthPastSpace) {
      payload[0] = 0xFF;
      payload[1] = 0x7F;
    } else {
      std::memset(payload + 2 + (c.compression == kArchiveCompressionLzma ? 5 : 0), 0xA5, 40);
    }
    const std::string path = "host:/data/bad" + std::to_string(index++) + ".kwa";
    kwArchive* bad = mountBytes(bytes, path.c_str(), "Bad");
    ASSERT_NE(bad, nullptr);
    ReadResult r = readFile("Bad:/levels/text.txt", kwArchiveBlockSize + 10, 100);
    EXPECT_EQ(r.openStatus, kFileStatusDone);
    EXPECT_EQ(r.status, kFileStatusFailed);
    EXPECT_EQ(countBlocks(kwArchiveBlock::kStateBusy), 0);
    expectBytes(readFile("Bad:/levels/text.txt", 10, 100), 10, 100);
    bad->unmount();
  }
  EXPECT_EQ(kwArchivePendingCount(), 0);
}

TEST_F(ArchiveBlockReadTest, ListingReturnsMembersBelowAFolderWhateverThePattern) {
  ASSERT_NE(mountText(kArchiveCompressionDeflate), nullptr);
  kwStringRefList list;
  kwFileWorkItem* item = context->getFileList("Game:/levels", "*.nothing", false, 1, &list, true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->getStatus(), kFileStatusDone);
  item->release();
  std::vector<std::string> names;
  for (int i = 0; i < list.getCount(); ++i) names.push_back(list[i].c_str());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"other.txt", "text.txt"}));

  // Names and times as the builder wrote them.
  const kwArchive* archive = archives.back();
  ASSERT_NE(archive->getNameTable(), nullptr);
  ASSERT_EQ(archive->getNameTable()->getCount(), 2);
  ASSERT_NE(archive->getModificationTimeTable(), nullptr);
  EXPECT_EQ(archive->getModificationTimeTable()->getCount(), 2);

  // Without the name table the archive cannot list.
  kwArchive* plain = mountBytes(archiveBytes, "host:/data/plain.kwa", "Plain", false);
  ASSERT_NE(plain, nullptr);
  item = context->getFileList("Plain:/levels", "*", false, 1, &list, true);
  EXPECT_EQ(item->getStatus(), kFileStatusFailed);
  EXPECT_EQ(list.getCount(), 0);
  item->release();
}

// A medium whose transfers stay in progress until a blocking wait: the wait
// does them, and notes whether a decompression was outstanding meanwhile.
class kwDeferringDevice : public kwRecordingDevice {
 public:
  static kwStorageDevice* instantiate(kwMemoryPool* pool) { return kwNewStorageObject<kwDeferringDevice>(pool); }
  int read(kwFileWorkItem* item) override {
    item->setStatus(kFileStatusInProgress);
    return 0;
  }
  int waitForWorkItem(kwFileWorkItem* item, bool blocking) override {
    if (!blocking) return 0;
    ++waits();
    if (kwArchiveHasOutstandingJob()) ++waitsWhileDecoding();
    jobsAtWait().push_back(kwArchiveGetStatistics().decompressJobs);
    item->setStatus(kFileStatusPending);
    return kwRecordingDevice::read(item);
  }
  static int& waits() { static int n = 0; return n; }
  static int& waitsWhileDecoding() { static int n = 0; return n; }
  // The decompression jobs queued so far, at each wait.
  static std::vector<uint64_t>& jobsAtWait() { static std::vector<uint64_t> v; return v; }
};

// A blocking read decodes on this thread while the archive file's next
// transfers are in flight: the pass waits for the medium only when no
// decompression is left to run.
TEST_F(ArchiveBlockReadTest, BlockingReadWaitsForTheMediumOnlyWhenNothingIsLeftToDecode) {
  kwFileContext::releaseInstance();
  kwFileContext::setPhysicalDeviceFactory(&kwDeferringDevice::instantiate);
  context = kwFileContext::getInstance();
  ASSERT_NE(context, nullptr);
  kwDeferringDevice::waits() = 0;
  kwDeferringDevice::waitsWhileDecoding() = 0;
  startJobQueue(1);
  // Four bits a byte: each block compresses to about half, so the medium's
  // 32 KiB transfers hold two blocks and twelve blocks outnumber the buffers.
  std::vector<uint8_t> bytes = kwRandomBytes(12 * kwArchiveBlockSize - 100, 5);
  for (uint8_t& b : bytes) b &= 0x0F;
  for (uint32_t mode : {kArchiveCompressionDeflate, kArchiveCompressionLzma}) {
    SCOPED_TRACE(mode);
    kwArchiveBuildOptions options;
    options.compression = mode;
    kwArchiveBuilder builder(options);
    ASSERT_EQ(builder.addFile("levels/noise.bin", bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    std::vector<uint8_t> built;
    ASSERT_EQ(builder.build(built), 0);
    const std::string name = mode == kArchiveCompressionLzma ? "Lz" : "Df";
    ASSERT_NE(mountBytes(built, ("host:/data/" + name + ".kwa").c_str(), name.c_str()), nullptr);
    const uint64_t jobs = kwArchiveGetStatistics().decompressJobs;
    ReadResult r = readWhole((name + ":/levels/noise.bin").c_str(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(r.status, kFileStatusDone);
    ASSERT_EQ(r.bytes, bytes.size());
    EXPECT_TRUE(r.data == bytes);
    EXPECT_EQ(kwArchiveGetStatistics().decompressJobs - jobs, 12u);
  }
  EXPECT_GT(kwDeferringDevice::waits(), 0);
  EXPECT_EQ(kwDeferringDevice::waitsWhileDecoding(), 0);
  EXPECT_EQ(kwArchivePendingCount(), 0);
  EXPECT_EQ(countBlocks(kwArchiveBlock::kStateBusy), 0);
}

// With nothing to decode, a blocking pass waits for the medium only until a
// block read ends: its job is queued before the medium is waited for again,
// not once the reads of every buffer have ended.
TEST_F(ArchiveBlockReadTest, BlockingReadQueuesEachTransfersBlocksBeforeTheNextWait) {
  kwFileContext::releaseInstance();
  kwFileContext::setPhysicalDeviceFactory(&kwDeferringDevice::instantiate);
  context = kwFileContext::getInstance();
  ASSERT_NE(context, nullptr);
  startJobQueue(1);
  // Each block compresses to about half: a 32 KiB transfer holds two.
  std::vector<uint8_t> bytes = kwRandomBytes(12 * kwArchiveBlockSize - 100, 6);
  for (uint8_t& b : bytes) b &= 0x0F;
  kwArchiveBuildOptions options;
  options.compression = kArchiveCompressionDeflate;
  kwArchiveBuilder builder(options);
  ASSERT_EQ(builder.addFile("levels/noise.bin", bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  std::vector<uint8_t> built;
  ASSERT_EQ(builder.build(built), 0);
  ASSERT_NE(mountBytes(built, "host:/data/Df.kwa", "Df"), nullptr);
  kwDeferringDevice::jobsAtWait().clear();
  const uint64_t jobs = kwArchiveGetStatistics().decompressJobs;
  ReadResult r = readWhole("Df:/levels/noise.bin", static_cast<uint32_t>(bytes.size()));
  ASSERT_EQ(r.status, kFileStatusDone);
  EXPECT_TRUE(r.data == bytes);
  const std::vector<uint64_t>& seen = kwDeferringDevice::jobsAtWait();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], jobs);
  std::string listed;
  for (uint64_t n : seen) listed += std::to_string(n - jobs) + " ";
  // A block lies in at most two transfers: the medium is never waited for
  // a third time without a job queued in between.
  for (size_t i = 2; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 2]) << "jobs at each wait: " << listed;
  EXPECT_EQ(kwArchivePendingCount(), 0);
  EXPECT_EQ(countBlocks(kwArchiveBlock::kStateBusy), 0);
}

}  // namespace
}  // namespace Core
