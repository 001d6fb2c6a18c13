#include "online/sdk/nhMemory/nh_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// The hooks may be read from any SDK thread (HTTP and lookup workers
// allocate), so they are atomics; they change only at start and stop.
std::atomic<nhAllocateFunction> g_allocate{nullptr};
std::atomic<nhDeallocateFunction> g_deallocate{nullptr};
std::atomic<nhReallocateFunction> g_reallocate{nullptr};
std::atomic<nhAlignedAllocateFunction> g_alignedAllocate{nullptr};
std::atomic<nhAlignedDeallocateFunction> g_alignedDeallocate{nullptr};
std::atomic<nhAlignedReallocateFunction> g_alignedReallocate{nullptr};

[[noreturn]] void outOfMemory() {
  // A missing block is never papered over: the process stops here.
  std::abort();
}

}  // namespace

void nhMemory::setAllocateFunction(nhAllocateFunction f) { g_allocate.store(f); }
void nhMemory::setDeallocateFunction(nhDeallocateFunction f) { g_deallocate.store(f); }
void nhMemory::setReallocateFunction(nhReallocateFunction f) { g_reallocate.store(f); }
void nhMemory::setAlignedAllocateFunction(nhAlignedAllocateFunction f) { g_alignedAllocate.store(f); }
void nhMemory::setAlignedDeallocateFunction(nhAlignedDeallocateFunction f) { g_alignedDeallocate.store(f); }
void nhMemory::setAlignedReallocateFunction(nhAlignedReallocateFunction f) { g_alignedReallocate.store(f); }

nhAllocateFunction nhMemory::getAllocateFunction() { return g_allocate.load(); }
nhDeallocateFunction nhMemory::getDeallocateFunction() { return g_deallocate.load(); }
nhReallocateFunction nhMemory::getReallocateFunction() { return g_reallocate.load(); }
nhAlignedAllocateFunction nhMemory::getAlignedAllocateFunction() { return g_alignedAllocate.load(); }
nhAlignedDeallocateFunction nhMemory::getAlignedDeallocateFunction() { return g_alignedDeallocate.load(); }
nhAlignedReallocateFunction nhMemory::getAlignedReallocateFunction() { return g_alignedReallocate.load(); }

void* nhMemory::allocate(uint64_t size) {
  nhAllocateFunction f = g_allocate.load();
  if (!f || size > UINT32_MAX) return nullptr;
  void* p = f(static_cast<uint32_t>(size));
  if (!p) outOfMemory();
  return p;
}

void nhMemory::deallocate(void* pointer) {
  nhDeallocateFunction f = g_deallocate.load();
  if (f) f(pointer);
}

void* nhMemory::reallocate(void* pointer, uint64_t size) {
  nhReallocateFunction f = g_reallocate.load();
  if (!f || size > UINT32_MAX) return nullptr;
  void* p = f(pointer, static_cast<uint32_t>(size));
  if (!p) outOfMemory();
  return p;
}

void* nhMemory::allocateZeroed(uint64_t count, uint64_t size) {
  if (size != 0 && count > UINT32_MAX / size) return nullptr;
  uint64_t total = count * size;
  void* p = allocate(total);
  if (p) std::memset(p, 0, static_cast<size_t>(total));
  return p;
}

void nhMemory::clearAllFunctions() {
  g_allocate.store(nullptr);
  g_deallocate.store(nullptr);
  g_reallocate.store(nullptr);
  g_alignedAllocate.store(nullptr);
  g_alignedDeallocate.store(nullptr);
  g_alignedReallocate.store(nullptr);
}

char* nhStrdup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(nhMemory::allocate(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void* nhCallocate(uint64_t count, uint64_t size) { return nhMemory::allocateZeroed(count, size); }
