/*
 * Computes HMAC-SHA1 in two ways. nhHMacSHA1 wraps the library's incremental HMAC: construct with
 * a key, call process for each piece, then getData once. nhHMacSHA1Key instead runs SHA-1 over the
 * two key pads in setKey and keeps both states, and each sign continues from copies of them.
 * _started and _ready guard the two classes, so that calls without a usable key fail.
 */
#include "online/sdk/nhCrypto/nh_hmac_sha1.h"

#include <cstring>

#include "online/sdk/nhCrypto/nh_sha1.h"
#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {
constexpr char kHmacSha1Channel[] = "hmacsha1";
}

nhHMacSHA1::nhHMacSHA1(const uint8_t* key, uint32_t keyLength) {
  std::memset(&_state, 0, sizeof(_state));
  if (nhRegisterSha1() == -1) {
    NH_LOG_ERROR(kHmacSha1Channel, "Error registering SHA1");
    return;
  }
  // A null key with a nonzero length is refused before it reaches the library.
  int err = key || keyLength == 0 ? hmac_init(&_state, find_hash("sha1"), key, keyLength) : CRYPT_INVALID_ARG;
  if (err != CRYPT_OK) {
    NH_LOG_ERROR(kHmacSha1Channel, "Error setting up hmac: %s", error_to_string(err));
    return;
  }
  _started = true;
}

nhHMacSHA1::~nhHMacSHA1() {
  // Only for an HMAC that getData has not finished; after getData the library's state is already
  // released.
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
    NH_LOG_ERROR(kHmacSha1Channel, "Error processing hmac: %s", error_to_string(err));
    return false;
  }
  return true;
}

bool nhHMacSHA1::getData(uint8_t* out, uint32_t* inOutLength) {
  uint8_t digest[kDigestLength];
  unsigned long n = sizeof(digest);
  int err = _started && out && inOutLength ? hmac_done(&_state, digest, &n) : CRYPT_INVALID_ARG;
  if (err != CRYPT_OK) {
    NH_LOG_ERROR(kHmacSha1Channel, "Error getting hmac done data : %s", error_to_string(err));
    return false;
  }
  // The result can be fetched once: later process and getData calls fail, and the destructor does
  // not finish the state again.
  _started = false;
  // A caller asking for 10 bytes gets the first 10 of the digest; one offering 32 gets 20, and the
  // length is set to 20.
  uint32_t stored = *inOutLength < n ? *inOutLength : uint32_t(n);
  std::memcpy(out, digest, stored);
  *inOutLength = stored;
  return true;
}

bool nhHMacSHA1Key::setKey(const uint8_t* key, uint32_t length) {
  // The old key goes first, so a failed setKey leaves no key at all rather than the previous one.
  clear();
  if (!key && length) return false;
  constexpr uint32_t kBlock = 64;
  // Zero-filled because a short key is padded with zeros to the block: a 16-byte key is followed
  // by 48 zero bytes, and a 100-byte key becomes its 20-byte digest and 44 zeros.
  uint8_t block[kBlock] = {};
  if (length > kBlock) {
    // A key longer than a block is its digest.
    hash_state s;
    if (nhSha1Init(&s) != CRYPT_OK || nhSha1Process(&s, key, length) != CRYPT_OK || nhSha1Done(&s, block) != CRYPT_OK) {
      NH_LOG_ERROR(kHmacSha1Channel, "Error setting up hmac: %s", "the key could not be hashed");
      return false;
    }
  } else if (length) {
    std::memcpy(block, key, length);
  }
  uint8_t pad[kBlock];
  for (uint32_t i = 0; i < kBlock; ++i) pad[i] = uint8_t(block[i] ^ 0x36);
  // The pad is exactly one block, so it is compressed at once and the saved state has an empty
  // buffer; sign resumes on a block boundary.
  bool ok = nhSha1Init(&_inner) == CRYPT_OK && nhSha1Process(&_inner, pad, kBlock) == CRYPT_OK;
  for (uint32_t i = 0; i < kBlock; ++i) pad[i] = uint8_t(block[i] ^ 0x5C);
  ok = ok && nhSha1Init(&_outer) == CRYPT_OK && nhSha1Process(&_outer, pad, kBlock) == CRYPT_OK;
  // Wiped before ok is looked at, so that both outcomes clear the key material.
  zeromem(pad, sizeof(pad));
  zeromem(block, sizeof(block));
  if (!ok) {
    NH_LOG_ERROR(kHmacSha1Channel, "Error setting up hmac: %s", "SHA-1 failed");
    clear();
    return false;
  }
  _ready = true;
  return true;
}

bool nhHMacSHA1Key::sign(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* inOutLength) const {
  if (!_ready || !out || !inOutLength || (!data && length)) {
    NH_LOG_ERROR(kHmacSha1Channel, "Error getting hmac done data : %s", "no key or no room");
    return false;
  }
  // Only the SHA-1 part of the library's state union is copied and wiped
  // (a fifth of the union's size).
  hash_state s;
  s.sha1 = _inner.sha1;
  uint8_t inner[nhHMacSHA1::kDigestLength];
  uint8_t mac[nhHMacSHA1::kDigestLength];
  // The inner hash runs over a copy, which leaves _inner ready for the next message. Empty data
  // skips the call because its pointer may be null.
  bool ok = (length == 0 || nhSha1Process(&s, data, length) == CRYPT_OK) && nhSha1Done(&s, inner) == CRYPT_OK;
  s.sha1 = _outer.sha1;
  // The outer hash covers the 64-byte pad and the 20-byte inner digest. Those 20 bytes fit into a
  // single final block with the SHA-1 padding.
  ok = ok && nhSha1Process(&s, inner, sizeof(inner)) == CRYPT_OK && nhSha1Done(&s, mac) == CRYPT_OK;
  explicit_bzero(&s.sha1, sizeof(s.sha1));
  explicit_bzero(inner, sizeof(inner));
  if (!ok) {
    NH_LOG_ERROR(kHmacSha1Channel, "Error processing hmac: %s", "SHA-1 failed");
    return false;
  }
  uint32_t stored = *inOutLength < nhHMacSHA1::kDigestLength ? *inOutLength : nhHMacSHA1::kDigestLength;
  std::memcpy(out, mac, stored);
  explicit_bzero(mac, sizeof(mac));
  *inOutLength = stored;
  return true;
}

void nhHMacSHA1Key::clear() {
  // Also gives the states defined contents, since the constructor leaves them uninitialised.
  zeromem(&_inner, sizeof(_inner));
  zeromem(&_outer, sizeof(_outer));
  _ready = false;
}
