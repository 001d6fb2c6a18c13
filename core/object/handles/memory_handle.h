#pragma once

#include <atomic>
#include <cstdint>

#include "core/object/containers/memory_block.h"
#include "core/runtime/result.h"

// kwMemoryHandle: a one-word, counted handle on a block of memory. Handles
// share one record; an owned block is freed with the record's last
// reference. Holders that need the block's address lock the handle, which
// pins the address the block is seen at from the first lock on.
//
// Record words (32-bit, each changed only atomically):
//   size word  [31 owns the block | 30..27 alignment code | 26..0 size]
//   count word [31 exclusive | 30..19 lock count (0x80000 each) | 18..0 references]
//   label word [31..16 the label's value at the lock | 15..0 label + 1]; 0: none
//
// Locks (lockable records). A shared lock waits while an exclusive holder
// exists; an exclusive lock takes bit 31 (so new shared lockers wait) and
// then waits until no other shared holder is left, so a writer never works
// under a reader. A record's labelled lock count (at most one, renewed by
// later labelled locks and never taken back) pins the address for the
// label's owner but does not hold off an exclusive locker. Taking a shared
// lock on a record the same thread holds exclusively waits for ever.

namespace Core {

constexpr uint32_t kwMemoryHandleSizeMask = 0x07FFFFFFu;
constexpr uint32_t kwMemoryHandleAlignmentMask = 0x78000000u;
constexpr uint32_t kwMemoryHandleOwnedBit = 0x80000000u;
constexpr uint32_t kwMemoryHandleRefMask = 0x7FFFFu;        // bits 0-18
constexpr uint32_t kwMemoryHandleLockUnit = 0x80000u;       // bit 19
constexpr uint32_t kwMemoryHandleLockMask = 0x7FF80000u;    // bits 19-30
constexpr uint32_t kwMemoryHandleExclusiveBit = 0x80000000u;

// Three words: size, data, count.
struct kwInternalHandleMemory {
  std::atomic<uint32_t> _sizeWord{0};
  std::atomic<void*> _data{nullptr};
  std::atomic<uint32_t> _countWord{1};

  kwInternalHandleMemory() = default;
  // Frees an owned block (the record pool's destruct step).
  ~kwInternalHandleMemory() { freeOwnedData(); }
  void freeOwnedData();
  uint32_t getLockCount() const { return (_countWord.load() & kwMemoryHandleLockMask) / kwMemoryHandleLockUnit; }
  uint32_t getRefCount() const { return _countWord.load() & kwMemoryHandleRefMask; }
};

// Five words: size, data, count, pinned address, label.
struct kwInternalLockableHandleMemory : kwInternalHandleMemory {
  std::atomic<void*> _pinned{nullptr};
  std::atomic<uint32_t> _labelWord{0};
};

class kwMemoryHandle {
 public:
  using Record = kwInternalHandleMemory;

  kwMemoryHandle() = default;
  // Stores the record and adds a reference.
  explicit kwMemoryHandle(Record* record);
  kwMemoryHandle(const kwMemoryHandle& other);
  kwMemoryHandle& operator=(const kwMemoryHandle& other);
  ~kwMemoryHandle() { release(); }

  // Releases the present record; a block with data gets a new record
  // (owned: the record frees the block with its last reference).
  void assign(const kwMemory& block, bool owned);
  void release();

  int lockShared(kwMemory* out);
  int lockSharedWithLabel(kwMemory* out, int label);
  void unlockShared();
  // Exclusive lock: block false gives up (1, nothing left behind) when it
  // cannot be had after the spin count of tries.
  int lock(kwMemory* out, bool block);
  void unlock();

  unsigned getSize() const;
  void setSize(unsigned size);
  void setAlignment(unsigned alignment);
  bool ownsMemory() const;

  bool isNull() const { return _record == nullptr; }
  Record* getRecord() const { return _record; }

 private:
  Record* _record = nullptr;
};

}  // namespace Core
