/*
 * Checks conversions between pixel layouts on images whose expected bytes are written out or
 * computed by a plain reference formula. Registered formats mostly go through converted(), which
 * converts an image in place by format name. Formats built by makeFormat() are not in the
 * registry, so their tests take kwImageLevel views with levelOf() and call kwImagePlugin::convert
 * or copyConvert directly, destination first. These calls return 0 for success and 1 for refusal.
 * The fixture keeps the formats it made and ImageTest the images; both are released in TearDown.
 */
#include "gfx/image/pixel_convert.h"

#include "gfx/image/pixel_traits.h"
#include "gfx/image/tile_layouts.h"
#include "tests/gfx/image/image_test_helpers.h"

// The pixel converters: the channel rule, lossless round trips, the values
// of the special layouts, row skips, palettes, byte order and the tiled
// paths (on platform formats made here: none of them is registered).

namespace Gfx {
namespace {

using namespace ImageTraits;

class PixelConvertTest : public ImageTest {
 protected:
  void TearDown() override {
    for (kwPlatformMetaImage* f : _formats) Core::kwObjectRelease(f);
    ImageTest::TearDown();
  }
  // A platform format that the registry does not hold.
  kwPlatformMetaImage* makeFormat(const char* name, const char* canonical, int platform, int bits, bool tiled) {
    auto* f = static_cast<kwPlatformMetaImage*>(kwPlatformMetaImage::getClassMetaSafe()->createInstance(nullptr));
    f->_name.assign(name);
    f->_canonical = format(canonical);
    f->_platform = platform;
    f->_bitsPerPixel = static_cast<uint8_t>(bits);
    // `_properties` carries the tile flag and nothing about byte order: the PS3 format made with
    // tiled = false has 0 here and still reports itself as big-endian.
    f->_properties = tiled ? kwMetaImageTile : 0;
    _formats.push_back(f);
    return f;
  }
  // An image in a format outside the registry, filled with bytes.
  kwImage2* makeImageIn(kwMetaImage* f, int width, int height, const std::vector<uint8_t>& bytes = {}) {
    kwImage2* image = newImage();
    const int size = image->allocate(width, height, 1, 1, 1, f);
    EXPECT_GT(size, 0);
    EXPECT_EQ(image->allocateData(size), 0);
    if (!bytes.empty()) {
      kwImageLevel level;
      image->lock(&level, nullptr, true);
      // Copies without a limit, unlike makeImage, so `bytes` must not be longer than the image's
      // data.
      std::memcpy(level.data, bytes.data(), bytes.size());
      image->unlock();
    }
    return image;
  }
  // The view borrows the image's memory. It is good only while the image keeps that memory, so an
  // image must not be converted in place while a view of it is in use.
  static kwImageLevel levelOf(kwImage2* image) {
    kwImageLevel level;
    image->lock(&level, nullptr, true);
    image->unlock();  // the memory stays where it is
    return level;
  }
  // Converts one image and gives the bytes of the result.
  std::vector<uint8_t> converted(const char* from, const char* to, const std::vector<uint8_t>& bytes, int width = 1,
                                 int height = 1) {
    kwImage2* image = makeImage(from, width, height, bytes);
    EXPECT_EQ(image->convert(format(to)), 0) << from << " -> " << to;
    // The image itself changes format, so its name is checked before its bytes are taken as the
    // result.
    EXPECT_STREQ(nameOf(image), to);
    return bytesOf(image);
  }

  std::vector<kwPlatformMetaImage*> _formats;
};

TEST_F(PixelConvertTest, TheChannelRuleIsTheNearestIntegerForEveryWidthPair) {
  for (int from = 1; from <= 8; ++from) {
    for (int to = 1; to <= 8; ++to) {
      const uint32_t ms = (1u << from) - 1, md = (1u << to) - 1;
      EXPECT_TRUE(rescaleFormsAgree(from, to)) << from << " -> " << to;
      for (uint32_t v = 0; v <= ms; ++v) {
        // This is v * md / ms rounded to the nearest integer without floating point. For 8 to 5
        // bits, v = 4 gives (248 + 255) / 510 = 0 and v = 5 gives (310 + 255) / 510 = 1. A tie
        // cannot occur, because ms is odd.
        const uint32_t expected = (2 * v * md + ms) / (2 * ms);
        ASSERT_EQ(rescaleChannel(v, from, to), expected) << from << " -> " << to << " v " << v;
        // With rescaleNearest proven here, the tests below can use it to compute their expected
        // values.
        ASSERT_EQ(rescaleNearest(v, from, to), expected);
      }
    }
  }
  EXPECT_EQ(rescaleChannel(255, 8, 5), 31u);
  EXPECT_EQ(rescaleChannel(4, 8, 5), 0u);
  EXPECT_EQ(rescaleChannel(5, 8, 5), 1u);
  EXPECT_EQ(rescaleChannel(127, 8, 1), 0u);
  EXPECT_EQ(rescaleChannel(128, 8, 1), 1u);
}

TEST_F(PixelConvertTest, Rgba8To565GivesTheChannelRuleOnEveryValueAndTail) {
  // 269 pixels: whole blocks of 16 and of 8, then a tail of 5; every byte
  // value in each channel.
  const int width = 269;
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> expected;
  for (int i = 0; i < width; ++i) {
    // 7 has no factor in common with 256, so green also takes each byte value once within the
    // first 256 pixels.
    const uint32_t r = i % 256, g = (i * 7 + 3) % 256, b = 255 - i % 256;
    rgba.insert(rgba.end(), {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 9});
    // Red sits in the low five bits, green in the middle six and blue in the top five; the word is
    // stored low byte first.
    const uint32_t v = rescaleNearest(r, 8, 5) | (rescaleNearest(g, 8, 6) << 5) | (rescaleNearest(b, 8, 5) << 11);
    expected.insert(expected.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  }
  EXPECT_EQ(converted("r8g8b8a8", "r5g6b5", rgba, width), expected);
}

TEST_F(PixelConvertTest, Rgba8To565LeavesAlphaOut) {
  // The same colours under every alpha value (the fast paths read the
  // alpha byte beside blue and must drop it), in blocks and a tail.
  const int width = 256 + 13;
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> expected;
  for (int i = 0; i < width; ++i) {
    // The odd multipliers make each channel, alpha included, run through all 256 values in a
    // different order, so a leaked alpha bit would not be hidden by a matching colour.
    const uint32_t r = (i * 5 + 1) % 256, g = 255 - i % 256, b = (i * 3) % 256, a = (i * 37 + 11) % 256;
    rgba.insert(rgba.end(),
                {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)});
    const uint32_t v = rescaleNearest(r, 8, 5) | (rescaleNearest(g, 8, 6) << 5) | (rescaleNearest(b, 8, 5) << 11);
    expected.insert(expected.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  }
  EXPECT_EQ(converted("r8g8b8a8", "r5g6b5", rgba, width), expected);
}

TEST_F(PixelConvertTest, SixteenBitLayoutsSurviveTheWayThroughRgba8) {
  // Every value of each layout, as a 256 x 256 image.
  const char* const layouts[] = {"r5g6b5", "r5g5b5a1", "r4g4b4a4", "a1b5g5r5_quern", "b5g6r5_quern", "a4b4g4r4_quern",
                                 "b5g5r5a1", "b5g6r5"};
  std::vector<uint8_t> all(65536 * 2);
  for (uint32_t v = 0; v < 65536; ++v) {
    // Pixel number v holds the value v, low byte first, so the position of a mismatch names the
    // value that failed.
    all[2 * v] = static_cast<uint8_t>(v);
    all[2 * v + 1] = static_cast<uint8_t>(v >> 8);
  }
  for (const char* name : layouts) {
    kwImage2* image = makeImage(name, 256, 256, all);
    ASSERT_EQ(image->convert(format("r8g8b8a8")), 0) << name;
    // The way back is exact because 8 bits hold more steps than any channel here: a 5-bit 1
    // becomes 8, and 8 * 31 / 255 = 0.97 rounds to 1 again.
    ASSERT_EQ(image->convert(format(name)), 0) << name;
    std::vector<uint8_t> back = bytesOf(image);
    // Layouts with a 1-bit alpha keep it; every other bit comes back.
    EXPECT_EQ(back, all) << name;
  }
}

TEST_F(PixelConvertTest, TheSpecialLayoutsGiveTheirValues) {
  // Red 10 becomes 1, green 20 becomes 5 and blue 30 becomes 4: 1 + (5 << 5) + (4 << 11) = 0x20A1.
  // Going back, these give 8, 20 and 33, so the loss is that of the narrow channels.
  EXPECT_EQ(converted("r8g8b8a8", "r5g6b5", {10, 20, 30, 128}), (std::vector<uint8_t>{0xA1, 0x20}));
  EXPECT_EQ(converted("r5g6b5", "r8g8b8a8", {0xA1, 0x20}), (std::vector<uint8_t>{8, 20, 33, 255}));
  EXPECT_EQ(converted("r8g8", "r8g8b8a8", {12, 34}), (std::vector<uint8_t>{12, 34, 255, 255}));
  // The unused byte of r8g8b8x8 has no fixed value: it is 0 when coming from r8g8 and 255 when
  // coming from r5g6b5.
  EXPECT_EQ(converted("r8g8", "r8g8b8x8", {12, 34}), (std::vector<uint8_t>{12, 34, 255, 0}));
  EXPECT_EQ(converted("r8g8b8x8", "r8g8b8a8", {1, 2, 3, 0}), (std::vector<uint8_t>{1, 2, 3, 0}));  // a copy
  // Here the source's unused byte is ignored and alpha becomes opaque, while the plain copy above
  // carries its 0 over into alpha.
  EXPECT_EQ(converted("b8g8r8x8", "r8g8b8a8", {1, 2, 3, 0}), (std::vector<uint8_t>{3, 2, 1, 255}));
  EXPECT_EQ(converted("r5g6b5", "r8g8b8x8", {0xFF, 0xFF}), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(converted("r8g8b8a8", "r5g5b5a1", {0, 0, 0, 127}), (std::vector<uint8_t>{0, 0}));
  // One bit of alpha switches on at 128 and lands in bit 15, the top bit of the second byte.
  EXPECT_EQ(converted("r8g8b8a8", "r5g5b5a1", {0, 0, 0, 128}), (std::vector<uint8_t>{0, 0x80}));
  EXPECT_EQ(converted("r8g8b8a8", "r8g8b8", {1, 2, 3, 4}), (std::vector<uint8_t>{1, 2, 3}));
  // The bytes are copied as they are; no gamma curve is applied.
  EXPECT_EQ(converted("r8g8b8a8", "r8g8b8a8_srgb", {1, 2, 3, 4}), (std::vector<uint8_t>{1, 2, 3, 4}));

  // Dual mode.
  struct Dual {
    uint32_t rgba, value, back;
  };
  // In the first row bit 15 is set and red has five bits, 255 becoming 0x1F. In the other two bit
  // 15 is clear and red has four, 0x0F.
  const Dual duals[] = {{0xFF0000FFu, 0x801F, 0xFF0000FFu}, {0xC80000FFu, 0x400F, 0x490000FFu},
                        {0x640000FFu, 0x600F, 0x6D0000FFu}};
  for (const Dual& d : duals) {
    const std::vector<uint8_t> packed = converted("r8g8b8a8", "r4g4b4a3x1", rgbaBytes({d.rgba}));
    EXPECT_EQ(packed, (std::vector<uint8_t>{static_cast<uint8_t>(d.value), static_cast<uint8_t>(d.value >> 8)}));
    EXPECT_EQ(converted("r4g4b4a3x1", "r8g8b8a8", packed), rgbaBytes({d.back}));
  }
  // The exchange between the two dual-mode layouts.
  kwPlatformMetaImage* swapped = makeFormat("b4g4r4a3x1_test", "r4g4b4a3x1", KW_GFX_PLATFORM_DX, 16, false);
  // Red moves to the other end of the colour bits and the mode decides how far. With bit 15 set,
  // the five bits 0x1F go up by 10, giving 0x7C00 under the kept 0x8000. With it clear, the four
  // bits 0xF go up by 8 and the top nibble 4 stays.
  for (const auto& [in, out] : {std::pair<uint16_t, uint16_t>{0x801F, 0xFC00}, {0x400F, 0x4F00}}) {
    kwImage2* a = makeImage("r4g4b4a3x1", 1, 1, {static_cast<uint8_t>(in), static_cast<uint8_t>(in >> 8)});
    kwImage2* b = makeImageIn(swapped, 1, 1);
    kwImageLevel dst = levelOf(b), src = levelOf(a);
    ASSERT_EQ((kwImagePlugin::convert<B4G4R4A3X1, R4G4B4A3X1>(&dst, &src)), 0);
    EXPECT_EQ(bytesOf(b), (std::vector<uint8_t>{static_cast<uint8_t>(out), static_cast<uint8_t>(out >> 8)}));
  }

  // The 16-bit-channel converters.
  auto words = [](std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return out;
  };
  // One 8-bit step is 257 steps of 16 bits, so 129 is just over half a step and rounds to 1, while
  // 128 rounds to 0.
  EXPECT_EQ(converted("r16g16", "r8g8b8a8", words({65535, 32768, 129, 128}), 2),
            (std::vector<uint8_t>{255, 128, 0, 255, 1, 0, 0, 255}));
  EXPECT_EQ(converted("r16g16_signed", "r8g8b8a8", words({32767, -32768}), 1), (std::vector<uint8_t>{254, 0, 0, 255}));
  // The expected words follow v * 257 - 32767: 127 gives -128 and 128 gives 129. For 255 that
  // would be 32768, one more than a signed word holds, and the result stays at 32767.
  EXPECT_EQ(converted("r8g8b8a8", "r16g16_signed", {0, 127, 0, 0, 128, 255, 0, 0}, 2),
            words({-32767, -128, 129, 32767}));
  EXPECT_EQ(converted("r8g8b8a8", "r16g16", {1, 2, 3, 4}), words({257, 514}));
  // Widening multiplies by 257, so that 255 reaches exactly 65535.
  EXPECT_EQ(converted("r8g8b8a8", "r16g16b16a16", {1, 2, 3, 255}), words({257, 514, 771, 65535}));
  EXPECT_EQ(converted("r16g16b16a16", "r16g16b16", words({1, 2, 3, 4})), words({1, 2, 3}));
  // An alpha channel the source lacks is filled with the largest value.
  EXPECT_EQ(converted("r16g16b16", "r16g16b16a16", words({1, 2, 3})), words({1, 2, 3, 65535}));
  EXPECT_EQ(converted("r16g16b16a16", "r8g8b8a8", words({65535, 32768, 128, 0})), (std::vector<uint8_t>{255, 128, 0, 0}));
}

TEST_F(PixelConvertTest, GrayAndPaletteFormatsExpandIntoRgba8) {
  EXPECT_EQ(converted("l8", "r8g8b8a8", {9, 200}, 2), (std::vector<uint8_t>{9, 9, 9, 255, 200, 200, 200, 255}));
  EXPECT_EQ(converted("l8a8", "r8g8b8a8", {9, 70}), (std::vector<uint8_t>{9, 9, 9, 70}));
  // Luminance is the low nibble and alpha the high one: 0xF becomes 255, and 3 becomes 3 * 17 =
  // 51.
  EXPECT_EQ(converted("l4a4", "r8g8b8a8", {0x3F}), (std::vector<uint8_t>{255, 255, 255, 51}));
  EXPECT_EQ(converted("l8a8", "l4a4", {0xFF, 0x11}), (std::vector<uint8_t>{0x1F}));
  EXPECT_EQ(converted("l4a4", "l8a8", {0x1F}), (std::vector<uint8_t>{0xFF, 0x11}));
  // No way back into the gray and palette formats.
  kwImage2* rgba = makeImage("r8g8b8a8", 1, 1);
  // The refusal shows as a return value of 1, because no converter is listed for the pair.
  EXPECT_EQ(rgba->convert(format("l8")), 1);
  EXPECT_EQ(rgba->convert(format("p8_r8g8b8a8")), 1);

  // 4-bit: the first pixel in the low nibble; odd widths end on a half byte.
  std::vector<uint8_t> p4(64 + 4, 0);
  // The 16 entries of 4 bytes take the first 64 bytes. Each row of three half-byte indices then
  // takes two whole bytes.
  for (int i = 0; i < 16; ++i) p4[4 * i] = static_cast<uint8_t>(16 * i);  // entry i: red 16 i
  p4[64] = 0x21;  // row 0: 1, 2, 3
  p4[65] = 0x03;
  p4[66] = 0xF4;  // row 1: 4, 15 (the high nibble), 0
  p4[67] = 0x00;
  const std::vector<uint8_t> out = converted("p4_r8g8b8a8", "r8g8b8a8", p4, 3, 2);
  // Each red is 16 times its index, so the list reads as indices 1, 2, 3 and then 4, 15, 0.
  const uint8_t reds[] = {16, 32, 48, 64, 240, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[4 * i], reds[i]) << i;

  std::vector<uint8_t> p8(1024 + 2, 0);
  p8[4 * 200 + 1] = 77;  // entry 200: green 77
  // Alpha comes from the palette entry and is not set to 255. The second pixel keeps index 0,
  // whose entry is all zero.
  p8[4 * 200 + 3] = 9;
  p8[1024] = 200;
  EXPECT_EQ(converted("p8_r8g8b8a8", "r8g8b8a8", p8, 2), (std::vector<uint8_t>{0, 77, 0, 9, 0, 0, 0, 0}));
}

TEST_F(PixelConvertTest, RowSkipsOnOneSideLeaveTheSkippedBytes) {
  // 3 x 2 of 24-bit pixels: the running platform's rows are 12 bytes.
  kwImage2* packed = makeImage("r8g8b8a8", 3, 2, rgbaBytes({0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10,
                                                            0x11121314, 0x15161718}));
  kwImage2* padded = makeImage("r8g8b8_quern", 3, 2, std::vector<uint8_t>(24, 0xEE));
  kwImageLevel dst = levelOf(padded), src = levelOf(packed);
  ASSERT_EQ((kwImagePlugin::convert<R8G8B8, R8G8B8A8>(&dst, &src)), 0);
  const std::vector<uint8_t> rows = bytesOf(padded);
  // 0x01020304 is red 4, green 3, blue 2, and its alpha 1 is dropped. Three pixels fill 9 of the
  // 12 bytes, and the 0xEE filler shows that the last three are stepped over, not written.
  EXPECT_EQ(rows, (std::vector<uint8_t>{4, 3, 2, 8, 7, 6, 12, 11, 10, 0xEE, 0xEE, 0xEE,  //
                                        16, 15, 14, 20, 19, 18, 24, 23, 22, 0xEE, 0xEE, 0xEE}));
  // And back, from the padded rows into packed ones.
  kwImage2* again = makeImage("r8g8b8a8", 3, 2);
  kwImageLevel to = levelOf(again), from = levelOf(padded);
  ASSERT_EQ((kwImagePlugin::convert<R8G8B8A8, R8G8B8>(&to, &from)), 0);
  // The 24-bit pixels carry no alpha, so it comes back as 0xFF and not as the original values.
  EXPECT_EQ(bytesOf(again), rgbaBytes({0xFF020304, 0xFF060708, 0xFF0A0B0C, 0xFF0E0F10, 0xFF121314, 0xFF161718}));
}

TEST_F(PixelConvertTest, CopyConvertCopiesThePaletteAtPositionZeroOnly) {
  std::vector<uint8_t> bytes(1024 + 4 + 1);
  // Byte 0 becomes 1, so a palette copied by mistake would show against the zero-filled target.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  kwImage2* source = makeImage("p8_r8g8b8a8", 2, 2, bytes, 2);
  kwImage2* target = makeImage("p8_r8g8b8a8_quern", 2, 2, {}, 2);
  kwImageLevel dst = levelOf(target), src = levelOf(source);
  // Only `index` changes, which sends the copy to the 1 x 1 level behind the 1024 palette bytes
  // and the 4 bytes of the 2 x 2 level.
  dst.index = src.index = 1;
  ASSERT_EQ(copyConvert(&dst, &src), 0);
  std::vector<uint8_t> out = bytesOf(target);
  EXPECT_EQ(out[0], 0);                 // no palette at position 1
  EXPECT_EQ(out[1024 + 4], bytes[1024 + 4]);  // the 1 x 1 level
  dst.index = src.index = 0;
  ASSERT_EQ(copyConvert(&dst, &src), 0);
  out = bytesOf(target);
  // The last byte already arrived with the first call, so after this one the whole memory matches.
  EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin()));
}

TEST_F(PixelConvertTest, BigEndianFormatsAreSwappedAroundTheWalk) {
  kwPlatformMetaImage* big = makeFormat("b8g8r8a8_big_ps3", "b8g8r8a8", KW_GFX_PLATFORM_PS3, 32, false);
  ASSERT_TRUE(big->isBigEndian());
  kwImage2* source = makeImage("r8g8b8a8", 4, 1, rgbaBytes({0x44332211, 0x88776655, 0xCCBBAA99, 0x00FFEEDD}));
  const std::vector<uint8_t> before = bytesOf(source);
  kwImage2* target = makeImageIn(big, 4, 1);
  kwImageLevel dst = levelOf(target), src = levelOf(source);
  ASSERT_EQ((kwImagePlugin::convert<B8G8R8A8, R8G8B8A8>(&dst, &src)), 0);
  // B G R A, then each 32-bit word byte-reversed: A R G B.
  std::vector<uint8_t> out = bytesOf(target);
  // Keeps the comparison to the four pixels, 16 bytes.
  out.resize(16);
  // The first pixel has red 0x11, green 0x22, blue 0x33 and alpha 0x44. Written as B G R A it is
  // 33 22 11 44, and reversed 44 11 22 33.
  EXPECT_EQ(out, (std::vector<uint8_t>{0x44, 0x11, 0x22, 0x33, 0x88, 0x55, 0x66, 0x77, 0xCC, 0x99, 0xAA, 0xBB, 0x00,
                                       0xDD, 0xEE, 0xFF}));
  EXPECT_EQ(bytesOf(source), before);
  // copyConvert between a little- and a big-endian twin swaps as well.
  kwImage2* twin = makeImage("b8g8r8a8", 4, 1);
  kwImageLevel t = levelOf(twin), b = levelOf(target);
  // Both sides have the same channel order, so undoing the byte reversal is all that the copy has
  // to do.
  ASSERT_EQ(copyConvert(&t, &b), 0);
  EXPECT_EQ(bytesOf(twin), rgbaBytes({0x44112233, 0x88556677, 0xCC99AABB, 0x00DDEEFF}));
  // 24-bit levels are never swapped.
  kwImage2* rgb = makeImage("r8g8b8", 2, 1, {1, 2, 3, 4, 5, 6});
  kwImageLevel r = levelOf(rgb);
  swapLevelBytes(&r);
  EXPECT_EQ(bytesOf(rgb), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(PixelConvertTest, TiledFormatsConvertThroughTheirTileRoutines) {
  // PS3: byte-reversed words in Morton order; the source comes back as it was.
  kwPlatformMetaImage* swizzled = makeFormat("b8g8r8a8_tile_big_ps3", "b8g8r8a8", KW_GFX_PLATFORM_PS3, 32, true);
  std::vector<uint32_t> pixels(16);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 16; ++i) {
    // Red is i, green 2i, blue 3i and alpha i + 1, so pixel 5 is 0x060F0A05. No channel overflows
    // into the next, and no two pixels are alike, so a misplaced one is noticed.
    pixels[i] = 0x01000000u * (i + 1) + 0x00030201u * i;
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(pixels[i] >> (8 * k)));
  }
  kwImage2* source = makeImage("r8g8b8a8", 4, 4, bytes);
  kwImage2* tiled = makeImageIn(swizzled, 4, 4);
  kwImageLevel dst = levelOf(tiled), src = levelOf(source);
  ASSERT_EQ((kwImagePlugin::convert<B8G8R8A8, R8G8B8A8>(&dst, &src)), 0);
  // Preparing the tiled result must not leave the source swapped or reordered.
  EXPECT_EQ(bytesOf(source), bytes);
  const std::vector<uint8_t> out = bytesOf(tiled);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint32_t p = pixels[4 * y + x];
      // Gives the place of pixel (x, y) in the tiled memory, counted in pixels and hence
      // multiplied by 4 for bytes below.
      const uint32_t m = ps3SwizzleIndex(x, y, 0, 4, 4, 1);
      // B G R A byte-reversed: A R G B.
      const uint8_t expected[4] = {static_cast<uint8_t>(p >> 24), static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                   static_cast<uint8_t>(p >> 16)};
      EXPECT_EQ(0, std::memcmp(out.data() + 4 * m, expected, 4)) << x << "," << y;
    }
  }
  // And back through the untile path.
  kwImage2* linear = makeImage("r8g8b8a8", 4, 4);
  kwImageLevel l = levelOf(linear), t = levelOf(tiled);
  ASSERT_EQ((kwImagePlugin::convert<R8G8B8A8, B8G8R8A8>(&l, &t)), 0);
  EXPECT_EQ(bytesOf(linear), bytes);

  // Wii 16-bit tiles, both ways, through copyConvert and the template.
  kwPlatformMetaImage* wii = makeFormat("b5g6r5_tile_big_wii", "b5g6r5", KW_GFX_PLATFORM_WII, 16, true);
  std::vector<uint8_t> rgb565(8 * 8 * 2);
  // The 128 bytes all differ, since 13 is odd, so a swapped or moved byte cannot go unseen.
  for (size_t i = 0; i < rgb565.size(); ++i) rgb565[i] = static_cast<uint8_t>(i * 13 + 5);
  kwImage2* plain = makeImage("r5g6b5", 8, 8, rgb565);
  kwImage2* tiles = makeImageIn(wii, 8, 8);
  kwImageLevel a = levelOf(tiles), b = levelOf(plain);
  ASSERT_EQ((kwImagePlugin::convert<B5G6R5, R5G6B5>(&a, &b)), 0);
  EXPECT_EQ(bytesOf(plain), rgb565);
  kwImage2* back = makeImage("r5g6b5", 8, 8);
  kwImageLevel c = levelOf(back), d = levelOf(tiles);
  ASSERT_EQ((kwImagePlugin::convert<R5G6B5, B5G6R5>(&c, &d)), 0);
  // Checks that the second conversion undoes the first; the order of the pixels inside the tiles
  // is not compared.
  EXPECT_EQ(bytesOf(back), rgb565);
}

TEST_F(PixelConvertTest, ATiledFormatWithoutARoutineIsRefusedUnchanged) {
  kwPlatformMetaImage* xenon = makeFormat("b8g8r8a8_tile_big_xenon", "b8g8r8a8", KW_GFX_PLATFORM_XENON, 32, true);
  kwImage2* source = makeImage("r8g8b8a8", 2, 2, rgbaBytes({1, 2, 3, 4}));
  // The filler byte makes a partial write visible: a refusal has to come before the target is
  // touched.
  kwImage2* target = makeImageIn(xenon, 2, 2, std::vector<uint8_t>(16, 0x5A));
  const std::vector<uint8_t> before = bytesOf(target);
  kwImageLevel dst = levelOf(target), src = levelOf(source);
  EXPECT_EQ((kwImagePlugin::convert<B8G8R8A8, R8G8B8A8>(&dst, &src)), 1);
  EXPECT_EQ(copyConvert(&dst, &src), 1);
  EXPECT_EQ(bytesOf(target), before);
  // The source must be intact as well, so a refused call may not leave it half prepared.
  EXPECT_EQ(bytesOf(source), rgbaBytes({1, 2, 3, 4}));
  // Untiling from it is refused too.
  EXPECT_EQ((kwImagePlugin::convert<R8G8B8A8, B8G8R8A8>(&src, &dst)), 1);
  EXPECT_EQ(bytesOf(source), rgbaBytes({1, 2, 3, 4}));
  // A layout whose size the format does not have is refused.
  EXPECT_EQ((kwImagePlugin::convert<R5G6B5, R8G8B8A8>(&src, &src)), 1);
  EXPECT_EQ(convertUnsupported(&dst, &src), 1);
}

}  // namespace
}  // namespace Gfx
