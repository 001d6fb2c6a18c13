#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/device/gl/gl_texture_expand.h"

// The PVRTC and palette expanders, against values worked out here.

namespace Gfx {
namespace {

// One PVRTC word: modulation bits, then colour A (bits 0-15) and B.
uint64_t word(uint32_t modulation, uint32_t colourA, uint32_t colourB, bool punchThrough = false) {
  const uint32_t colour = (colourA & 0xFFFEu) | (punchThrough ? 1u : 0u) | (colourB << 16);
  return static_cast<uint64_t>(modulation) | (static_cast<uint64_t>(colour) << 32);
}
// Opaque colours: A is 5:5:4 (blue widened), B 5:5:5.
uint32_t opaqueA(int r, int g, int b4) { return 0x8000u | (r << 10) | (g << 5) | (b4 << 1); }
uint32_t opaqueB(int r, int g, int b) { return 0x8000u | (r << 10) | (g << 5) | b; }
int to8(int c5) { return static_cast<int>(std::lround(c5 * 255.0 / 31.0)); }

// Words in Morton order (y in the low bit) for a square grid.
std::vector<uint8_t> blocks(const std::vector<uint64_t>& grid, int side) {
  std::vector<uint8_t> out(grid.size() * 8);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      uint32_t index = 0;
      for (int bit = 0; (1 << bit) < side; ++bit) {
        index |= ((y >> bit) & 1u) << (2 * bit);
        index |= ((x >> bit) & 1u) << (2 * bit + 1);
      }
      std::memcpy(out.data() + index * 8, &grid[y * side + x], 8);
    }
  }
  return out;
}

const uint8_t* texel(const std::vector<uint8_t>& out, int width, int x, int y) { return out.data() + (y * width + x) * 4; }

TEST(TextureExpandTest, FlatBlocksGiveTheirColourEverywhere) {
  const std::vector<uint8_t> data = blocks(std::vector<uint64_t>(4, word(0x55555555u, opaqueA(3, 17, 9), opaqueB(3, 17, 19))), 2);
  std::vector<uint8_t> out(8 * 8 * 4);
  ASSERT_TRUE(kwExpandPvrtc(data.data(), data.size(), 8, 8, false, true, out.data()));
  // A = B (blue 9 widens to 19): every texel is that colour, opaque.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint8_t* t = texel(out, 8, x, y);
      EXPECT_EQ(t[0], to8(3));
      EXPECT_EQ(t[1], to8(17));
      EXPECT_EQ(t[2], to8(19));
      EXPECT_EQ(t[3], 255);
    }
  }
}

TEST(TextureExpandTest, BlockCentresShowTheirOwnColoursAndModulationPicksAOrB) {
  // 16 x 16 texels, 4 x 4 blocks of distinct colours. Modulation 0 gives
  // A, 3 gives B (all texels of the block alike).
  std::vector<uint64_t> grid;
  for (int i = 0; i < 16; ++i) {
    const uint32_t modulation = (i % 2) == 0 ? 0u : 0xFFFFFFFFu;
    grid.push_back(word(modulation, opaqueA(i, 31 - i, 3), opaqueB(31 - i, i, 20)));
  }
  const std::vector<uint8_t> data = blocks(grid, 4);
  std::vector<uint8_t> out(16 * 16 * 4);
  ASSERT_TRUE(kwExpandPvrtc(data.data(), data.size(), 16, 16, false, false, out.data()));
  for (int by = 0; by < 4; ++by) {
    for (int bx = 0; bx < 4; ++bx) {
      const int i = by * 4 + bx;
      const uint8_t* t = texel(out, 16, 4 * bx + 2, 4 * by + 2);
      if (i % 2 == 0) {
        EXPECT_EQ(t[0], to8(i));
        EXPECT_EQ(t[1], to8(31 - i));
        EXPECT_EQ(t[2], to8(6));  // 3 widened from four bits
      } else {
        EXPECT_EQ(t[0], to8(31 - i));
        EXPECT_EQ(t[1], to8(i));
        EXPECT_EQ(t[2], to8(20));
      }
      EXPECT_EQ(t[3], 255);
    }
  }
  // Texel 0 lies half-way between the centres of blocks (3,3), (0,3),
  // (3,0) and (0,0) (wrapping round); it takes the modulation of its own
  // block 0 (colour A), so its red is the mean of those blocks' A reds
  // 15, 12, 3 and 0.
  const uint8_t* corner = texel(out, 16, 0, 0);
  EXPECT_EQ(corner[0], std::lround(7.5 * 255.0 / 31.0));
}

TEST(TextureExpandTest, PunchThroughAndTranslucentColours) {
  // Mode flag set, every texel value 2: the mean of A and B with alpha 0.
  const uint32_t translucentA = (5u << 12) | (8u << 8) | (4u << 4) | (2u << 1);  // alpha 5 of 7, r 8, g 4, b 2
  std::vector<uint8_t> data = blocks(std::vector<uint64_t>(4, word(0xAAAAAAAAu, translucentA, opaqueB(0, 0, 0), true)), 2);
  std::vector<uint8_t> out(8 * 8 * 4);
  ASSERT_TRUE(kwExpandPvrtc(data.data(), data.size(), 8, 8, false, true, out.data()));
  EXPECT_EQ(texel(out, 8, 3, 3)[3], 0);
  // Half of A's red 17 (its four bits 8 widened) and B's 0.
  EXPECT_EQ(texel(out, 8, 3, 3)[0], std::lround(8.5 * 255.0 / 31.0));
  // Modulation 0 in the same mode: colour A with its translucent alpha 10 of 15.
  data = blocks(std::vector<uint64_t>(4, word(0u, translucentA, opaqueB(0, 0, 0), true)), 2);
  ASSERT_TRUE(kwExpandPvrtc(data.data(), data.size(), 8, 8, false, true, out.data()));
  EXPECT_EQ(texel(out, 8, 5, 5)[0], to8(17));  // r 8 widened to 17
  EXPECT_EQ(texel(out, 8, 5, 5)[3], static_cast<int>(std::lround(10 * 255.0 / 15.0)));
  // Too little data is refused.
  EXPECT_FALSE(kwExpandPvrtc(data.data(), 31, 8, 8, false, true, out.data()));
  EXPECT_EQ(kwPvrtcLevelSize(1, 1, false), 32u);
  EXPECT_EQ(kwPvrtcLevelSize(16, 8, true), 32u);
}

TEST(TextureExpandTest, TwoBitBlocksAreEightTexelsWide) {
  const std::vector<uint8_t> data = blocks(std::vector<uint64_t>(4, word(0xFFFFFFFFu, opaqueA(0, 0, 0), opaqueB(31, 0, 0))), 2);
  std::vector<uint8_t> out(16 * 8 * 4);
  ASSERT_TRUE(kwExpandPvrtc(data.data(), data.size(), 16, 8, true, false, out.data()));
  for (int x = 0; x < 16; ++x) EXPECT_EQ(texel(out, 16, x, 2)[0], 255);
}

TEST(TextureExpandTest, PaletteIndicesTakeTheLowNibbleFirstAndSkipRowPadding) {
  uint8_t palette[16 * 4];
  for (int i = 0; i < 16; ++i) {
    palette[i * 4] = static_cast<uint8_t>(i * 16);
    palette[i * 4 + 1] = static_cast<uint8_t>(255 - i);
    palette[i * 4 + 2] = static_cast<uint8_t>(i);
    palette[i * 4 + 3] = 200;
  }
  // 3 x 2 texels, rows of 4 bytes (2 used).
  const uint8_t indices[8] = {0x21, 0x03, 0xEE, 0xEE, 0x54, 0x0F, 0xEE, 0xEE};
  std::vector<uint8_t> out(3 * 2 * 4);
  ASSERT_TRUE(kwExpandPalette(palette, 16, indices, sizeof indices, 3, 2, 4, out.data()));
  const int expected[6] = {1, 2, 3, 4, 5, 15};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i * 4], expected[i] * 16) << i;
  EXPECT_FALSE(kwExpandPalette(palette, 16, indices, 3, 3, 2, 4, out.data()));
  const uint8_t wide[2] = {7, 255};
  uint8_t big[256 * 4] = {};
  big[7 * 4] = 70;
  big[255 * 4] = 250;
  ASSERT_TRUE(kwExpandPalette(big, 256, wide, 2, 2, 1, 8, out.data()));
  EXPECT_EQ(out[0], 70);
  EXPECT_EQ(out[4], 250);
}

}  // namespace
}  // namespace Gfx
