#pragma once

#include <cstdint>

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
  bool writeDataType(uint8_t code);
  bool readDataType(uint8_t code);
  // Code 8 (typed) and 32 bits.
  bool writeUInt32(uint32_t value);
  bool readUInt32(uint32_t* out);
  // value is clamped to [min, max].
  bool writeRangedUInt32(uint32_t value, uint32_t min, uint32_t max, bool withRangeHeader);
  bool readRangedUInt32(uint32_t* out, uint32_t min, uint32_t max, bool withRangeHeader);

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
  static uint32_t getRangeBits(uint32_t min, uint32_t max);

 private:
  static constexpr uint32_t kSlack = 8;
  bool reserveThrough(uint64_t lastByte);
  void putChunk(uint64_t value, uint32_t nBits);
  uint64_t getChunk(uint32_t position, uint32_t nBits) const;

  uint8_t* _data = nullptr;
  uint32_t _capacity = 0;       // bytes allocated (the slack not counted)
  uint32_t _length = 0;         // highest byte touched by a write, plus one
  uint32_t _writePosition = 0;  // bits
  uint32_t _bitCount = 0;       // highest write position reached: the readable bits
  uint32_t _readPosition = 0;   // bits
  bool _failed = false;         // a read went past the end; never cleared
  bool _typeChecked = false;
};
