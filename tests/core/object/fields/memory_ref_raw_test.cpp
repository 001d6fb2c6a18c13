/*
 * Checks the single 32-bit number that stands for a memory block in raw data, in both directions,
 * against a directory with fixed answers. Services installs itself for the length of the test and
 * passes the Directory off as its only entry. The written helper covers saving; the table of cases
 * covers loading. An index from 0 up names an entry, -1 means no block and no pool, and an empty
 * block with a pool is -2 minus the pool's position.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/object/fields/directory_services.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/value_kinds.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"

using namespace Core;

namespace {

// One memory entry (index 0, 16-aligned) and a pool list of two pools.
struct Directory {
  alignas(16) uint8_t block[24] = {};
  kwMemoryPool* pools[2] = {nullptr, nullptr};
  kwDirectory* handle() { return reinterpret_cast<kwDirectory*>(this); }
};
// Borrows the Directory, so that must be declared first and outlive it; destruction puts the
// earlier services back.
class Services : public kwDirectoryServices {
 public:
  explicit Services(Directory* d) : dir(d) { previous = kwSetDirectoryServices(this); }
  ~Services() override { kwSetDirectoryServices(previous); }
  kwDirEntry* findEntryForObject(kwDirectory*, const void* a) override {
    return a == dir->block ? reinterpret_cast<kwDirEntry*>(dir) : nullptr;
  }
  // Hands out the entry for whatever index it gets, so the case with raw value 5 passes only if
  // the kind checks getEntryCount itself.
  kwDirEntry* getEntry(kwDirectory*, int) override { return reinterpret_cast<kwDirEntry*>(dir); }
  int getEntryCount(kwDirectory*) override { return 1; }
  int getEntryIndex(const kwDirEntry*) override { return 0; }
  void* getEntryRef(const kwDirEntry*) override { return dir->block; }
  int addObjectEntry(kwDirectory*, kwObject*, const char*) override { return -1; }
  int getEntrySize(const kwDirEntry*) override { return 24; }
  kwMetaField* getEntryElementKind(const kwDirEntry*) override { return kwCharMetaField::getGenericMetaFieldSafe(); }
  // Not a power of two on purpose of the load case, which expects the block to end up with 16.
  int getEntryAlignment(kwDirectory*, int) override { return 24; }
  // A null pool would get 0 here, not -1, so the -1 expected for a block without a pool has to
  // come from the kind.
  int getPoolIndex(kwDirectory*, kwMemoryPool* pool) override { return pool == dir->pools[1] ? 1 : 0; }
  kwMemoryPool* getPoolAt(kwDirectory*, int n) override { return n < 2 ? dir->pools[n] : nullptr; }
  Directory* dir;
  kwDirectoryServices* previous;
};

int32_t written(kwMetaField* kind, const kwMemory& block, kwDirectory* d, int swap) {
  uint8_t raw[4];
  EXPECT_EQ(kind->writeRawFieldMem(&block, raw, d, swap), 4);
  int32_t n;
  std::memcpy(&n, raw, 4);
  return n;
}

TEST(MemoryRefRaw, EntryIndexPoolFormAndNoBlock) {
  Directory directory;
  // The pool goes in the second place, so that its position takes part in the number.
  directory.pools[1] = ObjectSystemEnvironment::pool;
  Services services(&directory);
  kwMetaField* kind = kwMemoryRefMetaField::getGenericMetaFieldSafe();

  kwMemory inDirectory;
  inDirectory.setRaw(24, directory.block);
  EXPECT_EQ(written(kind, inDirectory, directory.handle(), 0), 0);
  const kwMemory boundEmpty(ObjectSystemEnvironment::pool, 4);
  EXPECT_EQ(written(kind, boundEmpty, directory.handle(), 0), -3);  // -2 - position 1
  EXPECT_EQ(written(kind, kwMemory(), directory.handle(), 0), -1);  // no pool
  // The bytes of -3, 0xFFFFFFFD, in reverse order.
  EXPECT_EQ(written(kind, boundEmpty, directory.handle(), 1), static_cast<int32_t>(0xFDFFFFFFu));

  // A block that is not in the directory is reported and saved by its pool.
  uint8_t stray[8];
  kwMemory notEntered;
  notEntered.setRaw(8, stray);
  {
    // Lives only in this inner scope, so it covers the report of this one write. With neither a
    // directory nor a pool to name, the result is -1.
    kwReportCapture capture;
    EXPECT_EQ(written(kind, notEntered, nullptr, 0), -1);
  }

  struct Case {
    int32_t raw;
    void* data;
    size_t size;
    size_t alignment;
    kwMemoryPool* pool;
  };
  const Case cases[] = {
      {0, directory.block, 24, 16, nullptr},  // 24 aligns as 16
      {-3, nullptr, 0, 4, ObjectSystemEnvironment::pool},
      {-1, nullptr, 0, 4, nullptr},
      {5, nullptr, 0, 4, nullptr},  // beyond the entries
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    kwMemory block;
    uint8_t raw[4];
    std::memcpy(raw, &c.raw, 4);
    EXPECT_EQ(kind->readRawFieldMem(&block, raw, directory.handle(), 0), 4);
    EXPECT_EQ(block.getData(), c.data);
    EXPECT_EQ(block.getSize(), c.size);
    EXPECT_EQ(block.getAlignment(), c.alignment);
    // The pool is compared only where no block is expected; for the entry case the table's null
    // pool is not checked.
    if (c.data == nullptr) {
      EXPECT_EQ(block.getMemoryPool(), c.pool);
    }
  }
}

}  // namespace
