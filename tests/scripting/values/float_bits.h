#pragma once

#include <cstdint>
#include <cstring>

// A float's bit pattern and back, for the value tests that compare results
// bit for bit.
inline float fromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}
inline uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Which payload a not-a-number result carries is the processor's: there any
// not-a-number matches.
inline bool same(float got, uint32_t expected) {
  if (got != got && fromBits(expected) != fromBits(expected)) return true;
  return bits(got) == expected;
}
