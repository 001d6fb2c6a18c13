#pragma once

#include <cstddef>

// Memory of objects built outside their meta objects.

namespace Core {

class kwMemoryPool;

// Allocates from the given pool, or from the Bootstrap pool (id 0) when none
// is given; used to build objects before the object system is active.
void* kwAllocateObjectMemory(size_t size, kwMemoryPool* pool);
void* kwAllocateBootstrap(size_t size);
// Frees a block to the pool whose memory contains it; null and blocks of no
// pool are ignored.
void kwFreeObjectMemory(void* block);

// The pool bound to a pool name in the calling thread's frames, searched
// from the top frame down ("Default" names id 7 even without an entry);
// null for an unknown or empty name or without a memory context (callers
// then take the object's own pool or the Default pool).
kwMemoryPool* kwFindMemoryPoolByName(const char* name);

}  // namespace Core
