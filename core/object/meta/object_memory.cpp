#include "core/object/meta/object_memory.h"

#include "core/runtime/memory/memory_context_link.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

void* kwAllocateObjectMemory(size_t size, kwMemoryPool* pool) {
  if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdBootstrap);
  return pool != nullptr ? pool->allocate(size) : nullptr;
}

void* kwAllocateBootstrap(size_t size) { return kwAllocateObjectMemory(size, nullptr); }

void kwFreeObjectMemory(void* block) {
  if (block == nullptr) return;
  kwMemoryPool* pool = kwFindPoolForAddress(block);
  if (pool != nullptr) pool->free(block);
}

}  // namespace Core

namespace Core {
kwMemoryPool* kwFindMemoryPoolByName(const char*) { return nullptr; }
}  // namespace Core
