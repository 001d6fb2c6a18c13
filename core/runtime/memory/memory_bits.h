#pragma once

#include <cstdint>
#include <cstring>

// Small address and word helpers shared by the pool kinds.

namespace Core {

// An address as a number.
inline uintptr_t kwAddressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Rounds up or down to a power-of-two alignment.
constexpr uintptr_t kwAlignUp(uintptr_t v, uintptr_t alignment) { return (v + alignment - 1) & ~(alignment - 1); }
constexpr uintptr_t kwAlignDown(uintptr_t v, uintptr_t alignment) { return v & ~(alignment - 1); }

// A 32-bit word at a position that need not be aligned (host byte order).
inline uint32_t kwLoadWord32(const void* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
inline void kwStoreWord32(void* at, uint32_t v) { std::memcpy(at, &v, sizeof v); }

}  // namespace Core
