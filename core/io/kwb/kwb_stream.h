#pragma once

#include <cstddef>
#include <cstdint>

// Byte-order aware reading and writing of KWB sections.
//
// kwKWBCursor walks a section held in memory and never reads outside it:
// every read checks the bytes left, and the first failed read sets a sticky
// failed flag (later reads fail too and return zeros), so a decoder can read
// a record's words and test once. Words and shorts are swapped when the file
// is of the opposite byte order; bytes and texts never are.
//
// kwKWBWriteBuffer is a growable byte buffer in the "Temporary" pool (16-byte
// aligned) into which a section is built before it is written whole. A
// failed growth sets its failed flag; the writer tests it before writing.
// It may keep its bytes in a memory block that someone else owns (the
// writer's section buffers): the block then holds the whole capacity, the
// buffer's size says how much of it is used, and the block outlives the
// buffer.

namespace Core {

class kwMemory;
class kwMemoryPool;

// A read-only range of a file image.
struct kwKWBSpan {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool empty() const { return size == 0; }
};

class kwKWBCursor {
 public:
  kwKWBCursor() = default;
  kwKWBCursor(const void* data, size_t size, bool swap)
      : _data(static_cast<const uint8_t*>(data)), _size(data != nullptr ? size : 0), _swap(swap) {}
  kwKWBCursor(kwKWBSpan span, bool swap) : kwKWBCursor(span.data, span.size, swap) {}

  uint32_t readWord();
  int32_t readInt() { return static_cast<int32_t>(readWord()); }
  uint16_t readShort();
  // The next n bytes (null and failed when fewer remain).
  const uint8_t* readBytes(size_t n);
  // A text of exactly n bytes whose last byte is its zero (n >= 1; n == 0
  // gives the empty text without consuming); null and failed when the bytes
  // are missing or the last one is not zero. Zero bytes inside the n bytes
  // end the text early, as C sees it.
  const char* readSizedText(size_t n);
  // A zero-terminated text that ends inside the range; null and failed
  // otherwise.
  const char* readText();
  // Moves on n bytes.
  bool skip(size_t n) { return readBytes(n) != nullptr || n == 0; }
  // Sets the failed flag (a decoder found a value out of its range).
  void fail() { _failed = true; }

  bool failed() const { return _failed; }
  bool swapped() const { return _swap; }
  size_t position() const { return _position; }
  size_t remaining() const { return _size - _position; }
  const uint8_t* here() const { return _data + _position; }

 private:
  const uint8_t* _data = nullptr;
  size_t _size = 0;
  size_t _position = 0;
  bool _swap = false;
  bool _failed = false;
};

class kwKWBWriteBuffer {
 public:
  explicit kwKWBWriteBuffer(bool swap = false, kwMemoryPool* pool = nullptr);
  // Builds into `block`, emptied first; the block keeps the bytes.
  kwKWBWriteBuffer(kwMemory& block, bool swap);
  ~kwKWBWriteBuffer();
  kwKWBWriteBuffer(const kwKWBWriteBuffer&) = delete;
  kwKWBWriteBuffer& operator=(const kwKWBWriteBuffer&) = delete;

  void appendWord(uint32_t value);
  void appendInt(int32_t value) { appendWord(static_cast<uint32_t>(value)); }
  void appendShort(uint16_t value);
  void appendBytes(const void* bytes, size_t n);
  // The text and its terminating zero (a null text: just the zero).
  void appendText(const char* text);
  void appendZeros(size_t n);
  // Stores a word at an earlier position (a size known only at the end).
  void patchWord(size_t position, uint32_t value);
  // n bytes at the end, uninitialised; null when the buffer cannot grow.
  uint8_t* extend(size_t n);
  void clear() { _size = 0; }
  void release();

  const uint8_t* data() const { return _data; }
  uint8_t* data() { return _data; }
  size_t size() const { return _size; }
  bool failed() const { return _failed; }
  bool swapping() const { return _swap; }
  void setSwap(bool swap) { _swap = swap; }

 private:
  bool reserve(size_t total);

  kwMemoryPool* _pool;
  kwMemory* _block = nullptr;  // where the bytes live when bound
  uint8_t* _data = nullptr;
  size_t _size = 0;
  size_t _capacity = 0;
  bool _swap;
  bool _failed = false;
};

}  // namespace Core
