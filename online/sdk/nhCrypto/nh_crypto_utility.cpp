#include "online/sdk/nhCrypto/nh_crypto_utility.h"

#include "online/sdk/nhCore/nh_singleton.h"
#include "online/sdk/nhCrypto/nh_cypher_3des.h"
#include "online/sdk/nhCrypto/nh_hashes.h"
#include "online/sdk/nhUtilities/nh_random.h"

namespace nhCrypto {

bool deriveIV(uint32_t counter, uint8_t out24[24]) {
  uint8_t bytes[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16), uint8_t(counter >> 24)};
  nhHashTiger192 tiger;
  uint32_t length = nhHashTiger192::kDigestLength;
  return tiger.hash(bytes, sizeof(bytes), out24, &length);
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
