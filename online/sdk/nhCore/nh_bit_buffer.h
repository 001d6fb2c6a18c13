#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "online/sdk/nhCore/nh_data_types.h"
#include "online/sdk/nhCore/nh_ref_counted.h"

// A bit-oriented serialisation buffer for the authentication messages, the
// lobby login and LAN discovery.
//
// Bit k of the stream is bit (k mod 8) of byte k / 8 (least significant bit
// first); a value of w bits takes w consecutive stream bits, its least
// significant bit first. Bit 0 is the header bit: 1 when the buffer is type
// checked. Reading starts at bit 1. In a type-checked buffer each value is
// preceded by its type code in 5 bits (codes above 31 are written as 31).
//
// Ranged unsigned integers in [min, max] take B = floor(log2(max - min)) + 1
// bits holding value - min (none when min = max); with a range header (typed
// buffers only) the code 12 and min and max as typed UInt32 come first.
//
// Messages that begin with a kind byte: the sender builds the buffer over the
// kind byte (stream constructor, 8 bits), clears the type-checked flag,
// writes one 1 bit, sets the flag again and writes typed values; the receiver
// takes the kind byte off and builds the buffer over the rest, so that the
// 1 bit is read as the header bit.
//
// Reads never go past the bits written or received: a read past the end sets
// the failed flag, which stays set, and answers false.
//
// Storage keeps 8 zeroed bytes of slack behind the capacity, so that values
// of up to 57 bits move with one unaligned 64-bit load and store.
class nhBitBuffer : public nhRefCounted {
 public:
  // An empty buffer with room for capacityBits, holding the header bit.
  nhBitBuffer(uint32_t capacityBits, bool typeChecked);
  // Over bitCount bits of bytes. With stream set (and bits given) the bytes
  // are the stream, header bit included; otherwise they are appended after a
  // 0 header bit (an untyped buffer holding them).
  nhBitBuffer(const void* bytes, uint32_t bitCount, bool stream);
  ~nhBitBuffer() override;
  nhBitBuffer(const nhBitBuffer&) = delete;
  nhBitBuffer& operator=(const nhBitBuffer&) = delete;

  bool writeBits(const void* source, uint32_t nBits);
  bool readBits(void* destination, uint32_t nBits);
  bool writeDataType(uint8_t code) { return !_typeChecked || putValue(code > 31 ? 31 : code, 5); }
  bool readDataType(uint8_t code) {
    if (!_typeChecked) return true;
    uint64_t read = 0;  // a ranged value in [0, 31] without header: 5 bits
    if (!getValue(&read, 5)) return false;
    return read == code || reportMismatch(code, uint32_t(read));
  }
  // Code 8 (typed) and 32 bits, as one 37-bit value when typed.
  bool writeUInt32(uint32_t value) {
    if (_typeChecked) return putValue(uint64_t(NH_TYPE_UINT32) | (uint64_t(value) << 5), 37);
    return putValue(value, 32);
  }
  bool readUInt32(uint32_t* out) {
    uint64_t value;
    if (!readDataType(NH_TYPE_UINT32) || !getValue(&value, 32)) return false;
    *out = uint32_t(value);
    return true;
  }
  // value is clamped to [min, max].
  bool writeRangedUInt32(uint32_t value, uint32_t min, uint32_t max, bool withRangeHeader) {
    if (max < min || (withRangeHeader && _typeChecked)) return writeRangedSlow(value, min, max, withRangeHeader);
    uint32_t bits = getRangeBits(min, max);
    if (bits == 0) return true;
    return putValue((value < min ? min : value > max ? max : value) - min, bits);
  }
  bool readRangedUInt32(uint32_t* out, uint32_t min, uint32_t max, bool withRangeHeader) {
    if (max < min || (withRangeHeader && _typeChecked)) return readRangedSlow(out, min, max, withRangeHeader);
    return readRangedBits(out, min, max);
  }

  void setTypeChecked(bool typeChecked) { _typeChecked = typeChecked; }
  bool isTypeChecked() const { return _typeChecked; }
  bool hasFailed() const { return _failed; }

  const uint8_t* getData() const { return _data; }
  uint32_t getLength() const { return _length; }  // bytes in use
  uint32_t getCapacity() const { return _capacity; }
  uint32_t getBitCount() const { return _bitCount; }
  uint32_t getWritePosition() const { return _writePosition; }
  uint32_t getReadPosition() const { return _readPosition; }
  uint32_t getBitsLeft() const { return _bitCount - _readPosition; }

  // The bits a ranged value in [min, max] takes.
  static uint32_t getRangeBits(uint32_t min, uint32_t max) {
    return max <= min ? 0 : 32u - uint32_t(std::countl_zero(max - min));
  }

 private:
  static constexpr uint32_t kSlack = 8;
  static uint64_t lowMask(uint32_t nBits) { return nBits >= 64 ? ~uint64_t(0) : (uint64_t(1) << nBits) - 1; }
  bool reserveThrough(uint64_t lastByte);
  bool reportMismatch(uint8_t expected, uint32_t read);
  bool writeRangedSlow(uint32_t value, uint32_t min, uint32_t max, bool withRangeHeader);
  bool readRangedSlow(uint32_t* out, uint32_t min, uint32_t max, bool withRangeHeader);
  bool readRangedBits(uint32_t* out, uint32_t min, uint32_t max) {
    uint32_t bits = getRangeBits(min, max);
    uint64_t raw = 0;
    if (bits && !getValue(&raw, bits)) return false;
    uint64_t value = raw + min;
    *out = value > max ? max : uint32_t(value);
    return true;
  }
  // One value of up to 56 bits at the write position; the storage must hold
  // it. Writes only append, so the bits above the write position in the
  // 64-bit window are free: they are overwritten.
  void putChunk(uint64_t value, uint32_t nBits) {
    uint8_t* at = _data + (_writePosition >> 3);
    uint32_t shift = _writePosition & 7;
    // Only the partly written first byte is loaded (a byte load after the
    // previous 8-byte store forwards cheaply); the rest of the window is
    // free and becomes the value's bits and zeros.
    uint64_t word = (uint64_t(at[0]) & lowMask(shift)) | ((value & lowMask(nBits)) << shift);
    std::memcpy(at, &word, 8);
    _writePosition += nBits;
  }
  uint64_t getChunk(uint32_t position, uint32_t nBits) const {
    uint64_t word;
    std::memcpy(&word, _data + (position >> 3), 8);
    return (word >> (position & 7)) & lowMask(nBits);
  }
  // A value of up to 56 bits: the fast path of writeBits and readBits. The
  // positions are taken into locals once and stored once.
  bool putValue(uint64_t value, uint32_t nBits) {
    uint32_t position = _writePosition;
    uint64_t end = uint64_t(position) + nBits;
    if (end > uint64_t(_capacity) * 8) return writeBits(&value, nBits);
    putChunk(value, nBits);
    uint32_t length = uint32_t((end + 7) >> 3);
    uint32_t bitCount = _bitCount;
    if (length > _length) _length = length;
    if (uint32_t(end) > bitCount) _bitCount = uint32_t(end);
    return true;
  }
  bool getValue(uint64_t* value, uint32_t nBits) {
    uint64_t end = uint64_t(_readPosition) + nBits;
    if (end > _bitCount || ((end + 7) >> 3) > _length) {
      _failed = true;
      return false;
    }
    *value = getChunk(_readPosition, nBits);
    _readPosition += nBits;
    return true;
  }

  uint8_t* _data = nullptr;
  uint32_t _capacity = 0;       // bytes allocated (the slack not counted)
  uint32_t _length = 0;         // highest byte touched by a write, plus one
  uint32_t _writePosition = 0;  // bits
  uint32_t _bitCount = 0;       // highest write position reached: the readable bits
  uint32_t _readPosition = 0;   // bits
  bool _failed = false;         // a read went past the end; never cleared
  bool _typeChecked = false;
};
