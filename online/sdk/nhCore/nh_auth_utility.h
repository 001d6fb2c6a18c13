#pragma once

#include <cstdint>

// User ids of the online services: the first 8 bytes, little-endian, of the
// Tiger-192 digest of the lower-cased user name (at most its first 64
// characters). 0 when the digest fails.
class nhAuthUtility {
 public:
  static constexpr uint32_t kMaxNameLength = 64;
  static uint64_t getUserID(const char* userName);
};
