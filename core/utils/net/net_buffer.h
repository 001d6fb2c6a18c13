#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/meta/object.h"

namespace Core {
class kwMemoryPool;
}

// A growable byte buffer for messages of the network devices, with a hard
// cap: growing beyond kwNetBuffer::_limit fails instead of allocating what a
// peer asks for. The block comes from the given pool, or from the system heap
// when there is none.

namespace Utils {

class kwNetBuffer {
 public:
  kwNetBuffer(Core::kwMemoryPool* pool, size_t limit) : _pool(pool), _limit(limit) {}
  ~kwNetBuffer();
  kwNetBuffer(const kwNetBuffer&) = delete;
  kwNetBuffer& operator=(const kwNetBuffer&) = delete;

  uint8_t* data() { return _data; }
  const uint8_t* data() const { return _data; }
  size_t size() const { return _size; }
  size_t limit() const { return _limit; }

  // Makes room for n bytes in all (the contents are kept); 1 beyond the
  // limit or when memory is short.
  int reserve(size_t n);
  // Sets the size, reserving first; 1 as reserve.
  int resize(size_t n);
  void clear() { _size = 0; }

  // Appends bytes, a little-endian 32-bit word, or a string as a 32-bit
  // length followed by its characters (no terminator); 1 beyond the limit.
  int append(const void* bytes, size_t n);
  int appendWord(uint32_t value);
  int appendString(const char* text);

 private:
  Core::kwMemoryPool* _pool;
  size_t _limit;
  uint8_t* _data = nullptr;
  size_t _size = 0;
  size_t _capacity = 0;
};

// The pool that holds an object, or null (the system heap) for an object not
// taken from a pool.
inline Core::kwMemoryPool* kwPoolOfObject(const Core::kwObject* object) {
  return object == nullptr || object->isNotPooled() ? nullptr : object->getMemoryPool();
}

// The little-endian 32-bit word at bytes.
inline uint32_t kwReadWordLE(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}
inline void kwWriteWordLE(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
  bytes[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace Utils
