/*
 * Encodes and decodes the protocol's typed values, byte by byte or bit by bit, and wraps payloads
 * into plain or enciphered frames. The byte classes put a type code before each value unless
 * _typed is off; the bit classes pack from the lowest bit up and need no byte alignment.
 * cipheredFrame() joins the parts: the counter gives the IV through counterIV(), and des3()
 * enciphers the check value, type and payload.
 */
#include "online/testing/wire_codec.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <tomcrypt.h>

#include <cstring>

namespace wire {

// Lowest byte first, so 0x0102 in 2 bytes becomes 02 01.
void putLE(Bytes& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

uint64_t getLE(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

// ---- ByteWriter ----

ByteWriter& ByteWriter::raw(const void* bytes, size_t n) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  _out.insert(_out.end(), p, p + n);
  return *this;
}
// With _typed off the same calls write bare values; the reader must then be untyped as well.
ByteWriter& ByteWriter::code(uint8_t c) {
  if (_typed) _out.push_back(c);
  return *this;
}
ByteWriter& ByteWriter::boolean(bool v) {
  code(kBool);
  _out.push_back(v ? 1 : 0);
  return *this;
}
ByteWriter& ByteWriter::u8(uint8_t v) {
  code(kUInt8);
  _out.push_back(v);
  return *this;
}
ByteWriter& ByteWriter::u16(uint16_t v) {
  code(kUInt16);
  putLE(_out, v, 2);
  return *this;
}
ByteWriter& ByteWriter::u32(uint32_t v) {
  code(kUInt32);
  putLE(_out, v, 4);
  return *this;
}
ByteWriter& ByteWriter::i64(int64_t v) {
  code(kInt64);
  putLE(_out, uint64_t(v), 8);
  return *this;
}
ByteWriter& ByteWriter::u64(uint64_t v) {
  code(kUInt64);
  putLE(_out, v, 8);
  return *this;
}
ByteWriter& ByteWriter::f32(float v) {
  code(kFloat32);
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  putLE(_out, bits, 4);
  return *this;
}
// The zero byte marks the end, so text that holds a zero itself would be read back short.
ByteWriter& ByteWriter::str(const std::string& text) {
  code(kString);
  raw(text.data(), text.size());
  _out.push_back(0);
  return *this;
}
ByteWriter& ByteWriter::blob(const void* bytes, size_t n) {
  code(kBlob);
  // The length is written as a typed value of its own: a typed blob of 3 bytes takes 1 + 5 + 3 =
  // 9.
  u32(uint32_t(n));
  return raw(bytes, n);
}
ByteWriter& ByteWriter::u64Array(const std::vector<uint64_t>& values) {
  // Both codes are written whatever _typed says, and the reader expects them likewise. Two values
  // give a size of 16 and a count of 2, 26 bytes in all.
  _out.push_back(uint8_t(kArrayBase + kUInt64));
  _out.push_back(kUInt32);
  putLE(_out, values.size() * 8, 4);
  putLE(_out, values.size(), 4);
  for (uint64_t v : values) putLE(_out, v, 8);
  return *this;
}

// ---- ByteReader ----

bool ByteReader::take(void* out, size_t n) {
  // A failure sticks: every later read fails too, so a caller can make several reads and check the
  // last.
  if (_failed || size_t(_end - _p) < n) {
    _failed = true;
    return false;
  }
  if (n) std::memcpy(out, _p, n);
  _p += n;
  return true;
}
bool ByteReader::expect(uint8_t c) {
  if (!_typed) return !_failed;
  uint8_t got = 0;
  // A wrong code is already consumed and fails the reader for good, so a caller cannot try another
  // type after it.
  if (!take(&got, 1) || got != c) return !(_failed = true);
  return true;
}
bool ByteReader::raw(void* out, size_t n) { return take(out, n); }
bool ByteReader::boolean(bool* v) {
  uint8_t b = 0;
  if (!expect(kBool) || !take(&b, 1)) return false;
  *v = b != 0;
  return true;
}
bool ByteReader::u8(uint8_t* v) { return expect(kUInt8) && take(v, 1); }
bool ByteReader::u16(uint16_t* v) {
  uint8_t b[2];
  if (!expect(kUInt16) || !take(b, 2)) return false;
  *v = uint16_t(getLE(b, 2));
  return true;
}
bool ByteReader::u32(uint32_t* v) {
  uint8_t b[4];
  if (!expect(kUInt32) || !take(b, 4)) return false;
  *v = uint32_t(getLE(b, 4));
  return true;
}
bool ByteReader::i64(int64_t* v) {
  uint8_t b[8];
  if (!expect(kInt64) || !take(b, 8)) return false;
  *v = int64_t(getLE(b, 8));
  return true;
}
bool ByteReader::u64(uint64_t* v) {
  uint8_t b[8];
  if (!expect(kUInt64) || !take(b, 8)) return false;
  *v = getLE(b, 8);
  return true;
}
bool ByteReader::str(std::string* text) {
  if (!expect(kString)) return false;
  const void* zero = std::memchr(_p, 0, size_t(_end - _p));
  if (!zero) return !(_failed = true);
  text->assign(reinterpret_cast<const char*>(_p), size_t(static_cast<const uint8_t*>(zero) - _p));
  _p = static_cast<const uint8_t*>(zero) + 1;
  return true;
}
bool ByteReader::blob(Bytes* out) {
  uint32_t n = 0;
  // The length is checked against the bytes left before anything is copied.
  if (!expect(kBlob) || !u32(&n) || size_t(_end - _p) < n) return !(_failed = true);
  out->assign(_p, _p + n);
  _p += n;
  return true;
}
bool ByteReader::u64Array(std::vector<uint64_t>* values) {
  uint8_t head[10];
  if (!take(head, 10) || head[0] != kArrayBase + kUInt64 || head[1] != kUInt32) return !(_failed = true);
  uint32_t total = uint32_t(getLE(head + 2, 4)), count = uint32_t(getLE(head + 6, 4));
  // Multiplied in 64 bits because a count of 0x20000001 times 8 would wrap to 8 in 32 bits and
  // match a small total.
  if (total != uint64_t(count) * 8 || size_t(_end - _p) < total) return !(_failed = true);
  values->clear();
  for (uint32_t i = 0; i < count; ++i) values->push_back(getLE(_p + 8 * i, 8));
  _p += total;
  return true;
}
bool ByteReader::none() { return expect(kNone); }

// ---- bits ----

BitWriter& BitWriter::bits(uint64_t value, int n) {
  for (int i = 0; i < n; ++i, ++_bits) {
    // A fresh zero byte starts at every eighth bit, so only the 1 bits need setting.
    if (_bits % 8 == 0) _out.push_back(0);
    if ((value >> i) & 1) _out.back() |= uint8_t(1u << (_bits % 8));
  }
  return *this;
}
BitWriter& BitWriter::block(const void* bytes, size_t nBits) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < nBits; ++i) bits((p[i / 8] >> (i % 8)) & 1, 1);
  return *this;
}
BitWriter& BitWriter::str(const std::string& text) {
  bits(kString, 5);
  for (char c : text) bits(uint8_t(c), 8);
  return bits(0, 8);
}

bool BitReader::bits(uint64_t* value, int n) {
  // Checked before any bit is taken, so a failed read leaves the position and the value as they
  // were.
  if (_pos + size_t(n) > _in.size() * 8) return false;
  uint64_t v = 0;
  for (int i = 0; i < n; ++i, ++_pos) v |= uint64_t((_in[_pos / 8] >> (_pos % 8)) & 1) << i;
  *value = v;
  return true;
}
bool BitReader::block(void* out, size_t nBits) {
  if (_pos + nBits > _in.size() * 8) return false;
  auto* p = static_cast<uint8_t*>(out);
  std::memset(p, 0, (nBits + 7) / 8);
  for (size_t i = 0; i < nBits; ++i, ++_pos) p[i / 8] |= uint8_t(((_in[_pos / 8] >> (_pos % 8)) & 1) << (i % 8));
  return true;
}
bool BitReader::u32(uint32_t* v) {
  uint64_t code = 0, value = 0;
  if (!bits(&code, 5) || code != kUInt32 || !bits(&value, 32)) return false;
  *v = uint32_t(value);
  return true;
}
// maxBytes includes the closing zero. Without a zero within that limit the result is false, though
// text holds what was read.
bool BitReader::str(std::string* text, size_t maxBytes) {
  uint64_t code = 0;
  if (!bits(&code, 5) || code != kString) return false;
  text->clear();
  for (size_t i = 0; i < maxBytes; ++i) {
    uint64_t c = 0;
    if (!bits(&c, 8)) return false;
    if (c == 0) return true;
    text->push_back(char(c));
  }
  return false;
}

// ---- crypto ----

Bytes counterIV(uint32_t counter) {
  uint8_t in[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16), uint8_t(counter >> 24)};
  hash_state state;
  uint8_t out[24];
  tiger_init(&state);
  tiger_process(&state, in, 4);
  tiger_done(&state, out);
  // Tiger yields 24 bytes; the first 8 are one cipher block, the size of the IV.
  return Bytes(out, out + 8);
}

bool des3(bool encrypt, const uint8_t key[24], const uint8_t iv[8], const uint8_t* in, uint8_t* out, size_t n) {
  // Padding is turned off below, so the input must already be whole 8-byte blocks, and the output
  // is exactly as long.
  if (n % 8 != 0) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int length = 0, tail = 0;
  bool ok = ctx && EVP_CipherInit_ex(ctx, EVP_des_ede3_cbc(), nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_CipherUpdate(ctx, out, &length, in, int(n)) == 1 &&
            EVP_CipherFinal_ex(ctx, out + length, &tail) == 1 && size_t(length + tail) == n;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

Bytes hmacSha1(const uint8_t key[24], const uint8_t* data, size_t n) {
  uint8_t out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key, 24, data, n, out, &length);
  // Returns all 20 bytes; a caller that needs fewer takes them from the front.
  return Bytes(out, out + length);
}

Bytes md5(const void* data, size_t n) {
  uint8_t out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data, n, out, &length, EVP_md5(), nullptr);
  return Bytes(out, out + length);
}

std::string md5Hex(const void* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (uint8_t b : md5(data, n)) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

Bytes plainFrame(uint8_t type, const Bytes& payload) {
  Bytes f;
  // The 2 stands for the flag and type bytes, so an empty payload has length 2 and is not taken
  // for a keep-alive.
  putLE(f, payload.size() + 2, 4);
  f.push_back(0);
  f.push_back(type);
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

// The plaintext begins with the caller's check value, not with an HMAC as in the frames the test
// server deciphers. A payload of 5 bytes makes 4 + 1 + 5 = 10, padded to 16, and the length field
// says 21.
Bytes cipheredFrame(const uint8_t key[24], uint32_t counter, uint32_t checkValue, uint8_t type, const Bytes& payload,
                    uint8_t padByte) {
  Bytes body;
  putLE(body, checkValue, 4);
  body.push_back(type);
  body.insert(body.end(), payload.begin(), payload.end());
  while (body.size() % 8) body.push_back(padByte);
  Bytes iv = counterIV(counter);
  Bytes enciphered(body.size());
  des3(true, key, iv.data(), body.data(), enciphered.data(), body.size());
  Bytes f;
  // The 5 is the flag byte and the counter, which stay in the clear so that the receiver can
  // derive the IV.
  putLE(f, body.size() + 5, 4);
  f.push_back(1);
  putLE(f, counter, 4);
  f.insert(f.end(), enciphered.begin(), enciphered.end());
  return f;
}

}  // namespace wire
