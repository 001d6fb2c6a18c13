/*
 * Serves allocations by first fit from one memory block, working from the low or the high end
 * according to the pool's direction. Requests and frees are offered to the bins first; what they
 * decline is carved from, or merged back into, the address-ordered free list. Two paired pools can
 * share one control record and free list while each keeps its own counters and its own boundary.
 * That boundary moves with allocations and frees, and contains() compares both to decide whose an
 * address is. Pairing must happen before activation, and the heap exists only between activate()
 * and deactivate().
 */
#include "core/runtime/memory/bidirectional_heap_memory_pool.h"

#include "core/runtime/memory/memory_bits.h"

#include "core/runtime/memory/pool_poisoning.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/semaphore.h"

namespace Core {

namespace {

using Block = kwBidirectionalHeapBlock;

// Sizes are multiples of 8, which leaves the low bits free for flags: a used top-down block of 48
// bytes has header 48 + 3 = 51.
constexpr uint32_t kFlagBits = kwBidirectionalHeapUsedBit | kwBidirectionalHeapTopDownBit;

Block* blockAt(uintptr_t address) { return reinterpret_cast<Block*>(address); }

KW_POOL_INTERNAL uint32_t sizeOf(const Block* b) { return b->header & ~kFlagBits; }
KW_POOL_INTERNAL bool isUsed(const Block* b) { return (b->header & kwBidirectionalHeapUsedBit) != 0; }
KW_POOL_INTERNAL bool isTopDown(const Block* b) { return (b->header & kwBidirectionalHeapTopDownBit) != 0; }
KW_POOL_INTERNAL uintptr_t endOf(const Block* b) { return kwAddressOf(b) + sizeOf(b); }
KW_POOL_INTERNAL Block* physicalNext(const Block* b) { return blockAt(endOf(b)); }
// Clears both flags but leaves the links alone; the caller has to link the block or already have
// it in the list.
KW_POOL_INTERNAL void setFreeBlock(Block* b, size_t size) {
  b->reserved = 0;
  b->header = static_cast<uint32_t>(size);
}

// Needs no null checks as long as position is the low sentinel or a free block, since the end
// marker always follows those.
KW_POOL_INTERNAL void linkAfter(Block* position, Block* b) {
  b->prev = position;
  b->next = position->next;
  position->next->prev = b;
  position->next = b;
}
KW_POOL_INTERNAL void unlink(Block* b) {
  b->prev->next = b->next;
  b->next->prev = b->prev;
}

}  // namespace

kwBidirectionalHeapMemoryPool::kwBidirectionalHeapMemoryPool() = default;

kwBidirectionalHeapMemoryPool::~kwBidirectionalHeapMemoryPool() {
  if (_active) {
    deactivate();
  } else {
    unlinkPartner();
    freeOwnedBlock();
  }
}

kwBidirectionalHeapMemoryPool* kwBidirectionalHeapMemoryPool::partner() const {
  return static_cast<kwBidirectionalHeapMemoryPool*>(_aliasedPool);
}

bool kwBidirectionalHeapMemoryPool::inBlock(const void* address) const {
  const uintptr_t a = kwAddressOf(address);
  return _address != nullptr && a >= kwAddressOf(_address) && a < kwAddressOf(_address) + _size;
}

// The other pool's heap may still be null here; activate() takes it again from a partner that is
// active by then.
int kwBidirectionalHeapMemoryPool::pairWith(kwMemoryPool* other) {
  auto* o = dynamic_cast<kwBidirectionalHeapMemoryPool*>(other);
  if (o == nullptr || o == this || _active || _aliasedPool != nullptr || o->_aliasedPool != nullptr) return 1;
  _heap = o->_heap;
  linkPartner(o);
  return 0;
}

KW_POOL_INTERNAL int kwBidirectionalHeapMemoryPool::activate() {
  if (_active) return 1;
  if (kwMemoryPool::activate() != 0) return 1;
  kwBidirectionalHeapMemoryPool* p = partner();
  const bool shared = p != nullptr && p->_active && p->_heap != nullptr;
  if (shared) {
    // The partner built the shared heap: use its block as it is.
    _address = p->_address;
    _size = p->_size;
    _kilnworksMemory = false;
    _heap = p->_heap;
    // The pool that built the heap already counts the control record and end marker, so counting
    // them here would book them twice.
    _initialOverhead = 0;
  } else {
    if (_address == nullptr || _size == 0) return 1;
    const uintptr_t start = kwAlignUp(kwAddressOf(_address), kwBidirectionalHeapGranule);
    const uintptr_t end = kwAddressOf(_address) + _size;
    const uintptr_t first = start + kwBidirectionalHeapControlSize;
    // Room is needed for 64 bytes of control record, one 24-byte block and the 24-byte end marker.
    // The size is tested again below, because aligning the marker down can cost a few more bytes.
    if (end < first + kwBidirectionalHeapMinimumBlock + kwBidirectionalHeapEndMarkerSize) return 1;
    const uintptr_t marker = kwAlignDown(end - kwBidirectionalHeapEndMarkerSize, kwBidirectionalHeapGranule);
    // One free block must fit the header's size bits.
    if (marker < first + kwBidirectionalHeapMinimumBlock || marker - first > (UINT32_MAX & ~kFlagBits)) return 1;

    auto* heap = reinterpret_cast<kwBidirectionalHeap*>(start);
    Block* free = blockAt(first);
    Block* endMarker = blockAt(marker);
    // Both sentinels and the end marker carry the used bit with size 0, so a neighbour test never
    // takes them for free memory to merge with.
    heap->lowSentinel = {0, kwBidirectionalHeapUsedBit, free, nullptr};
    heap->highHead = {0, kwBidirectionalHeapUsedBit | kwBidirectionalHeapTopDownBit, nullptr, endMarker};
    heap->firstBlock = free;
    heap->freeCount = 1;
    setFreeBlock(free, marker - first);
    free->next = endMarker;
    free->prev = &heap->lowSentinel;
    *endMarker = {0, kwBidirectionalHeapUsedBit | kwBidirectionalHeapTopDownBit, &heap->highHead, free};
    _heap = heap;
    // For 1024 bytes at 0x1000 the first block is at 0x1040 and the marker at 0x13E8, leaving 936
    // free and an overhead of 88. At 0x1004 alignment raises the overhead to 96.
    _initialOverhead = _size - (marker - first);
    _totalAllocated += _initialOverhead;
    raisePeaks();
  }
  // This pool has no used block yet, so its boundary starts at its own end of the heap.
  _furthestBlock = _direction == kTopDown ? _heap->highHead.prev : _heap->firstBlock;
  // Control record, headers and free memory (a partner did this already).
  if (!shared) kwPoolPoison(_address, _size);
  // Bin storage lies inside blocks of this heap, so the heap must be complete before the bins are
  // activated.
  _active = true;
  // Bins that cannot get their storage are dropped for this activation; the
  // pool itself stays active and usable.
  kwBinMemoryPool::activate();
  return 0;
}

int kwBidirectionalHeapMemoryPool::deactivate() {
  if (!_active) return 1;
  // Read before unlinkPartner() breaks the link that tells whether the partner is still active.
  const bool partnerActive = _aliasedPool != nullptr && _aliasedPool->_active;
  unlinkPartner();
  // The bins' storage lies in the heap, so they go while _heap is still set.
  destroyBins();
  const int result = kwMemoryPool::deactivate();
  _active = false;
  // The shared block stays as the sanitizer sees it while the partner uses it.
  if (!partnerActive) unpoisonBlock();
  freeOwnedBlock();
  _totalAllocated -= _initialOverhead;
  _initialOverhead = 0;
  _heap = nullptr;
  _furthestBlock = nullptr;
  return result;
}

// Tells the two layouts apart by bit 0 of the 32-bit word before the data. For data at 0x1080 with
// a gap of 56, that word holds 56 with bit 0 clear, so the header is at 0x1080 - 56 - 8 = 0x1040.
KW_POOL_INTERNAL Block* kwBidirectionalHeapMemoryPool::headerOf(const void* block, size_t* gap) {
  const uintptr_t user = kwAddressOf(block);
  const uint32_t word = kwPoolLoad<uint32_t>(reinterpret_cast<const void*>(user - sizeof(uint32_t)));
  *gap = (word & kwBidirectionalHeapUsedBit) != 0 ? 0 : (word & ~kFlagBits);
  return blockAt(user - *gap - kwBidirectionalHeapHeaderSize);
}

// The result can exceed the requested size because of rounding: without sentinels, 10 bytes plus
// the header become a 24-byte block, which gives 16.
KW_POOL_INTERNAL size_t kwBidirectionalHeapMemoryPool::getAllocationSize(const void* block) const {
  size_t size = 0;
  if (block == nullptr) return 0;
  if (binAllocationSize(block, &size)) return size;
  size_t gap;
  const Block* h = headerOf(block, &gap);
  return sizeOf(h) - gap - kwBidirectionalHeapHeaderSize - (_useSentinels ? kwSentinelSize : 0);
}

// First fit from the low end. The alignment gap stays inside the taken block.
KW_POOL_INTERNAL Block* kwBidirectionalHeapMemoryPool::takeBottomUp(size_t need, unsigned alignment, size_t* gap) {
  Block* endMarker = _heap->highHead.prev;
  for (Block* f = _heap->lowSentinel.next; f != endMarker; f = f->next) {
    const uintptr_t data = kwAddressOf(f) + kwBidirectionalHeapHeaderSize;
    const size_t g = kwAlignUp(data, alignment) - data;
    const size_t size = sizeOf(f);
    if (size < g + need) continue;
    const size_t rest = size - g - need;
    // A smaller rest could not hold a header and two links, so it stays in the taken block. With
    // 936 free bytes at 0x1040, a need of 40 and alignment 64, the gap is 56, the block takes 96
    // and 840 remain at 0x10A0.
    if (rest >= kwBidirectionalHeapMinimumBlock) {
      Block* r = blockAt(kwAddressOf(f) + g + need);
      setFreeBlock(r, rest);
      linkAfter(f, r);
      ++_heap->freeCount;
      setFreeBlock(f, g + need);
    }
    *gap = g;
    return f;
  }
  return nullptr;
}

// First fit from the high end: the block is carved from the top of a free
// block, so that its data ends at the free block's end (less the alignment
// slack).
KW_POOL_INTERNAL Block* kwBidirectionalHeapMemoryPool::takeTopDown(size_t need, unsigned alignment, size_t* gap) {
  for (Block* f = _heap->highHead.prev->prev; f != &_heap->lowSentinel; f = f->prev) {
    const size_t size = sizeOf(f);
    // Tested before the subtraction below, so that the data address is not computed from a block
    // too small for the request.
    if (size < need) continue;
    const uintptr_t fEnd = endOf(f);
    const uintptr_t data = kwAlignDown(fEnd - (need - kwBidirectionalHeapHeaderSize), alignment);
    const uintptr_t start = data - kwBidirectionalHeapHeaderSize;
    // Aligning down can push the header below the free block's start, in which case the search
    // goes on to the next lower block.
    if (data < kwBidirectionalHeapHeaderSize || start < kwAddressOf(f)) continue;
    const size_t top = fEnd - start;
    const size_t rest = size - top;
    // The whole free block is taken and the unused low part becomes the gap. With 56 bytes at
    // 0x1040 and a need of 40, the data lies at 0x1058 and the gap is 16.
    if (rest < kwBidirectionalHeapMinimumBlock) {
      *gap = data - (kwAddressOf(f) + kwBidirectionalHeapHeaderSize);
      return f;
    }
    setFreeBlock(f, rest);
    Block* n = blockAt(start);
    setFreeBlock(n, top);
    linkAfter(f, n);
    ++_heap->freeCount;
    *gap = 0;
    return n;
  }
  return nullptr;
}

KW_POOL_INTERNAL void* kwBidirectionalHeapMemoryPool::allocateBlock(size_t size, unsigned alignment) {
  void* fromBin;
  if (allocateFromBins(size, alignment, &fromBin)) return fromBin;
  // The limit keeps the size within the 32-bit header word. A request for 0 bytes still gets a
  // minimum block below.
  if (_heap == nullptr || size > UINT32_MAX / 2) return nullptr;
  size_t need = kwAlignUp(size + kwBidirectionalHeapHeaderSize + (_useSentinels ? kwSentinelSize : 0),
                        kwBidirectionalHeapGranule);
  if (need < kwBidirectionalHeapMinimumBlock) need = kwBidirectionalHeapMinimumBlock;
  // With at least granule alignment a gap is a multiple of 8, so its word has both low bits free
  // and fits in front of the data without touching the header.
  if (alignment < kwBidirectionalHeapGranule) alignment = static_cast<unsigned>(kwBidirectionalHeapGranule);

  size_t gap = 0;
  Block* b = _direction == kTopDown ? takeTopDown(need, alignment, &gap) : takeBottomUp(need, alignment, &gap);
  if (b == nullptr) return nullptr;
  const uint32_t directionBit = _direction == kTopDown ? kwBidirectionalHeapTopDownBit : 0;
  b->header = sizeOf(b) | kwBidirectionalHeapUsedBit | directionBit;
  // The links lie where user data may go, so the block must leave the list before it is handed
  // out.
  unlink(b);
  --_heap->freeCount;

  if (_direction == kTopDown) {
    if (b < _furthestBlock) _furthestBlock = b;
  } else if (b >= _furthestBlock) {
    _furthestBlock = physicalNext(b);
  }
  _totalAllocated += sizeOf(b);
  _userAllocated += sizeOf(b);
  ++_blocksAllocated;
  raisePeaks();

  const uintptr_t data = kwAddressOf(b) + kwBidirectionalHeapHeaderSize + gap;
  if (gap != 0) {
    const uint32_t word = static_cast<uint32_t>(gap) | directionBit;
    kwPoolStore(reinterpret_cast<void*>(data - sizeof word), word);
  }
  return reinterpret_cast<void*>(data);
}

// The limit must be a linked free block, since the search starts from its prev link. Used blocks
// have no way back to their predecessor, so each segment is walked upwards and its last match is
// kept.
KW_POOL_INTERNAL Block* kwBidirectionalHeapMemoryPool::highestBottomUpBlockBelow(Block* limit) const {
  // Step back one free block at a time; between two free blocks lie only
  // used blocks, walked forward.
  uintptr_t segmentEnd = kwAddressOf(limit);
  for (Block* p = limit->prev;; p = p->prev) {
    const bool atBottom = p == &_heap->lowSentinel;
    Block* b = atBottom ? _heap->firstBlock : physicalNext(p);
    Block* found = nullptr;
    for (; kwAddressOf(b) < segmentEnd; b = physicalNext(b)) {
      if (isUsed(b) && !isTopDown(b)) found = b;
    }
    if (found != nullptr || atBottom) return found;
    segmentEnd = kwAddressOf(p);
  }
}

KW_POOL_INTERNAL int kwBidirectionalHeapMemoryPool::freeBlock(void* block) {
  if (freeToBins(block)) return 0;
  if (_heap == nullptr || block == nullptr) return 1;
  size_t gap;
  Block* h = headerOf(block, &gap);
  // Kept for the counters at the end, because merging changes the header: a 96-byte block joined
  // to 840 free bytes becomes 936, yet only 96 are given back.
  const uint32_t s = sizeOf(h);
  setFreeBlock(h, s);
  Block* n = physicalNext(h);
  Block* endMarker = _heap->highHead.prev;

  if (!isUsed(n)) {
    // Take the free successor's place in the list.
    setFreeBlock(h, s + sizeOf(n));
    h->next = n->next;
    h->prev = n->prev;
    h->prev->next = h;
    h->next->prev = h;
    // Balances the increment after this chain: the merged block replaces its successor in the
    // list, so the count must not change.
    --_heap->freeCount;
  } else if (_direction == kTopDown) {
    // Either search ends at the last free block below h. Each direction starts from the end where
    // its own blocks tend to lie, which shortens the way.
    Block* p = endMarker->prev;
    while (p != &_heap->lowSentinel && p > h) p = p->prev;
    linkAfter(p, h);
  } else {
    Block* p = &_heap->lowSentinel;
    while (p->next != endMarker && p->next < h) p = p->next;
    linkAfter(p, h);
  }
  ++_heap->freeCount;

  Block* m = h;
  Block* p = h->prev;
  // List neighbours need not touch in memory; they merge only when the lower one ends exactly
  // where h starts.
  if (p != &_heap->lowSentinel && endOf(p) == kwAddressOf(h)) {
    setFreeBlock(p, sizeOf(p) + sizeOf(h));
    unlink(h);
    --_heap->freeCount;
    m = p;
  }

  kwBidirectionalHeapMemoryPool* other = partner();
  const bool paired = other != nullptr && other->_active;
  if (_direction == kTopDown && h == _furthestBlock) {
    // The lowest block went: the next used block above the merged free block
    // is the new boundary, unless the partner's blocks lie there.
    Block* b = physicalNext(m);
    // The end marker carries both the used and the top-down bit, so the loop below stops there at
    // the latest.
    if (paired && b < other->_furthestBlock) {
      while (!(isUsed(b) && isTopDown(b))) b = physicalNext(b);
    }
    _furthestBlock = b;
  } else if (_direction == kBottomUp && n == _furthestBlock) {
    // What lies directly below the merged block is used, or m is the first block, so m's start is
    // the new boundary. A partner block may be what lies there, which is why the pair case
    // searches further.
    _furthestBlock = m;
    if (paired && other->_furthestBlock < m) {
      Block* highest = highestBottomUpBlockBelow(m);
      _furthestBlock = highest != nullptr ? physicalNext(highest) : _heap->firstBlock;
    }
  }

  _totalAllocated -= s;
  _userAllocated -= s;
  --_blocksAllocated;
  return 0;
}

KW_POOL_INTERNAL bool kwBidirectionalHeapMemoryPool::contains(const void* address) const {
  if (!inBlock(address)) return false;
  const kwBidirectionalHeapMemoryPool* other = partner();
  if (other == nullptr || _heap == nullptr || !other->_active) return true;
  // Boundaries and headers change with allocations in either pool, so they are read under the
  // lock.
  kwPoolLockGuard guard(_lock, kwPoolLockGuard::kSkipWhenHeld);
  const bool bottomUp = _direction == kBottomUp;
  // The top-down pool's boundary is a block start; the bottom-up one's is a
  // block end. Their used regions overlap when the bottom-up end lies above
  // the top-down start.
  const Block* lowestTopDown = bottomUp ? other->_furthestBlock : _furthestBlock;
  const Block* bottomUpEnd = bottomUp ? _furthestBlock : other->_furthestBlock;
  const auto* a = static_cast<const Block*>(address);
  // Only the overlap needs a walk. With the lowest top-down block at 0x2000 and the bottom-up end
  // at 0x3000, 0x1800 is bottom-up, 0x3800 is top-down and 0x2800 must be looked up. Without an
  // overlap, an address in the free middle counts as inside both pools.
  if (bottomUp && a < lowestTopDown) return true;
  if (!bottomUp && a >= bottomUpEnd) return true;
  if (a < lowestTopDown || a >= bottomUpEnd) return false;
  const Block* endMarker = _heap->highHead.prev;
  // The walk has to begin at a real block start, and this boundary is one; the bottom-up end would
  // lie above the address.
  const Block* b = lowestTopDown;
  while (b != endMarker && endOf(b) <= kwAddressOf(a)) b = physicalNext(b);
  if (b == endMarker || !isUsed(b)) return false;
  return isTopDown(b) == !bottomUp;
}

// Covers the whole heap, so a partner's blocks are reported too. The size passed on includes the
// header slot.
KW_POOL_INTERNAL int kwBidirectionalHeapMemoryPool::walk(kwMemoryWalkCallback callback, void* user) {
  if (_heap == nullptr || callback == nullptr) return 0;
  const Block* endMarker = _heap->highHead.prev;
  for (const Block* b = _heap->firstBlock; b != endMarker; b = physicalNext(b)) {
    void* data = reinterpret_cast<void*>(kwAddressOf(b) + kwBidirectionalHeapHeaderSize);
    if (isUsed(b) && _binsActive) {
      bool binStorage = false;
      for (int i = 0; i < _binsCount && !binStorage; ++i) {
        const uintptr_t s = kwAddressOf(_bins[i].storage);
        binStorage = _bins[i].storage != nullptr && s >= kwAddressOf(b) && s < endOf(b);
      }
      // A block that holds bin storage is left out here, since walkBins() reports on the bins
      // separately.
      if (binStorage) continue;
    }
    callback(data, sizeOf(b), isUsed(b), user);
  }
  walkBins(callback, user);
  return 0;
}

KW_POOL_INTERNAL int kwBidirectionalHeapMemoryPool::checkIntegrity() {
  if (_heap == nullptr) return 0;
  const Block* endMarker = _heap->highHead.prev;
  // The marker is what ends the walk below, so it is checked before anything relies on it.
  if (!inBlock(endMarker)) {
    KW_REPORT_BREAK(kwReportError("pool %d is corrupt at %p", _poolIndex, static_cast<const void*>(endMarker)));
    return 1;
  }
  for (const Block* b = _heap->firstBlock; b != endMarker; b = physicalNext(b)) {
    // A block outside the pool, or one whose size cannot lead to the end
    // marker, ends the walk.
    const uint32_t size = inBlock(b) ? sizeOf(b) : 0;
    // The lower limit also catches size 0, which would keep the walk on the same block for ever. A
    // size of 36 passes it but fails as no multiple of 8.
    if (size < kwBidirectionalHeapMinimumBlock || size % kwBidirectionalHeapGranule != 0 ||
        endOf(b) > kwAddressOf(endMarker)) {
      KW_REPORT_BREAK(kwReportError("pool %d is corrupt at %p", _poolIndex, static_cast<const void*>(b)));
      return 1;
    }
    // Links are tested on free blocks only, because in a used block the same bytes belong to the
    // user. The test covers their range, not whether neighbours point back at each other.
    if (!isUsed(b) && ((b->next != nullptr && !inBlock(b->next)) || (b->prev != nullptr && !inBlock(b->prev)))) {
      KW_REPORT_BREAK(kwReportNotice("pool %d: from %p to %p - 0x%x (%d)", _poolIndex, static_cast<const void*>(b),
                                     reinterpret_cast<const void*>(endOf(b)), size, static_cast<int>(size)));
      KW_REPORT_BREAK(kwReportNotice("block %p: nxt %p prev %p", static_cast<const void*>(b),
                                     static_cast<const void*>(b->next), static_cast<const void*>(b->prev)));
      KW_REPORT_BREAK(kwReportError("pool %d FREE LIST is corrupt at %p", _poolIndex, static_cast<const void*>(b)));
      return 1;
    }
  }
  return 0;
}

}  // namespace Core
