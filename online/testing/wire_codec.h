#pragma once

// The test servers' own codecs for the lobby protocol, written from its
// wire format and sharing no code with the SDK: typed byte buffers, bit
// streams, and the frame cipher (OpenSSL EVP Triple DES and HMAC-SHA1, and
// the Tiger digest of LibTomCrypt for the initialisation vectors).

#include <cstdint>
#include <string>
#include <vector>

namespace wire {

using Bytes = std::vector<uint8_t>;

// Type codes of typed values.
enum Code : uint8_t {
  kNone = 0, kBool = 1, kUInt8 = 3, kUInt16 = 6, kUInt32 = 8, kInt64 = 9, kUInt64 = 10, kRangedUInt32 = 12,
  kFloat32 = 13, kString = 16, kBlob = 19, kAbsent = 20, kFullType = 21, kArrayBase = 100,
};

void putLE(Bytes& out, uint64_t value, int bytes);
uint64_t getLE(const uint8_t* p, int bytes);

// Writes a typed (or untyped) byte-buffer stream.
class ByteWriter {
 public:
  explicit ByteWriter(bool typed = true) : _typed(typed) {}
  ByteWriter& raw(const void* bytes, size_t n);
  ByteWriter& code(uint8_t c);
  ByteWriter& boolean(bool v);
  ByteWriter& u8(uint8_t v);
  ByteWriter& u16(uint16_t v);
  ByteWriter& u32(uint32_t v);
  ByteWriter& i64(int64_t v);
  ByteWriter& u64(uint64_t v);
  ByteWriter& f32(float v);
  ByteWriter& str(const std::string& text);  // with its terminator
  ByteWriter& blob(const void* bytes, size_t n);
  ByteWriter& blob(const Bytes& b) { return blob(b.data(), b.size()); }
  // An array of UInt64 in the array form: [110 | 08 size | count | values].
  ByteWriter& u64Array(const std::vector<uint64_t>& values);
  const Bytes& bytes() const { return _out; }
  size_t size() const { return _out.size(); }

 private:
  bool _typed;
  Bytes _out;
};

// Reads a typed byte-buffer stream; every read answers false (and sets the
// failed flag) on a wrong code or too few bytes.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size, bool typed = true) : _p(data), _end(data + size), _typed(typed) {}
  explicit ByteReader(const Bytes& b, bool typed = true) : ByteReader(b.data(), b.size(), typed) {}
  bool raw(void* out, size_t n);
  bool boolean(bool* v);
  bool u8(uint8_t* v);
  bool u16(uint16_t* v);
  bool u32(uint32_t* v);
  bool i64(int64_t* v);
  bool u64(uint64_t* v);
  bool str(std::string* text);
  bool blob(Bytes* out);
  bool u64Array(std::vector<uint64_t>* values);
  bool none();  // the NoType code
  size_t left() const { return size_t(_end - _p); }
  bool failed() const { return _failed; }
  uint8_t peek() const { return _p < _end ? *_p : 0xFF; }

 private:
  bool expect(uint8_t c);
  bool take(void* out, size_t n);
  const uint8_t* _p;
  const uint8_t* _end;
  bool _typed;
  bool _failed = false;
};

// A bit stream, least significant bit first. A message with a kind byte is
// the kind's 8 bits, a 1 header bit, then typed values (5-bit codes).
class BitWriter {
 public:
  BitWriter& bits(uint64_t value, int n);
  BitWriter& block(const void* bytes, size_t nBits);
  BitWriter& u32(uint32_t v) { return bits(kUInt32, 5).bits(v, 32); }
  BitWriter& str(const std::string& text);
  const Bytes& bytes() const { return _out; }
  size_t bitCount() const { return _bits; }

 private:
  Bytes _out;
  size_t _bits = 0;
};

class BitReader {
 public:
  // Over the bytes; reading starts at bit `start`.
  BitReader(const Bytes& bytes, size_t start) : _in(bytes), _pos(start) {}
  bool bits(uint64_t* value, int n);
  bool block(void* out, size_t nBits);
  bool u32(uint32_t* v);
  bool str(std::string* text, size_t maxBytes);
  size_t position() const { return _pos; }
  size_t bitsLeft() const { return _in.size() * 8 - _pos; }

 private:
  const Bytes& _in;
  size_t _pos;
};

// Tiger-192 (the 1995 padding) of 4 little-endian counter bytes: the first 8
// bytes are the frame's initialisation vector.
Bytes counterIV(uint32_t counter);
// Triple DES CBC without padding; false on an EVP failure or a length that
// is not a multiple of 8.
bool des3(bool encrypt, const uint8_t key[24], const uint8_t iv[8], const uint8_t* in, uint8_t* out, size_t n);
Bytes hmacSha1(const uint8_t key[24], const uint8_t* data, size_t n);
Bytes md5(const void* data, size_t n);
std::string md5Hex(const void* data, size_t n);

// A frame as the server sends it: enciphered frames carry the frame check
// value, the type and the payload and pad with `padByte`.
Bytes plainFrame(uint8_t type, const Bytes& payload);
Bytes cipheredFrame(const uint8_t key[24], uint32_t counter, uint32_t checkValue, uint8_t type, const Bytes& payload,
                    uint8_t padByte = 0xA5);

}  // namespace wire
