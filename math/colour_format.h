#pragma once

#include <cstdint>

// Packed 32-bit colours. Each format name lists its channels from the least
// significant byte upward, so a value stored little-endian reads in memory as
// its name:
//
//   value name  bits 0-7  8-15  16-23  24-31
//   0     ABGR  A         B     G      R
//   1     RGBA  R         G     B      A
//   2     ARGB  A         R     G      B
//   3     BGR   B         G     R      0
//   4     RGB   R         G     B      0
//   5     HSV   no packed form (packs to 0); in a float vector x = hue in
//               degrees [0, 360), y = saturation, z = value
//   6     BGRA  B         G     R      A
//
// Formats are passed as unsigned int; a value above 6 packs to 0 and leaves
// an unpacked value unchanged.

namespace Math {

enum KW_MATH_COLORSPACE_FORMAT : unsigned {
  KW_MATH_COLORSPACE_FORMAT_ABGR = 0,
  KW_MATH_COLORSPACE_FORMAT_RGBA = 1,
  KW_MATH_COLORSPACE_FORMAT_ARGB = 2,
  KW_MATH_COLORSPACE_FORMAT_BGR = 3,
  KW_MATH_COLORSPACE_FORMAT_RGB = 4,
  KW_MATH_COLORSPACE_FORMAT_HSV = 5,
  KW_MATH_COLORSPACE_FORMAT_BGRA = 6,
};

// Number of colour formats (valid values are below it).
constexpr unsigned kwColourFormatCount = 7;

// Channels of a packed colour in canonical order.
struct kwColourChannels {
  uint8_t r, g, b, a;
};

// How many channels a format carries in its packed form: 4, 3 or 0 (HSV and
// values above 6).
unsigned kwColourFormatChannelCount(unsigned format);

// Places the channels as the format orders them; three-channel formats leave
// bits 24-31 zero, HSV and values above 6 give 0. Inline: the effects pack a
// colour for every instance.
inline uint32_t kwPlaceColourChannels(unsigned format, kwColourChannels c) {
  const uint32_t r = c.r, g = c.g, b = c.b, a = c.a;
  switch (format) {
    case KW_MATH_COLORSPACE_FORMAT_ABGR: return a | b << 8 | g << 16 | r << 24;
    case KW_MATH_COLORSPACE_FORMAT_RGBA: return r | g << 8 | b << 16 | a << 24;
    case KW_MATH_COLORSPACE_FORMAT_ARGB: return a | r << 8 | g << 16 | b << 24;
    case KW_MATH_COLORSPACE_FORMAT_BGR: return b | g << 8 | r << 16;
    case KW_MATH_COLORSPACE_FORMAT_RGB: return r | g << 8 | b << 16;
    case KW_MATH_COLORSPACE_FORMAT_BGRA: return b | g << 8 | r << 16 | a << 24;
    default: return 0;
  }
}

// Reads the channels from the positions of the format. Three-channel formats
// leave c.a as it was. Returns the channel count of the format (0 when
// nothing was read).
unsigned kwExtractColourChannels(unsigned format, uint32_t value, kwColourChannels& c);

// Float channel to byte: clamp to 0..1 (first at most 1, then at least 0, so
// a NaN becomes 0), then truncate channel x 255 + 0.5.
inline uint8_t kwQuantiseChannel(float v) {
  v = v > 1.0f ? 1.0f : v;
  v = v > 0.0f ? v : 0.0f;
  return static_cast<uint8_t>(static_cast<unsigned>(v * 255.0f + 0.5f));
}

inline float kwChannelToFloat(uint8_t b) { return static_cast<float>(b) / 255.0f; }

// The RGBA packing of four float channels, the four quantised at once in one
// vector (the same clamps in the same order, the same multiply and add and
// truncation as kwQuantiseChannel, so the same bytes). Inline: the effects
// pack a colour for every instance.
inline uint32_t kwPackColourRgba(float r, float g, float b, float a) {
  typedef float Float4 __attribute__((vector_size(16)));
  typedef int32_t Int4 __attribute__((vector_size(16)));
  const Float4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  Float4 v = {r, g, b, a};
  v = v > one ? one : v;
  v = v > zero ? v : zero;  // NaN reads 0
  const Float4 scaled = v * 255.0f + 0.5f;
  const Int4 q = __builtin_convertvector(scaled, Int4);
  const uint32_t q0 = static_cast<uint32_t>(q[0]) & 0xFFu, q1 = static_cast<uint32_t>(q[1]) & 0xFFu;
  const uint32_t q2 = static_cast<uint32_t>(q[2]) & 0xFFu, q3 = static_cast<uint32_t>(q[3]) & 0xFFu;
  return q0 | q1 << 8 | q2 << 16 | q3 << 24;
}

}  // namespace Math
