/*
 * Exercises the Darwin storage device through the file context on a temporary container, from path
 * mapping to transfers. Tests place and inspect files natively with put(), get() and has(), and go
 * through the library with kwFile, kwFolder or work items, so each side checks the other. Reads
 * look in the tmp folder before the bundle, and writes land in tmp. Later tests watch the device's
 * pool of path texts, which must return to its old block count, and the order of transfers between
 * the device's own thread and the thread that pumps. Each test gets its own context and root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/io/constructed_member.h"
#include "core/io/darwin/darwin_storage_device.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/folder.h"
#include "core/object/containers/string_ref_list.h"
#include "core/runtime/memory/tlsf.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/thread.h"
#include "tests/support/test_memory_context.h"
#include "tests/support/test_string_pool.h"

namespace Core {
namespace {

namespace fs = std::filesystem;

// A container on a temporary root: <root>/bundle (the program folder),
// <root>/tmp and <root>/Documents.
class DarwinDeviceTest : public ::testing::Test {
 protected:
  // The program folder, the case switch and the default medium are set before the context is
  // requested, so it starts on this test's root and not on settings from an earlier test.
  void SetUp() override {
    kwtest::ensureMemoryContext();
    char pattern[] = "/tmp/kwio-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directories(root + "/bundle/data");
    fs::create_directories(root + "/tmp");
    fs::create_directories(root + "/Documents");
    ASSERT_EQ(kwSetProgramFolder((root + "/bundle").c_str()), 0);
    kwSetLowerCaseNativeNames(false);
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    context = kwFileContext::getInstance();
    ASSERT_NE(context, nullptr);
  }
  // The context goes first, while its folders still exist. The permissions of tmp are restored
  // because a test may stop while the folder is read-only, and its contents could not be deleted
  // then. The error_code overloads keep a failed cleanup from throwing.
  void TearDown() override {
    kwFileContext::releaseInstance();
    kwSetLowerCaseNativeNames(false);
    std::error_code ignored;
    fs::permissions(root + "/tmp", fs::perms::owner_all, ignored);
    fs::remove_all(root, ignored);
  }
  // Writes straight to the file system, without the library, and creates the parent folders on the
  // way.
  void put(const std::string& relative, const std::string& text) {
    fs::create_directories(fs::path(root + "/" + relative).parent_path());
    std::ofstream(root + "/" + relative, std::ios::binary) << text;
  }
  std::string get(const std::string& relative) {
    std::ifstream in(root + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool has(const std::string& relative) { return fs::exists(root + "/" + relative); }
  // Returns "<failed>" when the open fails, so a missing file is not mistaken for an empty one.
  // The text is cut to the bytes actually read, so a short read shows up in the comparison.
  std::string readAll(const char* path) {
    kwFile file;
    if (file.open(path, kwFile::kModeRead) != 0) return "<failed>";
    std::string text(static_cast<size_t>(file.getSize()), '\0');
    text.resize(static_cast<size_t>(file.read(text.data(), text.size())));
    return text;
  }
  // The device the context made for "host:".
  // The Darwin device that serves "host:" paths (through the virtual
  // devices over the program folder).
  kwOsxStorageDevice* hostDevice() {
    kwStorageDevice* device = context->getStorageDevice("host:/data/");
    return device != nullptr ? dynamic_cast<kwOsxStorageDevice*>(device->getPhysicalDevice()) : nullptr;
  }
  // Gives the host device a write-path pool of `bytes` (besides the pool's
  // own tables) instead of its own.
  void replaceWritePathPool(size_t bytes) {
    // A failed ASSERT leaves only this helper, so callers check HasFatalFailure() before they go
    // on. The pool's own tables are added on top of `bytes`, which leaves that amount for path
    // texts. The device's old pool is released before the pointer is replaced, so call this only
    // between operations.
    kwOsxStorageDevice* device = hostDevice();
    ASSERT_NE(device, nullptr);
    auto* small = kwNewConstructedMember<kwHeapMemoryPool>();
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(small->createMemory(kwStorageFallbackPool(), kwTlsfOverhead + bytes, 4), 0);
    ASSERT_EQ(small->activate(), 0);
    kwObjectRelease(device->_writePathPool);
    device->_writePathPool = small;
  }
  // Takes over the caller's reference to the work item: the status is read first, then the item is
  // released. A null item gives 255, which matches no status the tests expect.
  uint8_t status(kwFileWorkItem* item) {
    const uint8_t s = item != nullptr ? item->getStatus() : 255;
    kwObjectRelease(item);
    return s;
  }

  // The context is released in TearDown, before the members are destroyed, so this string pool
  // scope outlives it.
  kwTestStringPoolScope strings;
  std::string root;
  kwFileContext* context = nullptr;
};

TEST_F(DarwinDeviceTest, BundleMediaShareTheProgramFolder) {
  put("bundle/data/a.txt", "bundle a");
  // "host:" and "disc:" are two names for one folder, so the same file is found under both.
  EXPECT_EQ(readAll("host:/data/a.txt"), "bundle a");
  EXPECT_EQ(readAll("disc:/data/a.txt"), "bundle a");
  // Goes the other way, from a native path to a device path; the test owns the returned path and
  // releases it.
  kwFilePath* path = context->takePath((root + "/bundle/data/a.txt").c_str());
  ASSERT_NE(path, nullptr);
  // The most recently added device over the folder takes native paths.
  EXPECT_STREQ(path->getPath(), "cwd:/data/a.txt");
  EXPECT_EQ(std::string(path->getNativePath()), root + "/bundle/data/a.txt");
  path->release();
}

TEST_F(DarwinDeviceTest, WritesGoToTheTmpFolderAndShadowTheBundle) {
  put("bundle/data/a.txt", "bundle a");
  kwFile file;
  // Neither data/new nor its counterpart in tmp exists yet; opening for writing creates the
  // folders under tmp.
  ASSERT_EQ(file.open("host:/data/new/Saved.bin", kwFile::kModeWrite), 0);
  EXPECT_EQ(file.write("saved", 5), 5u);
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(get("tmp/data/new/Saved.bin"), "saved");
  EXPECT_FALSE(has("bundle/data/new"));
  EXPECT_TRUE(kwFileExists("host:/data/new/Saved.bin"));
  EXPECT_EQ(readAll("host:/data/new/Saved.bin"), "saved");

  // The same relative path now exists in both places. The copy in tmp wins for reading, and the
  // bundle file stays as it was.
  put("tmp/data/a.txt", "shadow");
  EXPECT_EQ(readAll("host:/data/a.txt"), "shadow");
  EXPECT_EQ(get("bundle/data/a.txt"), "bundle a");
}

TEST_F(DarwinDeviceTest, ReadWriteOpenOfABundleFileWorksOnACopy) {
  put("bundle/data/rw.txt", "original");
  kwFile file;
  // Opening for both reading and writing brings the bundle's bytes along, so the read below sees
  // "original" although writes go to tmp.
  ASSERT_EQ(file.open("host:/data/rw.txt", kwFile::kModeReadWrite), 0);
  char text[8];
  ASSERT_EQ(file.read(text, 8), 8u);
  EXPECT_EQ(std::string(text, 8), "original");
  // The read moved the position to 8; without the seek the "O" would be appended instead of
  // replacing the first letter.
  ASSERT_EQ(file.seek(0, 0), 0);
  EXPECT_EQ(file.write("O", 1), 1u);
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(get("bundle/data/rw.txt"), "original");
  EXPECT_EQ(get("tmp/data/rw.txt"), "Original");
}

TEST_F(DarwinDeviceTest, RemoveTakesTheShadowFirst) {
  put("bundle/data/r.txt", "bundle");
  put("tmp/data/r.txt", "shadow");
  // Each remove takes one layer: the first deletes the file in tmp, the second the bundle file it
  // was hiding, and the third finds nothing.
  EXPECT_EQ(status(context->remove("host:/data/r.txt", true)), kFileStatusDone);
  EXPECT_FALSE(has("tmp/data/r.txt"));
  EXPECT_TRUE(has("bundle/data/r.txt"));
  EXPECT_EQ(status(context->remove("host:/data/r.txt", true)), kFileStatusDone);
  EXPECT_FALSE(has("bundle/data/r.txt"));
  EXPECT_EQ(status(context->remove("host:/data/r.txt", true)), kFileStatusNotFound);
}

TEST_F(DarwinDeviceTest, LowerCaseSwitchNamesBundleFilesButNotDocuments) {
  kwSetLowerCaseNativeNames(true);
  put("bundle/data/levels/global.kwz", "lower");
  // The request is folded to data/levels/global.kwz before it reaches the file system, which is
  // the name the file was stored under.
  EXPECT_EQ(readAll("host:/Data/Levels/Global.KWZ"), "lower");
  put("Documents/Keep.TXT", "kept");
  EXPECT_EQ(readAll("mem:/Keep.TXT"), "kept");
  // Documents names keep their case, so this spelling must miss. The check needs a case-sensitive
  // file system under /tmp.
  EXPECT_EQ(readAll("mem:/keep.txt"), "<failed>");
}

// The folder a mount stands on is used byte for byte (capitals and spaces
// included); only the names inside it are folded. A path outside every
// mount, climbing out of the program's folder, is used as it is.
TEST_F(DarwinDeviceTest, LowerCaseSwitchKeepsTheFoldersMountsStandOn) {
  kwSetLowerCaseNativeNames(true);
  put("Data Root/Levels Here/test/test.kwz", "mounted");
  // The path is relative to the program folder <root>/bundle, so the mount stands on "<root>/Data
  // Root/Levels Here/". "levels:/Test/TEST.kwz" then becomes test/test.kwz inside it, while the
  // capitals and spaces of the folder itself stay.
  ASSERT_EQ(context->addVirtualDevice("../Data Root/Levels Here/", "levels"), 0);
  EXPECT_EQ(readAll("levels:/Test/TEST.kwz"), "mounted");
  put("Outside/Keep.TXT", "kept");
  // This path leaves the program folder and meets no mount, so only the exact spelling opens the
  // file; the lower-case one below fails.
  EXPECT_EQ(readAll("../Outside/Keep.TXT"), "kept");
  EXPECT_EQ(readAll("../outside/keep.txt"), "<failed>");
  // Below the program's folder and in no mount: folded, as before.
  put("bundle/data/global.kwz", "lower");
  EXPECT_EQ(readAll("host:/Data/GLOBAL.kwz"), "lower");
  context->removeStorageDevice("levels:");
}

TEST_F(DarwinDeviceTest, MissingFilesAndUncreatableFoldersGiveStatus4) {
  kwFileDescriptor* file = nullptr;
  EXPECT_EQ(status(context->open("host:/data/none.bin", kFileFlagRead, &file, true)), kFileStatusNotFound);
  // An open that finds nothing still hands out a descriptor, but one without a handle. Callers
  // must go by the status or hasHandle(), not by the pointer.
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->hasHandle());
  // A plain file stands where the open would need a folder, so the folder cannot be made. The
  // result is the same status as for a missing file.
  put("tmp/plain", "a file, not a folder");
  EXPECT_EQ(status(context->open("host:/plain/x.bin", kFileFlagWrite, &file, true)), kFileStatusNotFound);
  kwObjectRelease(file);
}

TEST_F(DarwinDeviceTest, WritesToReadOnlyOrFullPlacesReportFailure) {
  kwFile file;
  // The superuser is not held back by permission bits, so this part would fail when run as root.
  if (geteuid() != 0) {
    // Read and execute rights still allow looking names up in the folder but not creating a file
    // there.
    fs::permissions(root + "/tmp", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(file.open("host:/denied.bin", kwFile::kModeWrite), 1);
    fs::permissions(root + "/tmp", fs::perms::owner_all);
  }
  // A medium with no room: every write fails and says so.
  ASSERT_EQ(symlink("/dev/full", (root + "/tmp/full.bin").c_str()), 0);
  // The open succeeds because the link leads to /dev/full, a device that accepts opens but answers
  // writes with ENOSPC.
  ASSERT_EQ(file.open("host:/full.bin", kwFile::kModeWrite), 0);
  EXPECT_EQ(file.write("abc", 3), 0u);
  EXPECT_EQ(file.getLastStatus(), kFileStatusNoSpace);
  // Repeats the check with 100000 bytes, so a large write is covered as well as one of 3 bytes;
  // neither may report partial progress.
  std::vector<char> big(100000, 'x');
  EXPECT_EQ(file.write(big.data(), big.size()), 0u);
  EXPECT_EQ(file.getLastStatus(), kFileStatusNoSpace);
  file.close();
}

TEST_F(DarwinDeviceTest, ListingMatchesWildcardsAndRecurses) {
  put("bundle/levels/a.kwz", "");
  put("bundle/levels/b.kwz", "");
  put("bundle/levels/c.txt", "");
  put("bundle/levels/sub/d.kwz", "");
  put("bundle/levels/sub/deeper/e.kwz", "");
  // Takes over the list's reference and releases it after copying the names. The names are sorted
  // because a directory has no fixed order, and a null list counts as empty.
  auto names = [](kwStringRefList* list) {
    std::vector<std::string> out;
    for (int i = 0; list != nullptr && i < list->getCount(); ++i) out.push_back((*list)[i].c_str());
    std::sort(out.begin(), out.end());
    kwObjectRelease(list);
    return out;
  };
  kwFolder folder("host:/levels");
  EXPECT_EQ(names(folder.getFileList(false, "*.kwz")), (std::vector<std::string>{"a.kwz", "b.kwz"}));
  // With recursion the names are relative to the listed folder, while the pattern is matched
  // against the last part: "sub/d.kwz" fits "*.kwz".
  EXPECT_EQ(names(folder.getFileList(true, "*.kwz")),
            (std::vector<std::string>{"a.kwz", "b.kwz", "sub/d.kwz", "sub/deeper/e.kwz"}));
  // The question mark stands for exactly one character, so "c.txt" fits.
  EXPECT_EQ(names(folder.getFileList(false, "?.txt")), (std::vector<std::string>{"c.txt"}));
  EXPECT_EQ(names(folder.getDirectoryList(true, "*")), (std::vector<std::string>{"sub", "sub/deeper"}));
  EXPECT_TRUE(names(kwFolder("host:/nowhere").getFileList(false, "*")).empty());
}

TEST_F(DarwinDeviceTest, ManyQueuedReadsFinishThroughTheTransferThread) {
  std::string text(100000, '\0');
  // The letters repeat every 26 bytes and the reads start 2500 bytes apart. As 2500 is 96 * 26 +
  // 4, neighbouring pieces begin four letters apart, and a swap between them would show.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  put("bundle/data/many.bin", text);
  kwFileDescriptor* file = nullptr;
  ASSERT_EQ(status(context->open("host:/data/many.bin", kFileFlagRead, &file, true)), kFileStatusDone);
  // All buffers are allocated before the first read is queued, because the queued reads keep
  // pointers into them and the strings must not move. The last read covers bytes 97500 to 98499,
  // still inside the file.
  std::vector<std::string> pieces(40, std::string(1000, '\0'));
  std::vector<kwFileWorkItem*> items;
  for (size_t i = 0; i < pieces.size(); ++i) {
    items.push_back(context->read(file, pieces[i].data(), 1000, i * 2500, false));
  }
  // Waits for the whole batch before looking at a buffer; the transfers may still be writing until
  // then.
  for (kwFileWorkItem* item : items) EXPECT_EQ(context->waitForWorkItem(item), 0);
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(items[i]->getStatus(), kFileStatusDone);
    EXPECT_EQ(pieces[i], text.substr(i * 2500, 1000));
    items[i]->release();
  }
  EXPECT_EQ(status(context->close(file, true)), kFileStatusDone);
  file->release();
}

TEST_F(DarwinDeviceTest, PathTextsComeFromTheWritePathPoolAndGoBack) {
  kwOsxStorageDevice* device = hostDevice();
  ASSERT_NE(device, nullptr);
  kwHeapMemoryPool* pool = device->_writePathPool;
  ASSERT_TRUE(pool->isActive());
  // The block count before any operation. Creating, writing, reading, looking up, listing and
  // removing follow, and the count must be the same again at the end.
  const size_t blocks = pool->_blocksAllocated;
  put("bundle/data/a.txt", "bundle a");
  put("bundle/levels/sub/deeper/e.kwz", "");
  {
    kwFile file;
    ASSERT_EQ(file.open("host:/data/new/Saved.bin", kwFile::kModeWrite), 0);
    EXPECT_EQ(file.write("saved", 5), 5u);
    EXPECT_EQ(file.close(), 0);
  }
  EXPECT_EQ(readAll("host:/data/new/Saved.bin"), "saved");
  EXPECT_TRUE(kwFileExists("host:/data/a.txt"));
  EXPECT_FALSE(kwFileExists("host:/data/none.txt"));
  // The listing goes down through sub/deeper, so names for nested levels are taken from the pool
  // as well.
  kwStringRefList* names = kwFolder("host:/levels").getFileList(true, "*.kwz");
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->getCount(), 1);
  kwObjectRelease(names);
  EXPECT_EQ(status(context->remove("host:/data/new/Saved.bin", true)), kFileStatusDone);
  EXPECT_EQ(pool->_blocksAllocated, blocks);
}

TEST_F(DarwinDeviceTest, AWritePathPoolThatCannotHoldTheNamesFailsTheOperationWithStatus7) {
  put("bundle/data/a.txt", "bundle a");
  // Twelve nested folders, level0 to level11, with one file at the bottom, so a recursive listing
  // has to build names for many levels.
  std::string deep = "bundle/levels";
  for (int i = 0; i < 12; ++i) deep += "/level" + std::to_string(i);
  put(deep + "/x.kwz", "");
  // Room for the short names of one operation, not for the names of a
  // longer path (within the path limit) or for every level of a deep
  // listing.
  const std::string longName = "host:/data/" + std::string(120, 'n') + ".txt";
  replaceWritePathPool(300);
  if (::testing::Test::HasFatalFailure()) return;
  // A short path still works with the small pool, so the failures below come from the length of
  // the names and not from the pool as such.
  EXPECT_EQ(readAll("host:/data/a.txt"), "bundle a");
  kwFileDescriptor* file = nullptr;
  EXPECT_EQ(status(context->open(longName.c_str(), kFileFlagWrite, &file, true)), kFileStatusOutOfMemory);
  EXPECT_EQ(status(context->exists(longName.c_str(), true)), kFileStatusOutOfMemory);
  kwObjectRelease(file);
  // Nothing was written under a cut name.
  EXPECT_TRUE(fs::is_empty(root + "/tmp"));
  kwStringRefList list;
  EXPECT_EQ(status(context->getFileList("host:/levels", "*.kwz", true, 1, &list, true)), kFileStatusOutOfMemory);
  // A listing that runs out of room leaves the caller's list empty, not partly filled.
  EXPECT_EQ(list.getCount(), 0);
  // The operations that failed half-way must also have returned their blocks.
  EXPECT_EQ(hostDevice()->_writePathPool->_blocksAllocated, 0u);
  // The same listing with the pool of its size finds the file.
  replaceWritePathPool(kwOsxStorageDevice::kWritePathPoolBytes);
  EXPECT_EQ(status(context->getFileList("host:/levels", "*.kwz", true, 1, &list, true)), kFileStatusDone);
  ASSERT_EQ(list.getCount(), 1);
  // The result is relative to the listed folder, so "bundle/levels/" is cut from the front:
  // level0/level1/ and so on down to level11/x.kwz.
  EXPECT_EQ(std::string(list[0].c_str()), deep.substr(std::strlen("bundle/levels/")) + "/x.kwz");
}

TEST_F(DarwinDeviceTest, TheTransferThreadIsAThreadOfTheDeviceAlone) {
  // Taken before the device exists, so a thread object made for its transfer thread would change
  // the count.
  const int engineThreads = kwThread::getThreadCount();
  auto* device = static_cast<kwOsxStorageDevice*>(kwOsxStorageDevice::instantiate(nullptr));
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(device->hasTransferThread());
  // The order is initialize, activate, insert into the context. The transfer thread starts only
  // with activation, which the checks before and after show.
  ASSERT_EQ(device->initialize((root + "/bundle").c_str(), "own"), 0);
  ASSERT_EQ(device->activate(), 0);
  EXPECT_TRUE(device->hasTransferThread());
  // No engine thread object was made for it.
  EXPECT_EQ(kwThread::getThreadCount(), engineThreads);
  EXPECT_EQ(context->insertStorageDevice(device), 0);
  put("bundle/data/t.txt", "through the own device");
  EXPECT_EQ(readAll("own:/data/t.txt"), "through the own device");
  // The context has to let go of the device before it is released, or it would still list a device
  // that is gone.
  EXPECT_EQ(context->detachStorageDevice(device), 0);
  // Release joins the thread before the queue and signal go.
  device->release();
}

TEST_F(DarwinDeviceTest, ThreadsShareTheWritePathPoolUnderTheContextsLock) {
  kwOsxStorageDevice* device = hostDevice();
  ASSERT_NE(device, nullptr);
  const size_t blocks = device->_writePathPool->_blocksAllocated;
  // Paths are interned by every submitting thread.
  strings.pool()->setLockMode(true);
  put("bundle/data/shared.txt", "shared");
  std::vector<std::thread> threads;
  // One counter per thread. Each thread writes only its own element, so the counters need no lock,
  // and they are read after the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        // Thread and file number are part of the path, so the threads share the device and its
        // pool but never a file. The loop makes and removes 80 files in all.
        const std::string path = "host:/data/t" + std::to_string(t) + "/f" + std::to_string(i) + ".bin";
        kwFile file;
        // The conditions short-circuit, so a failed open skips the write and close and counts
        // once.
        if (file.open(path.c_str(), kwFile::kModeWrite) != 0 || file.write("x", 1) != 1 || file.close() != 0) ++failures[t];
        if (!kwFileExists(path.c_str()) || !kwFileExists("host:/data/shared.txt")) ++failures[t];
        kwFileWorkItem* item = context->remove(path.c_str(), true);
        if (item == nullptr || item->getStatus() != kFileStatusDone) ++failures[t];
        kwObjectRelease(item);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  // Compared only after the joins, when no operation can still hold a block.
  EXPECT_EQ(device->_writePathPool->_blocksAllocated, blocks);
}

// Checks the mapping directly, without a device. Several errors share one status: 4 covers a
// missing file, a plain file in place of a folder and a name that is too long, which is why the
// earlier tests see "not found" in such cases. An unusable descriptor (6), lack of memory (7) and
// a full medium (8) stay apart.
TEST(DarwinStatus, ErrnoTable) {
  const struct {
    int error;
    int status;
  } cases[] = {
      {ENOENT, 4}, {ENOTDIR, 4}, {EISDIR, 4}, {EINVAL, 4}, {ENAMETOOLONG, 4}, {EBADF, 6}, {EFAULT, 6},
      {ENOMEM, 7}, {EEXIST, 13}, {EMFILE, 5},  {ENOSPC, 8}, {ENOSYS, 15},      {EACCES, 18}, {EIO, 18},
  };
  for (const auto& c : cases) EXPECT_EQ(kwStatusFromErrno(c.error), c.status) << c.error;
}


TEST_F(DarwinDeviceTest, ReadsInQuickSuccessionAndAfterAnIdlePauseDeliverTheirBytes) {
  // Back-to-back reads meet a transfer thread that is still polling for
  // work and a waiter that polls for the end; after a pause both sleep and
  // are woken instead.
  std::string bytes(1u << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131u) >> 3);
  put("bundle/data/large.bin", bytes);
  kwFile file;
  ASSERT_EQ(file.open("host:/data/large.bin", kwFile::kModeRead), 0);
  // A quarter of the 1 MiB file, so each round makes four reads in a row.
  const size_t piece = 256u << 10;
  std::vector<char> buffer(piece);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(file.seek(0, 0), 0);
    for (size_t at = 0; at < bytes.size(); at += piece) {
      ASSERT_EQ(file.read(buffer.data(), piece), piece);
      EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + at, piece), 0) << round << " " << at;
    }
    // The pause lets the polling run out, so the first read of the next round has to wake the
    // transfer thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A read past the end stops there, on either path.
  ASSERT_EQ(file.seek(static_cast<int64_t>(bytes.size() - 100), 0), 0);
  EXPECT_EQ(file.read(buffer.data(), piece), 100u);
  EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + bytes.size() - 100, 100), 0);
  EXPECT_EQ(file.close(), 0);
}

TEST_F(DarwinDeviceTest, AReadAfterAWriteSeesItsBytesWhicheverThreadTransfers) {
  // A transfer queued by a non-blocking pass runs on the transfer thread; a
  // blocking pass that follows may do its own transfers on the pumping
  // thread, and must see the queued ones' bytes first. The device buffer
  // holds the first round's read: a later write of those bytes outdates it.
  put("bundle/data/order.bin", std::string(8192, 'a'));
  kwFileDescriptor* file = nullptr;
  ASSERT_EQ(status(context->open("host:/data/order.bin", kFileFlagRead | kFileFlagWrite, &file, true)),
            kFileStatusDone);
  for (int round = 0; round < 20; ++round) {
    // Each round writes another letter, from 'b' to 'u', so bytes left over from the round before
    // cannot pass for the new ones.
    const std::string text(4096, static_cast<char>('b' + round % 20));
    // The write is only queued here, so `text` has to live until the item is final; the wait
    // further down sees to that before the round ends.
    kwFileWorkItem* write = context->write(file, text.data(), 4096, 2048, false);
    context->pumpDevices();  // a non-blocking pass hands the write to the transfer thread
    std::string back(4096, '\0');
    // Covers the same range as the queued write, bytes 2048 to 6143, and blocks. It must not
    // overtake the write or be answered from an outdated buffer.
    kwFileWorkItem* read = context->read(file, back.data(), 4096, 2048, true);
    // Checked after both calls, because an ASSERT in between would leave the function while the
    // write still uses `text`.
    ASSERT_NE(write, nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(context->waitForWorkItem(write), 0);
    EXPECT_EQ(write->getStatus(), kFileStatusDone);
    EXPECT_EQ(read->getStatus(), kFileStatusDone);
    EXPECT_EQ(read->getBytesProcessed(), 4096u);
    EXPECT_EQ(back, text) << round;
    write->release();
    read->release();
  }
  EXPECT_EQ(status(context->close(file, true)), kFileStatusDone);
  file->release();
  // Only the middle 4096 bytes were rewritten, and the last round wrote 'u'. The 2048 bytes on
  // either side still hold the 'a' copied from the bundle when the file was opened for writing.
  std::string expected = std::string(2048, 'a') + std::string(4096, static_cast<char>('b' + 19)) + std::string(2048, 'a');
  EXPECT_EQ(get("tmp/data/order.bin"), expected);
}

TEST_F(DarwinDeviceTest, APassThatMustNotWaitReadsCachedBytesAtOnceAndKeepsTheOrder) {
  // The file was just written, so the page cache holds it: reads end within
  // the pass itself, one past the end with the bytes up to it. A write queued
  // before them goes to the transfer thread, and the reads behind it follow
  // it there, seeing its bytes.
  std::string text(20000, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  put("bundle/data/cached.bin", text);
  kwOsxStorageDevice* device = hostDevice();
  ASSERT_NE(device, nullptr);
  kwFileDescriptor* file = nullptr;
  ASSERT_EQ(status(context->open("host:/data/cached.bin", kFileFlagRead | kFileFlagWrite, &file, true)),
            kFileStatusDone);
  // Runs one update of this device alone, under the context's master lock, since the call goes
  // past the context that would otherwise take it.
  auto pass = [&] {
    context->_masterLock->wait(true);
    device->updateWithoutWaiting();
    context->_masterLock->release();
  };
  struct Case {
    uint64_t offset;
    uint32_t size;
    uint32_t expected;
  };
  // A short read, a longer one from the middle, and one that asks for 500 bytes at 19900 of 20000
  // and so gets 100.
  const Case cases[] = {{0, 100, 100}, {5000, 12000, 12000}, {19900, 500, 100}};
  for (const Case& c : cases) {
    std::string back(c.size, '\0');
    kwFileWorkItem* read = context->read(file, back.data(), c.size, c.offset, false);
    ASSERT_NE(read, nullptr);
    pass();
    // One pass must be enough: there is no wait and no second pass before the status is checked.
    EXPECT_EQ(read->getStatus(), kFileStatusDone) << c.offset;
    EXPECT_EQ(read->getBytesProcessed(), c.expected) << c.offset;
    EXPECT_EQ(back.substr(0, c.expected), text.substr(c.offset, c.expected)) << c.offset;
    read->release();
  }
  const std::string written(3000, 'W');
  // Covers bytes 1000 to 3999, inside the 0 to 4999 that the read behind it asks for.
  kwFileWorkItem* write = context->write(file, written.data(), 3000, 1000, false);
  std::string back(5000, '\0');
  kwFileWorkItem* read = context->read(file, back.data(), 5000, 0, false);
  ASSERT_NE(write, nullptr);
  ASSERT_NE(read, nullptr);
  while (!read->isFinal()) pass();
  // The loop waited only for the read. That the write is done as well follows from the order: the
  // read may not finish before the write queued ahead of it.
  EXPECT_EQ(write->getStatus(), kFileStatusDone);
  EXPECT_EQ(read->getStatus(), kFileStatusDone);
  // 1000 old bytes, 3000 new ones, then 1000 old ones from offset 4000.
  EXPECT_EQ(back, text.substr(0, 1000) + written + text.substr(4000, 1000));
  write->release();
  read->release();
  EXPECT_EQ(status(context->close(file, true)), kFileStatusDone);
  file->release();
}

}  // namespace
}  // namespace Core
