#include "core/object/containers/element_pool.h"

#include <algorithm>
#include <cstring>

#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/result.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/scoped_lock.h"
#include "core/runtime/threads/semaphore.h"

namespace Core {

namespace {

constexpr unsigned kFirstBucket = 4;
constexpr unsigned kLargestBucket = 1024;
constexpr unsigned kBitsPerWord = 32;

unsigned wordsFor(unsigned elements) { return (elements + kBitsPerWord - 1) / kBitsPerWord; }

// Whether the sixteen words from w on are all ones (read as eight 64-bit
// halves, ANDed).
bool allFull16(const uint32_t* w) {
  uint64_t h[8];
  std::memcpy(h, w, sizeof h);
  return ((h[0] & h[1]) & (h[2] & h[3]) & (h[4] & h[5]) & (h[6] & h[7])) == ~uint64_t{0};
}

// The lowest clear bit of a word that is not all ones.
unsigned lowestClearBit(uint32_t word) { return static_cast<unsigned>(__builtin_ctz(~word)); }

}  // namespace

kwMetaObject* kwPoolResolveClass(kwMetaObject* meta) {
  while (meta != nullptr && (meta->_properties & kwMetaHasInstantiateFunction) != 0) {
    kwMetaGetFunction function = meta->getInstantiateFunction();
    if (function == nullptr) break;
    kwMetaObject* instead = function();
    if (instead == nullptr || instead == meta) break;
    meta = instead;
  }
  return meta;
}

void kwPoolDetachHandle(kwObject* object) {
  if (object != nullptr && object->hasHandle()) kwObjectHandleManager::removeObjectIfActive(object);
}

bool kwPoolHandleManagerExists() { return kwObjectHandleManager::findInstance() != nullptr; }

// ---- kwPoolBucket ----

kwPoolBucket::kwPoolBucket(kwMemoryPool* pool) : kwObject(pool), _data(pool, 4) {}

// Without field passes (a bucket of a pool made before the object system
// runs) the destructor frees the block and drops the rest of the chain; after
// them both are already cleared.
kwPoolBucket::~kwPoolBucket() {
  if (_data.hasData()) _data.release();
  kwObjectReleaseAndClear(_next);
}

// ---- kwIndexPool ----

kwIndexPool::kwIndexPool(kwMemoryPool* pool) : kwObject(pool), _data(pool, 4) {}

kwIndexPool::~kwIndexPool() {
  if (_data.hasData()) _data.release();
}

int kwIndexPool::resizeWords(unsigned count, kwMemoryPool* pool) {
  const unsigned old = getWordCount();
  if (count == old) return Keel::kSuccess;
  kwMemoryPool* target = _data.getMemoryPool();
  if (target == nullptr) target = pool != nullptr ? pool : getMemoryPool();
  if (_data.reallocate(static_cast<size_t>(count) * sizeof(uint32_t), target) != 0) return Keel::kFailure;
  if (count > old) std::memset(words() + old, 0, static_cast<size_t>(count - old) * sizeof(uint32_t));
  return Keel::kSuccess;
}

unsigned kwIndexPool::allocateIndex() {
  const unsigned candidate = _allocatedCount;
  unsigned word = candidate >> 5;
  if (word >= getWordCount()) {
    const unsigned bits = std::min(2 * _allocatedCount, _allocatedCount + 1024);
    unsigned count = wordsFor(bits);
    if (count <= word) count = word + 1;
    if (resizeWords(count, nullptr) != 0) return ~0u;
  }
  uint32_t* w = words();
  unsigned index = candidate;
  if ((w[word] >> (candidate & 31)) & 1u) {
    // There are `_allocatedCount` set bits, so some index at or below it is
    // clear: search down from the candidate's word.
    index = ~0u;
    for (int i = static_cast<int>(word); i >= 0; --i) {
      // Runs of full words are passed sixteen at a time.
      while (i >= 15 && allFull16(w + (i - 15))) i -= 16;
      if (i < 0) break;
      if (w[i] == ~0u) continue;
      const unsigned found = static_cast<unsigned>(i) * kBitsPerWord + lowestClearBit(w[i]);
      if (found <= _allocatedCount) {
        index = found;
        break;
      }
    }
    if (index == ~0u) return ~0u;  // only reachable when the count is wrong
  }
  w[index >> 5] |= 1u << (index & 31);
  ++_allocatedCount;
  return index;
}

bool kwIndexPool::freeIndex(unsigned index) {
  if ((index >> 5) >= getWordCount() || !isAllocated(index)) return false;
  words()[index >> 5] &= ~(1u << (index & 31));
  --_allocatedCount;
  return true;
}

void kwIndexPool::clearAll() {
  if (_data.hasData()) std::memset(_data.getData(), 0, _data.getSize());
  _allocatedCount = 0;
}

// ---- kwPool ----

kwPool::kwPool(kwMemoryPool* pool) : kwObject(pool) {}

kwPool::~kwPool() {
  // The typed destructor destructed the elements; what remains is storage.
  // After the field passes every reference here is already null.
  destroyStorage();
  setThreadSafe(false);
  kwObjectReleaseAndClear(_typeOverride);
}

// Runs before the field passes, while the typed pool can still destruct its
// elements: the storage goes here and the lock is deactivated and dropped;
// the field passes find those fields null and release the type override.
void kwPool::userDeallocateFields() {
  destroyStorage();
  setThreadSafe(false);
  kwObject::userDeallocateFields();
}

kwMemoryPool* kwPool::getOwnPool() const {
  if (!isNotPooled()) {
    if (kwMemoryPool* pool = getMemoryPool()) return pool;
  }
  return kwGetMemoryPool(kwPoolIdDefault);
}

void kwPool::destroyStorage() {
  for (kwPoolBucket* bucket = _bucket; bucket != nullptr; bucket = bucket->_next) {
    for (unsigned i = 0; i < bucket->_count; ++i) destructElement(bucket->elementAt(i, _elementSize));
    bucket->_count = 0;
  }
  kwObjectReleaseAndClear(_bucket);
  kwObjectReleaseAndClear(_indices);
  kwObjectReleaseAndClear(_dataPool);
  _capacity = 0;
}

kwPoolBucket* kwPool::makeBucket(unsigned elementSize, unsigned alignment, unsigned count) {
  if (elementSize == 0) {
    KW_REPORT_BREAK(kwReportError("Pool: %s has no element layout; no storage made.", getTypeName()));
    return nullptr;
  }
  // A pool read from a file, or made through its class, may have storage
  // fields without a data pool: its buckets then come from its own pool.
  if (_dataPool == nullptr) {
    kwMemoryPool* own = getOwnPool();
    kwObjectReplaceRef(_dataPool, own);
    _dataPool = own;
  }
  kwPoolBucket* bucket = kwCreateInPool<kwPoolBucket>(_dataPool, _dataPool);
  if (bucket == nullptr) return nullptr;
  if (bucket->_data.allocateArrayAligned(count, elementSize, alignment >= 4 ? alignment : 4, _dataPool) != 0) {
    kwObjectRelease(bucket);
    return nullptr;
  }
  bucket->_count = count;
  for (unsigned i = 0; i < count; ++i) constructElement(bucket->elementAt(i, elementSize), _dataPool);
  return bucket;
}

int kwPool::resizeBitmap() {
  if (_indices == nullptr) {
    _indices = kwCreateInPool<kwIndexPool>(_dataPool, _dataPool);
    if (_indices == nullptr) return Keel::kFailure;
  }
  const unsigned needed = wordsFor(_capacity);
  if (_indices->getWordCount() >= needed) return Keel::kSuccess;
  return _indices->resizeWords(needed, _dataPool);
}

int kwPool::setCapacity(unsigned elementSize, unsigned alignment, int capacity, kwMemoryPool* pool) {
  // The old elements are destructed with the layout they were built with.
  for (kwPoolBucket* bucket = _bucket; bucket != nullptr; bucket = bucket->_next) {
    for (unsigned i = 0; i < bucket->_count; ++i) destructElement(bucket->elementAt(i, _elementSize));
    bucket->_count = 0;
  }
  kwObjectReleaseAndClear(_bucket);

  if (pool == nullptr) pool = getOwnPool();
  kwObjectReplaceRef(_dataPool, pool);
  _dataPool = pool;
  _capacity = 0;
  _peakAllocatedCount = 0;
  _lastAutoDeallocated = 0;
  // Every element was destructed: none is handed out any more.
  if (_indices != nullptr) _indices->clearAll();
  if (capacity <= 0) {
    if (capacity < 0) KW_REPORT_BREAK(kwReportError("Pool: capacity %d refused.", capacity));
    return capacity == 0 ? Keel::kSuccess : Keel::kFailure;
  }

  kwPoolBucket* bucket = makeBucket(elementSize, alignment, static_cast<unsigned>(capacity));
  if (bucket == nullptr) return Keel::kFailure;
  _bucket = bucket;
  _capacity = static_cast<unsigned>(capacity);
  if (resizeBitmap() != 0) {
    destroyStorage();
    return Keel::kFailure;
  }
  return Keel::kSuccess;
}

kwPoolBucket* kwPool::grow(unsigned elementSize, unsigned alignment, int n) {
  if (n < 0) return nullptr;
  if (_bucket == nullptr) {
    if (setCapacity(elementSize, alignment, n == 0 ? static_cast<int>(kFirstBucket) : n, _dataPool) != 0) return nullptr;
    return _bucket;
  }
  unsigned count = static_cast<unsigned>(n);
  if (count == 0) count = _capacity < kFirstBucket ? kFirstBucket : (_capacity < kLargestBucket ? _capacity : kLargestBucket);
  kwPoolBucket* bucket = makeBucket(elementSize, alignment, count);
  if (bucket == nullptr) return nullptr;
  kwPoolBucket* last = _bucket;
  while (last->_next != nullptr) last = last->_next;
  last->_next = bucket;  // the chain takes the new bucket's one reference
  _capacity += count;
  if (resizeBitmap() != 0) {
    // The bucket stays in the chain; without bits for it the pool cannot
    // hand it out, so the capacity does not count it.
    _capacity -= count;
    return nullptr;
  }
  return bucket;
}

void* kwPool::allocateElement(unsigned elementSize, unsigned alignment, unsigned* allocatedCount) {
  kwScopedLock hold(_lock, true);
  unsigned allocated = getAllocatedCount();
  if (allocated >= _capacity) {
    bool reclaimed = false;
    // Elements that a handle also holds qualify while the handle manager
    // exists (it can take the handle away).
    if (_autoRefCount && _capacity > 0) reclaimed = deallocateFirstAvailable(kwPoolHandleManagerExists()) == 0;
    if (!reclaimed) {
      if (_fixed) return nullptr;
      if (grow(elementSize, alignment, 0) == nullptr) return nullptr;
    }
    allocated = getAllocatedCount();
    // A full pool that reclaimed one element has exactly one clear bit
    // below its capacity, the reclaimed one (`_lastAutoDeallocated`):
    // allocateIndex would find it by searching down the bitmap, so it is
    // taken at once.
    const unsigned freed = _lastAutoDeallocated;
    if (reclaimed && allocated + 1 == _capacity && freed < _capacity && _indices != nullptr &&
        (freed >> 5) < _indices->getWordCount() && !_indices->isAllocated(freed)) {
      if (allocated + 1 > _peakAllocatedCount) _peakAllocatedCount = allocated + 1;
      _indices->words()[freed >> 5] |= 1u << (freed & 31);
      ++_indices->_allocatedCount;
      if (allocatedCount != nullptr) *allocatedCount = getAllocatedCount();
      return getElement(static_cast<int>(freed), elementSize);
    }
  }
  if (allocated + 1 > _peakAllocatedCount) _peakAllocatedCount = allocated + 1;
  const unsigned index = _indices->allocateIndex();
  if (index == ~0u) return nullptr;
  if (allocatedCount != nullptr) *allocatedCount = getAllocatedCount();
  return getElement(static_cast<int>(index), elementSize);
}

void kwPool::deallocateUnlocked(void* element, unsigned elementSize) {
  const int index = getIndexOfElement(element, elementSize);
  if (index < 0 || _indices == nullptr) return;
  _indices->freeIndex(static_cast<unsigned>(index));
}

void kwPool::deallocateElement(void* element, unsigned elementSize) {
  kwScopedLock hold(_lock, true);
  deallocateUnlocked(element, elementSize);
}

void kwPool::deallocateAll(unsigned elementSize) {
  if (_indices != nullptr) {
    if (_resetMode) {
      for (unsigned i = 0; i < _capacity; ++i) {
        if (!_indices->isAllocated(i)) continue;
        resetElement(getElement(static_cast<int>(i), elementSize));
        _indices->freeIndex(i);
      }
    } else {
      _indices->clearAll();
    }
  }
  _lastAutoDeallocated = 0;
}

bool kwPool::contains(const void* pointer) const {
  const auto* p = static_cast<const unsigned char*>(pointer);
  for (kwPoolBucket* bucket = _bucket; bucket != nullptr; bucket = bucket->_next) {
    const auto* start = static_cast<const unsigned char*>(bucket->_data.getData());
    if (start != nullptr && p >= start && p < start + bucket->_data.getSize()) return true;
  }
  return false;
}

int kwPool::getIndexOfElement(const void* element, unsigned elementSize) const {
  if (elementSize == 0) return -1;
  const auto* p = static_cast<const unsigned char*>(element);
  unsigned base = 0;
  for (kwPoolBucket* bucket = _bucket; bucket != nullptr; bucket = bucket->_next) {
    const auto* start = static_cast<const unsigned char*>(bucket->_data.getData());
    if (start != nullptr && bucket->_count > 0 && p >= start &&
        p <= start + static_cast<size_t>(bucket->_count - 1) * elementSize) {
      return static_cast<int>(base + static_cast<unsigned>((p - start) / elementSize));
    }
    base += bucket->_count;
  }
  return -1;
}

unsigned char* kwPool::getElement(int index, unsigned elementSize) const {
  if (index < 0) return nullptr;
  unsigned local = static_cast<unsigned>(index);
  for (kwPoolBucket* bucket = _bucket; bucket != nullptr; bucket = bucket->_next) {
    if (local < bucket->_count) return bucket->elementAt(local, elementSize);
    local -= bucket->_count;
  }
  return nullptr;
}

bool kwPool::isElementAllocated(int index) const {
  return _indices != nullptr && index >= 0 && static_cast<unsigned>(index) < _capacity &&
         _indices->isAllocated(static_cast<unsigned>(index));
}

bool kwPool::cutBucketLoop() {
  // Floyd's search: a slow and a fast walker meet inside a loop; walking
  // again from the start and from the meeting point at one step each meets
  // at the loop's first bucket.
  kwPoolBucket* slow = _bucket;
  kwPoolBucket* fast = _bucket;
  do {
    if (fast == nullptr || fast->_next == nullptr) return false;
    slow = slow->_next;
    fast = fast->_next->_next;
  } while (slow != fast);
  kwPoolBucket* first = _bucket;
  while (first != slow) {
    first = first->_next;
    slow = slow->_next;
  }
  kwPoolBucket* last = first;
  while (last->_next != first) last = last->_next;
  kwObjectReleaseAndClear(last->_next);
  return true;
}

int kwPool::acceptLoadedStorage(bool keepElements) {
  const char* fault = nullptr;
  if (cutBucketLoop()) fault = "its bucket chain loops";
  uint64_t total = 0;
  for (kwPoolBucket* bucket = _bucket; fault == nullptr && bucket != nullptr; bucket = bucket->_next) {
    const uint64_t bytes = static_cast<uint64_t>(bucket->_count) * _elementSize;
    const auto address = reinterpret_cast<uintptr_t>(bucket->_data.getData());
    if (bucket->_count > 0 && (address == 0 || bytes > bucket->_data.getSize() ||
                               (_elementAlignment > 1 && address % _elementAlignment != 0))) {
      fault = "a bucket's block does not hold its elements";
    }
    total += bucket->_count;
  }
  if (fault == nullptr && total != _capacity) fault = "its capacity is not the sum of its buckets";
  if (fault == nullptr && _capacity > 0) {
    if (_indices == nullptr || _indices->getWordCount() < wordsFor(_capacity)) {
      fault = "its bitmap is shorter than its capacity";
    } else {
      const uint32_t* words = _indices->words();
      unsigned set = 0;
      for (unsigned w = 0; w < _indices->getWordCount(); ++w) {
        uint32_t word = words[w];
        // Bits of elements beyond the capacity must be clear.
        const uint64_t firstBit = static_cast<uint64_t>(w) * kBitsPerWord;
        if (firstBit + kBitsPerWord > _capacity) {
          const unsigned inside = firstBit >= _capacity ? 0u : static_cast<unsigned>(_capacity - firstBit);
          const uint32_t outsideBits = inside == 0 ? ~0u : ~((1u << inside) - 1u);
          if ((word & outsideBits) != 0) fault = "its bitmap marks elements beyond its capacity";
          word &= ~outsideBits;
        }
        set += static_cast<unsigned>(__builtin_popcount(word));
      }
      if (fault == nullptr && set != _indices->_allocatedCount) fault = "its allocated count is not its bitmap's";
    }
  } else if (fault == nullptr && _indices != nullptr && _indices->_allocatedCount != 0) {
    fault = "it has allocated elements without storage";
  }
  if (fault == nullptr && keepElements) return Keel::kSuccess;
  if (fault == nullptr && _bucket == nullptr && _indices == nullptr) return Keel::kSuccess;

  if (fault != nullptr) {
    KW_REPORT_BREAK(kwReportError("Pool: %s read from a file starts empty: %s.", getTypeName(), fault));
  }
  // The loaded bytes were never constructed elements: drop the buckets
  // without destructing them.
  for (kwPoolBucket* bucket = _bucket; bucket != nullptr; bucket = bucket->_next) bucket->_count = 0;
  kwObjectReleaseAndClear(_bucket);
  kwObjectReleaseAndClear(_indices);
  _capacity = 0;
  _peakAllocatedCount = 0;
  _lastAutoDeallocated = 0;
  return Keel::kFailure;
}

int kwPool::setThreadSafe(bool on) {
  if (on) {
    if (_lock != nullptr) return Keel::kSuccess;
    _lock = kwSemaphore::create(getOwnPool(), 1, 1);
    return _lock != nullptr ? Keel::kSuccess : Keel::kFailure;
  }
  if (_lock == nullptr) return Keel::kSuccess;
  kwSemaphore* lock = _lock;
  _lock = nullptr;
  lock->deactivate();
  kwObjectRelease(lock);
  return Keel::kSuccess;
}

}  // namespace Core
