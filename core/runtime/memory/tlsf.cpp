#include "core/runtime/memory/tlsf.h"

#include "core/runtime/memory/memory_bits.h"

#include <cstdio>
#include <cstring>

namespace Core {

namespace {

// The helpers of the allocate and free paths are folded into them: each
// operation is then one call with no inner calls.
#define KW_TLSF_HOT KW_POOL_INTERNAL inline __attribute__((always_inline))

constexpr size_t kFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;
constexpr size_t kFlagBits = kFreeBit | kPrevFreeBit;
// Offset from a block header to its data: the previous-physical word and the
// size word.
constexpr size_t kDataOffset = offsetof(kwTlsfBlock, size) + sizeof(size_t);

static_assert(kDataOffset == kwTlsfBlockOverhead + sizeof(kwTlsfBlock*));
static_assert(kFlagBits == 3, "tlsf_block_size masks the two flag bits");
static_assert(offsetof(kwTlsfBlock, size) + sizeof(size_t) == kDataOffset, "the size word sits right before the data");
static_assert(sizeof(kwTlsfControl) % kwTlsfAlignSize == 0);

KW_POOL_INTERNAL int findFirstSet(uint32_t word) { return __builtin_ctz(word); }
KW_POOL_INTERNAL int findLastSet(size_t word) { return static_cast<int>(sizeof(size_t) * 8 - 1) - __builtin_clzl(word); }

KW_POOL_INTERNAL char* alignPointer(char* p, size_t align) {
  return reinterpret_cast<char*>(kwAlignUp(reinterpret_cast<uintptr_t>(p), align));
}

// --- Block helpers ---------------------------------------------------------

KW_POOL_INTERNAL size_t blockSize(const kwTlsfBlock* b) { return b->size & ~kFlagBits; }
KW_POOL_INTERNAL void setBlockSize(kwTlsfBlock* b, size_t size) { b->size = size | (b->size & kFlagBits); }
KW_POOL_INTERNAL bool isFree(const kwTlsfBlock* b) { return (b->size & kFreeBit) != 0; }
KW_POOL_INTERNAL void setFree(kwTlsfBlock* b) { b->size |= kFreeBit; }
KW_POOL_INTERNAL void setUsed(kwTlsfBlock* b) { b->size &= ~kFreeBit; }
KW_POOL_INTERNAL bool isPrevFree(const kwTlsfBlock* b) { return (b->size & kPrevFreeBit) != 0; }
KW_POOL_INTERNAL void setPrevFree(kwTlsfBlock* b) { b->size |= kPrevFreeBit; }
KW_POOL_INTERNAL void setPrevUsed(kwTlsfBlock* b) { b->size &= ~kPrevFreeBit; }

KW_POOL_INTERNAL kwTlsfBlock* blockFromPointer(const void* p) {
  return reinterpret_cast<kwTlsfBlock*>(const_cast<char*>(static_cast<const char*>(p)) - kDataOffset);
}
KW_POOL_INTERNAL char* blockToPointer(const kwTlsfBlock* b) { return const_cast<char*>(reinterpret_cast<const char*>(b)) + kDataOffset; }
KW_POOL_INTERNAL kwTlsfBlock* offsetToBlock(const void* p, size_t offset) {
  return reinterpret_cast<kwTlsfBlock*>(const_cast<char*>(static_cast<const char*>(p)) + offset);
}
// The next physical block: its header starts one word before this block's
// data ends (the previous-physical word overlaps our last word).
KW_TLSF_HOT kwTlsfBlock* blockNext(const kwTlsfBlock* b) { return offsetToBlock(blockToPointer(b), blockSize(b) - kwTlsfBlockOverhead); }
KW_TLSF_HOT kwTlsfBlock* linkNext(kwTlsfBlock* b) {
  kwTlsfBlock* next = blockNext(b);
  next->prevPhysical = b;
  return next;
}
KW_TLSF_HOT void markAsFree(kwTlsfBlock* b) {
  kwTlsfBlock* next = linkNext(b);
  setPrevFree(next);
  setFree(b);
}
KW_TLSF_HOT void markAsUsed(kwTlsfBlock* b) {
  setPrevUsed(blockNext(b));
  setUsed(b);
}

KW_POOL_INTERNAL kwTlsfBlock* closingBlock(const kwTlsfControl* c) { return c->nullBlock.prevPhysical; }
KW_POOL_INTERNAL kwTlsfBlock* nullBlock(kwTlsfControl* c) { return &c->nullBlock; }

// --- Mapping ---------------------------------------------------------------

KW_TLSF_HOT void mappingInsert(size_t size, int* fl, int* sl) {
  if (size < kwTlsfSmallBlockSize) {
    *fl = 0;
    *sl = static_cast<int>(size / (kwTlsfSmallBlockSize / kwTlsfSlIndexCount));
  } else {
    const int f = findLastSet(size);
    *sl = static_cast<int>((size >> (f - kwTlsfSlIndexCountLog2)) ^ kwTlsfSlIndexCount);
    *fl = f - static_cast<int>(kwTlsfFlIndexShift - 1);
  }
}

// Rounds the size up to the next list boundary, so that every block of the
// list found is large enough.
KW_TLSF_HOT void mappingSearch(size_t size, int* fl, int* sl) {
  if (size >= kwTlsfSlIndexCount) size += (size_t(1) << (findLastSet(size) - kwTlsfSlIndexCountLog2)) - 1;
  mappingInsert(size, fl, sl);
}

KW_TLSF_HOT kwTlsfBlock* searchSuitableBlock(kwTlsfControl* c, int* fli, int* sli) {
  int fl = *fli;
  uint32_t slMap = c->slBitmap[fl] & (~0u << *sli);
  if (slMap == 0) {
    const uint32_t flMap = fl + 1 < 32 ? c->flBitmap & (~0u << (fl + 1)) : 0;
    if (flMap == 0) return nullptr;
    fl = findFirstSet(flMap);
    *fli = fl;
    slMap = c->slBitmap[fl];
  }
  const int sl = findFirstSet(slMap);
  *sli = sl;
  return c->blocks[fl][sl];
}

KW_TLSF_HOT void removeFreeBlock(kwTlsfControl* c, kwTlsfBlock* b, int fl, int sl) {
  kwTlsfBlock* prev = b->prevFree;
  kwTlsfBlock* next = b->nextFree;
  next->prevFree = prev;
  prev->nextFree = next;
  if (c->blocks[fl][sl] == b) {
    c->blocks[fl][sl] = next;
    if (next == nullBlock(c)) {
      c->slBitmap[fl] &= ~(1u << sl);
      if (c->slBitmap[fl] == 0) c->flBitmap &= ~(1u << fl);
    }
  }
}

KW_TLSF_HOT void insertFreeBlock(kwTlsfControl* c, kwTlsfBlock* b, int fl, int sl) {
  kwTlsfBlock* current = c->blocks[fl][sl];
  b->nextFree = current;
  b->prevFree = nullBlock(c);
  current->prevFree = b;
  c->blocks[fl][sl] = b;
  c->flBitmap |= 1u << fl;
  c->slBitmap[fl] |= 1u << sl;
}

KW_TLSF_HOT void blockRemove(kwTlsfControl* c, kwTlsfBlock* b) {
  int fl, sl;
  mappingInsert(blockSize(b), &fl, &sl);
  removeFreeBlock(c, b, fl, sl);
}

KW_TLSF_HOT void blockInsert(kwTlsfControl* c, kwTlsfBlock* b) {
  int fl, sl;
  mappingInsert(blockSize(b), &fl, &sl);
  insertFreeBlock(c, b, fl, sl);
}

// --- Split and merge -------------------------------------------------------

KW_TLSF_HOT bool blockCanSplit(const kwTlsfBlock* b, size_t size) { return blockSize(b) >= sizeof(kwTlsfBlock) + size; }

// Splits b after `size` data bytes; the remainder's flags are left to the
// caller (it knows whether b stays free).
KW_TLSF_HOT kwTlsfBlock* blockSplit(kwTlsfBlock* b, size_t size) {
  kwTlsfBlock* remaining = offsetToBlock(blockToPointer(b), size - kwTlsfBlockOverhead);
  const size_t remainSize = blockSize(b) - (size + kwTlsfBlockOverhead);
  remaining->size = remainSize;
  setBlockSize(b, size);
  markAsFree(remaining);
  return remaining;
}

KW_TLSF_HOT kwTlsfBlock* blockAbsorb(kwTlsfBlock* prev, kwTlsfBlock* b) {
  prev->size += blockSize(b) + kwTlsfBlockOverhead;
  linkNext(prev);
  return prev;
}

KW_TLSF_HOT kwTlsfBlock* blockMergePrev(kwTlsfControl* c, kwTlsfBlock* b) {
  if (isPrevFree(b)) {
    kwTlsfBlock* prev = b->prevPhysical;
    blockRemove(c, prev);
    b = blockAbsorb(prev, b);
  }
  return b;
}

KW_TLSF_HOT kwTlsfBlock* blockMergeNext(kwTlsfControl* c, kwTlsfBlock* b) {
  kwTlsfBlock* next = blockNext(b);
  if (isFree(next)) {
    blockRemove(c, next);
    b = blockAbsorb(b, next);
  }
  return b;
}

// b is free and out of the lists: give back what lies beyond `size`.
KW_TLSF_HOT void blockTrimFree(kwTlsfControl* c, kwTlsfBlock* b, size_t size) {
  if (blockCanSplit(b, size)) {
    kwTlsfBlock* remaining = blockSplit(b, size);
    linkNext(b);
    setPrevFree(remaining);
    blockInsert(c, remaining);
  }
}

// b is used: give back what lies beyond `size`, merged with a free successor.
KW_POOL_INTERNAL void blockTrimUsed(kwTlsfControl* c, kwTlsfBlock* b, size_t size) {
  if (blockCanSplit(b, size)) {
    kwTlsfBlock* remaining = blockSplit(b, size);
    setPrevUsed(remaining);
    remaining = blockMergeNext(c, remaining);
    blockInsert(c, remaining);
  }
}

// b is free and out of the lists: split off the leading `size` bytes as a free
// block and return the rest.
KW_POOL_INTERNAL kwTlsfBlock* blockTrimFreeLeading(kwTlsfControl* c, kwTlsfBlock* b, size_t size) {
  kwTlsfBlock* remaining = b;
  if (blockCanSplit(b, size)) {
    remaining = blockSplit(b, size - kwTlsfBlockOverhead);
    setPrevFree(remaining);
    linkNext(b);
    blockInsert(c, b);
  }
  return remaining;
}

KW_TLSF_HOT kwTlsfBlock* blockLocateFree(kwTlsfControl* c, size_t size) {
  if (size == 0) return nullptr;
  int fl = 0, sl = 0;
  mappingSearch(size, &fl, &sl);
  // A size just below the largest block can round up past the last level.
  if (fl >= static_cast<int>(kwTlsfFlIndexCount)) return nullptr;
  kwTlsfBlock* b = searchSuitableBlock(c, &fl, &sl);
  if (b == nullptr || b == nullBlock(c)) return nullptr;
  removeFreeBlock(c, b, fl, sl);
  return b;
}

KW_TLSF_HOT void* blockPrepareUsed(kwTlsfControl* c, kwTlsfBlock* b, size_t size) {
  if (b == nullptr) return nullptr;
  blockTrimFree(c, b, size);
  markAsUsed(b);
  return blockToPointer(b);
}

// Request size rounded up to a word and raised to the smallest block; 0 for
// 0 and for sizes the allocator cannot hold.
KW_TLSF_HOT size_t adjustRequestSize(size_t size, size_t align) {
  if (size == 0 || size >= kwTlsfMaximumBlock) return 0;
  const size_t aligned = kwAlignUp(size, align);
  if (aligned >= kwTlsfMaximumBlock) return 0;
  return aligned < kwTlsfMinimumBlock ? kwTlsfMinimumBlock : aligned;
}

KW_POOL_INTERNAL void defaultWalker(void* pointer, size_t size, int used, void*) {
  std::printf("\t%p %s size: %zx (%p)\n", pointer, used ? "used" : "free", size,
              static_cast<void*>(blockFromPointer(pointer)));
}

}  // namespace

KW_POOL_INTERNAL kwTlsfBlock* tlsf_first_block(const kwTlsfControl* control) {
  return offsetToBlock(control, sizeof(kwTlsfControl) - kwTlsfBlockOverhead);
}

KW_POOL_INTERNAL kwTlsfControl* tlsf_create(void* memory, size_t bytes) {
  char* start = static_cast<char*>(memory);
  if (start != nullptr) {
    char* aligned = alignPointer(start, kwTlsfAlignSize);
    const size_t skip = static_cast<size_t>(aligned - start);
    bytes = bytes > skip ? bytes - skip : 0;
    start = aligned;
  }
  const size_t usable = bytes > kwTlsfOverhead ? kwAlignDown(bytes - kwTlsfOverhead, kwTlsfAlignSize) : 0;
  if (usable < kwTlsfMinimumBlock || usable > kwTlsfMaximumBlock) {
    std::printf("tlsf_create: Pool size must be between %zu and %zu bytes.\n", kwTlsfMinimumPoolBytes,
                kwTlsfMaximumPoolBytes);
    return nullptr;
  }
  if (start == nullptr) return nullptr;

  auto* c = reinterpret_cast<kwTlsfControl*>(start);
  c->nullBlock.nextFree = nullBlock(c);
  c->nullBlock.prevFree = nullBlock(c);
  c->nullBlock.size = 0;
  c->flBitmap = 0;
  for (unsigned i = 0; i < kwTlsfFlIndexCount; ++i) {
    c->slBitmap[i] = 0;
    for (unsigned j = 0; j < kwTlsfSlIndexCount; ++j) c->blocks[i][j] = nullBlock(c);
  }

  // One free block of the usable size, then the zero-size used sentinel.
  kwTlsfBlock* block = tlsf_first_block(c);
  block->size = usable;
  setFree(block);
  setPrevUsed(block);
  blockInsert(c, block);
  kwTlsfBlock* sentinel = linkNext(block);
  sentinel->size = 0;
  setUsed(sentinel);
  setPrevFree(sentinel);
  c->nullBlock.prevPhysical = sentinel;
  return c;
}

KW_POOL_INTERNAL void tlsf_destroy(kwTlsfControl*) {}

KW_POOL_INTERNAL size_t tlsf_pool_bytes(const kwTlsfControl* control) {
  return static_cast<size_t>(blockToPointer(closingBlock(control)) - reinterpret_cast<const char*>(control));
}

KW_POOL_INTERNAL int tlsf_extend(kwTlsfControl* control, size_t bytes) {
  if (control == nullptr || bytes <= kwTlsfOverhead) return 1;
  const size_t usable = kwAlignDown(bytes - kwTlsfOverhead, kwTlsfAlignSize);
  if (usable >= kwTlsfMaximumBlock) return 1;
  char* oldEnd = blockToPointer(closingBlock(control));
  char* newEnd = reinterpret_cast<char*>(control) + kwTlsfOverhead + usable;
  // The old sentinel's header becomes the new free block's: its data runs
  // from the old end to the new sentinel's size word.
  if (newEnd < oldEnd + kwTlsfMinimumBlock + kwTlsfBlockOverhead) return 1;
  kwTlsfBlock* block = closingBlock(control);
  kwTlsfBlock* sentinel = reinterpret_cast<kwTlsfBlock*>(newEnd - kDataOffset);
  sentinel->size = 0;
  block->size = (static_cast<size_t>(newEnd - oldEnd) - kwTlsfBlockOverhead) | (block->size & kPrevFreeBit);
  markAsFree(block);
  setUsed(sentinel);
  control->nullBlock.prevPhysical = sentinel;
  block = blockMergePrev(control, block);
  blockInsert(control, block);
  return 0;
}

KW_POOL_INTERNAL size_t tlsfOverhead() { return kwTlsfOverhead; }


KW_POOL_INTERNAL void* tlsf_memalign(kwTlsfControl* control, size_t alignment, size_t size) {
  const size_t adjust = adjustRequestSize(size, kwTlsfAlignSize);
  if (adjust == 0) return nullptr;
  // Word alignment: every block's data is aligned already.
  if (alignment <= kwTlsfAlignSize) return blockPrepareUsed(control, blockLocateFree(control, adjust), adjust);
  // Room for the data plus a leading gap that can become a free block.
  const size_t withGap = adjustRequestSize(adjust + alignment + kwTlsfGapMinimum, alignment);
  kwTlsfBlock* block = blockLocateFree(control, withGap);
  if (block != nullptr) {
    char* ptr = blockToPointer(block);
    char* aligned = alignPointer(ptr, alignment);
    size_t gap = static_cast<size_t>(aligned - ptr);
    if (gap != 0 && gap < kwTlsfGapMinimum) {
      const size_t remain = kwTlsfGapMinimum - gap;
      const size_t offset = remain > alignment ? remain : alignment;
      aligned = alignPointer(aligned + offset, alignment);
      gap = static_cast<size_t>(aligned - ptr);
    }
    if (gap != 0) block = blockTrimFreeLeading(control, block, gap);
  }
  return blockPrepareUsed(control, block, adjust);
}

KW_POOL_INTERNAL void tlsf_free(kwTlsfControl* control, void* pointer) {
  if (pointer == nullptr) return;
  kwTlsfBlock* block = blockFromPointer(pointer);
  markAsFree(block);
  block = blockMergePrev(control, block);
  block = blockMergeNext(control, block);
  blockInsert(control, block);
}

KW_POOL_INTERNAL void* tlsf_realloc(kwTlsfControl* control, void* pointer, size_t size) {
  if (pointer != nullptr && size == 0) {
    tlsf_free(control, pointer);
    return nullptr;
  }
  if (pointer == nullptr) return tlsf_memalign(control, kwTlsfAlignSize, size);

  const size_t adjust = adjustRequestSize(size, kwTlsfAlignSize);
  // Too large for any block: fail and keep the old block.
  if (adjust == 0) return nullptr;
  kwTlsfBlock* block = blockFromPointer(pointer);
  kwTlsfBlock* next = blockNext(block);
  const size_t current = blockSize(block);
  const size_t combined = current + blockSize(next) + kwTlsfBlockOverhead;

  if (adjust > current && (!isFree(next) || adjust > combined)) {
    void* moved = tlsf_memalign(control, kwTlsfAlignSize, size);
    if (moved != nullptr) {
      kwPoolCopy(moved, pointer, current < size ? current : size);
      tlsf_free(control, pointer);
    }
    return moved;
  }
  if (adjust > current) {
    blockMergeNext(control, block);
    markAsUsed(block);
  }
  blockTrimUsed(control, block, adjust);
  return pointer;
}

// Counts one failure for each broken rule. Every block it reaches through a
// link or a size must lie inside the pool (first block .. closing block);
// a link or size leading outside counts as a failure and ends that walk, so
// a damaged heap is never read outside its block.
KW_POOL_INTERNAL int tlsf_check(const kwTlsfControl* control) {
  auto* c = const_cast<kwTlsfControl*>(control);
  int status = 0;
  const kwTlsfBlock* first = tlsf_first_block(c);
  const kwTlsfBlock* closing = closingBlock(c);
  const auto inPool = [&](const kwTlsfBlock* b) { return b >= first && b < closing; };
  const size_t poolBytes =
      static_cast<size_t>(reinterpret_cast<const char*>(closing) - reinterpret_cast<const char*>(first));
  const size_t maxBlocks = poolBytes / (kwTlsfMinimumBlock + kwTlsfBlockOverhead) + 1;

  for (unsigned i = 0; i < kwTlsfFlIndexCount; ++i) {
    for (unsigned j = 0; j < kwTlsfSlIndexCount; ++j) {
      const uint32_t flMap = c->flBitmap & (1u << i);
      const uint32_t slList = c->slBitmap[i];
      const uint32_t slMap = slList & (1u << j);
      const kwTlsfBlock* block = c->blocks[i][j];
      if (flMap == 0 && slMap != 0) --status;
      if (flMap != 0 && slList == 0) --status;
      if (slMap == 0) {
        if (block != nullBlock(c)) --status;
        continue;
      }
      if (block == nullBlock(c)) --status;
      size_t seen = 0;
      while (block != nullBlock(c)) {
        if (!inPool(block) || ++seen > maxBlocks) {
          --status;
          break;
        }
        const size_t size = blockSize(block);
        if (!isFree(block)) --status;
        if (isPrevFree(block)) --status;  // free blocks are always merged
        if (size < kwTlsfMinimumBlock) --status;
        const size_t room = static_cast<size_t>(reinterpret_cast<const char*>(closing) - blockToPointer(block)) +
                            kwTlsfBlockOverhead;
        if (size > room || (size & (kwTlsfAlignSize - 1)) != 0 || size < kwTlsfBlockOverhead) {
          --status;
          break;
        }
        const kwTlsfBlock* next = blockNext(block);
        if (isFree(next)) --status;
        if (!isPrevFree(next)) --status;
        int fli, sli;
        mappingInsert(size, &fli, &sli);
        if (fli != static_cast<int>(i) || sli != static_cast<int>(j)) --status;
        block = block->nextFree;
      }
    }
  }

  // Physical sequence: each block's free flag matches its successor's
  // previous-free flag, and the sizes lead exactly to the closing block.
  const kwTlsfBlock* block = first;
  bool prevFree = false;
  while (block != closing) {
    if (!inPool(block)) {
      --status;
      break;
    }
    if (isPrevFree(block) != prevFree) --status;
    const size_t room = static_cast<size_t>(reinterpret_cast<const char*>(closing) - blockToPointer(block)) +
                        kwTlsfBlockOverhead;
    const size_t size = blockSize(block);
    if (size == 0 || size > room || (size & (kwTlsfAlignSize - 1)) != 0) {
      --status;
      break;
    }
    prevFree = isFree(block);
    block = blockNext(block);
  }
  if (block == closing && (isPrevFree(closing) != prevFree || isFree(closing))) --status;
  return status;
}

KW_POOL_INTERNAL void tlsf_walk_heap(const kwTlsfControl* control, kwTlsfWalker walker, void* user) {
  if (walker == nullptr) walker = &defaultWalker;
  const kwTlsfBlock* first = tlsf_first_block(control);
  const kwTlsfBlock* closing = closingBlock(control);
  const kwTlsfBlock* block = first;
  while (block >= first && block < closing && blockSize(block) >= kwTlsfMinimumBlock &&
         (blockSize(block) & (kwTlsfAlignSize - 1)) == 0) {
    walker(blockToPointer(block), blockSize(block), isFree(block) ? 0 : 1, user);
    block = blockNext(block);
  }
}

}  // namespace Core
