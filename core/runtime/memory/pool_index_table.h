#pragma once

#include <cstdint>

#include "core/object/containers/handle_pool.h"

// The pool table of the memory context: pool index -> pool, with a free list
// of indices.
//
// The table is a kwMemoryPoolHandlePool: each handle is a pool index, its
// value the pool pointer, and the handle pool's 16-bit links chain the free
// indices. A slot whose link equals its own index is in use; a free slot's
// link is the next free index, 0xFFFF ends the list. New slots are linked in
// increasing order; a released index goes to the front of the list and is
// the first to be handed out again. A released slot keeps its old pointer.
//
// kwPoolIndexTable is the context's handle on that object: exactly one
// counted reference to the handle pool (so that the registered field of the
// context, an object reference, describes it) plus the table operations. The
// handle pool and its link list are made by plain construction in the pool
// given to create(), which works before the object system runs: the context
// builds the table in the Bootstrap pool before any meta object exists. The
// table never grows past kwObjectPoolIndexLimit slots, the indices an object
// header can carry.

namespace Core {

class kwMemoryPool;
class kwMemoryPoolHandlePool;

class kwPoolIndexTable {
 public:
  static constexpr uint16_t kEnd = kwHandlePoolEnd;

  kwPoolIndexTable() = default;
  ~kwPoolIndexTable() { release(); }
  kwPoolIndexTable(const kwPoolIndexTable&) = delete;
  kwPoolIndexTable& operator=(const kwPoolIndexTable&) = delete;

  // A new handle pool in the given pool with `slots` free slots (any table
  // held before is released first).
  int create(kwMemoryPool* pool, int slots);
  // Drops the reference to the handle pool (which then frees its blocks).
  void release();
  bool exists() const { return _handles != nullptr; }
  kwMemoryPoolHandlePool* getHandlePool() const { return _handles; }

  // Takes the first free index below `limit` (growing the table when no
  // index is free); -1 when the index would reach the limit.
  int take(kwMemoryPool* entry, unsigned limit);
  // Gives an index back; nothing happens when it is not in use.
  void give(int index);

  int size() const;
  bool inUse(int index) const;
  // The slot's pool, in use or not; null outside the table.
  kwMemoryPool* get(int index) const;
  void set(int index, kwMemoryPool* pool);

 private:
  int grow();

  kwMemoryPoolHandlePool* _handles = nullptr;  // one reference held
};

static_assert(sizeof(kwPoolIndexTable) == sizeof(void*), "the pool table is stored as one object reference");

}  // namespace Core
