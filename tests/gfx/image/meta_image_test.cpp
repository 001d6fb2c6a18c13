/*
 * Checks the table of pixel formats: lookup by name, the properties of a format, the sizes it
 * computes, its platform variants, its OpenGL values and its list of converters. No image is
 * created; the tests ask kwMetaImage objects from the registry directly. A canonical format
 * describes a layout independent of platform, and platform formats point back to one through
 * getCanonical(). The expected numbers are fixed, so adding or reordering formats can require
 * changes here.
 */
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "tests/gfx/gfx_fixture.h"

namespace Gfx {
namespace {

class MetaImageTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    kwMetaImage::getClassMetaSafe();
  }
  // EXPECT does not stop the calling test: a missing name is reported and null is returned.
  // Callers that go on to use the pointer in a loop add their own ASSERT.
  static kwMetaImage* format(const char* name) {
    kwMetaImage* f = kwMetaImageInfo::getMetaImage(Core::kwStringRef(name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
};

TEST_F(MetaImageTest, EveryFormatIsRegisteredAndFoundByName) {
  kwMetaImageList* all = kwMetaImageInfo::getMetaImages();
  ASSERT_NE(all, nullptr);
  // Adding a format changes this count, and the 65 below as well if the format is canonical; the
  // other 46 are platform formats.
  ASSERT_EQ(all->getCount(), 111);
  int canonical = 0;
  for (int i = 0; i < all->getCount(); ++i) {
    kwMetaImage* f = all->getAt(i);
    // Also shows that names are unique: with a duplicate, the lookup would return the same object
    // for both entries and fail for one of them.
    EXPECT_EQ(kwMetaImageInfo::getMetaImage(f->getName()), f);
    ASSERT_NE(f->getCanonical(), nullptr) << f->getName().c_str();
    // The way to the canonical format is a single step; a canonical format points to itself.
    EXPECT_TRUE(f->getCanonical()->isCanonical());
    if (f->isCanonical()) {
      ++canonical;
      EXPECT_EQ(f->getCanonical(), f);
    }
    // Bound to its handle name.
    Core::kwHandleName name(Core::kwName("metaimages"), Core::kwName(f->getName().c_str()));
    EXPECT_EQ(Core::kwObjectHandleManager::getInstance()->get(name), f) << f->getName().c_str();
  }
  EXPECT_EQ(canonical, 65);
  EXPECT_EQ(kwMetaImageInfo::getMetaImage(Core::kwStringRef("")), nullptr);
  // Names are compared with their case.
  EXPECT_EQ(kwMetaImageInfo::getMetaImage(Core::kwStringRef("R8G8B8A8")), nullptr);
}

TEST_F(MetaImageTest, PropertiesOfFormats) {
  struct Row {
    const char* name;
    int bits;
    bool compressed, palette, srgb, floating;
    int blockWidth, blockHeight, paletteBytes;
  };
  // Bits per pixel leave the palette out: p8 has 8 bits, and its 256 entries of 4 bytes are the
  // 1024 in the last column. Uncompressed formats have blocks of 1 x 1.
  const Row rows[] = {{"r8g8b8a8", 32, false, false, false, false, 1, 1, 0},
                      {"r8g8b8a8_quern", 32, false, false, false, false, 1, 1, 0},
                      {"p8_r8g8b8a8", 8, false, true, false, false, 1, 1, 1024},
                      {"pvrtc2", 2, true, false, false, false, 16, 8, 0},
                      {"d24fs8", 32, false, false, false, true, 1, 1, 0},
                      {"dxt1_srgb", 4, true, false, true, false, 4, 4, 0},
                      {"r4g4b4a3x1", 16, false, false, false, false, 1, 1, 0},
                      {"l8a8_quern", 16, false, false, false, false, 1, 1, 0},
                      {"d24s8_quern", 32, false, false, false, false, 1, 1, 0}};
  for (const Row& r : rows) {
    kwMetaImage* f = format(r.name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getBitsPerPixel(), r.bits) << r.name;
    EXPECT_EQ(f->isCompressed(), r.compressed) << r.name;
    EXPECT_EQ(f->hasPalette(), r.palette) << r.name;
    EXPECT_EQ(f->isSrgb(), r.srgb) << r.name;
    EXPECT_EQ(f->isFloatingPoint(), r.floating) << r.name;
    EXPECT_EQ(f->getBlockWidth(), r.blockWidth) << r.name;
    EXPECT_EQ(f->getBlockHeight(), r.blockHeight) << r.name;
    EXPECT_EQ(f->getPaletteSize(), r.paletteBytes) << r.name;
  }
  kwMetaImage* quern = format("r8g8b8a8_quern");
  EXPECT_EQ(quern->getCanonical(), format("r8g8b8a8"));
  EXPECT_EQ(quern->getPlatform(), KW_GFX_PLATFORM_QUERN);
  EXPECT_FALSE(quern->isBigEndian());
  kwMetaImage* b5g6r5 = format("b5g6r5");
  EXPECT_EQ(b5g6r5->getRedBits(), 5);
  EXPECT_EQ(b5g6r5->getGreenBits(), 6);
  EXPECT_EQ(format("l4a4")->getAlphaBits(), 4);
  EXPECT_EQ(format("l4a4")->getLuminanceBits(), 4);
  EXPECT_EQ(format("dxt3")->getAlphaBits(), 4);
  // The bit fields over `_properties` read the flags.
  Core::kwMetaField* flag = kwMetaImage::getClassMetaSafe()->getMetaFieldByName("_hasPalette");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->_offset, kwMetaImage::getClassMetaSafe()->getMetaFieldByName("_properties")->_offset);
}

TEST_F(MetaImageTest, SizesOfMipChains) {
  // 512 + 128 + 32 + 32: the 4 x 4 level still takes a full 8 x 8 block at 4 bits per pixel.
  EXPECT_EQ(format("pvrtc4")->getImageSize(32, 32, 1, 4, 1), 704);
  // Rows of this platform format are padded: 3 pixels are 9 bytes, rounded up to 12, times 2 rows.
  // The canonical format below packs them into 18.
  EXPECT_EQ(format("r8g8b8_quern")->getImageSize(3, 2, 1, 1, 1), 24);
  EXPECT_EQ(format("r8g8b8_quern")->getPitch(3), 12);
  EXPECT_EQ(format("r8g8b8")->getImageSize(3, 2, 1, 1, 1), 18);
  // Level sizes are halved rounding up, 5, 3, 2 and not 5, 2, 1: 100 + 36 + 16 = 152. The offset
  // of level 2 below is therefore 100 + 36 = 136.
  EXPECT_EQ(format("r8g8b8a8")->getImageSize(5, 5, 1, 3, 1), 152);
  kwMetaImage* rgba = format("r8g8b8a8");
  EXPECT_EQ(rgba->getImageOffset(7, 3, 1, 3, 2, 0, 0), 0);
  // Images lie one after the other, each with its whole mip chain, so the second starts where a
  // one-image chain ends.
  EXPECT_EQ(rgba->getImageOffset(7, 3, 1, 3, 2, 0, 1), rgba->getImageSize(7, 3, 1, 3, 1));
  EXPECT_EQ(rgba->getImageOffset(5, 5, 1, 3, 1, 2, 0), 136);
  // A palette format's data is its palette and its indices.
  EXPECT_EQ(format("p4_r8g8b8a8_quern")->getPaletteSize(), 64);
  // Only the indices are counted: 64 pixels of half a byte. The 64-byte palette has to be added
  // separately.
  EXPECT_EQ(format("p4_r8g8b8a8_quern")->getImageSize(8, 8, 1, 1, 1), 32);
}

TEST_F(MetaImageTest, SizeSupport) {
  struct Row {
    const char* name;
    int w, h;
    bool blocks;
    int result;
  };
  // A result of 1 means supported, unlike the converter calls, where 0 is success. The rows for
  // pvrtc4 cover a size that is not square, one too small, one too large and one that is no power
  // of two. With `blocks` set the size must also fill whole blocks, which turns 4 x 4 down for
  // pvrtc4_quern although it passes otherwise.
  const Row rows[] = {{"pvrtc4", 16, 8, false, 0},   {"pvrtc4", 4, 4, false, 0},    {"pvrtc4", 8192, 8192, false, 0},
                      {"pvrtc4", 32, 32, true, 1},   {"pvrtc4", 24, 24, false, 0},  {"pvrtc4_quern", 4, 4, false, 1},
                      {"pvrtc4_quern", 4, 4, true, 0}, {"pvrtc4_quern", 16, 8, false, 0},
                      {"p8_r8g8b8a8_quern", 6, 8, false, 0}, {"p8_r8g8b8a8_quern", 8, 16, false, 1},
                      {"r8g8b8a8", 3, 5, true, 1},   {"etc1", 8, 8, false, 0},      {"etc1", 2048, 2048, false, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(format(r.name)->isSizeSupported(r.w, r.h, 1, r.blocks), r.result) << r.name << " " << r.w << "x" << r.h;
  }
}

TEST_F(MetaImageTest, PlatformVariants) {
  EXPECT_EQ(format("r16g16")->getBestPlatformFormat(KW_GFX_PLATFORM_QUERN, 16, 16), nullptr);
  // A variant need not keep the layout: the unused fourth byte is dropped here, and l4a4 below is
  // widened to l8a8.
  EXPECT_EQ(format("r8g8b8x8")->getBestPlatformFormat(KW_GFX_PLATFORM_QUERN, 16, 16), format("r8g8b8_quern"));
  EXPECT_EQ(format("b8g8r8x8")->getPlatformMetaImage(KW_GFX_PLATFORM_QUERN), format("r8g8b8_quern"));
  EXPECT_EQ(format("l4a4")->getPlatformMetaImage(KW_GFX_PLATFORM_QUERN), format("l8a8_quern"));
  // The first pair wins.
  EXPECT_EQ(format("r5g6b5")->getPlatformMetaImage(KW_GFX_PLATFORM_QUERN), format("b5g6r5_quern"));
  EXPECT_EQ(format("r5g5b5a1")->getPlatformMetaImage(KW_GFX_PLATFORM_QUERN), format("a1b5g5r5_quern"));
  EXPECT_EQ(format("a8")->getPlatformMetaImage(KW_GFX_PLATFORM_DX), format("a8_dx"));
  EXPECT_EQ(format("r8g8b8a8")->getBestPlatformFormat(KW_GFX_PLATFORM_XENON, 16, 16), nullptr);
  EXPECT_EQ(format("r8g8b8a8")->getTileMetaImage(KW_GFX_PLATFORM_QUERN), nullptr);
  kwMetaImage* platform = format("b5g6r5_dx");
  // A platform format answers with itself, even when asked for a different platform.
  EXPECT_EQ(platform->getBestPlatformFormat(KW_GFX_PLATFORM_WII, 3, 3), platform);
  EXPECT_EQ(platform->getCanonical(), format("r5g6b5"));
}

TEST_F(MetaImageTest, OpenGlFormats) {
  // An uncompressed upload value holds the GL format in the upper 16 bits and the pixel type in
  // the lower 16. Formats without an upload value give 0.
  EXPECT_EQ(format("pvrtc4_quern")->getOglFormat(), 0x8C00u);
  EXPECT_EQ(format("b8g8r8a8_dx")->getOglFormat(), 0u);
  EXPECT_EQ(format("r8g8b8a8")->getOglFormat(), 0u);
  EXPECT_EQ(format("l8_quern")->getOglRenderbufferFormat(), (unsigned{GL_LUMINANCE} << 16) | GL_UNSIGNED_BYTE);
  EXPECT_EQ(format("r8g8b8a8_quern")->getOglRenderbufferFormat(), 0x8058u);
  EXPECT_EQ(format("d24s8_quern")->getOglRenderbufferFormat(), unsigned{GL_DEPTH24_STENCIL8_OES});
  // A 16-bit depth texture uploads as depth.
  EXPECT_EQ(format("d16_quern")->getOglFormat(), (unsigned{GL_DEPTH_COMPONENT} << 16) | GL_UNSIGNED_SHORT);
  EXPECT_EQ(format("d16_quern")->getOglRenderbufferFormat(), unsigned{GL_DEPTH_COMPONENT16});
  // The first row of an upload value wins.
  struct Row {
    unsigned value;
    const char* name;
  };
  const Row rows[] = {{(unsigned{GL_RGBA} << 16) | GL_UNSIGNED_SHORT_4_4_4_4, "a4b4g4r4_quern"},
                      {(unsigned{GL_RGBA} << 16) | GL_UNSIGNED_SHORT_5_5_5_1, "a1b5g5r5_quern"},
                      {(unsigned{GL_RGB} << 16) | GL_UNSIGNED_SHORT_5_6_5, "b5g6r5_quern"},
                      {(unsigned{GL_RGBA} << 16) | GL_UNSIGNED_BYTE, "r8g8b8a8_quern"}};
  // The lookup goes from the value back to a format. Several formats can share one value, so their
  // order in the table decides the answer.
  for (const Row& r : rows) EXPECT_EQ(kwMetaImage::getMetaImageFromOglFormat(r.value), format(r.name)) << r.name;
  EXPECT_EQ(kwMetaImage::getMetaImageFromOglFormat(12345u), nullptr);
}

// Serves as a non-null function address for the lists; nothing here calls it.
int noConversion(kwImageLevel*, const kwImageLevel*) { return 0; }

TEST_F(MetaImageTest, ConversionListsTakeThePairOnce) {
  kwMetaImage* from = format("r8g8b8a8");
  kwMetaImage* to = format("r5g6b5");
  kwImage2ConvertFunction f{&noConversion, 1};
  EXPECT_EQ(from->addConvertFunction(to, f), 0);
  // The refused second call must not replace the first entry: it passes flags 0, and the lookup
  // below still gives 1.
  EXPECT_EQ(from->addConvertFunction(to, kwImage2ConvertFunction{&noConversion, 0}), 1);
  EXPECT_EQ(from->addConvertFunction(nullptr, f), 1);
  // An entry without a function is refused just like a null target.
  EXPECT_EQ(from->addConvertFunction(to, kwImage2ConvertFunction{}), 1);
  EXPECT_TRUE(from->canConvertTo(to));
  EXPECT_FALSE(from->canConvertTo(format("l8")));
  kwImage2ConvertFunction out{};
  EXPECT_EQ(from->getConvertFunction(to, &out), 0);
  EXPECT_EQ(out.flags, 1);
  EXPECT_EQ(from->getConvertFunction(format("l8"), &out), 1);
  // Two platform formats never convert directly.
  EXPECT_FALSE(format("r8g8b8a8_quern")->canConvertTo(format("b5g6r5_quern")));
}

}  // namespace
}  // namespace Gfx
