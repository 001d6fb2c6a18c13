#include <array>
#include <cstdint>

#include "effects/vfx/vfx_curve.h"

// The noise table, made at compile time: the first eight values are the
// ones effect files were tuned with; every other value lies in one of the
// 1016 slices of width 1/1024 that those eight leave free, one value per
// slice, so the table covers [0, 1) evenly. The slices are taken in a
// scrambled order (an odd multiplier modulo 1024) and each value sits at a
// hashed place inside its slice, between 5% and 95% of its width.

namespace Vfx {

namespace {

constexpr float kFirst[8] = {0.814724f, 0.135477f, 0.905792f, 0.835009f, 0.126987f, 0.968868f, 0.913376f, 0.221034f};

constexpr uint32_t mix(uint32_t k) {
  k += ~(k << 15);
  k ^= k >> 10;
  k += k << 3;
  k ^= k >> 6;
  k += ~(k << 11);
  k ^= k >> 16;
  return k;
}

constexpr std::array<float, 1024> makeTable() {
  std::array<float, 1024> table{};
  std::array<bool, 1024> taken{};
  for (int i = 0; i < 8; ++i) {
    table[static_cast<size_t>(i)] = kFirst[i];
    taken[static_cast<size_t>(kFirst[i] * 1024.0f)] = true;
  }
  size_t next = 8;
  for (uint32_t i = 0; i < 1024; ++i) {
    const uint32_t slice = (i * 397u + 211u) % 1024u;
    if (taken[slice]) continue;
    const double inside = 0.05 + 0.9 * static_cast<double>(mix(slice + 1u)) / 4294967296.0;
    table[next++] = static_cast<float>((static_cast<double>(slice) + inside) / 1024.0);
  }
  return table;
}

}  // namespace

constinit const std::array<float, 1024> kwVfxNoiseTable = makeTable();

}  // namespace Vfx
