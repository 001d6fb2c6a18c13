#include "tests/core/io/archive/archive_fixture.h"
#include "tests/support/report_capture.h"

namespace Core {
namespace {

// Two members written by hand, unit 4, flags 0, no name table:
//   "a.txt" (hash 0xE3BF6DFA) "Hello", stored whole at 88;
//   "b.txt" (hash 0xE4821CE3) "world", one deflate block at 96: length 10,
//   then a raw deflate stored block (final, 5 bytes); small-table entries
//   0x80 (compressed, offset 0) and 3 (end after 3 units).
const uint8_t kGoldenLittle[] = {
    0x4B, 0x57, 0x41, 0x1A, 0x08, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xFA, 0x6D, 0xBF, 0xE3, 0xE3, 0x1C, 0x82, 0xE4, 0x58, 0x00, 0x00, 0x00,
    0x05, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x60, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x10, 0x80, 0x03, 0x00, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x00, 0x00, 0x00,
    0x0A, 0x00, 0x01, 0x05, 0x00, 0xFA, 0xFF, 0x77, 0x6F, 0x72, 0x6C, 0x64,
};

// The same archive written big-endian: header words, hashes and file-info
// words swapped; the small table and the payloads as they are.
const uint8_t kGoldenBig[] = {
    0x1A, 0x41, 0x57, 0x4B, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x04, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xE3, 0xBF, 0x6D, 0xFA, 0xE4, 0x82, 0x1C, 0xE3, 0x00, 0x00, 0x00, 0x58,
    0x00, 0x00, 0x00, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x05,
    0x10, 0x00, 0x00, 0x00, 0x80, 0x03, 0x00, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x00, 0x00, 0x00,
    0x0A, 0x00, 0x01, 0x05, 0x00, 0xFA, 0xFF, 0x77, 0x6F, 0x72, 0x6C, 0x64,
};

std::vector<uint8_t> bytesOf(const uint8_t* data, size_t size) { return std::vector<uint8_t>(data, data + size); }

TEST_F(ArchiveTest, HandWrittenArchiveReadsInBothByteOrders) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool swapped;
  } cases[] = {{"Little", bytesOf(kGoldenLittle, sizeof kGoldenLittle), false},
               {"Big", bytesOf(kGoldenBig, sizeof kGoldenBig), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("host:/data/") + c.name + ".kwa";
    kwArchive* archive = mountBytes(c.bytes, path.c_str(), nullptr, false);
    ASSERT_NE(archive, nullptr);
    EXPECT_STREQ(archive->getName(), (std::string(c.name) + ":").c_str());
    EXPECT_EQ(archive->_needsEndianSwap, c.swapped);
    EXPECT_EQ(archive->getFileCount(), 2u);
    EXPECT_EQ(archive->hashPath("a.txt"), 0xE3BF6DFAu);

    const std::string a = std::string(c.name) + ":/a.txt";
    const std::string b = std::string(c.name) + ":/b.txt";
    ReadResult r = readWhole(a.c_str(), 5);
    ASSERT_EQ(r.status, kFileStatusDone);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "Hello");
    r = readFile(b.c_str(), 1, 16);
    ASSERT_EQ(r.status, kFileStatusDone);
    ASSERT_EQ(r.bytes, 4u);
    EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 4), "orld");

    const kwArchiveFileInfo* info = archive->findFileInfoByHash(0xE4821CE3u);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->_dataOffset, 96u);
    EXPECT_EQ(info->getCompression(), kArchiveCompressionDeflate);
    EXPECT_TRUE(archive->findFileInfoByHash(0xE3BF6DFAu)->isStoredWhole());
  }
}

// Member data lies past the header and the table of contents (which end
// at 88) and inside the file: "a.txt" moved into them, or past the end, is
// refused at mount.
TEST_F(ArchiveTest, DataOffsetsInsideTheTablesOrPastTheEndFailToMount) {
  kwReportCapture capture;
  for (uint32_t offset : {0u, 20u, 52u, 84u, 87u, 104u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> bytes = bytesOf(kGoldenLittle, sizeof kGoldenLittle);
    std::memcpy(bytes.data() + 60, &offset, 4);
    EXPECT_EQ(mountBytes(bytes, "host:/data/moved.kwa", "Moved", false), nullptr);
  }
  std::vector<uint8_t> bytes = bytesOf(kGoldenLittle, sizeof kGoldenLittle);
  EXPECT_NE(mountBytes(bytes, "host:/data/kept.kwa", "Kept", false), nullptr);
}

// The reader of the builder's output and of the hand-written bytes agree.
TEST_F(ArchiveTest, BuilderWritesTheHandWrittenLayoutForStoredMembers) {
  kwArchiveBuildOptions options;
  options.compression = kArchiveCompressionNone;
  options.unit = 4;
  options.flags = 0;
  options.nameTable = false;
  kwArchiveBuilder builder(options);
  ASSERT_EQ(builder.addFile("a.txt", "Hello", 5), 0);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(builder.build(bytes), 0);
  // Header words 0-6 (one member: divisor 2^32 - 1, window 0) and the hash.
  ASSERT_GE(bytes.size(), 60u);
  const uint32_t expected[] = {kwArchiveMagic, 8, 16, 1, 4, 0xFFFFFFFFu, 0};
  for (int i = 0; i < 7; ++i) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + 4 * i, 4);
    EXPECT_EQ(word, expected[i]) << "word " << i;
  }
  EXPECT_EQ(std::memcmp(bytes.data() + 52, kGoldenLittle + 52, 4), 0);
}

TEST_F(ArchiveTest, WrongMagicVersionOrEmptyTableOfContentsFailsToMount) {
  const int before = context->getDevices().getCount();
  const struct {
    const char* name;
    int word;
    uint32_t value;
  } cases[] = {{"version 7", kHeaderVersion, 7},
               {"version 9", kHeaderVersion, 9},
               {"magic", kHeaderMagic, 0x1A41574Cu},
               {"empty table of contents", kHeaderTocSize, 0},
               {"table of contents past the end", kHeaderTocSize, 4096},
               {"no unit", kHeaderUnit, 0},
               {"no divisor", kHeaderHashDivisor, 0},
               {"tables past the table of contents", kHeaderLargeCount, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = bytesOf(kGoldenLittle, sizeof kGoldenLittle);
    std::memcpy(bytes.data() + 4 * c.word, &c.value, 4);
    EXPECT_EQ(mountBytes(bytes, "host:/data/bad.kwa", "Bad", false), nullptr);
    EXPECT_EQ(context->getDevices().getCount(), before);
  }
  // The same edits to the big-endian twin.
  std::vector<uint8_t> big = bytesOf(kGoldenBig, sizeof kGoldenBig);
  big[7] = 7;
  EXPECT_EQ(mountBytes(big, "host:/data/bad.kwa", "Bad", false), nullptr);
  big[7] = 8;
  EXPECT_NE(mountBytes(big, "host:/data/good.kwa", "Good", false), nullptr);
}

// Truncations and bit flips of built archives, fixed seed: mounting either
// fails or every read ends, never past its buffer or the member's size.
TEST_F(ArchiveTest, MalformedArchivesAreRejectedOrFailCleanly) {
  startJobQueue(3);
  std::vector<std::vector<uint8_t>> sources;
  std::vector<std::pair<std::string, uint32_t>> files;
  for (uint32_t compression : {kArchiveCompressionDeflate, kArchiveCompressionLzma, kArchiveCompressionNone}) {
    kwArchiveBuildOptions options;
    options.compression = compression;
    options.unit = compression == kArchiveCompressionLzma ? 1 : 16;
    kwArchiveBuilder builder(options);
    const std::vector<uint8_t> text = kwCompressibleBytes(70000, 21);
    const std::vector<uint8_t> noise = kwRandomBytes(3000, 22);
    EXPECT_EQ(builder.addFile("t/text.txt", text.data(), 70000), 0);
    EXPECT_EQ(builder.addFile("t/small.txt", text.data(), 90), 0);
    EXPECT_EQ(builder.addFile("noise.bin", noise.data(), 3000), 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(builder.build(bytes), 0);
    sources.push_back(bytes);
  }
  files = {{"Fuzz:/t/text.txt", 70000}, {"Fuzz:/t/small.txt", 90}, {"Fuzz:/noise.bin", 3000}};

  std::mt19937 random(12345);
  int mounted = 0;
  int attempts = 0;
  for (const std::vector<uint8_t>& source : sources) {
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> bytes = source;
      if (round < 30) {
        bytes.resize(random() % bytes.size());
      } else {
        // Flips in the header and table of contents most of the time, in
        // the data otherwise.
        const size_t head = std::min<size_t>(bytes.size(), 400);
        for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips) {
          const size_t at = (random() % 4 != 0) ? random() % head : random() % bytes.size();
          bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
      }
      ++attempts;
      kwArchive* archive = mountBytes(bytes, "host:/data/fuzz.kwa", "Fuzz");
      if (archive == nullptr) continue;
      ++mounted;
      for (const auto& [path, size] : files) {
        for (const uint64_t offset : {uint64_t{0}, uint64_t{40000}}) {
          ReadResult r = readFile(path.c_str(), offset, size + 8);
          if (r.openStatus != kFileStatusDone) continue;
          EXPECT_GE(r.status, kFileStatusDone);
          if (r.status != kFileStatusDone) continue;
          // A flipped size word is the archive's claim; the read keeps to it.
          EXPECT_LE(offset + r.bytes, std::max<uint64_t>(r.fileSize, offset));
          for (size_t i = r.bytes; i < r.data.size(); ++i) {
            ASSERT_EQ(r.data[i], 0xEE) << path;
          }
        }
      }
      archive->unmount();
      archives.pop_back();
      archive->release();
      ASSERT_EQ(kwArchivePendingCount(), 0);
    }
  }
  // Both outcomes occurred.
  EXPECT_GT(mounted, 0);
  EXPECT_LT(mounted, attempts);
}

}  // namespace
}  // namespace Core
