/*
 * Exercises the device behind "ram:" through the file context: opening, reading, writing, closing
 * and removing entries kept in memory. Entries either lie over a block the caller passes to
 * addMemoryFile, which has a fixed size, or are made by a write open and own memory that grows.
 * Every operation hands back a work item whose status and byte count are read before it is
 * released. An opened descriptor is closed first and released afterwards, and an entry removed
 * while open lasts until that close.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/io/darwin/darwin_file_path.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/constructed_member.h"
#include "core/io/memory_storage_device.h"
#include "tests/core/io/storage_fixture.h"
#include "tests/support/test_memory_context.h"

namespace Core {
namespace {

inline kwFilePath* makeDarwinPath(kwMemoryPool* pool) {
  return kwNewStorageObjectIn<kwOsxFilePath>(pool);
}

// "ram:" as the Darwin paths set it up (the memory device), with the
// recording medium behind every other media.
class MemoryDeviceTest : public StorageTest {
 protected:
  void SetUp() override {
    kwtest::ensureMemoryContext();
    // The Darwin paths bring the memory device for "ram:", so the factory must be set before the
    // context is first asked for.
    kwFilePath::setFactory(&makeDarwinPath);
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    kwFileContext::setPhysicalDeviceFactory(&kwRecordingDevice::instantiate);
    context = kwFileContext::getInstance();
    ASSERT_NE(context, nullptr);
    // The cast gives null if another device answers for "ram:", and the assertion below then stops
    // the test.
    ram = dynamic_cast<kwMemoryStorageDevice*>(context->getStorageDevice("ram:"));
    ASSERT_NE(ram, nullptr);
  }
  uint8_t openStatus(const char* path, int flags) {
    kwFileDescriptor* file = nullptr;
    kwFileWorkItem* item = context->open(path, flags, &file, true);
    // The status is taken before the release, after which the item may be gone.
    const uint8_t status = item->getStatus();
    item->release();
    // A refused open may leave no descriptor, or one without a handle; only a descriptor with a
    // handle is closed.
    if (file != nullptr && file->hasHandle()) {
      kwFileWorkItem* closing = context->close(file, true);
      closing->release();
    }
    kwObjectRelease(file);
    return status;
  }

  kwMemoryStorageDevice* ram = nullptr;
};

TEST_F(MemoryDeviceTest, OpenStatuses) {
  char text[] = "fixed";
  // The last argument makes the entry read-only: the cases below that ask for writing are denied,
  // even together with reading. The size 5 leaves out the ending zero.
  ASSERT_EQ(context->addMemoryFile("ram:/fixed.txt", text, 5, true), 0);
  const struct {
    const char* path;
    int flags;
    uint8_t status;
  } cases[] = {
      {"ram:/missing.txt", kFileFlagRead, kFileStatusFailed},
      {"ram:/fixed.txt", kFileFlagRead, kFileStatusDone},
      {"ram:/fixed.txt", kFileFlagWrite, kFileStatusAccessDenied},
      {"ram:/fixed.txt", kFileFlagRead | kFileFlagWrite, kFileStatusAccessDenied},
      {"ram:/made.txt", kFileFlagWrite, kFileStatusDone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(openStatus(c.path, c.flags), c.status);
  }
  // Opening for writing made the file, and it stays after the close; opening a missing file for
  // reading made nothing.
  EXPECT_TRUE(kwFileExists("ram:/made.txt"));
  EXPECT_TRUE(kwFileExists("ram:/fixed.txt"));
  EXPECT_FALSE(kwFileExists("ram:/missing.txt"));
}

TEST_F(MemoryDeviceTest, EntriesOverCallerMemoryDoNotGrow) {
  char text[8] = "abcdefg";
  // The entry covers seven of the eight bytes, so the ending zero lies outside it and `text` can
  // be compared as a string throughout.
  ASSERT_EQ(context->addMemoryFile("ram:/caller.bin", text, 7, false), 0);
  kwFileDescriptor* file = nullptr;
  kwFileWorkItem* item = context->open("ram:/caller.bin", kFileFlagRead | kFileFlagWrite, &file, true);
  ASSERT_TRUE(item->succeeded());
  item->release();
  EXPECT_EQ(file->_size, 7u);
  // Two bytes at offset 1 replace "bc". The change shows in `text` itself, as the entry works
  // directly on the caller's block.
  item = context->write(file, "XY", 2, 1, true);
  EXPECT_TRUE(item->succeeded());
  item->release();
  EXPECT_STREQ(text, "aXYdefg");
  // Eight bytes at offset 4 would end at 12, past the size of 7. The write fails as a whole, and
  // even the three bytes that would fit are not stored.
  item = context->write(file, "overflow", 8, 4, true);
  EXPECT_EQ(item->getStatus(), kFileStatusFailed);
  item->release();
  EXPECT_STREQ(text, "aXYdefg");

  char back[16] = {};
  // Asks for 16 bytes at offset 5 where two remain: a short read succeeds and reports the smaller
  // count.
  item = context->read(file, back, 16, 5, true);
  EXPECT_TRUE(item->succeeded());
  EXPECT_EQ(item->getBytesProcessed(), 2u);
  item->release();
  item = context->read(file, back, 4, 7, true);
  EXPECT_EQ(item->getStatus(), kFileStatusDone);  // at the end: nothing, and done
  EXPECT_EQ(item->getBytesProcessed(), 0u);
  item->release();
  item = context->read(file, back, 4, 9, true);
  EXPECT_EQ(item->getStatus(), kFileStatusFailed);  // beyond the end
  item->release();
  kwFileWorkItem* closing = context->close(file, true);
  closing->release();
  file->release();
}

TEST_F(MemoryDeviceTest, OwnedEntriesGrowAndSurviveRemovalWhileOpen) {
  kwMemoryPool* pool = kwStorageFallbackPool();
  ASSERT_NE(pool, nullptr);
  kwFileDescriptor* file = nullptr;
  kwFileWorkItem* item = context->open("ram:/grow.bin", kFileFlagWrite, &file, true);
  item->release();
  // The new entry has no memory yet (the entry list has its block now).
  const size_t before = pool->_blocksAllocated;
  item = context->write(file, "hello", 5, 0, true);
  EXPECT_TRUE(item->succeeded());
  item->release();
  // Starts past the end at 5, so the file grows to 15 and bytes 5 to 9 read as zeros. The entry
  // still has a single pool block after growing.
  item = context->write(file, "world", 5, 10, true);
  EXPECT_TRUE(item->succeeded());
  item->release();
  EXPECT_EQ(file->_size, 15u);
  // The name goes at once, so the second removal finds nothing, while the open descriptor can
  // still read all 15 bytes.
  EXPECT_EQ(context->removeMemoryFile("ram:/grow.bin"), 0);
  EXPECT_EQ(context->removeMemoryFile("ram:/grow.bin"), 1);
  char back[15];
  item = context->read(file, back, 15, 0, true);
  EXPECT_EQ(item->getBytesProcessed(), 15u);
  EXPECT_EQ(std::memcmp(back, "hello\0\0\0\0\0world", 15), 0);
  item->release();
  // The entry's block goes with the entry, when the open file lets go.
  EXPECT_EQ(pool->_blocksAllocated, before + 1);
  item = context->close(file, true);
  item->release();
  EXPECT_EQ(pool->_blocksAllocated, before);
  file->release();
}

// Opening an existing file for writing only starts it empty; opening it for
// reading and writing keeps what it holds. Caller memory keeps its block and
// may fill it again up to its size.
TEST_F(MemoryDeviceTest, WriteOnlyOpenStartsTheFileEmpty) {
  auto writeFile = [&](const char* path, int flags, const char* text, uint64_t offset) {
    kwFileDescriptor* file = nullptr;
    kwFileWorkItem* item = context->open(path, flags, &file, true);
    EXPECT_TRUE(item->succeeded()) << path;
    item->release();
    if (file == nullptr) return;
    item = context->write(file, text, static_cast<uint32_t>(std::strlen(text)), offset, true);
    EXPECT_TRUE(item->succeeded()) << path;
    item->release();
    item = context->close(file, true);
    item->release();
    file->release();
  };
  auto contents = [&](const char* path) {
    kwFileDescriptor* file = nullptr;
    kwFileWorkItem* item = context->open(path, kFileFlagRead, &file, true);
    item->release();
    // Larger than any text used here, then cut to the bytes read. Comparing that length with the
    // file's size shows that the whole file was read.
    std::string text(64, '\0');
    item = context->read(file, text.data(), 64, 0, true);
    text.resize(item->getBytesProcessed());
    EXPECT_EQ(file->_size, text.size());
    item->release();
    item = context->close(file, true);
    item->release();
    file->release();
    return text;
  };

  writeFile("ram:/owned.txt", kFileFlagWrite, "a longer first text", 0);
  // Five characters over nineteen: without the emptying, the tail of the first text would still
  // follow "short".
  writeFile("ram:/owned.txt", kFileFlagWrite, "short", 0);
  EXPECT_EQ(contents("ram:/owned.txt"), "short");
  writeFile("ram:/owned.txt", kFileFlagRead | kFileFlagWrite, "S", 0);
  EXPECT_EQ(contents("ram:/owned.txt"), "Short");
  // The file is emptied and then written at offset 2, so two zeros come before "end". The expected
  // string needs its length given, as it begins with a zero.
  writeFile("ram:/owned.txt", kFileFlagWrite, "end", 2);
  EXPECT_EQ(contents("ram:/owned.txt"), std::string("\0\0end", 5));

  char caller[8] = "abcdefg";
  ASSERT_EQ(context->addMemoryFile("ram:/caller.txt", caller, 7, false), 0);
  writeFile("ram:/caller.txt", kFileFlagWrite, "XY", 0);
  EXPECT_EQ(contents("ram:/caller.txt"), "XY");
  EXPECT_EQ(caller[0], 'X');
  // The file holds two bytes at this point, but the block still has room for seven, so a full
  // rewrite fits.
  writeFile("ram:/caller.txt", kFileFlagRead | kFileFlagWrite, "1234567", 0);
  EXPECT_EQ(contents("ram:/caller.txt"), "1234567");
  // The caller's block does not grow past its size.
  kwFileDescriptor* file = nullptr;
  // This open already empties the file. The eight bytes then do not fit into seven, so the failed
  // write leaves it empty rather than restoring the old text.
  kwFileWorkItem* item = context->open("ram:/caller.txt", kFileFlagWrite, &file, true);
  item->release();
  item = context->write(file, "12345678", 8, 0, true);
  EXPECT_EQ(item->getStatus(), kFileStatusFailed);
  item->release();
  item = context->close(file, true);
  item->release();
  file->release();
  EXPECT_EQ(contents("ram:/caller.txt"), "");
  EXPECT_EQ(context->removeMemoryFile("ram:/owned.txt"), 0);
  EXPECT_EQ(context->removeMemoryFile("ram:/caller.txt"), 0);
}

TEST_F(MemoryDeviceTest, RefusesOtherMediaAndUnsupportedOperations) {
  char text[] = "x";
  EXPECT_EQ(context->addMemoryFile("host:/x.txt", text, 1, true), 1);
  // The refused add left no entry behind.
  EXPECT_EQ(ram->getEntryCount(), 0);
  kwFileWorkItem* item = context->createDirectory("ram:/folder");
  EXPECT_EQ(item->getStatus(), kFileStatusFailed);
  item->release();
  item = context->remove("ram:/none", true);
  EXPECT_EQ(item->getStatus(), kFileStatusFailed);
  item->release();
  // Added as read-only and still removable: the flag stops opens for writing, not the removal.
  ASSERT_EQ(context->addMemoryFile("ram:/gone.txt", text, 1, true), 0);
  item = context->remove("ram:/gone.txt", true);
  EXPECT_EQ(item->getStatus(), kFileStatusDone);
  item->release();
}

}  // namespace
}  // namespace Core
