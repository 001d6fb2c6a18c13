#pragma once

#include <cstdint>

// The pool table of the memory context: pool index -> pool, with a free list
// of indices.
//
// Each slot holds the pool pointer and a 16-bit link. A slot whose link
// equals its own index is in use; a free slot's link is the next free index,
// 0xFFFF ends the list. New slots are linked in increasing order; a released
// index goes to the front of the list and is the first to be handed out
// again. A released slot keeps its old pointer.
//
// The memory context builds this table in the Bootstrap pool before the
// object system runs, so it is a plain class; kwMemoryPoolHandlePool
// (memory_pool_handle_pool.h) is the reflected handle pool of the same
// shape for code that works through the object system. The table never
// grows past kwObjectPoolIndexLimit slots, the indices an object header can
// carry.

namespace Core {

class kwMemoryPool;

class kwPoolIndexTable {
 public:
  static constexpr uint16_t kEnd = 0xFFFF;

  kwPoolIndexTable() = default;
  ~kwPoolIndexTable() { release(); }
  kwPoolIndexTable(const kwPoolIndexTable&) = delete;
  kwPoolIndexTable& operator=(const kwPoolIndexTable&) = delete;

  // Storage in the given pool, `slots` free slots.
  int create(kwMemoryPool* pool, int slots);
  void release();
  bool exists() const { return _slots != nullptr; }

  // Takes the first free index below `limit` (growing the table when no
  // index is free); -1 when the index would reach the limit.
  int take(kwMemoryPool* entry, unsigned limit);
  // Gives an index back; nothing happens when it is not in use.
  void give(int index);

  int size() const { return _size; }
  bool inUse(int index) const { return index >= 0 && index < _size && _slots[index].link == index; }
  // The slot's pool, in use or not; null outside the table.
  kwMemoryPool* get(int index) const { return index >= 0 && index < _size ? _slots[index].pool : nullptr; }
  void set(int index, kwMemoryPool* pool) {
    if (index >= 0 && index < _size) _slots[index].pool = pool;
  }

 private:
  struct Slot {
    kwMemoryPool* pool;
    uint16_t link;
  };
  int grow();

  kwMemoryPool* _storagePool = nullptr;
  Slot* _slots = nullptr;
  int _size = 0;
  uint16_t _freeHead = kEnd;
};

}  // namespace Core
