#include "online/sdk/nhCore/nh_bit_buffer.h"

#include <bit>
#include <cstring>

#include "online/sdk/nhPlatformLog/nh_log.h"

static_assert(std::endian::native == std::endian::little, "bit chunks are moved as little-endian words");

namespace {

constexpr char kBitBufferChannel[] = "nhCore/bitBuffer";
constexpr uint32_t kChunkBits = 56;  // a whole number of bytes that fits a 64-bit window at any bit offset
// The largest stream kept: bit positions stay well inside 32 bits.
constexpr uint64_t kMaxBits = uint64_t(UINT32_MAX) - 64;

}  // namespace

nhBitBuffer::nhBitBuffer(uint32_t capacityBits, bool typeChecked) : _typeChecked(typeChecked) {
  uint64_t bytes = (uint64_t(capacityBits) + 7) / 8;
  if (bytes) reserveThrough(bytes - 1);
  _length = 0;
  uint8_t header = typeChecked ? 1 : 0;
  writeBits(&header, 1);
  _readPosition = 1;
}

nhBitBuffer::nhBitBuffer(const void* bytes, uint32_t bitCount, bool stream) {
  if (stream && bitCount != 0 && bytes) {
    uint64_t count = (uint64_t(bitCount) + 7) / 8;
    if (bitCount <= kMaxBits && reserveThrough(count - 1)) {
      std::memcpy(_data, bytes, size_t(count));
      _length = uint32_t(count);
      _writePosition = _bitCount = bitCount;
      _typeChecked = (_data[0] & 1) != 0;
    } else {
      _failed = true;
    }
    _readPosition = 1;
    if (_bitCount < 1) _failed = true;
    return;
  }
  uint8_t header = 0;
  writeBits(&header, 1);
  _readPosition = 1;
  if (bytes) writeBits(bytes, bitCount);
}

nhBitBuffer::~nhBitBuffer() { nhMemory::deallocate(_data); }

bool nhBitBuffer::reserveThrough(uint64_t lastByte) {
  uint64_t needed = lastByte + 1;
  if (needed > _capacity) {
    uint64_t grown = uint64_t(_capacity) + (_capacity > needed - _capacity ? _capacity : needed - _capacity);
    if (grown > UINT32_MAX - kSlack) return false;
    auto* fresh = static_cast<uint8_t*>(nhMemory::allocate(grown + kSlack));
    if (!fresh) return false;
    if (_length) std::memcpy(fresh, _data, _length);
    std::memset(fresh + _length, 0, size_t(grown + kSlack - _length));
    nhMemory::deallocate(_data);
    _data = fresh;
    _capacity = uint32_t(grown);
  }
  if (needed > _length) {
    std::memset(_data + _length, 0, size_t(needed - _length));
    _length = uint32_t(needed);
  }
  return true;
}

bool nhBitBuffer::writeBits(const void* source, uint32_t nBits) {
  if (nBits == 0) return true;
  if (uint64_t(_writePosition) + nBits > kMaxBits) return false;
  if (!reserveThrough((uint64_t(_writePosition) + nBits - 1) / 8)) return false;
  const auto* in = static_cast<const uint8_t*>(source);
  if ((_writePosition & 7) == 0 && nBits >= 64) {
    uint32_t whole = nBits / 8;
    std::memcpy(_data + _writePosition / 8, in, whole);
    _writePosition += whole * 8;
    in += whole;
    nBits -= whole * 8;
  }
  // Chunks of 56 bits (7 whole bytes) with the cursor in a local: the byte a
  // chunk starts in is the top byte of the previous chunk's window, kept in
  // a register rather than loaded back from the store just made.
  uint32_t position = _writePosition;
  uint8_t* at = _data + (position >> 3);
  const uint32_t shift = position & 7;
  uint64_t first = at[0] & lowMask(shift);
  while (nBits > 0) {
    uint32_t k = nBits < kChunkBits ? nBits : kChunkBits;
    uint64_t value = 0;
    if (nBits >= 64) std::memcpy(&value, in, 8);
    else std::memcpy(&value, in, (k + 7) / 8);
    uint64_t word = first | ((value & lowMask(k)) << shift);
    std::memcpy(at, &word, 8);
    first = word >> kChunkBits;  // the partly filled byte at + 7
    position += k;
    at += kChunkBits / 8;
    in += k / 8;
    nBits -= k;
  }
  _writePosition = position;
  if (position > _bitCount) _bitCount = position;
  return true;
}

bool nhBitBuffer::readBits(void* destination, uint32_t nBits) {
  if (nBits == 0) return true;
  uint64_t end = uint64_t(_readPosition) + nBits;
  if (end > _bitCount || (end + 7) / 8 > _length) {
    _failed = true;
    return false;
  }
  auto* out = static_cast<uint8_t*>(destination);
  if ((_readPosition & 7) == 0 && nBits >= 64) {
    uint32_t whole = nBits / 8;
    std::memcpy(out, _data + _readPosition / 8, whole);
    _readPosition += whole * 8;
    out += whole;
    nBits -= whole * 8;
  }
  while (nBits > 0) {
    uint32_t k = nBits < kChunkBits ? nBits : kChunkBits;
    uint64_t value = getChunk(_readPosition, k);
    if (k == kChunkBits) std::memcpy(out, &value, kChunkBits / 8);
    else std::memcpy(out, &value, (k + 7) / 8);
    _readPosition += k;
    out += k / 8;
    nBits -= k;
  }
  return true;
}

bool nhBitBuffer::reportMismatch(uint8_t expected, uint32_t read) {
  NH_LOG_ERROR(kBitBufferChannel, "Expected: %s , read: %s ", nhGetDataTypeName(expected), nhGetDataTypeName(read));
  return false;
}

bool nhBitBuffer::writeRangedSlow(uint32_t value, uint32_t min, uint32_t max, bool withRangeHeader) {
  if (max < min) {
    NH_LOG_ERROR(kBitBufferChannel, "Range error. Minimum %u above maximum %u.", min, max);
    return false;
  }
  if (withRangeHeader && _typeChecked) {
    if (!writeDataType(NH_TYPE_RANGED_UINT32) || !writeUInt32(min) || !writeUInt32(max)) return false;
  }
  uint32_t bits = getRangeBits(min, max);
  if (bits == 0) return true;
  return putValue((value < min ? min : value > max ? max : value) - min, bits);
}

bool nhBitBuffer::readRangedSlow(uint32_t* out, uint32_t min, uint32_t max, bool withRangeHeader) {
  if (max < min) {
    NH_LOG_ERROR(kBitBufferChannel, "Range error. Minimum %u above maximum %u.", min, max);
    return false;
  }
  if (withRangeHeader && _typeChecked) {
    uint32_t sentMin = 0, sentMax = 0;
    if (!readDataType(NH_TYPE_RANGED_UINT32) || !readUInt32(&sentMin) || !readUInt32(&sentMax)) return false;
    if (sentMin != min || sentMax != max) {
      // The read goes on with the caller's range.
      NH_LOG_ERROR(kBitBufferChannel, "Range error. Expected: (%u,%u), read: (%u,%u)", min, max, sentMin, sentMax);
    }
  }
  return readRangedBits(out, min, max);
}
