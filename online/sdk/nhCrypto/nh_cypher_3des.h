#pragma once

#include <tomcrypt.h>

#include <cstdint>

// Cryptography comes from LibTomCrypt. Debian's prebuilt library allocates
// with the system's malloc (its XMALLOC is fixed when the library is built),
// so its few internal allocations bypass the SDK allocation hooks; the
// wrappers' states are members of their owners and need no allocation.

// Triple DES (three-key EDE, 24-byte keys) in CBC mode. No padding is added:
// lengths are multiples of 8. Used as a plain member of its owner.
class nhCypher3Des {
 public:
  static constexpr uint32_t kKeyLength = 24;
  static constexpr uint32_t kBlockLength = 8;

  nhCypher3Des();
  virtual ~nhCypher3Des();
  nhCypher3Des(const nhCypher3Des&) = delete;
  nhCypher3Des& operator=(const nhCypher3Des&) = delete;

  // Starts CBC with the key and an all-zero chaining block. Keys of any
  // length but 24 bytes are refused (false; the cipher is then stopped).
  bool init(const uint8_t* key, uint32_t keyLength);
  // Loads the first 8 bytes of iv as the chaining block, then processes
  // length bytes (in and out may be the same memory).
  virtual bool encrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length);
  virtual bool decrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length);

 private:
  bool loadIV(const uint8_t* iv);

  int _cipher = -1;
  bool _started = false;
  symmetric_CBC _state;
};
