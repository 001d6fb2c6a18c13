#include "online/services/platform/lf_cypher_des.h"

#include <cstring>

namespace loamfast {

lfCypherDes::lfCypherDes() { _cipher = register_cipher(&des_desc); }

lfCypherDes::~lfCypherDes() {
  if (_started) cbc_done(&_state);
}

bool lfCypherDes::init(const uint8_t* key, uint32_t keyLength) {
  if (_cipher < 0 || !key || keyLength != kKeyLength) return false;
  if (_started) cbc_done(&_state);
  uint8_t zero[kBlockLength] = {};
  _started = cbc_start(_cipher, zero, key, int(keyLength), 0, &_state) == CRYPT_OK;
  return _started;
}

bool lfCypherDes::encrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length) {
  if (!_started || !iv || length % kBlockLength) return false;
  unsigned long ivLength = kBlockLength;
  if (cbc_setiv(iv, ivLength, &_state) != CRYPT_OK) return false;
  return length == 0 || cbc_encrypt(in, out, length, &_state) == CRYPT_OK;
}

bool lfCypherDes::decrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length) {
  if (!_started || !iv || length % kBlockLength) return false;
  unsigned long ivLength = kBlockLength;
  if (cbc_setiv(iv, ivLength, &_state) != CRYPT_OK) return false;
  return length == 0 || cbc_decrypt(in, out, length, &_state) == CRYPT_OK;
}

bool encryptValue(const uint8_t* key, const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length) {
  lfCypherDes cipher;
  return cipher.init(key, lfCypherDes::kKeyLength) && cipher.encrypt(iv, in, out, length);
}

bool decryptValue(const uint8_t* key, const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length) {
  lfCypherDes cipher;
  return cipher.init(key, lfCypherDes::kKeyLength) && cipher.decrypt(iv, in, out, length);
}

}  // namespace loamfast
