/*
 * Packs a block's size, alignment code, ownership bit and, while it is empty, its pool binding
 * into one 32-bit word beside the data pointer. Allocating methods check the size first, ask the
 * pool for memory, then finish in setData or setEmpty, which both rewrite the whole word. Because
 * the low bits mean a size with data and a pool without, _data has to be tested before they are
 * read. Reallocation copies when the memory is not owned and otherwise lets the pool resize it.
 */
#include "core/object/containers/memory_block.h"

#include <cstring>

#include "core/runtime/memory/memory_context_link.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

// True means refused. Callers test this before setData, since a larger size would spill into the
// alignment and ownership bits.
bool refuseSize(size_t size) {
  if (size <= kwMemoryMaxSize) return false;
  KW_REPORT_BREAK(kwReportError("Memory block of %zu bytes refused: the limit is %zu bytes.", size, kwMemoryMaxSize));
  return true;
}

// count x elementSize into *size; refused (reported) when the product is
// beyond the limit, overflow included.
bool refuseArray(size_t count, size_t elementSize, size_t* size) {
  // Dividing the limit avoids an overflowing product: with 8-byte elements, 16777215 is the
  // largest count accepted. A zero element size skips the division and gives a size of 0.
  if (elementSize != 0 && count > kwMemoryMaxSize / elementSize) {
    KW_REPORT_BREAK(kwReportError("Memory block of %zu elements of %zu bytes refused: the limit is %zu bytes.", count,
                                  elementSize, kwMemoryMaxSize));
    return true;
  }
  *size = count * elementSize;
  return false;
}

}  // namespace

// Climbs from 4 bytes until the alignment fits: 0 to 4 give code 0, 12 gives code 2 (16 bytes),
// and anything above 131072 bytes stays at code 15.
uint32_t kwMemoryAlignmentCode(size_t alignment) {
  uint32_t code = 0;
  while (code < kwMemoryMaxAlignmentCode && kwMemoryAlignmentOfCode(code) < alignment) ++code;
  return code;
}

uint32_t kwMemoryPoolBinding(const kwMemoryPool* pool) {
  if (pool == nullptr || pool->getPoolIndexValue() < 0) return 0;
  // The added 1 keeps pool index 0 apart from "no pool": index 0 is stored as 1, and getMemoryPool
  // subtracts it again.
  return (static_cast<uint32_t>(pool->getPoolIndexValue()) + 1) & kwMemorySizeMask;
}

kwMemory::kwMemory(kwMemoryPool* pool, size_t alignment) { setEmpty(pool, kwMemoryAlignmentCode(alignment)); }

// Rewriting the whole word also clears bit 31, so an emptied block counts as owned. The old
// pointer is dropped, not freed.
void kwMemory::setEmpty(kwMemoryPool* pool, uint32_t code) {
  _data = nullptr;
  _word = (code << kwMemoryAlignmentShift) | kwMemoryPoolBinding(pool);
}

// The size is not masked here, so it must already have passed the limit check.
void kwMemory::setData(void* data, size_t size, uint32_t code) {
  _data = data;
  _word = (code << kwMemoryAlignmentShift) | static_cast<uint32_t>(size);
}

int kwMemory::setNotOwned(void* data, size_t size) {
  if (refuseSize(size)) return 1;
  setData(data, size, getAlignmentCode());
  // Has to follow setData, which clears bit 31.
  if (data != nullptr) _word |= kwMemoryNotOwnedBit;
  return 0;
}

void kwMemory::setMemoryPool(kwMemoryPool* pool) {
  // With data present the low bits hold its size, which a binding would overwrite.
  if (_data != nullptr) return;
  _word = (_word & kwMemoryAlignmentMask) | kwMemoryPoolBinding(pool);
}

kwMemoryPool* kwMemory::getMemoryPool() const {
  // Not-owned memory reports no pool, so copyFrom on such a block returns 1 without copying.
  if (_data != nullptr) return isOwned() ? kwFindPoolForAddress(_data) : nullptr;
  const uint32_t bound = _word & kwMemorySizeMask;
  return bound != 0 ? kwGetPoolByIndex(static_cast<int>(bound - 1)) : nullptr;
}

void kwMemory::setAlignment(size_t alignment) {
  // Changes only the recorded code; data already held is not moved.
  _word = (_word & ~kwMemoryAlignmentMask) | (kwMemoryAlignmentCode(alignment) << kwMemoryAlignmentShift);
}

int kwMemory::allocate(size_t size, kwMemoryPool* pool) {
  if (refuseSize(size)) return 1;
  void* data = (pool != nullptr && size != 0) ? pool->allocate(size) : nullptr;
  if (data == nullptr) {
    // A request for 0 bytes and a failed allocation both end here; only the result tells them
    // apart.
    setEmpty(pool, 0);
    return size != 0 ? 1 : 0;
  }
  setData(data, size, 0);
  return 0;
}

int kwMemory::allocateAligned(size_t size, size_t alignment, kwMemoryPool* pool) {
  if (refuseSize(size)) return 1;
  const uint32_t code = kwMemoryAlignmentCode(alignment);
  // The pool is given the rounded alignment, so the stored code matches the request made: asking
  // for 24 requests 32.
  void* data = (pool != nullptr && size != 0) ? pool->allocateAligned(size, static_cast<unsigned>(kwMemoryAlignmentOfCode(code))) : nullptr;
  if (data == nullptr) {
    setEmpty(pool, code);
    return size != 0 ? 1 : 0;
  }
  setData(data, size, code);
  return 0;
}

int kwMemory::allocateArray(size_t count, size_t elementSize, kwMemoryPool* pool) {
  size_t size = 0;
  if (refuseArray(count, elementSize, &size)) return 1;
  void* data = (pool != nullptr && size != 0) ? pool->callocate(count, elementSize) : nullptr;
  if (data == nullptr) {
    setEmpty(pool, 0);
    return size != 0 ? 1 : 0;
  }
  setData(data, size, 0);
  return 0;
}

int kwMemory::allocateArrayAligned(size_t count, size_t elementSize, size_t alignment, kwMemoryPool* pool) {
  size_t size = 0;
  if (refuseArray(count, elementSize, &size)) return 1;
  const uint32_t code = kwMemoryAlignmentCode(alignment);
  void* data = (pool != nullptr && size != 0)
                   ? pool->callocateAligned(count, elementSize, static_cast<unsigned>(kwMemoryAlignmentOfCode(code)))
                   : nullptr;
  if (data == nullptr) {
    setEmpty(pool, code);
    return size != 0 ? 1 : 0;
  }
  setData(data, size, code);
  return 0;
}

int kwMemory::copyIntoNewBlock(size_t size, uint32_t code, kwMemoryPool* pool) {
  if (size == 0) return 0;
  if (pool == nullptr) return 1;
  void* data = code == 0 ? pool->allocate(size)
                         : pool->allocateAligned(size, static_cast<unsigned>(kwMemoryAlignmentOfCode(code)));
  if (data == nullptr) return 1;
  const size_t old = getSize();
  // Going from 100 bytes to 40 copies 40; going from 40 to 100 copies 40 and does not fill the
  // rest.
  if (_data != nullptr) std::memcpy(data, _data, old < size ? old : size);
  setData(data, size, code);  // owned from now on; the old memory is left alone
  return 0;
}

int kwMemory::reallocate(size_t size, kwMemoryPool* pool) {
  if (refuseSize(size)) return 1;
  // Tested before the pool is asked to resize, because the pool must not resize memory this block
  // does not own.
  if (!isOwned()) return copyIntoNewBlock(size, 0, pool);
  if (pool == nullptr) return size != 0 || _data != nullptr ? 1 : 0;
  // Nothing to resize: only the binding changes, and the pool is not called.
  if (_data == nullptr && size == 0) {
    setEmpty(pool, 0);
    return 0;
  }
  void* data = pool->reallocate(_data, size);
  if (data == nullptr) {
    if (size != 0) return 1;  // the pool reported it; the block is as it was
    // A null result for size 0 is taken as the old data being gone, so the descriptor must forget
    // it.
    setEmpty(pool, 0);
    return 0;
  }
  setData(data, size, 0);
  return 0;
}

int kwMemory::reallocateAligned(size_t size, size_t alignment, kwMemoryPool* pool) {
  if (refuseSize(size)) return 1;
  const uint32_t code = kwMemoryAlignmentCode(alignment);
  if (!isOwned()) return copyIntoNewBlock(size, code, pool);
  if (pool == nullptr) return size != 0 || _data != nullptr ? 1 : 0;
  if (_data == nullptr && size == 0) {
    setEmpty(pool, code);
    return 0;
  }
  void* data = pool->reallocateAligned(_data, size, static_cast<unsigned>(kwMemoryAlignmentOfCode(code)));
  if (data == nullptr) {
    // Returning before setEmpty keeps the old pointer and size, so the caller can go on using the
    // contents.
    if (size != 0) return 1;
    setEmpty(pool, code);
    return 0;
  }
  setData(data, size, code);
  return 0;
}

int kwMemory::reallocateAlignedInOwnPool(size_t size, size_t alignment) {
  kwMemoryPool* pool = nullptr;
  // For an empty block the default pool is used even when the block is bound to another one.
  if (_data == nullptr || !isOwned()) {
    pool = kwGetMemoryPool(kwPoolIdDefault);
  } else {
    pool = kwFindPoolForAddress(_data);
    if (pool == nullptr) return 1;
  }
  return reallocateAligned(size, alignment, pool);
}

void kwMemory::release() {
  // Read first, because setEmpty overwrites the word that holds the code.
  const uint32_t code = getAlignmentCode();
  if (_data == nullptr) return;
  if (!isOwned()) {
    setEmpty(nullptr, code);
    return;
  }
  kwMemoryPool* pool = kwFindPoolForAddress(_data);
  if (pool != nullptr) pool->free(_data);
  setEmpty(pool, code);
}

void kwMemory::releaseToPool(kwMemoryPool* pool) {
  const uint32_t code = getAlignmentCode();
  // No address lookup is made here, so the caller must name the pool the data came from.
  if (_data != nullptr && isOwned() && pool != nullptr) pool->free(_data);
  setEmpty(pool, code);
}

int kwMemory::copyFrom(const kwMemory* source) { return copyFromInPool(source, getMemoryPool()); }

int kwMemory::copyFromInPool(const kwMemory* source, kwMemoryPool* pool) {
  if (pool == nullptr) return 1;
  if (source == nullptr) {
    setEmpty(getMemoryPool(), getAlignmentCode());
    return 0;
  }
  const size_t size = source->getSize();
  const uint32_t code = source->getAlignmentCode();
  if (size == 0) {
    setEmpty(pool, code);
    return 0;
  }
  void* data = code == 0 ? pool->allocate(size)
                         : pool->allocateAligned(size, static_cast<unsigned>(kwMemoryAlignmentOfCode(code)));
  if (data == nullptr) {
    setEmpty(pool, code);
    return 1;
  }
  // A non-zero size implies that the source has data, since getSize gives 0 for a null pointer.
  std::memcpy(data, source->_data, size);
  setData(data, size, code);
  return 0;
}

void* kwAllocate(size_t size, kwMemoryPool* pool) { return pool != nullptr ? pool->allocate(size) : nullptr; }

void kwFree(void* pointer) {
  if (pointer == nullptr) return;
  kwMemoryPool* pool = kwFindPoolForAddress(pointer);
  if (pool != nullptr) pool->free(pointer);
}

}  // namespace Core
