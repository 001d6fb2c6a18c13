/*
 * Keeps string references in a heap block of raw memory where just the slots below _count hold
 * live objects, so elements are made by placement new and ended by explicit destructor calls.
 */
#include "core/io/file_name_list.h"

#include <cstring>
#include <new>

namespace Core {

kwFileNameList::~kwFileNameList() {
  // Ends the strings before the block goes, since free runs no destructors.
  setCount(0);
  std::free(_data);
}

int kwFileNameList::reserve(int n) {
  if (n <= _capacity) return 0;
  // Doubles from at least 4: asking for 9 with room for 4 gives 16.
  int capacity = _capacity < 4 ? 4 : _capacity;
  while (capacity < n) capacity *= 2;
  // kwStringRef is one pointer with no self-references, so moving the bytes
  // moves the references.
  void* data = std::realloc(static_cast<void*>(_data), sizeof(kwStringRef) * static_cast<size_t>(capacity));
  // realloc leaves the old block alone when it fails, so the list stays usable and unchanged.
  if (data == nullptr) return 1;
  _data = static_cast<kwStringRef*>(data);
  _capacity = capacity;
  return 0;
}

int kwFileNameList::append(const kwStringRef& text) {
  if (reserve(_count + 1) != 0) return 1;
  new (&_data[_count]) kwStringRef(text);
  ++_count;
  return 0;
}

int kwFileNameList::append(const char* text) {
  if (reserve(_count + 1) != 0) return 1;
  new (&_data[_count]) kwStringRef(text);
  ++_count;
  return 0;
}

int kwFileNameList::setCount(int n) {
  if (n < 0) return 1;
  if (n > _count && reserve(n) != 0) return 1;
  while (_count > n) _data[--_count].~kwStringRef();
  while (_count < n) new (&_data[_count++]) kwStringRef();
  return 0;
}

int kwFileNameList::removeLast() {
  if (_count == 0) return 1;
  _data[--_count].~kwStringRef();
  return 0;
}

int kwFileNameList::find(const char* text) const {
  for (int i = 0; i < _count; ++i) {
    if (std::strcmp(_data[i].c_str(), text != nullptr ? text : "") == 0) return i;
  }
  return -1;
}

}  // namespace Core
