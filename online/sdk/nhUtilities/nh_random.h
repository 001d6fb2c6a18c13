#pragma once

#include <cstdint>

// The Park-Miller minimal standard generator (multiplier 16807, modulus
// 2^31 - 1) computed by Schrage's method. A seed of 0 would stay 0 for ever
// and is replaced by kZeroSeedReplacement, with a warning.
class nhRandom {
 public:
  static constexpr uint32_t kZeroSeedReplacement = 19870613u;

  explicit nhRandom(uint32_t seed = 1) { setSeed(seed); }
  void setSeed(uint32_t seed);
  uint32_t nextUInt();
  uint32_t getSeed() const { return _seed; }

 private:
  uint32_t _seed;
};

// Bytes from the system's random device (/dev/urandom), opened on first use
// and kept open. A read that fails is retried once on a freshly opened
// device; when that fails too the process aborts rather than hand out bytes
// that were never filled.
class nhTrulyRandomImpl {
 public:
  virtual ~nhTrulyRandomImpl() = default;
  void getRandomBytes(void* buffer, uint32_t count);
  // Four random bytes as one 32-bit value (machine byte order).
  uint32_t getRandomUInt();
};
