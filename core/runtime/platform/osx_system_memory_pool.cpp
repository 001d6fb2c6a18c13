/*
 * Forwards the system pool's four heap hooks to the C library, so blocks must come from this same
 * heap to be resized, measured or freed.
 */
#include "core/runtime/platform/osx_system_memory_pool.h"

#include <malloc.h>

#include <cstdlib>

namespace Core {

void* kwOsxSystemMemoryPool::systemAllocate(size_t bytes) { return std::malloc(bytes); }

void* kwOsxSystemMemoryPool::systemReallocate(void* block, size_t bytes) { return std::realloc(block, bytes); }

void kwOsxSystemMemoryPool::systemFree(void* block) { std::free(block); }

size_t kwOsxSystemMemoryPool::systemBlockSize(void* block) const { return malloc_usable_size(block); }

}  // namespace Core
