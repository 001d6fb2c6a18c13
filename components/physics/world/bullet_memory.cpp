#include "components/physics/world/bullet_memory.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <LinearMath/btAlignedAllocator.h>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/memory/memory_system.h"

namespace {

// Sits just below every block handed to Bullet.
struct BlockHeader {
  Core::kwMemoryPool* pool;  // null: the system heap
  void* raw;                 // what the pool (or malloc) returned
};

long gLiveBlocks = 0;

void* allocateAligned(size_t size, int alignment) {
  size_t align = alignment > 16 ? static_cast<size_t>(alignment) : 16;
  // Only powers of two are honoured; anything else is taken as 16.
  if ((align & (align - 1)) != 0) align = 16;
  const size_t total = size + align + sizeof(BlockHeader);
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(kPoolIdPyrewellPersistent);
  void* raw = pool != nullptr ? pool->allocate(total) : nullptr;
  // Bullet does not check its allocations: a block the pool cannot give
  // (at its budget; the pool counts and reports the failure) comes from
  // the system heap instead of leaving Bullet a null.
  if (raw == nullptr) {
    pool = nullptr;
    raw = std::malloc(total);
  }
  if (raw == nullptr) return nullptr;
  uintptr_t at = reinterpret_cast<uintptr_t>(raw) + sizeof(BlockHeader);
  at = (at + align - 1) & ~(static_cast<uintptr_t>(align) - 1);
  auto* header = reinterpret_cast<BlockHeader*>(at) - 1;
  header->pool = pool;
  header->raw = raw;
  ++gLiveBlocks;
  return reinterpret_cast<void*>(at);
}

void freeAligned(void* block) {
  if (block == nullptr) return;
  const BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  Core::kwMemoryPool* pool = header->pool;
  void* raw = header->raw;
  --gLiveBlocks;
  if (pool != nullptr) {
    pool->free(raw);
  } else {
    std::free(raw);
  }
}

void* allocatePlain(size_t size) { return allocateAligned(size, 16); }

}  // namespace

void installBulletAllocator() {
  static std::once_flag once;
  std::call_once(once, [] {
    btAlignedAllocSetCustom(&allocatePlain, &freeAligned);
    btAlignedAllocSetCustomAligned(&allocateAligned, &freeAligned);
  });
}

long getBulletLiveBlockCount() { return gLiveBlocks; }
