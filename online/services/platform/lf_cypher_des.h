#pragma once

#include <tomcrypt.h>

#include <cstdint>

namespace loamfast {

// Single DES in CBC mode (LibTomCrypt), the value cipher of the key-value
// store: the shape of the SDK's Triple DES cipher. No padding is added:
// lengths are multiples of 8.
class lfCypherDes {
 public:
  static constexpr uint32_t kKeyLength = 8;
  static constexpr uint32_t kBlockLength = 8;

  lfCypherDes();
  virtual ~lfCypherDes();
  lfCypherDes(const lfCypherDes&) = delete;
  lfCypherDes& operator=(const lfCypherDes&) = delete;

  // Starts CBC with the key and an all-zero chaining block.
  bool init(const uint8_t* key, uint32_t keyLength);
  // Sets the chaining block to the 8 bytes of iv, then processes length
  // bytes (in and out may be the same memory).
  virtual bool encrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length);
  virtual bool decrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length);

 private:
  int _cipher = -1;
  bool _started = false;
  symmetric_CBC _state;
};

// A temporary cipher initialised with the 8-byte key processes length
// bytes with the iv. False on a failure (or a length not a multiple of 8).
bool encryptValue(const uint8_t* key, const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length);
bool decryptValue(const uint8_t* key, const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length);

}  // namespace loamfast
