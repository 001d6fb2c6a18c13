#include "core/runtime/threads/atomic_heap.h"

#include <bit>
#include <cstring>
#include <new>
#include <thread>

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

// Guards every heap's list of attached caches and every cache's heap link.
// Taken only to attach, detach and flush caches; never on a cache hit.
std::atomic<bool> gRegistryLock{false};

struct RegistryHold {
  RegistryHold() {
    while (gRegistryLock.exchange(true, std::memory_order_acquire)) __builtin_ia32_pause();
  }
  ~RegistryHold() { gRegistryLock.store(false, std::memory_order_release); }
  RegistryHold(const RegistryHold&) = delete;
  RegistryHold& operator=(const RegistryHold&) = delete;
};

}  // namespace

// A cached block keeps its link in its first word and the heap's key in
// its second.
struct jqAtomicHeap::ThreadCache {
  // The heap this cache belongs to; null while the slot is unused. Written
  // under the registry lock and `busy`.
  std::atomic<jqAtomicHeap*> heap{nullptr};
  // Held by the owning thread around each cache operation and by a thread
  // that flushes or forgets the cache; only the latter ever waits.
  std::atomic<bool> busy{false};
  ThreadCache* next = nullptr;  // in heap->_caches
  // Blocks and bytes held, read without `busy` by the statistics.
  std::atomic<size_t> blocks{0};
  std::atomic<size_t> bytes{0};
  void* lists[kCachedLevels] = {};
  unsigned counts[kCachedLevels] = {};
  // The cache's number in the owner bytes of heaps with home returns
  // (0: none); given at its first attachment, under the registry lock, and
  // kept for its thread's life.
  uint8_t number = 0;

  void lock() {
    while (busy.exchange(true, std::memory_order_acquire)) __builtin_ia32_pause();
  }
  void unlock() { busy.store(false, std::memory_order_release); }
};

namespace {
// The caches by number (index 0 unused), for home returns; guarded by the
// registry lock. An entry is cleared when its thread ends, so a cache found
// here under the lock is alive.
constexpr int kCacheNumbers = 256;
jqAtomicHeap::ThreadCache* gCacheByNumber[kCacheNumbers] = {};

void numberCache(jqAtomicHeap::ThreadCache* cache) {
  if (cache->number != 0) return;
  for (int n = 1; n < kCacheNumbers; ++n) {
    if (gCacheByNumber[n] == nullptr) {
      gCacheByNumber[n] = cache;
      cache->number = static_cast<uint8_t>(n);
      return;
    }
  }
}
}  // namespace

// The calling thread's caches, one per heap it freed into (a thread that
// uses more heaps at once frees the others' blocks straight to their
// bitmaps). At the thread's end its cached blocks go back to their heaps.
namespace {
// Set once the calling thread's caches are gone: a block freed later in
// the thread's end (by another thread-local object's destructor) goes
// straight to its heap's bitmaps.
thread_local bool tCachesGone = false;
}  // namespace

struct ThreadCacheSet {
  static constexpr int kSlots = 4;
  jqAtomicHeap::ThreadCache slots[kSlots];
  ~ThreadCacheSet() {
    tCachesGone = true;
    for (jqAtomicHeap::ThreadCache& cache : slots) {
      RegistryHold hold;
      if (cache.number != 0) gCacheByNumber[cache.number] = nullptr;
      cache.number = 0;
      jqAtomicHeap* heap = cache.heap.load(std::memory_order_relaxed);
      if (heap == nullptr) continue;
      heap->flushCache(&cache);
      for (jqAtomicHeap::ThreadCache** link = &heap->_caches; *link != nullptr; link = &(*link)->next) {
        if (*link == &cache) {
          *link = cache.next;
          break;
        }
      }
      cache.heap.store(nullptr, std::memory_order_relaxed);
    }
  }
};

namespace {
thread_local ThreadCacheSet tCaches;
}  // namespace

jqAtomicHeap::~jqAtomicHeap() { forgetCaches(); }

jqAtomicHeap::ThreadCache* jqAtomicHeap::cacheOfThisThread(bool attach) {
  if (tCachesGone) return nullptr;
  ThreadCache* unused = nullptr;
  for (ThreadCache& cache : tCaches.slots) {
    jqAtomicHeap* heap = cache.heap.load(std::memory_order_relaxed);
    if (heap == this) return &cache;
    if (heap == nullptr && unused == nullptr) unused = &cache;
  }
  if (!attach || unused == nullptr) return nullptr;
  RegistryHold hold;
  numberCache(unused);
  unused->lock();
  unused->heap.store(this, std::memory_order_relaxed);
  unused->next = _caches;
  _caches = unused;
  unused->unlock();
  return unused;
}

// The cache's newest block at a level, opened for `size` bytes; null when
// it has none (or was forgotten meanwhile).
KW_POOL_INTERNAL void* jqAtomicHeap::takeCached(ThreadCache* cache, int level, size_t size) {
  cache->lock();
  void* block = nullptr;
  if (cache->heap.load(std::memory_order_relaxed) == this && cache->counts[level] != 0) {
    block = cache->lists[level];
    auto* words = static_cast<void**>(block);
    cache->lists[level] = words[0];
    words[1] = nullptr;  // no longer carries the key
    --cache->counts[level];
    cache->blocks.fetch_sub(1, std::memory_order_relaxed);
    cache->bytes.fetch_sub(_levels[level].blockSize, std::memory_order_relaxed);
  }
  cache->unlock();
  if (block != nullptr && _poisons) kwPoolUnpoison(block, size);
  return block;
}

// Keeps a freed block (already poisoned) when the cache has room.
KW_POOL_INTERNAL bool jqAtomicHeap::keepCached(ThreadCache* cache, void* block, int level) {
  const size_t blockSize = _levels[level].blockSize;
  cache->lock();
  const bool kept = cache->heap.load(std::memory_order_relaxed) == this && cache->counts[level] < _cacheDepth &&
                    cache->bytes.load(std::memory_order_relaxed) + blockSize <= _cacheBudget;
  if (kept) {
    auto* words = static_cast<void**>(block);
    words[0] = cache->lists[level];
    words[1] = reinterpret_cast<void*>(_cacheKey);
    cache->lists[level] = block;
    ++cache->counts[level];
    cache->blocks.fetch_add(1, std::memory_order_relaxed);
    cache->bytes.fetch_add(blockSize, std::memory_order_relaxed);
  }
  cache->unlock();
  return kept;
}

void jqAtomicHeap::noteOwner(const void* block, ThreadCache* cache) {
  const uint8_t number = cache != nullptr ? cache->number : 0;
  std::atomic<uint8_t>& owner = _owners[ownerIndex(block)];
  // Written only when it changes, so the bytes' lines stay shared between
  // the threads while blocks keep their homes.
  if (owner.load(std::memory_order_relaxed) != number) owner.store(number, std::memory_order_relaxed);
}

// A block freed by another thread than the one that took it goes into the
// taker's cache; false when the block has no other home, or that cache is
// gone, detached from this heap or full.
bool jqAtomicHeap::keepAtHome(const ThreadCache* mine, void* block, int level) {
  const uint8_t number = _owners[ownerIndex(block)].load(std::memory_order_relaxed);
  if (number == 0 || (mine != nullptr && mine->number == number)) return false;
  RegistryHold hold;
  ThreadCache* home = gCacheByNumber[number];
  return home != nullptr && keepCached(home, block, level);
}

// True when some cache holds the block (a second free of it).
bool jqAtomicHeap::isCached(const void* block) {
  RegistryHold hold;
  for (ThreadCache* cache = _caches; cache != nullptr; cache = cache->next) {
    cache->lock();
    bool found = false;
    for (int level = 0; level < kCachedLevels && !found; ++level) {
      for (void* p = cache->lists[level]; p != nullptr; p = kwPoolLoad<void*>(p)) {
        if (p == block) {
          found = true;
          break;
        }
      }
    }
    cache->unlock();
    if (found) return true;
  }
  return false;
}

// Returns one cache's blocks to the bitmaps; the caller holds the registry
// lock and the cache belongs to this heap.
KW_POOL_INTERNAL size_t jqAtomicHeap::flushCache(ThreadCache* cache) {
  cache->lock();
  size_t flushed = 0;
  for (int level = 0; level < kCachedLevels; ++level) {
    const size_t blockSize = _levels[level].blockSize;
    while (cache->counts[level] != 0) {
      void* block = cache->lists[level];
      cache->lists[level] = static_cast<void**>(block)[0];
      --cache->counts[level];
      cache->blocks.fetch_sub(1, std::memory_order_relaxed);
      cache->bytes.fetch_sub(blockSize, std::memory_order_relaxed);
      freeToBitmaps(level, static_cast<size_t>(static_cast<uint8_t*>(block) - _base) / blockSize);
      ++flushed;
    }
    cache->lists[level] = nullptr;
  }
  cache->unlock();
  return flushed;
}

size_t jqAtomicHeap::FlushCaches() {
  RegistryHold hold;
  size_t flushed = 0;
  for (ThreadCache* cache = _caches; cache != nullptr; cache = cache->next) flushed += flushCache(cache);
  return flushed;
}

// Drops every cache without touching the area (which may be gone already).
void jqAtomicHeap::forgetCaches() {
  RegistryHold hold;
  for (ThreadCache* cache = _caches; cache != nullptr;) {
    ThreadCache* next = cache->next;
    cache->lock();
    for (int level = 0; level < kCachedLevels; ++level) {
      cache->lists[level] = nullptr;
      cache->counts[level] = 0;
    }
    cache->blocks.store(0, std::memory_order_relaxed);
    cache->bytes.store(0, std::memory_order_relaxed);
    cache->next = nullptr;
    cache->heap.store(nullptr, std::memory_order_relaxed);
    cache->unlock();
    cache = next;
  }
  _caches = nullptr;
}

size_t jqAtomicHeap::GetBytesInUse() const {
  size_t cached = 0;
  {
    RegistryHold hold;
    for (const ThreadCache* cache = _caches; cache != nullptr; cache = cache->next) {
      cached += cache->bytes.load(std::memory_order_relaxed);
    }
  }
  return _bytesInUse.load(std::memory_order_relaxed) - cached;
}

size_t jqAtomicHeap::GetBlocksInUse() const {
  size_t cached = 0;
  {
    RegistryHold hold;
    for (const ThreadCache* cache = _caches; cache != nullptr; cache = cache->next) {
      cached += cache->blocks.load(std::memory_order_relaxed);
    }
  }
  return _blocksInUse.load(std::memory_order_relaxed) - cached;
}

size_t jqAtomicHeap::GetBitmapStorageSize(size_t size, size_t smallestBlock) {
  if (size == 0 || smallestBlock == 0) return 0;
  const int levels = levelCountFor(size, smallestBlock);
  if (levels == 0) return 0;
  size_t total = 0;
  for (int level = 0; level < levels; ++level) total += 2 * bitmapBytes(size_t{1} << (levels - 1 - level));
  return total;
}

size_t jqAtomicHeap::GetOwnerStorageSize(size_t size, size_t smallestBlock) {
  if (size == 0 || smallestBlock == 0) return 0;
  const int levels = levelCountFor(size, smallestBlock);
  return levels == 0 ? 0 : size_t{1} << (levels - 1);
}

int jqAtomicHeap::SetOwnerStorage(void* storage, size_t bytes) {
  if (_levelCount == 0 || storage == nullptr || bytes < _levels[0].blockCount ||
      _blocksInUse.load(std::memory_order_relaxed) != 0) {
    kwReportError("jqAtomicHeap: owner storage of %zu bytes at %p refused (%zu needed, %zu blocks handed out).", bytes,
                  storage, _levelCount != 0 ? _levels[0].blockCount : size_t{0},
                  _blocksInUse.load(std::memory_order_relaxed));
    return 1;
  }
  auto* owners = static_cast<std::atomic<uint8_t>*>(storage);
  for (size_t i = 0; i < _levels[0].blockCount; ++i) new (&owners[i]) std::atomic<uint8_t>(0);
  _owners = owners;
  _cacheBudget = _size / 4;
  _cacheDepth = kHomeCacheDepth;
  return 0;
}

int jqAtomicHeap::Init(void* area, size_t size, size_t smallestBlock, void* bitmapStorage) {
  forgetCaches();
  _owners = nullptr;
  _cacheDepth = kCacheDepth;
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
  _cacheBudget = size / 64;
  _cacheKey = reinterpret_cast<uintptr_t>(this) ^ uintptr_t{0x5AC4E0B1A5C4E0B1u};
  // Blocks of whole sanitizer granules can each be poisoned on their own
  // (pool_poisoning.h); the area is free until a block is handed out.
  _poisons = KW_POOL_POISONING && smallestBlock % 8 == 0 && reinterpret_cast<uintptr_t>(area) % 8 == 0;
  if (_poisons) kwPoolPoison(area, size);
  return 0;
}

void jqAtomicHeap::Reset() {
  forgetCaches();
  _owners = nullptr;
  _cacheDepth = kCacheDepth;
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
  // With home returns the taker's cache is attached at once: its number
  // marks the block.
  ThreadCache* mine = level < kCachedLevels ? cacheOfThisThread(_owners != nullptr) : nullptr;
  if (mine != nullptr) {
    if (void* block = takeCached(mine, level, size)) {
      if (_owners != nullptr) noteOwner(block, mine);
      return block;
    }
  }
  // A heap is full only when the caches hold nothing either: when the
  // bitmaps give no block, the caches go back and the attempts start again.
  void* block = allocAttempts(level, size);
  for (int round = 0; block == nullptr && round < 2 && FlushCaches() != 0; ++round) block = allocAttempts(level, size);
  if (block != nullptr && _owners != nullptr && level < kCachedLevels) noteOwner(block, mine);
  return block;
}

namespace {

void pauseBriefly(int& spins) {
  if (++spins < 64) {
    __builtin_ia32_pause();
  } else {
    spins = 0;
    std::this_thread::yield();
  }
}

}  // namespace

uint64_t jqAtomicHeap::enter() {
  for (int spins = 0;;) {
    const uint64_t stamp = counter().fetch_add(kOperation | kThread) + (kOperation | kThread);
    if ((stamp & kAlone) == 0) return stamp;
    // Held alone: step out again and wait at the door.
    counter().fetch_sub(kThread);
    while ((counter().load() & kAlone) != 0) pauseBriefly(spins);
  }
}

void* jqAtomicHeap::allocAlone(int level) {
  std::atomic<uint64_t>& word = counter();
  int spins = 0;
  uint64_t seen = word.load();
  for (;;) {
    if ((seen & kAlone) != 0) {
      pauseBriefly(spins);  // another allocation holds it alone
      seen = word.load();
    } else if (word.compare_exchange_weak(seen, seen | kAlone)) {
      break;
    }
  }
  // Threads counted in before bit 63 finish their few steps; those that
  // come now step out at once.
  while (threadsIn(word.load()) != 0) pauseBriefly(spins);
  void* block = AllocLevel(level);
  word.fetch_add(kOperation);
  word.fetch_and(~kAlone);
  return block;
}

void* jqAtomicHeap::allocAttempts(int level, size_t size) {
  void* block = nullptr;
  for (int attempt = 1;; ++attempt) {
    const uint64_t stamp = enter();
    block = AllocLevel(level);
    const uint64_t after = counter().fetch_sub(kThread) - kThread;
    if (block != nullptr) break;
    // Alone for the whole attempt: the heap is truly full.
    if (threadsIn(stamp) < 2 && (after & kOperationMask) == (stamp & kOperationMask)) return nullptr;
    if (attempt >= kPatientAttempts && threadsIn(counter().load()) != 0) {
      // Others keep splitting and merging: one attempt over quiet bitmaps
      // decides (it never hands out a block another thread holds).
      block = allocAlone(level);
      if (block == nullptr) return nullptr;
      break;
    }
  }
  if (_poisons) kwPoolUnpoison(block, size);
  return block;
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
  // A second free of a block some cache holds (a cached block keeps its
  // allocated bit): the key word says where to look.
  const size_t blockSize = _levels[level].blockSize;
  const bool cacheable = level < kCachedLevels && blockSize >= 2 * sizeof(void*);
  if (cacheable && kwPoolLoad<uintptr_t>(static_cast<uint8_t*>(block) + sizeof(void*)) == _cacheKey &&
      isCached(block)) {
    kwReportError("jqAtomicHeap: %p freed twice.", block);
    return;
  }
  // Poisoned while the caller still owns it: once it leaves the allocated
  // set (or enters a cache) another thread may take it and open it.
  if (_poisons) kwPoolPoison(block, blockSize);
  if (cacheable) {
    ThreadCache* mine = cacheOfThisThread(true);
    if (_owners != nullptr && keepAtHome(mine, block, level)) return;
    if (mine != nullptr && keepCached(mine, block, level)) return;
  }
  // Counted in before the block leaves the allocated set, so that an
  // allocation never takes the moment the block is in no bitmap for a full
  // heap.
  enter();
  const uint64_t previous = _levels[level].allocatedBits[index / 64].fetch_and(~bitOf(index), std::memory_order_acq_rel);
  if ((previous & bitOf(index)) == 0) {
    counter().fetch_sub(kThread);
    kwReportError("jqAtomicHeap: %p freed twice.", block);
    return;
  }
  mergeAndRelease(level, index);
}

void jqAtomicHeap::freeToBitmaps(int level, size_t index) {
  enter();
  _levels[level].allocatedBits[index / 64].fetch_and(~bitOf(index), std::memory_order_acq_rel);
  mergeAndRelease(level, index);
}

void jqAtomicHeap::setFreeBit(int level, size_t index) {
  _levels[level].freeBits[index / 64].fetch_or(bitOf(index), std::memory_order_seq_cst);
  _freeCounts[level].value.fetch_add(1, std::memory_order_acq_rel);
}

bool jqAtomicHeap::isFreeBit(int level, size_t index) const {
  return (_levels[level].freeBits[index / 64].load(std::memory_order_seq_cst) & bitOf(index)) != 0;
}

// Clears a block's free bit while it is still set; false when another
// thread has it.
bool jqAtomicHeap::claimFreeBit(int level, size_t index) {
  std::atomic<uint64_t>& word = _levels[level].freeBits[index / 64];
  uint64_t bits = word.load(std::memory_order_seq_cst);
  while ((bits & bitOf(index)) != 0) {
    if (word.compare_exchange_weak(bits, bits & ~bitOf(index), std::memory_order_seq_cst, std::memory_order_seq_cst)) {
      _freeCounts[level].value.fetch_sub(1, std::memory_order_acq_rel);
      return true;
    }
  }
  return false;
}

// The rest of a free once the allocated bit is clear: statistics, merges,
// the free bit, and the thread counted out.
void jqAtomicHeap::mergeAndRelease(int level, size_t index) {
  _blocksInUse.fetch_sub(1, std::memory_order_relaxed);
  _bytesInUse.fetch_sub(_levels[level].blockSize, std::memory_order_relaxed);

  // The block is published as free first and its buddy looked at after:
  // of two buddies freed at once, at least one thread then sees both bits
  // (each stores before it loads, in one total order), so no pair is left
  // unmerged once every free has ended. A merge claims the lower block and
  // then the higher, as an allocation claims a block, so two threads never
  // both merge one pair; when the higher one is in use the lower one is
  // given back and the pair looked at again.
  for (;;) {
    setFreeBit(level, index);
    if (level == _levelCount - 1) break;
    const size_t lower = index & ~size_t{1};
    const size_t higher = lower | 1;
    bool merged = false;
    while (isFreeBit(level, lower) && isFreeBit(level, higher)) {
      if (!claimFreeBit(level, lower)) break;  // taken: its holder merges or frees it later
      if (claimFreeBit(level, higher)) {
        merged = true;
        break;
      }
      setFreeBit(level, lower);
    }
    if (!merged) break;
    index >>= 1;
    ++level;
  }
  counter().fetch_sub(kThread);
}

size_t jqAtomicHeap::CountFreeBlocks(int level) {
  if (level < 0 || level >= _levelCount) return 0;
  FlushCaches();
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
