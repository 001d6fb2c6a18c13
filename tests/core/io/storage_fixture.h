/*
 * Puts a medium held in memory under the file context, so storage tests can see which transfers
 * reach a device. A work item carries each request: open() turns its path into a handle, read()
 * and write() turn the handle back into the stored bytes, and finish() reports the result before
 * the call returns. The store and the records are static, shared by every device and reachable
 * without a device pointer. The fixture installs the factories before it asks for the context and
 * withdraws them after releasing it.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_path.h"
#include "core/io/physical_storage_device.h"
#include "tests/support/test_memory_context.h"
#include "tests/support/test_string_pool.h"
#include "tests/support/test_memory_context.h"

// Shared pieces of the storage tests: a context over a recording fake
// medium, with the base path class (no native prefixes).

namespace Core {

// One transfer the fake medium performed.
struct kwRecordedTransfer {
  int type;            // kFileWorkRead or kFileWorkWrite
  uint64_t offset;
  // The size asked for, not the bytes moved: a read cut short at the end of the file is still
  // recorded in full.
  uint32_t size;
  bool intoDeviceBuffer;
};

// A physical device whose files are byte vectors keyed by native path.
// Every operation finishes at once; reads and writes are recorded.
class kwRecordingDevice : public kwPhysicalStorageDevice {
 public:
  static std::map<std::string, std::vector<uint8_t>>& files() {
    static std::map<std::string, std::vector<uint8_t>> store;
    return store;
  }
  static std::vector<kwRecordedTransfer>& transfers() {
    static std::vector<kwRecordedTransfer> list;
    return list;
  }
  // Media properties given to every new device.
  static int& readAlignment() { static int v = 2048; return v; }
  static int& memoryAlignment() { static int v = 4; return v; }
  static int& transferSize() { static int v = 32768; return v; }
  static int& writeAlignment() { static int v = 1; return v; }

  static kwStorageDevice* instantiate(kwMemoryPool* pool) { return kwNewStorageObject<kwRecordingDevice>(pool); }

  int activate() override {
    // Copied once per activation, so a test changes the static values before the device is
    // activated; later changes do not reach it.
    _readMediaAlignment = readAlignment();
    _writeMediaAlignment = writeAlignment();
    _memoryAlignment = memoryAlignment();
    _optimalTransferSize = transferSize();
    return kwPhysicalStorageDevice::activate();
  }
  int exists(kwFileWorkItem* item) override {
    return item->finish(files().count(item->_path.c_str()) ? kFileStatusDone : kFileStatusNotFound);
  }
  int open(kwFileWorkItem* item) override {
    auto it = files().find(item->_path.c_str());
    if (it == files().end()) {
      // Only an open for writing creates a missing file. A file that exists keeps its bytes, even
      // when opened for writing.
      if ((item->_flags & kFileFlagWrite) == 0) return item->finish(kFileStatusNotFound);
      it = files().emplace(item->_path.c_str(), std::vector<uint8_t>()).first;
    }
    // The handle is the index of the name added here: with two names already listed, the next open
    // gets handle 2. Entries stay after close(), so the indexes of other open files do not shift.
    names().push_back(it->first);
    item->getFile()->_handle = static_cast<intptr_t>(names().size() - 1);
    item->getFile()->_size = it->second.size();
    return item->finish(kFileStatusDone);
  }
  int close(kwFileWorkItem* item) override {
    item->getFile()->_handle = kwFileDescriptor::kNoHandle;
    return item->finish(kFileStatusDone);
  }
  int read(kwFileWorkItem* item) override {
    std::vector<uint8_t>& data = files()[names()[item->getFile()->_handle]];
    transfers().push_back({kFileWorkRead, item->_offset, item->_size, item->_buffer == getDeviceBuffer()});
    // Clamps the read to the stored bytes: with 10 bytes, offset 8 and size 4, end drops from 12
    // to 10 and n is 2. An offset at or past the end gives n = 0, and the item still finishes as
    // done.
    uint64_t end = item->_offset + item->_size;
    if (end > data.size()) end = data.size();
    const uint32_t n = item->_offset < end ? static_cast<uint32_t>(end - item->_offset) : 0;
    if (n > 0) std::memcpy(item->_buffer, data.data() + item->_offset, n);
    item->setBytesProcessed(n);
    return item->finish(kFileStatusDone);
  }
  int write(kwFileWorkItem* item) override {
    std::vector<uint8_t>& data = files()[names()[item->getFile()->_handle]];
    transfers().push_back({kFileWorkWrite, item->_offset, item->_size, item->_buffer == getDeviceBuffer()});
    // Fails after the transfer is recorded but before the file grows, so the attempt shows up
    // while the bytes stay as they were.
    if (failWrites) return item->finish(kFileStatusNoSpace);
    // A write past the end fills the gap with zeros: 2 bytes at offset 6 of a 3-byte file make it
    // 8 bytes long, with bytes 3 to 5 zero.
    if (data.size() < item->_offset + item->_size) data.resize(item->_offset + item->_size);
    std::memcpy(data.data() + item->_offset, item->_buffer, item->_size);
    item->setBytesProcessed(item->_size);
    return item->finish(kFileStatusDone);
  }
  int makeDirectory(kwFileWorkItem* item) override {
    // Records the attempt whatever the result. Only paths a test put in existing() count as known;
    // a directory made here is not added.
    directories().push_back(item->_path.c_str());
    const bool known = std::find(existing().begin(), existing().end(), item->_path.c_str()) != existing().end();
    return item->finish(known ? kFileStatusAlreadyExists : kFileStatusDone);
  }
  int removeDirectory(kwFileWorkItem* item) override { return item->finish(kFileStatusFailed); }
  int getFileList(kwFileWorkItem* item) override { return item->finish(kFileStatusFailed); }
  int remove(kwFileWorkItem* item) override {
    return item->finish(files().erase(item->_path.c_str()) ? kFileStatusDone : kFileStatusNotFound);
  }
  // Nothing is ever pending, since each operation finishes its item before returning.
  int abortWorkItem(kwFileWorkItem*) override { return 0; }
  int waitForWorkItem(kwFileWorkItem*, bool) override { return 0; }
  uint64_t getFreeSpace() const override { return 0; }
  uint64_t getUsedSpace() const override { return 0; }

  static std::vector<std::string>& names() { static std::vector<std::string> v; return v; }
  static std::vector<std::string>& directories() { static std::vector<std::string> v; return v; }
  static std::vector<std::string>& existing() { static std::vector<std::string> v; return v; }
  // Shared by all devices and not reset by SetUp(), so it stays set until a test clears it.
  static inline bool failWrites = false;
};

inline kwFilePath* kwMakeBasePath(kwMemoryPool* pool) { return kwNewStorageObjectIn<kwFilePath>(pool); }

// A context with the base path class and the recording medium for every
// media ("host:" the default). The context's lists and pools need the
// memory context.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Devices keep their work lists and buffers in pools.
    kwtest::ensureMemoryContext();
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    kwFilePath::setFactory(&kwMakeBasePath);
    kwFileContext::setPhysicalDeviceFactory(&kwRecordingDevice::instantiate);
    kwRecordingDevice::files().clear();
    kwRecordingDevice::transfers().clear();
    context = kwFileContext::getInstance();
    // A fatal failure here skips the test body, but TearDown() still runs.
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    kwFileContext::releaseInstance();
    kwFilePath::setFactory(nullptr);
    kwFileContext::setPhysicalDeviceFactory(nullptr);
  }
  // Removes the start-up virtual devices over the default media.
  void removeStartUpVirtualDevices() {
    // EXPECT rather than ASSERT, so the other removals are still tried when one fails.
    EXPECT_EQ(context->removeStorageDevice("app"), 0);
    EXPECT_EQ(context->removeStorageDevice("kilnworks:"), 0);
    EXPECT_EQ(context->removeStorageDevice("cwd"), 0);
  }

  // As a member it is built before SetUp() and destroyed after TearDown(), so the string pool
  // scope spans the whole life of the context.
  kwTestStringPoolScope strings;
  kwFileContext* context = nullptr;
};

}  // namespace Core
