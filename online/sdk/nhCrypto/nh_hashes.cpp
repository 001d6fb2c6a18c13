/*
 * Computes MD5 and Tiger digests through LibTomCrypt's hash table. Each class's constructor
 * registers its algorithm, and its hash method hands the matching Digest record to hashWith, which
 * checks the buffer, finds the algorithm by name and hashes the message in one call. The objects
 * hold no state of their own between calls.
 */
#include "online/sdk/nhCrypto/nh_hashes.h"

#include <tomcrypt.h>

#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {

// One algorithm's descriptor, log channel and messages. The name has to equal the descriptor's
// own, since find_hash searches by it.
struct Digest {
  const ltc_hash_descriptor* descriptor;
  const char* name;
  const char* channel;
  const char* tooLong;
  const char* tooShort;
};

const Digest kMD5 = {&md5_desc, "md5", "hashmd5",
                     "MD5 hash only requires result buffer of 16 bytes. Remainder of buffer will not be used",
                     "Unable to create md5 hash of less than 16 bytes in length!."};
const Digest kTiger = {&tiger_desc, "tiger", "hashtiger192",
                       "Tiger hash only requires result buffer of 24 bytes. Remainder of buffer will not be used",
                       "Unable to create tiger hash of less than 24 bytes in length!."};

void registerDigest(const Digest& d) {
  if (register_hash(d.descriptor) == -1) NH_LOG_ERROR(d.channel, "Unable to create hash.");
}

bool hashWith(const Digest& d, uint32_t digestLength, const uint8_t* data, uint32_t length, uint8_t* out,
              uint32_t* inOutLength) {
  if (!inOutLength || !out) {
    NH_LOG_ERROR(d.channel, "Unable to create hash.");
    return false;
  }
  // For MD5, a length of 32 is warned about and comes back as 16, while 8 fails and stays 8.
  if (*inOutLength > digestLength) {
    NH_LOG_WARNING(d.channel, "%s", d.tooLong);
  } else if (*inOutLength < digestLength) {
    NH_LOG_ERROR(d.channel, "%s", d.tooShort);
    return false;
  }
  // A failed registration was only logged; it shows up here as a negative index.
  int index = find_hash(d.name);
  unsigned long n = digestLength;
  static const uint8_t kNothing = 0;
  // Null data is hashed as an empty message whatever length says; kNothing gives the library a
  // valid pointer for it.
  if (index < 0 || hash_memory(index, data ? data : &kNothing, data ? length : 0, out, &n) != CRYPT_OK) {
    NH_LOG_ERROR(d.channel, "Unable to create hash.");
    return false;
  }
  *inOutLength = digestLength;
  return true;
}

}  // namespace

nhHashMD5::nhHashMD5() { registerDigest(kMD5); }

bool nhHashMD5::hash(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* inOutLength) {
  return hashWith(kMD5, kDigestLength, data, length, out, inOutLength);
}

nhHashTiger192::nhHashTiger192() { registerDigest(kTiger); }

bool nhHashTiger192::hash(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* inOutLength) {
  return hashWith(kTiger, kDigestLength, data, length, out, inOutLength);
}
