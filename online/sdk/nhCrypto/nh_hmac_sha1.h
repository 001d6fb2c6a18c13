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

// An HMAC-SHA1 key made ready once: the SHA-1 states after its inner and
// outer pads (RFC 2104). Signing many short messages under one key (the
// lobby connection's frames) then costs each message's own blocks and two
// final blocks, with no allocation and no table look-up. The same results
// as nhHMacSHA1. The states are wiped when the key is cleared or goes.
class nhHMacSHA1Key {
 public:
  nhHMacSHA1Key() = default;
  ~nhHMacSHA1Key() { clear(); }
  nhHMacSHA1Key(const nhHMacSHA1Key&) = delete;
  nhHMacSHA1Key& operator=(const nhHMacSHA1Key&) = delete;

  bool setKey(const uint8_t* key, uint32_t length);
  // Stores the first min(*inOutLength, 20) bytes of the HMAC of the data,
  // setting *inOutLength to the number stored. False without a key.
  bool sign(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* inOutLength) const;
  void clear();
  bool isReady() const { return _ready; }

 private:
  hash_state _inner;
  hash_state _outer;
  bool _ready = false;
};
