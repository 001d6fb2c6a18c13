/*
 * Gives every allocation its own system-heap block and places a tag word and a size word directly
 * before the user's bytes. The set _blocks decides whether an address belongs to the pool, and the
 * checked operations consult it before they read a header. systemBytesFor and buildBlock must
 * agree on the layout, because the first reserves the room that the second fills. The header leads
 * back to the system block, whose size feeds the statistics.
 */
#include "core/runtime/memory/system_memory_pool.h"

#include "core/runtime/memory/memory_bits.h"

#include <cstring>

#include "core/runtime/text/report.h"

namespace Core {

// The platform class is already destroyed at this point, so nothing reached from here may call the
// system-heap primitives.
kwSystemMemoryPool::~kwSystemMemoryPool() {
  if (_active) deactivate();
}

int kwSystemMemoryPool::activate() {
  if (kwMemoryPool::activate() != 0) return 1;
  // The tag keeps 9 bits of pool index: a larger index would tag blocks with
  // another pool's index.
  if (_poolIndex >= static_cast<int>(kwSystemPoolIndexLimit)) {
    kwReportError("System pool %s: pool index %d does not fit the block tag (limit %u).", getReportName(), _poolIndex,
                  kwSystemPoolIndexLimit);
    undoActivation();
    return 1;
  }
  _active = true;
  return 0;
}

int kwSystemMemoryPool::deactivate() {
  if (!_active) return 0;
  const int result = kwMemoryPool::deactivate();
  _active = false;
  return result;
}

uint32_t kwSystemMemoryPool::readTagWord(const void* block) {
  return kwLoadWord32(static_cast<const uint8_t*>(block) - kwSystemPoolHeaderSize);
}

uint32_t kwSystemMemoryPool::readSizeWord(const void* block) {
  return kwLoadWord32(static_cast<const uint8_t*>(block) - sizeof(uint32_t));
}

// Valid only for an address that buildBlock returned, as the offset comes from the word 8 bytes
// before it.
void* kwSystemMemoryPool::systemBlockOf(const void* block) {
  const uint32_t offset = readTagWord(block) >> kwSystemPoolTagOffsetShift;
  return const_cast<uint8_t*>(static_cast<const uint8_t*>(block) - offset);
}

size_t kwSystemMemoryPool::systemBytesFor(size_t size, unsigned alignment) const {
  size_t bytes = size + kwSystemPoolHeaderSize + (_useSentinels ? kwSentinelSize : 0);
  // Reserves the worst case for the shift to an aligned address: 100 bytes aligned to 64 without
  // sentinels need 100 + 8 + 63 = 171.
  if (alignment > getMinimumAlignment()) bytes += alignment - 1;
  return bytes;
}

void* kwSystemMemoryPool::buildBlock(void* systemBlock, size_t size, unsigned alignment) const {
  const unsigned minimum = getMinimumAlignment();
  const bool overAligned = alignment > minimum;
  const auto start = reinterpret_cast<uintptr_t>(systemBlock);
  // The header size is added before rounding, so the header fits in front. With start 0x1010 and
  // alignment 64, 0x1018 rounds up to 0x1040: the offset is 48 and the tag lies at 0x1038.
  const uintptr_t user = kwAlignUp(start + kwSystemPoolHeaderSize, overAligned ? alignment : minimum);
  const auto offset = static_cast<uint32_t>(user - start);
  auto* block = reinterpret_cast<uint8_t*>(user);
  uint32_t tag = (static_cast<uint32_t>(_poolIndex) & kwSystemPoolTagIndexMask) | (offset << kwSystemPoolTagOffsetShift);
  if (overAligned) tag |= kwSystemPoolTagOverAligned;
  kwStoreWord32(block - kwSystemPoolHeaderSize, tag);
  kwStoreWord32(block - sizeof(uint32_t), static_cast<uint32_t>(size));
  // The subtraction gives the padding, 40 bytes in that example. With no padding the tag is itself
  // the first word and already holds the offset; writing here would only be possible over the
  // header.
  if (offset - kwSystemPoolHeaderSize >= sizeof(uint32_t)) {
    const uint32_t first = kwLoadWord32(systemBlock);
    kwStoreWord32(systemBlock, (first & ((1u << kwSystemPoolTagOffsetShift) - 1)) | (offset << kwSystemPoolTagOffsetShift));
  }
  return block;
}

void* kwSystemMemoryPool::allocateBlock(size_t size, unsigned alignment) {
  // The size word holds 32 bits and the offset 22.
  if (size > UINT32_MAX || alignment > kwSystemPoolMaxAlignment) return nullptr;
  void* systemBlock = systemAllocate(systemBytesFor(size, alignment));
  if (systemBlock == nullptr) return nullptr;
  void* block = buildBlock(systemBlock, size, alignment);
  // A block missing from the set could not be freed later, so a failed insert gives the memory
  // back and leaves the statistics alone.
  if (!_blocks.insert(block)) {
    systemFree(systemBlock);
    return nullptr;
  }
  updateStatistics(size, 0, systemBlockSize(systemBlock), 0);
  return block;
}

void* kwSystemMemoryPool::reallocateBlock(void* block, size_t size, unsigned alignment) {
  if (block == nullptr) return allocateBlock(size, alignment);
  if (!_blocks.contains(block)) {
    kwReportError("System pool %s: reallocation of %p, which the pool does not hold.", getReportName(), block);
    return nullptr;
  }
  if (size > UINT32_MAX || alignment > kwSystemPoolMaxAlignment) return nullptr;
  // Everything needed from the old block is read now, since its header and system block may be
  // gone after the move.
  const uint32_t oldTag = readTagWord(block);
  const size_t oldSize = readSizeWord(block);
  void* oldSystemBlock = systemBlockOf(block);
  const size_t oldTotal = systemBlockSize(oldSystemBlock);
  const size_t bytes = systemBytesFor(size, alignment);

  void* newBlock = nullptr;
  void* newSystemBlock = nullptr;
  if ((oldTag & kwSystemPoolTagOverAligned) != 0 || alignment > getMinimumAlignment()) {
    // Over-aligned blocks move: realloc would keep the offset of the old
    // system block, which need not give the alignment again.
    newSystemBlock = systemAllocate(bytes);
    // Nothing has changed yet, so the old block stays valid and in the set.
    if (newSystemBlock == nullptr) return nullptr;
    newBlock = buildBlock(newSystemBlock, size, alignment);
    std::memcpy(newBlock, block, size < oldSize ? size : oldSize);
    systemFree(oldSystemBlock);
  } else {
    // Neither block has padding here, so the user bytes start 8 bytes in both before and after;
    // the contents kept by the reallocation are already in place and only the header is rewritten.
    newSystemBlock = systemReallocate(oldSystemBlock, bytes);
    if (newSystemBlock == nullptr) return nullptr;
    newBlock = buildBlock(newSystemBlock, size, alignment);
  }
  // Erasing first keeps the set's count, so the insert never needs to grow.
  _blocks.erase(block);
  _blocks.insert(newBlock);
  updateStatistics(size, oldSize, systemBlockSize(newSystemBlock), oldTotal);
  return newBlock;
}

int kwSystemMemoryPool::freeBlock(void* block) {
  // The erase is also the ownership test: an address not in the set fails before any header is
  // read, and so does a second free while the address has not been handed out again.
  if (!_blocks.erase(block)) {
    kwReportError("System pool %s: free of %p, which the pool does not hold.", getReportName(), block);
    return 1;
  }
  // Both sizes are fetched before systemFree, after which neither the header nor the system block
  // may be touched.
  const size_t oldSize = readSizeWord(block);
  void* systemBlock = systemBlockOf(block);
  const size_t oldTotal = systemBlockSize(systemBlock);
  systemFree(systemBlock);
  updateStatistics(0, oldSize, 0, oldTotal);
  return 0;
}

// The set is asked first because the size word exists only in front of the pool's own blocks. The
// result is the requested size, without header, padding or guard.
size_t kwSystemMemoryPool::getAllocationSize(const void* block) const {
  return _blocks.contains(block) ? readSizeWord(block) : 0;
}

// The set holds user block starts, so an address inside a block is not found.
bool kwSystemMemoryPool::contains(const void* address) const { return _blocks.contains(address); }

}  // namespace Core
