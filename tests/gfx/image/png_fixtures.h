/*
 * Builds PNG files in memory from a PngSpec, reads them back through libpng for a reference, and
 * passes them to the engine as memory files. A test fills a spec, turns it into bytes with
 * writePngFile, registers those with addFile and loads the returned path with read. The engine's
 * pixels, put in file order by rgbaTopFirst, can then be compared byte for byte with
 * simplifiedRgba. Files the engine saves travel the other way, through fileBytes into
 * readPngHeader or simplifiedRgba.
 */
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/io/file.h"
#include "core/io/file_context.h"
#include "tests/gfx/image/image_test_helpers.h"

// PNG files made by libpng in the tests, the simplified API's RGBA answer
// as the reference, and memory files the engine reads them from.

namespace Gfx {

// The defaults give a 1x1 RGBA file of depth 8. Before writing, rows must hold rowBytes() * height
// bytes, as writePngFile takes pointers into it without checking its size.
struct PngSpec {
  int width = 1, height = 1, colorType = PNG_COLOR_TYPE_RGB_ALPHA, bitDepth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlphas;
  bool hasKey = false;
  png_color_16 key{};
  bool hasSbit = false;
  png_color_8 sbit{};
  std::vector<uint8_t> rows;  // PNG rows, top first, packed as the file stores them

  int channels() const {
    switch (colorType) {
      case PNG_COLOR_TYPE_GRAY:
      case PNG_COLOR_TYPE_PALETTE: return 1;
      case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
      case PNG_COLOR_TYPE_RGB: return 3;
      default: return 4;
    }
  }
  // Rounds the bits of a row up to whole bytes: 13 pixels of 4-bit palette indices are 52 bits, so
  // 7 bytes with the last half unused.
  size_t rowBytes() const { return (static_cast<size_t>(width) * channels() * bitDepth + 7) / 8; }
  // Deterministic noise rows (palette indices kept below the palette size).
  PngSpec& noise(uint32_t seed) {
    rows.resize(rowBytes() * height);
    uint32_t s = seed * 2654435761u + 1;
    for (uint8_t& b : rows) {
      s = s * 1664525u + 1013904223u;
      // The top byte is taken because the low bits of such a generator repeat after few steps.
      b = static_cast<uint8_t>(s >> 24);
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE && !palette.empty()) {
      const int perByte = 8 / bitDepth;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          uint8_t& b = rows[y * rowBytes() + x / perByte];
          // PNG puts the leftmost pixel in the highest bits. At depth 2, pixel 1 has shift 8 - 2 *
          // 2 = 4 and mask 0x30; its index is reduced modulo the palette size and put back without
          // touching its neighbours.
          const int shift = 8 - bitDepth * (x % perByte + 1);
          const int mask = ((1 << bitDepth) - 1) << shift;
          const int index = ((b & mask) >> shift) % static_cast<int>(palette.size());
          b = static_cast<uint8_t>((b & ~mask) | (index << shift));
        }
      }
    }
    return *this;
  }
  // Call this before noise(), which reduces indices only when a palette is already there. The
  // casts wrap at 256, so entry 9 has blue 279 - 256 = 23.
  PngSpec& colors(int n) {
    palette.resize(n);
    for (int i = 0; i < n; ++i) palette[i] = png_color{static_cast<png_byte>(i * 7 + 3), static_cast<png_byte>(255 - i),
                                                       static_cast<png_byte>(i * 31)};
    return *this;
  }
};

inline void pngWriteToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

inline std::vector<uint8_t> writePngFile(const PngSpec& spec) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a spec it rejects yields an empty vector.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, &pngWriteToVector, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.paletteAlphas.empty()) {
    png_set_tRNS(png, info, spec.paletteAlphas.data(), static_cast<int>(spec.paletteAlphas.size()), nullptr);
  }
  if (spec.hasKey) png_set_tRNS(png, info, nullptr, 0, &spec.key);
  if (spec.hasSbit) png_set_sBIT(png, info, &spec.sbit);
  // Writes the chunks that stand before the pixels, so the palette, tRNS and sBIT must be set on
  // info by now.
  png_write_info(png, info);
  std::vector<png_bytep> rows(spec.height);
  for (int y = 0; y < spec.height; ++y) rows[y] = const_cast<png_bytep>(spec.rows.data() + y * spec.rowBytes());
  // Makes the Adam7 passes itself when the file is interlaced, so the row pointers are full rows
  // in both cases.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The simplified API's RGBA rows, top first; empty when it refuses.
inline std::vector<uint8_t> simplifiedRgba(const std::vector<uint8_t>& file, int* width = nullptr,
                                           int* height = nullptr) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) return {};
  // Must be set between the two calls: the first fills in the file's own format, and both
  // PNG_IMAGE_SIZE and the final read go by this field.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) == 0) return {};
  if (width != nullptr) *width = static_cast<int>(image.width);
  if (height != nullptr) *height = static_cast<int>(image.height);
  png_image_free(&image);
  return out;
}

// What a written PNG says of itself.
struct PngHeader {
  png_uint_32 width = 0, height = 0;
  // colorType starts at -1 because 0 is a real type, gray; a file whose header cannot be read thus
  // matches none.
  int bitDepth = 0, colorType = -1, paletteEntries = 0, alphaEntries = 0;
  bool hasSbit = false;
  png_color_8 sbit{};
};

inline void pngReadFromVector(png_structp png, png_bytep data, size_t length) {
  auto* cursor = static_cast<std::pair<const std::vector<uint8_t>*, size_t>*>(png_get_io_ptr(png));
  // png_error does not return; it jumps to the setjmp in readPngHeader, so the copy below never
  // runs past the end of the file.
  if (cursor->second + length > cursor->first->size()) png_error(png, "short");
  std::memcpy(data, cursor->first->data() + cursor->second, length);
  cursor->second += length;
}

inline PngHeader readPngHeader(const std::vector<uint8_t>& file) {
  PngHeader h;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::pair<const std::vector<uint8_t>*, size_t> cursor{&file, 0};
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &cursor, &pngReadFromVector);
    png_read_info(png, info);
    png_get_IHDR(png, info, &h.width, &h.height, &h.bitDepth, &h.colorType, nullptr, nullptr, nullptr);
    png_color_8p sbit = nullptr;
    if (png_get_sBIT(png, info, &sbit) != 0) {
      h.hasSbit = true;
      // Copied because the pointer leads into info, which is destroyed before the function
      // returns.
      h.sbit = *sbit;
    }
    png_colorp palette = nullptr;
    png_get_PLTE(png, info, &palette, &h.paletteEntries);
    png_bytep alphas = nullptr;
    png_get_tRNS(png, info, &alphas, &h.alphaEntries, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return h;
}

// Memory files for the engine, kept for the test's duration.
class PngTest : public ImageTest {
 protected:
  std::string addFile(const std::vector<uint8_t>& bytes) {
    // A deque leaves its elements in place on push_back, so the data pointers given to the file
    // context for earlier files stay valid.
    _files.push_back(bytes);
    // Gives an empty file a non-null data pointer; the size registered below is still 0.
    if (_files.back().empty()) _files.back().push_back(0);
    const std::string path = "ram:/fixture_" + std::to_string(_files.size()) + ".png";
    EXPECT_EQ(Core::kwFileContext::getInstance()->addMemoryFile(path.c_str(), _files.back().data(),
                                                               static_cast<uint32_t>(bytes.size()), true),
              0);
    return path;
  }
  static std::vector<uint8_t> fileBytes(const std::string& path) {
    Core::kwFile file;
    if (file.open(path.c_str(), Core::kwFile::kModeRead) != 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(file.getSize()));
    // A short read gives the same empty result as a file that does not open.
    if (file.read(bytes.data(), bytes.size()) != bytes.size()) bytes.clear();
    file.close();
    return bytes;
  }
  static kwPngLoader* loader() {
    kwPngLoader::getClassMetaSafe();
    return static_cast<kwPngLoader*>(Core::kwObjectLoader::getLoaderOfClass(kwPngLoader::getClassMetaSafe()));
  }
  static kwPngSaver* saver() {
    kwPngSaver::getClassMetaSafe();
    return static_cast<kwPngSaver*>(Core::kwObjectSaver::findSaverByExtension("png"));
  }
  // Reads a file into a new image; null when the reader refuses it.
  kwImage2* read(const std::string& path) {
    kwImage2* image = newImage();
    // readImage reports success as 1, while convert below reports it as 0.
    return loader()->readImage(path.c_str(), image) == 1 ? image : nullptr;
  }
  // The image's pixels as "r8g8b8a8" rows, top first (the image is
  // converted).
  static std::vector<uint8_t> rgbaTopFirst(kwImage2* image) {
    if (image->convert(kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8"))) != 0) return {};
    const std::vector<uint8_t> bottomFirst = bytesOf(image);
    const size_t row = static_cast<size_t>(image->_width) * 4;
    std::vector<uint8_t> out;
    // The engine keeps the bottom row first, so the rows are copied from the last to the first.
    for (int y = image->_height - 1; y >= 0; --y) {
      out.insert(out.end(), bottomFirst.begin() + y * row, bottomFirst.begin() + (y + 1) * row);
    }
    return out;
  }

  std::deque<std::vector<uint8_t>> _files;
};

}  // namespace Gfx
