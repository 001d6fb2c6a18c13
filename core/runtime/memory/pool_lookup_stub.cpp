// Temporary stand-ins until the memory context lands; the context's own
// source replaces this file.
//
// The stand-in keeps a small table of the pools handed to
// kwMemoryContextRegisterPool, so that object headers and empty memory blocks
// can name a pool by index before the real pool table exists:
// - kwGetPoolByIndex gives the table entry;
// - kwFindPoolForAddress asks the registered pools' contains();
// - kwGetMemoryPool gives the first registered pool for every id (it stands
//   for the initial pools, as an inactive context would).
// Index 0 is never handed out here (it names the bootstrap pool).
#include <mutex>

#include "core/runtime/memory/memory_context_link.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

namespace {
constexpr int kStubPoolSlots = 64;
kwMemoryPool* gStubPools[kStubPoolSlots] = {};
std::mutex gStubLock;
}  // namespace

kwMemoryPool* kwGetMemoryPool(int) {
  std::lock_guard<std::mutex> guard(gStubLock);
  for (kwMemoryPool* pool : gStubPools) {
    if (pool != nullptr) return pool;
  }
  return nullptr;
}

kwMemoryPool* kwGetPoolByIndex(int index) {
  std::lock_guard<std::mutex> guard(gStubLock);
  return index > 0 && index < kStubPoolSlots ? gStubPools[index] : nullptr;
}

bool kwMemoryContextIsActive() { return false; }
bool kwMemoryContextExists() { return false; }

int kwMemoryContextRegisterPool(kwMemoryPool* pool) {
  std::lock_guard<std::mutex> guard(gStubLock);
  for (int i = 1; i < kStubPoolSlots; ++i) {
    if (gStubPools[i] == nullptr) {
      gStubPools[i] = pool;
      pool->setPoolIndexValue(i);
      return 0;
    }
  }
  return 1;
}

void kwMemoryContextUnregisterPool(kwMemoryPool* pool) {
  std::lock_guard<std::mutex> guard(gStubLock);
  for (kwMemoryPool*& slot : gStubPools) {
    if (slot == pool) slot = nullptr;
  }
}

void kwMemoryContextSetAliasesThreadSafe(kwMemoryPool*, bool) {}

kwMemoryPool* kwFindPoolForAddress(const void* address) {
  if (address == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(gStubLock);
  for (kwMemoryPool* pool : gStubPools) {
    if (pool != nullptr && pool->isActive() && pool->contains(address)) return pool;
  }
  return nullptr;
}

uint32_t kwGetMemoryDebugFlags() { return 0; }

}  // namespace Core
