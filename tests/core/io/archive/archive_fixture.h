#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/io/archive/archive.h"
#include "core/io/archive/archive_block_tasks.h"
#include "core/io/archive/archive_builder.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_path.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/threads/job_queue.h"
#include "tests/core/io/storage_fixture.h"
#include "tests/support/test_memory_context.h"

// Archives on the recording medium: archive files are byte vectors of the
// fake "host:" device (2048-byte read alignment, so block reads go through
// the physical device's aligned windows), mounted through the file context.
// The memory context runs: the archive's tables and the block buffers come
// from its pools.

namespace Core {

// Bytes that compress: runs of words from a small vocabulary.
inline std::vector<uint8_t> kwCompressibleBytes(size_t size, uint32_t seed) {
  static const char* const words[] = {"stone ", "kiln ", "ember ", "glaze ", "ash ", "clay ", "fire ", "\n"};
  std::mt19937 random(seed);
  std::vector<uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    const char* word = words[random() % 8];
    for (const char* p = word; *p != '\0' && out.size() < size; ++p) out.push_back(static_cast<uint8_t>(*p));
  }
  return out;
}

// Bytes that do not compress.
inline std::vector<uint8_t> kwRandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

class ArchiveTest : public StorageTest {
 protected:
  void SetUp() override {
    kwtest::ensureMemoryContext();
    if (kwGetMemoryPool(kwPoolIdDefault) == nullptr) {
      ASSERT_EQ(kwMemoryContext::get()->createDefaultFramePools(), 0);
    }
    StorageTest::SetUp();
    kwArchive::setMaxConcurrentReads(3);
    ASSERT_EQ(kwArchive::initializeBlockManager(), 0);
    kwArchiveGetStatistics() = kwArchiveStatistics();
  }
  void TearDown() override {
    for (kwArchive* archive : archives) {
      archive->unmount();
      archive->release();
    }
    archives.clear();
    StorageTest::TearDown();
    kwArchive::shutdownBlockManager();
    if (jobQueue) {
      jqStop();
      jqShutdown();
    }
  }

  // Starts the job queue: mask 1 runs jobs only on this thread, 3 adds a
  // worker thread.
  void startJobQueue(int processorMask) {
    jqSettings settings;
    settings.processorMask = processorMask;
    ASSERT_EQ(jqInit(&settings), 0);
    jqStart(&settings);
    jobQueue = true;
  }

  std::string nativeOf(const char* path) {
    kwFilePath* object = context->takePath(path);
    std::string native = object->getNativePath();
    object->release();
    return native;
  }
  void putFile(const char* path, const std::vector<uint8_t>& bytes) { kwRecordingDevice::files()[nativeOf(path)] = bytes; }

  // Mounts bytes placed at `path`; null when mounting failed.
  kwArchive* mountBytes(const std::vector<uint8_t>& bytes, const char* path = "host:/data/game.kwa",
                        const char* name = "Game", bool names = true) {
    putFile(path, bytes);
    kwArchive* archive = kwArchive::create();
    archive->_loadNameTable = names;
    if (archive->mount(path, name) != 0) {
      archive->release();
      return nullptr;
    }
    archives.push_back(archive);
    return archive;
  }

  // A blocking read of [offset, offset + size) of a file; the status and
  // the bytes delivered.
  struct ReadResult {
    uint8_t openStatus = 0;
    uint8_t status = 0;
    uint32_t bytes = 0;
    uint64_t fileSize = 0;  // as the open learnt it
    std::vector<uint8_t> data;
  };
  ReadResult readFile(const char* path, uint64_t offset, uint32_t size) {
    ReadResult r;
    kwFileDescriptor* file = nullptr;
    kwFileWorkItem* open = context->open(path, kFileFlagRead, &file, true);
    r.openStatus = open != nullptr ? open->getStatus() : 0;
    kwObjectRelease(open);
    if (r.openStatus != kFileStatusDone) {
      kwObjectRelease(file);
      return r;
    }
    r.fileSize = file->_size;
    r.data.assign(size, 0xEE);
    kwFileWorkItem* read = context->read(file, r.data.data(), size, offset, true);
    r.status = read->getStatus();
    r.bytes = read->getBytesProcessed();
    read->release();
    kwObjectRelease(context->close(file, true));
    file->release();
    return r;
  }
  ReadResult readWhole(const char* path, uint32_t size) { return readFile(path, 0, size); }

  std::vector<kwArchive*> archives;
  bool jobQueue = false;
};

}  // namespace Core
