/*
 * Serves small requests from slabs of equal-sized elements, with free lists threaded through the
 * unused elements themselves. Bins are described before activation; activate then takes their
 * storage from the pool, and destroyBins hands it back. In between, allocateFromBins pops a list
 * head and freeToBins pushes one, both answering false when the caller must use its own allocator.
 * The _binsActive flag gates these paths, so the pool's own storage requests are not mistaken for
 * bin traffic.
 */
#include "core/runtime/memory/bin_memory_pool.h"

#include "core/runtime/memory/pool_poisoning.h"

namespace Core {

namespace {

// Free elements are poisoned (pool_poisoning.h); their links are the bins'
// own.
KW_POOL_INTERNAL void* nextOf(void* element) { return kwPoolLoad<void*>(element); }
KW_POOL_INTERNAL void setNext(void* element, void* next) { kwPoolStore(element, next); }

}  // namespace

int kwBinMemoryPool::addBin(size_t elementSize, unsigned count) {
  // The size is stored in 32 bits, so a larger one is refused here instead of being cut short by
  // the cast below.
  if (_active || _binsCount >= kwMaxMemoryBins || elementSize == 0 || count == 0 || elementSize > UINT32_MAX) return 1;
  kwMemoryBin& bin = _bins[_binsCount++];
  bin = kwMemoryBin{};
  bin.elementSize = static_cast<uint32_t>(elementSize);
  bin.elementCount = count;
  return 0;
}

// Rounds up with a mask, which needs a power-of-two alignment: at 32, a 40-byte element gets (40 +
// 31) & ~31 = 64 bytes.
size_t kwBinMemoryPool::getBinStride(int index) const {
  const size_t a = _alignment > kwPoolMinimumAlignment ? _alignment : kwPoolMinimumAlignment;
  return (static_cast<size_t>(_bins[index].elementSize) + a - 1) & ~(a - 1);
}

int kwBinMemoryPool::activate() {
  // Taking storage through the pool moves these counters and peaks, so they are saved here and put
  // back on success and failure alike.
  const size_t blocks = _blocksAllocated, peakBlocks = _peakBlocksAllocated;
  const size_t user = _userAllocated, peakUser = _peakUserAllocated;
  int result = 0;
  int made = 0;
  for (; made < _binsCount; ++made) {
    kwMemoryBin& bin = _bins[made];
    const size_t stride = getBinStride(made);
    // Dividing first catches a product that would wrap and yield a block too small for the links
    // written below.
    if (stride != 0 && bin.elementCount > SIZE_MAX / stride) {
      result = 1;
      break;
    }
    auto* storage = static_cast<char*>(allocateAligned(stride * bin.elementCount, _alignment));
    if (storage == nullptr) {
      result = 1;
      break;
    }
    // The head is the last element; each element points to the one before.
    void* previous = nullptr;
    // With three elements, 0 links to null, 1 to 0 and 2 to 1, so the highest address is handed
    // out first.
    for (uint32_t i = 0; i < bin.elementCount; ++i) {
      setNext(storage + i * stride, previous);
      previous = storage + i * stride;
    }
    // Every element is free.
    kwPoolPoison(storage, stride * bin.elementCount);
    bin.storage = storage;
    bin.freeHead = previous;
    bin.allocatedCount = bin.peakAllocatedCount = bin.failedRequests = 0;
  }
  if (result != 0) {
    // Only bins below made have storage from this run; the one that failed was never filled in.
    for (int i = 0; i < made; ++i) {
      kwPoolUnpoison(_bins[i].storage, getBinStride(i) * _bins[i].elementCount);
      free(_bins[i].storage);
      _bins[i].storage = _bins[i].freeHead = nullptr;
    }
  }
  _blocksAllocated = blocks;
  _peakBlocksAllocated = peakBlocks;
  _userAllocated = user;
  _peakUserAllocated = peakUser;
  _binsActive = result == 0 && _binsCount != 0;
  return result;
}

int kwBinMemoryPool::findBin(const void* address) const {
  const auto* a = static_cast<const char*>(address);
  for (int i = 0; i < _binsCount; ++i) {
    const auto* start = static_cast<const char*>(_bins[i].storage);
    if (start != nullptr && a >= start && a < start + getBinStride(i) * _bins[i].elementCount) return i;
  }
  return -1;
}

bool kwBinMemoryPool::allocateFromBins(size_t size, unsigned alignment, void** block) {
  // The requested alignment must divide the pool's: with 16, a request for 8 passes and one for 32
  // is refused.
  if (!_binsActive || alignment == 0 || _alignment % alignment != 0) return false;
  const size_t want = size + (_useSentinels ? kwSentinelSize : 0);
  int chosen = -1;
  for (int i = 0; i < _binsCount; ++i) {
    if (_bins[i].elementSize == want) {
      chosen = i;
      break;
    }
  }
  // For 40 bytes and bins of 32, 64 and 48, this picks 48. The strict comparison keeps the earlier
  // of two equal bins.
  if (chosen < 0 && _bestFit) {
    for (int i = 0; i < _binsCount; ++i) {
      const kwMemoryBin& bin = _bins[i];
      if (bin.storage != nullptr && bin.elementSize > want &&
          (chosen < 0 || bin.elementSize < _bins[chosen].elementSize)) {
        chosen = i;
      }
    }
  }
  if (chosen < 0) return false;
  kwMemoryBin& bin = _bins[chosen];
  // An exhausted bin ends the search; no larger bin is tried, even with _bestFit.
  if (bin.freeHead == nullptr) {
    ++bin.failedRequests;
    return false;
  }
  *block = bin.freeHead;
  // The link must be read before the element is returned, because the caller's data will overwrite
  // it.
  bin.freeHead = nextOf(bin.freeHead);
  if (++bin.allocatedCount > bin.peakAllocatedCount) bin.peakAllocatedCount = bin.allocatedCount;
  _userAllocated += getBinStride(chosen);
  ++_blocksAllocated;
  raisePeaks();
  return true;
}

bool kwBinMemoryPool::freeToBins(void* block) {
  if (!_binsActive) return false;
  const int i = findBin(block);
  if (i < 0) return false;
  kwMemoryBin& bin = _bins[i];
  // The block must be the element start that allocateFromBins returned, since its first word now
  // becomes the link.
  setNext(block, bin.freeHead);
  bin.freeHead = block;
  --bin.allocatedCount;
  _userAllocated -= getBinStride(i);
  --_blocksAllocated;
  return true;
}

// Reports the element's capacity, not the size asked for: without sentinels, 40 bytes placed in a
// 48-byte element give 48.
bool kwBinMemoryPool::binAllocationSize(const void* block, size_t* size) const {
  if (!_binsActive) return false;
  const int i = findBin(block);
  if (i < 0) return false;
  *size = _bins[i].elementSize - (_useSentinels ? kwSentinelSize : 0);
  return true;
}

void kwBinMemoryPool::destroyBins() {
  // Cleared first, because a storage block's address lies inside its own bin and freeToBins would
  // otherwise claim it as an element.
  _binsActive = false;
  // Storage is freed through the pool, which takes it off the user and block
  // counts that it never entered: keep both as they are.
  const size_t blocks = _blocksAllocated, user = _userAllocated;
  for (int i = 0; i < _binsCount; ++i) {
    if (_bins[i].storage != nullptr) {
      kwPoolUnpoison(_bins[i].storage, getBinStride(i) * _bins[i].elementCount);
      free(_bins[i].storage);
    }
    // Element size and count are kept, so a later activate can rebuild the same bins.
    _bins[i].storage = _bins[i].freeHead = nullptr;
  }
  _blocksAllocated = blocks;
  _userAllocated = user;
}

void kwBinMemoryPool::walkBins(kwMemoryWalkCallback callback, void* user) const {
  // Free elements are found by marking the free list into a bit set, one
  // window of elements at a time (no allocation, linear per window).
  constexpr uint32_t kWindow = 4096;
  for (int i = 0; i < _binsCount; ++i) {
    const kwMemoryBin& bin = _bins[i];
    if (bin.storage == nullptr) continue;
    const size_t stride = getBinStride(i);
    auto* storage = static_cast<char*>(bin.storage);
    for (uint32_t first = 0; first < bin.elementCount; first += kWindow) {
      uint64_t isFree[kWindow / 64] = {};
      const uint32_t count = bin.elementCount - first < kWindow ? bin.elementCount - first : kWindow;
      // The whole free list is followed again for each window, and elements outside it are
      // skipped. Index 5000 falls in the window starting at 4096, as slot 904: word 14, bit 8.
      for (void* e = bin.freeHead; e != nullptr; e = nextOf(e)) {
        const size_t index = static_cast<size_t>(static_cast<char*>(e) - storage) / stride;
        if (index >= first && index < first + count) isFree[(index - first) / 64] |= uint64_t(1) << ((index - first) % 64);
      }
      for (uint32_t k = 0; k < count; ++k) {
        const bool elementFree = (isFree[k / 64] >> (k % 64)) & 1;
        callback(storage + (first + k) * stride, stride, !elementFree, user);
      }
    }
  }
}

}  // namespace Core
