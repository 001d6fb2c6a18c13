/*
 * Builds small archives in memory, mounts them and checks the optional tables of member names and
 * modification times. The fixture's build() turns the path-to-time map into archive bytes. The
 * tests mount those bytes as they are, damage the name table first, or mount them through an
 * archive that lives in a tracking pool. What a mounted archive returns is compared with the same
 * map, which is the one source of expected names and times.
 */
#include <map>

#include "tests/core/io/archive/archive_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/tracking_test_pool.h"

namespace Core {
namespace {

// Three members with distinct times; names and times come back in hash
// order, one pair per entry of the hash table.
class ArchiveNameTableTest : public ArchiveTest {
 protected:
  // The members share one 40000-byte text, so they differ only in path and time. The map hands the
  // paths over in alphabetical order, which is not tied to the hash order of the archive's tables.
  std::vector<uint8_t> build(bool bigEndian) {
    kwArchiveBuildOptions options;
    options.compression = kArchiveCompressionDeflate;
    options.bigEndian = bigEndian;
    kwArchiveBuilder builder(options);
    const std::vector<uint8_t> text = kwCompressibleBytes(40000, 9);
    for (const auto& [path, time] : times) {
      EXPECT_EQ(builder.addFile(path.c_str(), text.data(), 40000, time), 0);
    }
    std::vector<uint8_t> bytes;
    EXPECT_EQ(builder.build(bytes), 0);
    return bytes;
  }
  // `index` counts 4-byte words, while setWord takes a byte offset, hence the `4 *` in the header
  // edits below. Both copy in host byte order, so they fit the little-endian build on a
  // little-endian host.
  static uint32_t word(const std::vector<uint8_t>& bytes, int index) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + 4 * index, 4);
    return v;
  }
  static void setWord(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

  const std::map<std::string, uint32_t> times = {
      {"levels/a.txt", 0x01020304u}, {"levels/b.txt", 0xA0B0C0D0u}, {"sound/c.wav", 7u}};
};

TEST_F(ArchiveNameTableTest, NamesAndTimesArriveInHashOrderInBothByteOrders) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const std::string path = bigEndian ? "host:/data/big.kwa" : "host:/data/little.kwa";
    kwArchive* archive = mountBytes(build(bigEndian), path.c_str(), bigEndian ? "Big" : "Little");
    ASSERT_NE(archive, nullptr);
    const kwStringRefList* names = archive->getNameTable();
    const kwUnsignedIntList* stamps = archive->getModificationTimeTable();
    ASSERT_NE(names, nullptr);
    ASSERT_NE(stamps, nullptr);
    ASSERT_EQ(names->getCount(), 3);
    ASSERT_EQ(stamps->getCount(), 3);
    for (int i = 0; i < 3; ++i) {
      const char* name = (*names)[i].c_str();
      SCOPED_TRACE(name);
      // Name i must hash to file id i, which ties the list to the order of the id table and not
      // just to the set of names.
      EXPECT_EQ(archive->hashPath(name), archive->getFileIdTable()[i]);
      // An unknown name has to end the test here, because times.at() on the next line would throw
      // for it.
      ASSERT_EQ(times.count(name), 1u);
      EXPECT_EQ((*stamps)[i], times.at(name));
    }
    // Deactivation lets the lists and the table of contents go; activation
    // reads them again.
    archive->unmount();
    EXPECT_EQ(archive->getNameTable(), nullptr);
    EXPECT_EQ(archive->getModificationTimeTable(), nullptr);
    EXPECT_FALSE(archive->_tocBuffer.hasData());
    EXPECT_EQ(archive->getFileIdTable(), nullptr);
  }
}

// A name table that does not hold its entries fails the mount, and the
// archive is not listed; without names requested the same bytes mount.
TEST_F(ArchiveNameTableTest, CorruptNameTablesFailTheMountOnlyWhenNamesAreLoaded) {
  const std::vector<uint8_t> good = build(false);
  const uint32_t offset = word(good, kHeaderNameTableOffset);
  const uint32_t size = word(good, kHeaderNameTableSize);
  // The name table is the last thing in the file. The edits that overwrite the last 9 bytes or cut
  // off 3 rely on this to hit the table and not member data. The sum is widened so that it cannot
  // wrap.
  ASSERT_EQ(uint64_t{offset} + size, good.size());
  const struct {
    const char* name;
    // The lambdas capture nothing, so they convert to this plain function pointer; offset and size
    // come in as arguments. With three members, a size word of 8 leaves less than one 4-byte word
    // per member.
    void (*edit)(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t size);
  } cases[] = {
      {"an entry past the table", [](std::vector<uint8_t>& b, uint32_t o, uint32_t s) { setWord(b, o + 4, s); }},
      {"the last time cut off",
       [](std::vector<uint8_t>& b, uint32_t, uint32_t s) { setWord(b, 4 * kHeaderNameTableSize, s - 2); }},
      {"no zero byte before the end",
       [](std::vector<uint8_t>& b, uint32_t, uint32_t) { std::memset(b.data() + b.size() - 9, 'x', 9); }},
      {"fewer bytes than entries",
       [](std::vector<uint8_t>& b, uint32_t, uint32_t) { setWord(b, 4 * kHeaderNameTableSize, 8); }},
      {"the table past the file", [](std::vector<uint8_t>& b, uint32_t, uint32_t) { b.erase(b.end() - 3, b.end()); }},
  };
  const int before = context->getDevices().getCount();
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so the edits do not add up.
    std::vector<uint8_t> bytes = good;
    c.edit(bytes, offset, size);
    const std::string path = "host:/data/names" + std::to_string(index++) + ".kwa";
    {
      // The inner block ends the capture before the second mount, so the count covers only the
      // mount that loads names.
      kwReportCapture capture;
      EXPECT_EQ(mountBytes(bytes, path.c_str(), "Names", true), nullptr);
      EXPECT_EQ(capture.count(kError), 1);  // the damage is reported once
    }
    EXPECT_EQ(context->getDevices().getCount(), before);
    // The same damaged bytes mount when names are not requested, and a member still reads in full.
    kwArchive* plain = mountBytes(bytes, path.c_str(), "Plain", false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getNameTable(), nullptr);
    EXPECT_EQ(readWhole("Plain:/levels/b.txt", 40000).bytes, 40000u);
    plain->unmount();
  }
}

// An archive made in a pool takes its table of contents and both lists from
// that pool and gives every block back when it is released.
TEST_F(ArchiveNameTableTest, TablesComeFromTheArchivesPoolAndGoWithIt) {
  const std::vector<uint8_t> bytes = build(false);
  putFile("host:/data/pooled.kwa", bytes);
  TrackingTestPool pool("Archive");
  ASSERT_GE(pool.getPoolIndexValue(), 0);
  kwArchive* archive = kwArchive::create(&pool);
  ASSERT_NE(archive, nullptr);
  // Set before mount(), which is where the tables are read.
  archive->_loadNameTable = true;
  ASSERT_EQ(archive->mount("host:/data/pooled.kwa", "Pooled"), 0);
  EXPECT_TRUE(pool.contains(archive->_tocBuffer.getData()));
  ASSERT_NE(archive->getNameTable(), nullptr);
  EXPECT_TRUE(pool.contains(archive->getNameTable()));
  EXPECT_TRUE(pool.contains(archive->getModificationTimeTable()));
  // The list object and its element storage are separate blocks, so both are looked up in the
  // pool.
  EXPECT_TRUE(pool.contains(archive->getModificationTimeTable()->getData()));
  EXPECT_EQ(readWhole("Pooled:/sound/c.wav", 40000).bytes, 40000u);
  archive->unmount();
  archive->release();
  EXPECT_EQ(pool.faults, 0);
  EXPECT_EQ(pool.liveBlocks(), 0u);
}

}  // namespace
}  // namespace Core
