#pragma once

#include <cstddef>
#include <cstdint>

// The per-block cipher of toy tags.
//
// Every enciphered block (tag_layout.h: 8 and above, not a trailer) is
// stored as the AES-128 encryption of its plaintext, single block, no
// chaining and no padding, under a key of its own: the MD5 digest of the 86
// bytes
//   [0..31 tag header (blocks 0-1) | 32 block number | 33..85 key text]
// in the digest's output order. Any other block passes both operations
// unchanged.
//
// The key text is the same 53 bytes for every tag and block and must match
// the text the toys were written with. It is not part of the code's logic:
// it comes from the setting "Plinth/@keyText" or "Plinth/@keyTextHex"
// (tag_key_text.h holds our placeholder), and it is never logged or shown.
//
// MD5 and AES come from libcrypto through its EVP interface; the two
// algorithms are fetched once per cipher object, and every call derives and
// expands its key afresh, then wipes the key and the message.
//
// A cipher object is not safe across threads: the toy reader uses it on
// the main thread only.

struct evp_md_st;
struct evp_md_ctx_st;
struct evp_cipher_st;
struct evp_cipher_ctx_st;

class PlinthTagCipher {
 public:
  static constexpr size_t kKeyTextLength = 53;
  static constexpr size_t kMessageLength = 32 + 1 + kKeyTextLength;  // 86

  // Starts with the default key text.
  PlinthTagCipher();
  ~PlinthTagCipher();
  PlinthTagCipher(const PlinthTagCipher&) = delete;
  PlinthTagCipher& operator=(const PlinthTagCipher&) = delete;

  // The process's cipher, used by the reader unless it is given another.
  static PlinthTagCipher& shared();

  // Replaces the key text; refuses (false, text unchanged) any length but 53.
  bool setKeyText(const void* text, size_t length);
  // The same from 106 hexadecimal digits.
  bool setKeyTextHex(const char* digits);
  // Takes the key text from the setting "Plinth/@keyTextHex" or else
  // "Plinth/@keyText" of the running Core; without the Core or the settings
  // the text stays as it is (the placeholder unless something set another).
  // A setting that is not 53 bytes (106 digits) is refused with an error
  // report (which never shows the text) and the key text stays as it was.
  // True when a setting's text was taken. While the placeholder stays in
  // use this reports it, once per cipher.
  bool loadKeyTextSetting();
  // The key text is still the built-in placeholder: real toys do not read
  // with it, and the tag library refuses to save or reset them.
  bool usesPlaceholder() const;

  // In place; false only when libcrypto fails (the block is then unchanged).
  bool encipherBlock(uint8_t* block, int blockNumber, const uint8_t* header);
  bool decipherBlock(uint8_t* block, int blockNumber, const uint8_t* header);

  // The pieces: the MD5 digest of a buffer, and AES-128 on one 16-byte
  // block in place. False when libcrypto fails.
  bool md5(const void* bytes, size_t length, uint8_t* digest);
  bool aes128(const uint8_t* key, uint8_t* block, bool encrypt);
  // The key of one block (16 bytes), for any block number.
  bool blockKey(int blockNumber, const uint8_t* header, uint8_t* key);

 private:

  evp_md_st* _md5 = nullptr;
  evp_cipher_st* _aes = nullptr;
  evp_md_ctx_st* _digestContext = nullptr;
  evp_cipher_ctx_st* _cipherContext = nullptr;
  uint8_t _keyText[kKeyTextLength] = {};
  bool _placeholderReported = false;
};
