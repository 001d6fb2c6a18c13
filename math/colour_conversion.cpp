#include <cmath>

#include "math/colour_format.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "math/vec4uc.h"

// Conversion between colour formats, including HSV (x = hue in degrees
// [0, 360), y = saturation, z = value).

namespace Math {
namespace {

// HSV to RGB in place on (x, y, z). A hue outside [0, 360) falls outside the
// six sectors and leaves the values unconverted.
void hsvToRgb(float& x, float& y, float& z) {
  const float h = x, s = y, v = z;
  if (s == 0.0f) {
    x = y = z = v;
    return;
  }
  const float k = h / 60.0f;
  const float fk = std::floor(k);
  // Only sectors 0..5 convert; test the float first so that a huge or NaN
  // hue never reaches the integer conversion.
  if (!(fk >= 0.0f && fk < 6.0f)) return;
  const int i = static_cast<int>(fk);
  const float f = k - fk;
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * f);
  const float t = v * (1.0f - s * (1.0f - f));
  switch (i) {
    case 0: x = v; y = t; z = p; break;
    case 1: x = q; y = v; z = p; break;
    case 2: x = p; y = v; z = t; break;
    case 3: x = p; y = q; z = v; break;
    case 4: x = t; y = p; z = v; break;
    default: x = v; y = p; z = q; break;
  }
}

// RGB to HSV in place on (x, y, z). Black gives hue -1; a grey (all three
// equal and above 0) has no hue and reports hue 0 with saturation 0.
void rgbToHsv(float& x, float& y, float& z) {
  const float r = x, g = y, b = z;
  const float mx = std::fmax(r, std::fmax(g, b));
  const float mn = std::fmin(r, std::fmin(g, b));
  z = mx;
  if (mx == 0.0f) {
    x = -1.0f;
    y = 0.0f;
    return;
  }
  const float delta = mx - mn;
  y = delta / mx;
  if (delta == 0.0f) {
    x = 0.0f;
    return;
  }
  float hue;
  if (r == mx) {
    hue = (g - b) / delta;
  } else if (g == mx) {
    hue = 2.0f + (b - r) / delta;
  } else {
    hue = 4.0f + (r - g) / delta;
  }
  hue *= 60.0f;
  if (hue < 0.0f) hue += 360.0f;
  x = hue;
}

bool isThreeChannel(unsigned f) {
  return f == KW_MATH_COLORSPACE_FORMAT_BGR || f == KW_MATH_COLORSPACE_FORMAT_RGB;
}

// The RGB-like formats of the four-component HSV conversion.
bool isVec4HsvPartner(unsigned f) {
  return f == KW_MATH_COLORSPACE_FORMAT_ABGR || f == KW_MATH_COLORSPACE_FORMAT_RGBA ||
         f == KW_MATH_COLORSPACE_FORMAT_RGB;
}

}  // namespace

void kwVec3f::convertColor(unsigned from, unsigned to) {
  if (from == KW_MATH_COLORSPACE_FORMAT_HSV && isThreeChannel(to)) {
    hsvToRgb(x, y, z);
  } else {
    // Re-read the quantised channels in the source order (canonical R, G, B).
    const uint32_t value = static_cast<uint32_t>(kwQuantiseChannel(x)) |
                           static_cast<uint32_t>(kwQuantiseChannel(y)) << 8 |
                           static_cast<uint32_t>(kwQuantiseChannel(z)) << 16 | 0xFFu << 24;
    unpackColor(from, value);
    if (isThreeChannel(from) && to == KW_MATH_COLORSPACE_FORMAT_HSV) {
      rgbToHsv(x, y, z);
      return;
    }
  }
  // The channels in the memory order of the target format.
  const uint32_t packed = packColor(to, 1.0f);
  x = kwChannelToFloat(static_cast<uint8_t>(packed));
  y = kwChannelToFloat(static_cast<uint8_t>(packed >> 8));
  z = kwChannelToFloat(static_cast<uint8_t>(packed >> 16));
}

void kwVec4f::convertColor(unsigned from, unsigned to) {
  if (from == KW_MATH_COLORSPACE_FORMAT_HSV && isVec4HsvPartner(to)) {
    hsvToRgb(x, y, z);
    return;
  }
  if (isVec4HsvPartner(from) && to == KW_MATH_COLORSPACE_FORMAT_HSV) {
    rgbToHsv(x, y, z);
    return;
  }
  if (from < kwColourFormatCount && kwColourFormatChannelCount(from) == 4) {
    const uint32_t value = static_cast<uint32_t>(kwQuantiseChannel(x)) |
                           static_cast<uint32_t>(kwQuantiseChannel(y)) << 8 |
                           static_cast<uint32_t>(kwQuantiseChannel(z)) << 16 |
                           static_cast<uint32_t>(kwQuantiseChannel(w)) << 24;
    unpackColor(from, value);
  }
  const uint32_t packed = packColor(to);
  x = kwChannelToFloat(static_cast<uint8_t>(packed));
  y = kwChannelToFloat(static_cast<uint8_t>(packed >> 8));
  z = kwChannelToFloat(static_cast<uint8_t>(packed >> 16));
  w = kwChannelToFloat(static_cast<uint8_t>(packed >> 24));
}

void kwVec4uc::convertColor(unsigned from, unsigned to) {
  const kwVec4uc m = *this;  // bytes in memory order
  switch (from) {
    case KW_MATH_COLORSPACE_FORMAT_ABGR: *this = kwVec4uc(m.a, m.b, m.g, m.r); break;
    case KW_MATH_COLORSPACE_FORMAT_ARGB: *this = kwVec4uc(m.g, m.b, m.a, m.r); break;
    case KW_MATH_COLORSPACE_FORMAT_BGRA: *this = kwVec4uc(m.b, m.g, m.r, m.a); break;
    default: break;
  }
  const uint32_t packed = packColor(to);
  *this = kwVec4uc(static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                   static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24));
}

}  // namespace Math
