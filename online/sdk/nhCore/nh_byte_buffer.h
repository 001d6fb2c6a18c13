#pragma once

#include <cstdint>
#include <cstring>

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
  bool writeBool(bool value) {
    return putTyped(NH_TYPE_BOOL, uint8_t(value ? 1 : 0));
  }
  bool writeUInt8(uint8_t value) { return putTyped(NH_TYPE_UCHAR8, value); }
  bool writeUInt16(uint16_t value) { return putTyped(NH_TYPE_UINT16, value); }
  bool writeUInt32(uint32_t value) {
    if (value == 0xFFFFFFFFu) return slowStep([this] { return absentStep(); });
    return writeRawUInt32(value);
  }
  bool writeInt64(int64_t value) {
    if (value == INT64_MAX) return slowStep([this] { return absentStep(); });
    return putTyped(NH_TYPE_INT64, value);
  }
  bool writeUInt64(uint64_t value) {
    if (value == UINT64_MAX) return slowStep([this] { return absentStep(); });
    return putTyped(NH_TYPE_UINT64, value);
  }
  // The characters through the first zero byte within maxLength; a text with
  // no zero byte there is cut to maxLength - 1 characters and terminated,
  // with a warning.
  bool writeString(const char* text, uint32_t maxLength) {
    size_t length = text ? strnlen(text, maxLength) : maxLength;
    const void* zero = length < maxLength ? text + length : nullptr;
    if (zero) {
      // The common case, a terminated text that fits: one step with the
      // cursor in a local, stored once.
      uint32_t n = uint32_t(length) + 1;
      uint8_t* p = _writePosition;
      uint32_t codes = _typeChecked ? 1 : 0;
      if (n + codes <= room(p)) [[likely]] {
        if (codes) storeCode(p++, NH_TYPE_STRING);
        storeBytes(p, text, n);
        _writePosition = p + n;
        return true;
      }
    }
    return slowStep([&] { return stringStep(text, maxLength, zero); });
  }
  bool writeBlob(const void* bytes, uint32_t n) {
    // [19 | 8 | size | bytes], the codes only when typed.
    uint8_t* p = _writePosition;
    uint32_t codes = _typeChecked ? 2 : 0;
    uint32_t left = room(p);
    if (n <= left && codes + 4 <= left - n) [[likely]] {
      if (codes) {
        storeCode(p, NH_TYPE_BLOB);
        storeCode(p + 1, NH_TYPE_UINT32);
        p += 2;
      }
      storeValue(p, n);
      storeBytes(p + 4, bytes, n);
      _writePosition = p + 4 + n;
      return true;
    }
    return slowStep([&] { return blobStep(bytes, n); });
  }
  bool writeNoType();
  bool writeArrayStart(uint8_t elementCode, uint32_t count, uint32_t elementSize);
  bool writeArrayEnd();

  // Readers.
  bool readDataType(uint8_t expected) {
    if (!_typeChecked) return true;
    if (_dataStart && _readPosition < _dataStart + _size && *_readPosition == expected) {
      ++_readPosition;
      return true;
    }
    return readDataTypeSlow(expected);
  }
  bool read(void* destination, uint32_t n) { return take(destination, n); }
  // The next byte without consuming it; 0 (no type) when none is left.
  uint8_t peekByte() const { return getBytesAvailable() ? *_readPosition : 0; }
  bool readBool(bool* value) {
    uint8_t byte = 0;
    if (!takeTyped(NH_TYPE_BOOL, &byte, 1)) return false;
    *value = byte != 0;
    return true;
  }
  bool readUInt8(uint8_t* value) { return takeTyped(NH_TYPE_UCHAR8, value, 1); }
  bool readUInt16(uint16_t* value) { return takeTyped(NH_TYPE_UINT16, value, 2); }
  bool readUInt32(uint32_t* value) { return takeTyped(NH_TYPE_UINT32, value, 4); }
  bool readInt64(int64_t* value) { return takeTyped(NH_TYPE_INT64, value, 8); }
  bool readUInt64(uint64_t* value) { return takeTyped(NH_TYPE_UINT64, value, 8); }
  bool readFloat32(float* value) { return takeTyped(NH_TYPE_FLOAT32, value, 4); }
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
  bool put(const void* bytes, uint32_t n) {
    uint8_t* p = _writePosition;
    if (n <= room(p) && _dataStart) [[likely]] {
      std::memcpy(p, bytes, n);
      _writePosition = p + n;
      return true;
    }
    return putSlow(bytes, n);
  }
  bool putCode(uint8_t code) { return !_typeChecked || put(&code, 1); }
  // Copies n bytes out; the insufficient-data warning when fewer are left.
  bool take(void* bytes, uint32_t n) {
    if (_dataStart && n <= uint32_t(_dataStart + _size - _readPosition)) [[likely]] {
      std::memcpy(bytes, _readPosition, n);
      _readPosition += n;
      return true;
    }
    return takeSlow(n);
  }
  bool putSlow(const void* bytes, uint32_t n);
  // The writers' slow paths: counting mode, too little room, an absent or
  // unterminated text (zero is the text's terminator within maxLength).
  bool writeStringSlow(const char* text, uint32_t maxLength, const void* zero);
  bool writeBlobSlow(const void* bytes, uint32_t n);
  bool takeSlow(uint32_t n);
  bool writeAbsent();
  // What a slow path leaves: its answer and the write position, handed back
  // in registers, so that the inline writers on either side of it keep the
  // position in a register instead of reading it back from the buffer (a
  // store and a reload of the same word on every write).
  struct Written {
    uint8_t* position;
    bool ok;
  };
  bool settle(Written w) {
    _writePosition = w.position;
    return w.ok;
  }
  // A slow step, with the cursor stored anew before it through an empty asm,
  // so that the compiler cannot tell the stored value is the one it holds
  // and keeps this store. Every way on from a write then stores the cursor
  // itself, so a fast write's own store can be left out where another write
  // follows: a run of inline writes carries the cursor in a register, not
  // through the buffer (a store and a reload of the same word per write).
  template <class Step>
  bool slowStep(Step step) {
    uint8_t* p = _writePosition;
    asm("" : "+r"(p));
    _writePosition = p;
    return settle(step());
  }
  [[gnu::noinline]] Written absentStep() {
    bool ok = writeAbsent();
    return {_writePosition, ok};
  }
  [[gnu::noinline]] Written stringStep(const char* text, uint32_t maxLength, const void* zero) {
    bool ok = writeStringSlow(text, maxLength, zero);
    return {_writePosition, ok};
  }
  [[gnu::noinline]] Written blobStep(const void* bytes, uint32_t n) {
    bool ok = writeBlobSlow(bytes, n);
    return {_writePosition, ok};
  }
  bool writeRawUInt32(uint32_t value) { return putTyped(NH_TYPE_UINT32, value); }
  // A value with its code byte (typed buffers) in one step; the same as
  // putCode then put.
  template <class T>
  bool putTyped(uint8_t code, T value) {
    uint8_t* p = _writePosition;
    uint32_t codes = _typeChecked ? 1 : 0;
    if (sizeof(T) + codes <= room(p)) [[likely]] {
      if (codes) storeCode(p++, code);
      storeValue(p, value);
      _writePosition = p + sizeof(T);
      return true;
    }
    return slowStep([&] { return putTypedStep(code, value); });
  }
  // Counting mode or too little room, out of line so that the fast path
  // keeps its value in a register (its address is taken only here).
  template <class T>
  [[gnu::noinline]] Written putTypedStep(uint8_t code, T value) {
    bool ok = putCode(code) && put(&value, sizeof(T));
    return {_writePosition, ok};
  }
  // Stores of a code byte and of a value at p (the room is checked). They go
  // through a packed one-field record rather than as bytes: a byte store may
  // change any object, the buffer's own cursor included, and would make
  // every following write read the cursor back from memory.
  template <class T>
  struct [[gnu::packed]] Unaligned {
    T value;
  };
  enum class CodeByte : uint8_t {};
  static void storeCode(uint8_t* p, uint8_t code) {
    reinterpret_cast<Unaligned<CodeByte>*>(p)->value = CodeByte(code);
  }
  template <class T>
  static void storeValue(uint8_t* p, T value) {
    if constexpr (sizeof(T) == 1) {
      storeCode(p, uint8_t(value));
    } else {
      reinterpret_cast<Unaligned<T>*>(p)->value = value;
    }
  }
  template <class T>
  static T loadValue(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
  }
  // Sixteen bytes moved as one value (one load and one store).
  typedef uint64_t Chunk __attribute__((vector_size(16)));
  // n bytes to p by the same stores, overlapping at the end; long runs go
  // to the library's copy.
  static void storeBytes(uint8_t* p, const void* bytes, uint32_t n) {
    const auto* from = static_cast<const uint8_t*>(bytes);
    if (n >= 16) {
      if (n > 64) {
        std::memcpy(p, from, n);
        return;
      }
      for (uint32_t i = 0; i + 16 < n; i += 16) storeValue(p + i, loadValue<Chunk>(from + i));
      storeValue(p + n - 16, loadValue<Chunk>(from + n - 16));
    } else if (n >= 8) {
      storeValue(p, loadValue<uint64_t>(from));
      storeValue(p + n - 8, loadValue<uint64_t>(from + n - 8));
    } else if (n >= 4) {
      storeValue(p, loadValue<uint32_t>(from));
      storeValue(p + n - 4, loadValue<uint32_t>(from + n - 4));
    } else if (n != 0) {
      storeCode(p, from[0]);
      if (n > 1) storeValue(p + n - 2, loadValue<uint16_t>(from + n - 2));
    }
  }
  // The bytes from p to the end of the data area; 0 in counting mode.
  uint32_t room(const uint8_t* p) const { return uint32_t(_dataEnd - p); }
  // readDataType then take, in one step when the code matches.
  bool takeTyped(uint8_t code, void* bytes, uint32_t n) {
    const uint8_t* p = _readPosition;
    uint32_t need = n + (_typeChecked ? 1 : 0);
    if (_dataStart && need <= uint32_t(_dataStart + _size - p) && (!_typeChecked || *p == code)) [[likely]] {
      if (_typeChecked) ++p;
      std::memcpy(bytes, p, n);
      _readPosition = const_cast<uint8_t*>(p) + n;
      return true;
    }
    return readDataType(code) && take(bytes, n);
  }
  // The code byte is missing or differs: reports it (consuming a wrong one).
  bool readDataTypeSlow(uint8_t expected);

  uint32_t _size = 0;               // bytes of the data area, or the counted size
  uint8_t* _dataStart = nullptr;    // null in counting mode
  uint8_t* _dataEnd = nullptr;      // _dataStart + _size; null in counting mode
  uint8_t* _readPosition = nullptr;
  uint8_t* _writePosition = nullptr;
  bool _typeChecked = false;
  bool _savedTypeChecked = false;   // the flag while an array is written or read
  bool _ownsData = false;           // the data area is freed with the buffer
};
