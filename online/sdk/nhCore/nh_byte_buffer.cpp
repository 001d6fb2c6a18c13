/*
 * Holds the out-of-line half of the buffer: construction, allocation and the paths the inline
 * readers and writers fall back to when their one-step copy does not apply. Bytes written here go
 * through put, which hands over to putSlow when they do not fit; with no data area that step only
 * grows _size. Reads check the bytes left before moving _readPosition. The array calls switch
 * _typeChecked off at the start and restore it at the end, so a start needs its matching end even
 * when it answered false.
 */
#include "online/sdk/nhCore/nh_byte_buffer.h"

#include <bit>
#include <cstring>

#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/sdk/nhUtilities/nh_byte_packer.h"

// Values are copied to and from the buffer as they lie in memory, so a big-endian host would
// change the byte format.
static_assert(std::endian::native == std::endian::little, "values are copied in little-endian order");

namespace {
constexpr char kByteBufferChannel[] = "core/bytebuffer";

void warnInsufficient() { NH_LOG_WARNING(kByteBufferChannel, "Could not read data from buffer. Insufficient data available.\n"); }
}  // namespace

nhByteBuffer::nhByteBuffer(uint32_t size, bool typeChecked) : _size(size), _typeChecked(typeChecked) {
  if (size) {
    _size = size;
    _dataStart = static_cast<uint8_t*>(nhMemory::allocate(size));
    // A failed allocation leaves the same state as a size of 0: counting mode, starting from 0.
    if (!_dataStart) _size = 0;
    _ownsData = _dataStart != nullptr;
  }
  _readPosition = _writePosition = _dataStart;
  _dataEnd = _dataStart ? _dataStart + _size : nullptr;
}

nhByteBuffer::nhByteBuffer(const void* bytes, uint32_t count, bool typeChecked)
    : nhByteBuffer(bytes ? count : 0, typeChecked) {
  if (_dataStart && count) std::memcpy(_dataStart, bytes, count);
}

nhByteBuffer::~nhByteBuffer() {
  if (_ownsData) nhMemory::deallocate(_dataStart);
}

bool nhByteBuffer::allocateBuffer() {
  if (_dataStart) {
    NH_LOG_WARNING(kByteBufferChannel, "Buffer already allocated.");
    return false;
  }
  if (_size == 0) return false;
  _dataStart = static_cast<uint8_t*>(nhMemory::allocate(_size));
  if (!_dataStart) return false;
  _ownsData = true;
  // Both positions start at the front, so the second pass of writes fills the area that the first
  // pass measured.
  _readPosition = _writePosition = _dataStart;
  _dataEnd = _dataStart + _size;
  return true;
}

bool nhByteBuffer::putSlow(const void* bytes, uint32_t n) {
  if (!_dataStart) {
    // Compared by subtraction because the sum itself could wrap: with _size 0xFFFFFFF0 and n 0x20
    // only 0xF is left, so the write is refused instead of _size becoming 0x10.
    if (n > UINT32_MAX - _size) {
      NH_LOG_ERROR(kByteBufferChannel, "The counted size would pass 4 GB.");
      return false;
    }
    _size += n;
    return true;
  }
  // Too little room: the packer reports it.
  return nhBytePacker::appendBuffer(_dataStart, _size, uint32_t(_writePosition - _dataStart), nullptr, bytes, n);
}

bool nhByteBuffer::takeSlow(uint32_t) {
  warnInsufficient();
  return false;
}

bool nhByteBuffer::writeAbsent() {
  // An absent value is nothing but its code byte, so an untyped buffer has no way to express it.
  if (!_typeChecked) {
    NH_LOG_ERROR(kByteBufferChannel, "NaN types cannot be used on not type checked byte buffers");
    return false;
  }
  uint8_t code = NH_TYPE_NAN;
  return put(&code, 1);
}

bool nhByteBuffer::writeBuffer(const void* bytes, uint32_t n) { return put(bytes, n); }

bool nhByteBuffer::writeStringSlow(const char* text, uint32_t maxLength, const void* zero) {
  if (!text) return writeAbsent();
  // The terminator travels with the text: for "abc" the distance to zero is 3, so 4 bytes are put.
  if (zero) return putCode(NH_TYPE_STRING) && put(text, uint32_t(static_cast<const char*>(zero) - text) + 1);
  if (!putCode(NH_TYPE_STRING)) return false;
  NH_LOG_WARNING(kByteBufferChannel, "String was not null terminated. Data will be truncated.");
  uint8_t terminator = 0;
  return put(text, maxLength ? maxLength - 1 : 0) && put(&terminator, 1);
}

bool nhByteBuffer::writeBlobSlow(const void* bytes, uint32_t n) {
  // The raw writer keeps a length of 0xFFFFFFFF a plain number; writeUInt32 would turn it into the
  // absent code.
  if (!putCode(NH_TYPE_BLOB) || !writeRawUInt32(n)) return false;
  return put(bytes, n);
}

bool nhByteBuffer::writeNoType() {
  if (!_typeChecked) {
    NH_LOG_ERROR(kByteBufferChannel, "No type cannot be written to not type checked byte buffers");
    return false;
  }
  uint8_t code = NH_TYPE_NONE;
  return put(&code, 1);
}

// Three UINT16 elements (code 6, size 2) give 106, then 08 and the total 6 in four bytes, then the
// count 3 in four bytes.
bool nhByteBuffer::writeArrayStart(uint8_t elementCode, uint32_t count, uint32_t elementSize) {
  _savedTypeChecked = _typeChecked;
  _typeChecked = false;
  // Multiplied in 64 bits so that an oversized product is seen rather than wrapped.
  uint64_t total = uint64_t(count) * elementSize;
  if (total > UINT32_MAX) {
    NH_LOG_ERROR(kByteBufferChannel, "Array of %u elements of %u bytes is too large.", count, elementSize);
    return false;
  }
  if (!writeUInt8(uint8_t(elementCode + NH_TYPE_ARRAY_BASE))) return false;
  // Typed mode is on for this one value only, which puts the 08 code before the total; the count
  // and the elements follow bare.
  _typeChecked = true;
  bool sized = writeRawUInt32(uint32_t(total));
  _typeChecked = false;
  if (!sized) return false;
  return writeRawUInt32(count);
}

bool nhByteBuffer::writeArrayEnd() {
  _typeChecked = _savedTypeChecked;
  return true;
}

bool nhByteBuffer::readDataTypeSlow(uint8_t expected) {
  if (getBytesAvailable() < 1) {
    warnInsufficient();
    return false;
  }
  uint8_t code = *_readPosition++;
  if (code != expected) {
    NH_LOG_ERROR(kByteBufferChannel, "Expected: %s , read: %s ", nhGetDataTypeName(expected), nhGetDataTypeName(code));
    return false;
  }
  return true;
}

bool nhByteBuffer::readString(char* destination, uint32_t capacity) {
  if (!readDataType(NH_TYPE_STRING)) return false;
  if (!destination) return true;
  // The whole text is consumed; what fits is stored, and the stored text is
  // always terminated (at capacity - 1 at the latest).
  uint32_t available = getBytesAvailable();
  const void* zero = available ? std::memchr(_readPosition, 0, available) : nullptr;
  uint32_t consumed = zero ? uint32_t(static_cast<const uint8_t*>(zero) - _readPosition) + 1 : available;
  uint32_t stored = consumed < capacity ? consumed : capacity;
  if (stored) std::memcpy(destination, _readPosition, stored);
  _readPosition += consumed;
  // With capacity 4 and the text "hello", 6 bytes are consumed and 4 stored, then the last is
  // overwritten, leaving "hel". When fewer bytes than capacity were stored, the zero goes right
  // after them, which terminates a text that ran out without one.
  if (capacity) destination[stored < capacity ? stored : capacity - 1] = '\0';
  if (!zero) {
    warnInsufficient();
    return false;
  }
  return true;
}

bool nhByteBuffer::readBlob(void* destination, uint32_t* inOutLength) {
  if (!readDataType(NH_TYPE_BLOB)) return false;
  uint32_t size = 0;
  if (!readUInt32(&size)) {
    *inOutLength = 0;
    return false;
  }
  if (!destination) {
    *inOutLength = size;
    return true;
  }
  uint32_t length = *inOutLength;
  uint32_t copy = size < length ? size : length;
  bool copied = take(destination, copy);
  if (copied && size > length) {
    NH_LOG_WARNING(kByteBufferChannel, "Reading BLOB (%u bytes) buffer too small (%u bytes).", size, length);
  }
  *inOutLength = size;
  return copied;
}

bool nhByteBuffer::readBlob(void** outPointer, uint32_t* outLength) {
  *outPointer = nullptr;
  *outLength = 0;
  if (!readDataType(NH_TYPE_BLOB)) return false;
  uint32_t size = 0;
  if (!readUInt32(&size)) return false;
  // Tested before allocating, so a corrupt size cannot ask for memory the buffer has no bytes to
  // fill.
  if (size > getBytesAvailable()) {
    warnInsufficient();
    return false;
  }
  void* block = size ? nhMemory::allocate(size) : nullptr;
  if (size && !block) return false;
  // An empty blob has no block; the address of size merely gives the zero-byte copy a valid
  // pointer, and the caller gets null with length 0.
  if (!take(block ? block : &size, size)) {
    nhMemory::deallocate(block);
    return false;
  }
  *outPointer = block;
  *outLength = size;
  return true;
}

bool nhByteBuffer::readArrayStart(uint8_t elementCode, uint32_t* outCount) {
  _savedTypeChecked = _typeChecked;
  _typeChecked = false;
  *outCount = 0;
  uint8_t code;
  if (getBytesAvailable() < 1) {
    warnInsufficient();
    NH_LOG_WARNING(kByteBufferChannel, "readArrayStart: No array %d\n", int(elementCode));
    return false;
  }
  code = *_readPosition++;
  // Compared as int, so a code below 100 turns negative and cannot wrap round to match an element
  // code.
  if (int(code) - NH_TYPE_ARRAY_BASE != int(elementCode)) {
    NH_LOG_ERROR(kByteBufferChannel, "readArrayStart: Expected type %d but read type %d\n", int(elementCode), int(code));
    return false;
  }
  uint8_t sizeCode = 0;
  uint32_t total = 0, count = 0;
  if (!take(&sizeCode, 1) || !take(&total, 4) || !take(&count, 4)) return false;
  *outCount = count;
  return true;
}

bool nhByteBuffer::readArrayEnd() {
  _typeChecked = _savedTypeChecked;
  return true;
}
