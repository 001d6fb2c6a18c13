/*
 * Checks the PS3 swizzling and Wii tiling routines by comparing bytes: where single pixels or
 * blocks land in the tiled buffer, and whether the reverse routine restores the input. A test
 * fills a linear buffer with counted bytes, describes it and an output buffer as image levels, and
 * passes the destination first and the source second. The routines return 0 on success and 1 for a
 * level they refuse. Formats made through the fixture stay in its list until teardown, because the
 * levels hold plain pointers to them.
 */
#include "gfx/image/tile_layouts.h"

#include <numeric>

#include "tests/gfx/image/image_test_helpers.h"

// The console tile layouts on level descriptors over plain buffers (the
// tiled formats are made here; the registry holds none).

namespace Gfx {
namespace {

class TileLayoutTest : public ImageTest {
 protected:
  void TearDown() override {
    // Our own formats are released before the base class tears down what the test environment set
    // up.
    for (kwPlatformMetaImage* f : _formats) Core::kwObjectRelease(f);
    ImageTest::TearDown();
  }
  // The returned pointer is borrowed: the fixture keeps the format in _formats and releases it in
  // TearDown, so a test must not release it itself.
  kwPlatformMetaImage* makeFormat(const char* name, const char* canonical, int platform, int bits,
                                  uint8_t properties = kwMetaImageTile) {
    auto* f = static_cast<kwPlatformMetaImage*>(kwPlatformMetaImage::getClassMetaSafe()->createInstance(nullptr));
    f->_name.assign(name);
    f->_canonical = format(canonical);
    f->_platform = platform;
    f->_bitsPerPixel = static_cast<uint8_t>(bits);
    f->_properties = properties;
    _formats.push_back(f);
    return f;
  }
  // The level points into the vector without owning it, so the vector must outlive the level and
  // must not be resized while it is in use.
  static kwImageLevel level(std::vector<uint8_t>& bytes, kwMetaImage* f, int width, int height, int depth = 1) {
    return kwImageLevel{0, bytes.data(), f, width, height, depth, 1, 1};
  }
  // Bytes run 1, 2, 3 and wrap from 255 to 0, so up to 256 bytes no value occurs twice and a
  // misplaced byte shows up in a comparison.
  static std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t{1});
    return v;
  }
  std::vector<kwPlatformMetaImage*> _formats;
};

TEST_F(TileLayoutTest, Ps3ElementsAreBitInterleaved) {
  struct Row {
    int x, y, width, height, element;
  };
  // The lowest bit of x comes first, then the lowest of y, and so on; a side that has run out of
  // bits drops out. In 4 x 4, (3, 3) sets all four bits and gives 15. In 4 x 2, y has one bit, so
  // (2, 0) puts the second x bit at position 2 and gives 4. In 1 x 2, x has no bits and (0, 1)
  // gives 1.
  const Row rows[] = {{1, 0, 4, 4, 1}, {0, 1, 4, 4, 2}, {2, 0, 4, 4, 4}, {3, 3, 4, 4, 15}, {2, 0, 4, 2, 4},
                      {3, 1, 4, 2, 7}, {0, 1, 1, 2, 1}};
  for (const Row& r : rows) {
    EXPECT_EQ(ps3SwizzleIndex(r.x, r.y, 0, r.width, r.height, 1), static_cast<uint32_t>(r.element))
        << r.x << "," << r.y << " in " << r.width << "x" << r.height;
  }
  // Through the routine: element (3, 3) of a 4 x 4 level of 4-byte pixels.
  kwPlatformMetaImage* swizzled = makeFormat("b8g8r8a8_tile_big_ps3", "b8g8r8a8", KW_GFX_PLATFORM_PS3, 32);
  std::vector<uint8_t> linear = counting(64), out(64, 0);
  kwImageLevel dst = level(out, swizzled, 4, 4), src = level(linear, format("b8g8r8a8"), 4, 4);
  ASSERT_EQ(swizzlePs3(&dst, &src), 0);
  EXPECT_EQ(0, std::memcmp(out.data() + 15 * 4, linear.data() + (3 * 4 + 3) * 4, 4));
  EXPECT_EQ(0, std::memcmp(out.data() + 2 * 4, linear.data() + 4 * 4, 4));  // (0, 1)

  // A 2 x 2 level of 8-byte pixels is a 4 x 2 level of 4-byte elements.
  kwPlatformMetaImage* wide = makeFormat("r16g16b16a16_tile_big_ps3", "r16g16b16a16", KW_GFX_PLATFORM_PS3, 64);
  std::vector<uint8_t> wideLinear = counting(32), wideOut(32, 0);
  kwImageLevel w = level(wideOut, wide, 2, 2), l = level(wideLinear, format("r16g16b16a16"), 2, 2);
  ASSERT_EQ(swizzlePs3(&w, &l), 0);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Because the lowest x bit stays lowest, the two halves of a pixel remain neighbours: pixel
      // (0, 1) takes elements 2 and 3, pixel (1, 0) elements 4 and 5.
      EXPECT_EQ(0, std::memcmp(wideOut.data() + 4 * ps3SwizzleIndex(x, y, 0, 4, 2, 1), wideLinear.data() + 4 * (y * 4 + x), 4));
    }
  }
  std::vector<uint8_t> back(32, 0);
  kwImageLevel b = level(back, format("r16g16b16a16"), 2, 2);
  ASSERT_EQ(unswizzlePs3(&b, &w), 0);
  EXPECT_EQ(back, wideLinear);
}

TEST_F(TileLayoutTest, Ps3CompressedVolumesInterleaveTheSlicesBlockByBlock) {
  kwPlatformMetaImage* volume =
      makeFormat("dxt1_tile_big_ps3", "dxt1", KW_GFX_PLATFORM_PS3, 4, kwMetaImageTile | kwMetaImageCompressed);
  // 8 x 4 x 2: two blocks of 8 bytes per slice.
  std::vector<uint8_t> linear = counting(32), out(32, 0);
  kwImageLevel dst = level(out, volume, 8, 4, 2), src = level(linear, format("dxt1"), 8, 4, 2);
  ASSERT_EQ(swizzlePs3(&dst, &src), 0);
  const int order[] = {0, 2, 1, 3};  // slice 0 block 0, slice 1 block 0, slice 0 block 1, slice 1 block 1
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, std::memcmp(out.data() + 8 * i, linear.data() + 8 * order[i], 8)) << i;
  std::vector<uint8_t> back(32, 0);
  kwImageLevel b = level(back, format("dxt1"), 8, 4, 2);
  ASSERT_EQ(unswizzlePs3(&b, &dst), 0);
  EXPECT_EQ(back, linear);
}

TEST_F(TileLayoutTest, Wii32BitTilesSplitEachPixelIntoTwoHalves) {
  // A 4 x 4 tile takes 64 bytes: the first 32 hold bytes 0-1 of its 16 pixels, the last 32 hold
  // their bytes 2-3.
  kwPlatformMetaImage* tiled = makeFormat("b8g8r8a8_tile_big_wii", "b8g8r8a8", KW_GFX_PLATFORM_WII, 32);
  std::vector<uint8_t> linear = counting(64), out(64, 0);
  kwImageLevel dst = level(out, tiled, 4, 4), src = level(linear, format("b8g8r8a8"), 4, 4);
  ASSERT_EQ(tileWii(&dst, &src), 0);
  EXPECT_EQ(0, std::memcmp(out.data() + 2, linear.data() + 4, 2));       // pixel (1, 0), bytes 0-1
  EXPECT_EQ(0, std::memcmp(out.data() + 34, linear.data() + 6, 2));      // its bytes 2-3
  EXPECT_EQ(0, std::memcmp(out.data() + 2 * 15, linear.data() + 60, 2));  // pixel (3, 3)

  // 6 x 4: two tiles; columns 2 and 3 of the second stay as they were.
  std::vector<uint8_t> narrow = counting(6 * 4 * 4), two(128, 0xEE);
  kwImageLevel d = level(two, tiled, 6, 4), s = level(narrow, format("b8g8r8a8"), 6, 4);
  ASSERT_EQ(tileWii(&d, &s), 0);
  for (int k = 0; k < 16; ++k) {
    // k counts the pixels of a tile row by row, so k & 3 is the column; only columns 0 and 1 of
    // the second tile lie within the width of 6.
    const bool inside = (k & 3) < 2;
    EXPECT_EQ(two[64 + 2 * k] == 0xEE, !inside) << k;
    EXPECT_EQ(two[64 + 32 + 2 * k] == 0xEE, !inside) << k;
  }
  EXPECT_EQ(0, std::memcmp(two.data() + 64, narrow.data() + 16, 2));  // pixel (4, 0)
}

TEST_F(TileLayoutTest, UntilingAfterTilingGivesTheLevelBack) {
  struct Row {
    const char* name;
    const char* canonical;
    int platform, bits, width, height;
  };
  const Row rows[] = {
      {"b8g8r8a8_tile_big_wii", "b8g8r8a8", KW_GFX_PLATFORM_WII, 32, 8, 8},
      {"b5g6r5_tile_big_wii", "b5g6r5", KW_GFX_PLATFORM_WII, 16, 8, 12},
      {"l8_tile_big_wii", "l8", KW_GFX_PLATFORM_WII, 8, 16, 8},
      {"l4_tile_big_wii", "l4", KW_GFX_PLATFORM_WII, 4, 8, 8},
      {"b8g8r8a8_tile_big_ps3", "b8g8r8a8", KW_GFX_PLATFORM_PS3, 32, 8, 4},
      {"l8_tile_big_ps3", "l8", KW_GFX_PLATFORM_PS3, 8, 16, 16},
  };
  for (const Row& r : rows) {
    kwPlatformMetaImage* tiled = makeFormat(r.name, r.canonical, r.platform, r.bits);
    // Both buffers have exactly this size, without padding: 8 x 12 at 16 bits is 192 bytes. No row
    // exceeds 256 bytes, so the counted values stay distinct.
    const size_t bytes = static_cast<size_t>(r.width) * r.height * r.bits / 8;
    std::vector<uint8_t> linear = counting(bytes), tiles(bytes, 0), back(bytes, 0);
    kwImageLevel t = level(tiles, tiled, r.width, r.height);
    kwImageLevel l = level(linear, format(r.canonical), r.width, r.height);
    kwImageLevel b = level(back, format(r.canonical), r.width, r.height);
    const bool wii = r.platform == KW_GFX_PLATFORM_WII;
    ASSERT_EQ(wii ? tileWii(&t, &l) : swizzlePs3(&t, &l), 0) << r.name;
    // Without this check a pair of routines that merely copied the level would pass the round
    // trip.
    EXPECT_NE(tiles, linear) << r.name;
    ASSERT_EQ(wii ? untileWii(&b, &t) : unswizzlePs3(&b, &t), 0) << r.name;
    EXPECT_EQ(back, linear) << r.name;
  }
}

TEST_F(TileLayoutTest, WiiBlockTilingRefusesADepthOfTwo) {
  kwPlatformMetaImage* tiled = makeFormat("l8_tile_big_wii", "l8", KW_GFX_PLATFORM_WII, 8);
  // 64 bytes cover all 8 x 4 x 2 pixels, so the buffers are large enough and the refusal comes
  // from the depth. The 0x33 fill shows that nothing was written before returning.
  std::vector<uint8_t> linear = counting(64), out(64, 0x33);
  kwImageLevel dst = level(out, tiled, 8, 4, 2), src = level(linear, format("l8"), 8, 4, 2);
  EXPECT_EQ(tileWiiBlocks(&dst, &src), 1);
  EXPECT_EQ(tileWii(&dst, &src), 1);
  EXPECT_EQ(out, std::vector<uint8_t>(64, 0x33));
}

}  // namespace
}  // namespace Gfx
