#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "math/colour_format.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "math/vec4uc.h"
#include "math_test_support.h"

using namespace Math;

namespace {

// Bit shift of R, G, B and A in each packed format (-1: not present),
// written out independently of the engine's switch.
struct Layout {
  unsigned format;
  int r, g, b, a;
};
constexpr Layout kLayouts[] = {
    {KW_MATH_COLORSPACE_FORMAT_ABGR, 24, 16, 8, 0}, {KW_MATH_COLORSPACE_FORMAT_RGBA, 0, 8, 16, 24},
    {KW_MATH_COLORSPACE_FORMAT_ARGB, 8, 16, 24, 0}, {KW_MATH_COLORSPACE_FORMAT_BGR, 16, 8, 0, -1},
    {KW_MATH_COLORSPACE_FORMAT_RGB, 0, 8, 16, -1},  {KW_MATH_COLORSPACE_FORMAT_BGRA, 16, 8, 0, 24},
};

uint32_t expectedPack(const Layout& l, unsigned r, unsigned g, unsigned b, unsigned a) {
  return r << l.r | g << l.g | b << l.b | (l.a >= 0 ? a << l.a : 0u);
}

// Every value of each channel, in every packing order, through all three
// types: pack places the byte, unpack reads it back, float channels of
// k/255 quantise back to k.
TEST(ColourPacking, EveryChannelValueRoundTripsInEveryFormat) {
  for (const Layout& l : kLayouts) {
    const bool four = l.a >= 0;
    for (unsigned ch = 0; ch < 4; ++ch) {
      for (unsigned v = 0; v < 256; ++v) {
        unsigned c[4] = {17, 99, 201, 60};
        c[ch] = v;
        const uint32_t want = expectedPack(l, c[0], c[1], c[2], c[3]);
        SCOPED_TRACE(testing::Message() << "format " << l.format << " channel " << ch << " value " << v);

        const kwVec4uc bytes{uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])};
        ASSERT_EQ(bytes.packColor(l.format), want);
        const kwVec4f f4(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
        ASSERT_EQ(f4.packColor(l.format), want);
        const kwVec3f f3(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f);
        ASSERT_EQ(f3.packColor(l.format, c[3] / 255.0f), want);

        kwVec4uc ub(1, 2, 3, 4);
        ub.unpackColorAlpha(l.format, want, uint8_t(c[3]));
        ASSERT_EQ(ub, bytes);
        kwVec4f uf(-1, -1, -1, -1);
        uf.unpackColorAlpha(l.format, want, c[3] / 255.0f);
        ASSERT_EQ(uf, f4);
        kwVec3f u3(-1, -1, -1);
        u3.unpackColor(l.format, want);
        ASSERT_EQ(u3, f3);
        if (four) {
          kwVec4uc ub2(1, 2, 3, 4);
          ub2.unpackColor(l.format, want);
          ASSERT_EQ(ub2, bytes);
          kwVec4f uf2(-1, -1, -1, -1);
          uf2.unpackColor(l.format, want);
          ASSERT_EQ(uf2, f4);
        }
      }
    }
  }
}

TEST(ColourPacking, QuantisationClampsAndRounds) {
  struct Case {
    float in;
    uint8_t out;
  };
  const Case cases[] = {
      {0.5f / 255.0f, 1}, {0.5f, 128}, {1.0f, 255}, {1.2f, 255}, {-0.3f, 0}, {0.0f, 0},
      {-0.0f, 0},         {NAN, 0},    {INFINITY, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kwQuantiseChannel(c.in), c.out) << c.in;
  }
  // (1.2, -0.3, 0.5) with alpha 2 as RGBA: R 255, G 0, B 128, A 255.
  EXPECT_EQ(kwVec3f(1.2f, -0.3f, 0.5f).packColor(KW_MATH_COLORSPACE_FORMAT_RGBA, 2.0f), 0xFF8000FFu);
  // Alpha below 1 is quantised, negative alpha gives 0.
  EXPECT_EQ(kwVec3f(0, 0, 0).packColor(KW_MATH_COLORSPACE_FORMAT_RGBA, 0.5f) >> 24, 128u);
  EXPECT_EQ(kwVec3f(0, 0, 0).packColor(KW_MATH_COLORSPACE_FORMAT_RGBA, -3.0f) >> 24, 0u);
}

// The four-at-once RGBA packing gives packColor's bytes: the clamp ends,
// the rounding edges of every byte value, -0, infinities and NaN, in each
// channel position.
TEST(ColourPacking, FourChannelRgbaPackingMatchesPackColor) {
  std::vector<float> values = {0.0f,      -0.0f,     1.0f,       -1.0f,      1.0000001f, 0.99999994f, 2.0f,
                               -1e30f,    1e30f,     INFINITY,   -INFINITY,  NAN,        -NAN,        1e-45f,
                               -1e-45f,   0.5f,      0.25f,      0.75f};
  for (int k = 0; k <= 255; ++k) {
    const float edge = (static_cast<float>(k) + 0.5f) / 255.0f;  // where the byte turns to the next
    values.push_back(edge);
    values.push_back(std::nextafter(edge, 0.0f));
    values.push_back(std::nextafter(edge, 2.0f));
    values.push_back(static_cast<float>(k) / 255.0f);
  }
  const float fill[4] = {0.3f, 0.6f, 0.9f, 0.1f};
  for (int ch = 0; ch < 4; ++ch) {
    for (float v : values) {
      float c[4] = {fill[0], fill[1], fill[2], fill[3]};
      c[ch] = v;
      const uint32_t want = kwVec4f(c[0], c[1], c[2], c[3]).packColor(KW_MATH_COLORSPACE_FORMAT_RGBA);
      ASSERT_EQ(kwPackColourRgba(c[0], c[1], c[2], c[3]), want) << "channel " << ch << " value " << v;
    }
  }
}

TEST(ColourPacking, HsvAndUnknownFormatsPackToZeroAndUnpackToNothing) {
  for (unsigned f : {5u, 7u, 200u}) {
    EXPECT_EQ(kwVec3f(1, 1, 1).packColor(f, 1.0f), 0u);
    EXPECT_EQ(kwVec4f(1, 1, 1, 1).packColor(f), 0u);
    EXPECT_EQ(kwVec4uc(9, 9, 9, 9).packColor(f), 0u);
    kwVec3f v3(0.1f, 0.2f, 0.3f);
    v3.unpackColor(f, 0xFFFFFFFFu);
    EXPECT_EQ(v3, kwVec3f(0.1f, 0.2f, 0.3f));
    kwVec4f v4(0.1f, 0.2f, 0.3f, 0.4f);
    v4.unpackColorAlpha(f, 0xFFFFFFFFu, 1.0f);
    EXPECT_EQ(v4, kwVec4f(0.1f, 0.2f, 0.3f, 0.4f));
    kwVec4uc u(1, 2, 3, 4);
    u.unpackColorAlpha(f, 0xFFFFFFFFu, 9);
    EXPECT_EQ(u, kwVec4uc(1, 2, 3, 4));
  }
  // Three-channel formats: unpackColor of the four-channel types leaves them
  // unchanged; unpackColorAlpha takes the alpha from its argument.
  kwVec4f v(0.1f, 0.2f, 0.3f, 0.4f);
  v.unpackColor(KW_MATH_COLORSPACE_FORMAT_RGB, 0x00FF0000u);
  EXPECT_EQ(v, kwVec4f(0.1f, 0.2f, 0.3f, 0.4f));
  v.unpackColorAlpha(KW_MATH_COLORSPACE_FORMAT_BGR, 0xFFFF0000u, 0.25f);
  EXPECT_EQ(v, kwVec4f(1.0f, 0.0f, 0.0f, 0.25f));
  kwVec4uc u(1, 2, 3, 4);
  u.unpackColor(KW_MATH_COLORSPACE_FORMAT_BGR, 0x00FF0000u);
  EXPECT_EQ(u, kwVec4uc(1, 2, 3, 4));
}

// A colour held in the memory order of one format converts to the memory
// order of another, for every pair of packed formats.
TEST(ColourConversion, ByteAndFloatColoursMoveBetweenMemoryOrders) {
  const kwVec4uc canonical(10, 120, 230, 77);
  for (const Layout& from : kLayouts) {
    if (from.a < 0) continue;  // the source must carry all four channels
    for (const Layout& to : kLayouts) {
      SCOPED_TRACE(testing::Message() << from.format << " -> " << to.format);
      const uint32_t src = canonical.packColor(from.format);
      const uint32_t dst = canonical.packColor(to.format);
      kwVec4uc u(uint8_t(src), uint8_t(src >> 8), uint8_t(src >> 16), uint8_t(src >> 24));
      u.convertColor(from.format, to.format);
      EXPECT_EQ(u, kwVec4uc(uint8_t(dst), uint8_t(dst >> 8), uint8_t(dst >> 16), uint8_t(dst >> 24)));

      kwVec4f f(uint8_t(src) / 255.0f, uint8_t(src >> 8) / 255.0f, uint8_t(src >> 16) / 255.0f,
                uint8_t(src >> 24) / 255.0f);
      f.convertColor(from.format, to.format);
      EXPECT_EQ(f, kwVec4f(uint8_t(dst) / 255.0f, uint8_t(dst >> 8) / 255.0f,
                           uint8_t(dst >> 16) / 255.0f, uint8_t(dst >> 24) / 255.0f));
    }
  }
}

TEST(ColourConversion, ThreeComponentCases) {
  struct Case {
    kwVec3f in;
    unsigned from, to;
    kwVec3f out;
  };
  const Case cases[] = {
      {{1, 0.5f, 0}, KW_MATH_COLORSPACE_FORMAT_RGB, KW_MATH_COLORSPACE_FORMAT_BGR, {0, 128 / 255.0f, 1}},
      {{120, 1, 1}, KW_MATH_COLORSPACE_FORMAT_HSV, KW_MATH_COLORSPACE_FORMAT_RGB, {0, 1, 0}},
      {{0, 0, 0}, KW_MATH_COLORSPACE_FORMAT_RGB, KW_MATH_COLORSPACE_FORMAT_HSV, {-1, 0, 0}},
      // BGR source re-reads the channels in its order before the HSV step.
      {{0, 0, 1}, KW_MATH_COLORSPACE_FORMAT_BGR, KW_MATH_COLORSPACE_FORMAT_HSV, {0, 1, 1}},
      // HSV to BGR yields (b, g, r); a hue of 360 leaves the sector range and
      // the unconverted values are packed as they are.
      {{0, 1, 1}, KW_MATH_COLORSPACE_FORMAT_HSV, KW_MATH_COLORSPACE_FORMAT_BGR, {0, 0, 1}},
      {{360, 0.5f, 0.5f}, KW_MATH_COLORSPACE_FORMAT_HSV, KW_MATH_COLORSPACE_FORMAT_RGB, {1, 0.5f + 0.5f / 255.0f, 0.5f + 0.5f / 255.0f}},
      // A grey has no hue: hue 0, saturation 0, value = the grey level.
      {{0.6f, 0.6f, 0.6f}, KW_MATH_COLORSPACE_FORMAT_RGB, KW_MATH_COLORSPACE_FORMAT_HSV, {0, 0, 153 / 255.0f}},
      // Targets without a packed form give zero.
      {{0.3f, 0.3f, 0.3f}, KW_MATH_COLORSPACE_FORMAT_RGB, 9, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    kwVec3f v = c.in;
    v.convertColor(c.from, c.to);
    EXPECT_TRUE(kwtest::Vec3Near(v, c.out, 1e-6f)) << c.from << " -> " << c.to;
  }
}

TEST(ColourConversion, HueOutsideTheCircleLeavesFourComponentColourUnchanged) {
  for (float hue : {360.0f, 400.0f, -0.5f, NAN}) {
    kwVec4f v(hue, 0.5f, 0.7f, 0.3f);
    v.convertColor(KW_MATH_COLORSPACE_FORMAT_HSV, KW_MATH_COLORSPACE_FORMAT_RGBA);
    EXPECT_TRUE(std::isnan(hue) ? std::isnan(v.x) : v.x == hue);
    EXPECT_EQ(v.y, 0.5f);
    EXPECT_EQ(v.z, 0.7f);
    EXPECT_EQ(v.w, 0.3f);
  }
}

// HSV in both directions against a double-precision reference; the
// four-component conversion does not quantise.
TEST(ColourConversion, HsvMatchesDoubleReference) {
  kwtest::Rng rng(41);
  for (int i = 0; i < 2000; ++i) {
    const double r = rng.uniform(0, 1), g = rng.uniform(0, 1), b = rng.uniform(0, 1);
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    double h = r == mx ? (g - b) / d : (g == mx ? 2 + (b - r) / d : 4 + (r - g) / d);
    h *= 60;
    if (h < 0) h += 360;
    kwVec4f v(float(r), float(g), float(b), 0.5f);
    v.convertColor(KW_MATH_COLORSPACE_FORMAT_RGBA, KW_MATH_COLORSPACE_FORMAT_HSV);
    ASSERT_NEAR(v.x, h, 2e-3 * 360 / std::max(d, 1e-3));
    ASSERT_NEAR(v.y, d / mx, 1e-5);
    ASSERT_EQ(v.z, float(mx));
    ASSERT_EQ(v.w, 0.5f);

    // And back: RGB of the HSV reproduces the colour.
    v.convertColor(KW_MATH_COLORSPACE_FORMAT_HSV, KW_MATH_COLORSPACE_FORMAT_RGB);
    ASSERT_TRUE(kwtest::Vec4Near(v, kwVec4f(float(r), float(g), float(b), 0.5f), 1e-4f));
  }
}

}  // namespace
