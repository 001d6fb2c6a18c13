#pragma once

#include "core/runtime/memory/system_memory_pool.h"

// The platform System pool: the system heap is malloc, realloc, free and the
// usable size that malloc reports for a block.

namespace Core {

class kwOsxSystemMemoryPool final : public kwSystemMemoryPool {
 public:
  kwOsxSystemMemoryPool() = default;

 protected:
  void* systemAllocate(size_t bytes) override;
  void* systemReallocate(void* block, size_t bytes) override;
  void systemFree(void* block) override;
  size_t systemBlockSize(void* block) const override;
};

}  // namespace Core
