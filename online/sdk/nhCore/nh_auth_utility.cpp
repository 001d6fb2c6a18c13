#include "online/sdk/nhCore/nh_auth_utility.h"

#include <cstring>

#include "online/sdk/nhCrypto/nh_hashes.h"
#include "online/sdk/nhPlatformLog/nh_log.h"

uint64_t nhAuthUtility::getUserID(const char* userName) {
  char name[kMaxNameLength + 1] = {};
  uint32_t length = 0;
  if (userName) {
    while (length < kMaxNameLength && userName[length]) {
      char c = userName[length];
      name[length++] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
  }
  uint8_t digest[nhHashTiger192::kDigestLength];
  uint32_t digestLength = sizeof(digest);
  nhHashTiger192 tiger;
  if (!tiger.hash(reinterpret_cast<const uint8_t*>(name), length, digest, &digestLength)) {
    NH_LOG_ERROR("nhCore/nhAuthUtility", "Hash failed.");
    return 0;
  }
  uint64_t id = 0;
  for (int i = 7; i >= 0; --i) id = id << 8 | digest[i];
  return id;
}
