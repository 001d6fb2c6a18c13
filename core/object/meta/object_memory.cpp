/*
 * Routes raw block requests to memory pools. Allocation uses the caller's pool or a fixed
 * fallback, while freeing looks the pool up by the block's address, so callers need not remember
 * where a block came from.
 */
#include "core/object/meta/object_memory.h"

#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_context_link.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

void* kwAllocateObjectMemory(size_t size, kwMemoryPool* pool) {
  if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdBootstrap);
  // Null when no pool was found, so callers must check the result.
  return pool != nullptr ? pool->allocate(size) : nullptr;
}

void* kwAllocateBootstrap(size_t size) { return kwAllocateObjectMemory(size, nullptr); }

void kwFreeObjectMemory(void* block) {
  if (block == nullptr) return;
  kwMemoryPool* pool = kwFindPoolForAddress(block);
  if (pool != nullptr) pool->free(block);
}

kwMemoryPool* kwFindMemoryPoolByName(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  kwMemoryContext* context = kwMemoryContext::get();
  return context != nullptr ? context->getMemoryPoolByName(name, -1) : nullptr;
}

}  // namespace Core
