#pragma once

#include <cstdint>

// Whole-message digests (LibTomCrypt; see nh_cypher_3des.h on its
// allocations). hash writes the digest into out and sets *inOutLength to the
// digest length; a larger buffer is warned about and only the digest length
// is written, a smaller one fails.

// MD5 (RFC 1321), 16 bytes.
class nhHashMD5 {
 public:
  static constexpr uint32_t kDigestLength = 16;
  nhHashMD5();
  virtual ~nhHashMD5() = default;
  virtual bool hash(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* inOutLength);
};

// Tiger with its original 1995 padding (a first padding byte of 0x01), 24
// bytes.
class nhHashTiger192 {
 public:
  static constexpr uint32_t kDigestLength = 24;
  nhHashTiger192();
  virtual ~nhHashTiger192() = default;
  virtual bool hash(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* inOutLength);
};
