#include "gfx/image/pixel_convert.h"

#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// "r8g8b8a8" to "r5g6b5", the conversion textures take most, eight pixels
// at a time in 16-bit lanes. The channel rule (v m + 127) / 255 is, for
// every 8-bit v, (249 v + 1014) >> 11 for 5 bits and (253 v + 505) >> 10
// for 6 bits (checked for all 256 values at compile time below); the
// shifts then place each field.
constexpr uint32_t to5(uint32_t v) { return (v * 249u + 1014u) >> 11; }
constexpr uint32_t to6(uint32_t v) { return (v * 253u + 505u) >> 10; }
constexpr bool exactRescale() {
  for (uint32_t v = 0; v < 256; ++v) {
    if (to5(v) != rescaleNearest(v, 8, 5) || to6(v) != rescaleNearest(v, 8, 6)) return false;
  }
  return true;
}
static_assert(exactRescale(), "the 565 fast path must give the channel rule's values");

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen pixels at a time where the processor has AVX2 (chosen once at
// run time), each pixel's 32 bits seen as two 16-bit lanes, (g, r) and
// (a, b):
// - red and blue together: the bytes r and b masked out of each lane,
//   times 249 plus 1014, shifted down by 11: r5 in the low lane, b5 in the
//   high one;
// - green: the lanes shifted down by 8 give g (and a, unused), times 253
//   plus 505, shifted down by 10: g6 in the low lane;
// - a multiply-add of the lane pairs places the fields: r5 x 1 + b5 x 2048,
//   and g6 x 32 + (the alpha lane) x 0, ORed into one 32-bit value below
//   65536 that an unsigned pack narrows to 16 bits.
// The packs work within 128-bit halves, so the result's quarters are put
// back in order before the store. The multipliers pass through an empty
// asm statement: left as constants, they become shift and add chains
// four instructions long.
//
// Eight pixels into eight 565 values, one per 32-bit lane:
__attribute__((target("avx2"), always_inline)) inline __m256i rgba8To565Lanes(__m256i p, __m256i m5, __m256i m6) {
  const __m256i redBlue = _mm256_and_si256(p, _mm256_set1_epi32(0x00FF00FF));
  const __m256i rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(redBlue, m5), _mm256_set1_epi16(1014)), 11);
  const __m256i g =
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(p, 8), m6), _mm256_set1_epi16(505)), 10);
  // (r5 x 1 + b5 x 2048) | (g6 x 32 + a x 0)
  return _mm256_or_si256(_mm256_madd_epi16(rb, _mm256_set1_epi32(0x08000001)),
                         _mm256_madd_epi16(g, _mm256_set1_epi32(32)));
}

__attribute__((target("avx2"))) int64_t rgba8To565Avx2(uint8_t* out, const uint8_t* in, int64_t n) {
  __m256i m5 = _mm256_set1_epi16(249);
  __m256i m6 = _mm256_set1_epi16(253);
  __asm__("" : "+x"(m5), "+x"(m6));
  int64_t i = 0;
  // The source is fetched ahead, 64 lines (1024 pixels) before it is
  // read: the hardware's own prefetch leaves the loop waiting for memory,
  // and 16 lines ahead were not enough for a loop this short.
  for (; i + 16 <= n; i += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(in + 4 * i + 4096), _MM_HINT_T0);
    const __m256i a = rgba8To565Lanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * i)), m5, m6);
    const __m256i b = rgba8To565Lanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * i + 32)), m5, m6);
    const __m256i ordered = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), ordered);
  }
  return i;
}

bool hasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

void rgba8To565(uint8_t* out, const uint8_t* in, int64_t n) {
  int64_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (hasAvx2()) i = rgba8To565Avx2(out, in, n);
#endif
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi32(0xFF);
  // The multipliers stay multipliers (see the AVX2 loop).
  __m128i m5 = _mm_set1_epi16(249);
  __m128i m6 = _mm_set1_epi16(253);
  __asm__("" : "+x"(m5), "+x"(m6));
  const __m128i b5 = _mm_set1_epi16(1014);
  const __m128i b6 = _mm_set1_epi16(505);
  const __m128i greenField = _mm_set1_epi16(0x07E0);
  const __m128i blueField = _mm_set1_epi16(static_cast<short>(0xF800));
  for (; i + 8 <= n; i += 8) {
    _mm_prefetch(reinterpret_cast<const char*>(in + 4 * i + 1024), _MM_HINT_T0);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i + 16));
    const __m128i r = _mm_packs_epi32(_mm_and_si128(a, low), _mm_and_si128(b, low));
    const __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 8), low), _mm_and_si128(_mm_srli_epi32(b, 8), low));
    const __m128i bl =
        _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 16), low), _mm_and_si128(_mm_srli_epi32(b, 16), low));
    const __m128i red = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(r, m5), b5), 11);
    const __m128i green = _mm_and_si128(_mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(g, m6), b6), 5), greenField);
    const __m128i blue = _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(bl, m5), b5), blueField);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_or_si128(_mm_or_si128(red, green), blue));
  }
#endif
  for (; i < n; ++i) {
    const uint8_t* p = in + 4 * i;
    const auto word = static_cast<uint16_t>(to5(p[0]) | (to6(p[1]) << 5) | (to5(p[2]) << 11));
    std::memcpy(out + 2 * i, &word, 2);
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
  if constexpr (std::is_same_v<D, R5G6B5> && std::is_same_v<S, R8G8B8A8>) {
    if (!swapS && !swapD) {
      if (to.skip == 0 && from.skip == 0) {
        rgba8To565(out, in, static_cast<int64_t>(to.width) * to.rows);
      } else {
        for (int row = 0; row < to.rows; ++row, out += to.pitch, in += from.pitch) rgba8To565(out, in, to.width);
      }
      return 0;
    }
  }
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
