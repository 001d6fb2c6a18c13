#include "plinth/tag/tag_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

#include "core/runtime/memory/core_startup.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_ref.h"
#include "plinth/tag/tag_key_text.h"
#include "plinth/tag/tag_layout.h"

PlinthTagCipher::PlinthTagCipher() {
  _md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  _aes = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
  _digestContext = EVP_MD_CTX_new();
  _cipherContext = EVP_CIPHER_CTX_new();
  if (_md5 == nullptr || _aes == nullptr || _digestContext == nullptr || _cipherContext == nullptr) {
    Core::kwReportError("Plinth: libcrypto offers no MD5 or AES-128-ECB; toy blocks cannot be deciphered.");
  }
  setKeyText(PlinthTagKeyText::defaultText(), kKeyTextLength);
}

PlinthTagCipher::~PlinthTagCipher() {
  OPENSSL_cleanse(_keyText, sizeof _keyText);
  EVP_CIPHER_CTX_free(_cipherContext);
  EVP_MD_CTX_free(_digestContext);
  EVP_CIPHER_free(_aes);
  EVP_MD_free(_md5);
}

PlinthTagCipher& PlinthTagCipher::shared() {
  static PlinthTagCipher cipher;
  return cipher;
}

bool PlinthTagCipher::setKeyText(const void* text, size_t length) {
  if (text == nullptr || length != kKeyTextLength) return false;
  std::memcpy(_keyText, text, kKeyTextLength);
  return true;
}

bool PlinthTagCipher::setKeyTextHex(const char* digits) {
  uint8_t text[kKeyTextLength];
  const bool ok = PlinthTagKeyText::parseHex(digits, text, kKeyTextLength) && setKeyText(text, kKeyTextLength);
  OPENSSL_cleanse(text, sizeof text);
  return ok;
}

bool PlinthTagCipher::usesPlaceholder() const {
  return std::memcmp(_keyText, PlinthTagKeyText::defaultText(), kKeyTextLength) == 0;
}

bool PlinthTagCipher::loadKeyTextSetting() {
  Core::kwRegistry* registry = Core::kwGetCoreRegistry();
  Core::kwStringRef text;
  bool taken = false;
  if (registry != nullptr && registry->getString(PlinthTagKeyText::kHexSetting, text, 0) == 0) {
    taken = setKeyTextHex(text.c_str());
    if (!taken) {
      Core::kwReportError("Plinth: the setting \"%s\" is not %zu hexadecimal digits; the toy key text is unchanged.",
                          PlinthTagKeyText::kHexSetting, 2 * kKeyTextLength);
    }
  } else if (registry != nullptr && registry->getString(PlinthTagKeyText::kSetting, text, 0) == 0) {
    const char* value = text.c_str();
    const size_t length = value != nullptr ? std::strlen(value) : 0;
    taken = setKeyText(value, length);
    if (!taken) {
      Core::kwReportError("Plinth: the setting \"%s\" holds %zu bytes, not %zu; the toy key text is unchanged.",
                          PlinthTagKeyText::kSetting, length, kKeyTextLength);
    }
  }
  if (usesPlaceholder() && !_placeholderReported) {
    _placeholderReported = true;
    Core::kwReportWarning("Plinth: no toy key text is set (\"%s\" or \"%s\"): the placeholder key text is in use, so "
                          "saves and resets are refused.",
                          PlinthTagKeyText::kSetting, PlinthTagKeyText::kHexSetting);
  }
  return taken;
}

bool PlinthTagCipher::encipherBlock(uint8_t* block, int blockNumber, const uint8_t* header) {
  if (!PlinthTagLayout::isEncipheredBlock(blockNumber)) return true;
  uint8_t key[16];
  const bool ok = blockKey(blockNumber, header, key) && aes128(key, block, true);
  OPENSSL_cleanse(key, sizeof key);
  return ok;
}

bool PlinthTagCipher::decipherBlock(uint8_t* block, int blockNumber, const uint8_t* header) {
  if (!PlinthTagLayout::isEncipheredBlock(blockNumber)) return true;
  uint8_t key[16];
  const bool ok = blockKey(blockNumber, header, key) && aes128(key, block, false);
  OPENSSL_cleanse(key, sizeof key);
  return ok;
}

bool PlinthTagCipher::blockKey(int blockNumber, const uint8_t* header, uint8_t* key) {
  uint8_t message[kMessageLength];
  std::memcpy(message, header, PlinthTagLayout::kHeaderSize);
  message[PlinthTagLayout::kHeaderSize] = static_cast<uint8_t>(blockNumber);
  std::memcpy(message + PlinthTagLayout::kHeaderSize + 1, _keyText, kKeyTextLength);
  const bool ok = md5(message, sizeof message, key);
  OPENSSL_cleanse(message, sizeof message);
  return ok;
}

bool PlinthTagCipher::md5(const void* bytes, size_t length, uint8_t* digest) {
  if (_md5 == nullptr || _digestContext == nullptr) return false;
  unsigned outLength = 0;
  return EVP_DigestInit_ex2(_digestContext, _md5, nullptr) == 1 &&
         EVP_DigestUpdate(_digestContext, bytes, length) == 1 &&
         EVP_DigestFinal_ex(_digestContext, digest, &outLength) == 1 && outLength == 16;
}

bool PlinthTagCipher::aes128(const uint8_t* key, uint8_t* block, bool encrypt) {
  if (_aes == nullptr || _cipherContext == nullptr) return false;
  constexpr int kBlock = PlinthTagLayout::kBlockSize;
  // One whole block without padding: the update gives all 16 bytes (in
  // place) and the final step none.
  uint8_t none[kBlock];
  int outLength = 0;
  int finalLength = 0;
  return EVP_CipherInit_ex2(_cipherContext, _aes, key, nullptr, encrypt ? 1 : 0, nullptr) == 1 &&
         EVP_CIPHER_CTX_set_padding(_cipherContext, 0) == 1 &&
         EVP_CipherUpdate(_cipherContext, block, &outLength, block, kBlock) == 1 && outLength == kBlock &&
         EVP_CipherFinal_ex(_cipherContext, none, &finalLength) == 1 && finalLength == 0;
}
