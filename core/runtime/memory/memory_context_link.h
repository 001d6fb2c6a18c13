#pragma once

#include <cstdint>

// The calls that the pool base makes into the memory context. They work
// before the context exists (no context: nothing to register, no flags).

namespace Core {

class kwMemoryPool;

// True between the context's activateFrames and deactivate.
bool kwMemoryContextIsActive();
// True while a memory context exists (created by createInitialPools).
bool kwMemoryContextExists();
// Registers an activated pool under a fresh pool index; 1 when refused (the
// index would not fit the object header or the pool kind's tag).
int kwMemoryContextRegisterPool(kwMemoryPool* pool);
void kwMemoryContextUnregisterPool(kwMemoryPool* pool);
// Gives every registered alias pool of `actual` the same thread-safety.
void kwMemoryContextSetAliasesThreadSafe(kwMemoryPool* actual, bool on);
// The pool whose memory holds the address, or null.
kwMemoryPool* kwFindPoolForAddress(const void* address);
// Memory start-up value memoryDebugFlags: bit 0 sentinels, bit 1 fill,
// bit 2 initial pools thread-safe.
uint32_t kwGetMemoryDebugFlags();

}  // namespace Core
