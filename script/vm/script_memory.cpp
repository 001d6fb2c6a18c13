/*
 * Allocates 16 bytes more than asked, writes the source pool into them and hands out the address
 * behind, from which the free steps back to find that pool.
 */
#include "script/vm/script_memory.h"

#include <cstdint>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

namespace DotNet {

namespace {

// The hidden tag in front of a block: the pool it goes back to.
struct alignas(16) BlockTag {
  Core::kwMemoryPool* pool;
};
static_assert(sizeof(BlockTag) == 16, "blocks stay 16-byte aligned behind their tag");

}  // namespace

Core::kwMemoryPool* getScriptPool() { return Core::kwGetMemoryPool(Core::kwPoolIdDotNet); }

void* allocateScriptBlock(size_t size) {
  Core::kwMemoryPool* pool = getScriptPool();
  // Keeps the sum below from wrapping: a size above SIZE_MAX - 16 would otherwise turn into a tiny
  // allocation.
  if (pool == nullptr || size > SIZE_MAX - sizeof(BlockTag)) return nullptr;
  void* memory = pool->allocateAligned(size + sizeof(BlockTag), alignof(BlockTag));
  if (memory == nullptr) return nullptr;
  auto* tag = static_cast<BlockTag*>(memory);
  tag->pool = pool;
  return tag + 1;
}

void freeScriptBlock(void* block) {
  if (block == nullptr) return;
  BlockTag* tag = static_cast<BlockTag*>(block) - 1;
  tag->pool->free(tag);
}

}  // namespace DotNet
