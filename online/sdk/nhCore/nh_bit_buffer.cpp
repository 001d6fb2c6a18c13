#include "online/sdk/nhCore/nh_bit_buffer.h"

#include <bit>
#include <cstring>

#include "online/sdk/nhPlatformLog/nh_log.h"

static_assert(std::endian::native == std::endian::little, "bit chunks are moved as little-endian words");

namespace {

constexpr char kChannel[] = "nhCore/bitBuffer";
constexpr uint32_t kChunkBits = 56;  // a whole number of bytes that fits a 64-bit window at any bit offset
// The largest stream kept: bit positions stay well inside 32 bits.
constexpr uint64_t kMaxBits = uint64_t(UINT32_MAX) - 64;

uint64_t lowMask(uint32_t nBits) { return nBits >= 64 ? ~uint64_t(0) : (uint64_t(1) << nBits) - 1; }

}  // namespace

uint32_t nhBitBuffer::getRangeBits(uint32_t min, uint32_t max) {
  if (max <= min) return 0;
  return 32u - uint32_t(std::countl_zero(max - min));
}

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

void nhBitBuffer::putChunk(uint64_t value, uint32_t nBits) {
  uint8_t* at = _data + (_writePosition >> 3);
  uint32_t shift = _writePosition & 7;
  uint64_t word;
  std::memcpy(&word, at, 8);
  // Writes only append, so every bit above the write position in the window
  // is free.
  word = (word & lowMask(shift)) | ((value & lowMask(nBits)) << shift);
  std::memcpy(at, &word, 8);
  _writePosition += nBits;
}

uint64_t nhBitBuffer::getChunk(uint32_t position, uint32_t nBits) const {
  uint64_t word;
  std::memcpy(&word, _data + (position >> 3), 8);
  return (word >> (position & 7)) & lowMask(nBits);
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
  while (nBits > 0) {
    uint32_t k = nBits < kChunkBits ? nBits : kChunkBits;
    uint64_t value = 0;
    std::memcpy(&value, in, (k + 7) / 8);
    putChunk(value, k);
    in += k / 8;
    nBits -= k;
  }
  if (_writePosition > _bitCount) _bitCount = _writePosition;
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
    std::memcpy(out, &value, (k + 7) / 8);
    _readPosition += k;
    out += k / 8;
    nBits -= k;
  }
  return true;
}

bool nhBitBuffer::writeDataType(uint8_t code) {
  if (!_typeChecked) return true;
  uint8_t value = code > 31 ? 31 : code;
  return writeBits(&value, 5);
}

bool nhBitBuffer::readDataType(uint8_t code) {
  if (!_typeChecked) return true;
  uint32_t read = 0;
  if (!readRangedUInt32(&read, 0, 31, false)) return false;
  if (read != code) {
    NH_LOG_ERROR(kChannel, "Expected: %s , read: %s ", nhGetDataTypeName(code), nhGetDataTypeName(read));
    return false;
  }
  return true;
}

bool nhBitBuffer::writeUInt32(uint32_t value) { return writeDataType(NH_TYPE_UINT32) && writeBits(&value, 32); }

bool nhBitBuffer::readUInt32(uint32_t* out) {
  if (!readDataType(NH_TYPE_UINT32)) return false;
  uint32_t value;
  if (!readBits(&value, 32)) return false;
  *out = value;
  return true;
}

bool nhBitBuffer::writeRangedUInt32(uint32_t value, uint32_t min, uint32_t max, bool withRangeHeader) {
  if (max < min) {
    NH_LOG_ERROR(kChannel, "Range error. Minimum %u above maximum %u.", min, max);
    return false;
  }
  if (withRangeHeader && _typeChecked) {
    if (!writeDataType(NH_TYPE_RANGED_UINT32) || !writeUInt32(min) || !writeUInt32(max)) return false;
  }
  uint32_t bits = getRangeBits(min, max);
  if (bits == 0) return true;
  uint32_t clamped = value < min ? min : value > max ? max : value;
  uint32_t offset = clamped - min;
  return writeBits(&offset, bits);
}

bool nhBitBuffer::readRangedUInt32(uint32_t* out, uint32_t min, uint32_t max, bool withRangeHeader) {
  if (max < min) {
    NH_LOG_ERROR(kChannel, "Range error. Minimum %u above maximum %u.", min, max);
    return false;
  }
  if (withRangeHeader && _typeChecked) {
    uint32_t sentMin = 0, sentMax = 0;
    if (!readDataType(NH_TYPE_RANGED_UINT32) || !readUInt32(&sentMin) || !readUInt32(&sentMax)) return false;
    if (sentMin != min || sentMax != max) {
      NH_LOG_ERROR(kChannel, "Range error. Expected: (%u,%u), read: (%u,%u)", min, max, sentMin, sentMax);
    }
  }
  uint32_t bits = getRangeBits(min, max);
  if (bits == 0) {
    *out = min;
    return true;
  }
  if (uint64_t(_readPosition) + bits > _bitCount) {
    _failed = true;
    return false;
  }
  uint32_t raw = 0;
  if (!readBits(&raw, bits)) return false;
  uint64_t value = uint64_t(raw) + min;
  *out = value > max ? max : uint32_t(value);
  return true;
}
