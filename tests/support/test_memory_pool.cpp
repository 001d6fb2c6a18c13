#include "tests/support/test_memory_pool.h"

#include "core/runtime/text/string_pool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Core {

namespace {

// Header in front of each block: the requested size and the offset back to
// the malloc'd start. The header is padded to the block's alignment.
struct BlockHeader {
  size_t size;
  size_t offset;  // bytes from the malloc'd start to the user block
};

constexpr size_t kHeaderAlignment = 16;

BlockHeader* headerOf(const void* block) {
  return reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(const_cast<void*>(block)) - sizeof(BlockHeader));
}

}  // namespace

kwTestMemoryPool::kwTestMemoryPool(const char* name) {
  // Named only in a string pool that already runs (see TrackingTestPool).
  if (kwStringPool::getExistingDefaultPool() != nullptr) setName(name);
  activate();
}

kwTestMemoryPool::~kwTestMemoryPool() {
  if (_active) deactivate();
}

int kwTestMemoryPool::activate() {
  if (kwMemoryPool::activate() != 0) return 1;
  _active = true;
  return 0;
}

int kwTestMemoryPool::deactivate() {
  if (!_active) return 1;
  const int r = kwMemoryPool::deactivate();
  _active = false;
  return r;
}

size_t kwTestMemoryPool::getAllocationSize(const void* block) const { return block ? headerOf(block)->size : 0; }

bool kwTestMemoryPool::contains(const void*) const { return false; }

void* kwTestMemoryPool::allocateBlock(size_t size, unsigned alignment) {
  if (_refuseAll) return nullptr;
  size_t align = alignment < kHeaderAlignment ? kHeaderAlignment : alignment;
  // Front room: at least the header, a multiple of the alignment.
  const size_t front = (sizeof(BlockHeader) + align - 1) / align * align;
  auto* raw = static_cast<uint8_t*>(std::malloc(front + size + kwSentinelSize + align));
  if (raw == nullptr) return nullptr;
  uintptr_t user = reinterpret_cast<uintptr_t>(raw) + front;
  user = (user + align - 1) / align * align;
  auto* block = reinterpret_cast<uint8_t*>(user);
  BlockHeader* h = headerOf(block);
  h->size = size;
  h->offset = static_cast<size_t>(block - raw);
  updateStatistics(size, 0, size, 0);
  return block;
}

void* kwTestMemoryPool::reallocateBlock(void* block, size_t size, unsigned alignment) {
  if (block == nullptr) return allocateBlock(size, alignment);
  if (_refuseAll) return nullptr;
  // Always move: callers must not rely on the address staying put.
  void* moved = allocateBlock(size, alignment);
  if (moved == nullptr) return nullptr;
  const size_t old = headerOf(block)->size;
  std::memcpy(moved, block, old < size ? old : size);
  freeBlock(block);
  return moved;
}

int kwTestMemoryPool::freeBlock(void* block) {
  if (block == nullptr) return 1;
  BlockHeader* h = headerOf(block);
  const size_t size = h->size;
  std::free(static_cast<uint8_t*>(block) - h->offset);
  updateStatistics(0, size, 0, size);
  return 0;
}

}  // namespace Core
