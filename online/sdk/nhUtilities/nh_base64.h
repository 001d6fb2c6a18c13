#pragma once

#include <cstdint>

// Base64 with the standard alphabet (letters, digits, '+' and '/') and '='
// completing the last group.
class nhBase64 {
 public:
  // The destination size encode needs for length bytes: 4 characters for
  // every started group of 3 bytes and the terminating zero.
  static uint64_t getEncodedSize(uint32_t length) { return (uint64_t(length) + 2) / 3 * 4 + 1; }

  // Encodes length bytes. False, writing nothing but (when there is room for
  // it) an empty text, when the destination cannot hold the whole result.
  static bool encode(const void* source, char* destination, uint32_t length, uint64_t destinationSize);

  // Decodes groups of 4 characters while a group starts inside length. The
  // first two characters give one byte, the third and fourth one more each
  // when they lie inside length. Decoding ends at a '=' in the third or
  // fourth place, at a group whose second character lies beyond length, at
  // a character outside the alphabet, or when the destination is full.
  // Answers the number of bytes written.
  static uint32_t decode(const char* source, void* destination, uint32_t length, uint32_t destinationSize);
};
