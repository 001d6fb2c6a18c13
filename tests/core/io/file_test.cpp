/*
 * Exercises file access on a recording device that keeps file contents as byte vectors and logs
 * transfers, so a case can check both the bytes returned and the device reads behind them. The
 * fixture fills one 10000-byte file before the file cases, which then read it directly or through
 * a buffered file. The buffer cases also watch the fallback pool's block count to see when the
 * buffer is taken and given back. The text cases at the end use no device and set up their own
 * memory context and string pool.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/buffered_file.h"
#include "core/io/constructed_member.h"
#include "core/io/file.h"
#include "core/io/file_descriptor.h"
#include "core/io/folder.h"
#include "core/object/containers/string_ref_list.h"
#include "core/io/text_split.h"
#include "tests/core/io/storage_fixture.h"

namespace Core {
namespace {

// Files on the recording medium with a 4096-byte transfer and no read
// alignment, so that every device read of a file is one transfer.
class FileTest : public StorageTest {
 protected:
  void SetUp() override {
    // Both settings are static on the device and outlive the case, so TearDown has to write them
    // back for whatever runs next.
    kwRecordingDevice::transferSize() = 4096;
    kwRecordingDevice::readAlignment() = 1;
    StorageTest::SetUp();
    std::vector<uint8_t>& data = kwRecordingDevice::files()["host:/f.bin"];
    data.resize(10000);
    // The pattern's period does not divide the block size: byte 4096 is 4096 % 253 = 48, not 0. A
    // block taken from the wrong offset therefore shows up in a comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 253);
  }
  void TearDown() override {
    StorageTest::TearDown();
    kwRecordingDevice::transferSize() = 32768;
    kwRecordingDevice::readAlignment() = 2048;
  }
  size_t reads() const {
    size_t n = 0;
    for (const kwRecordedTransfer& t : kwRecordingDevice::transfers()) n += t.type == kFileWorkRead ? 1 : 0;
    return n;
  }
};

TEST_F(FileTest, OpenSeekTellAndClose) {
  kwFile file;
  // A file that was never opened reads 0 bytes, even with a null destination, while seek and close
  // report failure as 1.
  EXPECT_EQ(file.read(nullptr, 10), 0u);
  EXPECT_EQ(file.seek(0, 0), 1);
  EXPECT_EQ(file.close(), 1);
  EXPECT_EQ(file.open("host:/missing.bin", kwFile::kModeRead), 1);
  EXPECT_FALSE(file.isOpen());

  ASSERT_EQ(file.open("host:/f.bin", kwFile::kModeReadText), 0);
  EXPECT_EQ(file.getSize(), 10000u);
  EXPECT_STREQ(file.getPath(), "host:/f.bin");
  // A refused seek, whether to a negative position or with an origin other than 0 (start), 1
  // (current) or 2 (end), returns 1.
  EXPECT_EQ(file.seek(-1, 0), 1);
  EXPECT_EQ(file.tell(), 0);
  EXPECT_EQ(file.seek(100, 3), 1);
  EXPECT_EQ(file.seek(0, 2), 0);
  EXPECT_EQ(file.tell(), 10000);
  // Ten back from 10000 is 9990, so the 20-byte request below comes back short with 10 bytes, the
  // first being 9990 % 253 = 123.
  EXPECT_EQ(file.seek(-10, 1), 0);
  uint8_t bytes[20];
  EXPECT_EQ(file.read(bytes, 20), 10u);
  EXPECT_EQ(bytes[0], static_cast<uint8_t>(9990 % 253));
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(file.tell(), -1);
  // Open again after close.
  EXPECT_EQ(file.open("host:/f.bin", kwFile::kModeRead), 0);
}

TEST_F(FileTest, CloseOfADescriptorWithoutHandleFails) {
  kwFileDescriptor* descriptor = kwNewStorageObject<kwFileDescriptor>(nullptr);
  kwFile file;
  file.attachDescriptor(descriptor, kwFile::kModeRead);
  EXPECT_EQ(file.close(), 1);
  EXPECT_EQ(file.getLastStatus(), kFileStatusBadHandle);
  // The creation reference still belongs to the test after the attach and the failed close.
  descriptor->release();
}

TEST_F(FileTest, BufferedReadsMakeOneDeviceReadPerBlock) {
  kwBufferedFile file;
  ASSERT_EQ(file.open("host:/f.bin", kwFile::kModeRead), 0);
  std::vector<uint8_t> all;
  uint8_t piece[10];
  // Ten does not divide 4096, so the piece at offset 4090 takes 6 bytes from one block and 4 from
  // the next.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(file.read(piece, 10), 10u);
    all.insert(all.end(), piece, piece + 10);
  }
  EXPECT_EQ(reads(), 3u);  // 4096 + 4096 + 1808 bytes
  EXPECT_EQ(file.read(piece, 10), 0u);
  EXPECT_EQ(all, kwRecordingDevice::files()["host:/f.bin"]);
}

// The buffer is a block of the fallback pool from the first open until
// close, or until a file released while open goes.
TEST_F(FileTest, TheBufferIsAPoolBlockFromOpenUntilCloseOrRelease) {
  kwMemoryPool* pool = kwStorageFallbackPool();
  ASSERT_NE(pool, nullptr);
  // Other users may hold blocks of this pool, so the checks compare against this count rather than
  // zero.
  const size_t before = pool->_blocksAllocated;
  kwBufferedFile* file = kwNewStorageObject<kwBufferedFile>(nullptr);
  ASSERT_EQ(file->open("host:/f.bin", kwFile::kModeRead), 0);
  EXPECT_EQ(file->_buffer.getSize(), kwBufferedFile::kBufferSize);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(file->_buffer.getData()) % kwBufferedFile::kBufferAlignment, 0u);
  EXPECT_EQ(file->_buffer.getMemoryPool(), pool);
  EXPECT_EQ(pool->_blocksAllocated, before + 1);
  ASSERT_EQ(file->close(), 0);
  EXPECT_FALSE(file->_buffer.hasData());
  EXPECT_EQ(pool->_blocksAllocated, before);

  ASSERT_EQ(file->open("host:/f.bin", kwFile::kModeRead), 0);
  uint8_t piece[10];
  ASSERT_EQ(file->read(piece, 10), 10u);
  // Drops the only reference without a close, so destruction alone has to return the block.
  file->release();
  EXPECT_EQ(pool->_blocksAllocated, before);
}

TEST_F(FileTest, LargeBufferedReadsGoStraightToTheDevice) {
  kwBufferedFile file;
  ASSERT_EQ(file.open("host:/f.bin", kwFile::kModeRead), 0);
  std::vector<uint8_t> bytes(10000);
  EXPECT_EQ(file.read(bytes.data(), 10000), 10000u);
  EXPECT_EQ(bytes, kwRecordingDevice::files()["host:/f.bin"]);
  // One 10000-byte transfer, where small pieces of the same file need three.
  ASSERT_EQ(kwRecordingDevice::transfers().size(), 1u);
  EXPECT_EQ(kwRecordingDevice::transfers()[0].size, 10000u);
}

TEST_F(FileTest, ReadsAfterAWriteSeeTheNewBytes) {
  kwBufferedFile file;
  ASSERT_EQ(file.open("host:/f.bin", kwFile::kModeReadWrite), 0);
  uint8_t piece[4];
  // Fills the buffer with the old bytes; without this read the last one would not show whether the
  // write left stale data behind.
  ASSERT_EQ(file.read(piece, 4), 4u);
  ASSERT_EQ(file.seek(0, 0), 0);
  ASSERT_EQ(file.write("WXYZ", 4), 4u);
  ASSERT_EQ(file.seek(0, 0), 0);
  ASSERT_EQ(file.read(piece, 4), 4u);
  EXPECT_EQ(std::memcmp(piece, "WXYZ", 4), 0);
}

TEST_F(FileTest, FoldersJoinNamesWithOneSeparator) {
  EXPECT_STREQ(kwFolder("data/").makePath("x").c_str(), "data/x");
  EXPECT_STREQ(kwFolder("data").makePath("x").c_str(), "data/x");
  EXPECT_STREQ(kwFolder("data\\").makePath("x").c_str(), "data\\x");
  // A folder without a path gives null, unlike the empty list below, which the caller must
  // release.
  EXPECT_EQ(kwFolder().getFileList(false, "*"), nullptr);
  // The recording medium cannot list: the list comes back empty.
  kwStringRefList* names = kwFolder("host:/").getFileList(false, "*");
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->getCount(), 0);
  names->release();
}

// Each character of delimiters splits on its own, so "; " cuts at a semicolon or a space. A
// trailing delimiter yields a final empty piece unless skipEmpty is set, yet an empty text yields
// no pieces.
struct TextSplitCase {
  const char* text;
  const char* delimiters;
  bool skipEmpty;
  std::vector<std::string> pieces;
};

TEST(TextSplit, PiecesBetweenDelimiters) {
  // The list's block and the working copy come from pools.
  kwtest::ensureMemoryContext();
  kwTestStringPoolScope strings;
  // Must outlive the cases, which keep only its c_str pointer.
  const std::string longText = std::string(300, 'x') + ";" + std::string(10, 'y');
  const TextSplitCase cases[] = {
      {"a,b,", ",", false, {"a", "b", ""}},
      {"a,b,", ",", true, {"a", "b"}},
      {",a", ",", false, {"", "a"}},
      {"a,,b", ",", false, {"a", "", "b"}},
      {"a,,b", ",", true, {"a", "b"}},
      {"", ",", false, {}},
      {"whole", ",", false, {"whole"}},
      {"a;b c", "; ", false, {"a", "b", "c"}},
      {longText.c_str(), ";", false, {std::string(300, 'x'), std::string(10, 'y')}},
  };
  kwStringRefList list;
  for (const TextSplitCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Shows that a split replaces the list's contents, even when the text is empty and adds
    // nothing.
    list.append("stale");
    EXPECT_EQ(kwSplitString(c.text, c.delimiters, &list, c.skipEmpty), 0);
    std::vector<std::string> got;
    for (int i = 0; i < list.getCount(); ++i) got.push_back(list[i].c_str());
    EXPECT_EQ(got, c.pieces);
  }
  list.removeAll();
}

TEST(TextSplit, ToLowerChangesTheRangeOnly) {
  kwStackStringBuf<16> text;
  text.set("ABCDE");
  // A second argument of -1 means up to the end of the text.
  text.toLower(2, -1);
  EXPECT_STREQ(text.c_str(), "ABcde");
  text.set("ABCDE");
  text.toLower(1, 2);
  EXPECT_STREQ(text.c_str(), "AbcDE");
  // '[' directly follows 'Z' in ASCII, so an upper bound one too high would turn it into '{'. The
  // 99 runs past the end and stops at the text's length.
  text.set("A1[Z");
  text.toLower(0, 99);
  EXPECT_STREQ(text.c_str(), "a1[z");
}

}  // namespace
}  // namespace Core
