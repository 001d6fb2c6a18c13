// libFuzzer target: any bytes as one compressed level for the expanders the
// driver table sends the PVRTC and palette formats through (the recording
// table of the upload target never reaches them).
//
// Input: byte 0 picks the format (mod 6: PVRTC 4 bits RGB, 2 bits RGB, 4
// bits RGBA, 2 bits RGBA, palette of 16, palette of 256); bytes 1 and 2 the
// width and height (1 to 256 each, any size, powers of two or not); the
// rest is the level's bytes (for the palette formats the palette first,
// padded with zeros when the input is shorter). Every texel written is
// read back.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt: links kwgfx);
// seeds in fuzz/corpus/gfx_texture_expand_fuzz/.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/device/gl/gl_texture_expand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int kind = data[0] % 6;
  const int width = data[1] + 1;
  const int height = data[2] + 1;
  const uint8_t* level = data + 3;
  const size_t bytes = size - 3;
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0xA5);
  bool expanded = false;
  if (kind < 4) {
    const bool twoBits = kind == 1 || kind == 3;
    const bool alpha = kind >= 2;
    expanded = Gfx::kwExpandPvrtc(level, bytes, width, height, twoBits, alpha, out.data());
    if (expanded && bytes < Gfx::kwPvrtcLevelSize(width, height, twoBits)) __builtin_trap();
  } else {
    const int entries = kind == 4 ? 16 : 256;
    std::vector<uint8_t> palette(static_cast<size_t>(entries) * 4u, 0);
    const size_t taken = bytes < palette.size() ? bytes : palette.size();
    for (size_t i = 0; i < taken; ++i) palette[i] = level[i];
    expanded = Gfx::kwExpandPalette(palette.data(), entries, level + taken, bytes - taken, width, height,
                                    kind == 4 ? 4 : 8, out.data());
  }
  unsigned sum = 0;
  for (uint8_t b : out) sum += b;
  // Opaque RGB formats leave no texel translucent.
  if (expanded && (kind == 0 || kind == 1)) {
    for (size_t i = 3; i < out.size(); i += 4) {
      if (out[i] != 255) __builtin_trap();
    }
  }
  volatile unsigned used = sum;
  (void)used;
  return 0;
}
