// The PNG writer, on libpng 1.6 (errors jump back to the setjmp below; see
// png_loader.cpp).

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "core/io/file.h"
#include "core/runtime/memory/memory_pool.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"
#include "gfx/image/png_support.h"

namespace Gfx {

namespace {

// Records what writePng acquires, at the moment it acquires it. The object lives in writeImage's
// frame because an error inside libpng leaves writePng by longjmp, after which locals that
// function has changed can't be relied on. The caller can still read here what to unlock and free.
struct WriteState {
  Core::kwFile* file = nullptr;
  Core::kwMemoryPool* pool = nullptr;
  kwImage2* image = nullptr;  // the converted copy
  int colorType = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_colorp palette = nullptr;
  png_bytep alphas = nullptr;
  bool locked = false;
};

void writeBytes(png_structp png, png_bytep data, size_t length) {
  auto* file = static_cast<Core::kwFile*>(png_get_io_ptr(png));
  // A short write counts as a failure. png_error does not return: it jumps to the setjmp in
  // writePng, which then gives 0.
  if (file == nullptr || file->write(data, length) != length) png_error(png, "write failed");
}

// Empty but needed: given a null flush pointer, libpng falls back to its default one, which takes
// the io pointer for a FILE*.
void flush(png_structp) {}

// Gives 1 once the whole PNG is written, otherwise 0. Nothing is unlocked or freed here on either
// path; writeImage does that from the state.
int writePng(WriteState& s) {
  s.png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, &PngSupport::error, &PngSupport::warning, s.pool,
                                    &PngSupport::allocate, &PngSupport::free);
  if (s.png == nullptr) return 0;
  // Must precede the libpng calls below, which report errors by jumping here. A failure while
  // creating the write struct shows as null instead.
  if (setjmp(png_jmpbuf(s.png)) != 0) return 0;
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) return 0;
  png_set_write_fn(s.png, s.file, &writeBytes, &flush);

  kwImage2* image = s.image;
  kwMetaImage* format = image->getFormat();
  // libpng raises an error for a zero width or height, so such an image ends here, before the copy
  // is locked.
  png_set_IHDR(s.png, s.info, image->_width, image->_height, 8, s.colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  kwImageLevel level;
  if (image->lock(&level, nullptr, true) != 0) return 0;
  s.locked = true;
  if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
    const int entries = 1 << format->getPaletteIndexBits();
    // png_malloc jumps on failure, hence no null tests. Storing each pointer in the state at once
    // lets the first block be freed when the second allocation fails.
    s.palette = static_cast<png_colorp>(png_malloc(s.png, sizeof(png_color) * static_cast<size_t>(entries)));
    s.alphas = static_cast<png_bytep>(png_malloc(s.png, static_cast<size_t>(entries)));
    std::memset(s.palette, 0, sizeof(png_color) * static_cast<size_t>(entries));
    std::memset(s.alphas, 255, static_cast<size_t>(entries));
    // The palette size is in bytes at four per entry: 1024 bytes are 256 entries. With fewer
    // stored than the index bits can address, the rest stay black and opaque from the memsets
    // above.
    const int stored = format->getPaletteSize() / 4 < entries ? format->getPaletteSize() / 4 : entries;
    int lastTranslucent = -1;
    for (int i = 0; i < stored; ++i) {
      const uint8_t* entry = level.data + 4 * i;
      s.palette[i].red = entry[0];
      s.palette[i].green = entry[1];
      s.palette[i].blue = entry[2];
      if (entry[3] != 255) {
        s.alphas[i] = entry[3];
        lastTranslucent = i;
      }
    }
    png_set_PLTE(s.png, s.info, s.palette, entries);
    // PNG treats indices past the end of tRNS as opaque, so the list stops at the last translucent
    // entry: if that is entry 3, four alphas are written. A fully opaque palette gets no tRNS
    // chunk.
    if (lastTranslucent >= 0) png_set_tRNS(s.png, s.info, s.alphas, lastTranslucent + 1, nullptr);
  } else {
    png_color_8 sbit{};
    if ((s.colorType & PNG_COLOR_MASK_COLOR) != 0) {
      sbit.red = static_cast<png_byte>(format->getRedBits());
      sbit.green = static_cast<png_byte>(format->getGreenBits());
      sbit.blue = static_cast<png_byte>(format->getBlueBits());
    } else {
      sbit.gray = static_cast<png_byte>(format->getLuminanceBits());
    }
    if ((s.colorType & PNG_COLOR_MASK_ALPHA) != 0) sbit.alpha = static_cast<png_byte>(format->getAlphaBits());
    png_set_sBIT(s.png, s.info, &sbit);
  }
  png_write_info(s.png, s.info);
  // Rows of this format have four bytes per pixel but the file is RGB, so libpng drops the fourth.
  // The call follows png_write_info because libpng checks it against the colour type stored with
  // the header.
  if (std::strcmp(format->getName().c_str(), "r8g8b8x8") == 0) png_set_filler(s.png, 0, PNG_FILLER_AFTER);
  const size_t pitch = static_cast<size_t>(level.pitch());
  // PNG wants the top row first and the image keeps its bottom row first, so rows are written
  // backwards. With 3 rows and a pitch of 16 the offsets are 32, 16, 0.
  uint8_t* row = level.firstByte() + pitch * (image->_height - 1u);
  for (int y = 0; y < image->_height; ++y, row -= pitch) png_write_row(s.png, row);
  png_write_end(s.png, s.info);
  return 1;
}

kwImage2* privateCopy(kwImage2* image) {
  auto* copy = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(image->getMemoryPool()));
  if (copy == nullptr) return nullptr;
  copy->copyFrom(image, 1);
  // The conversions below may work in place: the copy's pixels must not
  // be the original's.
  if (copy->_data.getRecord() == image->_data.getRecord()) {
    // Drops the shared record before allocating, so that the copy gets pixel storage of its own to
    // fill from the original.
    copy->_data.release();
    kwImageLevel from;
    kwImageLevel to;
    if (copy->allocateData(image->getDataSize()) != 0 || image->lock(&from, nullptr, true) != 0) {
      copy->release();
      return nullptr;
    }
    if (copy->lock(&to, nullptr, true) == 0) {
      std::memcpy(to.data, from.data, static_cast<size_t>(image->getDataSize()));
      copy->unlock();
    }
    image->unlock();
  }
  return copy;
}

}  // namespace

// Matches the format by its exact name; -1 means that it can't be written directly, and also
// covers a null format.
int kwPngSaver::colorTypeOf(const kwMetaImage* format) {
  struct Row {
    const char* name;
    int colorType;
  };
  static const Row kSavable[] = {{"r8g8b8a8", PNG_COLOR_TYPE_RGB_ALPHA}, {"r8g8b8x8", PNG_COLOR_TYPE_RGB},
                                 {"r8g8b8", PNG_COLOR_TYPE_RGB},         {"p8_r8g8b8a8", PNG_COLOR_TYPE_PALETTE},
                                 {"l8", PNG_COLOR_TYPE_GRAY},            {"l8a8", PNG_COLOR_TYPE_GRAY_ALPHA}};
  if (format == nullptr) return -1;
  for (const Row& row : kSavable) {
    if (std::strcmp(format->getName().c_str(), row.name) == 0) return row.colorType;
  }
  return -1;
}

int kwPngSaver::writeImage(const char* path, kwImage2* image) {
  if (image == nullptr || !image->isValid()) return 0;
  Core::kwMemoryPool* pool = getMemoryPool();
  Core::kwFile* file = Core::kwFile::instantiateFromPool(pool);
  if (file == nullptr) return 0;
  // The image's own name serves as the path when none is given; if that is empty too, the test
  // before opening the file fails and the result is 0.
  if (path == nullptr || path[0] == '\0') path = image->getName().c_str();
  int result = 0;
  kwImage2* copy = privateCopy(image);
  if (copy != nullptr && copy->_depth == 1 && copy->convert(copy->getFormat()->getCanonical()) == 0 &&
      copy->getFormat()->isCanonical()) {
    int colorType = colorTypeOf(copy->getFormat());
    // Canonical formats outside the table get a second chance as r8g8b8a8. The conversion's result
    // isn't tested; the repeated lookup decides whether the format is now writable.
    if (colorType < 0) {
      copy->convert(kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8")));
      colorType = colorTypeOf(copy->getFormat());
    }
    // The file is opened only when the pixels are ready, so a failed conversion leaves an existing
    // file at this path untouched.
    if (colorType >= 0 && path != nullptr && path[0] != '\0' && file->open(path, Core::kwFile::kModeWrite) == 0) {
      WriteState state;
      state.file = file;
      state.pool = pool;
      state.image = copy;
      state.colorType = colorType;
      result = writePng(state);
      if (state.locked) copy->unlock();
      // The palette arrays must go before the write struct, since png_free needs it to reach the
      // pool.
      if (state.png != nullptr) {
        if (state.palette != nullptr) png_free(state.png, state.palette);
        if (state.alphas != nullptr) png_free(state.png, state.alphas);
        png_destroy_write_struct(&state.png, state.info != nullptr ? &state.info : nullptr);
      }
      file->close();
    }
  }
  Core::kwObjectRelease(copy);
  file->release();
  return result;
}

}  // namespace Gfx
