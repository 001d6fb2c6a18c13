/*
 * Walks a section in memory with bounds checks and grows a byte buffer into which a section is
 * built. Cursor reads move forward through readBytes, which holds the range check, while appends
 * take their room from extend, which asks reserve to grow the storage. Byte swapping happens only
 * where words and shorts are read, appended or patched, so both directions stay symmetric. The
 * buffer's storage comes either from its pool or from a bound block, and growth and release branch
 * on which one is in use.
 */
#include "core/io/kwb/kwb_stream.h"

#include <cstring>

#include "core/io/kwb/kwb_format.h"
#include "core/object/containers/memory_block.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

namespace {

constexpr unsigned kBufferAlignment = 16;
constexpr size_t kFirstCapacity = 256;

}  // namespace

uint32_t kwKWBCursor::readWord() {
  const uint8_t* p = readBytes(4);
  if (p == nullptr) return 0;
  uint32_t v;
  std::memcpy(&v, p, 4);
  return _swap ? kwKWBSwap32(v) : v;
}

uint16_t kwKWBCursor::readShort() {
  const uint8_t* p = readBytes(2);
  if (p == nullptr) return 0;
  uint16_t v;
  std::memcpy(&v, p, 2);
  return _swap ? kwKWBSwap16(v) : v;
}

const uint8_t* kwKWBCursor::readBytes(size_t n) {
  // The position never passes the size, so the subtraction cannot wrap, whereas adding a huge n to
  // the position could.
  if (_failed || n > _size - _position) {
    _failed = true;
    return nullptr;
  }
  const uint8_t* p = _data + _position;
  _position += n;
  return p;
}

const char* kwKWBCursor::readSizedText(size_t n) {
  if (n == 0) return _failed ? nullptr : "";
  const uint8_t* p = readBytes(n);
  if (p == nullptr) return nullptr;
  if (p[n - 1] != 0) {
    _failed = true;
    return nullptr;
  }
  return reinterpret_cast<const char*>(p);
}

const char* kwKWBCursor::readText() {
  if (_failed) return nullptr;
  const void* end = std::memchr(_data + _position, 0, _size - _position);
  if (end == nullptr) {
    _failed = true;
    return nullptr;
  }
  // The count includes the zero, so the cursor lands just past it: "ab" consumes 3 bytes.
  const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(end) - (_data + _position)) + 1;
  return reinterpret_cast<const char*>(readBytes(n));
}

kwKWBWriteBuffer::kwKWBWriteBuffer(bool swap, kwMemoryPool* pool)
    : _pool(pool != nullptr ? pool : kwGetMemoryPool(kwPoolIdTemporary)), _swap(swap) {}

kwKWBWriteBuffer::kwKWBWriteBuffer(kwMemory& block, bool swap)
    : _pool(kwGetMemoryPool(kwPoolIdTemporary)), _block(&block), _swap(swap) {
  block.release();
}

kwKWBWriteBuffer::~kwKWBWriteBuffer() {
  // A bound block keeps its bytes for its owner; only pool storage is freed here.
  if (_block == nullptr) release();
}

void kwKWBWriteBuffer::release() {
  if (_block != nullptr) {
    _block->release();
  } else if (_data != nullptr && _pool != nullptr) {
    _pool->free(_data);
  }
  _data = nullptr;
  _size = 0;
  _capacity = 0;
}

bool kwKWBWriteBuffer::reserve(size_t total) {
  if (_failed) return false;
  if (total <= _capacity) return true;
  // Capacity doubles from at least 256, so a total of 1000 on an empty buffer gives 1024.
  size_t capacity = _capacity < kFirstCapacity ? kFirstCapacity : _capacity;
  while (capacity < total) capacity *= 2;
  void* block = nullptr;
  if (_block != nullptr) {
    // A result of 0 means success; the address is fetched again because growth may move the bytes.
    if (_pool != nullptr && _block->reallocateAligned(capacity, kBufferAlignment, _pool) == 0) block = _block->getData();
  } else if (_pool != nullptr) {
    block = _pool->reallocateAligned(_data, capacity, kBufferAlignment);
  }
  if (block == nullptr) {
    // The old bytes and size stay as they were, and neither clear nor release resets this flag.
    _failed = true;
    return false;
  }
  _data = static_cast<uint8_t*>(block);
  _capacity = capacity;
  return true;
}

uint8_t* kwKWBWriteBuffer::extend(size_t n) {
  if (!reserve(_size + n)) return nullptr;
  // The pointer holds only until the next growth or release.
  uint8_t* p = _data + _size;
  _size += n;
  return p;
}

void kwKWBWriteBuffer::appendWord(uint32_t value) {
  if (_swap) value = kwKWBSwap32(value);
  if (uint8_t* p = extend(4)) std::memcpy(p, &value, 4);
}

void kwKWBWriteBuffer::appendShort(uint16_t value) {
  if (_swap) value = kwKWBSwap16(value);
  if (uint8_t* p = extend(2)) std::memcpy(p, &value, 2);
}

void kwKWBWriteBuffer::appendBytes(const void* bytes, size_t n) {
  if (n == 0) return;
  if (uint8_t* p = extend(n)) std::memcpy(p, bytes, n);
}

void kwKWBWriteBuffer::appendText(const char* text) {
  if (text == nullptr) text = "";
  appendBytes(text, std::strlen(text) + 1);
}

void kwKWBWriteBuffer::appendZeros(size_t n) {
  if (n == 0) return;
  if (uint8_t* p = extend(n)) std::memset(p, 0, n);
}

void kwKWBWriteBuffer::patchWord(size_t position, uint32_t value) {
  // The position is an offset, so it survives growth; a word not wholly inside the used bytes is
  // ignored.
  if (_failed || position + 4 > _size) return;
  if (_swap) value = kwKWBSwap32(value);
  std::memcpy(_data + position, &value, 4);
}

}  // namespace Core
