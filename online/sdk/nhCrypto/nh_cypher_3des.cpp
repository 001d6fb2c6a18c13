/*
 * Runs Triple DES through LibTomCrypt's CBC mode. The constructor registers the cipher and keeps
 * its table index, init sets up the key schedule in _state, and encrypt and decrypt load their own
 * IV first, so that no call chains on to the one before. _started says whether _state holds a
 * usable schedule; while it is false, encrypt and decrypt fail.
 */
#include "online/sdk/nhCrypto/nh_cypher_3des.h"

#include <cstring>

#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {
constexpr char kCypher3DesChannel[] = "cypher3DES";
}

nhCypher3Des::nhCypher3Des() {
  std::memset(&_state, 0, sizeof(_state));
  // Registering the same descriptor again returns its existing slot, so each object may do it. On
  // failure _cipher stays -1 and init then refuses a key.
  if (register_cipher(&des3_desc) == -1) {
    NH_LOG_ERROR(kCypher3DesChannel, "Error registering cipher.");
    return;
  }
  _cipher = find_cipher("3des");
}

nhCypher3Des::~nhCypher3Des() {
  if (_started) cbc_done(&_state);
  // The key schedule does not outlive its owner.
  zeromem(&_state, sizeof(_state));
}

bool nhCypher3Des::init(const uint8_t* key, uint32_t keyLength) {
  uint8_t zeros[kBlockLength] = {};
  // Three independent DES keys only: the library would also take a 16-byte
  // key (two keys, the first used twice), which the lobby never sends.
  if (keyLength != kKeyLength) {
    NH_LOG_ERROR(kCypher3DesChannel, "Triple DES keys are %u bytes, not %u.", unsigned(kKeyLength), unsigned(keyLength));
    NH_LOG_ERROR(kCypher3DesChannel, "Error starting cipher.");
    if (_started) cbc_done(&_state);
    _started = false;
    return false;
  }
  // The argument 0 asks for the default number of rounds. The zero chaining block never meets
  // data, because loadIV replaces it first.
  int err = _cipher < 0 || !key ? CRYPT_INVALID_ARG : cbc_start(_cipher, zeros, key, int(keyLength), 0, &_state);
  if (err != CRYPT_OK) {
    NH_LOG_ERROR(kCypher3DesChannel, "Error starting cipher.");
    _started = false;
    return false;
  }
  _started = true;
  return true;
}

bool nhCypher3Des::loadIV(const uint8_t* iv) {
  // Null and a missing key are turned into an error code here, before the library's own argument
  // checks can stop the process.
  int err = _started && iv ? cbc_setiv(iv, kBlockLength, &_state) : CRYPT_INVALID_ARG;
  if (err != CRYPT_OK) {
    NH_LOG_ERROR(kCypher3DesChannel, "Failed to set IV seed");
    NH_LOG_ERROR(kCypher3DesChannel, "> %s", error_to_string(err));
    return false;
  }
  return true;
}

bool nhCypher3Des::encrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length) {
  if (!loadIV(iv)) return false;
  // The library refuses a length that is not a multiple of 8: 20 bytes fail, 24 are three blocks.
  int err = in && out ? cbc_encrypt(in, out, length, &_state) : CRYPT_INVALID_ARG;
  if (err != CRYPT_OK) {
    NH_LOG_ERROR(kCypher3DesChannel, "Error encrypting ");
    NH_LOG_ERROR(kCypher3DesChannel, "> %s", error_to_string(err));
    return false;
  }
  return true;
}

bool nhCypher3Des::decrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length) {
  if (!loadIV(iv)) return false;
  int err = in && out ? cbc_decrypt(in, out, length, &_state) : CRYPT_INVALID_ARG;
  if (err != CRYPT_OK) {
    NH_LOG_ERROR(kCypher3DesChannel, "Error decrypting.");
    return false;
  }
  return true;
}
