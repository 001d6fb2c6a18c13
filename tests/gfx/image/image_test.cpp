#include <string>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/runtime/settings/registry.h"
#include "tests/gfx/image/image_test_helpers.h"

// Images: set-up, pixel memory, nested locks, level descriptors and the
// pixel walk, the texture release, the platform switches, the resize and
// the checks and downscale of images read from object files.

namespace Gfx {
namespace {

TEST_F(ImageTest, AllocateAcceptsOrRefusesTheSetUp) {
  struct Row {
    int width, height, depth, levels, images;
    const char* format;
    int size;
  };
  const Row rows[] = {
      {0, 4, 1, 1, 1, "r8g8b8a8", 0},          {3, 4, 1, 2, 1, "r8g8b8a8", 0},   // several levels need powers of two
      {3, 5, 1, 1, 1, "r8g8b8a8", 60},         {4, 4, 1, 3, 1, "r8g8b8a8", 84},  // 64 + 16 + 4
      {4, 4, 1, 3, 6, "r8g8b8a8", 504},        {3, 5, 1, 1, 1, "p4_r8g8b8a8", 64 + 10},
      {5, 1, 1, 1, 1, "p8_r8g8b8a8", 1029},    {65536, 1, 1, 1, 1, "l8", 0},     // sides are 16-bit
      {65535, 65535, 1, 1, 1, "r8g8b8a8", 0},  // 16 GB: beyond one block
      {1, 1, 1, 65536, 1, "l8", 0},            {4, 4, 1, 0, 1, "l8", 0},
      {4, 4, 1, 1, 0, "l8", 0},                {4, 4, -1, 1, 1, "l8", 0},
      {4, 4, 1, 1, 1, nullptr, 0},
  };
  for (const Row& r : rows) {
    kwImage2* image = makeImage("l8", 2, 2, {7, 7, 7, 7});
    kwMetaImage* f = r.format != nullptr ? format(r.format) : nullptr;
    const int size = image->allocate(r.width, r.height, r.depth, r.levels, r.images, f);
    EXPECT_EQ(size, r.size) << r.width << "x" << r.height << " " << (r.format ? r.format : "null");
    if (size == 0) {
      // Refused: the image is as it was, pixels included.
      EXPECT_EQ(image->_width, 2);
      EXPECT_STREQ(nameOf(image), "l8");
      EXPECT_EQ(bytesOf(image), (std::vector<uint8_t>{7, 7, 7, 7}));
    } else {
      // Accepted: the old pixels are dropped and nothing is allocated.
      EXPECT_TRUE(image->_data.isNull());
      EXPECT_EQ(image->_width, r.width);
      EXPECT_EQ(image->_levelCount, r.levels);
      EXPECT_EQ(image->getFormat(), f);
      EXPECT_EQ(image->getDataSize(), size);
    }
  }
}

TEST_F(ImageTest, PixelMemoryIsAllocatedOnceZeroFilledAndAligned) {
  kwImage2* image = newImage();
  EXPECT_EQ(image->allocateData(16), 1);  // not set up
  const int size = image->allocate(2, 2, 1, 1, 1, format("r8g8b8a8"));
  EXPECT_EQ(image->allocateData(0), 1);
  ASSERT_EQ(image->allocateData(size), 0);
  EXPECT_TRUE(image->_data.ownsMemory());
  EXPECT_EQ(image->_data.getSize(), 16u);
  EXPECT_EQ(bytesOf(image), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(image->allocateData(size), 1);  // already has pixels

  // Caller memory, owned or not, and handing the pixels over.
  kwImage2* attached = newImage();
  EXPECT_EQ(attached->attachData(nullptr, false), 1);  // not set up
  attached->allocate(3, 1, 1, 1, 1, format("p4_r8g8b8a8"));
  uint8_t memory[66] = {1, 2, 3};
  ASSERT_EQ(attached->attachData(memory, false), 0);
  EXPECT_EQ(attached->_data.getSize(), 66u);
  EXPECT_FALSE(attached->_data.ownsMemory());
  EXPECT_EQ(bytesOf(attached)[2], 3);
  Core::kwMemoryHandle out;
  attached->detachData(&out);
  EXPECT_TRUE(attached->_data.isNull());
  EXPECT_FALSE(attached->isValid());
  EXPECT_EQ(out.getSize(), 66u);
  EXPECT_EQ(attached->lock(nullptr, nullptr, true), 1);
}

TEST_F(ImageTest, NestedLocksLockTheHandleOnce) {
  kwImage2* image = makeImage("r8g8b8a8", 4, 4, {}, 3, 6);
  kwImageLevel begin, end, again;
  ASSERT_EQ(image->lock(&begin, &end, true), 0);
  EXPECT_EQ(begin.index, 0);
  EXPECT_EQ(end.index, 18);  // 6 images x 3 levels
  EXPECT_EQ(end.imageCount, 6);
  EXPECT_EQ(begin.data, image->_lockedMemory);
  EXPECT_EQ(image->_data.getRecord()->getLockCount(), 1u);
  ASSERT_EQ(image->lock(&again, nullptr, true), 0);
  EXPECT_EQ(image->_lockCount, 2);
  EXPECT_EQ(image->_data.getRecord()->getLockCount(), 1u);
  EXPECT_EQ(again.data, begin.data);
  image->unlock();
  EXPECT_NE(image->_lockedMemory, nullptr);
  image->unlock();
  EXPECT_EQ(image->_lockedMemory, nullptr);
  EXPECT_EQ(image->_data.getRecord()->getLockCount(), 0u);
  image->unlock();  // an extra unlock changes nothing
  EXPECT_EQ(image->_lockCount, 0);

  // Descriptors of the positions: level = index mod levels.
  kwImageLevel level = begin;
  level.index = 7;  // image 2, level 1
  EXPECT_EQ(level.level(), 1);
  EXPECT_EQ(level.image(), 2);
  EXPECT_EQ(level.levelWidth(), 2);
  EXPECT_EQ(level.firstByte() - level.data, 2 * 84 + 64);
}

TEST_F(ImageTest, TheWalkVisitsFourBitPixelsAndSkipsPaddedRows) {
  // 3 x 2 at 4 bits: rows of 2 bytes, the last pixel of each row alone in
  // its byte's low nibble; the next row starts on the next byte.
  kwImage2* palette = makeImage("p4_r8g8b8a8", 3, 2);
  kwImageLevel level;
  ASSERT_EQ(palette->lock(&level, nullptr, true), 0);
  std::vector<std::pair<long, int>> visits;
  const uint8_t* first = level.firstByte();
  for (auto it = level.begin(); it != level.end(); ++it) visits.emplace_back(it.pointer() - first, it.bitOffset());
  EXPECT_EQ(visits, (std::vector<std::pair<long, int>>{{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {3, 0}}));
  EXPECT_EQ(level.end().pointer() - first, 4);
  palette->unlock();

  // 3 x 2 at 24 bits on the running platform: 4-byte row alignment, so
  // rows of 12 bytes with 3 bytes skipped.
  kwImage2* rgb = makeImage("r8g8b8_quern", 3, 2);
  ASSERT_EQ(rgb->lock(&level, nullptr, true), 0);
  EXPECT_EQ(level.rowSkip(), 3);
  std::vector<long> offsets;
  for (auto it = level.begin(); it != level.end(); ++it) offsets.push_back(it.pointer() - level.firstByte());
  EXPECT_EQ(offsets, (std::vector<long>{0, 3, 6, 12, 15, 18}));
  auto it = level.begin();
  for (int i = 0; i < 4; ++i) ++it;
  EXPECT_EQ(it.x(), 1);
  EXPECT_EQ(it.y(), 1);
  rgb->unlock();
}

TEST_F(ImageTest, TheWalkOfATwoBitLevelMeetsItsEnd) {
  // 2-bit pixels are not addressed one by one: each row keeps its first
  // byte, and the walk steps a whole row at its end.
  kwImage2* image = makeImage("pvrtc2", 16, 8);
  kwImageLevel level;
  ASSERT_EQ(image->lock(&level, nullptr, true), 0);
  const kwImageLevel::iterator last = level.end();
  int visits = 0;
  for (auto it = level.begin(); it != last && visits <= 16 * 8; ++it) ++visits;
  EXPECT_EQ(visits, 16 * 8);
  image->unlock();
}

TEST_F(ImageTest, ReleasingAnImageWithoutATextureTouchesNoDevice) {
  kwGlRecorder gl;
  gl.install();
  auto* device = static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(device, nullptr);
  gl.clear();
  auto* image = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
  image->allocateData(image->allocate(2, 2, 1, 1, 1, format("r8g8b8a8")));
  EXPECT_EQ(image->_texHandle, -1);
  image->release();
  EXPECT_TRUE(gl.calls.empty());
  Core::kwObjectRelease(device);
}

TEST_F(ImageTest, CopiesAreNeverLocked) {
  kwImage2* image = makeImage("r8g8b8a8", 2, 2, rgbaBytes({1, 2, 3, 4}));
  ASSERT_EQ(image->lock(nullptr, nullptr, true), 0);
  image->_texHandle = 9;
  auto* copy = static_cast<kwImage2*>(image->createCopy(nullptr, 0));
  image->unlock();
  ASSERT_NE(copy, nullptr);
  _images.push_back(copy);
  EXPECT_EQ(copy->_lockCount, 0);
  EXPECT_EQ(copy->_lockedMemory, nullptr);
  EXPECT_EQ(copy->_texHandle, -1);
  EXPECT_EQ(bytesOf(copy), rgbaBytes({1, 2, 3, 4}));
  image->_texHandle = -1;
}

TEST_F(ImageTest, PlatformSwitchesConvertToTheRunningPlatformAndBack) {
  kwImage2* image = makeImage("r5g6b5", 1, 1, {0xA1, 0x20});
  ASSERT_EQ(image->makeConcrete(), 0);
  EXPECT_STREQ(nameOf(image), "b5g6r5_quern");
  EXPECT_EQ(bytesOf(image), (std::vector<uint8_t>{0xA4, 0x08, 0, 0}));  // red and blue exchanged; rows of 4 bytes
  EXPECT_EQ(image->makeConcrete(), 0);                              // already the running platform's
  EXPECT_STREQ(nameOf(image), "b5g6r5_quern");
  ASSERT_EQ(image->makeAbstract(), 0);
  EXPECT_STREQ(nameOf(image), "r5g6b5");
  EXPECT_EQ(bytesOf(image), (std::vector<uint8_t>{0xA1, 0x20}));

  // Every format the PNG reader gives has an upload twin.
  const std::pair<const char*, const char*> twins[] = {{"r8g8b8a8", "r8g8b8a8_quern"},
                                                       {"r8g8b8", "r8g8b8_quern"},
                                                       {"l8", "l8_quern"},
                                                       {"l8a8", "l8a8_quern"},
                                                       {"l4a4", "l8a8_quern"},
                                                       {"p8_r8g8b8a8", "p8_r8g8b8a8_quern"},
                                                       {"p4_r8g8b8a8", "p4_r8g8b8a8_quern"},
                                                       {"r4g4b4a4", "a4b4g4r4_quern"},
                                                       {"r5g5b5a1", "a1b5g5r5_quern"}};
  for (const auto& [from, to] : twins) {
    kwImage2* i = makeImage(from, 4, 4);
    EXPECT_EQ(i->makeConcrete(), 0) << from;
    EXPECT_STREQ(nameOf(i), to) << from;
  }

  // The palette upload forms hold powers of two only: other sizes go up
  // as full colour, their entries looked up.
  for (const char* name : {"p4_r8g8b8a8", "p8_r8g8b8a8"}) {
    for (const auto& [w, h] : {std::pair{33, 17}, std::pair{7, 5}}) {
      std::vector<uint8_t> bytes(name[1] == '4' ? 64 : 1024, 0);
      bytes[4] = 9;  // entry 1: red 9, opaque
      bytes[7] = 255;
      bytes.push_back(name[1] == '4' ? 0x11 : 0x01);  // texel 0 of row 0 uses entry 1
      kwImage2* odd = makeImage(name, w, h, bytes);
      ASSERT_EQ(odd->makeConcrete(), 0) << name << " " << w;
      EXPECT_STREQ(nameOf(odd), "r8g8b8a8_quern") << name << " " << w;
      const std::vector<uint8_t> got = bytesOf(odd);
      ASSERT_GE(got.size(), 8u);
      EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 4), (std::vector<uint8_t>{9, 0, 0, 255})) << name;
    }
  }

  kwImage2::_makeConcrete = false;
  kwImage2* off = makeImage("r8g8b8a8", 1, 1);
  EXPECT_EQ(off->makeConcrete(), 0);
  EXPECT_STREQ(nameOf(off), "r8g8b8a8");
  kwImage2::_makeConcrete = true;
}

TEST_F(ImageTest, ResizeTakesTheNearestSourcePixel) {
  // 2 x 1 to 1 x 1: x = trunc(2 x 0 + 0.5) = 0.
  kwImage2* wide = makeImage("r8g8b8a8", 2, 1, rgbaBytes({0x11111111, 0x22222222}));
  ASSERT_EQ(wide->resize(wide, 1, 1, 1), 0);
  EXPECT_EQ(wide->_width, 1);
  EXPECT_EQ(bytesOf(wide), rgbaBytes({0x11111111}));

  // 4 x 1 to 2 x 1 from another image: columns trunc(2x + 0.5) = 0, 2.
  kwImage2* source = makeImage("l8", 4, 1, {10, 20, 30, 40});
  kwImage2* target = newImage();
  ASSERT_EQ(target->resize(source, 2, 1, 1), 0);
  EXPECT_STREQ(nameOf(target), "l8");
  EXPECT_EQ(bytesOf(target), (std::vector<uint8_t>{10, 30}));
  EXPECT_EQ(bytesOf(source), (std::vector<uint8_t>{10, 20, 30, 40}));

  // Every level of a chain: 4 x 4 with 3 levels to 2 x 2 with 3 levels.
  std::vector<uint8_t> chain(21);
  for (size_t i = 0; i < chain.size(); ++i) chain[i] = static_cast<uint8_t>(i);
  kwImage2* mips = makeImage("l8", 4, 4, chain, 3);
  ASSERT_EQ(mips->resize(mips, 2, 2, 1), 0);
  // Level 0 takes (0,0) (2,0) (0,2) (2,2); level 1 (1 x 1 from 2 x 2) takes
  // x = trunc(2 x 0 + 0.5) = 0; level 2 (1 x 1 from 1 x 1) its only pixel.
  EXPECT_EQ(bytesOf(mips), (std::vector<uint8_t>{0, 2, 8, 10, 16, 20}));

  // A palette image goes through "r8g8b8a8", which has no way back: the
  // resize fails and leaves the resized colour image.
  std::vector<uint8_t> palette(64 + 2, 0);
  palette[4] = 200;  // entry 1 red
  palette[64] = 0x10;
  palette[65] = 0x01;
  kwImage2* indexed = makeImage("p4_r8g8b8a8", 4, 1, palette);
  EXPECT_EQ(indexed->resize(indexed, 2, 1, 1), 1);
  EXPECT_STREQ(nameOf(indexed), "r8g8b8a8");
  EXPECT_EQ(bytesOf(indexed), (std::vector<uint8_t>{0, 0, 0, 0, 200, 0, 0, 0}));
}

TEST_F(ImageTest, ResizeStepsPaddedRowsByTheirPitch) {
  // "r8g8b8_quern" pads rows to 4 bytes: 5 x 4 has rows of 16, 3 x 4 of 12.
  // Columns trunc(5 / 3 x + 0.5) = 0, 2, 3.
  auto texel = [](int x, int y) { return std::vector<uint8_t>{static_cast<uint8_t>(10 * y + x), 100, static_cast<uint8_t>(y)}; };
  std::vector<uint8_t> source;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const std::vector<uint8_t> t = texel(x, y);
      source.insert(source.end(), t.begin(), t.end());
    }
    source.push_back(0);
  }
  kwImage2* image = makeImage("r8g8b8_quern", 5, 4, source);
  ASSERT_EQ(image->resize(image, 3, 4, 1), 0);
  EXPECT_STREQ(nameOf(image), "r8g8b8_quern");
  std::vector<uint8_t> expected;
  for (int y = 0; y < 4; ++y) {
    for (int x : {0, 2, 3}) {
      const std::vector<uint8_t> t = texel(x, y);
      expected.insert(expected.end(), t.begin(), t.end());
    }
    expected.insert(expected.end(), 3, 0);
  }
  EXPECT_EQ(bytesOf(image), expected);
}

class LoadedImageTest : public ImageTest {
 protected:
  // Saves the image as a binary object file and reads it back.
  kwImage2* roundTrip(kwImage2* image) {
    auto* out = static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    out->addObject(image, nullptr, "image");
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwb");
    EXPECT_NE(saver, nullptr);
    EXPECT_EQ(saver->write(out, "ram:/image.kwb", nullptr), 0);
    Core::kwObjectRelease(out);
    auto* in = static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    EXPECT_EQ(in->load("ram:/image.kwb", Core::kBlocking, nullptr), 0);
    kwImage2* loaded = in->getObjectCount() > 0 ? dynamic_cast<kwImage2*>(in->getObject(0)) : nullptr;
    if (loaded != nullptr) {
      loaded->addRefInternal();
      _images.push_back(loaded);
    }
    Core::kwObjectRelease(in);
    return loaded;
  }
  static void setMaxSize(int value) { Core::kwRegistry::getCurrent()->setInt("Gfx/@maxImageSize", value); }
};

TEST_F(LoadedImageTest, ImagesComeBackWithTheirPixels) {
  kwImage2* image = makeImage("r5g6b5", 2, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  kwImage2* loaded = roundTrip(image);
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(nameOf(loaded), "r5g6b5");
  EXPECT_EQ(loaded->_width, 2);
  EXPECT_EQ(loaded->_lockCount, 0);
  EXPECT_EQ(bytesOf(loaded), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(LoadedImageTest, LoadedImagesAreScaledDownToTheLimit) {
  struct Row {
    int setting, width, height, expectWidth, expectHeight;
  };
  const Row rows[] = {{256, 1024, 128, 256, 128}, {256, 200, 100, 200, 100}, {0, 1024, 128, 1024, 128}};
  for (const Row& r : rows) {
    setMaxSize(r.setting);
    kwImage2* image = makeImage("r8g8b8a8", r.width, r.height);
    kwImage2* loaded = roundTrip(image);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->_width, r.expectWidth) << r.setting << " " << r.width;
    EXPECT_EQ(loaded->_height, r.expectHeight);
    EXPECT_TRUE(loaded->isValid());
  }
}

TEST_F(LoadedImageTest, DamagedImagesAreRefusedAndStayInvalid) {
  struct Row {
    const char* fault;
    void (*damage)(kwImage2*);
  };
  const Row rows[] = {
      {"levels beyond the chain", [](kwImage2* i) { i->_levelCount = 4; }},
      {"image count 2", [](kwImage2* i) { i->_imageCount = 2; }},
      {"sides larger than the block", [](kwImage2* i) { i->_width = 64; }},
      {"several levels, side not a power of two", [](kwImage2* i) { i->_width = 3; i->_height = 1; i->_levelCount = 2; }},
      {"no format", [](kwImage2* i) { Core::kwObjectReleaseAndClear(i->_format); }},
      {"zero depth", [](kwImage2* i) { i->_depth = 0; }},
  };
  for (const Row& r : rows) {
    kwImage2* image = makeImage("r8g8b8a8", 4, 4, {}, 3);  // 84 bytes
    r.damage(image);
    Core::kwReportCapture capture;
    kwImage2* loaded = roundTrip(image);
    ASSERT_NE(loaded, nullptr) << r.fault;
    EXPECT_EQ(capture.count(1), 1) << r.fault;
    EXPECT_FALSE(loaded->isValid()) << r.fault;
    EXPECT_EQ(loaded->lock(nullptr, nullptr, true), 1);
    EXPECT_EQ(loaded->convert(format("r5g6b5")), 1);
    EXPECT_EQ(loaded->makeConcrete(), 0);
    EXPECT_EQ(loaded->resize(loaded, 1, 1, 1), 1);
  }
  // An image never set up is not damaged.
  Core::kwReportCapture capture;
  kwImage2* empty = roundTrip(newImage());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(capture.count(1), 0);
}

}  // namespace
}  // namespace Gfx
