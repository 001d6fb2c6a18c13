/*
 * Serves small sequential reads from one block of memory that is refilled at the current file
 * offset. The buffer is valid only for offsets from _bufferPos up to _bufferPos + _bufferLen, so a
 * moved _offset simply misses and causes a refill. Opening, writing and closing each reset that
 * window.
 */
#include "core/io/buffered_file.h"

#include <cstring>

#include "core/io/constructed_member.h"
#include "core/runtime/memory/memory_pool.h"

namespace Core {

kwBufferedFile::~kwBufferedFile() {
  if (_file != nullptr) close();
  // open takes the block before kwFile::open runs, so one may exist with no file open; it is freed
  // either way.
  freeBuffer();
}

void kwBufferedFile::userRelease() {
  if (_file != nullptr) close();
  freeBuffer();
  kwFile::userRelease();
}

void kwBufferedFile::freeBuffer() {
  _buffer.release();
  _bufferPos = -1;
  _bufferLen = 0;
}

int kwBufferedFile::open(const char* path, int mode) {
  if (!_buffer.hasData()) {
    kwMemoryPool* pool = isNotPooled() ? nullptr : getMemoryPool();
    if (pool == nullptr) pool = kwStorageFallbackPool();
    if (pool == nullptr || _buffer.allocateAligned(kBufferSize, kBufferAlignment, pool) != 0) return 1;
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
    const bool inBuffer = _buffer.hasData() && _bufferPos >= 0 && _offset >= _bufferPos &&
                          _offset < _bufferPos + _bufferLen;
    if (!inBuffer) {
      // Here size is what is still wanted: 5000 bytes with 1000 buffered copies 1000, then refills
      // for the other 4000.
      if (size > kBufferSize || !_buffer.hasData()) {
        if (_file == nullptr) break;
        return total + kwFile::read(out, size);
      }
      // Refill at the current offset.
      const int64_t at = _offset;
      const uint64_t got = kwFile::read(bufferData(), kBufferSize);
      // The refill must not count as consumed, so the offset goes back and advances only by the
      // bytes copied below.
      _offset = at;
      _bufferPos = at;
      _bufferLen = static_cast<int64_t>(got);
      if (got < kBufferSize) atEnd = true;
      if (got == 0) break;
    }
    uint64_t n = static_cast<uint64_t>(_bufferPos + _bufferLen - _offset);
    if (n > size) n = size;
    std::memcpy(out, bufferData() + (_offset - _bufferPos), static_cast<size_t>(n));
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
