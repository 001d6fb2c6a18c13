#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "online/sdk/nhMemory/nh_memory.h"

// A growable array: items, capacity and count (elements). Elements are
// copy-constructed in place and destroyed one by one, so an array of
// nhReference holds a reference on each element. Storage grows to
// count + max(count, 1) (0, 1, 2, 4, 8 ...) and moves by copy-construct and
// destroy. Growing needs the SDK allocator: without it (or for a size beyond
// 32 bits) pushBack answers false and the array is unchanged.
//
// Warning: growing moves the elements; pointers and references into the
// array do not survive a pushBack or a capacity change.
template <class T>
class nhArray {
 public:
  nhArray() = default;
  nhArray(const nhArray& other) { *this = other; }
  ~nhArray() { freeAll(); }

  nhArray& operator=(const nhArray& other) {
    if (&other == this) return *this;
    if (other._count > _capacity) {
      // Too small: start over with a block of the source's capacity.
      T* items = allocateItems(other._capacity);
      if (!items) return *this;
      freeAll();
      _items = items;
      _capacity = other._capacity;
      for (uint32_t i = 0; i < other._count; ++i) new (&_items[i]) T(other._items[i]);
      _count = other._count;
    } else if (_count >= other._count) {
      for (uint32_t i = 0; i < other._count; ++i) _items[i] = other._items[i];
      for (uint32_t i = other._count; i < _count; ++i) _items[i].~T();
      _count = other._count;
      decreaseCapacity(0);
    } else {
      for (uint32_t i = 0; i < _count; ++i) _items[i] = other._items[i];
      for (uint32_t i = _count; i < other._count; ++i) new (&_items[i]) T(other._items[i]);
      _count = other._count;
    }
    return *this;
  }

  // Appends a copy. The element may live in this array: it is copied before
  // the storage moves.
  bool pushBack(const T& element) {
    if (_count == _capacity) {
      T copy(element);
      if (!moveTo(_count + (_count > 1 ? _count : 1))) return false;
      new (&_items[_count]) T(std::move(copy));
    } else {
      new (&_items[_count]) T(element);
    }
    ++_count;
    return true;
  }

  // Appends by moving (a counted reference changes no count). The element
  // may live in this array: it is moved out before the storage moves.
  bool pushBack(T&& element) {
    if (_count == _capacity) {
      T moved(std::move(element));
      if (!moveTo(_count + (_count > 1 ? _count : 1))) {
        element = std::move(moved);  // the caller keeps what it had
        return false;
      }
      new (&_items[_count]) T(std::move(moved));
    } else {
      new (&_items[_count]) T(std::move(element));
    }
    ++_count;
    return true;
  }

  // Capacity becomes capacity + max(capacity, n).
  bool increaseCapacity(uint32_t n) {
    uint64_t capacity = uint64_t(_capacity) + (_capacity > n ? _capacity : n);
    if (capacity > UINT32_MAX) return false;
    return moveTo(uint32_t(capacity));
  }

  // Nothing while count x 4 is at least the capacity; else shrinks by
  // max(min(capacity - count, n), capacity / 2). A capacity of 0 frees the
  // storage.
  void decreaseCapacity(uint32_t n) {
    if (uint64_t(_count) * 4 >= _capacity) return;
    uint32_t spare = _capacity - _count;
    uint32_t byN = spare < n ? spare : n;
    uint32_t half = _capacity / 2;
    moveTo(_capacity - (byN > half ? byN : half));
  }

  // Removes the element at an index, moving the later ones down.
  void removeAt(uint32_t index) {
    if (index >= _count) return;
    for (uint32_t i = index; i + 1 < _count; ++i) _items[i] = _items[i + 1];
    _items[--_count].~T();
  }

  void clear() {
    for (uint32_t i = 0; i < _count; ++i) _items[i].~T();
    _count = 0;
  }

  T& operator[](uint32_t i) { return _items[i]; }
  const T& operator[](uint32_t i) const { return _items[i]; }
  uint32_t getCount() const { return _count; }
  uint32_t getCapacity() const { return _capacity; }
  T* getItems() { return _items; }
  const T* getItems() const { return _items; }

 private:
  static T* allocateItems(uint32_t capacity) {
    if (capacity == 0) return nullptr;
    return static_cast<T*>(nhMemory::allocate(uint64_t(capacity) * sizeof(T)));
  }

  bool moveTo(uint32_t capacity) {
    T* items = nullptr;
    if (capacity) {
      items = allocateItems(capacity);
      if (!items) return false;
    }
    uint32_t kept = _count < capacity ? _count : capacity;
    for (uint32_t i = 0; i < kept; ++i) new (&items[i]) T(_items[i]);
    for (uint32_t i = 0; i < _count; ++i) _items[i].~T();
    nhMemory::deallocate(_items);
    _items = items;
    _capacity = capacity;
    _count = kept;
    return true;
  }

  void freeAll() {
    clear();
    nhMemory::deallocate(_items);
    _items = nullptr;
    _capacity = 0;
  }

  T* _items = nullptr;
  uint32_t _capacity = 0;
  uint32_t _count = 0;
};
