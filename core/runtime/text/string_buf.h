#pragma once

#include <cstdarg>
#include <cstdint>

// Bounded text buffers.
//
// A kwStringBuf either owns its text in a memory pool (and grows), or works
// inside a fixed array given by its creator (and cuts text that does not fit
// at capacity - 1 characters). kwStackStringBuf<N> is the fixed form with the
// array inline, used for bounded formatting on the stack.
//
// Growth of a pool-backed buffer: when an operation needs room for a new
// length L >= capacity, the capacity becomes (L + 256) rounded down to a
// multiple of 256 (1 to 256 bytes more than L) and the text is reallocated in
// the same pool. A pool that cannot grow the buffer leaves it as it is; the
// text is then cut as in a fixed buffer.
//
// Formatting goes through vsnprintf; the engine never switches the C locale
// away from "C", so printed numbers do not depend on the host's settings.

namespace Core {

class kwMemoryPool;

class kwStringBuf {
 public:
  static constexpr int kGrowStep = 256;

  // Over a caller array (the array outlives the buffer); empty text.
  kwStringBuf(char* array, int size);
  // Over a caller array with an initial text, cut to size - 1 characters.
  kwStringBuf(char* array, int size, const char* text);
  // Pool-backed, empty; the capacity is rounded up to a multiple of 256 (0
  // stays 0 and the first use grows the buffer).
  kwStringBuf(kwMemoryPool* pool, int capacity);
  // Pool-backed with an initial text.
  kwStringBuf(const char* text, kwMemoryPool* pool, int capacity);
  ~kwStringBuf();

  kwStringBuf(const kwStringBuf&) = delete;
  kwStringBuf& operator=(const kwStringBuf&) = delete;

  // Makes this a pool-backed buffer of capacity 256 in `pool` (freeing what
  // it held) and formats into it as format() does; returns the length.
  int formatNew(kwMemoryPool* pool, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // Re-targets the buffer at a caller array (freeing pool-owned text first).
  void attachBuffer(char* array, int size);
  // Frees pool-owned text; the buffer is empty with capacity 0 afterwards.
  void releaseBuffer();

  int length() const { return _length; }
  int capacity() const { return _capacity; }
  const char* c_str() const { return _data; }
  char* data() { return _data; }
  kwMemoryPool* pool() const { return _pool; }
  bool isEmpty() const { return _length == 0; }

  // Replaces the text (null clears it).
  void set(const char* text);
  void append(const char* text);
  void appendBytes(const char* bytes, int n);
  void appendChar(char c);
  void appendInt(int value);
  void appendUnsigned(unsigned value);
  // Inserts before position (clamped to the length).
  void insert(int position, const char* text);
  // Removes count characters at position; -1 or a range reaching the end
  // truncates at position.
  void erase(int position, int count);
  // Shorter truncates. Longer grows (pool-backed) or is cut at capacity - 1;
  // fill != 0 writes fill into the new characters and takes the new length,
  // fill == 0 only reserves room. A pool-backed buffer whose capacity exceeds
  // (length + 256) rounded down to 256 is shrunk to that afterwards.
  void resize(int length, char fill);
  // Grows a pool-backed buffer so that length fits; returns capacity - 1.
  int reserve(int length);
  void clear();
  // length = strlen(data), after the data was written directly.
  void updateLength();

  // vsnprintf into the current capacity; cut at capacity - 1.
  int vformat(const char* format, va_list args);
  // Formats, growing a pool-backed buffer until the text fits; returns the
  // final length.
  int format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int vformatGrow(const char* format, va_list args);

  // Upper-cases [position, position + count) (count -1: to the end).
  void toUpper(int position, int count);
  // Lower-cases [position, position + count) (count -1, or one reaching past
  // the end: to the end); only the 26 ASCII letters change.
  void toLower(int position, int count);
  // Replace every occurrence of `from` inside [start, start + count) by `to`,
  // left to right, continuing after each inserted text. True when at least
  // one replacement was made.
  bool replace(const char* from, const char* to, int start = 0, int count = -1);
  bool replaceNoCase(const char* from, const char* to, int start = 0, int count = -1);

 protected:
  // For kwStackStringBuf: attaches without touching the array first.
  kwStringBuf() = default;

  // Makes room for a text of `length` characters; false when the buffer
  // cannot hold it (fixed array, or the pool refused), in which case the
  // caller cuts.
  bool ensure(int length);
  // Sets the capacity of a pool-backed buffer (keeps the text, clamps it).
  bool reallocateTo(int capacity);
  bool replaceImpl(const char* from, const char* to, int start, int count, bool noCase);
  // Room left for a new length: the longest length that fits.
  int maxLength() const { return _capacity > 0 ? _capacity - 1 : 0; }

  int _length = 0;                // characters before the terminator
  int _capacity = 0;              // bytes available, terminator included
  char* _data = nullptr;          // always zero-terminated
  kwMemoryPool* _pool = nullptr;  // owner of _data, or null for a fixed array
};

// A fixed buffer over an inline array of N characters, followed by one guard
// byte 0xFD that marks overruns in memory dumps (never checked here).
template <int N>
class kwStackStringBuf : public kwStringBuf {
 public:
  static constexpr uint8_t kGuardByte = 0xFD;

  kwStackStringBuf() { attach(); }
  explicit kwStackStringBuf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    attach();
    if (format != nullptr) {
      va_list args;
      va_start(args, format);
      vformat(format, args);
      va_end(args);
    }
  }

  uint8_t guard() const { return _guard; }

 private:
  void attach() {
    _array[0] = '\0';
    _guard = kGuardByte;
    _data = _array;
    _capacity = N;
    _length = 0;
    _pool = nullptr;
  }

  char _array[N];
  uint8_t _guard;
};

}  // namespace Core
