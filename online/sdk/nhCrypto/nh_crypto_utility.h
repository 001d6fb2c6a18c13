#pragma once

#include <cstdint>

// Small helpers of the lobby protocol and the authentication client.
namespace nhCrypto {

// The Tiger-192 digest of the 4 little-endian bytes of a counter; its first
// 8 bytes are the CBC initialisation vector of an enciphered message.
bool deriveIV(uint32_t counter, uint8_t out24[24]);

// Decrypts length bytes (a multiple of 8) with a temporary Triple DES CBC
// cipher under a 24-byte key.
bool decryptWithKey(const uint8_t key24[24], const uint8_t* iv, const uint8_t* in, uint8_t* out, uint32_t length);

// A 32-bit value from the SDK's truly random source.
uint32_t getRandomUInt32();

}  // namespace nhCrypto
