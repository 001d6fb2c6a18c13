#pragma once

#include <cstdint>
#include <vector>

namespace PlatformQr {

// One camera frame as the decoder reads it: 8-bit luma, row after row,
// `width` bytes per row.
struct QrFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> luma;  // width x height bytes
};

}  // namespace PlatformQr
