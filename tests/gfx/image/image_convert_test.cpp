#include "tests/gfx/image/image_test_helpers.h"

// Image conversion: routes through the graph, the levels kept, in-place
// and new pixel memory, and the conversions refused.

namespace Gfx {
namespace {

using ImageConvertTest = ImageTest;

TEST_F(ImageConvertTest, ConvertingToTheOwnFormatDoesNothingEvenBeforeTheGraphExists) {
  kwImage2* image = makeImage("r8g8b8a8", 1, 1, {1, 2, 3, 4});
  EXPECT_EQ(image->convert(format("r8g8b8a8")), 0);
  EXPECT_EQ(format("r8g8b8a8")->_formats->getCount(), 0);
  EXPECT_EQ(image->convert(format("r5g6b5")), 0);
  EXPECT_GT(format("r8g8b8a8")->_formats->getCount(), 0);
  ASSERT_NE(kwImagePlugin::_pluginTypes, nullptr);
  EXPECT_EQ(kwImagePlugin::_pluginTypes->getCount(), 0);  // each plugin entered its table once
}

TEST_F(ImageConvertTest, RoutesGoThroughACanonicalFormatOrRgba8) {
  // Through the target's canonical: r8g8b8a8 -> r5g6b5 -> b5g6r5_quern.
  kwImage2* image = makeImage("r8g8b8a8", 1, 1, {10, 20, 30, 128});
  EXPECT_FALSE(format("r8g8b8a8")->canConvertTo(format("b5g6r5_quern")));
  ASSERT_EQ(image->convert(format("b5g6r5_quern")), 0);
  EXPECT_STREQ(nameOf(image), "b5g6r5_quern");
  EXPECT_EQ(bytesOf(image), (std::vector<uint8_t>{0xA4, 0x08, 0, 0}));  // 0x20A1 with red and blue exchanged

  // Through r8g8b8a8 (a copy) to a canonical target: r8g8b8x8 -> r4g4b4a4.
  kwImage2* x8 = makeImage("r8g8b8x8", 1, 1, {255, 0, 17, 0});
  ASSERT_EQ(x8->convert(format("r4g4b4a4")), 0);
  EXPECT_EQ(bytesOf(x8), (std::vector<uint8_t>{0x0F, 0x01}));  // the X byte became alpha 0

  // From a platform format through its canonical.
  kwImage2* quern = makeImage("a4b4g4r4_quern", 1, 1, {0x21, 0x43});
  ASSERT_EQ(quern->convert(format("r8g8b8a8")), 0);
  EXPECT_EQ(bytesOf(quern), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));

  // Gray and palette images reach r8g8b8a8 and their upload twins.
  const char* const gray[] = {"l8", "l8a8", "l4a4", "p4_r8g8b8a8", "p8_r8g8b8a8"};
  for (const char* name : gray) {
    kwImage2* a = makeImage(name, 2, 2);
    EXPECT_EQ(a->convert(format("r8g8b8a8")), 0) << name;
    kwImage2* b = makeImage(name, 2, 2);
    EXPECT_EQ(b->convert(format("r8g8b8a8_quern")), 0) << name;
    kwImage2* c = makeImage(name, 2, 2);
    EXPECT_EQ(c->makeConcrete(), 0) << name;
    EXPECT_FALSE(c->getFormat()->isCanonical()) << name;
  }
  kwImage2* twin = makeImage("l8a8_quern", 1, 1, {0xFF, 0x11});
  ASSERT_EQ(twin->convert(format("l4a4")), 0);
  EXPECT_EQ(bytesOf(twin), (std::vector<uint8_t>{0x1F}));
}

TEST_F(ImageConvertTest, UnreachableFormatsAreRefusedWithTheImageUnchanged) {
  const char* const targets[] = {"pvrtc4_quern", "p8_r8g8b8a8_quern", "pvrtc2", "dxt1", "r32_float", "l8"};
  for (const char* target : targets) {
    kwImage2* image = makeImage("r8g8b8a8", 4, 4, rgbaBytes({0x01020304}));
    EXPECT_EQ(image->convert(format(target)), 1) << target;
    EXPECT_STREQ(nameOf(image), "r8g8b8a8");
    EXPECT_EQ(bytesOf(image)[0], 4);
  }
  // A palette upload format takes only power-of-two sizes: no level fits.
  kwImage2* odd = makeImage("p8_r8g8b8a8", 3, 3);
  EXPECT_EQ(odd->convert(format("p8_r8g8b8a8_quern")), 1);
  EXPECT_STREQ(nameOf(odd), "p8_r8g8b8a8");
  EXPECT_EQ(odd->_width, 3);
  // Pixels the image does not own are not converted; neither is a null
  // target or an invalid image.
  kwImage2* borrowed = newImage();
  borrowed->allocate(1, 1, 1, 1, 1, format("r8g8b8a8"));
  uint8_t memory[4] = {1, 2, 3, 4};
  borrowed->attachData(memory, false);
  EXPECT_EQ(borrowed->convert(format("r5g6b5")), 1);
  EXPECT_EQ(borrowed->convert(nullptr), 1);
  EXPECT_EQ(newImage()->convert(format("r5g6b5")), 1);
}

TEST_F(ImageConvertTest, ShrinkingWorksInPlaceAndGrowingTakesANewBlock) {
  kwImage2* image = makeImage("r8g8b8a8", 4, 4, {}, 3);  // 84 bytes
  void* before = image->_data.getRecord()->_data.load();
  ASSERT_EQ(image->convert(format("r5g6b5")), 0);
  EXPECT_EQ(image->_data.getRecord()->_data.load(), before);
  EXPECT_EQ(image->_data.getSize(), 42u);
  EXPECT_EQ(image->_levelCount, 3);
  ASSERT_EQ(image->convert(format("r8g8b8a8")), 0);
  EXPECT_NE(image->_data.getRecord()->_data.load(), before);
  EXPECT_EQ(image->_data.getSize(), 84u);
  EXPECT_TRUE(image->_data.ownsMemory());

  // Every level and image of a cube map converts.
  std::vector<uint8_t> bytes(6 * 5 * 4);
  for (size_t i = 0; i < bytes.size(); i += 4) bytes[i] = static_cast<uint8_t>(i / 4);
  kwImage2* cube = makeImage("r8g8b8a8", 2, 2, bytes, 2, 6);
  ASSERT_EQ(cube->convert(format("r8g8b8")), 0);
  const std::vector<uint8_t> out = bytesOf(cube);
  ASSERT_EQ(out.size(), 6u * 5 * 3);
  for (size_t p = 0; p < 30; ++p) EXPECT_EQ(out[3 * p], p) << p;
}

}  // namespace
}  // namespace Gfx
