#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/image/image2.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"
#include "tests/gfx/gfx_fixture.h"

// Images made in the tests: a format by name, an image set up and filled
// with bytes, and the bytes of a locked image read back.

namespace Gfx {

class ImageTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    kwMetaImage::getClassMetaSafe();
    kwImage2::getClassMetaSafe();
  }
  void TearDown() override {
    for (kwImage2* image : _images) Core::kwObjectRelease(image);
    _images.clear();
    GfxTest::TearDown();
  }

  static kwMetaImage* format(const char* name) {
    kwMetaImage* f = kwMetaImageInfo::getMetaImage(Core::kwStringRef(name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  // A new image, released at the end of the test.
  kwImage2* newImage() {
    auto* image = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
    _images.push_back(image);
    return image;
  }
  // Set up, zero-filled pixel memory, then the given bytes from the start
  // of the memory (palette first).
  kwImage2* makeImage(const char* name, int width, int height, const std::vector<uint8_t>& bytes = {}, int levels = 1,
                      int images = 1, int depth = 1) {
    kwImage2* image = newImage();
    const int size = image->allocate(width, height, depth, levels, images, format(name));
    EXPECT_GT(size, 0) << name;
    EXPECT_EQ(image->allocateData(size), 0);
    if (!bytes.empty()) {
      kwImageLevel level;
      EXPECT_EQ(image->lock(&level, nullptr, true), 0);
      std::memcpy(level.data, bytes.data(), bytes.size() < static_cast<size_t>(size) ? bytes.size() : size);
      image->unlock();
    }
    return image;
  }
  // Every byte of the pixel memory.
  static std::vector<uint8_t> bytesOf(kwImage2* image) {
    kwImageLevel level;
    if (image->lock(&level, nullptr, true) != 0) return {};
    std::vector<uint8_t> out(level.data, level.data + image->getDataSize());
    image->unlock();
    return out;
  }
  static const char* nameOf(kwImage2* image) {
    return image->getFormat() != nullptr ? image->getFormat()->getName().c_str() : "";
  }

  std::vector<kwImage2*> _images;
};

inline std::vector<uint8_t> rgbaBytes(std::initializer_list<uint32_t> pixels) {
  std::vector<uint8_t> out;
  for (uint32_t p : pixels) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(p >> (8 * i)));
  }
  return out;
}

}  // namespace Gfx
