#include "gfx/image/pixel_convert.h"

#include <cstring>

#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"
#include "gfx/image/pixel_traits.h"
#include "gfx/image/tile_layouts.h"

namespace Gfx {

namespace {

using namespace ImageTraits;

using TileFunction = int (*)(const kwImageLevel*, const kwImageLevel*);

TileFunction tileRoutine(const kwMetaImage* format) {
  switch (format->getPlatform()) {
    case KW_GFX_PLATFORM_WII: return &tileWii;
    case KW_GFX_PLATFORM_PS3: return &swizzlePs3;
    default: return nullptr;
  }
}

TileFunction untileRoutine(const kwMetaImage* format) {
  switch (format->getPlatform()) {
    case KW_GFX_PLATFORM_WII: return &untileWii;
    case KW_GFX_PLATFORM_PS3: return &unswizzlePs3;
    default: return nullptr;
  }
}

// The geometry of one level as the walks use it.
struct Walk {
  uint8_t* first;
  int width, rows, pitch, skip;
};
Walk walkOf(const kwImageLevel* level) {
  return {level->firstByte(), level->levelWidth(), level->levelHeight() * level->levelDepth(), level->pitch(),
          level->rowSkip()};
}

// Every pixel of a level replaced by its value in layout D (written at the
// start of the pixel's own bytes; D and S have the same size).
template <class D, class S, class Rule>
void convertInPlace(const kwImageLevel* level) {
  const Walk w = walkOf(level);
  uint8_t* p = w.first;
  for (int row = 0; row < w.rows; ++row) {
    for (int x = 0; x < w.width; ++x, p += S::bytes) D::store(p, Rule::at(p));
    p += w.skip;
  }
}

}  // namespace

template <class D, class S>
int kwImagePlugin::convert(kwImageLevel* dst, const kwImageLevel* src) {
  if (dst == nullptr || src == nullptr || dst->format == nullptr || src->format == nullptr) return 1;
  if (dst->format->getBitsPerPixel() != D::bits || src->format->getBitsPerPixel() != S::bits) return 1;
  const bool swapD = dst->format->isBigEndian();
  const bool swapS = src->format->isBigEndian();
  if (dst->format->isTile()) {
    const TileFunction tile = tileRoutine(dst->format);
    if (tile == nullptr || D::bytes != S::bytes) return 1;
    if (swapS) swapLevelBytes(src);
    convertInPlace<D, S, InPlaceConversion<D, S>>(src);
    int result;
    if (swapD) {
      swapLevelBytes(src);
      result = tile(dst, src);
      swapLevelBytes(src);
    } else {
      result = tile(dst, src);
    }
    convertInPlace<S, D, InPlaceConversion<S, D>>(src);
    if (swapS) swapLevelBytes(src);
    return result;
  }
  if (src->format->isTile()) {
    const TileFunction untile = untileRoutine(src->format);
    if (untile == nullptr || D::bytes != S::bytes) return 1;
    if (untile(dst, src) == 1) return 1;
    if (swapS) swapLevelBytes(dst);
    convertInPlace<D, S, InPlaceConversion<D, S>>(dst);
    if (swapD) swapLevelBytes(dst);
    return 0;
  }
  if (swapS) swapLevelBytes(src);
  if (swapD) swapLevelBytes(dst);
  const Walk to = walkOf(dst);
  const Walk from = walkOf(src);
  uint8_t* out = to.first;
  const uint8_t* in = from.first;
  if (to.skip == 0 && from.skip == 0) {
    const int64_t n = static_cast<int64_t>(to.width) * to.rows;
    for (int64_t i = 0; i < n; ++i, out += D::bytes, in += S::bytes) {
      D::store(out, Conversion<D, S>::at(in));
    }
  } else {
    for (int row = 0; row < to.rows; ++row) {
      for (int x = 0; x < to.width; ++x, out += D::bytes, in += S::bytes) {
        D::store(out, Conversion<D, S>::at(in));
      }
      out += to.skip;
      in += from.skip;
    }
  }
  if (swapS) swapLevelBytes(src);
  if (swapD) swapLevelBytes(dst);
  return 0;
}

// ---- The instances ----

#define KW_CONVERT_INSTANCE(D, S) \
  template int kwImagePlugin::convert<ImageTraits::D, ImageTraits::S>(kwImageLevel*, const kwImageLevel*);

#define KW_CONVERT_PAIR(A, B) KW_CONVERT_INSTANCE(A, B) KW_CONVERT_INSTANCE(B, A)

KW_CONVERT_PAIR(R8G8B8, R8G8B8A8)
KW_CONVERT_PAIR(R5G6B5, R8G8B8A8)
KW_CONVERT_PAIR(R5G5B5A1, R8G8B8A8)
KW_CONVERT_PAIR(R4G4B4A4, R8G8B8A8)
KW_CONVERT_PAIR(R4G4B4A3X1, R8G8B8A8)
KW_CONVERT_PAIR(R8G8B8, R8G8B8X8)
KW_CONVERT_PAIR(R8G8, R8G8B8A8)
KW_CONVERT_PAIR(R8G8, R8G8B8X8)
KW_CONVERT_PAIR(B8G8R8A8, R8G8B8A8)
KW_CONVERT_PAIR(B8G8R8X8, R8G8B8X8)
KW_CONVERT_PAIR(B5G5R5A1, R8G8B8A8)
KW_CONVERT_PAIR(B5G6R5, R8G8B8A8)
KW_CONVERT_PAIR(B8G8R8X8, R8G8B8A8)
KW_CONVERT_PAIR(B8G8R8X8, R8G8B8)
KW_CONVERT_PAIR(B8G8R8X8, B8G8R8)
KW_CONVERT_PAIR(B5G5R5A1, R5G5B5A1)
KW_CONVERT_PAIR(B5G6R5, R5G6B5)
KW_CONVERT_PAIR(A1B5G5R5, R5G5B5A1)
KW_CONVERT_PAIR(A4B4G4R4, R4G4B4A4)
KW_CONVERT_PAIR(B4G4R4A4, R4G4B4A4)
KW_CONVERT_PAIR(B4G4R4A3X1, R4G4B4A3X1)
// The gray formats: into "r8g8b8a8" (one way), and between the two
// gray-alpha widths.
KW_CONVERT_INSTANCE(R8G8B8A8, L8)
KW_CONVERT_INSTANCE(R8G8B8A8, L8A8)
KW_CONVERT_INSTANCE(R8G8B8A8, L4A4)
KW_CONVERT_PAIR(L4A4, L8A8)

#undef KW_CONVERT_PAIR
#undef KW_CONVERT_INSTANCE

// ---- Shared routines ----

int copyLevelRows(const kwImageLevel* dst, const kwImageLevel* src) {
  const int pd = dst->pitch();
  const int ps = src->pitch();
  const int n = pd < ps ? pd : ps;
  const int blockHeight = dst->format->isCompressed() && dst->format->getBlockHeight() > 0 ? dst->format->getBlockHeight() : 1;
  const int rowsPerSlice = (dst->levelHeight() + blockHeight - 1) / blockHeight;
  const int rows = rowsPerSlice * dst->levelDepth();
  uint8_t* to = dst->firstByte();
  const uint8_t* from = src->firstByte();
  for (int row = 0; row < rows; ++row, to += pd, from += ps) std::memcpy(to, from, static_cast<size_t>(n));
  return 0;
}

int swapLevelBytes(const kwImageLevel* level) {
  uint8_t* first = level->firstByte();
  uint8_t* end = level->nextFirstByte();
  const int bytes = level->bitsPerPixel() / 8;
  if (bytes == 4) {
    for (uint8_t* p = first; p + 4 <= end; p += 4) {
      uint8_t t = p[0];
      p[0] = p[3];
      p[3] = t;
      t = p[1];
      p[1] = p[2];
      p[2] = t;
    }
  } else if (bytes == 2) {
    swapLevelWords16(level);
  }
  return 0;
}

void swapLevelWords16(const kwImageLevel* level) {
  uint8_t* first = level->firstByte();
  uint8_t* end = level->nextFirstByte();
  for (uint8_t* p = first; p + 2 <= end; p += 2) {
    const uint8_t t = p[0];
    p[0] = p[1];
    p[1] = t;
  }
}

// ---- Registered functions ----

int copyConvert(kwImageLevel* dst, const kwImageLevel* src) {
  if (dst->index == 0) {
    const int palette = dst->paletteSize() < src->paletteSize() ? dst->paletteSize() : src->paletteSize();
    if (palette > 0) std::memcpy(dst->data, src->data, static_cast<size_t>(palette));
  }
  if (dst->format->isCompressed()) return copyLevelRows(dst, src);
  const bool swap = src->format->isBigEndian() != dst->format->isBigEndian();
  if (dst->format->isTile()) {
    if (swap) swapLevelBytes(src);
    int result = 1;
    if (dst->format->getPlatform() == KW_GFX_PLATFORM_WII) {
      result = tileWii(dst, src);
    } else if (dst->format->getPlatform() == KW_GFX_PLATFORM_PS3) {
      swizzlePs3(dst, src);
      result = 0;
    }
    if (swap) swapLevelBytes(src);
    return result;
  }
  if (src->format->isTile()) {
    int result;
    if (src->format->getPlatform() == KW_GFX_PLATFORM_WII) {
      result = untileWii(dst, src);
    } else if (src->format->getPlatform() == KW_GFX_PLATFORM_PS3) {
      result = unswizzlePs3(dst, src);
    } else {
      return 1;
    }
    if (result == 1) return 1;
    if (swap) swapLevelBytes(dst);
    return 0;
  }
  copyLevelRows(dst, src);
  if (swap) swapLevelBytes(dst);
  return 0;
}

int convertUnsupported(kwImageLevel*, const kwImageLevel*) { return 1; }

namespace {

int64_t packedPixels(const kwImageLevel* dst) {
  return static_cast<int64_t>(dst->levelWidth()) * dst->levelHeight() * dst->levelDepth();
}

uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
uint8_t narrow16(uint32_t v) { return static_cast<uint8_t>((v * 255u + 32767u) / 65535u); }

}  // namespace

int convertRgba8ToRg16(kwImageLevel* dst, const kwImageLevel* src) {
  uint8_t* out = dst->firstByte();
  const uint8_t* in = src->firstByte();
  for (int64_t i = packedPixels(dst); i > 0; --i, out += 4, in += 4) {
    store16(out, static_cast<uint16_t>(in[0] * 257u));
    store16(out + 2, static_cast<uint16_t>(in[1] * 257u));
  }
  return 0;
}

int convertRg16ToRgba8(kwImageLevel* dst, const kwImageLevel* src) {
  uint8_t* out = dst->firstByte();
  const uint8_t* in = src->firstByte();
  for (int64_t i = packedPixels(dst); i > 0; --i, out += 4, in += 4) {
    out[0] = narrow16(load16(in));
    out[1] = narrow16(load16(in + 2));
    out[2] = 0;
    out[3] = 255;
  }
  return 0;
}

int convertRgba8ToRg16Signed(kwImageLevel* dst, const kwImageLevel* src) {
  uint8_t* out = dst->firstByte();
  const uint8_t* in = src->firstByte();
  for (int64_t i = packedPixels(dst); i > 0; --i, out += 4, in += 4) {
    for (int c = 0; c < 2; ++c) {
      float f = static_cast<float>(in[c]) / 255.0f;
      f = f * 65535.0f;
      f = f + -32767.0f;
      const int16_t v = f > 32767.0f ? int16_t{32767} : static_cast<int16_t>(f);
      std::memcpy(out + 2 * c, &v, 2);
    }
  }
  return 0;
}

int convertRg16SignedToRgba8(kwImageLevel* dst, const kwImageLevel* src) {
  uint8_t* out = dst->firstByte();
  const uint8_t* in = src->firstByte();
  for (int64_t i = packedPixels(dst); i > 0; --i, out += 4, in += 4) {
    for (int c = 0; c < 2; ++c) {
      int16_t v;
      std::memcpy(&v, in + 2 * c, 2);
      float f = static_cast<float>(v) + 32767.0f;
      f = f / 65535.0f;
      f = f * 255.0f;
      out[c] = static_cast<uint8_t>(static_cast<int>(f));
    }
    out[2] = 0;
    out[3] = 255;
  }
  return 0;
}

int convertRgba8ToRgba16(kwImageLevel* dst, const kwImageLevel* src) {
  uint8_t* out = dst->firstByte();
  const uint8_t* in = src->firstByte();
  for (int64_t i = packedPixels(dst); i > 0; --i, out += 8, in += 4) {
    for (int c = 0; c < 4; ++c) store16(out + 2 * c, static_cast<uint16_t>(in[c] * 257u));
  }
  return 0;
}

int convertRgba16ToRgba8(kwImageLevel* dst, const kwImageLevel* src) {
  uint8_t* out = dst->firstByte();
  const uint8_t* in = src->firstByte();
  for (int64_t i = packedPixels(dst); i > 0; --i, out += 4, in += 8) {
    for (int c = 0; c < 4; ++c) out[c] = narrow16(load16(in + 2 * c));
  }
  return 0;
}

int convertRgba16ToRgb16(kwImageLevel* dst, const kwImageLevel* src) {
  uint8_t* out = dst->firstByte();
  const uint8_t* in = src->firstByte();
  for (int64_t i = packedPixels(dst); i > 0; --i, out += 6, in += 8) std::memcpy(out, in, 6);
  return 0;
}

int convertRgb16ToRgba16(kwImageLevel* dst, const kwImageLevel* src) {
  uint8_t* out = dst->firstByte();
  const uint8_t* in = src->firstByte();
  for (int64_t i = packedPixels(dst); i > 0; --i, out += 8, in += 6) {
    std::memcpy(out, in, 6);
    store16(out + 6, 65535);
  }
  return 0;
}

namespace {

// Palette entries (4 bytes each, at the start of the source memory) per
// pixel; indices beyond the palette are masked into it.
int expandPalette(kwImageLevel* dst, const kwImageLevel* src, int indexBits) {
  const int entries = 1 << indexBits;
  if (src->paletteSize() < entries * 4 || dst->bitsPerPixel() != 32 || src->bitsPerPixel() != indexBits) return 1;
  const uint8_t* palette = src->data;
  const Walk to = walkOf(dst);
  const int inPitch = src->pitch();
  const uint8_t* in = src->firstByte();
  uint8_t* out = to.first;
  for (int row = 0; row < to.rows; ++row, in += inPitch) {
    for (int x = 0; x < to.width; ++x, out += 4) {
      unsigned index;
      if (indexBits == 4) {
        const uint8_t pair = in[x >> 1];
        index = (x & 1) != 0 ? pair >> 4 : pair & 0x0Fu;
      } else {
        index = in[x];
      }
      std::memcpy(out, palette + 4 * (index & static_cast<unsigned>(entries - 1)), 4);
    }
    out += to.skip;
  }
  return 0;
}

}  // namespace

int convertPalette4ToRgba8(kwImageLevel* dst, const kwImageLevel* src) { return expandPalette(dst, src, 4); }
int convertPalette8ToRgba8(kwImageLevel* dst, const kwImageLevel* src) { return expandPalette(dst, src, 8); }

}  // namespace Gfx
