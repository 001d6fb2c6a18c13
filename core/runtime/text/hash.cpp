/*
 * Folds bytes one by one into a running 32-bit hash through a shared step; the functions differ in
 * where they stop and how they map a byte first.
 */
#include "core/runtime/text/hash.h"

namespace Core {

namespace {

inline uint32_t step(uint32_t hash, unsigned char byte) { return (hash ^ byte) * kwFnvPrime; }

// Only A-Z change, as 'A' (65) to 'a' (97); bytes from 128 up pass unchanged.
inline unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

uint32_t kwHashMemory(const void* bytes, size_t length, uint32_t basis) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  uint32_t hash = basis;
  // Zero bytes count here, unlike in the text functions; length 0 returns basis.
  for (size_t i = 0; i < length; ++i) hash = step(hash, p[i]);
  return hash;
}

uint32_t kwHashString(const char* text, uint32_t basis) {
  uint32_t hash = basis;
  if (text == nullptr) return hash;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) hash = step(hash, *p);
  return hash;
}

uint32_t kwHashStringCaseInsensitive(const char* text, uint32_t basis) {
  uint32_t hash = basis;
  if (text == nullptr) return hash;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) hash = step(hash, lower(*p));
  return hash;
}

uint32_t kwHashFilePath(const char* text, uint32_t basis) {
  uint32_t hash = basis;
  if (text == nullptr) return hash;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    // The text "A\B" is hashed as "a/b", so it matches kwHashStringCaseInsensitive of "A/B".
    const unsigned char c = *p == '\\' ? static_cast<unsigned char>('/') : lower(*p);
    hash = step(hash, c);
  }
  return hash;
}

}  // namespace Core
