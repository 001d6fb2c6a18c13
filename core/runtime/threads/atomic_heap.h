#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// A lock-free binary buddy heap over one caller-supplied memory area.
//
// Level 0 holds the smallest blocks; level L - 1 has one block of at least
// the whole area. Each level keeps two bitmaps (bit k of word i is block
// 64 x i + k): free blocks and allocated blocks. A block is in at most one
// of the 2L bitmaps; a block being split or merged is in none for a moment.
// Every change is one 64-bit atomic operation on one bitmap word; no lock is
// taken and the heap never allocates memory itself.
//
// The operation counter tells a true exhaustion from a transient one:
//   [63 one allocation holds the heap alone | 62..48 threads inside an
//    allocation attempt or a free | 47..0 operations]
// An allocation that fails while it was alone, with no other operation
// started or finished meanwhile, has seen a truly full heap. One that keeps
// failing while others split and merge (a block in flight is in no bitmap
// for a moment, and a scan can pass a level just before a block reaches it)
// takes the heap alone after kPatientAttempts: it sets bit 63, waits for
// the threads inside to leave (each is a few atomic steps from done; new
// ones wait at the door meanwhile), and makes one attempt over quiet
// bitmaps, whose answer is final. So an allocation fails only when the heap
// truly cannot hold it.
//
// Under AddressSanitizer the free area and the slack of every live block
// are poisoned (core/runtime/memory/pool_poisoning.h); exactly the bytes
// asked for are open.
//
// Alignment: blocks sit at multiples of their size from the base, so a
// request's alignment (up to the block size) is met when the base is aligned
// to at least that and the smallest block is a power of two.
//
// Free caches: a thread that frees a block of one of the lowest
// kCachedLevels levels keeps it in a small cache of its own (per heap, up
// to kCacheDepth blocks a level and a 64th of the heap's bytes), still
// marked allocated in the bitmaps, and its next allocation at that level
// takes it back without touching a shared word. What the heap shows stays
// exact: the statistics leave cached blocks out, and the caches go back to
// the bitmaps (merging as usual) when their thread ends, before the free
// blocks are counted (CountFreeBlocks, FlushCaches), and before an
// allocation gives up (a heap is full only when no cache holds a block
// either). Reset, Init and the destructor forget the caches with the area.
//
// Home returns: a heap given owner storage (SetOwnerStorage, one byte per
// smallest block) notes which thread's cache took each block of a cached
// level, and a block freed by another thread goes back into the cache of
// the thread that took it (while that thread lives and its cache has room),
// so the thread that writes a block's lines gets those lines back instead
// of lines another thread wrote last. Such a heap lets a thread cache up to
// kHomeCacheDepth blocks a level and a quarter of its bytes.

namespace Core {

class jqAtomicHeap {
 public:
  static constexpr int kMaxLevels = 48;
  // Attempts after which an allocation that other threads keep disturbing
  // takes the heap alone for its last attempt.
  static constexpr int kPatientAttempts = 20;
  // The free caches: the levels they keep, and blocks per level.
  static constexpr int kCachedLevels = 4;
  static constexpr unsigned kCacheDepth = 32;
  static constexpr unsigned kHomeCacheDepth = 1024;

  jqAtomicHeap() = default;
  ~jqAtomicHeap();
  jqAtomicHeap(const jqAtomicHeap&) = delete;
  jqAtomicHeap& operator=(const jqAtomicHeap&) = delete;

  struct Level {
    size_t blockSize;                    // smallest << level
    size_t blockCount;                   // 1 << (L - 1 - level)
    size_t wordCount;                    // (blockCount + 63) / 64
    std::atomic<uint64_t>* freeBits;
    std::atomic<uint64_t>* allocatedBits;
  };

  // Bytes of bitmap storage Init needs for an area: per level two bitmaps of
  // (count + 1023) / 1024 x 128 bytes each. 0 for parameters Init refuses.
  static size_t GetBitmapStorageSize(size_t size, size_t smallestBlock);

  // Sets the heap up over [area, area + size) with the given smallest block
  // and bitmap storage (GetBitmapStorageSize bytes, 8-byte aligned; cleared
  // here). The blocks of the highest level whose size divides the area
  // become free; the rest of that level is marked allocated and never handed
  // out. Returns 1 (with a report) for unusable parameters.
  int Init(void* area, size_t size, size_t smallestBlock, void* bitmapStorage);

  // Forgets the area: every later Alloc gives null until the next Init.
  void Reset();

  // Bytes of owner storage for home returns: one per smallest block.
  static size_t GetOwnerStorageSize(size_t size, size_t smallestBlock);
  // Turns home returns on over `bytes` bytes of storage (at least
  // GetOwnerStorageSize for the heap's area; cleared here), after Init and
  // while no block is handed out. Returns 1 (with a report) otherwise.
  // Init and Reset turn them off again.
  int SetOwnerStorage(void* storage, size_t bytes);
  bool HasHomeReturns() const { return _owners != nullptr; }

  // A block of at least max(size, alignment) bytes, or null (request larger
  // than the heap, or the heap exhausted).
  void* Alloc(size_t size, size_t alignment);
  // Returns a block; null is ignored, an address that is not an allocated
  // block is reported and ignored.
  void Free(void* block);
  // One attempt at one level; null when no level from it upward has a free
  // block.
  void* AllocLevel(int level);

  size_t GetSmallestBlockSize() const { return _smallestBlock; }
  int GetLevelCount() const { return _levelCount; }
  size_t GetSize() const { return _size; }
  void* GetBase() const { return _base; }
  // Bytes and blocks the callers hold (cached blocks are not theirs).
  size_t GetBytesInUse() const;
  size_t GetBlocksInUse() const;
  const Level& GetLevel(int level) const { return _levels[level]; }
  // Free blocks at a level, counted from the bitmap after the free caches
  // went back (exact only while no other thread uses the heap).
  size_t CountFreeBlocks(int level);
  // Gives every thread's cached blocks back to the bitmaps; returns how many.
  size_t FlushCaches();
  // The level whose block size is the first >= request, or -1.
  int LevelForRequest(size_t request) const;

  // The heap whose operation counter this heap uses (itself after Init).
  jqAtomicHeap* _counterOwner = nullptr;

 private:
  static constexpr uint64_t kOperation = 1;
  static constexpr uint64_t kThread = uint64_t{1} << 48;
  static constexpr uint64_t kOperationMask = kThread - 1;
  static constexpr uint64_t kAlone = uint64_t{1} << 63;
  static uint64_t threadsIn(uint64_t counter) { return (counter & ~kAlone) >> 48; }

  std::atomic<uint64_t>& counter() { return _counterOwner->_counter; }
  // Counts the calling thread in (one operation, one thread) and returns
  // the counter right after; waits first while an allocation holds the heap
  // alone.
  uint64_t enter();
  // The last attempt of a disturbed allocation, with the heap held alone.
  void* allocAlone(int level);

 public:
  // One thread's free cache for one heap (atomic_heap.cpp).
  struct ThreadCache;

 private:
  ThreadCache* cacheOfThisThread(bool attach);
  void* takeCached(ThreadCache* cache, int level, size_t size);
  bool keepCached(ThreadCache* cache, void* block, int level);
  // Home returns: the block's owner byte, noted by the taking thread, and
  // the free into its cache (false when that cache is gone or full).
  size_t ownerIndex(const void* block) const {
    return static_cast<size_t>(static_cast<const uint8_t*>(block) - _base) / _smallestBlock;
  }
  void noteOwner(const void* block, ThreadCache* cache);
  bool keepAtHome(const ThreadCache* mine, void* block, int level);
  bool isCached(const void* block);
  size_t flushCache(ThreadCache* cache);
  void forgetCaches();
  void* allocAttempts(int level, size_t size);
  // Returns an allocated block (its level and index found) to the bitmaps.
  void freeToBitmaps(int level, size_t index);
  void mergeAndRelease(int level, size_t index);
  void setFreeBit(int level, size_t index);
  bool isFreeBit(int level, size_t index) const;
  bool claimFreeBit(int level, size_t index);
  friend struct ThreadCacheSet;

  // Free bits set at one level: a hint that lets a scan skip empty levels.
  // Changed right after the bit, inside a counted operation, so it is exact
  // whenever no operation is in flight. One cache line each, away from the
  // read-mostly level records.
  struct alignas(64) FreeCount {
    std::atomic<int64_t> value{0};
  };

  // Fields, in this order; the words every operation writes sit on cache
  // lines of their own.
  alignas(64) std::atomic<uint64_t> _counter{0};
  alignas(64) uint8_t* _base = nullptr;
  size_t _size = 0;
  size_t _smallestBlock = 0;
  int _levelCount = 0;
  Level _levels[kMaxLevels] = {};
  void* _bitmapStorage = nullptr;
  // True under AddressSanitizer when the blocks can be poisoned exactly:
  // free blocks and the slack of live ones are then poisoned.
  bool _poisons = false;
  // Bytes a thread may keep cached (a 64th of the heap) and the key word
  // a cached block carries in its second word.
  size_t _cacheBudget = 0;
  unsigned _cacheDepth = kCacheDepth;
  // One per smallest block with home returns on (else null): the number of
  // the cache that took the block, 0 for none.
  std::atomic<uint8_t>* _owners = nullptr;
  uintptr_t _cacheKey = 0;
  // The caches attached to this heap (guarded by the process-wide cache
  // registry lock).
  ThreadCache* _caches = nullptr;
  alignas(64) std::atomic<size_t> _bytesInUse{0};
  std::atomic<size_t> _blocksInUse{0};
  FreeCount _freeCounts[kMaxLevels];
};

// Forms that accept a missing heap (used by the chunked allocators).
int jqHeapInit(jqAtomicHeap* heap, void* area, size_t size, size_t smallestBlock, void* bitmapStorage);
void* jqHeapAlloc(jqAtomicHeap* heap, size_t size, size_t alignment);
void jqHeapFree(jqAtomicHeap* heap, void* block);
size_t jqHeapGetSmallestBlockSize(const jqAtomicHeap* heap);

}  // namespace Core
