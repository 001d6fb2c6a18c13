#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/memory/pool_poisoning.h"

// Two-level segregated-fit allocator over one caller-supplied block.
//
// Allocation and free take constant time: a request size maps to a first
// level (the highest set bit) and a second level (the next five bits); two
// bitmaps with find-first-set find a non-empty free list, no list is walked.
// This file knows nothing of pools: kwHeapMemoryPool adds the size record,
// statistics and the common pool features on top.
//
// Host parameters. The engine's 32-bit build used 4-byte words; here a word is
// a host word (8 bytes), and every overhead, minimum and limit is computed
// from the constants below:
//
//   alignment of sizes and addresses   kwTlsfAlignSize (one word)
//   second-level lists per level       32
//   largest first level                30: blocks up to 2^30 bytes
//   first-level shift                  log2(32) + log2(word): sizes below
//                                      kwTlsfSmallBlockSize are "small"
//   block header overhead              one word (the size word)
//   smallest block                     three words (kwTlsfMinimumBlock)
//   control structure                  kwTlsfControl below
//   pool overhead                      two words: the first block's size word
//                                      and the closing sentinel block
//
// Block layout (inside the managed block):
//
//   [prev physical block*][size word | bit 1 prev free | bit 0 free][data...]
//
// The previous-physical pointer is valid only while the previous block is
// free; it overlaps that block's last word, so a used block's data runs up to
// the next header's size word. A free block keeps its list links in its first
// two data words. The first block's header starts one word before the end of
// the control structure (its previous-physical word overlaps the control's
// last word, which is never read through the block); a zero-size used block
// closes the pool.
//
// Under AddressSanitizer the heap pool keeps every byte of the managed block
// poisoned but the data of live blocks; the functions here read and write
// headers and free links in that memory and are not instrumented.

namespace Core {

struct kwTlsfBlock {
  kwTlsfBlock* prevPhysical;  // valid only while the previous block is free
  size_t size;                // [.. size in bytes | 1 previous free | 0 free]
  kwTlsfBlock* nextFree;      // free blocks only
  kwTlsfBlock* prevFree;      // free blocks only
};

constexpr unsigned kwTlsfAlignSizeLog2 = sizeof(void*) == 8 ? 3 : 2;
constexpr size_t kwTlsfAlignSize = size_t(1) << kwTlsfAlignSizeLog2;
constexpr unsigned kwTlsfSlIndexCountLog2 = 5;
constexpr unsigned kwTlsfSlIndexCount = 1u << kwTlsfSlIndexCountLog2;
constexpr unsigned kwTlsfFlIndexMax = 30;
constexpr unsigned kwTlsfFlIndexShift = kwTlsfSlIndexCountLog2 + kwTlsfAlignSizeLog2;
constexpr unsigned kwTlsfFlIndexCount = kwTlsfFlIndexMax - kwTlsfFlIndexShift + 1;
constexpr size_t kwTlsfSmallBlockSize = size_t(1) << kwTlsfFlIndexShift;

// Bytes a used block costs beyond its data: the size word.
constexpr size_t kwTlsfBlockOverhead = sizeof(size_t);
// A block's size counts its data bytes; a free block's data holds its two
// list links and the next header's previous-physical word: three words.
constexpr size_t kwTlsfMinimumBlock = sizeof(kwTlsfBlock) - sizeof(kwTlsfBlock*);
constexpr size_t kwTlsfMaximumBlock = size_t(1) << kwTlsfFlIndexMax;
// A leading gap split off for alignment must be a whole free block.
constexpr size_t kwTlsfGapMinimum = sizeof(kwTlsfBlock);

// The control structure at the start of the managed block.
struct kwTlsfControl {
  // Empty lists point here. Its prevPhysical word is not part of any list: it
  // holds the closing sentinel block, so that the check and the walk know
  // where the pool ends.
  kwTlsfBlock nullBlock;
  uint32_t flBitmap;                      // bit f: slBitmap[f] != 0
  uint32_t slBitmap[kwTlsfFlIndexCount];  // bit s: blocks[f][s] non-empty
  kwTlsfBlock* blocks[kwTlsfFlIndexCount][kwTlsfSlIndexCount];
};

constexpr size_t kwTlsfPoolOverhead = 2 * kwTlsfBlockOverhead;
// Total bookkeeping of one pool: the control structure plus the pool
// overhead (3196 bytes with 4-byte words).
constexpr size_t kwTlsfOverhead = sizeof(kwTlsfControl) + kwTlsfPoolOverhead;
// The block sizes tlsf_create accepts.
constexpr size_t kwTlsfMinimumPoolBytes = kwTlsfOverhead + kwTlsfMinimumBlock;
constexpr size_t kwTlsfMaximumPoolBytes = kwTlsfOverhead + kwTlsfMaximumBlock;

static_assert(kwTlsfFlIndexCount <= 32, "first-level bitmap is one 32-bit word");

using kwTlsfWalker = void (*)(void* pointer, size_t size, int used, void* user);

// Builds the control structure at `memory` and one free block of the usable
// size ((bytes - kwTlsfOverhead) rounded down to a word). A block that is not
// word-aligned is first aligned up. Out-of-range sizes print the size message
// on standard output and give null.
kwTlsfControl* tlsf_create(void* memory, size_t bytes);
void tlsf_destroy(kwTlsfControl* control);
// Grows the pool in place to `bytes` (counted from the control structure,
// as tlsf_create counts them): the memory up to there must be usable and
// nothing else's. The closing sentinel becomes a free block over the added
// bytes (merged with a free block before it) and a new sentinel closes the
// larger pool. 1, and nothing changed, when the new usable size is not at
// least one smallest block larger or would pass the largest block.
int tlsf_extend(kwTlsfControl* control, size_t bytes);
// The bytes from the control structure to the end of the pool's last block.
size_t tlsf_pool_bytes(const kwTlsfControl* control);
size_t tlsfOverhead();

// The TLSF size of the block holding the pointer's data (0 for null). Inline:
// the heap pool reads it on every allocation and free. The size word lies in
// the pool's poisoned bookkeeping (pool_poisoning.h).
KW_POOL_INTERNAL inline size_t tlsf_block_size(const void* pointer) {
  if (pointer == nullptr) return 0;
  const auto* sizeWord = reinterpret_cast<const size_t*>(static_cast<const char*>(pointer) - sizeof(size_t));
  return *sizeWord & ~size_t(3);
}

void* tlsf_memalign(kwTlsfControl* control, size_t alignment, size_t size);
void tlsf_free(kwTlsfControl* control, void* pointer);
void* tlsf_realloc(kwTlsfControl* control, void* pointer, size_t size);

// 0 when the structure is consistent, else minus the number of failed checks.
int tlsf_check(const kwTlsfControl* control);

// Calls walker(data pointer, size, used, user) for every block from the first
// up to (not including) the closing sentinel; a null walker prints each block.
void tlsf_walk_heap(const kwTlsfControl* control, kwTlsfWalker walker, void* user);

// Where the first block's header lies (used by the walk, the check and tests).
kwTlsfBlock* tlsf_first_block(const kwTlsfControl* control);

}  // namespace Core
