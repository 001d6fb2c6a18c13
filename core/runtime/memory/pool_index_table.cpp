#include "core/runtime/memory/pool_index_table.h"

#include "core/object/meta/object.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/memory_pool_frame.h"
#include "core/runtime/memory/memory_pool_handle_pool.h"
#include "core/runtime/memory/pool_object.h"

namespace Core {

int kwPoolIndexTable::create(kwMemoryPool* pool, int slots) {
  release();
  if (pool == nullptr) return 1;
  _handles = kwCreateMemoryObject<kwMemoryPoolHandlePool>(pool, pool);
  if (_handles == nullptr) return 1;
  // One step, so that the free list runs 0, 1, 2, ... (the handle pool
  // links each step's new handles in front of those already free).
  const int limit = static_cast<int>(kwObjectPoolIndexLimit);
  return _handles->setCapacity(slots < 4 ? 4 : (slots > limit ? limit : slots));
}

void kwPoolIndexTable::release() {
  kwMemoryPoolHandlePool* handles = _handles;
  _handles = nullptr;
  kwObjectRelease(handles);
}

int kwPoolIndexTable::size() const { return _handles != nullptr ? _handles->getCapacity() : 0; }

bool kwPoolIndexTable::inUse(int index) const { return _handles != nullptr && _handles->isInUse(index); }

kwMemoryPool* kwPoolIndexTable::get(int index) const {
  return index >= 0 && index < size() ? (*_handles)[index] : nullptr;
}

void kwPoolIndexTable::set(int index, kwMemoryPool* pool) {
  if (index >= 0 && index < size()) (*_handles)[index] = pool;
}

// min(2n, n + 1024) slots, at least 4, never past the header's index limit.
// The handle pool links the new slots in increasing order; growth only
// happens when no index is free, so they are the whole free list.
int kwPoolIndexTable::grow() {
  const int limit = static_cast<int>(kwObjectPoolIndexLimit);
  const int n0 = size();
  if (_handles == nullptr || n0 >= limit) return 1;
  int n = n0 * 2 < n0 + 1024 ? n0 * 2 : n0 + 1024;
  if (n < 4) n = 4;
  if (n > limit) n = limit;
  return _handles->setCapacity(n);
}

int kwPoolIndexTable::take(kwMemoryPool* entry, unsigned limit) {
  if (_handles == nullptr) return -1;
  for (;;) {
    if (_handles->_handleList != nullptr) {
      kwUnsignedShortList& links = *_handles->_handleList;
      int previous = kEnd;
      for (int i = _handles->_freeHandle; i != kEnd; previous = i, i = links[i]) {
        if (static_cast<unsigned>(i) >= limit) continue;
        if (previous == kEnd) {
          _handles->_freeHandle = links[i];
        } else {
          links[previous] = links[i];
        }
        links[i] = static_cast<unsigned short>(i);
        (*_handles)[i] = entry;
        return i;
      }
    }
    // No free index below the limit: grow when that can give one.
    if (static_cast<unsigned>(size()) >= limit || grow() != 0) return -1;
  }
}

void kwPoolIndexTable::give(int index) {
  if (_handles != nullptr) _handles->giveHandle(index);
}

}  // namespace Core
