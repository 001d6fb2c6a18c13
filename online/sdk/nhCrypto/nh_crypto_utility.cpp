#include "online/sdk/nhCrypto/nh_crypto_utility.h"

#include <tomcrypt.h>

#include "online/sdk/nhPlatformLog/nh_log.h"

#include "online/sdk/nhCore/nh_singleton.h"
#include "online/sdk/nhCrypto/nh_cypher_3des.h"
#include "online/sdk/nhCrypto/nh_hashes.h"
#include "online/sdk/nhUtilities/nh_random.h"

namespace nhCrypto {

bool deriveIV(uint32_t counter, uint8_t out24[24]) {
  uint8_t bytes[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16), uint8_t(counter >> 24)};
  // Once per frame: the digest straight from the library's Tiger
  // functions, on the stack (no registry look-up, no allocation); the same
  // digest as nhHashTiger192.
  hash_state state;
  bool ok = tiger_init(&state) == CRYPT_OK && tiger_process(&state, bytes, sizeof(bytes)) == CRYPT_OK &&
            tiger_done(&state, out24) == CRYPT_OK;
  if (!ok) NH_LOG_ERROR("hashtiger192", "Unable to create hash.");
  return ok;
}

bool decryptWithKey(const uint8_t key24[24], const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length) {
  nhCypher3Des cipher;
  return cipher.init(key24, nhCypher3Des::kKeyLength) && cipher.decrypt(iv, in, out, length);
}

uint32_t getRandomUInt32() {
  nhTrulyRandomImpl* source = nhSingleton<nhTrulyRandomImpl>::getInstance();
  if (source) return source->getRandomUInt();
  // No SDK allocator (the core is not started): read the device directly.
  nhTrulyRandomImpl direct;
  return direct.getRandomUInt();
}

}  // namespace nhCrypto
