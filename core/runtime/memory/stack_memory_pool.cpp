/*
 * Serves allocations from one contiguous block by moving _stackPointer up while 32-bit size
 * records grow down from the top. Lookups and frees find a block by subtracting record sizes from
 * _stackPointer, newest first, until they reach the region that holds the address, so the records
 * must add up to the used bytes. Without kept records only the newest region can be found this
 * way. activate sets both pointers and must succeed before blocks are requested; deactivate clears
 * them before it releases the block.
 */
#include "core/runtime/memory/stack_memory_pool.h"

#include "core/runtime/memory/memory_bits.h"
#include "core/runtime/memory/pool_poisoning.h"

#include <cstring>

#include "core/runtime/text/report.h"

namespace Core {

namespace {

// The size records lie in the pool's poisoned bookkeeping (pool_poisoning.h).
KW_POOL_INTERNAL uint32_t loadRecord(const void* at) { return kwPoolLoad<uint32_t>(at); }
KW_POOL_INTERNAL void storeRecord(void* at, uint32_t value) { kwPoolStore(at, value); }

}  // namespace

kwStackMemoryPool::~kwStackMemoryPool() {
  if (_active) deactivate();
}

// Rounds down, so the record lies wholly inside the block: with _address 0x1000 and _size 0x102,
// 0x10FE becomes 0x10FC and the word ends at 0x1100.
uint8_t* kwStackMemoryPool::topSlot() const {
  const auto last = reinterpret_cast<uintptr_t>(_address) + _size - kwStackRecordSize;
  return reinterpret_cast<uint8_t*>(last & ~static_cast<uintptr_t>(kwStackRecordSize - 1));
}

// With records kept, _nextSize is the slot below the newest record; in an empty pool the slot
// above it lies past topSlot, hence null. Without them _nextSize stays at the top slot, and a zero
// there means that no size is known.
uint8_t* kwStackMemoryPool::newestSlot() const {
  if (keepsRecords()) {
    uint8_t* slot = _nextSize + kwStackRecordSize;
    return slot <= topSlot() ? slot : nullptr;
  }
  return loadRecord(_nextSize) != 0 ? _nextSize : nullptr;
}

int kwStackMemoryPool::activate() {
  if (kwMemoryPool::activate() != 0) return 1;
  // Rounding can move the top slot below an unaligned block: 4 bytes at 0x1002 give slot 0x1000.
  // Such a block cannot hold even one record, so the base activation is undone.
  if (_address == nullptr || _size < kwStackRecordSize ||
      reinterpret_cast<uintptr_t>(topSlot()) < reinterpret_cast<uintptr_t>(_address)) {
    undoActivation();
    return 1;
  }
  _stackPointer = static_cast<uint8_t*>(_address);
  _nextSize = topSlot();
  // The zero makes newestSlot return null before the first allocation when records are not kept.
  storeRecord(_nextSize, 0);
  kwPoolPoison(_address, _size);
  _active = true;
  return 0;
}

int kwStackMemoryPool::deactivate() {
  if (!_active) return 0;
  const int result = kwMemoryPool::deactivate();
  _active = false;
  _stackPointer = nullptr;
  _nextSize = nullptr;
  unpoisonBlock();
  freeOwnedBlock();
  return result;
}

void* kwStackMemoryPool::allocateBlock(size_t size, unsigned alignment) {
  const auto sp = reinterpret_cast<uintptr_t>(_stackPointer);
  const uintptr_t block = kwAlignUp(sp, alignment);
  const auto limit = reinterpret_cast<uintptr_t>(_nextSize);
  // block is compared with limit before the subtraction, which would otherwise wrap. After a
  // completely filling allocation limit lies below sp, and this test then refuses the request.
  if (block < sp || block > limit || size > limit - block) return nullptr;
  // The region covers alignment gap, user bytes and guard word. Without sentinels, 20 bytes
  // aligned to 16 at 0x1004 start at 0x1010 and take 12 + 20 = 32 bytes. The next line tests again
  // because the gap and guard also have to fit below the record slot.
  const size_t n = (block - sp) + size + guardSize();
  if (n > kwStackRecordSizeMask || n > limit - sp) return nullptr;
  _stackPointer += n;
  storeRecord(_nextSize, static_cast<uint32_t>(n));
  if (keepsRecords()) _nextSize -= kwStackRecordSize;
  _totalAllocated += n + _overheadSize;
  _userAllocated += n;
  ++_blocksAllocated;
  raisePeaks();
  return reinterpret_cast<void*>(block);
}

size_t kwStackMemoryPool::getAllocationSize(const void* block) const {
  const auto* at = static_cast<const uint8_t*>(block);
  uint8_t* slot = newestSlot();
  if (slot == nullptr || at < _address || at >= _stackPointer) return 0;
  const uint8_t* regionStart = _stackPointer;
  const uint8_t* last = keepsRecords() ? topSlot() : slot;
  // Going up through the slots goes back in time, so the cost grows with the number of newer
  // blocks. For the 32-byte region at 0x1004 and block 0x1010, the 12 gap bytes are taken off and
  // 20 is returned.
  for (; slot <= last; slot += kwStackRecordSize) {
    const size_t size = loadRecord(slot) & kwStackRecordSizeMask;
    regionStart -= size;
    if (regionStart <= at) {
      const size_t used = guardSize() + static_cast<size_t>(at - regionStart);
      return size > used ? size - used : 0;
    }
  }
  return 0;
}

int kwStackMemoryPool::freeBlock(void* block) {
  auto* at = static_cast<uint8_t*>(block);
  if (at < _address || at >= _stackPointer) {
    kwReportError("Stack pool %s: free of %p, which is not a live block of the pool.", getReportName(), block);
    return 1;
  }
  uint8_t* slot = newestSlot();
  if (!keepsRecords()) {
    const uint32_t size = slot != nullptr ? loadRecord(slot) : 0;
    if (size != 0 && at >= _stackPointer - size) {
      _stackPointer -= size;
      storeRecord(_nextSize, 0);
      _totalAllocated -= size;
      _userAllocated -= size;
    }
    // An older block: its size is unknown and nothing is released.
    --_blocksAllocated;
    return 0;
  }
  if (slot == nullptr) {
    kwReportError("Stack pool %s: free of %p while no block is live.", getReportName(), block);
    return 1;
  }
  const size_t newest = loadRecord(slot) & kwStackRecordSizeMask;
  uint8_t* regionStart = _stackPointer - newest;
  if (at < regionStart) {
    // Not the newest block: mark its record; it is given back when every
    // newer block is gone.
    for (uint8_t* s = slot + kwStackRecordSize; s <= topSlot(); s += kwStackRecordSize) {
      const uint32_t record = loadRecord(s);
      regionStart -= record & kwStackRecordSizeMask;
      if (regionStart <= at) {
        if ((record & kwStackRecordFreedBit) != 0) {
          kwReportError("Stack pool %s: block %p freed twice.", getReportName(), block);
          return 1;
        }
        storeRecord(s, record | kwStackRecordFreedBit);
        // The statistics drop now although _stackPointer stays, so the pop loop below must not
        // subtract this region a second time.
        _totalAllocated -= (record & kwStackRecordSizeMask) + _overheadSize;
        _userAllocated -= record & kwStackRecordSizeMask;
        --_blocksAllocated;
        return 0;
      }
    }
    return 1;
  }
  _stackPointer = regionStart;
  _totalAllocated -= newest + _overheadSize;
  _userAllocated -= newest;
  --_blocksAllocated;
  // Pop older records that were freed out of order.
  uint8_t* s = slot + kwStackRecordSize;
  // With regions of 16, 32 and 48 bytes, freeing the second only marks it. Freeing the third then
  // takes off 48 and 32, stops at the live first record and leaves 16 bytes used, with _nextSize
  // just under that record.
  for (; s <= topSlot(); s += kwStackRecordSize) {
    const uint32_t record = loadRecord(s);
    if ((record & kwStackRecordFreedBit) == 0) break;
    _stackPointer -= record & kwStackRecordSizeMask;
  }
  _nextSize = s - kwStackRecordSize;
  return 0;
}

// Frees first and allocates afterwards, so the newest block can grow or shrink in the space it
// already occupies. On failure null is returned and the old block remains valid.
void* kwStackMemoryPool::reallocateBlock(void* block, size_t size, unsigned alignment) {
  if (block == nullptr) return allocateBlock(size, alignment);
  auto* at = static_cast<uint8_t*>(block);
  if (at < _address || at >= _stackPointer) {
    kwReportError("Stack pool %s: reallocation of %p, which is not a live block of the pool.", getReportName(), block);
    return nullptr;
  }
  size_t oldSize = getAllocationSize(block);
  // Without records an older block's size is unknown; everything up to the
  // stack pointer bounds it.
  if (oldSize == 0) oldSize = static_cast<size_t>(_stackPointer - at);
  // The free below may give the block back before the new allocation is
  // tried; keep what it changes, so that a failed allocation leaves the old
  // block live.
  uint8_t* const savedPointer = _stackPointer;
  uint8_t* const savedNext = _nextSize;
  const size_t savedTotal = _totalAllocated, savedUser = _userAllocated, savedBlocks = _blocksAllocated;
  uint8_t* const recordSlot = newestSlot();
  const uint32_t savedRecord = recordSlot != nullptr ? loadRecord(recordSlot) : 0;
  uint8_t* markedSlot = nullptr;
  uint32_t markedRecord = 0;
  if (keepsRecords() && recordSlot != nullptr) {
    // Find the record of the block, which free may mark.
    uint8_t* regionStart = _stackPointer;
    for (uint8_t* s = recordSlot; s <= topSlot(); s += kwStackRecordSize) {
      regionStart -= loadRecord(s) & kwStackRecordSizeMask;
      if (regionStart <= at) {
        markedSlot = s;
        markedRecord = loadRecord(s);
        break;
      }
    }
  }
  if (freeBlock(block) != 0) return nullptr;
  void* moved = allocateBlock(size, alignment);
  if (moved == nullptr) {
    // A failed allocateBlock changes nothing, so only the free has to be undone. Popping leaves
    // record words intact; the ones to rewrite are the slot cleared without records and the record
    // marked for an older block.
    _stackPointer = savedPointer;
    _nextSize = savedNext;
    _totalAllocated = savedTotal;
    _userAllocated = savedUser;
    _blocksAllocated = savedBlocks;
    if (recordSlot != nullptr) storeRecord(recordSlot, savedRecord);
    if (markedSlot != nullptr) storeRecord(markedSlot, markedRecord);
    return nullptr;
  }
  // The new block is still poisoned, and an older block's bytes up to the
  // stack pointer may hold guard words: allocateCommon sets what is open.
  if (moved != block) kwPoolCopy(moved, block, size < oldSize ? size : oldSize);
  return moved;
}

int kwStackMemoryPool::walk(kwMemoryWalkCallback callback, void* user) {
  if (!keepsRecords() || !_active) return 1;
  auto regionStart = reinterpret_cast<uintptr_t>(_address);
  // Runs from the oldest block to the newest. A record does not store its gap, so the address is
  // rebuilt from _alignment, and the size reported is that of the whole region.
  for (uint8_t* s = topSlot(); s > _nextSize; s -= kwStackRecordSize) {
    const uint32_t record = loadRecord(s);
    const size_t size = record & kwStackRecordSizeMask;
    callback(reinterpret_cast<void*>(kwAlignUp(regionStart, _alignment)), size, (record & kwStackRecordFreedBit) == 0, user);
    regionStart += size;
  }
  uint8_t* freeEnd = _nextSize + kwStackRecordSize;
  // The next record slot counts as free space; in a full pool the range is empty and is not
  // reported.
  if (freeEnd > _stackPointer) callback(_stackPointer, static_cast<size_t>(freeEnd - _stackPointer), false, user);
  return 0;
}

int kwStackMemoryPool::checkIntegrity() {
  if (!_active) return 0;
  // An allocation that fills the pool ends at its own record, which is _nextSize + 4 once
  // _nextSize has moved down.
  if (_stackPointer < _address || _stackPointer > _nextSize + kwStackRecordSize) return 1;
  if (!keepsRecords()) return 0;
  size_t used = 0;
  size_t live = 0;
  for (uint8_t* s = topSlot(); s > _nextSize; s -= kwStackRecordSize) {
    const uint32_t record = loadRecord(s);
    used += record & kwStackRecordSizeMask;
    if ((record & kwStackRecordFreedBit) == 0) ++live;
  }
  // The newest record is never a freed one: freeing the newest block pops
  // every freed record under it.
  uint8_t* newest = newestSlot();
  if (newest != nullptr && (loadRecord(newest) & kwStackRecordFreedBit) != 0) return 1;
  // Marked regions still occupy the stack and count in used, but they have already left
  // _blocksAllocated and so are missing from live.
  return used == static_cast<size_t>(_stackPointer - static_cast<uint8_t*>(_address)) && live == _blocksAllocated ? 0 : 1;
}

}  // namespace Core
