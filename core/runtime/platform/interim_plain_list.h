#pragma once

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/runtime/memory/memory_pool.h"

// A growable array of plain elements in a memory pool, with the growth rule
// every list shares: capacity 4, then the next power of two up to 1024, then
// multiples of 1024. The block comes from the given pool, or from the system
// heap while no pool is bound.
//
// First form: the typed lists (kwIntList, kwUnsignedIntList, the pointer
// list) take its place once they exist; the members below are the subset of
// their interface that the users here call.

namespace Core {

template <typename T>
class kwInterimPlainList {
  static_assert(std::is_trivially_copyable_v<T>, "plain elements only");

 public:
  explicit kwInterimPlainList(kwMemoryPool* pool = nullptr) : _pool(pool) {}
  kwInterimPlainList(const kwInterimPlainList&) = delete;
  kwInterimPlainList& operator=(const kwInterimPlainList&) = delete;
  ~kwInterimPlainList() { freeData(); }

  int getCount() const { return _count; }
  int getCapacity() const { return _capacity; }
  T* getData() { return _data; }
  const T* getData() const { return _data; }
  T& operator[](int i) { return _data[i]; }
  const T& operator[](int i) const { return _data[i]; }

  // New elements keep whatever the block held; 0 on success, 1 when the
  // memory cannot be had (the list is then unchanged).
  int setCount(int count) {
    if (count < 0) return 1;
    if (count > _capacity && reserve(count) != 0) return 1;
    _count = count;
    return 0;
  }
  int append(const T& value) {
    if (_count == _capacity && reserve(_count + 1) != 0) return 1;
    _data[_count++] = value;
    return 0;
  }
  void clear() { _count = 0; }

  static int grownCapacity(int wanted) {
    if (wanted <= 4) return 4;
    if (wanted <= 1024) {
      int c = 4;
      while (c < wanted) c *= 2;
      return c;
    }
    return (wanted + 1023) / 1024 * 1024;
  }

 private:
  int reserve(int wanted) {
    if (wanted > (1 << 26) / static_cast<int>(sizeof(T))) return 1;  // the list block limit
    const int capacity = grownCapacity(wanted);
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(T);
    T* data = static_cast<T*>(_pool != nullptr ? _pool->allocate(bytes) : std::malloc(bytes));
    if (data == nullptr) return 1;
    if (_count > 0) std::memcpy(static_cast<void*>(data), _data, static_cast<size_t>(_count) * sizeof(T));
    freeData();
    _data = data;
    _capacity = capacity;
    return 0;
  }
  void freeData() {
    if (_data == nullptr) return;
    if (_pool != nullptr) {
      _pool->free(_data);
    } else {
      std::free(_data);
    }
    _data = nullptr;
  }

  kwMemoryPool* _pool;
  T* _data = nullptr;
  int _count = 0;
  int _capacity = 0;
};

}  // namespace Core
