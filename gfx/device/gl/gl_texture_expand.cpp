/*
 * Turns PVRTC and palette texture data into plain RGBA8 texels on the CPU. Two size functions tell
 * a caller how many bytes a palette or a PVRTC level takes, and two expanders write the texels.
 * The PVRTC expander works in two passes: the first decodes the blocks into two colours each and a
 * grid of weights, the second blends them texel by texel. The split is needed because a texel
 * draws on the blocks and weights around it, including later ones. Nothing is kept between calls,
 * and the caller owns the input and output buffers.
 */
#include "gfx/device/gl/gl_texture_expand.h"

#include <cstring>
#include <vector>

namespace Gfx {

namespace {

// The four PVRTC formats run from RGB 4 bpp (0x8C00) through RGB 2 bpp and
// RGBA 4 bpp to RGBA 2 bpp (0x8C03).
constexpr GLenum kPvrtcRgb4 = 0x8C00;
constexpr GLenum kPvrtcRgba2 = 0x8C03;
constexpr GLenum kPalette4Rgba8 = 0x8B91;
constexpr GLenum kPalette8Rgba8 = 0x8B96;

// A block colour: 5-bit red, green and blue, 4-bit alpha.
struct Colour {
  int r = 0;
  int g = 0;
  int b = 0;
  int a = 0;
};

// Widening repeats the top bits in the new low ones, so that 0 stays 0 and the full value reaches
// 31: 15 gives 30 | 1 = 31 and 8 gives 16 | 1 = 17. A bare shift would stop at 30.
int widen4(int v) { return (v << 1) | (v >> 3); }
int widen3(int v) { return (v << 2) | (v >> 1); }

// The low half is colour A, the high half colour B, and the top bit of each half marks it opaque.
// Bit 0 is the modulation mode flag, so A's blue has one bit fewer than B's. A translucent colour
// has three alpha bits shifted up by one, so it runs from 0 to 14 and only opaque colours reach
// 15.
void unpackColours(uint32_t word, Colour& a, Colour& b) {
  const uint32_t low = word & 0xFFFFu;
  if ((low & 0x8000u) != 0) {
    a = {static_cast<int>((low >> 10) & 31), static_cast<int>((low >> 5) & 31), widen4(static_cast<int>((low >> 1) & 15)), 15};
  } else {
    a = {widen4(static_cast<int>((low >> 8) & 15)), widen4(static_cast<int>((low >> 4) & 15)),
         widen3(static_cast<int>((low >> 1) & 7)), static_cast<int>(((low >> 12) & 7) << 1)};
  }
  const uint32_t high = word >> 16;
  if ((high & 0x8000u) != 0) {
    b = {static_cast<int>((high >> 10) & 31), static_cast<int>((high >> 5) & 31), static_cast<int>(high & 31), 15};
  } else {
    b = {widen4(static_cast<int>((high >> 8) & 15)), widen4(static_cast<int>((high >> 4) & 15)),
         widen4(static_cast<int>(high & 15)), static_cast<int>(((high >> 12) & 7) << 1)};
  }
}

// Rounds up to whole blocks, then to a power of two of at least 2, which twiddle relies on: 20
// texels in blocks of 4 need 5 blocks and are stored as 8.
int blockCount(int texels, int blockSize) {
  int n = (texels + blockSize - 1) / blockSize;
  if (n < 2) n = 2;
  int p = 2;
  while (p < n) p <<= 1;
  return p;
}

// The word of block (x, y) among xCount x yCount blocks (powers of two).
uint32_t twiddle(uint32_t xCount, uint32_t yCount, uint32_t x, uint32_t y) {
  // Bits of y and x are interleaved as far as the shorter side reaches, and the longer side's
  // remaining bits go on top. With 4 x 2 blocks, block (3, 1) interleaves to 3, then 3 >> 1 = 1 is
  // placed at bit 2, giving word 7.
  uint32_t minimum = xCount;
  uint32_t rest = y;
  if (yCount < xCount) {
    minimum = yCount;
    rest = x;
  }
  uint32_t result = 0;
  uint32_t source = 1;
  uint32_t target = 1;
  int shift = 0;
  while (source < minimum) {
    if ((y & source) != 0) result |= target;
    if ((x & source) != 0) result |= target << 1;
    source <<= 1;
    target <<= 2;
    ++shift;
  }
  return result | ((rest >> shift) << (2 * shift));
}

// Rounds down where C++ division rounds towards zero. Texels before the first block centre need
// this: -2 over 4 must give block -1, not 0.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Adding half the divisor rounds to nearest without leaving integers. A value of 16 with
// denominator 1 and maximum 31 gives (8160 + 31) / 62 = 132.
uint8_t scale(int64_t numerator, int64_t denominator, int maximum) {
  const int64_t v = (numerator * 255 * 2 + denominator * maximum) / (2 * denominator * maximum);
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

bool kwIsExpandedTextureFormat(GLenum format) {
  return (format >= kPvrtcRgb4 && format <= kPvrtcRgba2) || format == kPalette4Rgba8 || format == kPalette8Rgba8;
}

int kwExpandedPaletteSize(GLenum format) {
  if (format == kPalette4Rgba8) return 16 * 4;
  if (format == kPalette8Rgba8) return 256 * 4;
  return 0;
}

// Uses the same block counts as the size check in kwExpandPvrtc, so the two agree: a 1 x 1 level
// still takes 2 x 2 blocks, 32 bytes.
size_t kwPvrtcLevelSize(int width, int height, bool twoBits) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<size_t>(blockCount(width, twoBits ? 8 : 4)) * static_cast<size_t>(blockCount(height, 4)) * 8u;
}

bool kwExpandPvrtc(const uint8_t* data, size_t size, int width, int height, bool twoBits, bool alpha, uint8_t* out) {
  if (data == nullptr || out == nullptr || width <= 0 || height <= 0 || width > 65536 || height > 65536) return false;
  const int bw = twoBits ? 8 : 4;
  const int bh = 4;
  const int xBlocks = blockCount(width, bw);
  const int yBlocks = blockCount(height, bh);
  if (size < static_cast<size_t>(xBlocks) * static_cast<size_t>(yBlocks) * 8u) return false;
  // The grid covers whole stored blocks and can be larger than the picture, so weights are indexed
  // by gridW but the output by width.
  const int gridW = xBlocks * bw;
  const int gridH = yBlocks * bh;
  std::vector<Colour> colourA(static_cast<size_t>(xBlocks) * yBlocks);
  std::vector<Colour> colourB(colourA.size());
  // Modulation weights in eighths per texel of the grid; -1..-3 mark a
  // texel interpolated from its neighbours (both axes, horizontal,
  // vertical); punch marks texels of alpha 0.
  std::vector<int8_t> weight(static_cast<size_t>(gridW) * gridH);
  std::vector<uint8_t> punch(weight.size());
  static constexpr int8_t kStandard[4] = {0, 3, 5, 8};
  for (int by = 0; by < yBlocks; ++by) {
    for (int bx = 0; bx < xBlocks; ++bx) {
      const size_t word = twiddle(static_cast<uint32_t>(xBlocks), static_cast<uint32_t>(yBlocks), static_cast<uint32_t>(bx),
                                  static_cast<uint32_t>(by));
      uint32_t modulation = 0;
      uint32_t colour = 0;
      std::memcpy(&modulation, data + word * 8, 4);
      std::memcpy(&colour, data + word * 8 + 4, 4);
      const size_t b = static_cast<size_t>(by) * xBlocks + bx;
      unpackColours(colour, colourA[b], colourB[b]);
      const bool modeFlag = (colour & 1u) != 0;
      auto at = [&](int x, int y) -> size_t {
        return static_cast<size_t>(by * bh + y) * gridW + static_cast<size_t>(bx * bw + x);
      };
      if (!twoBits) {
        for (int y = 0; y < 4; ++y) {
          for (int x = 0; x < 4; ++x) {
            const int v = static_cast<int>((modulation >> (2 * (y * 4 + x))) & 3u);
            // Values 0 to 3 mean weights 0, 4, 4 and 8 in this mode; value 2 also marks the texel
            // for alpha 0.
            if (modeFlag) {
              weight[at(x, y)] = static_cast<int8_t>(v == 0 ? 0 : (v == 3 ? 8 : 4));
              punch[at(x, y)] = v == 2 ? 1 : 0;
            } else {
              weight[at(x, y)] = kStandard[v];
            }
          }
        }
      } else if (!modeFlag) {
        for (int y = 0; y < 4; ++y) {
          for (int x = 0; x < 8; ++x) weight[at(x, y)] = ((modulation >> (y * 8 + x)) & 1u) != 0 ? 8 : 0;
        }
      } else {
        // Only every other texel has a stored two-bit value here, in a checkerboard. Bit 0 chooses
        // how the rest are filled: clear means from both axes, set means bit 20 decides between
        // vertical and horizontal.
        int8_t fill = -1;
        uint32_t bits = modulation;
        if ((bits & 1u) != 0) {
          fill = (bits & (1u << 20)) != 0 ? -3 : -2;
          // Bit 20 has served as a flag, so the value it belongs to, that of texel (4, 2), is
          // rebuilt from its upper bit alone and can only be 0 or 3, weight 0 or 8.
          if ((bits & (1u << 21)) != 0) {
            bits |= 1u << 20;
          } else {
            bits &= ~(1u << 20);
          }
        }
        // The first texel's value is rebuilt the same way in both cases. This must follow the test
        // of bit 0 above, which it overwrites.
        if ((bits & 2u) != 0) {
          bits |= 1u;
        } else {
          bits &= ~1u;
        }
        for (int y = 0; y < 4; ++y) {
          for (int x = 0; x < 8; ++x) {
            if (((x ^ y) & 1) == 0) {
              weight[at(x, y)] = kStandard[bits & 3u];
              bits >>= 2;
            } else {
              weight[at(x, y)] = fill;
            }
          }
        }
      }
    }
  }
  // Neighbours wrap at the grid's edges, not the picture's. Block sides are even, so the
  // checkerboard runs on across blocks and an interpolated texel's neighbours have stored weights.
  auto stored = [&](int x, int y) -> int {
    x = ((x % gridW) + gridW) % gridW;
    y = ((y % gridH) + gridH) % gridH;
    const int w = weight[static_cast<size_t>(y) * gridW + x];
    return w < 0 ? 0 : w;
  };
  for (int y = 0; y < height; ++y) {
    // Colours are blended between block centres, hence the shift by half a block. For y = 0, py is
    // -2, y0 is -1 and fy is 2, so the last and the first block rows count 2 each.
    const int py = y - bh / 2;
    const int y0 = floorDiv(py, bh);
    const int fy = py - y0 * bh;
    const int rows[2] = {((y0 % yBlocks) + yBlocks) % yBlocks, (((y0 + 1) % yBlocks) + yBlocks) % yBlocks};
    const int wy[2] = {bh - fy, fy};
    for (int x = 0; x < width; ++x) {
      const int px = x - bw / 2;
      const int x0 = floorDiv(px, bw);
      const int fx = px - x0 * bw;
      const int columns[2] = {((x0 % xBlocks) + xBlocks) % xBlocks, (((x0 + 1) % xBlocks) + xBlocks) % xBlocks};
      const int wx[2] = {bw - fx, fx};
      int64_t sumA[4] = {0, 0, 0, 0};
      int64_t sumB[4] = {0, 0, 0, 0};
      for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
          const int w = wx[i] * wy[j];
          if (w == 0) continue;
          const size_t b = static_cast<size_t>(rows[j]) * xBlocks + columns[i];
          sumA[0] += w * colourA[b].r;
          sumA[1] += w * colourA[b].g;
          sumA[2] += w * colourA[b].b;
          sumA[3] += w * colourA[b].a;
          sumB[0] += w * colourB[b].r;
          sumB[1] += w * colourB[b].g;
          sumB[2] += w * colourB[b].b;
          sumB[3] += w * colourB[b].a;
        }
      }
      const size_t texel = static_cast<size_t>(y) * gridW + x;
      int m = weight[texel];
      if (m == -1) {
        // The added 2 rounds to nearest: 3, 5, 8 and 8 give 26 / 4 = 6.
        m = (stored(x - 1, y) + stored(x + 1, y) + stored(x, y - 1) + stored(x, y + 1) + 2) / 4;
      } else if (m == -2) {
        m = (stored(x - 1, y) + stored(x + 1, y) + 1) / 2;
      } else if (m == -3) {
        m = (stored(x, y - 1) + stored(x, y + 1) + 1) / 2;
      }
      // Position weights sum to bw x bh and modulation weights to 8, so one division at the end is
      // enough and rounding happens once.
      const int64_t denominator = static_cast<int64_t>(bw) * bh * 8;
      uint8_t* o = out + (static_cast<size_t>(y) * width + x) * 4;
      for (int c = 0; c < 3; ++c) o[c] = scale(sumA[c] * (8 - m) + sumB[c] * m, denominator, 31);
      o[3] = alpha ? scale(sumA[3] * (8 - m) + sumB[3] * m, denominator, 15) : 255;
      if (alpha && punch[texel] != 0) o[3] = 0;
    }
  }
  return true;
}

bool kwExpandPalette(const uint8_t* palette, int entries, const uint8_t* indices, size_t size, int width, int height,
                     int bits, uint8_t* out) {
  if (palette == nullptr || indices == nullptr || out == nullptr || width <= 0 || height <= 0) return false;
  if (bits != 4 && bits != 8) return false;
  const size_t tight = (static_cast<size_t>(width) * bits + 7) / 8;
  // The row step comes from the size, so size must cover this level's indices alone. Five texels
  // at 4 bits need 3 bytes; 16 bytes for 4 such rows give a step of 4.
  size_t stride = size / static_cast<size_t>(height);
  if (stride < tight) return false;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = indices + stride * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x) {
      int index = bits == 8 ? row[x] : ((row[x >> 1] >> ((x & 1) * 4)) & 15);
      // An index past a short palette takes the last entry instead of reading beyond the table.
      if (index >= entries) index = entries - 1;
      std::memcpy(out + (static_cast<size_t>(y) * width + x) * 4, palette + index * 4, 4);
    }
  }
  return true;
}

}  // namespace Gfx
