#include "core/runtime/memory/pool_index_table.h"

#include "core/object/meta/object.h"
#include "core/runtime/memory/memory_pool.h"

namespace Core {

int kwPoolIndexTable::create(kwMemoryPool* pool, int slots) {
  release();
  if (pool == nullptr) return 1;
  _storagePool = pool;
  while (_size < slots) {
    if (grow() != 0) return 1;
  }
  return 0;
}

void kwPoolIndexTable::release() {
  if (_slots != nullptr) _storagePool->free(_slots);
  _slots = nullptr;
  _size = 0;
  _freeHead = kEnd;
  _storagePool = nullptr;
}

// min(2n, n + 1024) slots, at least 4, never past the header's index limit.
int kwPoolIndexTable::grow() {
  const int limit = static_cast<int>(kwObjectPoolIndexLimit);
  if (_storagePool == nullptr || _size >= limit) return 1;
  int n = _size * 2 < _size + 1024 ? _size * 2 : _size + 1024;
  if (n < 4) n = 4;
  if (n > limit) n = limit;
  void* grown = _storagePool->reallocate(_slots, sizeof(Slot) * static_cast<size_t>(n));
  if (grown == nullptr) return 1;
  _slots = static_cast<Slot*>(grown);
  // New slots are linked in increasing order, behind whatever is free.
  for (int i = _size; i < n; ++i) _slots[i] = {nullptr, static_cast<uint16_t>(i + 1 < n ? i + 1 : kEnd)};
  if (_freeHead == kEnd) {
    _freeHead = static_cast<uint16_t>(_size);
  } else {
    uint16_t last = _freeHead;
    while (_slots[last].link != kEnd) last = _slots[last].link;
    _slots[last].link = static_cast<uint16_t>(_size);
  }
  _size = n;
  return 0;
}

int kwPoolIndexTable::take(kwMemoryPool* entry, unsigned limit) {
  for (;;) {
    uint16_t previous = kEnd;
    for (uint16_t i = _freeHead; i != kEnd; previous = i, i = _slots[i].link) {
      if (i >= limit) continue;
      if (previous == kEnd) {
        _freeHead = _slots[i].link;
      } else {
        _slots[previous].link = _slots[i].link;
      }
      _slots[i] = {entry, i};
      return i;
    }
    // No free index below the limit: grow when that can give one.
    if (static_cast<unsigned>(_size) >= limit || grow() != 0) return -1;
  }
}

void kwPoolIndexTable::give(int index) {
  if (!inUse(index)) return;
  _slots[index].link = _freeHead;
  _freeHead = static_cast<uint16_t>(index);
}

}  // namespace Core
