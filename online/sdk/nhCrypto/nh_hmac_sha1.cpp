#include "online/sdk/nhCrypto/nh_hmac_sha1.h"

#include <cstring>

#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {
constexpr char kChannel[] = "hmacsha1";
}

nhHMacSHA1::nhHMacSHA1(const uint8_t* key, uint32_t keyLength) {
  std::memset(&_state, 0, sizeof(_state));
  if (register_hash(&sha1_desc) == -1) {
    NH_LOG_ERROR(kChannel, "Error registering SHA1");
    return;
  }
  int err = key || keyLength == 0 ? hmac_init(&_state, find_hash("sha1"), key, keyLength) : CRYPT_INVALID_ARG;
  if (err != CRYPT_OK) {
    NH_LOG_ERROR(kChannel, "Error setting up hmac: %s", error_to_string(err));
    return;
  }
  _started = true;
}

nhHMacSHA1::~nhHMacSHA1() {
  if (_started) {
    uint8_t discard[kDigestLength];
    unsigned long n = sizeof(discard);
    hmac_done(&_state, discard, &n);  // frees the library's copy of the key
  }
  zeromem(&_state, sizeof(_state));
}

bool nhHMacSHA1::process(const uint8_t* data, uint32_t length) {
  // Nothing to add: a no-op, as the hashes treat it (the library would
  // stop the process on a null pointer even for no bytes).
  if (length == 0 && _started) return true;
  int err = _started && (data || length == 0) ? hmac_process(&_state, data, length) : CRYPT_INVALID_ARG;
  if (err != CRYPT_OK) {
    NH_LOG_ERROR(kChannel, "Error processing hmac: %s", error_to_string(err));
    return false;
  }
  return true;
}

bool nhHMacSHA1::getData(uint8_t* out, uint32_t* inOutLength) {
  uint8_t digest[kDigestLength];
  unsigned long n = sizeof(digest);
  int err = _started && out && inOutLength ? hmac_done(&_state, digest, &n) : CRYPT_INVALID_ARG;
  if (err != CRYPT_OK) {
    NH_LOG_ERROR(kChannel, "Error getting hmac done data : %s", error_to_string(err));
    return false;
  }
  _started = false;
  uint32_t stored = *inOutLength < n ? *inOutLength : uint32_t(n);
  std::memcpy(out, digest, stored);
  *inOutLength = stored;
  return true;
}
