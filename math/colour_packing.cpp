/*
 * Moves colours between packed 32-bit values and the float and byte vectors. Every path goes
 * through canonical r, g, b, a bytes: packing quantises the components and places them in format
 * order, while unpacking extracts them and converts back. The channel count returned by the
 * extraction decides whether a vector is written at all and where its alpha comes from.
 */
#include "math/colour_format.h"
#include "math/constants.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "math/vec4uc.h"

// Packing and unpacking of the seven colour formats: one branch per format,
// no tables.

namespace Math {

unsigned kwColourFormatChannelCount(unsigned format) {
  switch (format) {
    case KW_MATH_COLORSPACE_FORMAT_ABGR:
    case KW_MATH_COLORSPACE_FORMAT_RGBA:
    case KW_MATH_COLORSPACE_FORMAT_ARGB:
    case KW_MATH_COLORSPACE_FORMAT_BGRA:
      return 4;
    case KW_MATH_COLORSPACE_FORMAT_BGR:
    case KW_MATH_COLORSPACE_FORMAT_RGB:
      return 3;
    default:
      return 0;
  }
}

// The value is split by shifts, so the result does not depend on the machine's byte order. For
// example, 0x44332211 as ABGR gives a = 0x11, b = 0x22, g = 0x33, r = 0x44.
unsigned kwExtractColourChannels(unsigned format, uint32_t value, kwColourChannels& c) {
  const uint8_t b0 = static_cast<uint8_t>(value), b1 = static_cast<uint8_t>(value >> 8);
  const uint8_t b2 = static_cast<uint8_t>(value >> 16), b3 = static_cast<uint8_t>(value >> 24);
  switch (format) {
    case KW_MATH_COLORSPACE_FORMAT_ABGR: c = {b3, b2, b1, b0}; return 4;
    case KW_MATH_COLORSPACE_FORMAT_RGBA: c = {b0, b1, b2, b3}; return 4;
    case KW_MATH_COLORSPACE_FORMAT_ARGB: c = {b1, b2, b3, b0}; return 4;
    case KW_MATH_COLORSPACE_FORMAT_BGRA: c = {b2, b1, b0, b3}; return 4;
    // Assigned member by member because a braced list would overwrite c.a, which three-channel
    // formats must leave alone.
    case KW_MATH_COLORSPACE_FORMAT_BGR: c.r = b2; c.g = b1; c.b = b0; return 3;
    case KW_MATH_COLORSPACE_FORMAT_RGB: c.r = b0; c.g = b1; c.b = b2; return 3;
    default: return 0;
  }
}

uint32_t kwVec3f::packColor(unsigned format, float alpha) const {
  kwColourChannels c;
  // Clamped between the library's zero and one vectors.
  c.r = kwQuantiseChannel(x);
  c.g = kwQuantiseChannel(y);
  c.b = kwQuantiseChannel(z);
  // An alpha of 0.5 becomes 128 (127.5 + 0.5, truncated); a NaN fails the comparison and quantises
  // to 0. Three-channel formats then drop the alpha byte.
  c.a = alpha >= 1.0f ? 255 : kwQuantiseChannel(alpha);
  return kwPlaceColourChannels(format, c);
}

void kwVec3f::unpackColor(unsigned format, uint32_t value) {
  kwColourChannels c{0, 0, 0, 0};
  // Three- and four-channel formats both pass; an alpha that was read is discarded, as this vector
  // has nowhere to keep it.
  if (kwExtractColourChannels(format, value, c) == 0) return;
  x = kwChannelToFloat(c.r);
  y = kwChannelToFloat(c.g);
  z = kwChannelToFloat(c.b);
}

uint32_t kwVec4f::packColor(unsigned format) const {
  const kwColourChannels c{kwQuantiseChannel(x), kwQuantiseChannel(y), kwQuantiseChannel(z),
                           kwQuantiseChannel(w)};
  return kwPlaceColourChannels(format, c);
}

void kwVec4f::unpackColor(unsigned format, uint32_t value) {
  kwColourChannels c{0, 0, 0, 0};
  // A three-channel value supplies no alpha, so the whole vector stays unchanged; unpackColorAlpha
  // accepts such formats.
  if (kwExtractColourChannels(format, value, c) != 4) return;
  *this = kwVec4f(kwChannelToFloat(c.r), kwChannelToFloat(c.g), kwChannelToFloat(c.b),
                  kwChannelToFloat(c.a));
}

void kwVec4f::unpackColorAlpha(unsigned format, uint32_t value, float alpha) {
  kwColourChannels c{0, 0, 0, 0};
  const unsigned n = kwExtractColourChannels(format, value, c);
  if (n == 0) return;
  x = kwChannelToFloat(c.r);
  y = kwChannelToFloat(c.g);
  z = kwChannelToFloat(c.b);
  // The caller's alpha is used only for three-channel formats and is stored as given, without
  // clamping.
  w = n == 4 ? kwChannelToFloat(c.a) : alpha;
}

uint32_t kwVec4uc::packColor(unsigned format) const {
  // The components are already bytes, so no quantising is needed.
  return kwPlaceColourChannels(format, kwColourChannels{r, g, b, a});
}

void kwVec4uc::unpackColor(unsigned format, uint32_t value) {
  kwColourChannels c{0, 0, 0, 0};
  if (kwExtractColourChannels(format, value, c) != 4) return;
  *this = kwVec4uc(c.r, c.g, c.b, c.a);
}

void kwVec4uc::unpackColorAlpha(unsigned format, uint32_t value, uint8_t alpha) {
  kwColourChannels c{0, 0, 0, 0};
  // The count separates three cases: 0 leaves the vector untouched, 3 takes the caller's alpha
  // byte, 4 takes the packed one.
  const unsigned n = kwExtractColourChannels(format, value, c);
  if (n == 0) return;
  *this = kwVec4uc(c.r, c.g, c.b, n == 4 ? c.a : alpha);
}

}  // namespace Math
