#pragma once

#include <cstdlib>
#include <cstring>

#include "core/object/meta/object.h"

// A bounded list of counted object references: every element holds one
// reference, taken when it is stored and dropped when it leaves the list.
// Order is kept by insert and remove. An optional limit bounds the count
// (0: no limit besides memory).
//
// The archive's process-wide queues of work items and block tasks use it:
// they are made once with the first archive read and live outside any
// object and any memory pool, so the block comes from the system heap.

namespace Core {

template <class T>
class kwCountedList {
 public:
  kwCountedList() = default;
  kwCountedList(const kwCountedList&) = delete;
  kwCountedList& operator=(const kwCountedList&) = delete;
  ~kwCountedList() {
    removeAll();
    std::free(_data);
  }

  int getCount() const { return _count; }
  bool isEmpty() const { return _count == 0; }
  T* operator[](int i) const { return _data[i]; }
  T* getAt(int i) const { return _data[i]; }
  T* getLast() const { return _count > 0 ? _data[_count - 1] : nullptr; }

  // The most elements the list takes (0: unbounded).
  int getLimit() const { return _limit; }
  void setLimit(int limit) { _limit = limit; }

  int find(const T* object) const {
    for (int i = 0; i < _count; ++i) {
      if (_data[i] == object) return i;
    }
    return -1;
  }
  // 1 when the limit is reached or memory is short (nothing changes).
  int append(T* object) { return insert(_count, object); }
  int insert(int index, T* object) {
    if (index < 0 || index > _count) return 1;
    if (_limit > 0 && _count >= _limit) return 1;
    if (_count == _capacity && grow() != 0) return 1;
    std::memmove(_data + index + 1, _data + index, sizeof(T*) * static_cast<size_t>(_count - index));
    _data[index] = object;
    ++_count;
    kwObjectAddRef(object);
    return 0;
  }
  // Removes without dropping the reference; the caller takes it over.
  T* take(int index) {
    T* object = _data[index];
    std::memmove(_data + index, _data + index + 1, sizeof(T*) * static_cast<size_t>(_count - index - 1));
    --_count;
    return object;
  }
  void remove(int index) { kwObjectRelease(take(index)); }
  // Removes the first occurrence; 1 when absent.
  int removeObject(const T* object) {
    const int i = find(object);
    if (i < 0) return 1;
    remove(i);
    return 0;
  }
  // From the last element to the first.
  void removeAll() {
    while (_count > 0) remove(_count - 1);
  }

 private:
  int grow() {
    const int capacity = _capacity < 16 ? 16 : _capacity * 2;
    void* data = std::realloc(_data, sizeof(T*) * static_cast<size_t>(capacity));
    if (data == nullptr) return 1;
    _data = static_cast<T**>(data);
    _capacity = capacity;
    return 0;
  }

  T** _data = nullptr;
  int _count = 0;
  int _capacity = 0;
  int _limit = 0;
};

}  // namespace Core
