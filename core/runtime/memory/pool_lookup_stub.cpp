// Temporary stand-ins until the memory context lands; the context's own
// source replaces this file.
#include "core/runtime/memory/memory_context_link.h"
#include "core/runtime/memory/pool_ids.h"
namespace Core {
kwMemoryPool* kwGetMemoryPool(int) { return nullptr; }
kwMemoryPool* kwGetPoolByIndex(int) { return nullptr; }
bool kwMemoryContextIsActive() { return false; }
bool kwMemoryContextExists() { return false; }
int kwMemoryContextRegisterPool(kwMemoryPool*) { return 0; }
void kwMemoryContextUnregisterPool(kwMemoryPool*) {}
void kwMemoryContextSetAliasesThreadSafe(kwMemoryPool*, bool) {}
kwMemoryPool* kwFindPoolForAddress(const void*) { return nullptr; }
uint32_t kwGetMemoryDebugFlags() { return 0; }
}  // namespace Core
