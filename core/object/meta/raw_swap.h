#pragma once

#include <cstdint>

namespace Core {

// A 32-bit word of a binary record in the other byte order: the field
// kinds' readers and writers swap with it when a file's byte order is not
// the host's.
inline uint32_t kwRawSwap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

}  // namespace Core
