#pragma once

#include <cstddef>
#include <cstdint>

// kwMemory: the descriptor of one block of memory taken from a memory pool.
// Lists, vectors, element pools, hash tables and memory-reference fields all
// keep their data in one.
//
// Layout (16 bytes on this host: one 32-bit word and one native pointer):
//   _word: [31 not owned | 30..27 alignment code c | 26..0 size or pool]
//     bits 0-26, while _data is non-null: the block's size in bytes;
//                while _data is null: the pool index the empty block is
//                bound to, plus 1 (0 = bound to no pool);
//     bits 27-30: the block's alignment is 4 << c bytes (code 0 = 4, which on
//                this host means the pool's own minimum of 8; code 1 = 8);
//     bit 31:    the block does not own _data: it never frees it, and a
//                re-allocation copies the bytes into a new, owned block.
//   _data: the block, or null.
//
// The 27-bit size limits a block to kwMemoryMaxSize bytes (128 MiB - 1);
// larger requests are refused and reported, never truncated.
//
// The descriptor is trivially copyable on purpose: a copy shares the block
// (the memory-reference field kinds copy descriptors as raw words). Whoever
// owns the block releases it explicitly; there is no destructor.

namespace Core {

class kwMemoryPool;

constexpr uint32_t kwMemorySizeMask = 0x07FFFFFFu;        // bits 0-26
constexpr uint32_t kwMemoryAlignmentShift = 27;           // bits 27-30
constexpr uint32_t kwMemoryAlignmentMask = 0x78000000u;
constexpr uint32_t kwMemoryNotOwnedBit = 0x80000000u;     // bit 31
constexpr size_t kwMemoryMaxSize = kwMemorySizeMask;
constexpr uint32_t kwMemoryMaxAlignmentCode = 15;

// The alignment code of an alignment: raised to 4 when smaller, rounded up to
// a power of two, code = log2(a) - 2 (at most 15).
uint32_t kwMemoryAlignmentCode(size_t alignment);
// 4 << code.
inline size_t kwMemoryAlignmentOfCode(uint32_t code) { return size_t{4} << code; }

class kwMemory {
 public:
  // An empty block bound to no pool, alignment code 0.
  kwMemory() = default;
  // An empty block bound to the pool (its index + 1 in bits 0-26; no pool
  // when null or unregistered) with the alignment's code.
  kwMemory(kwMemoryPool* pool, size_t alignment);

  void* getData() const { return _data; }
  // Size in bytes; 0 without data.
  size_t getSize() const { return _data != nullptr ? (_word & kwMemorySizeMask) : 0; }
  uint32_t getAlignmentCode() const { return (_word & kwMemoryAlignmentMask) >> kwMemoryAlignmentShift; }
  size_t getAlignment() const { return kwMemoryAlignmentOfCode(getAlignmentCode()); }
  bool isOwned() const { return (_word & kwMemoryNotOwnedBit) == 0; }
  bool hasData() const { return _data != nullptr; }
  // The pool index + 1 an empty block is bound to (0 = none, or data held).
  uint32_t getBoundPoolValue() const { return _data == nullptr ? (_word & kwMemorySizeMask) : 0; }

  // The raw words, for the field kinds that store descriptors as values.
  uint32_t getWord() const { return _word; }
  void setRaw(uint32_t word, void* data) {
    _word = word;
    _data = data;
  }

  // Points the block at memory it does not own (bit 31 set); the alignment
  // code is kept. Used for defaults and borrowed buffers: the block never
  // frees it, and the first re-allocation copies it into owned memory.
  // Returns 1 (nothing changed) for a size beyond the limit.
  int setNotOwned(void* data, size_t size);

  // Binds an empty block to a pool (null: to no pool); a block that has
  // data ignores the call.
  void setMemoryPool(kwMemoryPool* pool);
  // The pool that contains the data when there is data; else the pool the
  // empty block is bound to; else null.
  kwMemoryPool* getMemoryPool() const;

  // Records the alignment code (used on empty blocks).
  void setAlignment(size_t alignment);

  // Allocations. None of them frees what the block held before: callers
  // release first. Each returns 0 on success (size 0 gives an empty block
  // and success) and 1 when the pool gave nothing or the size is beyond the
  // limit; on failure the block is empty and bound to the pool (a refused
  // size leaves it untouched).
  int allocate(size_t size, kwMemoryPool* pool);
  int allocateAligned(size_t size, size_t alignment, kwMemoryPool* pool);
  // Zero-filled count x elementSize bytes.
  int allocateArray(size_t count, size_t elementSize, kwMemoryPool* pool);
  int allocateArrayAligned(size_t count, size_t elementSize, size_t alignment, kwMemoryPool* pool);

  // Resizes through the pool, keeping the contents up to the smaller size.
  // When the pool gives nothing and size is not 0 the block is left as it
  // was (result 1). A not-owned block is copied into a new owned block
  // instead (size 0: nothing happens).
  int reallocate(size_t size, kwMemoryPool* pool);
  int reallocateAligned(size_t size, size_t alignment, kwMemoryPool* pool);
  // As reallocateAligned in the pool that contains the data; an empty or a
  // not-owned block takes its memory from the pool bound to id "Default".
  // Data that lies in no pool is left as it was (result 1).
  int reallocateAlignedInOwnPool(size_t size, size_t alignment);

  // Frees the data to the pool that contains it and leaves an empty block
  // bound to that pool, alignment code kept. A not-owned block is only
  // emptied (no pool). Data in no pool is not freed; the block is emptied
  // and bound to no pool.
  void release();
  // Frees to the given pool (a not-owned block is not freed) and binds the
  // empty block to it; a null pool frees nothing and binds to no pool.
  void releaseToPool(kwMemoryPool* pool);

  // Makes this block an owned copy of source in this block's own pool.
  int copyFrom(const kwMemory* source);
  // Makes this block an owned copy of source, allocated in pool: nothing
  // happens for a null pool; a null source empties the block (pool and code
  // kept). Does not free what the block pointed to before.
  int copyFromInPool(const kwMemory* source, kwMemoryPool* pool);

 private:
  // Empty, bound to pool, with the given code; owned.
  void setEmpty(kwMemoryPool* pool, uint32_t code);
  void setData(void* data, size_t size, uint32_t code);
  int copyIntoNewBlock(size_t size, uint32_t code, kwMemoryPool* pool);

  uint32_t _word = 0;
  void* _data = nullptr;
};

// The pool's allocate.
void* kwAllocate(size_t size, kwMemoryPool* pool);
// Frees to the pool whose memory contains the address; null and addresses
// that lie in no pool are ignored.
void kwFree(void* pointer);

// The value stored in bits 0-26 of an empty block bound to pool.
uint32_t kwMemoryPoolBinding(const kwMemoryPool* pool);

}  // namespace Core
