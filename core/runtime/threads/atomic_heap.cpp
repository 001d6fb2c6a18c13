#include "core/runtime/threads/atomic_heap.h"

#include <bit>
#include <cstring>
#include <new>

#include "core/runtime/memory/pool_poisoning.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

constexpr size_t kBitmapBlockGroup = 1024;  // blocks per 128 bytes of bitmap
constexpr size_t kBitmapGroupBytes = 128;

size_t bitmapBytes(size_t count) { return (count + kBitmapBlockGroup - 1) / kBitmapBlockGroup * kBitmapGroupBytes; }

// Level count for an area: 1 + the doublings of the smallest block needed to
// reach the size; 0 when that exceeds the supported levels.
int levelCountFor(size_t size, size_t smallestBlock) {
  int levels = 1;
  size_t block = smallestBlock;
  while (block < size) {
    if (levels == jqAtomicHeap::kMaxLevels || block > (SIZE_MAX >> 1)) return 0;
    block <<= 1;
    ++levels;
  }
  return levels;
}

inline uint64_t bitOf(size_t index) { return uint64_t{1} << (index & 63); }

}  // namespace

size_t jqAtomicHeap::GetBitmapStorageSize(size_t size, size_t smallestBlock) {
  if (size == 0 || smallestBlock == 0) return 0;
  const int levels = levelCountFor(size, smallestBlock);
  if (levels == 0) return 0;
  size_t total = 0;
  for (int level = 0; level < levels; ++level) total += 2 * bitmapBytes(size_t{1} << (levels - 1 - level));
  return total;
}

int jqAtomicHeap::Init(void* area, size_t size, size_t smallestBlock, void* bitmapStorage) {
  _counterOwner = this;
  _counter.store(0);
  _bytesInUse.store(0);
  _blocksInUse.store(0);
  _levelCount = 0;
  _base = nullptr;
  _size = 0;
  const int levels = size != 0 && smallestBlock != 0 ? levelCountFor(size, smallestBlock) : 0;
  if (area == nullptr || bitmapStorage == nullptr || levels == 0 ||
      reinterpret_cast<uintptr_t>(bitmapStorage) % alignof(std::atomic<uint64_t>) != 0) {
    kwReportError("jqAtomicHeap: cannot manage %zu bytes with smallest block %zu (area %p, bitmaps %p).", size,
                  smallestBlock, area, bitmapStorage);
    return 1;
  }
  if (size < smallestBlock) {
    kwReportError("jqAtomicHeap: an area of %zu bytes holds no block of %zu bytes.", size, smallestBlock);
    return 1;
  }

  // Free bitmaps of every level first, then the allocated bitmaps.
  const size_t storageBytes = GetBitmapStorageSize(size, smallestBlock);
  std::memset(bitmapStorage, 0, storageBytes);
  auto* words = static_cast<std::atomic<uint64_t>*>(bitmapStorage);
  for (size_t i = 0; i < storageBytes / sizeof(uint64_t); ++i) new (&words[i]) std::atomic<uint64_t>(0);
  size_t freeCursor = 0;
  size_t allocatedCursor = storageBytes / 2 / sizeof(uint64_t);
  for (int level = 0; level < levels; ++level) {
    Level& l = _levels[level];
    l.blockSize = smallestBlock << level;
    l.blockCount = size_t{1} << (levels - 1 - level);
    l.wordCount = (l.blockCount + 63) / 64;
    _freeCounts[level].value.store(0, std::memory_order_relaxed);
    l.freeBits = words + freeCursor;
    l.allocatedBits = words + allocatedCursor;
    freeCursor += bitmapBytes(l.blockCount) / sizeof(uint64_t);
    allocatedCursor += bitmapBytes(l.blockCount) / sizeof(uint64_t);
  }

  // The highest level whose block size divides the area; when none does (an
  // area that is not a multiple of the smallest block) the whole smallest
  // blocks of level 0, the tail left unused.
  int initLevel = 0;
  for (int level = levels - 1; level >= 0; --level) {
    if (size % _levels[level].blockSize == 0) {
      initLevel = level;
      break;
    }
  }
  const Level& l = _levels[initLevel];
  const size_t usable = size / l.blockSize;
  for (size_t b = 0; b < l.blockCount; ++b) {
    std::atomic<uint64_t>* bits = b < usable ? l.freeBits : l.allocatedBits;
    bits[b / 64].fetch_or(bitOf(b), std::memory_order_relaxed);
  }
  _freeCounts[initLevel].value.store(static_cast<int64_t>(usable), std::memory_order_relaxed);

  _base = static_cast<uint8_t*>(area);
  _size = size;
  _smallestBlock = smallestBlock;
  _bitmapStorage = bitmapStorage;
  _levelCount = levels;
  // Blocks of whole sanitizer granules can each be poisoned on their own
  // (pool_poisoning.h); the area is free until a block is handed out.
  _poisons = KW_POOL_POISONING && smallestBlock % 8 == 0 && reinterpret_cast<uintptr_t>(area) % 8 == 0;
  if (_poisons) kwPoolPoison(area, size);
  return 0;
}

void jqAtomicHeap::Reset() {
  if (_poisons) kwPoolUnpoison(_base, _size);
  _poisons = false;
  _levelCount = 0;
  _base = nullptr;
  _size = 0;
  _bitmapStorage = nullptr;
  _bytesInUse.store(0);
  _blocksInUse.store(0);
}

int jqAtomicHeap::LevelForRequest(size_t request) const {
  for (int level = 0; level < _levelCount; ++level) {
    if (_levels[level].blockSize >= request) return level;
  }
  return -1;
}

void* jqAtomicHeap::Alloc(size_t size, size_t alignment) {
  const size_t request = size > alignment ? size : alignment;
  if (_levelCount == 0 || request > _size) return nullptr;
  const int level = LevelForRequest(request);
  if (level < 0) return nullptr;

  for (int attempt = 1;; ++attempt) {
    const uint64_t stamp = counter().fetch_add(kOperation | kThread) + (kOperation | kThread);
    void* block = AllocLevel(level);
    const uint64_t after = counter().fetch_sub(kThread) - kThread;
    if (block != nullptr) {
      if (_poisons) kwPoolUnpoison(block, size);
      return block;
    }
    // Alone for the whole attempt: the heap is truly full.
    if ((stamp >> 48) < 2 && (after & kOperationMask) == (stamp & kOperationMask)) return nullptr;
    if (attempt >= kPatientAttempts && (counter().load() >> 48) != 0) {
      // Others are still splitting or merging; give up instead of waiting
      // for them (never hand out a block another thread holds).
      return nullptr;
    }
  }
}

void* jqAtomicHeap::AllocLevel(int level) {
  if (level < 0 || level >= _levelCount) return nullptr;
  for (int m = level; m < _levelCount; ++m) {
    const Level& l = _levels[m];
    if (_freeCounts[m].value.load(std::memory_order_acquire) <= 0) continue;
    for (size_t w = 0; w < l.wordCount; ++w) {
      uint64_t word = l.freeBits[w].load(std::memory_order_acquire);
      while (word != 0) {
        const int bit = 63 - std::countl_zero(word);
        if (!l.freeBits[w].compare_exchange_weak(word, word & ~(uint64_t{1} << bit), std::memory_order_acq_rel,
                                                 std::memory_order_acquire)) {
          continue;  // the word changed: look at it again
        }
        _freeCounts[m].value.fetch_sub(1, std::memory_order_acq_rel);
        // Claimed block f at level m: split down, keeping the left halves.
        size_t f = w * 64 + static_cast<size_t>(bit);
        for (int s = m; s > level; --s) {
          f <<= 1;
          _levels[s - 1].freeBits[(f + 1) / 64].fetch_or(bitOf(f + 1), std::memory_order_acq_rel);
          _freeCounts[s - 1].value.fetch_add(1, std::memory_order_acq_rel);
        }
        const Level& target = _levels[level];
        target.allocatedBits[f / 64].fetch_or(bitOf(f), std::memory_order_acq_rel);
        _blocksInUse.fetch_add(1, std::memory_order_relaxed);
        _bytesInUse.fetch_add(target.blockSize, std::memory_order_relaxed);
        return _base + f * target.blockSize;
      }
    }
  }
  return nullptr;
}

void jqAtomicHeap::Free(void* block) {
  if (block == nullptr) return;
  auto* p = static_cast<uint8_t*>(block);
  int level = -1;
  size_t index = 0;
  if (_levelCount != 0 && p >= _base && p < _base + _size) {
    const size_t offset = static_cast<size_t>(p - _base);
    for (int m = 0; m < _levelCount && offset % _levels[m].blockSize == 0; ++m) {
      const size_t i = offset / _levels[m].blockSize;
      if (_levels[m].allocatedBits[i / 64].load(std::memory_order_acquire) & bitOf(i)) {
        level = m;
        index = i;
        break;
      }
    }
  }
  if (level < 0) {
    kwReportError("jqAtomicHeap: %p is not an allocated block of the heap at %p.", block, static_cast<void*>(_base));
    return;
  }
  // Poisoned while the caller still owns it: once it leaves the allocated
  // set another thread may take it and open it.
  if (_poisons) kwPoolPoison(block, _levels[level].blockSize);
  // Counted in before the block leaves the allocated set, so that an
  // allocation never takes the moment the block is in no bitmap for a full
  // heap.
  counter().fetch_add(kOperation | kThread);
  const uint64_t previous = _levels[level].allocatedBits[index / 64].fetch_and(~bitOf(index), std::memory_order_acq_rel);
  if ((previous & bitOf(index)) == 0) {
    counter().fetch_sub(kThread);
    kwReportError("jqAtomicHeap: %p freed twice.", block);
    return;
  }
  _blocksInUse.fetch_sub(1, std::memory_order_relaxed);
  _bytesInUse.fetch_sub(_levels[level].blockSize, std::memory_order_relaxed);

  // Merge with free buddies. The buddy's free bit is cleared only while it
  // is still set: once another thread has claimed the buddy the merge stops
  // here, so that a merged block never covers a block someone holds.
  while (level < _levelCount - 1) {
    const size_t buddy = index ^ 1;
    std::atomic<uint64_t>& word = _levels[level].freeBits[buddy / 64];
    uint64_t bits = word.load(std::memory_order_acquire);
    bool merged = false;
    while ((bits & bitOf(buddy)) != 0) {
      if (word.compare_exchange_weak(bits, bits & ~bitOf(buddy), std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
        merged = true;
        break;
      }
    }
    if (!merged) break;
    _freeCounts[level].value.fetch_sub(1, std::memory_order_acq_rel);
    index >>= 1;
    ++level;
  }
  _levels[level].freeBits[index / 64].fetch_or(bitOf(index), std::memory_order_acq_rel);
  _freeCounts[level].value.fetch_add(1, std::memory_order_acq_rel);
  counter().fetch_sub(kThread);
}

size_t jqAtomicHeap::CountFreeBlocks(int level) const {
  if (level < 0 || level >= _levelCount) return 0;
  size_t n = 0;
  for (size_t w = 0; w < _levels[level].wordCount; ++w) {
    n += static_cast<size_t>(std::popcount(_levels[level].freeBits[w].load(std::memory_order_relaxed)));
  }
  return n;
}

int jqHeapInit(jqAtomicHeap* heap, void* area, size_t size, size_t smallestBlock, void* bitmapStorage) {
  return heap != nullptr ? heap->Init(area, size, smallestBlock, bitmapStorage) : 1;
}

void* jqHeapAlloc(jqAtomicHeap* heap, size_t size, size_t alignment) {
  return heap != nullptr ? heap->Alloc(size, alignment) : nullptr;
}

void jqHeapFree(jqAtomicHeap* heap, void* block) {
  if (heap != nullptr) heap->Free(block);
}

size_t jqHeapGetSmallestBlockSize(const jqAtomicHeap* heap) { return heap != nullptr ? heap->GetSmallestBlockSize() : 0; }

}  // namespace Core
