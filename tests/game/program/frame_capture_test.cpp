#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/program/frame_capture.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_level.h"
#include "gfx/image/meta_image.h"
#include "tests/gfx/image/png_fixtures.h"

// The capture's own PNG writer against the engine's PNG saver on the same
// frame: the same chunks with the same contents but for the compressed
// data, whose rows decode to the same pixels; a path that cannot be
// written leaves no file.

namespace Gfx {
namespace {

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

std::vector<Chunk> chunksOf(const std::vector<uint8_t>& file) {
  std::vector<Chunk> chunks;
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 |
                            uint32_t(file[at + 3]);
    if (at + 12 + length > file.size()) break;
    chunks.push_back({std::string(reinterpret_cast<const char*>(&file[at + 4]), 4),
                      std::vector<uint8_t>(file.begin() + long(at + 8), file.begin() + long(at + 8 + length))});
    at += 12 + length;
  }
  return chunks;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The IDAT chunks joined and inflated: the filtered rows.
std::vector<uint8_t> inflated(const std::vector<Chunk>& chunks, size_t size) {
  std::vector<uint8_t> joined;
  for (const Chunk& c : chunks) {
    if (c.type == "IDAT") joined.insert(joined.end(), c.data.begin(), c.data.end());
  }
  std::vector<uint8_t> out(size);
  uLongf length = static_cast<uLongf>(size);
  if (uncompress(out.data(), &length, joined.data(), static_cast<uLong>(joined.size())) != Z_OK) return {};
  out.resize(length);
  return out;
}

class FrameCaptureFiles : public PngTest {
 protected:
  void SetUp() override {
    PngTest::SetUp();
    folder = (std::filesystem::temp_directory_path() / ("frame_capture_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    PngTest::TearDown();
  }
  std::string folder;
};

TEST_F(FrameCaptureFiles, HoldTheSaversChunksAndPixelsWithFasterCompression) {
  for (const auto& [width, height] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{64, 48}}) {
    // A frame as the present reads it back: RGBA, rows bottom first.
    std::vector<uint8_t> frame(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 7919u) >> 3 ^ (i / 97));
    const std::string ours = folder + "/ours.png";
    ASSERT_TRUE(GameProgram::FrameCapture::writePng(ours, width, height, frame.data()));

    // The engine's saver on the same pixels, as the capture used to write.
    auto* image = kwImage2::instantiateFromPool(nullptr);
    const int size = image->allocate(width, height, 1, 1, 1, kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8")));
    ASSERT_GE(size, int(frame.size()));
    ASSERT_EQ(image->allocateData(size), 0);
    kwImageLevel level;
    ASSERT_EQ(image->lock(&level, nullptr, true), 0);
    std::memcpy(level.data, frame.data(), frame.size());
    image->unlock();
    ASSERT_EQ(saver()->writeImage("ram:/theirs.png", image), 1);
    Core::kwObjectRelease(image);

    const std::vector<uint8_t> oursFile = readFile(ours);
    const std::vector<uint8_t> theirsFile = fileBytes("ram:/theirs.png");
    ASSERT_GT(oursFile.size(), 8u);
    EXPECT_EQ(0, std::memcmp(oursFile.data(), theirsFile.data(), 8)) << "the signature";
    std::vector<Chunk> a = chunksOf(oursFile);
    std::vector<Chunk> b = chunksOf(theirsFile);
    auto plain = [](const std::vector<Chunk>& chunks) {
      std::vector<Chunk> out;
      for (const Chunk& c : chunks) {
        if (c.type != "IDAT") out.push_back(c);
      }
      return out;
    };
    const std::vector<Chunk> pa = plain(a), pb = plain(b);
    ASSERT_EQ(pa.size(), pb.size());
    for (size_t i = 0; i < pa.size(); ++i) {
      EXPECT_EQ(pa[i].type, pb[i].type);
      EXPECT_EQ(pa[i].data, pb[i].data) << pa[i].type;
    }
    // The rows decode to the same pixels, top row first; ours carries
    // the Sub filter on every row
    EXPECT_EQ(simplifiedRgba(oursFile), simplifiedRgba(theirsFile)) << width << " x " << height;
    const size_t rowBytes = size_t(width) * 4 + 1;
    const std::vector<uint8_t> rows = inflated(a, rowBytes * size_t(height));
    ASSERT_EQ(rows.size(), rowBytes * size_t(height));
    // (libpng leaves a row one pixel wide unfiltered.)
    const int filter = width == 1 ? PNG_FILTER_VALUE_NONE : PNG_FILTER_VALUE_SUB;
    for (int y = 0; y < height; ++y) EXPECT_EQ(rows[size_t(y) * rowBytes], filter) << "row " << y;
    std::vector<uint8_t> topFirst;
    for (int y = height - 1; y >= 0; --y) {
      topFirst.insert(topFirst.end(), frame.begin() + long(size_t(y) * size_t(width) * 4),
                      frame.begin() + long(size_t(y + 1) * size_t(width) * 4));
    }
    EXPECT_EQ(simplifiedRgba(oursFile), topFirst);
  }

  // A path that cannot be written: false, and nothing left there.
  const std::string missing = folder + "/no_such_folder/frame.png";
  std::vector<uint8_t> pixel(4, 9);
  EXPECT_FALSE(GameProgram::FrameCapture::writePng(missing, 1, 1, pixel.data()));
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(GameProgram::FrameCapture::writePng(folder + "/empty.png", 0, 0, pixel.data()));
  EXPECT_FALSE(std::filesystem::exists(folder + "/empty.png"));
}

}  // namespace
}  // namespace Gfx
