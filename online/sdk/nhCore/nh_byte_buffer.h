#pragma once

#include <cstdint>

#include "online/sdk/nhCore/nh_data_types.h"
#include "online/sdk/nhCore/nh_ref_counted.h"

// A byte-oriented serialisation buffer, the carrier of remote-task requests
// and replies, push messages and task results. All numbers are little-endian.
//
// In its typed mode a one-byte type code (nh_data_types.h) stands before each
// value and is checked when the value is read back; in its untyped mode
// values follow each other bare. Arrays are written untyped whatever the mode:
//   [code + 100 | 08 | count x element size, 4 bytes | count, 4 bytes | elements]
// (the size field always carries its code byte).
//
// Absent values: writeUInt32(0xFFFFFFFF), writeUInt64(all ones),
// writeInt64(0x7FFFFFFFFFFFFFFF) and writeString(null) write the single code
// byte 20 in a typed buffer; no reader accepts it.
//
// Counting mode: while there is no data area, every write succeeds without
// storing and adds the bytes it would have written to the size. A message is
// written once to count it, then allocateBuffer, then written again.
//
// Reads are bounded by the end of the data area, not by the write position,
// so a buffer built over received bytes reads up to its end. Every reader and
// writer answers false on failure and leaves the positions where the failing
// step left them; a mismatching code byte is consumed.
class nhByteBuffer : public nhRefCounted {
 public:
  // A data area of size bytes; counting mode for 0.
  nhByteBuffer(uint32_t size, bool typeChecked);
  // A copy of received bytes in a data area of their size; counting mode for
  // none.
  nhByteBuffer(const void* bytes, uint32_t count, bool typeChecked);
  ~nhByteBuffer() override;

  // Allocates the counted size. Warns "Buffer already allocated." (and does
  // nothing) when a data area exists.
  virtual bool allocateBuffer();

  void setTypeChecked(bool typeChecked) { _typeChecked = typeChecked; }
  bool isTypeChecked() const { return _typeChecked; }

  uint32_t getDataSize() const { return uint32_t(_writePosition - _dataStart); }
  uint32_t getSize() const { return _size; }
  uint8_t* getData() const { return _dataStart; }
  uint32_t getReadOffset() const { return uint32_t(_readPosition - _dataStart); }
  uint32_t getBytesAvailable() const { return _dataStart ? uint32_t(_dataStart + _size - _readPosition) : 0; }
  bool isCounting() const { return _dataStart == nullptr; }

  // Writers.
  bool writeBuffer(const void* bytes, uint32_t n);
  bool writeBool(bool value);
  bool writeUInt8(uint8_t value);
  bool writeUInt16(uint16_t value);
  bool writeUInt32(uint32_t value);
  bool writeInt64(int64_t value);
  bool writeUInt64(uint64_t value);
  // The characters through the first zero byte within maxLength; a text with
  // no zero byte there is cut to maxLength - 1 characters and terminated,
  // with a warning.
  bool writeString(const char* text, uint32_t maxLength);
  bool writeBlob(const void* bytes, uint32_t n);
  bool writeNoType();
  bool writeArrayStart(uint8_t elementCode, uint32_t count, uint32_t elementSize);
  bool writeArrayEnd();

  // Readers.
  bool readDataType(uint8_t expected);
  bool read(void* destination, uint32_t n);
  // The next byte without consuming it; 0 (no type) when none is left.
  uint8_t peekByte() const;
  bool readBool(bool* value);
  bool readUInt8(uint8_t* value);
  bool readUInt16(uint16_t* value);
  bool readUInt32(uint32_t* value);
  bool readInt64(int64_t* value);
  bool readUInt64(uint64_t* value);
  bool readFloat32(float* value);
  // Consumes the whole text; stores at most capacity - 1 characters and a
  // terminator. A null destination consumes nothing.
  bool readString(char* destination, uint32_t capacity);
  // Copies min(size, *inOutLength) bytes and sets *inOutLength to the blob's
  // size. A null destination only measures.
  bool readBlob(void* destination, uint32_t* inOutLength);
  // Allocates the blob (nhMemory) and hands it over; the caller frees it with
  // nhMemory::deallocate. The size is checked against the bytes left first.
  bool readBlob(void** outPointer, uint32_t* outLength);
  bool readArrayStart(uint8_t elementCode, uint32_t* outCount);
  bool readArrayEnd();

 protected:
  // Copies n bytes in, or counts them in counting mode.
  bool put(const void* bytes, uint32_t n);
  bool putCode(uint8_t code) { return !_typeChecked || put(&code, 1); }
  // Copies n bytes out; the insufficient-data warning when fewer are left.
  bool take(void* bytes, uint32_t n);
  bool writeAbsent();
  bool writeRawUInt32(uint32_t value);

  uint32_t _size = 0;               // bytes of the data area, or the counted size
  uint8_t* _dataStart = nullptr;    // null in counting mode
  uint8_t* _readPosition = nullptr;
  uint8_t* _writePosition = nullptr;
  bool _typeChecked = false;
  bool _savedTypeChecked = false;   // the flag while an array is written or read
  bool _ownsData = false;           // the data area is freed with the buffer
};
