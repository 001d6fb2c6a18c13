// The PNG reader, on libpng 1.6.
//
// libpng raises its errors by longjmp: the part that calls libpng keeps
// all of its state in a record of the caller's frame and holds no object
// with a destructor, so a jump back to its setjmp leaves nothing behind
// but what the record lists (freed by the caller).

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "core/io/file.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"
#include "gfx/image/png_support.h"

namespace Gfx {

namespace PngSupport {

png_voidp allocate(png_structp png, png_alloc_size_t size) {
  auto* pool = static_cast<Core::kwMemoryPool*>(png_get_mem_ptr(png));
  return pool != nullptr ? pool->allocate(size) : nullptr;
}

void free(png_structp png, png_voidp block) {
  auto* pool = static_cast<Core::kwMemoryPool*>(png_get_mem_ptr(png));
  if (pool != nullptr && block != nullptr) pool->free(block);
}

[[noreturn]] void error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void warning(png_structp, png_const_charp) {}

}  // namespace PngSupport

namespace {

// The file is read in blocks of this size (one file request each) and
// libpng's small reads (chunk headers, CRCs, chunk data) are served from
// the block.
constexpr size_t kReadBlockSize = 64 * 1024;

struct ReadState {
  // In
  Core::kwFile* file = nullptr;
  Core::kwMemoryPool* pool = nullptr;
  kwImage2* image = nullptr;
  // Out
  kwMetaImage* finalFormat = nullptr;
  // Owned while reading (freed by the caller)
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
  png_bytepp rows = nullptr;
  png_bytep buffer = nullptr;
  png_bytep block = nullptr;  // kReadBlockSize bytes of the file
  size_t blockFill = 0, blockAt = 0;
  bool locked = false;
};

void readBytes(png_structp png, png_bytep data, size_t length) {
  auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
  while (length > 0) {
    if (s->blockAt == s->blockFill) {
      // A read as long as a block goes straight to the caller's bytes.
      if (length >= kReadBlockSize) {
        if (s->file->read(data, length) != length) png_error(png, "truncated file");
        return;
      }
      s->blockFill = static_cast<size_t>(s->file->read(s->block, kReadBlockSize));
      s->blockAt = 0;
      if (s->blockFill == 0) png_error(png, "truncated file");
    }
    const size_t n = length < s->blockFill - s->blockAt ? length : s->blockFill - s->blockAt;
    std::memcpy(data, s->block + s->blockAt, n);
    s->blockAt += n;
    data += n;
    length -= n;
  }
}

kwMetaImage* formatNamed(const char* name) { return kwMetaImageInfo::getMetaImage(Core::kwStringRef(name)); }

// The read and final formats of a colour type after the read transforms.
bool chooseFormats(int colorType, const png_color_8* sbit, int paletteEntries, kwMetaImage** read, kwMetaImage** final) {
  const char* readName = nullptr;
  const char* finalName = nullptr;
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      readName = finalName = "l8";
      break;
    case PNG_COLOR_TYPE_RGB:
      readName = "r8g8b8";
      finalName = sbit != nullptr && sbit->red == 5 && sbit->green == 6 && sbit->blue == 5 ? "r5g6b5" : "r8g8b8";
      break;
    case PNG_COLOR_TYPE_PALETTE:
      readName = finalName = paletteEntries > 16 ? "p8_r8g8b8a8" : "p4_r8g8b8a8";
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      readName = "l8a8";
      finalName = sbit != nullptr && sbit->gray == 4 && sbit->alpha == 4 ? "l4a4" : "l8a8";
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      readName = "r8g8b8a8";
      finalName = "r8g8b8a8";
      if (sbit != nullptr && sbit->red == 5 && sbit->green == 5 && sbit->blue == 5 && sbit->alpha == 1) finalName = "r5g5b5a1";
      if (sbit != nullptr && sbit->red == 4 && sbit->green == 4 && sbit->blue == 4 && sbit->alpha == 4) finalName = "r4g4b4a4";
      break;
    default:
      return false;
  }
  *read = formatNamed(readName);
  *final = formatNamed(finalName);
  return *read != nullptr && *final != nullptr;
}

// Everything that calls libpng; 1 when the pixels are in the image.
int readPng(ReadState& s) {
  s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, &PngSupport::error, &PngSupport::warning, s.pool,
                                   &PngSupport::allocate, &PngSupport::free);
  if (s.png == nullptr) return 0;
  if (setjmp(png_jmpbuf(s.png)) != 0) return 0;
  s.info = png_create_info_struct(s.png);
  s.endInfo = png_create_info_struct(s.png);
  if (s.info == nullptr || s.endInfo == nullptr) return 0;
  s.block = static_cast<png_bytep>(png_malloc(s.png, kReadBlockSize));
  png_set_sig_bytes(s.png, 4);
  png_set_read_fn(s.png, &s, &readBytes);
  png_set_user_limits(s.png, kwPngLoader::kMaxSide, kwPngLoader::kMaxSide);

  png_read_info(s.png, s.info);
  const int sourceType = png_get_color_type(s.png, s.info);
  const int sourceDepth = png_get_bit_depth(s.png, s.info);
  const bool hasTrns = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
  png_set_strip_16(s.png);
  // 4-bit palette indices stay packed, two a byte, the first pixel in the
  // low half as the engine keeps them: libpng writes them straight into
  // the image. Narrower indices are widened to bytes and packed below.
  png_colorp sourcePalette = nullptr;
  int sourceEntries = 0;
  if (png_get_PLTE(s.png, s.info, &sourcePalette, &sourceEntries) == 0) sourceEntries = 0;
  const bool packed = sourceType == PNG_COLOR_TYPE_PALETTE && sourceDepth == 4 && sourceEntries <= 16;
  if (packed) png_set_packswap(s.png);
  if (sourceDepth < 8) {
    if (sourceType == PNG_COLOR_TYPE_PALETTE && !packed) png_set_packing(s.png);
    if (sourceType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(s.png);
  }
  if (hasTrns && (sourceType == PNG_COLOR_TYPE_GRAY || sourceType == PNG_COLOR_TYPE_RGB)) png_set_tRNS_to_alpha(s.png);
  // Interlaced files come out whole only when every pass is read with
  // interlace handling on (also on the row-by-row path below).
  const int passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0;
  png_get_IHDR(s.png, s.info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
  if (width == 0 || height == 0 || width > kwPngLoader::kMaxSide || height > kwPngLoader::kMaxSide ||
      static_cast<uint64_t>(width) * height > kwPngLoader::kMaxPixels || depth != (packed ? 4 : 8)) {
    return 0;
  }
  png_color_8p sbit = nullptr;
  if (png_get_valid(s.png, s.info, PNG_INFO_sBIT) == 0 || png_get_sBIT(s.png, s.info, &sbit) == 0) sbit = nullptr;
  png_colorp palette = nullptr;
  int paletteEntries = 0;
  if (png_get_PLTE(s.png, s.info, &palette, &paletteEntries) == 0) paletteEntries = 0;
  png_bytep alphas = nullptr;
  int alphaCount = 0;
  if (png_get_tRNS(s.png, s.info, &alphas, &alphaCount, nullptr) == 0 || colorType != PNG_COLOR_TYPE_PALETTE) {
    alphas = nullptr;
    alphaCount = 0;
  }

  kwMetaImage* readFormat = nullptr;
  if (!chooseFormats(colorType, sbit, paletteEntries, &readFormat, &s.finalFormat)) return 0;
  const int size = s.image->allocate(static_cast<int>(width), static_cast<int>(height), 1, 1, 1, readFormat);
  if (size == 0 || s.image->allocateData(size) != 0 || !s.image->isValid()) return 0;
  kwImageLevel level;
  if (s.image->lock(&level, nullptr, true) != 0) return 0;
  s.locked = true;

  // The palette: 16 entries for a 4-bit image, else the file's count.
  if (readFormat->hasPalette() && paletteEntries > 0) {
    int entries = paletteEntries <= 16 ? 16 : paletteEntries;
    if (entries > 256) entries = 256;
    for (int i = 0; i < entries; ++i) {
      uint8_t* entry = level.data + 4 * i;
      entry[0] = i < paletteEntries ? palette[i].red : 0;
      entry[1] = i < paletteEntries ? palette[i].green : 0;
      entry[2] = i < paletteEntries ? palette[i].blue : 0;
      entry[3] = alphas != nullptr && i < alphaCount ? alphas[i] : 255;
    }
  }

  // Rows: the file's first row is the image's last.
  const size_t pitch = static_cast<size_t>(level.pitch());
  uint8_t* first = level.firstByte();
  auto imageRow = [&](png_uint_32 y) { return first + (height - 1 - y) * pitch; };
  if (packed && readFormat->getPaletteIndexBits() != 4) return 0;
  if (readFormat->getPaletteIndexBits() == 4 && !packed) {
    const bool interlaced = passes > 1;
    const size_t bufferSize = static_cast<size_t>(width) * (interlaced ? height : 1);
    s.buffer = static_cast<png_bytep>(png_malloc(s.png, bufferSize));
    std::memset(s.buffer, 0, bufferSize);
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) {
        png_bytep indices = s.buffer + (interlaced ? static_cast<size_t>(y) * width : 0);
        png_read_row(s.png, indices, nullptr);
        if (interlaced && pass + 1 < passes) continue;
        uint8_t* out = imageRow(y);
        for (png_uint_32 x = 0; x < width; x += 2) {
          const uint8_t low = indices[x] & 0x0Fu;
          const uint8_t high = x + 1 < width ? static_cast<uint8_t>(indices[x + 1] & 0x0Fu) : 0;
          out[x >> 1] = static_cast<uint8_t>(low | (high << 4));
        }
      }
    }
  } else {
    if (png_get_rowbytes(s.png, s.info) > pitch) return 0;
    s.rows = static_cast<png_bytepp>(png_malloc(s.png, sizeof(png_bytep) * height));
    for (png_uint_32 y = 0; y < height; ++y) s.rows[y] = imageRow(y);
    png_read_image(s.png, s.rows);
    // The half byte after the last pixel of an odd row is the file's
    // padding: the image keeps it 0.
    if (packed && (width & 1) != 0) {
      for (png_uint_32 y = 0; y < height; ++y) s.rows[y][width >> 1] &= 0x0Fu;
    }
  }
  png_read_end(s.png, s.endInfo);
  return 1;
}

}  // namespace

bool kwPngLoader::testFileMemory(const void* memory, uint32_t size) const {
  return memory != nullptr && size >= 4 && png_sig_cmp(static_cast<png_const_bytep>(memory), 0, 4) == 0;
}

int kwPngLoader::readImage(const char* path, kwImage2* image) {
  if (path == nullptr || image == nullptr) return 0;
  kwMetaImage::getClassMetaSafe();
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdTemporary);
  Core::kwFile* file = Core::kwFile::instantiateFromPool(pool);
  if (file == nullptr) return 0;
  if (file->open(path, Core::kwFile::kModeRead) != 0) {
    file->release();
    return 0;
  }
  uint8_t signature[4] = {};
  int result = 0;
  if (file->read(signature, 4) == 4 && png_sig_cmp(signature, 0, 4) == 0) {
    ReadState state;
    state.file = file;
    state.pool = pool;
    state.image = image;
    const int read = readPng(state);
    if (state.locked) image->unlock();
    if (state.png != nullptr) {
      if (state.rows != nullptr) png_free(state.png, state.rows);
      if (state.buffer != nullptr) png_free(state.png, state.buffer);
      if (state.block != nullptr) png_free(state.png, state.block);
      png_destroy_read_struct(&state.png, state.info != nullptr ? &state.info : nullptr,
                              state.endInfo != nullptr ? &state.endInfo : nullptr);
    }
    if (read == 1) {
      image->setName(path);
      result = image->convert(state.finalFormat) == 0 ? 1 : 0;
    }
  }
  file->close();
  file->release();
  return result;
}

}  // namespace Gfx
