#include "core/io/buffered_file.h"

#include <cstdlib>
#include <cstring>

namespace Core {

kwBufferedFile::~kwBufferedFile() {
  if (_file != nullptr) close();
  freeBuffer();
}

void kwBufferedFile::freeBuffer() {
  // The file's own pool would hold the buffer; the system heap does here.
  std::free(_buffer);
  _buffer = nullptr;
  _bufferPos = -1;
  _bufferLen = 0;
}

int kwBufferedFile::open(const char* path, int mode) {
  if (_buffer == nullptr && posix_memalign(&_buffer, kBufferAlignment, kBufferSize) != 0) {
    _buffer = nullptr;
    return 1;
  }
  _bufferPos = -1;
  _bufferLen = 0;
  return kwFile::open(path, mode);
}

int kwBufferedFile::close() {
  freeBuffer();
  return kwFile::close();
}

uint64_t kwBufferedFile::read(void* destination, uint64_t size) {
  char* out = static_cast<char*>(destination);
  uint64_t total = 0;
  bool atEnd = false;
  while (size > 0 && !atEnd) {
    const bool inBuffer = _buffer != nullptr && _bufferPos >= 0 && _offset >= _bufferPos &&
                          _offset < _bufferPos + _bufferLen;
    if (!inBuffer) {
      if (size > kBufferSize || _buffer == nullptr) {
        if (_file == nullptr) break;
        return total + kwFile::read(out, size);
      }
      // Refill at the current offset.
      const int64_t at = _offset;
      const uint64_t got = kwFile::read(_buffer, kBufferSize);
      _offset = at;
      _bufferPos = at;
      _bufferLen = static_cast<int64_t>(got);
      if (got < kBufferSize) atEnd = true;
      if (got == 0) break;
    }
    uint64_t n = static_cast<uint64_t>(_bufferPos + _bufferLen - _offset);
    if (n > size) n = size;
    std::memcpy(out, static_cast<const char*>(_buffer) + (_offset - _bufferPos), static_cast<size_t>(n));
    _offset += static_cast<int64_t>(n);
    out += n;
    total += n;
    size -= n;
  }
  return total;
}

uint64_t kwBufferedFile::write(const void* buffer, uint64_t size) {
  _bufferLen = 0;
  _bufferPos = -1;
  return kwFile::write(buffer, size);
}

}  // namespace Core
