#pragma once

#include <cstddef>

#include "core/runtime/memory/memory_pool.h"

// A tiny memory pool kind for tests: every block comes from malloc with a
// header in front that records its size. It keeps the base's statistics, so
// tests can check that code gives back what it took (_blocksAllocated).
//
//   [ header: requested size, padded to the block's alignment | user bytes | room for the guard word ]

namespace Core {

class kwTestMemoryPool : public kwMemoryPool {
 public:
  // Activated at once; `name` appears in leak reports.
  explicit kwTestMemoryPool(const char* name = "Test");
  ~kwTestMemoryPool() override;

  int activate() override;
  int deactivate() override;
  bool isRangeBased() const override { return false; }
  size_t getAllocationSize(const void* block) const override;
  bool contains(const void* address) const override;
  void* allocateBlock(size_t size, unsigned alignment) override;
  void* reallocateBlock(void* block, size_t size, unsigned alignment) override;
  int freeBlock(void* block) override;

  size_t liveBlocks() const { return _blocksAllocated; }
  size_t liveBytes() const { return _userAllocated; }

  // When set, every allocation fails (to test the callers' failure paths).
  bool _refuseAll = false;
};

}  // namespace Core
