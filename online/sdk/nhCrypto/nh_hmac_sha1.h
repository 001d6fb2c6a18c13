#pragma once

#include <tomcrypt.h>

#include <cstdint>

// HMAC over SHA-1 (LibTomCrypt; see nh_cypher_3des.h on its allocations).
class nhHMacSHA1 {
 public:
  static constexpr uint32_t kDigestLength = 20;

  nhHMacSHA1(const uint8_t* key, uint32_t keyLength);
  virtual ~nhHMacSHA1();
  nhHMacSHA1(const nhHMacSHA1&) = delete;
  nhHMacSHA1& operator=(const nhHMacSHA1&) = delete;

  virtual bool process(const uint8_t* data, uint32_t length);
  // Finishes the HMAC and stores its first min(*inOutLength, 20) bytes,
  // setting *inOutLength to the number stored.
  virtual bool getData(uint8_t* out, uint32_t* inOutLength);

 private:
  bool _started = false;
  hmac_state _state;
};
