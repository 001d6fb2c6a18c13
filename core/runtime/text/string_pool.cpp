#include "core/runtime/text/string_pool.h"

#include <cstring>
#include <new>
#include <thread>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/spin_lock.h"

namespace Core {

namespace {

std::atomic<kwStringPool*> gDefaultPool{nullptr};

// --- Free-chunk words --------------------------------------------------------
// Both words sit just before the chunk's end: [end - 4, end - 2) holds the
// distance in units to the next free chunk's end, [end - 2, end) the size in
// units.

inline uint32_t readWord(const char* at) {
  uint16_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
inline void writeWord(char* at, uint32_t v) {
  const uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(at, &w, sizeof w);
}
inline uint32_t chunkUnits(const char* end) { return readWord(end - 2); }
inline uint32_t chunkDistance(const char* end) { return readWord(end - 4); }
inline void setChunkUnits(char* end, uint32_t units) { writeWord(end - 2, units); }
inline void setChunkDistance(char* end, uint32_t units) { writeWord(end - 4, units); }
inline char* nextChunk(char* end) {
  const uint32_t d = chunkDistance(end);
  return d == 0 ? nullptr : end + d * kwStringPoolChunkUnit;
}
inline const char* nextChunk(const char* end) { return nextChunk(const_cast<char*>(end)); }
inline uint32_t unitsBetween(const char* from, const char* to) {
  return static_cast<uint32_t>((to - from) / static_cast<ptrdiff_t>(kwStringPoolChunkUnit));
}
inline size_t bytesOf(uint32_t units) { return static_cast<size_t>(units) * kwStringPoolChunkUnit; }

// First fit inside one block; null when no chunk serves (the block's hint
// then records the largest chunk seen).
char* allocateInBlock(kwStringPoolBlock* block, size_t size) {
  const uint32_t wanted = static_cast<uint32_t>(size / kwStringPoolChunkUnit);
  char* previous = nullptr;
  uint32_t largest = 0;
  for (char* end = block->freeHead; end != nullptr; end = nextChunk(end)) {
    const uint32_t units = chunkUnits(end);
    if (units >= wanted) {
      char* start = end - bytesOf(units);
      if (units == wanted) {
        // Exact fit: the chunk leaves the list.
        char* successor = nextChunk(end);
        if (previous == nullptr) {
          block->freeHead = successor;
        } else {
          setChunkDistance(previous, successor == nullptr ? 0 : unitsBetween(previous, successor));
        }
      } else {
        // The chunk gives its first bytes and keeps its end.
        setChunkUnits(end, units - wanted);
      }
      block->largestFree = -1;
      return start;
    }
    if (units > largest) largest = units;
    previous = end;
  }
  block->largestFree = static_cast<int32_t>(bytesOf(largest));
  return nullptr;
}

// Returns [start, start + size) to the block's free list, merging with the
// chunk that ends at start and the one that begins at start + size. Returns
// the size in bytes of the resulting chunk.
size_t freeInBlock(kwStringPoolBlock* block, char* start, size_t size) {
  char* const newEnd = start + size;
  const uint32_t units = static_cast<uint32_t>(size / kwStringPoolChunkUnit);
  // Find the free chunks around the freed range: `before` ends at or before
  // start, `after` is the first chunk behind it; `beforeBefore` precedes
  // `before` (its distance changes when `before` changes its end).
  char* beforeBefore = nullptr;
  char* before = nullptr;
  char* after = block->freeHead;
  while (after != nullptr && after <= start) {
    beforeBefore = before;
    before = after;
    after = nextChunk(after);
  }
  const bool mergeBefore = before != nullptr && before == start;
  const bool mergeAfter = after != nullptr && after - bytesOf(chunkUnits(after)) == newEnd;

  // Links `link` (a chunk end, or the head when null) to `target`.
  auto linkTo = [block](char* link, char* target) {
    if (link == nullptr) {
      block->freeHead = target;
    } else {
      setChunkDistance(link, target == nullptr ? 0 : unitsBetween(link, target));
    }
  };

  uint32_t merged;
  if (mergeAfter) {
    // The following chunk keeps its end and grows downwards.
    merged = chunkUnits(after) + units + (mergeBefore ? chunkUnits(before) : 0);
    setChunkUnits(after, merged);
    if (mergeBefore) linkTo(beforeBefore, after);
  } else if (mergeBefore) {
    // The preceding chunk's end moves up to the freed range's end.
    merged = chunkUnits(before) + units;
    setChunkUnits(newEnd, merged);
    setChunkDistance(newEnd, after == nullptr ? 0 : unitsBetween(newEnd, after));
    linkTo(beforeBefore, newEnd);
  } else {
    merged = units;
    setChunkUnits(newEnd, merged);
    setChunkDistance(newEnd, after == nullptr ? 0 : unitsBetween(newEnd, after));
    linkTo(before, newEnd);
  }
  const size_t mergedBytes = bytesOf(merged);
  if (block->largestFree != -1 && static_cast<size_t>(block->largestFree) < mergedBytes) {
    block->largestFree = static_cast<int32_t>(mergedBytes);
  }
  return mergedBytes;
}

}  // namespace

int kwStringPoolBlock::countFreeChunks() const {
  int n = 0;
  for (const char* end = freeHead; end != nullptr; end = nextChunk(end)) ++n;
  return n;
}

uint32_t kwStringPoolBlock::freeBytes() const {
  uint32_t bytes = 0;
  for (const char* end = freeHead; end != nullptr; end = nextChunk(end)) {
    bytes += static_cast<uint32_t>(bytesOf(chunkUnits(end)));
  }
  return bytes;
}

// --- The pool --------------------------------------------------------------

kwStringPool::kwStringPool(kwMemoryPool* memoryPool) : kwObject(memoryPool), _memoryPool(memoryPool) {
  _lock._value.store(0, std::memory_order_release);
}

kwStringPool::~kwStringPool() { freeAll(); }

kwStringPool* kwStringPool::create(kwMemoryPool* memoryPool) {
  if (memoryPool == nullptr) return nullptr;
  void* memory = memoryPool->allocateSized(sizeof(kwStringPool), alignof(kwStringPool));
  if (memory == nullptr) return nullptr;
  auto* pool = new (memory) kwStringPool(memoryPool);
  pool->_objectPool = memoryPool;
  if (memoryPool->getPoolIndexValue() >= 0) {
    pool->setPoolIndexBits(static_cast<uint32_t>(memoryPool->getPoolIndexValue()));
  }
  return pool;
}

void kwStringPool::destroy() {
  userRelease();
  kwMemoryPool* objectPool = _objectPool;
  if (objectPool == nullptr) {
    kwObject::destroy();
    return;
  }
  this->~kwStringPool();
  objectPool->freeSized(this, sizeof(kwStringPool));
}

kwStringPool* kwStringPool::getDefaultPool() {
  kwStringPool* pool = gDefaultPool.load(std::memory_order_acquire);
  if (pool != nullptr) return pool;
  kwMemoryPool* memoryPool = kwGetMemoryPool(kwPoolIdString);
  if (memoryPool == nullptr) return nullptr;
  pool = create(memoryPool);
  if (pool == nullptr) return nullptr;
  pool->setSizes(kDefaultBlockSize, kDefaultBucketCount);
  pool->initialize();
  kwStringPool* expected = nullptr;
  if (!gDefaultPool.compare_exchange_strong(expected, pool, std::memory_order_acq_rel)) {
    pool->release();
    return expected;
  }
  return pool;
}

kwStringPool* kwStringPool::getExistingDefaultPool() { return gDefaultPool.load(std::memory_order_acquire); }

void kwStringPool::setDefaultPool(kwStringPool* pool) {
  kwObjectAddRef(pool);
  kwStringPool* old = gDefaultPool.exchange(pool, std::memory_order_acq_rel);
  kwObjectRelease(old);
}

int kwStringPool::setSizes(unsigned blockSize, unsigned bucketCount) {
  if (isInitialized()) return 1;
  size_t size = blockSize;
  if (size < kwStringPoolMinimumBlockSize) size = kwStringPoolMinimumBlockSize;
  if (size > kwStringPoolMaximumBlockSize) size = kwStringPoolMaximumBlockSize;
  size = size / kwStringPoolEntryAlignment * kwStringPoolEntryAlignment;
  _containerSize = static_cast<unsigned>(size);
  _capacity = bucketCount == 0 ? 1 : bucketCount;
  return 0;
}

namespace {

// The pool this thread is working in (its lock held when it has one).
thread_local const kwStringPool* tInside = nullptr;

struct InsidePool {
  explicit InsidePool(const kwStringPool* pool) : _outer(tInside) { tInside = pool; }
  ~InsidePool() { tInside = _outer; }
  InsidePool(const InsidePool&) = delete;
  InsidePool& operator=(const InsidePool&) = delete;
  const kwStringPool* _outer;
};

}  // namespace

int kwStringPool::initialize() {
  if (isInitialized()) return 0;
  if (_memoryPool == nullptr) return 1;
  auto** items = static_cast<kwStringPoolEntry**>(
      _memoryPool->callocateAligned(_capacity, sizeof(kwStringPoolEntry*), alignof(kwStringPoolEntry*)));
  if (items == nullptr) return 1;
  _items = items;
  // setSizes clamps; a pool sized by hand through the fields gets the same.
  if (_containerSize < kwStringPoolMinimumBlockSize || _containerSize > kwStringPoolMaximumBlockSize ||
      _containerSize % kwStringPoolEntryAlignment != 0) {
    const unsigned buckets = _capacity;
    _items = nullptr;
    setSizes(_containerSize, buckets);
    _items = items;
  }
  _container = newBlock(_containerSize, false);
  if (_container == nullptr) {
    _memoryPool->free(_items);
    _items = nullptr;
    return 1;
  }
  return 0;
}

void kwStringPool::setLockMode(bool on) {
  if (on) {
    kwMemoryPool* stringPool = kwGetMemoryPool(kwPoolIdString);
    if (stringPool != nullptr) stringPool->setThreadSafe(true);
    if (_memoryPool != nullptr && _memoryPool != stringPool) _memoryPool->setThreadSafe(true);
  }
  _lockEnabled.store(on, std::memory_order_release);
}

// The thread services' spin lock (blocking).
void kwStringPool::lock() { kwSpinLock::lock(&_lock, true); }

void kwStringPool::unlock() { kwSpinLock::unlock(&_lock); }

kwStringPoolBlock* kwStringPool::newBlock(size_t size, bool large) {
  auto* block = static_cast<kwStringPoolBlock*>(
      _memoryPool->allocateAligned(sizeof(kwStringPoolBlock), alignof(kwStringPoolBlock)));
  if (block == nullptr) return nullptr;
  char* data = static_cast<char*>(_memoryPool->allocateAligned(size, kwStringPoolEntryAlignment));
  if (data == nullptr) {
    _memoryPool->free(block);
    return nullptr;
  }
  block->owner = this;
  block->next = nullptr;
  block->previous = nullptr;
  block->size = static_cast<uint32_t>(size);
  block->data = data;
  block->large = large;
  if (large) {
    // Holds exactly one entry: never offered to other entries.
    block->freeHead = nullptr;
    block->largestFree = 0;
  } else {
    // One free chunk covering the whole block.
    char* end = data + size;
    setChunkUnits(end, static_cast<uint32_t>(size / kwStringPoolChunkUnit));
    setChunkDistance(end, 0);
    block->freeHead = end;
    block->largestFree = -1;
  }
  // Append at the end of the chain.
  if (_container == nullptr) {
    _container = block;
  } else {
    kwStringPoolBlock* last = _container;
    while (last->next != nullptr) last = last->next;
    last->next = block;
    block->previous = last;
  }
  return block;
}

void kwStringPool::unlinkBlock(kwStringPoolBlock* block) {
  if (block->previous != nullptr) block->previous->next = block->next;
  if (block->next != nullptr) block->next->previous = block->previous;
  if (_container == block) _container = block->next;
  block->next = block->previous = nullptr;
}

void kwStringPool::freeBlockRecord(kwStringPoolBlock* block) {
  _memoryPool->free(block->data);
  _memoryPool->free(block);
}

char* kwStringPool::allocateEntry(size_t size, kwStringPoolBlock** blockOut) {
  if (size > kwStringPoolMaximumBlockSize) {
    // Too large for the 16-bit chunk words: a block of its own.
    kwStringPoolBlock* block = newBlock(size, true);
    if (block == nullptr) return nullptr;
    *blockOut = block;
    return block->data;
  }
  for (kwStringPoolBlock* block = _container; block != nullptr; block = block->next) {
    if (block->large) continue;
    if (block->largestFree != -1 && static_cast<size_t>(block->largestFree) < size) continue;
    if (char* at = allocateInBlock(block, size)) {
      *blockOut = block;
      return at;
    }
  }
  // The first block is always an ordinary one of _containerSize bytes (it is
  // never freed), so new blocks take at least that size.
  size_t blockSize = _containerSize;
  if (_container != nullptr && !_container->large && _container->size > blockSize) blockSize = _container->size;
  if (size > blockSize) blockSize = size;
  kwStringPoolBlock* block = newBlock(blockSize, false);
  if (block == nullptr) return nullptr;
  char* at = allocateInBlock(block, size);
  *blockOut = block;
  return at;
}

const char* kwStringPool::findOrAdd(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  if (length > kwStringPoolMaximumTextLength) {
    KW_REPORT_BREAK(kwReportError("String pool: a text of %zu characters is too long to intern.", length));
    return nullptr;
  }
  if (tInside == this) {
    // A report raised while this thread works in the pool (its memory pool
    // failing) names its text again: found, or not interned; never an
    // allocation from the pool that is failing, nor a wait for its lock.
    if (!isInitialized()) return nullptr;
    const uint32_t hash = kwHashString(text, kwFnvOffsetBasis);
    for (kwStringPoolEntry* e = _items[hash % _capacity]; e != nullptr; e = e->next) {
      if (e->hash == hash && std::strcmp(e->text(), text) == 0) {
        e->count.fetch_add(1, std::memory_order_relaxed);
        return e->text();
      }
    }
    return nullptr;
  }
  const bool locked = _lockEnabled.load(std::memory_order_acquire);
  if (locked) lock();
  const InsidePool inside(this);
  if (!isInitialized() && initialize() != 0) {
    if (locked) unlock();
    return nullptr;
  }
  const uint32_t hash = kwHashString(text, kwFnvOffsetBasis);
  const uint32_t bucket = hash % _capacity;
  for (kwStringPoolEntry* e = _items[bucket]; e != nullptr; e = e->next) {
    if (e->hash == hash && std::strcmp(e->text(), text) == 0) {
      e->count.fetch_add(1, std::memory_order_relaxed);
      if (locked) unlock();
      return e->text();
    }
  }
  kwStringPoolBlock* block = nullptr;
  char* at = allocateEntry(kwStringPoolEntrySize(length), &block);
  if (at == nullptr) {
    removeDeferred();
    if (locked) unlock();
    return nullptr;
  }
  auto* entry = new (at) kwStringPoolEntry;
  entry->block = block;
  entry->count.store(1, std::memory_order_relaxed);
  entry->hash = hash;
  std::memcpy(entry->text(), text, length + 1);
  entry->next = _items[bucket];
  _items[bucket] = entry;
  ++_count;
  if (_count > _maxCount) _maxCount = _count;
  if (_count > 2 * _capacity) growBuckets();
  removeDeferred();
  if (locked) unlock();
  return entry->text();
}

void kwStringPool::removeDeferred() {
  while (_deferredCount > 0) {
    kwStringPoolEntry* entry = _deferred[--_deferredCount];
    // Removed only once: a later copy of it in the slots finds it gone.
    for (int i = 0; i < _deferredCount; ++i) {
      if (_deferred[i] == entry) _deferred[i] = nullptr;
    }
    if (entry != nullptr && entry->count.load(std::memory_order_acquire) == 0) removeEntry(entry);
  }
}

// A release never frees an entry that another thread may just have found:
// counts above 1 drop without the lock (compare-and-swap), but the drop from
// 1 to 0 happens only under the lock, where lookups add their references. So
// between that drop and the removal no lookup can revive the entry, and an
// entry is removed exactly once.
void kwStringPool::release(kwStringPoolEntry* entry, kwStringPoolBlock* /*block*/) {
  if (entry == nullptr) return;
  uint32_t count = entry->count.load(std::memory_order_relaxed);
  while (count > 1) {
    if (entry->count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      return;
    }
  }
  if (tInside == this) {
    // From a report raised inside the pool: this thread holds the lock. An
    // entry it ends is removed when the pool's own operation is done (a
    // lookup meanwhile revives it); past the slots it stays, unreferenced.
    if (entry->count.fetch_sub(1, std::memory_order_acq_rel) == 1 && _deferredCount < kDeferredSlots) {
      _deferred[_deferredCount++] = entry;
    }
    return;
  }
  const bool locked = _lockEnabled.load(std::memory_order_acquire);
  if (locked) lock();
  uint32_t before = 0;
  {
    const InsidePool inside(this);
    before = entry->count.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1) {
      removeEntry(entry);
    } else if (before == 0) {
      // Unbalanced release: undo and report instead of corrupting the pool.
      entry->count.fetch_add(1, std::memory_order_relaxed);
    }
    removeDeferred();
  }
  if (locked) unlock();
  if (before == 0) {
    KW_REPORT_BREAK(kwReportError("String pool: \"%s\" released more often than it was referenced.", entry->text()));
  }
}

// Chains stay short however many names a program keeps: past two entries
// per bucket the array doubles and every entry moves by its kept hash. When
// the memory pool cannot serve the larger array the chains just grow.
void kwStringPool::growBuckets() {
  if (_capacity > (1u << 30)) return;
  const unsigned capacity = _capacity * 2;
  auto** items = static_cast<kwStringPoolEntry**>(
      _memoryPool->callocateAligned(capacity, sizeof(kwStringPoolEntry*), alignof(kwStringPoolEntry*)));
  if (items == nullptr) return;
  for (unsigned i = 0; i < _capacity; ++i) {
    kwStringPoolEntry* e = _items[i];
    while (e != nullptr) {
      kwStringPoolEntry* next = e->next;
      const uint32_t bucket = e->hash % capacity;
      e->next = items[bucket];
      items[bucket] = e;
      e = next;
    }
  }
  _memoryPool->free(_items);
  _items = items;
  _capacity = capacity;
}

void kwStringPool::removeEntry(kwStringPoolEntry* entry) {
  const char* text = entry->text();
  const size_t length = std::strlen(text);
  const uint32_t bucket = entry->hash % _capacity;
  for (kwStringPoolEntry** link = &_items[bucket]; *link != nullptr; link = &(*link)->next) {
    if (*link == entry) {
      *link = entry->next;
      break;
    }
  }
  --_count;
  kwStringPoolBlock* block = entry->block;
  if (block->large) {
    unlinkBlock(block);
    freeBlockRecord(block);
    return;
  }
  const size_t merged = freeInBlock(block, reinterpret_cast<char*>(entry), kwStringPoolEntrySize(length));
  if (merged != block->size) return;
  // Wholly free: the first one in the pool's life is kept; later ones are
  // freed, except the chain's first block, which entry allocation needs.
  if (_emptyPages == 0) {
    _emptyPages = 1;
    return;
  }
  if (block == _container) return;
  unlinkBlock(block);
  freeBlockRecord(block);
}

uint32_t kwStringPool::getRefCount(const char* text) {
  return text == nullptr ? 0 : entryOf(text)->count.load(std::memory_order_relaxed);
}

int kwStringPool::getBlockCount() const {
  int n = 0;
  for (const kwStringPoolBlock* b = _container; b != nullptr; b = b->next) ++n;
  return n;
}

int kwStringPool::checkIntegrity() const {
  if (!isInitialized()) return 0;
  // Blocks: linked both ways, owned here, free lists ascending, inside the
  // block and never touching (touching chunks would have merged).
  const kwStringPoolBlock* previous = nullptr;
  for (const kwStringPoolBlock* b = _container; b != nullptr; b = b->next) {
    if (b->owner != this || b->previous != previous) return 1;
    previous = b;
    const char* lastEnd = nullptr;
    for (const char* end = b->freeHead; end != nullptr; end = nextChunk(end)) {
      const uint32_t units = chunkUnits(end);
      const char* start = end - bytesOf(units);
      if (b->large || units == 0 || start < b->data || end > b->data + b->size) return 1;
      if (lastEnd != nullptr && start <= lastEnd) return 1;
      lastEnd = end;
    }
  }
  // Entries: in their bucket, inside a block of the chain, alive.
  unsigned entries = 0;
  for (unsigned i = 0; i < _capacity; ++i) {
    for (const kwStringPoolEntry* e = _items[i]; e != nullptr; e = e->next) {
      if (++entries > _count) return 1;
      if (e->hash != kwHashString(e->text(), kwFnvOffsetBasis) || e->hash % _capacity != i) return 1;
      if (e->count.load(std::memory_order_relaxed) == 0) return 1;
      const kwStringPoolBlock* b = _container;
      while (b != nullptr && b != e->block) b = b->next;
      if (b == nullptr) return 1;
      const char* at = reinterpret_cast<const char*>(e);
      if (at < b->data || at + kwStringPoolEntrySize(std::strlen(e->text())) > b->data + b->size) return 1;
    }
  }
  if (entries != _count) return 1;
  // Each block is filled exactly by its entries and its free chunks (one
  // pass over the buckets per block; meant for tests and debugging).
  for (const kwStringPoolBlock* b = _container; b != nullptr; b = b->next) {
    size_t used = 0;
    for (unsigned i = 0; i < _capacity; ++i) {
      for (const kwStringPoolEntry* e = _items[i]; e != nullptr; e = e->next) {
        if (e->block == b) used += kwStringPoolEntrySize(std::strlen(e->text()));
      }
    }
    if (used + b->freeBytes() != b->size) return 1;
  }
  return 0;
}

void kwStringPool::freeAll() {
  if (_memoryPool == nullptr) return;
  while (_container != nullptr) {
    kwStringPoolBlock* block = _container;
    _container = block->next;
    freeBlockRecord(block);
  }
  if (_items != nullptr) {
    _memoryPool->free(_items);
    _items = nullptr;
  }
  _count = 0;
  _emptyPages = 0;
  _deferredCount = 0;
}

void kwStringPool::userInstantiate(bool fromFile) {
  kwObject::userInstantiate(fromFile);
  if (_memoryPool == nullptr) _memoryPool = getMemoryPool();
  if (_objectPool == nullptr) _objectPool = _memoryPool;
}

void kwStringPool::userRelease() {
  freeAll();
  _lockEnabled.store(false, std::memory_order_release);
}

}  // namespace Core
