#pragma once

#include <cstdint>
#include <vector>

namespace Hgl {

// Appends a 32-bit word, little-endian, as the library's files and method
// bodies store every word.
inline void putWord(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace Hgl
