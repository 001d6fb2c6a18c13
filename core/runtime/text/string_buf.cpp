#include "core/runtime/text/string_buf.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

namespace {

// The text of a pool-backed buffer that has no memory yet (capacity 0). It is
// never written: every write first needs capacity > 0.
char gEmptyText[1] = {'\0'};

// The longest text a buffer holds: its length and capacity are ints, and
// capacityFor must not overflow. Longer texts are cut like any text that
// does not fit.
constexpr int kMaxLength = INT_MAX - kwStringBuf::kGrowStep;

// strlen, stopping at kMaxLength (a text of 2 GiB or more is cut there).
int boundedLength(const char* text) { return static_cast<int>(strnlen(text, static_cast<size_t>(kMaxLength))); }

// a + b for lengths of 0 or more, stopping at kMaxLength.
int boundedSum(int a, int b) {
  const long long sum = static_cast<long long>(a) + b;
  return sum > kMaxLength ? kMaxLength : static_cast<int>(sum);
}

int roundUpToStep(int n) { return (n + kwStringBuf::kGrowStep - 1) / kwStringBuf::kGrowStep * kwStringBuf::kGrowStep; }
// The capacity that holds a text of length n: (n + 256) rounded down to 256.
int capacityFor(int n) { return (n + kwStringBuf::kGrowStep) / kwStringBuf::kGrowStep * kwStringBuf::kGrowStep; }

}  // namespace

kwStringBuf::kwStringBuf(char* array, int size) { attachBuffer(array, size); }

kwStringBuf::kwStringBuf(char* array, int size, const char* text) {
  attachBuffer(array, size);
  set(text);
}

kwStringBuf::kwStringBuf(kwMemoryPool* pool, int capacity) : _data(gEmptyText), _pool(pool) {
  if (capacity > 0) reallocateTo(roundUpToStep(capacity));
}

kwStringBuf::kwStringBuf(const char* text, kwMemoryPool* pool, int capacity) : kwStringBuf(pool, capacity) {
  set(text);
}

kwStringBuf::~kwStringBuf() { releaseBuffer(); }

void kwStringBuf::attachBuffer(char* array, int size) {
  releaseBuffer();
  _pool = nullptr;
  _length = 0;
  if (array == nullptr || size <= 0) {
    _data = gEmptyText;
    _capacity = 0;
    return;
  }
  _data = array;
  _capacity = size;
  _data[0] = '\0';
}

void kwStringBuf::releaseBuffer() {
  // A fixed array belongs to its creator: nothing to give back.
  if (_pool == nullptr) return;
  if (_data != gEmptyText && _data != nullptr) _pool->free(_data);
  _data = gEmptyText;
  _capacity = 0;
  _length = 0;
}

int kwStringBuf::formatNew(kwMemoryPool* pool, const char* format, ...) {
  releaseBuffer();
  _pool = pool;
  _data = gEmptyText;
  _capacity = 0;
  _length = 0;
  if (pool != nullptr) reallocateTo(kGrowStep);
  va_list args;
  va_start(args, format);
  const int n = vformatGrow(format, args);
  va_end(args);
  return n;
}

bool kwStringBuf::reallocateTo(int capacity) {
  if (_pool == nullptr || capacity <= 0) return false;
  char* p;
  if (_data == gEmptyText || _data == nullptr) {
    p = static_cast<char*>(_pool->allocate(static_cast<size_t>(capacity)));
    if (p != nullptr) p[0] = '\0';
  } else {
    p = static_cast<char*>(_pool->reallocate(_data, static_cast<size_t>(capacity)));
  }
  if (p == nullptr) return false;
  _data = p;
  _capacity = capacity;
  if (_length > capacity - 1) _length = capacity - 1;
  _data[_length] = '\0';
  return true;
}

bool kwStringBuf::ensure(int length) {
  if (length < 0 || length > kMaxLength) return false;
  if (length < _capacity) return true;
  if (_pool == nullptr) return false;
  return reallocateTo(capacityFor(length));
}

void kwStringBuf::set(const char* text) {
  if (text == nullptr) {
    clear();
    return;
  }
  // The text may lie inside this buffer (set(buf.c_str() + k)): keep its
  // offset across a reallocation.
  const bool inside = text >= _data && text < _data + _capacity && _capacity > 0;
  const ptrdiff_t offset = text - _data;
  int n = boundedLength(text);
  if (!ensure(n)) n = maxLength();
  if (_capacity == 0) return;
  if (inside) text = _data + offset;
  std::memmove(_data, text, static_cast<size_t>(n));
  _length = n;
  _data[n] = '\0';
}

void kwStringBuf::append(const char* text) {
  if (text != nullptr) appendBytes(text, boundedLength(text));
}

void kwStringBuf::appendBytes(const char* bytes, int n) {
  if (bytes == nullptr || n <= 0) return;
  const bool inside = bytes >= _data && bytes < _data + _capacity && _capacity > 0;
  const ptrdiff_t offset = bytes - _data;
  int wanted = boundedSum(_length, n);
  if (!ensure(wanted)) wanted = maxLength();
  if (_capacity == 0 || wanted <= _length) return;
  if (inside) bytes = _data + offset;
  std::memmove(_data + _length, bytes, static_cast<size_t>(wanted - _length));
  _length = wanted;
  _data[_length] = '\0';
}

void kwStringBuf::appendChar(char c) {
  if (!ensure(_length + 1)) return;  // dropped when it does not fit
  _data[_length++] = c;
  _data[_length] = '\0';
}

void kwStringBuf::appendUnsigned(unsigned value) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char text[16];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  appendBytes(text, n);
}

void kwStringBuf::appendInt(int value) {
  // The magnitude is taken as unsigned so that the most negative int keeps
  // all of its digits.
  if (value < 0) {
    char text[16];
    text[0] = '-';
    unsigned magnitude = 0u - static_cast<unsigned>(value);
    char digits[16];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    for (int i = 0; i < n; ++i) text[1 + i] = digits[n - 1 - i];
    appendBytes(text, n + 1);
    return;
  }
  appendUnsigned(static_cast<unsigned>(value));
}

void kwStringBuf::insert(int position, const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  if (position < 0) position = 0;
  if (position > _length) position = _length;
  const int n = boundedLength(text);
  int total = boundedSum(_length, n);
  if (!ensure(total)) total = maxLength();
  if (_capacity == 0 || total <= position) return;
  // Tail first (what still fits behind the inserted text), then the text.
  const int tail = total - (position + n);
  if (tail > 0) std::memmove(_data + position + n, _data + position, static_cast<size_t>(tail));
  const int copied = n < total - position ? n : total - position;
  std::memcpy(_data + position, text, static_cast<size_t>(copied));
  _length = total;
  _data[_length] = '\0';
}

void kwStringBuf::erase(int position, int count) {
  if (position < 0 || position >= _length) return;
  if (count < 0 || count >= _length - position) {
    _length = position;
  } else {
    std::memmove(_data + position, _data + position + count, static_cast<size_t>(_length - position - count));
    _length -= count;
  }
  _data[_length] = '\0';
}

void kwStringBuf::resize(int length, char fill) {
  if (length < 0) length = 0;
  if (length > kMaxLength) length = kMaxLength;
  if (length <= _length) {
    if (_capacity == 0) return;
    _length = length;
    _data[_length] = '\0';
  } else {
    if (!ensure(length)) length = maxLength();
    if (fill != 0 && length > _length) {
      std::memset(_data + _length, fill, static_cast<size_t>(length - _length));
      _length = length;
      _data[_length] = '\0';
    }
  }
  // The shrink rule measures the requested length, so that a reserving
  // resize (fill 0) keeps the room it asked for.
  if (_pool != nullptr && _capacity > capacityFor(length)) reallocateTo(capacityFor(length));
}

int kwStringBuf::reserve(int length) {
  if (_pool != nullptr) ensure(length);
  return _capacity - 1;
}

void kwStringBuf::clear() {
  _length = 0;
  if (_capacity > 0) _data[0] = '\0';
}

void kwStringBuf::updateLength() {
  if (_capacity == 0) {
    _length = 0;
    return;
  }
  // Bounded by the capacity: a buffer written without its terminator is cut.
  const void* end = std::memchr(_data, 0, static_cast<size_t>(_capacity));
  _length = end != nullptr ? static_cast<int>(static_cast<const char*>(end) - _data) : _capacity - 1;
  _data[_length] = '\0';
}

int kwStringBuf::vformat(const char* format, va_list args) {
  if (_capacity == 0 || format == nullptr) return _length;
  const int n = std::vsnprintf(_data, static_cast<size_t>(_capacity), format, args);
  if (n < 0) {
    clear();
  } else {
    _length = n < _capacity ? n : _capacity - 1;
  }
  return _length;
}

int kwStringBuf::vformatGrow(const char* format, va_list args) {
  if (format == nullptr) return _length;
  for (int attempt = 0; attempt < 4; ++attempt) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(_capacity > 0 ? _data : nullptr, static_cast<size_t>(_capacity), format, copy);
    va_end(copy);
    if (n < 0) {
      clear();
      return 0;
    }
    if (n < _capacity) {
      _length = n;
      return _length;
    }
    // Too long: grow to the reported length + 1 and format again; a buffer
    // that cannot grow keeps the cut text.
    if (!ensure(n)) {
      if (_capacity > 0) _length = _capacity - 1;
      return _length;
    }
  }
  return _length;
}

int kwStringBuf::format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vformatGrow(format, args);
  va_end(args);
  return n;
}

void kwStringBuf::toUpper(int position, int count) {
  if (position < 0 || position >= _length) return;
  const int end = (count < 0 || count > _length - position) ? _length : position + count;
  for (int i = position; i < end; ++i) _data[i] = kwToUpper(_data[i]);
}

void kwStringBuf::toLower(int position, int count) {
  if (position < 0 || position >= _length) return;
  const int end = (count < 0 || count > _length - position) ? _length : position + count;
  for (int i = position; i < end; ++i) _data[i] = kwToLower(_data[i]);
}

bool kwStringBuf::replace(const char* from, const char* to, int start, int count) {
  return replaceImpl(from, to, start, count, false);
}

bool kwStringBuf::replaceNoCase(const char* from, const char* to, int start, int count) {
  return replaceImpl(from, to, start, count, true);
}

bool kwStringBuf::replaceImpl(const char* from, const char* to, int start, int count, bool noCase) {
  if (from == nullptr || from[0] == '\0' || start < 0 || start > _length || _capacity == 0) return false;
  if (to == nullptr) to = "";
  const int nFrom = boundedLength(from);
  const int nTo = boundedLength(to);
  int end = (count < 0 || count > _length - start) ? _length : start + count;
  bool replaced = false;
  int at = start;
  while (at < end) {
    const int found = noCase ? kwStringFindNoCase(_data, from, at, end - at) : kwStringFind(_data, from, at, end - at);
    if (found < 0) break;
    replaced = true;
    if (nFrom == nTo) {
      std::memcpy(_data + found, to, static_cast<size_t>(nTo));
    } else {
      erase(found, nFrom);
      const int before = _length;
      insert(found, to);
      // A cut insertion may have dropped part of the range's tail.
      end += _length - before - nFrom;
    }
    // Continue after the inserted text: it is never searched again.
    at = found + nTo;
    if (end > _length) end = _length;
  }
  return replaced;
}

}  // namespace Core
