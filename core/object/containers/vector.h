#pragma once

#include <cstring>
#include <new>
#include <type_traits>

#include "core/object/containers/memory_block.h"

// kwVector<T>: a growable array that is not a reflected object. It is
// embedded by value (the field list of every meta object, handle
// collections, scene-graph structures), so it has no virtual table and no
// header: only a count and a kwMemory block (24 bytes on this host).
//
// The capacity is the block's byte size divided by the element size; there
// is no capacity field. Growth doubles the capacity from 4 up to 1024, then
// adds 1024 at a time (unlike the list rule, it starts from the present
// capacity: 6 needing 7 gives 12).
//
// Elements are moved as bytes when the block is re-allocated or a gap is
// opened, so T must be relocatable by memcpy (every engine element type is:
// plain values, pointers, smart pointers, handles). For element types that
// are not trivially copyable (counted types such as smart pointers and
// handles) all-zero bytes must be the empty value: slots count .. capacity-1
// are kept zero (null), new slots start zero, and removed elements are
// destroyed and zeroed.

namespace Core {

class kwMemoryPool;

// The untyped part: count and block; sizes are capacity x elementSize bytes.
class kwVectorBase {
 public:
  kwVectorBase() = default;
  kwVectorBase(kwMemoryPool* pool, size_t alignment) : _data(pool, alignment) {}

  int getCount() const { return _count; }
  int getCapacity(int elementSize) const { return static_cast<int>(_data.getSize() / static_cast<size_t>(elementSize)); }
  const kwMemory& getMemory() const { return _data; }
  kwMemory& getMemory() { return _data; }

  // Capacity 0 releases the block (it stays bound to its pool). Otherwise,
  // when the byte size changes, the block is re-allocated with its own
  // alignment in the pool it belongs to, or in the pool bound to "Default"
  // when it belongs to none; bytes beyond the old size are zeroed. Then the
  // count is clipped to the capacity the block really has. 1 when the
  // re-allocation failed or the size is beyond the block limit.
  int setCapacity(int capacity, int elementSize);
  // Capacity c = present capacity, raised to 4 when 4 or less; doubled while
  // below 1024, else raised by 1024, until it holds needed; then setCapacity.
  int grow(int needed, int elementSize);
  // Makes room for n elements at index: grows when (count + n) x elementSize
  // is at least the byte size, then moves index .. count-1 up by n. The
  // count is not changed (the caller stores the new elements and sets it).
  int openGap(int index, int n, int elementSize);
  // Equal counts: the other's bytes are copied over this block in place (no
  // more than the smaller block holds). Otherwise this block is released and
  // replaced by a copy of the other's block made in this block's pool (the
  // "Default" pool when it has none), and the count follows. Counted
  // elements are copied as bytes: the vector field kind adds references.
  int copyFrom(const kwVectorBase* other);
  // Sets the count of a block whose slots the caller filled itself (the
  // field kinds' loading and parsing), clipped to 0 .. capacity.
  void setUsedCount(int count, int elementSize) {
    const int held = elementSize > 0 ? getCapacity(elementSize) : 0;
    _count = count < 0 ? 0 : (count > held ? held : count);
  }

 protected:
  int _count = 0;
  kwMemory _data;
};

template <class T>
class kwVector : public kwVectorBase {
  static constexpr bool kPlain = std::is_trivially_copyable_v<T>;
  static constexpr int kSize = static_cast<int>(sizeof(T));

 public:
  // An empty vector bound to pool with the alignment of T, then
  // setCapacity(capacity).
  explicit kwVector(int capacity = 0, kwMemoryPool* pool = nullptr) : kwVectorBase(pool, alignof(T)) {
    if (capacity > 0) setCapacity(capacity);
  }
  ~kwVector() {
    if (_data.hasData()) {
      destroyRange(0, _count);
      _count = 0;
      _data.release();
    }
  }
  kwVector(const kwVector&) = delete;
  kwVector& operator=(const kwVector&) = delete;
  // Takes the other's block; the other is left empty, bound to the same pool.
  kwVector(kwVector&& other) noexcept : kwVectorBase(other) {
    kwMemory empty(other._data.getMemoryPool(), other._data.getAlignment());
    other._data = empty;
    other._count = 0;
  }
  kwVector& operator=(kwVector&&) = delete;

  int getCapacity() const { return kwVectorBase::getCapacity(kSize); }
  bool isEmpty() const { return _count == 0; }
  T* getData() { return static_cast<T*>(_data.getData()); }
  const T* getData() const { return static_cast<const T*>(_data.getData()); }
  T& operator[](int i) { return getData()[i]; }
  const T& operator[](int i) const { return getData()[i]; }
  T* begin() { return getData(); }
  T* end() { return getData() + _count; }
  const T* begin() const { return getData(); }
  const T* end() const { return getData() + _count; }

  // Elements capacity .. count-1 are destroyed first when the capacity
  // falls below the count.
  int setCapacity(int capacity) {
    if (capacity < 0) return 1;
    if (capacity < _count) {
      destroyRange(capacity, _count);
      _count = capacity;
    }
    return kwVectorBase::setCapacity(capacity, kSize);
  }
  int grow(int needed) { return kwVectorBase::grow(needed, kSize); }
  // Grows only when n elements do not fit.
  int reserve(int n) { return n > getCapacity() ? grow(n) : 0; }

  // New slots start zero (the empty value); elements n .. count-1 are
  // destroyed and zeroed when shrinking.
  int setCount(int n) {
    if (n < 0 || reserve(n) != 0) return 1;
    if (n < _count) {
      destroyRange(n, _count);
    } else if (n > _count) {
      std::memset(static_cast<void*>(getData() + _count), 0, static_cast<size_t>(n - _count) * sizeof(T));
    }
    _count = n;
    return 0;
  }

  int append(const T& value) {
    if (reserve(_count + 1) != 0) return 1;
    new (getData() + _count) T(value);
    ++_count;
    return 0;
  }
  // Copies [first, last) after the last element.
  int append(const T* first, const T* last) {
    const int n = static_cast<int>(last - first);
    if (n <= 0) return 0;
    if (reserve(_count + n) != 0) return 1;
    for (int i = 0; i < n; ++i) new (getData() + _count + i) T(first[i]);
    _count += n;
    return 0;
  }
  int concatenate(const kwVector<T>* other) {
    if (other == nullptr || other->_count == 0) return 0;
    if (other == this) {
      // Copy from a snapshot of the count: the block may move while growing.
      const int n = _count;
      if (reserve(2 * n) != 0) return 1;
      for (int i = 0; i < n; ++i) new (getData() + n + i) T(getData()[i]);
      _count = 2 * n;
      return 0;
    }
    return append(other->begin(), other->end());
  }
  int insert(int index, const T& value) {
    if (index == _count) return append(value);
    const T copy(value);  // value may live in this vector
    if (openGap(index, 1, kSize) != 0) return 1;
    new (getData() + index) T(copy);  // the slot holds a stale byte copy
    ++_count;
    return 0;
  }
  void remove(int index) { remove(index, 1); }
  void remove(int index, int n) {
    if (n <= 0) return;
    destroyRange(index, index + n);
    T* d = getData();
    std::memmove(static_cast<void*>(d + index), static_cast<const void*>(d + index + n),
                 static_cast<size_t>(_count - index - n) * sizeof(T));
    _count -= n;
    std::memset(static_cast<void*>(d + _count), 0, static_cast<size_t>(n) * sizeof(T));
  }
  // Moves the last element into index; order is not kept.
  void removeUnordered(int index) {
    T* d = getData();
    destroyRange(index, index + 1);
    --_count;
    if (index != _count) std::memcpy(static_cast<void*>(d + index), static_cast<const void*>(d + _count), sizeof(T));
    std::memset(static_cast<void*>(d + _count), 0, sizeof(T));
  }
  void removeAll() { setCount(0); }
  // The first position holding an element equal to value, or -1.
  int find(const T& value) const {
    for (int i = 0; i < _count; ++i) {
      if ((*this)[i] == value) return i;
    }
    return -1;
  }

  // An element-wise copy for counted types (references added); plain types
  // use the untyped copy.
  int copyFrom(const kwVector<T>* other) {
    if (other == this || other == nullptr) return 0;
    if constexpr (kPlain) {
      return kwVectorBase::copyFrom(other);
    } else {
      setCount(0);
      return append(other->begin(), other->end());
    }
  }

 private:
  void destroyRange(int from, int to) {
    if constexpr (!kPlain) {
      T* d = getData();
      for (int i = from; i < to; ++i) {
        d[i].~T();
        std::memset(static_cast<void*>(d + i), 0, sizeof(T));
      }
    } else {
      (void)from;
      (void)to;
    }
  }
};

}  // namespace Core
