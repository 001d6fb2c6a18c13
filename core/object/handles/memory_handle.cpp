/*
 * Shares one block of memory among handles through a counted record, and guards the block's
 * address with shared and exclusive locks. References are added and dropped through the context,
 * while locks change the record's count word directly by compare-and-swap. Where records are not
 * lockable, a lock call hands out the present address and counts nothing. A successful lock needs
 * its matching unlock, except a labelled one, whose count stays with the record.
 */
#include "core/object/handles/memory_handle.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/object/handles/memory_handle_context.h"
#include "core/runtime/threads/spin_lock.h"

namespace Core {

namespace {

kwMemoryHandleContext* context() { return kwMemoryHandleContext::getInstance(); }

bool lockable() {
  kwMemoryHandleContext* ctx = context();
  return ctx != nullptr && ctx->isLockable();
}

kwInternalLockableHandleMemory* asLockable(kwInternalHandleMemory* record) {
  return static_cast<kwInternalLockableHandleMemory*>(record);
}

// Waiting: the spin count of tries, then sleeps of 0, 0.001, 0.003, ...
// seconds, doubling plus a millisecond up to one second.
class kwBackoff {
 public:
  // False once a non-blocking waiter has used its tries.
  bool wait(bool block) {
    if (++_tries <= spinCount()) return true;
    if (!block) return false;
    std::this_thread::sleep_for(std::chrono::duration<double>(_delay));
    _delay = std::min(2.0 * _delay + 0.001, 1.0);
    return true;
  }

 private:
  static int spinCount() { return std::max(1, kwSpinLock::getSpinCount()); }
  int _tries = 0;
  double _delay = 0.0;
};

// The block as seen while locked: the pinned address, set by the first lock.
void fillPinned(kwInternalLockableHandleMemory* record, kwMemory* out) {
  void* current = record->_data.load(std::memory_order_acquire);
  void* expected = nullptr;
  void* pinned = current;
  // The exchange succeeds just while nothing is pinned. Otherwise expected receives the earlier
  // address, and that one is reported even if _data has changed since.
  if (!record->_pinned.compare_exchange_strong(expected, current, std::memory_order_acq_rel)) pinned = expected;
  const uint32_t size = record->_sizeWord.load(std::memory_order_acquire);
  if (out != nullptr) {
    out->setRaw((size & kwMemoryHandleAlignmentMask) | (pinned != nullptr ? (size & kwMemoryHandleSizeMask) : 0),
                pinned);
  }
}

void fillCurrent(kwInternalHandleMemory* record, kwMemory* out) {
  if (out == nullptr) return;
  void* data = record->_data.load(std::memory_order_acquire);
  const uint32_t size = record->_sizeWord.load(std::memory_order_acquire);
  out->setRaw((size & kwMemoryHandleAlignmentMask) | (data != nullptr ? (size & kwMemoryHandleSizeMask) : 0), data);
}

// Lock counts of other holders: the labelled count does not hold off a
// writer, nor does the writer's own count.
uint32_t otherHolders(kwInternalLockableHandleMemory* record, uint32_t word, uint32_t own) {
  // Example: an exclusive locker, one reader and a labelled count make 3; the label takes off one
  // and own another, leaving 1 to wait for.
  uint32_t locks = (word & kwMemoryHandleLockMask) / kwMemoryHandleLockUnit;
  if (record->_labelWord.load(std::memory_order_acquire) != 0 && locks > 0) --locks;
  return locks > own ? locks - own : 0;
}

void takeBackLockCount(kwInternalHandleMemory* record, uint32_t clearBits) {
  uint32_t word = record->_countWord.load(std::memory_order_relaxed);
  for (;;) {
    uint32_t next = word & ~clearBits;
    // The lock count is never taken below zero: subtracting 0x80000 from a word of 0x00000001
    // would give 0xFFF80001, with the exclusive bit and every lock bit set.
    if ((next & kwMemoryHandleLockMask) != 0) next -= kwMemoryHandleLockUnit;
    if (record->_countWord.compare_exchange_weak(word, next, std::memory_order_acq_rel)) return;
  }
}

}  // namespace

void kwInternalHandleMemory::freeOwnedData() {
  // The exchange leaves null behind, so the destructor can run after releaseRecord() has already
  // freed the block without freeing it twice.
  void* data = _data.exchange(nullptr, std::memory_order_acq_rel);
  if (data != nullptr && (_sizeWord.load(std::memory_order_acquire) & kwMemoryHandleOwnedBit) != 0) kwFree(data);
}

// Adds a reference of its own; a record fresh from createRecord() already counts 1, which is why
// assign() stores it directly.
kwMemoryHandle::kwMemoryHandle(Record* record) : _record(record) {
  if (_record == nullptr) return;
  if (kwMemoryHandleContext* ctx = context()) ctx->retainRecord(_record);
}

kwMemoryHandle::kwMemoryHandle(const kwMemoryHandle& other) : kwMemoryHandle(other._record) {}

kwMemoryHandle& kwMemoryHandle::operator=(const kwMemoryHandle& other) {
  if (this == &other) return *this;
  Record* record = other._record;
  if (record != nullptr) {
    if (kwMemoryHandleContext* ctx = context()) ctx->retainRecord(record);
  }
  release();
  _record = record;
  return *this;
}

// The old record goes even when the new block has no data; the handle is then null, as it is when
// no record can be made.
void kwMemoryHandle::assign(const kwMemory& block, bool owned) {
  release();
  if (!block.hasData()) return;
  if (kwMemoryHandleContext* ctx = context()) _record = ctx->createRecord(block, owned);
}

void kwMemoryHandle::release() {
  Record* record = _record;
  if (record == nullptr) return;
  _record = nullptr;
  if (kwMemoryHandleContext* ctx = context()) ctx->releaseRecord(record);
}

int kwMemoryHandle::lockShared(kwMemory* out) {
  if (_record == nullptr) return Keel::kFailure;
  if (!lockable()) {
    fillCurrent(_record, out);
    return Keel::kSuccess;
  }
  kwInternalLockableHandleMemory* record = asLockable(_record);
  kwBackoff backoff;
  uint32_t word = record->_countWord.load(std::memory_order_relaxed);
  for (;;) {
    // Test and increment act on one word, so no exclusive locker can slip in between: the exchange
    // fails if the word changed, and reloads it for the next round.
    if ((word & kwMemoryHandleExclusiveBit) == 0) {
      if (record->_countWord.compare_exchange_weak(word, word + kwMemoryHandleLockUnit, std::memory_order_acq_rel)) {
        break;
      }
      continue;
    }
    backoff.wait(true);
    word = record->_countWord.load(std::memory_order_relaxed);
  }
  fillPinned(record, out);
  return Keel::kSuccess;
}

int kwMemoryHandle::lockSharedWithLabel(kwMemory* out, int label) {
  if (_record == nullptr) return Keel::kFailure;
  kwMemoryHandleContext* ctx = context();
  if (ctx == nullptr || !ctx->isLockable()) {
    fillCurrent(_record, out);
    return Keel::kSuccess;
  }
  const unsigned value = ctx->getLabelValue(label);
  lockShared(out);
  kwInternalLockableHandleMemory* record = asLockable(_record);
  // Label + 1 keeps label 0 apart from "no label", and the counter's low 16 bits go on top: label
  // 1 at value 3 gives 0x00030002.
  const uint32_t labelWord = ((static_cast<uint32_t>(label) + 1) & 0xFFFFu) | (value << 16);
  // At most one labelled lock count per record: a renewal takes back the
  // count just added.
  if (record->_labelWord.exchange(labelWord, std::memory_order_acq_rel) != 0) takeBackLockCount(record, 0);
  return Keel::kSuccess;
}

void kwMemoryHandle::unlockShared() {
  if (_record == nullptr || !lockable()) return;
  takeBackLockCount(_record, 0);
}

// Works in two stages, bit first and readers second. A caller that still holds a plain shared lock
// on this record counts as another holder, so with block true it waits for itself.
int kwMemoryHandle::lock(kwMemory* out, bool block) {
  if (_record == nullptr) return Keel::kFailure;
  if (!lockable()) {
    fillCurrent(_record, out);
    return Keel::kSuccess;
  }
  kwInternalLockableHandleMemory* record = asLockable(_record);
  // The exclusive bit with the holder's own lock count: from here no new
  // shared lock is granted.
  kwBackoff takeBit;
  for (;;) {
    uint32_t word = record->_countWord.load(std::memory_order_relaxed);
    // With one handle and no locks, 0x00000001 becomes 0x80080001.
    if ((word & kwMemoryHandleExclusiveBit) == 0 &&
        record->_countWord.compare_exchange_strong(word, (word | kwMemoryHandleExclusiveBit) + kwMemoryHandleLockUnit,
                                                   std::memory_order_acq_rel)) {
      break;
    }
    if (!takeBit.wait(block)) return Keel::kFailure;
  }
  // Wait for the shared holders to leave.
  kwBackoff drain;
  while (otherHolders(record, record->_countWord.load(std::memory_order_acquire), 1) != 0) {
    if (!drain.wait(block)) {
      // Giving up drops the bit and the count in one step, so waiting readers can go on.
      takeBackLockCount(record, kwMemoryHandleExclusiveBit);
      return Keel::kFailure;
    }
  }
  fillPinned(record, out);
  return Keel::kSuccess;
}

void kwMemoryHandle::unlock() {
  if (_record == nullptr || !lockable()) return;
  // Clears the exclusive bit whoever set it, so this is for the exclusive holder alone. The pinned
  // address stays.
  takeBackLockCount(_record, kwMemoryHandleExclusiveBit);
}

unsigned kwMemoryHandle::getSize() const {
  if (_record == nullptr) return 0;
  context();
  return _record->_sizeWord.load(std::memory_order_acquire) & kwMemoryHandleSizeMask;
}

void kwMemoryHandle::setSize(unsigned size) {
  if (_record == nullptr) return;
  context();
  uint32_t word = _record->_sizeWord.load(std::memory_order_relaxed);
  // The owner bit and alignment share this word and are carried over. The low 27 bits of size are
  // kept, and the block itself is not resized.
  while (!_record->_sizeWord.compare_exchange_weak(word, (word & ~kwMemoryHandleSizeMask) | (size & kwMemoryHandleSizeMask),
                                                   std::memory_order_acq_rel)) {
  }
}

void kwMemoryHandle::setAlignment(unsigned alignment) {
  if (_record == nullptr) return;
  context();
  const uint32_t code = kwMemoryAlignmentCode(alignment < 4 ? 4 : alignment) << kwMemoryAlignmentShift;
  uint32_t word = _record->_sizeWord.load(std::memory_order_relaxed);
  while (!_record->_sizeWord.compare_exchange_weak(word, (word & ~kwMemoryHandleAlignmentMask) | code,
                                                   std::memory_order_acq_rel)) {
  }
}

bool kwMemoryHandle::ownsMemory() const {
  if (_record == nullptr) return false;
  context();
  return (_record->_sizeWord.load(std::memory_order_acquire) & kwMemoryHandleOwnedBit) != 0;
}

}  // namespace Core
