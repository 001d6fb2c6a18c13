/*
 * Builds a two-member archive from generated text, mounts it, and checks reads against that text.
 * The mount helper also keeps the builder's member records and the raw archive bytes, so a test
 * can locate a payload, damage a copy and mount it again.
 */
#pragma once

#include "tests/core/io/archive/archive_fixture.h"

namespace Core {

// One compressible member of three blocks and a bit, one stored whole.
class ArchiveBlockReadTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    text = kwCompressibleBytes(3 * kwArchiveBlockSize + 500, 11);
  }
  kwArchive* mountText(uint32_t compression, const char* name = "Game") {
    // Each call replaces built and archiveBytes, so references from member() must not be used
    // after the next mount.
    kwArchiveBuildOptions options;
    options.compression = compression;
    kwArchiveBuilder builder(options);
    EXPECT_EQ(builder.addFile("levels/text.txt", text.data(), static_cast<uint32_t>(text.size())), 0);
    EXPECT_EQ(builder.addFile("levels/sub/other.txt", text.data(), 5000), 0);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(builder.build(bytes), 0);
    built = builder.getMembers();
    archiveBytes = bytes;
    return mountBytes(bytes, "host:/data/game.kwa", name);
  }
  void expectBytes(const ReadResult& r, uint64_t offset, uint32_t size) {
    // These assertions leave only this helper; the calling test continues after a failure.
    ASSERT_EQ(r.status, kFileStatusDone);
    ASSERT_EQ(r.bytes, size);
    EXPECT_TRUE(std::equal(r.data.begin(), r.data.begin() + size, text.begin() + static_cast<long>(offset)));
  }
  int countBlocks(kwArchiveBlock::State state) {
    kwArchiveBlockManager* manager = kwArchiveGetBlockManager();
    int n = 0;
    for (int i = 0; i < manager->getCount(); ++i) n += manager->getBlock(i)->_state == state ? 1 : 0;
    return n;
  }
  const kwArchiveBuiltMember& member(const char* path) {
    for (const kwArchiveBuiltMember& m : built) {
      if (m.path == path) return m;
    }
    // An unknown path yields the first member, so mountText must have run before.
    return built.front();
  }

  std::vector<uint8_t> text;
  std::vector<uint8_t> archiveBytes;
  std::vector<kwArchiveBuiltMember> built;
};

}  // namespace Core
