#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/memory/bidirectional_memory_pool.h"
#include "core/runtime/memory/pool_poisoning.h"
#include "core/object/registration/class_registration_macros.h"

// A bidirectional pool that keeps its bookkeeping inside its block: block
// headers and one address-ordered, doubly linked free list.
//
// Layout inside the block (all links are host pointers; header words are
// 32-bit and sit in the high half of a one-word header slot, right before the
// data, so that the data and the free links are word-aligned):
//
//   [control record][block][block]...[block][end marker]
//
//   control record  kwBidirectionalHeap at the (word-aligned) block start
//   block           kwBidirectionalHeapBlock; the header word is
//                   [31..2 size in bytes, header slot included | 1 allocated
//                   top-down | 0 used]; a free block holds next and prev after
//                   the header slot; sizes are whole words, at least
//                   kwBidirectionalHeapMinimumBlock
//   end marker      the last block-sized record of the block: header 3 (used,
//                   top-down, size 0), next = the control's high list head,
//                   prev = the highest free block (or the low sentinel)
//
// The free list runs low sentinel -> free blocks by address -> end marker ->
// high list head. Free blocks are always merged with free neighbours.
//
// A user block moved on for alignment has a gap word in the 32 bits before
// it: the gap in bytes, bit 0 clear (a header has bit 0 set), bit 1 the
// pool's direction. The header word then lies gap + 4 bytes before the data.
//
// Boundary (_furthestBlock): a bottom-up pool's is the end of its highest
// used block (the first block while it has none), a top-down pool's is its
// lowest used block (the end marker while it has none). Paired pools use
// each other's boundary to tell whose an address is.

namespace Core {

struct kwBidirectionalHeapBlock {
  uint32_t reserved;                // low half of the header slot (0)
  uint32_t header;                  // [31..2 size | 1 top-down | 0 used]
  kwBidirectionalHeapBlock* next;   // free blocks only
  kwBidirectionalHeapBlock* prev;   // free blocks only
};

// The control record at the start of the block; eight words.
struct kwBidirectionalHeap {
  kwBidirectionalHeapBlock lowSentinel;  // header 1 (used, size 0); next = first free block; prev null
  kwBidirectionalHeapBlock highHead;     // header 3; next null; prev = the end marker
  kwBidirectionalHeapBlock* firstBlock;  // first physical block (start of walks)
  size_t freeCount;                      // free blocks in the list (the end marker not counted)
};

constexpr uint32_t kwBidirectionalHeapUsedBit = 1;
constexpr uint32_t kwBidirectionalHeapTopDownBit = 2;
constexpr size_t kwBidirectionalHeapHeaderSize = offsetof(kwBidirectionalHeapBlock, next);
constexpr size_t kwBidirectionalHeapGranule = alignof(kwBidirectionalHeapBlock);
constexpr size_t kwBidirectionalHeapMinimumBlock = sizeof(kwBidirectionalHeapBlock);
constexpr size_t kwBidirectionalHeapControlSize = sizeof(kwBidirectionalHeap);
constexpr size_t kwBidirectionalHeapEndMarkerSize = sizeof(kwBidirectionalHeapBlock);
// _initialOverhead of a word-aligned block whose size is a whole number of words.
constexpr size_t kwBidirectionalHeapOverhead = kwBidirectionalHeapControlSize + kwBidirectionalHeapEndMarkerSize;

static_assert(kwBidirectionalHeapHeaderSize == kwPoolWordSize, "header slot is one word");
static_assert(kwBidirectionalHeapControlSize == 8 * kwPoolWordSize, "control record is eight words");

#define KW_FIELDS_kwBidirectionalHeapMemoryPool(F) \
  F(_heap, kwRawRefMetaField)                        \
  F(_initialOverhead, kwSizeTypeMetaField)           \
  F(_furthestBlock, kwRawRefMetaField)

class kwBidirectionalHeapMemoryPool : public kwBidirectionalMemoryPool {
  KW_CLASS(kwBidirectionalHeapMemoryPool, kwBidirectionalMemoryPool, KW_FIELDS_kwBidirectionalHeapMemoryPool)
 public:
  kwBidirectionalHeapMemoryPool();
  ~kwBidirectionalHeapMemoryPool() override;

  int activate() override;
  int deactivate() override;
  unsigned getMinimumAlignment() const override { return static_cast<unsigned>(kwBidirectionalHeapGranule); }
  size_t getAllocationSize(const void* block) const override;
  bool contains(const void* address) const override;
  void* allocateBlock(size_t size, unsigned alignment) override;
  int freeBlock(void* block) override;
  int walk(kwMemoryWalkCallback callback, void* user) override;
  int checkIntegrity() override;
  // Pairs this (unactivated) pool with another bidirectional heap pool: this
  // pool takes the other's block, heap and lock. 1 when the other is of
  // another kind or either pool is already paired.
  int pairWith(kwMemoryPool* other) override;

  // The control record lies in the pool's poisoned bookkeeping
  // (pool_poisoning.h).
  KW_POOL_INTERNAL size_t getFreeBlockCount() const { return _heap != nullptr ? _heap->freeCount : 0; }
  KW_POOL_INTERNAL kwBidirectionalHeapBlock* getEndMarker() const {
    return _heap != nullptr ? _heap->highHead.prev : nullptr;
  }

  // Registered fields after the bidirectional fields.
  kwBidirectionalHeap* _heap = nullptr;    // control record at the block start (shared with the partner)
  size_t _initialOverhead = 0;             // control record + end marker, counted in _totalAllocated while active
  kwBidirectionalHeapBlock* _furthestBlock = nullptr;  // the boundary (see above)

 private:
  kwBidirectionalHeapMemoryPool* partner() const;
  // The block header of a user block and the gap before the data.
  static kwBidirectionalHeapBlock* headerOf(const void* block, size_t* gap);
  kwBidirectionalHeapBlock* takeBottomUp(size_t need, unsigned alignment, size_t* gap);
  kwBidirectionalHeapBlock* takeTopDown(size_t need, unsigned alignment, size_t* gap);
  // The highest used block that is not top-down below `limit`, found by
  // stepping back through the free list; null when there is none.
  kwBidirectionalHeapBlock* highestBottomUpBlockBelow(kwBidirectionalHeapBlock* limit) const;
  bool inBlock(const void* address) const;
};

}  // namespace Core
