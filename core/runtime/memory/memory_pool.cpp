#include "core/runtime/memory/memory_pool.h"

#include <cstdio>
#include <cstring>

#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/memory_context_link.h"
#include "core/runtime/memory/pool_lock.h"
#include "core/runtime/memory/pool_poisoning.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/thread.h"

namespace Core {

kwAllocationFailureCallbackType kwAllocationFailureCallback = &kwMemoryPool::logAllocationFailure;

namespace {

struct HookSlot {
  kwAllocationHookCallback callback;
  kwAllocationHookSettings settings;
};

HookSlot gHooks[kwAllocationHookSlots];
int gHookCount = 0;

bool isPowerOfTwo(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

void dispatchHooks(kwMemoryPool* pool, uint32_t kind, void* address, size_t size, int32_t ordinal) {
  kwAllocationEvent event{pool, address, size, ordinal, kind, {-1, -1, -1, -1}};
  for (const HookSlot& slot : gHooks) {
    if (slot.callback == nullptr) continue;
    const uint32_t events = slot.settings.eventMask & kind;
    if (events == 0) continue;
    const int index = pool->getPoolIndexValue();
    // Pool indices 128 and up have no bit in the mask: they are not filtered.
    if (index >= 0 && index < 128 && (slot.settings.poolMask[index / 32] & (1u << (index % 32))) == 0) continue;
    bool matched = (events & 1u) != 0;
    if ((events & 2u) && (slot.settings.sizeFilter == 0 || slot.settings.sizeFilter == size)) matched = true;
    if ((events & (4u | 16u)) && (slot.settings.addressFilter == nullptr || slot.settings.addressFilter == address)) {
      matched = true;
    }
    if (events & 8u) {
      const bool filterSet = slot.settings.ordinalFilter != -1;
      if (filterSet && slot.settings.ordinalFilter == ordinal) matched = true;
      if (filterSet && slot.settings.ordinalFilter != ordinal && !matched) continue;
    } else if (!matched) {
      continue;
    }
    slot.callback(&event);
  }
}

// The guard word, little-endian, one byte at a time (the position need not
// be aligned). It lies in the block's poisoned slack.
KW_POOL_INTERNAL void writeGuard(void* at, int poolIndex) {
  const uint32_t v = static_cast<uint32_t>(poolIndex) ^ kwSentinelXor;
  auto* p = static_cast<uint8_t*>(at);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

constinit thread_local kwHeldPoolLocks kwHeldPoolLockList{};

void kwPoolLockGuard::take(kwSemaphore* lock, Mode mode) {
  if (mode == kSkipWhenHeld && isHeldByCurrentThread(lock)) return;
  _recorded = kwPoolHeldLock::take(lock);
  _lock = lock;
}

void kwPoolLockGuard::drop() { kwPoolHeldLock::drop(_lock, _recorded); }

bool kwPoolLockGuard::isHeldByCurrentThread(const kwSemaphore* lock) {
  const kwHeldPoolLocks& held = kwHeldPoolLockList;
  for (int i = 0; i < held.count; ++i) {
    if (held.locks[i] == lock) return true;
  }
  return false;
}

kwMemoryPool::kwMemoryPool() : kwObject(nullptr) {}

kwMemoryPool::~kwMemoryPool() {
  // A pool may be registered without ever being activated (the "Debug"
  // pool); it must not stay in the context's tables once it is gone.
  if (kwMemoryContextExists()) kwMemoryContextUnregisterPool(this);
  dropLock();
}

// The lock is cleared before it is released: releasing it may free the
// semaphore into this very pool, whose allocateCommon must then not take it.
void kwMemoryPool::dropLock() {
  kwSemaphore* lock = _lock;
  _lock = nullptr;
  kwObjectRelease(lock);
}

void kwMemoryPool::undoActivation() {
  if (kwMemoryContextExists()) kwMemoryContextUnregisterPool(this);
  _active = false;
}

void kwMemoryPool::userRelease() {
  if (_active) deactivate();
}

const char* kwMemoryPool::formatGroupedSize(size_t value, char* buffer, size_t capacity) {
  char digits[32];
  const int n = std::snprintf(digits, sizeof digits, "%zu", value);
  size_t out = 0;
  for (int i = 0; i < n && out + 1 < capacity; ++i) {
    if (i > 0 && (n - i) % 3 == 0) {
      buffer[out++] = ',';
      if (out + 1 >= capacity) break;
    }
    buffer[out++] = digits[i];
  }
  if (capacity > 0) buffer[out] = '\0';
  return buffer;
}

const char* kwMemoryPool::getReportName() const {
  if (!_name.isEmpty()) return _name.c_str();
  // The meta objects exist only while the object system runs (before it
  // starts and after it stops the class's cell may be empty or stale).
  const kwMetaObject* meta = kwIsObjectSystemActive() ? getMeta() : nullptr;
  if (meta != nullptr && !meta->_name.isEmpty()) return meta->_name.c_str();
  return "Memory Pool";
}

void kwMemoryPool::updateStatistics(size_t n, size_t o, size_t t, size_t t0) {
  _totalAllocated += t - t0;  // wraps correctly for t < t0
  _userAllocated += n - o;
  if (n == 0) {
    --_blocksAllocated;
  } else if (o == 0) {
    ++_blocksAllocated;
  }
  raisePeaks();
}

void kwMemoryPool::raisePeaks() {
  if (_blocksAllocated > _peakBlocksAllocated) _peakBlocksAllocated = _blocksAllocated;
  if (_userAllocated > _peakUserAllocated) _peakUserAllocated = _userAllocated;
  if (_totalAllocated > _peakTotalAllocated) _peakTotalAllocated = _totalAllocated;
}

int kwMemoryPool::activate() {
  if (_active) return 1;
  unsigned alignment = _alignment > getMinimumAlignment() ? _alignment : getMinimumAlignment();
  if (alignment < kwPoolMinimumAlignment) alignment = kwPoolMinimumAlignment;
  _alignment = alignment;
  _blocksAllocated = _peakBlocksAllocated = 0;
  _userAllocated = _peakUserAllocated = 0;
  _totalAllocated = _peakTotalAllocated = 0;
  const uint32_t flags = kwGetMemoryDebugFlags();
  if (flags & 1u) _useSentinels = supportsSentinels();
  if (flags & 2u) _fillMemory = true;
  if (flags & 4u) setThreadSafe(true);
  // A pool whose index would not fit the object header (or its kind's tag)
  // is refused, so that no object is ever freed into the wrong pool.
  if (kwMemoryContextIsActive() && kwMemoryContextRegisterPool(this) != 0) return 1;
  _owner = kwThread::getCurrent();
  return 0;
}

int kwMemoryPool::deactivate() {
  setThreadSafe(false);
  if (_blocksAllocated != 0) {
    char bytes[40];
    formatGroupedSize(_userAllocated, bytes, sizeof bytes);
    KW_REPORT_BREAK(kwReportWarning("*** %s [%d]: %d block(s) [%s bytes] still allocated.", getReportName(), _poolIndex,
                                    static_cast<int>(_blocksAllocated), bytes));
    reportLeaks();
  }
  const int result = _checkIntegrity ? checkIntegrity() : 0;
  if (kwMemoryContextExists()) kwMemoryContextUnregisterPool(this);
  return result;
}

int kwMemoryPool::setMemory(void* address, size_t size) {
  if (_active && address != nullptr) return 1;
  _address = address;
  _size = size;
  _kilnworksMemory = false;
  return 0;
}

int kwMemoryPool::createMemory(kwMemoryPool* parent, size_t size, unsigned alignment) {
  if (_active || !isRangeBased()) return 1;
  unsigned a = alignment > getMinimumAlignment() ? alignment : getMinimumAlignment();
  if (a < kwPoolMinimumAlignment) a = kwPoolMinimumAlignment;
  _alignment = a;
  _address = parent != nullptr ? parent->allocateAligned(size, a) : nullptr;
  if (_address != nullptr) {
    _size = size;
    _kilnworksMemory = true;
    _parentPool = parent;
  }
  // Success even when the parent failed: activation then fails on the null
  // address.
  return 0;
}

void kwMemoryPool::unpoisonBlock() {
  if (_address != nullptr) kwPoolUnpoison(_address, _size);
}

void kwMemoryPool::freeOwnedBlock() {
  if (!_kilnworksMemory || _address == nullptr) return;
  kwMemoryPool* holder = kwFindPoolForAddress(_address);
  if (holder == nullptr) holder = _parentPool;
  if (holder != nullptr) holder->free(_address);
  _address = nullptr;
  _size = 0;
  _parentPool = nullptr;
}

unsigned kwMemoryPool::getMinimumAlignment() const { return kwPoolMinimumAlignment; }

int kwMemoryPool::setThreadSafe(bool on) {
  if (!kwIsObjectSystemActive()) return 1;
  if (!on) {
    dropLock();
  } else if (_lock == nullptr) {
    _lock = kwSemaphore::create(getMemoryPool(), 1, 1);
  }
  if (kwMemoryContextIsActive()) kwMemoryContextSetAliasesThreadSafe(this, on);
  return 0;
}

bool kwMemoryPool::contains(const void* address) const {
  const auto* a = static_cast<const uint8_t*>(address);
  const auto* start = static_cast<const uint8_t*>(_address);
  return start != nullptr && a >= start && a < start + _size;
}

// The plain case of allocateCommon: no integrity check, no hook, nothing
// that touches the block's bytes (fill, guard word, poisoning); the caller
// holds the lock, if any. What is left is the ordinal, the alignment rule,
// the kind's own operation (which keeps the statistics) and the failure
// report.
inline __attribute__((always_inline)) void* kwMemoryPool::plainOperation(void* oldBlock, size_t size,
                                                                        unsigned alignment, bool recordsSize,
                                                                        size_t freeSize) {
  if (size == 0) {
    if (recordsSize) {
      freeBlock(oldBlock);
    } else {
      freeSizedBlock(oldBlock, freeSize);
    }
    return nullptr;
  }
  ++_ordinal;
  if (!isPowerOfTwo(alignment)) return nullptr;
  const unsigned effective = alignment > _alignment ? alignment : _alignment;
  void* block = nullptr;
  if (recordsSize) {
    block = reallocateBlock(oldBlock, size, effective);
  } else if (oldBlock == nullptr) {
    block = allocateSizedBlock(size, effective);
  }
  if (block == nullptr) reportFailure(size);
  return block;
}

void kwMemoryPool::reportFailure(size_t size) {
  ++_failedAllocations;
  if (_budgetSetting != nullptr) {
    // A budgeted pool says it once; the later failures are counted.
    if (_budgetReported) return;
    _budgetReported = true;
  }
  if (_reportOnFailure && kwAllocationFailureCallback != nullptr) {
    kwAllocationEvent event{this, nullptr, size, _ordinal, kwAllocationEventFailed, {-1, -1, -1, -1}};
    kwAllocationFailureCallback(&event);
  }
}

void* kwMemoryPool::allocateCommon(void* oldBlock, size_t size, unsigned alignment, bool recordsSize, size_t freeSize) {
  if (!_active || (size == 0 && oldBlock == nullptr)) return nullptr;
  // Range-based pools keep what they do not hand out poisoned (see
  // pool_poisoning.h), so in a sanitizer build they always take the full
  // path.
  if (!KW_POOL_POISONING && !(_checkIntegrity | _fillMemory | _useSentinels) && gHookCount == 0) {
    if (_lock == nullptr) return plainOperation(oldBlock, size, alignment, recordsSize, freeSize);
    return lockedPlainOperation(oldBlock, size, alignment, recordsSize, freeSize);
  }
  return checkedOperation(oldBlock, size, alignment, recordsSize, freeSize);
}

// allocate and free: allocateCommon(nullptr, size, _alignment, true, 0) and
// allocateCommon(block, 0, _alignment, true, 0) (block not null), with their
// plain case (as in allocateCommon) spelled out for these arguments.
inline __attribute__((always_inline)) bool kwMemoryPool::isPlain() const {
  return !KW_POOL_POISONING && _active && !(_checkIntegrity | _fillMemory | _useSentinels) && gHookCount == 0;
}

inline __attribute__((always_inline)) void* kwMemoryPool::plainAllocate(size_t size) {
  ++_ordinal;
  const unsigned alignment = _alignment;
  if (!isPowerOfTwo(alignment)) return nullptr;
  void* block = reallocateBlock(nullptr, size, alignment);
  if (block == nullptr) reportFailure(size);
  return block;
}

void* kwMemoryPool::allocateEntry(size_t size) {
  if (isPlain() && size != 0) {
    if (_lock == nullptr) return plainAllocate(size);
    return lockedAllocate(size);
  }
  return allocateCommon(nullptr, size, _alignment, true, 0);
}

void kwMemoryPool::freeEntry(void* block) {
  if (isPlain()) {
    if (_lock == nullptr) {
      freeBlock(block);
    } else {
      lockedFree(block);
    }
    return;
  }
  allocateCommon(block, 0, _alignment, true, 0);
}

void* kwMemoryPool::lockedAllocate(size_t size) {
  kwSemaphore* lock = _lock;
  const bool recorded = kwPoolHeldLock::take(lock);
  void* block = plainAllocate(size);
  kwPoolHeldLock::drop(lock, recorded);
  return block;
}

void kwMemoryPool::lockedFree(void* block) {
  kwSemaphore* lock = _lock;
  const bool recorded = kwPoolHeldLock::take(lock);
  freeBlock(block);
  kwPoolHeldLock::drop(lock, recorded);
}

// Out of line, so that the unlocked plain path needs no stack frame for the
// lock's guard.
void* kwMemoryPool::lockedPlainOperation(void* oldBlock, size_t size, unsigned alignment, bool recordsSize,
                                         size_t freeSize) {
  kwPoolLockGuard guard(_lock);
  return plainOperation(oldBlock, size, alignment, recordsSize, freeSize);
}

void* kwMemoryPool::checkedOperation(void* oldBlock, size_t size, unsigned alignment, bool recordsSize,
                                     size_t freeSize) {
  kwPoolLockGuard guard(_lock);

  if (_checkIntegrity && checkIntegrity() == 1) {
    KW_REPORT_BREAK(kwReportError("Memory pool (index %d) failed integrity check.", _poolIndex));
  }

  // Range-based pools keep what they do not hand out poisoned (see
  // pool_poisoning.h); blocks of other kinds come from the system heap,
  // which the sanitizer watches itself.
  const bool poisons = KW_POOL_POISONING && isRangeBased();
  // Fill, guard and poisoning need the block's usable size; without them the
  // kind's own operation is all there is to do.
  const bool touchesBytes = poisons || _fillMemory || _useSentinels;

  if (size == 0) {
    if (gHookCount != 0) dispatchHooks(this, kwAllocationEventFreed, oldBlock, 0, -1);
    if (!touchesBytes) {
      if (recordsSize) {
        freeBlock(oldBlock);
      } else {
        freeSizedBlock(oldBlock, freeSize);
      }
      return nullptr;
    }
    const size_t freed = recordsSize ? getAllocationSize(oldBlock) : freeSize;
    if (_fillMemory) std::memset(oldBlock, kwFillFreed, freed);
    const int result = recordsSize ? freeBlock(oldBlock) : freeSizedBlock(oldBlock, freeSize);
    if (poisons && result == 0) kwPoolPoison(oldBlock, freed);
    return nullptr;
  }

  ++_ordinal;
  if (!isPowerOfTwo(alignment)) return nullptr;
  const unsigned effective = alignment > _alignment ? alignment : _alignment;

  void* block = nullptr;
  const size_t oldUsable = poisons && oldBlock != nullptr && recordsSize ? getAllocationSize(oldBlock) : 0;
  if (recordsSize) {
    block = reallocateBlock(oldBlock, size, effective);
  } else if (oldBlock == nullptr) {
    block = allocateSizedBlock(size, effective);
  }

  if (block == nullptr) {
    reportFailure(size);
    return nullptr;
  }

  if (gHookCount != 0) {
    if (oldBlock != nullptr) dispatchHooks(this, kwAllocationEventFreed, oldBlock, 0, -1);
    dispatchHooks(this, kwAllocationEventAllocated, block, size, _ordinal);
  }
  if (!touchesBytes) return block;
  const size_t usable = recordsSize ? getAllocationSize(block) : size;
  if (poisons) {
    // The old block first: a block that stayed in place or moved down over
    // itself ends with exactly its new bytes open.
    kwPoolPoison(oldBlock, oldUsable);
    kwPoolUnpoison(block, usable);
  }
  if (_useSentinels) writeGuard(static_cast<uint8_t*>(block) + usable, _poolIndex);
  if (_fillMemory && oldBlock == nullptr) std::memset(block, kwFillNew, usable);
  return block;
}


void* kwMemoryPool::allocateAligned(size_t size, unsigned alignment) {
  return allocateCommon(nullptr, size, alignment, true, 0);
}

void* kwMemoryPool::callocate(size_t count, size_t size) { return callocateAligned(count, size, _alignment); }

void* kwMemoryPool::callocateAligned(size_t count, size_t size, unsigned alignment) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* block = allocateCommon(nullptr, count * size, alignment, true, 0);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

void* kwMemoryPool::reallocate(void* block, size_t size) { return allocateCommon(block, size, _alignment, true, 0); }

void* kwMemoryPool::reallocateAligned(void* block, size_t size, unsigned alignment) {
  return allocateCommon(block, size, alignment, true, 0);
}


char* kwMemoryPool::duplicateString(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(allocateCommon(nullptr, n, _alignment, true, 0));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

void* kwMemoryPool::allocateSized(size_t size, unsigned alignment) {
  return allocateCommon(nullptr, size, alignment == 0 ? _alignment : alignment, false, 0);
}

void* kwMemoryPool::callocateSized(size_t count, size_t size, unsigned alignment) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* block = allocateCommon(nullptr, count * size, alignment == 0 ? _alignment : alignment, false, 0);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

void kwMemoryPool::freeSized(void* block, size_t size) {
  if (block != nullptr) allocateCommon(block, 0, _alignment, false, size);
}

size_t kwMemoryPool::getAvailableBytes() const { return _totalAllocated > _size ? 0 : _size - _totalAllocated; }

void kwMemoryPool::addAllocationHook(kwAllocationHookCallback callback, const kwAllocationHookSettings* settings) {
  for (HookSlot& slot : gHooks) {
    if (slot.callback == nullptr) {
      slot.callback = callback;
      slot.settings = *settings;
      ++gHookCount;
      return;
    }
  }
}

void kwMemoryPool::removeAllocationHook(kwAllocationHookCallback callback) {
  for (HookSlot& slot : gHooks) {
    if (slot.callback == callback && callback != nullptr) {
      slot.callback = nullptr;
      --gHookCount;
      return;
    }
  }
}

void kwMemoryPool::initAllocationHookSettings(kwAllocationHookSettings* settings) {
  for (uint32_t& w : settings->poolMask) w = 0xFFFFFFFFu;
}

void kwMemoryPool::clearAllocationHookPoolMask(kwAllocationHookSettings* settings) {
  for (uint32_t& w : settings->poolMask) w = 0;
}

void kwMemoryPool::setAllocationHookPoolBit(kwAllocationHookSettings* settings, unsigned poolIndex) {
  if (poolIndex < 128) settings->poolMask[poolIndex / 32] |= 1u << (poolIndex % 32);
}

int kwMemoryPool::getAllocationHookCount() { return gHookCount; }

int kwMemoryPool::logAllocationFailure(const kwAllocationEvent* event) {
  if (event->kind == kwAllocationEventFailed) {
    const char* name = !event->pool->_name.isEmpty() ? event->pool->_name.c_str() : "No name";
    char size[40];
    formatGroupedSize(event->size, size, sizeof size);
    if (const char* setting = event->pool->getBudgetSetting()) {
      char budget[40];
      formatGroupedSize(event->pool->getBudgetBytes(), budget, sizeof budget);
      KW_REPORT_BREAK(kwReportError(
          "Pool %s (index %d) failed on an allocation of size %s: it holds at most its budget of %s bytes; raise the "
          "setting \"%s\" in the project settings (later failures of this pool are counted, not reported).",
          name, event->pool->_poolIndex, size, budget, setting));
    } else {
      KW_REPORT_BREAK(
          kwReportError("Pool %s (index %d) failed on an allocation of size %s.", name, event->pool->_poolIndex, size));
    }
  }
  return 1;
}

}  // namespace Core
