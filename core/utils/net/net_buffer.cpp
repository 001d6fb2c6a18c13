/*
 * Keeps one growable block in which capacity never exceeds _limit and size never exceeds capacity.
 * The append methods and resize all grow through reserve.
 */
#include "core/utils/net/net_buffer.h"

#include <cstdlib>
#include <cstring>

#include "core/runtime/memory/memory_pool.h"

namespace Utils {

kwNetBuffer::~kwNetBuffer() {
  if (_data == nullptr) return;
  if (_pool != nullptr) {
    _pool->free(_data);
  } else {
    std::free(_data);
  }
}

int kwNetBuffer::reserve(size_t n) {
  if (n <= _capacity) return 0;
  if (n > _limit) return 1;
  // Growth doubles from 256 and is clamped to the cap: with a limit of 1000, reserve(600) on an
  // empty buffer tries 256, 512, then 1000.
  size_t capacity = _capacity < 256 ? 256 : _capacity;
  while (capacity < n) capacity = capacity > _limit / 2 ? _limit : capacity * 2;
  if (capacity > _limit) capacity = _limit;
  void* grown = _pool != nullptr ? _pool->reallocate(_data, capacity) : std::realloc(_data, capacity);
  if (grown == nullptr) return 1;
  _data = static_cast<uint8_t*>(grown);
  _capacity = capacity;
  return 0;
}

int kwNetBuffer::resize(size_t n) {
  if (reserve(n) != 0) return 1;
  _size = n;
  return 0;
}

int kwNetBuffer::append(const void* bytes, size_t n) {
  // Subtracting first keeps a huge n from wrapping _size + n past the check.
  if (n > _limit - _size || reserve(_size + n) != 0) return 1;
  if (n > 0) std::memcpy(_data + _size, bytes, n);
  _size += n;
  return 0;
}

int kwNetBuffer::appendWord(uint32_t value) {
  uint8_t word[4];
  kwWriteWordLE(word, value);
  return append(word, sizeof word);
}

int kwNetBuffer::appendString(const char* text) {
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  if (n > UINT32_MAX) return 1;
  if (appendWord(static_cast<uint32_t>(n)) != 0) return 1;
  return append(text, n);
}

}  // namespace Utils
