#pragma once

#include <cstdint>

#include "core/runtime/memory/address_set.h"
#include "core/runtime/memory/memory_pool.h"

// The System pool kind: one system-heap block per allocation, with a header
// in front of the user's bytes.
//
// Layout of one system block:
//   [padding][tag word][size word][user bytes][guard word when sentinels]
//   tag word:  [31..10 offset from system block start to user block |
//               9 over-aligned | 8..0 pool index]
//   size word: the requested size (32 bits)
// The header lies directly before the user block, which is aligned to at
// least kwPoolMinimumAlignment; the system heap returns blocks aligned to at
// least that, so without over-alignment there is no padding and the offset is
// the header size. When the padding is 4 bytes or more, the system block's
// first word also carries the offset in its bits 10-31, so that the user
// block is always system block + (first word >> 10).
//
// Telling own blocks: the pool keeps the set of user blocks it handed out.
// `contains` and `free` consult that set and never read memory in front of an
// address they were not given by this pool, so a foreign address is never
// passed to the system's free and an address search never faults.
//
// Abstract: the platform class supplies the four system-heap primitives.

namespace Core {

constexpr unsigned kwSystemPoolHeaderSize = 2 * sizeof(uint32_t);
constexpr uint32_t kwSystemPoolTagIndexMask = 0x1FFu;     // bits 0-8
constexpr uint32_t kwSystemPoolTagOverAligned = 1u << 9;  // bit 9
constexpr uint32_t kwSystemPoolTagOffsetShift = 10;       // bits 10-31
// Pool indices that fit the tag's 9 bits.
constexpr unsigned kwSystemPoolIndexLimit = 1u << 9;
// The largest alignment whose offset still fits the tag's 22 offset bits.
constexpr unsigned kwSystemPoolMaxAlignment = 1u << 21;

class kwSystemMemoryPool : public kwMemoryPool {
 public:
  ~kwSystemMemoryPool() override;

  int activate() override;
  int deactivate() override;
  bool isRangeBased() const override { return false; }
  unsigned getMinimumAlignment() const override { return kwPoolMinimumAlignment; }
  unsigned getPoolIndexLimit() const override { return kwSystemPoolIndexLimit; }
  size_t getAllocationSize(const void* block) const override;
  bool contains(const void* address) const override;
  void* allocateBlock(size_t size, unsigned alignment) override;
  void* reallocateBlock(void* block, size_t size, unsigned alignment) override;
  int freeBlock(void* block) override;

  // The header words of a block of this pool (no check).
  static uint32_t readTagWord(const void* block);
  static uint32_t readSizeWord(const void* block);

 protected:
  // The system heap.
  virtual void* systemAllocate(size_t bytes) = 0;
  virtual void* systemReallocate(void* block, size_t bytes) = 0;
  virtual void systemFree(void* block) = 0;
  virtual size_t systemBlockSize(void* block) const = 0;

 private:
  size_t systemBytesFor(size_t size, unsigned alignment) const;
  // Writes the header into a fresh system block and returns the user block.
  void* buildBlock(void* systemBlock, size_t size, unsigned alignment) const;
  static void* systemBlockOf(const void* block);

  kwAddressSet _blocks;  // user blocks handed out and not yet freed
};

}  // namespace Core
