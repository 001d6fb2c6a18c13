#pragma once

#include "core/runtime/threads/spin_lock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// The string pool: every name the engine keeps is interned here once and held
// as a kwStringRef (string_ref.h), one counted pointer to the pooled text.
// Equal texts of one pool share one pointer.
//
// Storage. Entries live in blocks; each block is one allocation from the
// pool's memory pool. An entry is a header followed by its text:
//
//   [ block pointer | count (u32, atomic) | pad | next in bucket | text ... 0 | pad ]
//
// so the text pointer alone finds the entry (text - kwStringPoolEntryOverhead),
// its block and, through the block, its pool. Entries take whole granules of
// kwStringPoolEntryAlignment bytes (the header's alignment), so that every
// header in a block is aligned for its pointers.
//
// Free space inside a block is a list of free chunks in ascending address
// order. A free chunk is described by two 16-bit words at its end, in 4-byte
// units (kwStringPoolChunkUnit):
//
//   [ ... free bytes ... | distance to the next free chunk's end (0: last) | size ]
//                                                                         ^ chunk end
//
// The block's free-list head points at the end of its first free chunk. Sizes
// in 4-byte units in 16 bits limit an ordinary block to
// kwStringPoolMaximumBlockSize bytes. A text whose entry would not fit such a
// block gets a block of its own that holds only that entry and has no free
// list ("large" block); it is freed with its entry.

namespace Core {

class kwMemoryPool;
class kwStringPool;
struct kwStringPoolBlock;

struct kwStringPoolEntry {
  kwStringPoolBlock* block;      // the block holding the entry
  std::atomic<uint32_t> count;   // references; changed only atomically
  uint32_t hash;                 // kwHashString of the text (in the word's padding), set once
  kwStringPoolEntry* next;       // next entry of the same bucket chain, or null

  char* text() { return reinterpret_cast<char*>(this) + sizeof(kwStringPoolEntry); }
  const char* text() const { return reinterpret_cast<const char*>(this) + sizeof(kwStringPoolEntry); }
};

// Bytes of entry header in front of each text (three words on a 32-bit build).
constexpr size_t kwStringPoolEntryOverhead = sizeof(kwStringPoolEntry);
static_assert(sizeof(void*) != 8 || kwStringPoolEntryOverhead == 3 * sizeof(void*),
              "the cached hash lives in the count word's padding");
// Entries and blocks are multiples of this.
constexpr size_t kwStringPoolEntryAlignment = alignof(kwStringPoolEntry);
// The unit of the 16-bit chunk words.
constexpr size_t kwStringPoolChunkUnit = 4;
// Largest ordinary block (and entry): what 16 bits of chunk units describe,
// rounded down to whole granules.
constexpr size_t kwStringPoolMaximumBlockSize =
    (0xFFFFu * kwStringPoolChunkUnit) / kwStringPoolEntryAlignment * kwStringPoolEntryAlignment;
// Smallest block size setSizes accepts.
constexpr size_t kwStringPoolMinimumBlockSize = 64;
// Longest text accepted at all (larger requests are refused with a report).
constexpr size_t kwStringPoolMaximumTextLength = 0x7FFFFFFFu - 2 * kwStringPoolEntryOverhead;

// Block bytes an entry for a text of `length` characters takes: header, text
// and terminator, rounded up to whole granules.
constexpr size_t kwStringPoolEntrySize(size_t length) {
  return (length + 1 + kwStringPoolEntryOverhead + kwStringPoolEntryAlignment - 1) / kwStringPoolEntryAlignment *
         kwStringPoolEntryAlignment;
}

struct kwStringPoolBlock {
  kwStringPool* owner;
  kwStringPoolBlock* next;
  kwStringPoolBlock* previous;
  uint32_t size;         // bytes of data
  char* data;            // the block's memory (separately allocated, same memory pool)
  char* freeHead;        // end of the first free chunk, or null when full
  int32_t largestFree;   // bytes of the largest free chunk; -1 = not known
  bool large;            // holds one oversize entry and no free list

  // Inspection (tests, integrity checks).
  int countFreeChunks() const;
  uint32_t freeBytes() const;
  bool isWhollyFree() const { return !large && freeBytes() == size; }
};

// Registered fields. The spin-lock word is a spin-lock field (its one int
// member has the atomic's size and layout; construction writes 0, as the
// constructor does). A pool made through its meta
// object keeps its blocks in the memory pool it was made in.
#define KW_FIELDS_kwStringPool(F)                                          \
  F(_count, kwUnsignedIntMetaField)                                        \
  F(_items, kwRawRefMetaField)                                             \
  F(_emptyPages, kwIntMetaField)                                           \
  F(_container, kwRawRefMetaField)                                         \
  F(_containerSize, kwUnsignedIntMetaField, kwDefault(kDefaultBlockSize))  \
  F(_capacity, kwUnsignedIntMetaField, kwDefault(kDefaultBucketCount))     \
  F(_maxCount, kwUnsignedIntMetaField)                                     \
  F(_maxSize, kwUnsignedIntMetaField)                                      \
  F(_lock, kwSpinLockMetaField)                                            \
  F(_lockEnabled, kwBoolMetaField)

class kwStringPool : public kwObject {
  KW_CLASS(kwStringPool, kwObject, KW_FIELDS_kwStringPool)
  static constexpr unsigned kDefaultBlockSize = 0x4000;
  static constexpr unsigned kDefaultBucketCount = 1024;

  // A pool whose bucket array and blocks come from `memoryPool`; lock off,
  // sizes at their defaults, nothing allocated until initialize.
  explicit kwStringPool(kwMemoryPool* memoryPool);
  ~kwStringPool() override;

  // A pool object made inside `memoryPool` (its header records that pool's
  // index), with one reference; it keeps its blocks in the same memory pool.
  // Null when the memory pool cannot serve it.
  static kwStringPool* create(kwMemoryPool* memoryPool);

  // The engine's pool: the installed one, else created on first use in the
  // memory pool bound to the String pool id (sized with the defaults and
  // initialised). Null while neither exists. Core start-up creates it with
  // the start-up sizes and installs it with setDefaultPool; programs without
  // the Core start-up get the first-use pool or install one themselves.
  static kwStringPool* getDefaultPool();
  // The default pool when one exists; never creates it.
  static kwStringPool* getExistingDefaultPool();
  // Installs the default pool (one reference held); null removes it. Texts
  // interned in the old pool must be gone before it is released.
  static void setDefaultPool(kwStringPool* pool);

  // Before initialize only (1 otherwise). The block size is clamped to
  // [kwStringPoolMinimumBlockSize, kwStringPoolMaximumBlockSize] and rounded
  // down to whole granules; a bucket count of 0 becomes 1.
  int setSizes(unsigned blockSize, unsigned bucketCount);
  // Allocates the bucket array and the first block; 1 when the memory pool
  // refused. The first interning initialises a pool that was not.
  int initialize();
  bool isInitialized() const { return _items != nullptr; }

  // On: makes the String memory pool and this pool's memory pool thread-safe,
  // then takes the spin lock in every operation. Off: stops taking it.
  void setLockMode(bool on);
  bool getLockMode() const { return _lockEnabled.load(std::memory_order_acquire); }

  // The pooled text equal to `text` with one reference added; null for null
  // (and when memory runs out, with a report).
  const char* intern(const char* text) { return findOrAdd(text); }
  const char* findOrAdd(const char* text);

  // Drops one reference; removes the entry when it was the last. Warning:
  // the text must not be used afterwards.
  void release(kwStringPoolEntry* entry, kwStringPoolBlock* block);
  // The object's own release (drops a reference to the pool object).
  using kwObject::release;

  static kwStringPoolEntry* entryOf(const char* text) {
    return reinterpret_cast<kwStringPoolEntry*>(const_cast<char*>(text) - kwStringPoolEntryOverhead);
  }
  // Reference count of a pooled text (0 for null).
  static uint32_t getRefCount(const char* text);

  unsigned getCount() const { return _count; }
  unsigned getMaxCount() const { return _maxCount; }
  // The bucket count: the size set before initialize until the entries
  // outnumber it twice, then doubled as often as they do.
  unsigned getBucketCount() const { return _capacity; }
  unsigned getBlockSize() const { return _containerSize; }
  kwStringPoolBlock* getFirstBlock() const { return _container; }
  int getBlockCount() const;
  kwMemoryPool* getBlockMemoryPool() const { return _memoryPool; }

  // Walks buckets and blocks: every entry in a block of this pool, free
  // lists ordered, inside their blocks and merged, entries plus free space
  // filling each block, _count matching the chains. 0 when sound.
  int checkIntegrity() const;

  // Frees every block and its data, then the bucket array; lock off.
  void userRelease() override;
  // Made through the meta object: the blocks come from the object's pool.
  void userInstantiate(bool fromFile) override;

  // Registered fields, in memory order.
  unsigned _count = 0;                     // entries
  kwStringPoolEntry** _items = nullptr;    // _capacity bucket heads
  int _emptyPages = 0;                     // wholly free blocks kept so far (0 or 1)
  kwStringPoolBlock* _container = nullptr; // first block of the chain
  unsigned _containerSize = kDefaultBlockSize;
  unsigned _capacity = kDefaultBucketCount;
  unsigned _maxCount = 0;
  unsigned _maxSize = 0;                   // statistic these operations leave at 0
  kwSpinLock _lock;                        // the spin lock (while _lockEnabled)
  std::atomic<bool> _lockEnabled{false};

 protected:
  // A pool made by create gives its memory back to the memory pool it was
  // made in, which it remembers: the default pool is released after the
  // registry has shut down, when the object release path no longer frees
  // anything, and a pool may live in a memory pool that has no index.
  void destroy() override;

 private:
  void lock();
  void unlock();
  kwStringPoolBlock* newBlock(size_t size, bool large);
  void freeBlockRecord(kwStringPoolBlock* block);
  void unlinkBlock(kwStringPoolBlock* block);
  // Block space for an entry of `size` bytes; null when memory ran out.
  char* allocateEntry(size_t size, kwStringPoolBlock** blockOut);
  void removeEntry(kwStringPoolEntry* entry);
  void growBuckets();
  void freeAll();
  // Removes the entries that reports raised inside the pool released to 0
  // (a removal there would free into the memory pool that is reporting).
  void removeDeferred();

  kwMemoryPool* _memoryPool = nullptr;  // bucket array and blocks
  kwMemoryPool* _objectPool = nullptr;  // where create() put this object
  static constexpr int kDeferredSlots = 16;
  kwStringPoolEntry* _deferred[kDeferredSlots] = {};  // released to 0 inside the pool
  int _deferredCount = 0;
};

}  // namespace Core
