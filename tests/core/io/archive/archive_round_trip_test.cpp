/*
 * Round-trips members through the archive builder and a mounted archive, and checks path hashing
 * and the hash lookup on their own. The main test builds the same members under each pairing of
 * byte order, compression and flags, inspects what the builder recorded, then mounts the bytes and
 * reads each member back by the path a caller would use. The remaining tests pin the hash
 * function, the refusal of colliding paths and the search window, the last by patching two header
 * words before a second mount.
 */
#include "tests/core/io/archive/archive_fixture.h"
#include "tests/support/report_capture.h"

namespace Core {
namespace {

// One member to pack: its path inside the archive and the exact bytes that must come back.
struct MemberCase {
  const char* path;
  std::vector<uint8_t> data;
};

// Sizes around the block and table limits (U = 1: small <= 127, medium <=
// 32767, large beyond), one member that does not compress.
std::vector<MemberCase> members() {
  // With blocks of 32768 bytes, block.txt fills exactly one, block1.txt spills a single byte into
  // a second, and large.txt takes three full blocks and 1696 bytes.
  return {
      {"levels/empty.bin", {}},
      {"levels/small.txt", kwCompressibleBytes(100, 2)},
      {"levels/medium.txt", kwCompressibleBytes(1000, 3)},
      {"levels/block.txt", kwCompressibleBytes(32768, 4)},
      {"levels/block1.txt", kwCompressibleBytes(32769, 5)},
      {"levels/deep/large.txt", kwCompressibleBytes(100000, 6)},
      {"noise.bin", kwRandomBytes(40000, 7)},
  };
}

// The path a caller uses for a member under each flag combination.
std::string callerPath(uint32_t flags, const char* member) {
  // With file-name hashing the folder is replaced by one that is not in the archive:
  // "levels/small.txt" becomes "Game:/elsewhere/small.txt". For "noise.bin" rfind returns npos,
  // and adding 1 wraps to 0, so the whole name is kept. With case folding the member part goes to
  // upper case, as in "Game:/LEVELS/SMALL.TXT".
  std::string path = member;
  if ((flags & kArchiveHashFileName) != 0) return "Game:/elsewhere/" + path.substr(path.rfind('/') + 1);
  if ((flags & kArchiveCaseInsensitive) != 0) {
    for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return "Game:/" + path;
}

TEST_F(ArchiveTest, BuilderRoundTripsOverOrdersCompressionsAndFlags) {
  const std::vector<MemberCase> files = members();
  // Five flag sets, four compression settings and two byte orders give 40 archives.
  const uint32_t flagCases[] = {0, kArchiveCaseInsensitive, kArchiveHashFileName, kArchiveRelativePaths,
                                kArchiveCaseInsensitive | kArchiveRelativePaths};
  struct Compression {
    uint32_t mode;
    bool blockRaw;
  } compressions[] = {{kArchiveCompressionNone, false},
                      {kArchiveCompressionNone, true},
                      {kArchiveCompressionDeflate, false},
                      {kArchiveCompressionLzma, false}};
  int iteration = 0;
  for (bool bigEndian : {false, true}) {
    for (const Compression& compression : compressions) {
      for (uint32_t flags : flagCases) {
        SCOPED_TRACE(testing::Message() << "big-endian " << bigEndian << " compression " << compression.mode
                                        << (compression.blockRaw ? " blocked" : "") << " flags " << flags);
        kwArchiveBuildOptions options;
        options.compression = compression.mode;
        options.blockRawMembers = compression.blockRaw;
        options.unit = 1;
        options.flags = flags;
        options.bigEndian = bigEndian;
        // The end marker alternates from run to run. The LZMA runs have the indices 15 to 19 and
        // 35 to 39, so LZMA is covered both with the marker (15, 17, 19) and without it (16, 18).
        options.lzmaEndMarker = (iteration++ % 2) != 0;
        kwArchiveBuilder builder(options);
        for (const MemberCase& m : files) {
          ASSERT_EQ(builder.addFile(m.path, m.data.data(), static_cast<uint32_t>(m.data.size())), 0);
        }
        std::vector<uint8_t> bytes;
        ASSERT_EQ(builder.build(bytes), 0);
        // The word is put together from bytes in little-endian order, whatever the host's order,
        // so a big-endian archive shows the swapped magic. The top byte is widened to unsigned
        // first, because shifting it as an int could reach the sign bit.
        const uint32_t first = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24);
        EXPECT_EQ(first, bigEndian ? kwArchiveMagicSwapped : kwArchiveMagic);

        // What the builder made: the three widths and, with compression,
        // compressed blocks except in the noise.
        bool tables[3] = {false, false, false};
        for (const kwArchiveBuiltMember& built : builder.getMembers()) {
          // A member is stored whole only when it is neither compressed nor split into raw blocks;
          // otherwise it is entered in one of the three tables.
          EXPECT_EQ(built.storedWhole, compression.mode == kArchiveCompressionNone && !compression.blockRaw);
          if (!built.storedWhole) tables[built.table] = true;
          if (compression.mode == kArchiveCompressionNone || built.path == "noise.bin") {
            EXPECT_EQ(built.compressedBlocks, 0u) << built.path;
          } else {
            // Every block of text worth compressing is kept compressed.
            uint32_t worth = 0;
            // Only blocks of at least 1000 bytes have to end up compressed. block1.txt has blocks
            // of 32768 bytes and 1 byte and so must show at least one; large.txt must show four;
            // small.txt with its 100 bytes none.
            for (uint32_t b = 0; b < built.blocks; ++b) worth += kwArchiveBlockLength(built.size, b) >= 1000 ? 1 : 0;
            EXPECT_GE(built.compressedBlocks, worth) << built.path;
          }
        }
        if (compression.blockRaw || compression.mode != kArchiveCompressionNone) {
          // The member sizes have to reach all three table widths, or the reads below would leave
          // a width untested.
          EXPECT_TRUE(tables[0] && tables[1] && tables[2]);
        }

        kwArchive* archive = mountBytes(bytes);
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(archive->_needsEndianSwap, bigEndian);
        for (const MemberCase& m : files) {
          const std::string path = callerPath(flags, m.path);
          SCOPED_TRACE(path);
          const uint32_t size = static_cast<uint32_t>(m.data.size());
          // Asks for 16 bytes more than the member has, so the read must stop at the member's end
          // by itself.
          ReadResult r = readWhole(path.c_str(), size + 16);
          ASSERT_EQ(r.openStatus, kFileStatusDone);
          EXPECT_EQ(r.status, kFileStatusDone);
          ASSERT_EQ(r.bytes, size);
          EXPECT_TRUE(std::equal(m.data.begin(), m.data.end(), r.data.begin()));
          // Nothing past the member's end is written.
          for (uint32_t i = size; i < size + 16; ++i) {
            ASSERT_EQ(r.data[i], 0xEE) << i;
          }
          if (size == 32769) {
            // Reads the one byte of the second block on its own, which takes a seek to an exact
            // block boundary.
            ReadResult last = readFile(path.c_str(), 32768, 1);
            EXPECT_EQ(last.bytes, 1u);
            EXPECT_EQ(last.data[0], m.data[32768]);
          }
        }
        if ((flags & kArchiveHashFileName) != 0) {
          // Only the part after the last slash counts with this flag, so neither the folder nor
          // the device name has to match.
          EXPECT_TRUE(archive->hasFile("host:/any/folder/small.txt"));
          EXPECT_TRUE(kwFileExists("mem:/small.txt"));
        }
        if ((flags & kArchiveRelativePaths) != 0) {
          EXPECT_TRUE(kwFileExists("Game:/levels/deep/large.txt"));
        }
        EXPECT_FALSE(archive->hasFile("Game:/levels/missing.txt"));
        EXPECT_EQ(readWhole("Game:/levels/missing.txt", 4).openStatus, kFileStatusNotFound);

        archive->unmount();
        // The entry comes off the fixture's list before the release, so the list keeps no pointer
        // to a released archive.
        archives.pop_back();
        archive->release();
        // No archive work may be left over before the next run starts.
        EXPECT_EQ(kwArchivePendingCount(), 0);
      }
    }
  }
}

TEST_F(ArchiveTest, CaseInsensitiveHashFoldsCaseAndBackslashes) {
  EXPECT_EQ(kwArchiveHashText("Levels\\Global.kwz", true), kwArchiveHashText("levels/global.kwz", true));
  // Without folding, neither the capitals nor the backslash are changed, so the two spellings hash
  // apart.
  EXPECT_NE(kwArchiveHashText("Levels\\Global.kwz", false), kwArchiveHashText("levels/global.kwz", false));
  // FNV-1a, 32-bit, as the format fixes it.
  EXPECT_EQ(kwArchiveHashText("", false), 0x811C9DC5u);
  // One FNV-1a step: the offset basis XOR 0x61, times the prime 0x01000193, modulo 2^32.
  EXPECT_EQ(kwArchiveHashText("a", false), 0xE40C292Cu);
}

TEST_F(ArchiveTest, BuilderRefusesPathsWithTheSameHash) {
  kwReportCapture capture;
  kwArchiveBuildOptions options;
  options.flags = kArchiveCaseInsensitive;
  kwArchiveBuilder builder(options);
  const char data[] = "x";
  ASSERT_EQ(builder.addFile("Levels/A.txt", data, 1), 0);
  // Folding turns this into the path already added, so it is refused with 1 and one report. The
  // builder stays usable: the next path is accepted.
  EXPECT_EQ(builder.addFile("levels\\a.TXT", data, 1), 1);
  EXPECT_EQ(builder.addFile("levels/b.txt", data, 1), 0);
  ASSERT_EQ(capture.reports().size(), 1u);
  EXPECT_NE(capture.reports()[0].text.find("same path hash"), std::string::npos);
}

// The windowed search: with the hints rewritten so that every guess is 0
// and the window 0, only position 0 can be found.
TEST_F(ArchiveTest, LookupTouchesOnlyTheGuessedWindow) {
  kwArchiveBuildOptions options;
  options.compression = kArchiveCompressionNone;
  kwArchiveBuilder builder(options);
  const char* paths[] = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"};
  // Each member's content is its own 5-character path, without the terminating zero.
  for (const char* p : paths) ASSERT_EQ(builder.addFile(p, p, 5), 0);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(builder.build(bytes), 0);
  const std::vector<kwArchiveBuiltMember> built = builder.getMembers();

  kwArchive* archive = mountBytes(bytes);
  ASSERT_NE(archive, nullptr);
  for (const kwArchiveBuiltMember& m : built) EXPECT_NE(archive->findFileInfoByHash(m.hash), nullptr) << m.path;
  // Relies on the built members being in hash order: the last has the largest hash, so one more
  // belongs to nobody. The next line tries the largest possible hash, or 0 if a member already has
  // that one.
  EXPECT_EQ(archive->findFileInfoByHash(built.back().hash + 1), nullptr);
  EXPECT_EQ(archive->findFileInfoByHash(0xFFFFFFFFu == built.back().hash ? 0 : 0xFFFFFFFFu), nullptr);
  archive->unmount();

  auto putWord = [&](int word, uint32_t value) { std::memcpy(bytes.data() + word * 4, &value, 4); };
  // The guess is the hash divided by this word. Any hash below 0xFFFFFFFF gives 0, and 0xFFFFFFFF
  // itself gives 1, which is why the loop below treats that hash apart.
  putWord(kHeaderHashDivisor, 0xFFFFFFFFu);
  putWord(kHeaderSearchWindow, 0);
  archive = mountBytes(bytes, "host:/data/narrow.kwa", "Narrow");
  ASSERT_NE(archive, nullptr);
  for (size_t i = 0; i < built.size(); ++i) {
    const bool guessedZero = built[i].hash != 0xFFFFFFFFu;
    // Members 1 to 4 are still in the archive but lie outside the window, so the lookup must miss
    // them and not fall back to a full search.
    EXPECT_EQ(archive->findFileInfoByHash(built[i].hash) != nullptr, i == 0 && guessedZero) << i;
  }
}

}  // namespace
}  // namespace Core
