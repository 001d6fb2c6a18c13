#include "online/sdk/nhMemory/nh_malloc_memory.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {

constexpr uint32_t kBaseAlignment = 16;

// Constant-initialised before any code runs and never destroyed.
pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
nhMallocMemory::Header* g_head = nullptr;
uint32_t g_totalBytes = 0;
uint32_t g_blockCount = 0;

struct Lock {
  Lock() { pthread_mutex_lock(&g_mutex); }
  ~Lock() { pthread_mutex_unlock(&g_mutex); }
};

nhMallocMemory::Header* headerOf(void* user) {
  return reinterpret_cast<nhMallocMemory::Header*>(static_cast<char*>(user) - sizeof(nhMallocMemory::Header));
}

void*& rawWordOf(nhMallocMemory::Header* header) {
  return *reinterpret_cast<void**>(reinterpret_cast<char*>(header) - sizeof(void*));
}

void link(nhMallocMemory::Header* header) {
  Lock lock;
  header->previous = nullptr;
  header->next = g_head;
  if (g_head) g_head->previous = header;
  g_head = header;
  g_totalBytes += header->size;
  ++g_blockCount;
}

// A fresh, unlinked block; null when malloc fails or the alignment is not a
// power of two.
nhMallocMemory::Header* obtain(uint32_t size, uint32_t alignment, bool aligned) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  if (alignment < kBaseAlignment) alignment = kBaseAlignment;
  uint64_t front = sizeof(void*) + sizeof(nhMallocMemory::Header);
  uint64_t total = front + uint64_t(size) + alignment - 1;
  void* raw = std::malloc(static_cast<size_t>(total));
  if (!raw) return nullptr;
  uintptr_t user = reinterpret_cast<uintptr_t>(raw) + front;
  user = (user + alignment - 1) & ~uintptr_t(alignment - 1);
  auto* header = headerOf(reinterpret_cast<void*>(user));
  rawWordOf(header) = raw;
  header->magic = nhMallocMemory::kMagic;
  header->size = size;
  header->aligned = aligned ? 1 : 0;
  header->previous = nullptr;
  header->next = nullptr;
  return header;
}

void* userOf(nhMallocMemory::Header* header) { return reinterpret_cast<char*>(header) + sizeof(*header); }

void release(void* pointer) {
  if (!pointer) return;
  auto* header = headerOf(pointer);
  if (!nhMallocMemory::eraseMemory(header)) return;
  header->magic = 0;
  std::free(rawWordOf(header));
}

void* resize(void* pointer, uint32_t size, uint32_t alignment, bool aligned) {
  if (!pointer) {
    nhMallocMemory::Header* fresh = obtain(size, alignment, aligned);
    if (!fresh) return nullptr;
    link(fresh);
    return userOf(fresh);
  }
  auto* old = headerOf(pointer);
  nhMallocMemory::Header* fresh = obtain(size, alignment, aligned);
  if (!fresh) return nullptr;  // the old block stays valid and tracked
  if (!nhMallocMemory::eraseMemory(old)) {
    std::free(rawWordOf(fresh));
    return nullptr;
  }
  std::memcpy(userOf(fresh), pointer, old->size < size ? old->size : size);
  old->magic = 0;
  std::free(rawWordOf(old));
  link(fresh);
  return userOf(fresh);
}

}  // namespace

void* nhMallocMemory::allocate(uint32_t size) {
  Header* header = obtain(size, kBaseAlignment, false);
  if (!header) return nullptr;
  link(header);
  return userOf(header);
}

void* nhMallocMemory::alignedAllocate(uint32_t size, uint32_t alignment) {
  Header* header = obtain(size, alignment, true);
  if (!header) return nullptr;
  link(header);
  return userOf(header);
}

void nhMallocMemory::deallocate(void* pointer) { release(pointer); }
void nhMallocMemory::alignedDeallocate(void* pointer) { release(pointer); }

void* nhMallocMemory::reallocate(void* pointer, uint32_t size) {
  return resize(pointer, size, kBaseAlignment, false);
}

void* nhMallocMemory::alignedReallocate(void* pointer, uint32_t size, uint32_t alignment) {
  return resize(pointer, size, alignment, true);
}

bool nhMallocMemory::eraseMemory(Header* header) {
  {
    Lock lock;
    if (header->magic == kMagic) {
      if (header->previous) header->previous->next = header->next;
      else g_head = header->next;
      if (header->next) header->next->previous = header->previous;
      g_totalBytes -= header->size;
      --g_blockCount;
      return true;
    }
  }
  NH_LOG_ERROR("mallocmemory", " NH_MEMORY_MAGIC is incorrect.");
  return false;
}

void nhMallocMemory::reportLeaks() {
  char line[100];
  {
    Lock lock;
    if (g_totalBytes == 0) return;
    std::snprintf(line, sizeof(line), "%u Bytes leaked in %u allocation(s)\n", g_totalBytes, g_blockCount);
  }
  std::fputs("********************************************\n", stderr);
  std::fputs("*      NIGHTFEN MEMORY LEAKS DETECTED      *\n", stderr);
  std::fputs("********************************************\n", stderr);
  std::fputs(line, stderr);
  std::fputs("********************************************\n", stderr);
}

uint32_t nhMallocMemory::getTotalBytes() {
  Lock lock;
  return g_totalBytes;
}

uint32_t nhMallocMemory::getBlockCount() {
  Lock lock;
  return g_blockCount;
}
