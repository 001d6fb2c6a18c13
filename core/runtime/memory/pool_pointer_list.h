#pragma once

#include <cstring>

#include "core/object/meta/object.h"
#include "core/runtime/memory/memory_pool.h"

// A growable array of object pointers whose storage comes from one pool.
//
// The memory context's own tables and the frames now use the reflected
// lists; this plain form remains for the usage report's scratch list. A
// counted list holds one reference to each non-null entry.
//
// Not copyable; operations that need memory return 1 when the pool refuses.

namespace Core {

template <class T, bool Counted>
class kwPoolPointerList {
 public:
  kwPoolPointerList() = default;
  ~kwPoolPointerList() { release(); }
  kwPoolPointerList(const kwPoolPointerList&) = delete;
  kwPoolPointerList& operator=(const kwPoolPointerList&) = delete;

  // Empty list with room for `capacity` entries in the given pool.
  int create(kwMemoryPool* pool, int capacity) {
    release();
    if (pool == nullptr) return 1;
    _pool = pool;
    return reserve(capacity < 1 ? 1 : capacity);
  }

  // Drops every entry (releasing references) and gives the storage back.
  void release() {
    clear();
    if (_items != nullptr) _pool->free(_items);
    _items = nullptr;
    _capacity = 0;
    _pool = nullptr;
  }

  void clear() {
    while (_count > 0) {
      --_count;
      T* item = _items[_count];
      _items[_count] = nullptr;
      if constexpr (Counted) kwObjectRelease(item);
    }
  }

  bool exists() const { return _items != nullptr; }
  int count() const { return _count; }
  int capacity() const { return _capacity; }
  kwMemoryPool* pool() const { return _pool; }
  T* get(int i) const { return i >= 0 && i < _count ? _items[i] : nullptr; }
  T** data() const { return _items; }

  void set(int i, T* item) {
    if (i < 0 || i >= _count) return;
    if constexpr (Counted) kwObjectReplaceRef(_items[i], item);
    _items[i] = item;
  }

  // Grows the count to n with null entries (never shrinks).
  int resize(int n) {
    if (n > _capacity && reserve(n) != 0) return 1;
    while (_count < n) _items[_count++] = nullptr;
    return 0;
  }

  int append(T* item) { return insert(_count, item); }
  int insertFront(T* item) { return insert(0, item); }

  int insert(int at, T* item) {
    if (_pool == nullptr || at < 0 || at > _count) return 1;
    if (_count == _capacity && reserve(_capacity * 2) != 0) return 1;
    std::memmove(_items + at + 1, _items + at, sizeof(T*) * static_cast<size_t>(_count - at));
    if constexpr (Counted) kwObjectAddRef(item);
    _items[at] = item;
    ++_count;
    return 0;
  }

  // Removes entry i; 1 when there is none.
  int removeAt(int i) {
    if (i < 0 || i >= _count) return 1;
    T* item = _items[i];
    std::memmove(_items + i, _items + i + 1, sizeof(T*) * static_cast<size_t>(_count - i - 1));
    --_count;
    if constexpr (Counted) kwObjectRelease(item);
    return 0;
  }

  int find(const T* item) const {
    for (int i = 0; i < _count; ++i) {
      if (_items[i] == item) return i;
    }
    return -1;
  }

  bool remove(const T* item) { return removeAt(find(item)) == 0; }

 private:
  int reserve(int capacity) {
    if (capacity <= _capacity) return 0;
    void* grown = _pool->reallocate(_items, sizeof(T*) * static_cast<size_t>(capacity));
    if (grown == nullptr) return 1;
    _items = static_cast<T**>(grown);
    _capacity = capacity;
    return 0;
  }

  kwMemoryPool* _pool = nullptr;
  T** _items = nullptr;
  int _count = 0;
  int _capacity = 0;
};

}  // namespace Core
