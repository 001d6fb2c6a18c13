/*
 * Runs small PNGs through the engine's loader and saver and compares the results with libpng's
 * answer, with the rows the file was made from, or with literal bytes. Reading tests check the
 * format name first and the pixels after, since rgbaTopFirst converts the image in place. Writing
 * tests save to a "ram:/" path and inspect that file with libpng, so that the loader is not the
 * only judge of the saver. Success is 1 for readImage, writeImage and setTextureSource, but 0 for
 * convert, makeConcrete and the directory steps load, write and writeForPlatform.
 */
#include "core/io/objects/object_directory.h"
#include "gfx/device/gl/gl_recording.h"
#include "gfx/device/visual_context.h"
#include "tests/gfx/image/png_fixtures.h"

// The PNG reader and writer, on files libpng writes here: every colour
// type and depth against libpng's simplified API, sBIT, tRNS, palettes,
// interlacing, row order, the writer's colour types, the object-file read
// and write steps, and damaged files.

namespace Gfx {
namespace {

// The expected RGBA rows of a 16-bit file: the high byte of each sample.
std::vector<uint8_t> highBytesRgba(const PngSpec& spec) {
  // Samples are big-endian, so the high byte comes first: an RGBA pixel 12 34 56 78 9A BC DE F0
  // gives 12 56 9A DE. The simplified API takes 16-bit samples as linear light when the file names
  // no gamma, so its 8-bit answer is not this plain high byte.
  std::vector<uint8_t> out;
  const int channels = spec.channels();
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      const uint8_t* p = spec.rows.data() + y * spec.rowBytes() + x * channels * 2;
      // Gray is spread over the three colours here; the branches below replace what the file
      // stores separately.
      uint8_t rgba[4] = {p[0], p[0], p[0], 255};
      if (channels >= 3) {
        rgba[1] = p[2];
        rgba[2] = p[4];
      }
      if (channels == 2) rgba[3] = p[2];
      if (channels == 4) rgba[3] = p[6];
      out.insert(out.end(), rgba, rgba + 4);
    }
  }
  return out;
}

TEST_F(PngTest, TheSignatureIdentifiesAPng) {
  const uint8_t png[] = {0x89, 'P', 'N', 'G'};
  const uint8_t other[] = {0x89, 'P', 'N', 'H'};
  EXPECT_TRUE(loader()->testFileMemory(png, 4));
  EXPECT_FALSE(loader()->testFileMemory(other, 4));
  // Three bytes that match so far are still too few to identify the file.
  EXPECT_FALSE(loader()->testFileMemory(png, 3));
  EXPECT_EQ(loader()->getTestFileMemorySize(), 4u);
  EXPECT_STREQ(loader()->getExtension(), "png");
  EXPECT_STREQ(loader()->getName(), "PNG Image");
  EXPECT_STREQ(loader()->getPlatformName(), "Image");
  EXPECT_STREQ(saver()->getName(), "Portable Network Graphics");
  // Only the fourth byte differs from a real signature, and the file is refused through readImage
  // as well.
  EXPECT_EQ(read(addFile({0x89, 'P', 'N', 'H', 0, 0, 0, 0})), nullptr);
  EXPECT_EQ(read("ram:/no_such_file.png"), nullptr);
}

TEST_F(PngTest, EveryColourTypeAndDepthReadsLikeTheSimplifiedApi) {
  struct Row {
    int colorType, bitDepth, paletteSize;
    const char* format;
  };
  // Gray becomes "l8" at every depth listed. For palettes the number of entries decides and not
  // the depth: at depth 8, 16 entries still give a "p4" format and 17 give "p8".
  const Row rows[] = {
      {PNG_COLOR_TYPE_GRAY, 1, 0, "l8"},          {PNG_COLOR_TYPE_GRAY, 2, 0, "l8"},
      {PNG_COLOR_TYPE_GRAY, 4, 0, "l8"},          {PNG_COLOR_TYPE_GRAY, 8, 0, "l8"},
      {PNG_COLOR_TYPE_GRAY, 16, 0, "l8"},         {PNG_COLOR_TYPE_RGB, 8, 0, "r8g8b8"},
      {PNG_COLOR_TYPE_RGB, 16, 0, "r8g8b8"},      {PNG_COLOR_TYPE_PALETTE, 1, 2, "p4_r8g8b8a8"},
      {PNG_COLOR_TYPE_PALETTE, 2, 4, "p4_r8g8b8a8"}, {PNG_COLOR_TYPE_PALETTE, 4, 16, "p4_r8g8b8a8"},
      {PNG_COLOR_TYPE_PALETTE, 8, 16, "p4_r8g8b8a8"}, {PNG_COLOR_TYPE_PALETTE, 8, 17, "p8_r8g8b8a8"},
      {PNG_COLOR_TYPE_PALETTE, 8, 256, "p8_r8g8b8a8"}, {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 0, "l8a8"},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 16, 0, "l8a8"}, {PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, "r8g8b8a8"},
      {PNG_COLOR_TYPE_RGB_ALPHA, 16, 0, "r8g8b8a8"},
  };
  int seed = 1;
  for (const Row& r : rows) {
    // Interlacing changes only the order in which the file stores the pixels, so the same
    // expectations hold for both passes.
    for (bool interlaced : {false, true}) {
      PngSpec spec;
      spec.width = 13;  // odd: a half byte at the end of 4-bit rows
      spec.height = 11;
      spec.colorType = r.colorType;
      spec.bitDepth = r.bitDepth;
      spec.interlaced = interlaced;
      if (r.paletteSize > 0) spec.colors(r.paletteSize);
      // Comes after colors(), so that every index stays inside the palette; the changing seed
      // gives each file other pixels.
      spec.noise(seed++);
      const std::vector<uint8_t> file = writePngFile(spec);
      ASSERT_FALSE(file.empty());
      const std::string what = std::string(r.format) + " depth " + std::to_string(r.bitDepth) +
                               (interlaced ? " interlaced" : "");
      kwImage2* image = read(addFile(file));
      ASSERT_NE(image, nullptr) << what;
      EXPECT_STREQ(nameOf(image), r.format) << what;
      EXPECT_EQ(image->_width, 13);
      EXPECT_EQ(image->_height, 11);
      EXPECT_EQ(image->_levelCount, 1);
      // At depth 16 the expected bytes come from the spec's own rows, at the other depths from
      // libpng reading the same file.
      const std::vector<uint8_t> expected = r.bitDepth == 16 ? highBytesRgba(spec) : simplifiedRgba(file);
      const std::vector<uint8_t> ours = rgbaTopFirst(image);
      ASSERT_EQ(ours.size(), expected.size()) << what;
      // Mismatches are counted, so a bad conversion reports one failure and not up to 13 * 11 * 4
      // = 572 of them.
      int wrong = 0;
      for (size_t i = 0; i < ours.size(); ++i) wrong += ours[i] != expected[i] ? 1 : 0;
      EXPECT_EQ(wrong, 0) << what;
    }
  }
}

TEST_F(PngTest, SignificantBitsChooseTheFinalFormat) {
  struct Row {
    int colorType;
    png_color_8 sbit;
    const char* format;
  };
  // The sbit fields are in the order red, green, blue, gray, alpha. A packed format is chosen only
  // on an exact match: 5, 5, 5 without alpha stays "r8g8b8", gray 8 with alpha 4 stays "l8a8", and
  // 4-bit gray without alpha stays "l8".
  const Row rows[] = {
      {PNG_COLOR_TYPE_RGB, {5, 6, 5, 0, 0}, "r5g6b5"},          {PNG_COLOR_TYPE_RGB, {5, 5, 5, 0, 0}, "r8g8b8"},
      {PNG_COLOR_TYPE_RGB_ALPHA, {5, 5, 5, 0, 1}, "r5g5b5a1"},  {PNG_COLOR_TYPE_RGB_ALPHA, {4, 4, 4, 0, 4}, "r4g4b4a4"},
      {PNG_COLOR_TYPE_RGB_ALPHA, {8, 8, 8, 0, 8}, "r8g8b8a8"},  {PNG_COLOR_TYPE_GRAY_ALPHA, {0, 0, 0, 4, 4}, "l4a4"},
      {PNG_COLOR_TYPE_GRAY_ALPHA, {0, 0, 0, 8, 4}, "l8a8"},     {PNG_COLOR_TYPE_GRAY, {0, 0, 0, 4, 0}, "l8"},
  };
  for (const Row& r : rows) {
    PngSpec spec;
    spec.width = 4;
    spec.height = 3;
    spec.colorType = r.colorType;
    spec.hasSbit = true;
    spec.sbit = r.sbit;
    spec.noise(7);
    kwImage2* image = read(addFile(writePngFile(spec)));
    ASSERT_NE(image, nullptr) << r.format;
    EXPECT_STREQ(nameOf(image), r.format);
    // Each file converts to "r8g8b8a8" and to the running platform.
    EXPECT_FALSE(rgbaTopFirst(image).empty()) << r.format;
    EXPECT_EQ(image->makeConcrete(), 0) << r.format;
  }
  // The values are the channel rule's: 8 -> 5 -> 8 bits.
  PngSpec spec;
  spec.colorType = PNG_COLOR_TYPE_RGB;
  spec.hasSbit = true;
  spec.sbit = {5, 6, 5, 0, 0};
  spec.rows = {200, 100, 50};
  kwImage2* image = read(addFile(writePngFile(spec)));
  ASSERT_NE(image, nullptr);
  // Each step rounds to the nearest value: 200 * 31 / 255 = 24.3 gives 24, and 24 * 255 / 31 =
  // 197. Green has 6 bits: 100 * 63 / 255 = 24.7 gives 25, which returns as 101. Blue 50 becomes 6
  // and then 49. Cutting bits off would not match, as 200 >> 3 is 25 and leads to 206.
  EXPECT_EQ(rgbaTopFirst(image), (std::vector<uint8_t>{197, 101, 49, 255}));
}

TEST_F(PngTest, EveryKindOfFileUploadsAsATexture) {
  // Read, brought to the running platform's format, and uploaded on the
  // recording fake of OpenGL ES: gray and palette files included.
  kwGlRecorder gl;
  gl.install();
  auto* device = static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(device, nullptr);
  device->_maxTextureUnits = 8;
  struct Row {
    int colorType, bitDepth, paletteSize;
    bool hasSbit;
    png_color_8 sbit;
    const char* read;
    const char* uploaded;
    const char* call;
    double glFormat;  // the upload's format argument (0: not checked)
  };
  // The read column is the format straight from the reader, the uploaded column the one after
  // makeConcrete. They are not one to one: "l4a4" is widened and goes up just like "l8a8".
  const Row rows[] = {
      {PNG_COLOR_TYPE_GRAY, 8, 0, false, {}, "l8", "l8_quern", "glTexImage2D", 0x1909},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 0, false, {}, "l8a8", "l8a8_quern", "glTexImage2D", 0x190A},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 0, true, {0, 0, 0, 4, 4}, "l4a4", "l8a8_quern", "glTexImage2D", 0x190A},
      {PNG_COLOR_TYPE_PALETTE, 4, 16, false, {}, "p4_r8g8b8a8", "p4_r8g8b8a8_quern", "glCompressedTexImage2D", 0},
      {PNG_COLOR_TYPE_PALETTE, 8, 17, false, {}, "p8_r8g8b8a8", "p8_r8g8b8a8_quern", "glCompressedTexImage2D", 0},
      {PNG_COLOR_TYPE_RGB, 8, 0, true, {5, 6, 5, 0, 0}, "r5g6b5", "b5g6r5_quern", "glTexImage2D", 0},
      {PNG_COLOR_TYPE_RGB_ALPHA, 16, 0, false, {}, "r8g8b8a8", "r8g8b8a8_quern", "glTexImage2D", 0x1908},
  };
  // Odd sizes too: the palette upload forms hold powers of two only, so
  // those files go up as full colour.
  for (const auto& [width, height] : {std::pair{4, 4}, std::pair{33, 17}, std::pair{7, 5}})
  for (const Row& r : rows) {
    // Of the three sizes only 4x4 has power-of-two sides, so the width alone tells the cases
    // apart.
    const bool fullColour = r.paletteSize != 0 && width != 4;
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colorType = r.colorType;
    spec.bitDepth = r.bitDepth;
    spec.colors(r.paletteSize);
    if (r.paletteSize == 0) spec.palette.clear();
    spec.hasSbit = r.hasSbit;
    spec.sbit = r.sbit;
    spec.noise(5);
    kwImage2* image = read(addFile(writePngFile(spec)));
    ASSERT_NE(image, nullptr) << r.read;
    EXPECT_STREQ(nameOf(image), r.read);
    // Converts the image in place, which is why the reader's format is checked before it and the
    // platform's after it.
    ASSERT_EQ(image->makeConcrete(), 0) << r.read << " " << width;
    EXPECT_STREQ(nameOf(image), fullColour ? "r8g8b8a8_quern" : r.uploaded) << width;
    image->_oglDiscardOriginalImage = false;
    // Takes the format the image has now, so the texture must be created after makeConcrete.
    const int handle = device->createTexture(width, height, 1, image->getFormat(), KW_GFX_TEXTURE_SOURCE_IMAGE,
                                             KW_GFX_MULTISAMPLE_NONE, 1, 1);
    ASSERT_GE(handle, 0) << r.read;
    // Forgets the calls recorded so far, so the single upload counted below can only come from
    // setTextureSource.
    gl.clear();
    EXPECT_EQ(device->setTextureSource(handle, image, false), 1) << r.read << " " << width;
    const std::vector<kwGlCall> uploads = gl.named(fullColour ? "glTexImage2D" : r.call);
    ASSERT_EQ(uploads.size(), 1u) << r.read;
    // Arguments 3 and 4 are width and height in both glTexImage2D and glCompressedTexImage2D.
    // Argument 6 is the format only in the first; in the second it is the data size, so the
    // palette rows leave glFormat at 0.
    EXPECT_EQ(uploads[0].args[3], width) << r.read;
    EXPECT_EQ(uploads[0].args[4], height) << r.read;
    if (fullColour) {
      EXPECT_EQ(uploads[0].args[6], 0x1908) << r.read;
    } else if (r.glFormat != 0) {
      EXPECT_EQ(uploads[0].args[6], r.glFormat) << r.read;
    }
    // The device is shared by all rows, so each texture is deleted before the next one is made.
    device->deleteTexture(handle);
  }
  Core::kwObjectRelease(device);
}

TEST_F(PngTest, TransparencyKeysAndPaletteAlphas) {
  // An RGB key becomes alpha 0 in "r8g8b8a8".
  PngSpec rgb;
  rgb.width = 2;
  rgb.colorType = PNG_COLOR_TYPE_RGB;
  // The second pixel, 4 5 6, equals the key set below. It keeps its colour and loses only its
  // alpha.
  rgb.rows = {1, 2, 3, 4, 5, 6};
  rgb.hasKey = true;
  rgb.key.red = 4;
  rgb.key.green = 5;
  rgb.key.blue = 6;
  kwImage2* keyed = read(addFile(writePngFile(rgb)));
  ASSERT_NE(keyed, nullptr);
  EXPECT_STREQ(nameOf(keyed), "r8g8b8a8");
  EXPECT_EQ(bytesOf(keyed), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 0}));

  // A gray key: gray + alpha.
  PngSpec gray;
  gray.width = 2;
  gray.colorType = PNG_COLOR_TYPE_GRAY;
  // The second pixel is the key; the first differs from it by one and must stay opaque.
  gray.rows = {9, 10};
  gray.hasKey = true;
  gray.key.gray = 10;
  kwImage2* grayKeyed = read(addFile(writePngFile(gray)));
  ASSERT_NE(grayKeyed, nullptr);
  EXPECT_STREQ(nameOf(grayKeyed), "l8a8");
  EXPECT_EQ(bytesOf(grayKeyed), (std::vector<uint8_t>{9, 255, 10, 0}));

  // Palette alphas for the entries tRNS covers, 255 beyond; a palette of 5
  // is written as 16 entries (the rest black and opaque).
  PngSpec indexed;
  indexed.width = 2;
  indexed.colorType = PNG_COLOR_TYPE_PALETTE;
  indexed.colors(5);
  indexed.paletteAlphas = {0, 128};
  // The depth is the default 8, so these are two whole-byte indices, which the reader packs into
  // one byte.
  indexed.rows = {1, 4};
  kwImage2* image = read(addFile(writePngFile(indexed)));
  ASSERT_NE(image, nullptr);
  EXPECT_STREQ(nameOf(image), "p4_r8g8b8a8");
  // A "p4" image holds its palette first, 16 entries of 4 bytes, so the pixel data starts at byte
  // 64.
  const std::vector<uint8_t> bytes = bytesOf(image);
  for (int i = 0; i < 16; ++i) {
    const uint8_t* e = bytes.data() + 4 * i;
    const uint8_t alpha = i == 0 ? 0 : i == 1 ? 128 : 255;
    EXPECT_EQ(e[3], alpha) << i;
    EXPECT_EQ(e[0], i < 5 ? indexed.palette[i].red : 0) << i;
  }
  // The engine's nibble order is the reverse of PNG's, where the left pixel has the high bits: (4
  // << 4) | 1 = 0x41.
  EXPECT_EQ(bytes[64], 0x41);  // pixel 1 in the low nibble, pixel 4 in the high one

  // 17 entries: eight-bit indices with exactly 17 entries written.
  PngSpec wide;
  wide.colorType = PNG_COLOR_TYPE_PALETTE;
  wide.colors(17);
  // 16 is the last valid index of this palette and the first that does not fit in a nibble.
  wide.rows = {16};
  kwImage2* p8 = read(addFile(writePngFile(wide)));
  ASSERT_NE(p8, nullptr);
  EXPECT_STREQ(nameOf(p8), "p8_r8g8b8a8");
  const std::vector<uint8_t> p8bytes = bytesOf(p8);
  EXPECT_EQ(p8bytes[4 * 16], wide.palette[16].red);
  EXPECT_EQ(p8bytes[4 * 16 + 3], 255);
  // Unlike the "p4" case above, the unused entries are not filled with opaque black.
  EXPECT_EQ(p8bytes[4 * 17 + 3], 0);  // entry 17 is not written
  // The indices follow the full 256 * 4 = 1024 bytes of palette, even though the file has 17
  // entries.
  EXPECT_EQ(p8bytes[1024], 16);
}

TEST_F(PngTest, TheFirstFileRowIsTheLastImageRow) {
  PngSpec spec;
  spec.width = 1;
  spec.height = 3;
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  spec.rows = {10, 20, 30};
  kwImage2* image = read(addFile(writePngFile(spec)));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(bytesOf(image), (std::vector<uint8_t>{30, 20, 10}));
  // The image is named after its path; the number is 1 because this is the first file the test
  // adds.
  EXPECT_EQ(image->getName().c_str(), std::string("ram:/fixture_1.png"));
  // Saved and read back: the same rows in the same order.
  ASSERT_EQ(saver()->writeImage("ram:/rows.png", image), 1);
  kwImage2* again = read("ram:/rows.png");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(bytesOf(again), (std::vector<uint8_t>{30, 20, 10}));
  // The round trip alone would also pass if reader and writer both failed to flip the rows.
  // libpng's own view of the saved file settles the order.
  EXPECT_EQ(simplifiedRgba(fileBytes("ram:/rows.png")),
            (std::vector<uint8_t>{10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255}));
}

TEST_F(PngTest, SavableFormatsComeBackUnchanged) {
  struct Row {
    const char* format;
    int colorType;
    const char* readBack;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> expected;  // empty: the bytes themselves
  };
  // 1024 bytes of palette followed by the indices of two pixels.
  std::vector<uint8_t> palette(1024 + 2, 0);
  for (int i = 0; i < 256; ++i) {
    palette[4 * i] = static_cast<uint8_t>(i);
    // Entry 3 is the only one that is not opaque. Entries beyond the end of tRNS count as opaque,
    // so the writer needs alphas for entries 0 to 3 only, which is the 4 expected at the end of
    // this test.
    palette[4 * i + 3] = i == 3 ? 7 : 255;
  }
  palette[1024] = 3;
  palette[1025] = 200;
  std::vector<uint8_t> p8Expected = palette;
  // The fourth byte of "r8g8b8x8" is not alpha: it is dropped on writing, and the pixels come back
  // as "r8g8b8" without the 99s.
  const std::vector<Row> rows = {
      {"r8g8b8a8", PNG_COLOR_TYPE_RGB_ALPHA, "r8g8b8a8", {1, 2, 3, 4, 5, 6, 7, 8}, {}},
      {"r8g8b8", PNG_COLOR_TYPE_RGB, "r8g8b8", {1, 2, 3, 4, 5, 6}, {}},
      {"r8g8b8x8", PNG_COLOR_TYPE_RGB, "r8g8b8", {1, 2, 3, 99, 5, 6, 7, 99}, {1, 2, 3, 5, 6, 7}},
      {"l8", PNG_COLOR_TYPE_GRAY, "l8", {17, 250}, {}},
      {"l8a8", PNG_COLOR_TYPE_GRAY_ALPHA, "l8a8", {17, 1, 250, 2}, {}},
      {"p8_r8g8b8a8", PNG_COLOR_TYPE_PALETTE, "p8_r8g8b8a8", palette, p8Expected},
  };
  for (const Row& r : rows) {
    kwImage2* image = makeImage(r.format, 2, 1, r.bytes);
    const std::string path = std::string("ram:/saved_") + r.format + ".png";
    ASSERT_EQ(saver()->writeImage(path.c_str(), image), 1) << r.format;
    // The file's header is checked separately, since the pixels could survive a round trip under
    // another colour type.
    const PngHeader header = readPngHeader(fileBytes(path));
    EXPECT_EQ(header.colorType, r.colorType) << r.format;
    EXPECT_EQ(header.bitDepth, 8);
    kwImage2* back = read(path);
    ASSERT_NE(back, nullptr) << r.format;
    EXPECT_STREQ(nameOf(back), r.readBack);
    EXPECT_EQ(bytesOf(back), r.expected.empty() ? r.bytes : r.expected) << r.format;
    EXPECT_EQ(bytesOf(image), r.bytes);  // the saved image is not changed
  }
  const PngHeader palettes = readPngHeader(fileBytes("ram:/saved_p8_r8g8b8a8.png"));
  EXPECT_EQ(palettes.paletteEntries, 256);
  EXPECT_EQ(palettes.alphaEntries, 4);  // up to the last translucent entry
}

TEST_F(PngTest, OtherFormatsAreWrittenAsRgbaOrRefused) {
  struct Row {
    const char* format;
    std::vector<uint8_t> bytes;
    int colorType;
    png_color_8 sbit;
  };
  // "l8a8" and "r8g8b8x8" keep a colour type of their own; the other rows become RGBA. The sBIT
  // values expected are those of the samples written, 8 each, and not the narrower widths of the
  // source format. The 65 bytes of the "p4" image are 64 of palette and one of indices.
  const Row rows[] = {
      {"r5g6b5", {0xA1, 0x20}, PNG_COLOR_TYPE_RGB_ALPHA, {8, 8, 8, 0, 8}},
      {"l8a8", {1, 2}, PNG_COLOR_TYPE_GRAY_ALPHA, {0, 0, 0, 8, 8}},
      {"r8g8b8x8", {1, 2, 3, 4}, PNG_COLOR_TYPE_RGB, {8, 8, 8, 0, 0}},
      {"b5g6r5_quern", {0xA4, 0x08}, PNG_COLOR_TYPE_RGB_ALPHA, {8, 8, 8, 0, 8}},
      {"p4_r8g8b8a8", std::vector<uint8_t>(65, 0), PNG_COLOR_TYPE_RGB_ALPHA, {8, 8, 8, 0, 8}},
      {"l4a4", {0x1F}, PNG_COLOR_TYPE_RGB_ALPHA, {8, 8, 8, 0, 8}},
  };
  for (const Row& r : rows) {
    kwImage2* image = makeImage(r.format, 1, 1, r.bytes);
    const std::string path = std::string("ram:/other_") + r.format + ".png";
    ASSERT_EQ(saver()->writeImage(path.c_str(), image), 1) << r.format;
    const PngHeader h = readPngHeader(fileBytes(path));
    EXPECT_EQ(h.colorType, r.colorType) << r.format;
    ASSERT_TRUE(h.hasSbit);
    // The fields the colour type carries.
    if ((r.colorType & PNG_COLOR_MASK_COLOR) != 0) {
      EXPECT_EQ(h.sbit.red, r.sbit.red) << r.format;
      EXPECT_EQ(h.sbit.blue, r.sbit.blue) << r.format;
    } else {
      EXPECT_EQ(h.sbit.gray, r.sbit.gray) << r.format;
    }
    if ((r.colorType & PNG_COLOR_MASK_ALPHA) != 0) {
      EXPECT_EQ(h.sbit.alpha, r.sbit.alpha) << r.format;
    }
    // The conversion for the file must not reach the caller's image, which still has its first
    // format.
    EXPECT_STREQ(nameOf(image), r.format);
  }
  // The 565 pixel arrives as its "r8g8b8a8" value.
  EXPECT_EQ(simplifiedRgba(fileBytes("ram:/other_r5g6b5.png")), (std::vector<uint8_t>{8, 20, 33, 255}));
  // Depth 2, no pixels, no path: nothing is written.
  kwImage2* deep = makeImage("r8g8b8a8", 1, 1, {}, 1, 1, 2);
  EXPECT_EQ(saver()->writeImage("ram:/deep.png", deep), 0);
  EXPECT_EQ(saver()->writeImage("ram:/empty.png", newImage()), 0);
  EXPECT_EQ(saver()->writeImage(nullptr, makeImage("l8", 1, 1)), 0);  // unnamed
}

TEST_F(PngTest, ObjectFileStepsReadIntoAndWriteFromDirectories) {
  PngSpec spec;
  spec.width = 2;
  spec.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  spec.rows = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::string path = addFile(writePngFile(spec));
  auto* directory = static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  // The result is not needed: the call fetches the loader's class meta before load, which is given
  // nothing but a path.
  loader();
  ASSERT_EQ(directory->load(path.c_str(), Core::kBlocking, nullptr), 0);
  ASSERT_EQ(directory->getObjectCount(), 1);
  EXPECT_STREQ(directory->getObjectName(0).getText(), "image");
  auto* image = dynamic_cast<kwImage2*>(directory->getObject(0));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getMemoryPool(), Core::kwGetMemoryPool(Core::kwPoolIdImageObject));

  // Written for the running platform: a converted copy, the image as it was.
  ASSERT_EQ(saver()->writeForPlatform(directory, "ram:/platform.png", KW_GFX_PLATFORM_QUERN), 0);
  EXPECT_STREQ(nameOf(image), "r8g8b8a8");
  // The spec is one row of 8-bit RGBA, so its rows are exactly what libpng returns, without any
  // flip or expansion.
  EXPECT_EQ(simplifiedRgba(fileBytes("ram:/platform.png")), spec.rows);
  // Puts the directory's image into the platform's format, so the write below has to turn it back
  // into plain RGBA for the file.
  ASSERT_EQ(image->convert(format("r8g8b8a8_quern")), 0);
  ASSERT_EQ(saver()->write(directory, "ram:/default.png", nullptr), 0);
  EXPECT_EQ(simplifiedRgba(fileBytes("ram:/default.png")), spec.rows);

  // A damaged file adds nothing; a directory without an image writes nothing.
  std::vector<uint8_t> broken = writePngFile(spec);
  broken.resize(broken.size() / 2);
  // Returns 1 and leaves the directory empty: the image from the first load is gone too, so the
  // pointer to it must not be used from here on.
  EXPECT_EQ(directory->load(addFile(broken).c_str(), Core::kBlocking, nullptr), 1);
  EXPECT_EQ(directory->getObjectCount(), 0);
  EXPECT_EQ(saver()->write(directory, "ram:/nothing.png", nullptr), 1);
  Core::kwObjectRelease(directory);
}

// A file made of chunks written by hand (lengths and CRCs computed).
std::vector<uint8_t> chunkFile(std::initializer_list<std::pair<const char*, std::vector<uint8_t>>> chunks) {
  // Starts with the eight-byte PNG signature. Lengths and checksums are then computed for whatever
  // chunks are passed, so a reader that refuses the result does so for the contents and not for
  // the framing.
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  };
  for (const auto& [type, data] : chunks) {
    // The length counts the data alone, without the type or the checksum.
    be32(static_cast<uint32_t>(data.size()));
    // Marks the start of the type, because the checksum covers type and data but not the length
    // before them.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
  }
  return out;
}

// Packs the 13 bytes of an IHDR chunk without checking them, so that impossible sizes and depths
// can be written. The three zeros are the compression, filter and interlace methods; zero for the
// last means not interlaced.
std::vector<uint8_t> ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType) {
  std::vector<uint8_t> d;
  for (uint32_t v : {width, height}) {
    for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<uint8_t>(v >> s));
  }
  d.insert(d.end(), {depth, colorType, 0, 0, 0});
  return d;
}

std::vector<uint8_t> deflated(const std::vector<uint8_t>& raw) {
  // An upper bound for any input of this size; compress replaces it with the length really used,
  // and the vector is cut to that. The raw data must contain the filter byte that precedes each
  // PNG row.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

TEST_F(PngTest, DamagedFilesFailCleanlyAndWhatLoadsIsUsable) {
  PngSpec spec;
  spec.width = 5;
  spec.height = 4;
  spec.colorType = PNG_COLOR_TYPE_PALETTE;
  spec.bitDepth = 4;
  spec.colors(12);
  spec.paletteAlphas = {10, 20};
  spec.noise(3);
  const std::vector<uint8_t> good = writePngFile(spec);
  // The undamaged file has to load, or the refusals below would prove nothing.
  ASSERT_NE(read(addFile(good)), nullptr);

  // Every truncation fails.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_EQ(read(addFile(std::vector<uint8_t>(good.begin(), good.begin() + n))), nullptr) << n;
  }
  // Every single flipped byte: refused, or an image that converts and saves.
  int refused = 0;
  for (size_t i = 0; i < good.size(); ++i) {
    // Starts from the good file each time, so there is one damaged byte per file.
    std::vector<uint8_t> bad = good;
    bad[i] ^= 0x5A;
    kwImage2* image = read(addFile(bad));
    if (image == nullptr) {
      ++refused;
      continue;
    }
    EXPECT_FALSE(rgbaTopFirst(image).empty()) << i;
    EXPECT_EQ(saver()->writeImage("ram:/flipped.png", image), 1) << i;
  }
  // Guards against a reader that accepts every damaged file, which the loop alone would let pass.
  EXPECT_GT(refused, 0);

  // Headers of no size, of sides beyond 16 bits, of too many pixels; a
  // palette image without a palette; indices beyond a small palette.
  const std::vector<uint8_t> oneRow = deflated({0, 0x12, 0x34});
  // The last argument of ihdr is the PNG colour type: 0 gray, 2 RGB, 3 palette, 6 RGBA. 8192 by
  // 8193 has sides that fit in 16 bits and is refused for its 67,117,056 pixels. The last three
  // have a depth PNG does not define, no pixel data, and data that is not a zlib stream.
  const std::vector<std::vector<uint8_t>> refusedFiles = {
      chunkFile({{"IHDR", ihdr(0, 1, 8, 0)}, {"IDAT", oneRow}, {"IEND", {}}}),
      chunkFile({{"IHDR", ihdr(70000, 1, 8, 0)}, {"IDAT", oneRow}, {"IEND", {}}}),
      chunkFile({{"IHDR", ihdr(65535, 65535, 8, 6)}, {"IDAT", oneRow}, {"IEND", {}}}),
      chunkFile({{"IHDR", ihdr(8192, 8193, 8, 0)}, {"IDAT", oneRow}, {"IEND", {}}}),
      chunkFile({{"IHDR", ihdr(2, 1, 8, 3)}, {"IDAT", oneRow}, {"IEND", {}}}),
      chunkFile({{"IHDR", ihdr(2, 1, 7, 2)}, {"IDAT", oneRow}, {"IEND", {}}}),
      chunkFile({{"IHDR", ihdr(2, 1, 8, 0)}, {"IEND", {}}}),
      chunkFile({{"IHDR", ihdr(2, 1, 8, 0)}, {"IDAT", {1, 2, 3}}, {"IEND", {}}}),
  };
  for (size_t i = 0; i < refusedFiles.size(); ++i) EXPECT_EQ(read(addFile(refusedFiles[i])), nullptr) << i;

  // Two palette entries, and the indices 1 and 0xFF; two entries make this a "p4" image.
  const std::vector<uint8_t> outOfRange = chunkFile(
      {{"IHDR", ihdr(2, 1, 8, 3)}, {"PLTE", {1, 2, 3, 4, 5, 6}}, {"IDAT", deflated({0, 1, 0xFF})}, {"IEND", {}}});
  kwImage2* masked = read(addFile(outOfRange));
  ASSERT_NE(masked, nullptr);
  EXPECT_STREQ(nameOf(masked), "p4_r8g8b8a8");
  EXPECT_EQ(bytesOf(masked)[64], 0xF1);  // 0xFF masked to a nibble
  // Index 1 is the second entry, 4 5 6. The other index was cut to 15, one of the opaque black
  // entries that fill the palette up to 16, so the lookup stays inside it.
  EXPECT_EQ(rgbaTopFirst(masked), (std::vector<uint8_t>{4, 5, 6, 255, 0, 0, 0, 255}));
}

}  // namespace
}  // namespace Gfx
