#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/memory/bidirectional_memory_pool.h"
#include "core/object/registration/class_registration_macros.h"

// A bidirectional pool that keeps all its bookkeeping outside its block, in
// two descriptor lists, so that it can manage memory the processor should
// not write: the pool itself never touches the memory it hands out (the
// guard word and fill patterns are written only when switched on for it).
//
// Free ranges are kept sorted by address and merged with their neighbours;
// allocation records are unordered. A bottom-up allocation keeps its
// alignment gap (range start .. user address); a top-down one keeps the
// slack above its data. Both lists are shared with a partner.
//
// The lists are the reflected descriptor lists (block_memory_descriptor_lists.h),
// made with their plain constructors in the pool bound to the Static id,
// else in the pool given with setDescriptorPool. That pool must be
// registered with the memory context: a list frees itself and grows its
// block through the pool its header names. Paired pools share the two list
// objects by counted references; the last holder's release frees them.

namespace Core {

// A free range; 16 bytes on the host.
struct kwFreeBlockMemoryDescriptor {
  char* address;
  uint32_t size;
};

// An allocation; 24 bytes on the host.
struct kwBlockMemoryDescriptor {
  char* userAddress;
  char* rangeStart;         // user address - alignment gap (bottom-up), or the user address (top-down)
  uint32_t sizeAndDirection;  // [31 top-down | 30..0 bytes from the user address to the range end]
};

constexpr uint32_t kwBlockMemoryTopDownBit = 0x80000000u;
constexpr uint32_t kwBlockMemorySizeMask = 0x7FFFFFFFu;

class kwBlockMemoryDescriptorList;
class kwFreeBlockMemoryDescriptorList;

#define KW_FIELDS_kwBlockMemoryPool(F)                                                \
  F(_freeList, kwObjectRefMetaField, kwRefersTo<kwFreeBlockMemoryDescriptorList>())   \
  F(_allocatedList, kwObjectRefMetaField, kwRefersTo<kwBlockMemoryDescriptorList>())  \
  F(_descriptorCapacity, kwUnsignedIntMetaField, kwDefault(256u))

class kwBlockMemoryPool : public kwBidirectionalMemoryPool {
  KW_CLASS(kwBlockMemoryPool, kwBidirectionalMemoryPool, KW_FIELDS_kwBlockMemoryPool)
 public:
  kwBlockMemoryPool();
  ~kwBlockMemoryPool() override;

  int activate() override;
  int deactivate() override;
  unsigned getMinimumAlignment() const override { return kwPoolMinimumAlignment; }
  size_t getAllocationSize(const void* block) const override;
  bool contains(const void* address) const override;
  void* allocateBlock(size_t size, unsigned alignment) override;
  // 1 (and nothing changes) for an address the pool did not hand out.
  int freeBlock(void* block) override;
  int walk(kwMemoryWalkCallback callback, void* user) override;
  int pairWith(kwMemoryPool* other) override;

  // The pool the descriptor lists are made in while no pool is bound to the
  // Static id.
  void setDescriptorPool(kwMemoryPool* pool) { _descriptorPool = pool; }

  // Registered fields after the bidirectional fields.
  kwFreeBlockMemoryDescriptorList* _freeList = nullptr;  // counted; sorted by address
  kwBlockMemoryDescriptorList* _allocatedList = nullptr;  // counted; unordered
  unsigned _descriptorCapacity = 256;

 private:
  kwBlockMemoryPool* partner() const;
  kwMemoryPool* descriptorPool() const;
  void shareLists(kwBlockMemoryPool* from);
  void releaseLists();
  // Index of the record of this pool's direction that holds the address, or -1.
  int findRecord(const void* address) const;
  // Puts [start, start + size) back into the sorted free list, merging with
  // its neighbours; the caller has reserved room for one more range.
  void insertFreeRange(char* start, uint32_t size);

  kwMemoryPool* _descriptorPool = nullptr;
  // The pool this one was last paired with. A deactivated side drops its
  // link while the other side keeps its own; whichever goes first clears
  // the other's pointers to it, so that no link outlives its pool.
  kwBlockMemoryPool* _pairedWith = nullptr;
};

}  // namespace Core
