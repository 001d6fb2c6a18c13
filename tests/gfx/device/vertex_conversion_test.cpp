/*
 * Checks the vertex element converters against exact expected values, in both directions between
 * stored bytes and four-lane float vectors. The fixture's two helpers look a converter up by its
 * type code and call it, so the value tests exercise the lookup and the conversion together. The
 * first two tests cover what conversion depends on: the sizes and flags per type, and the match
 * between type names, registered functions and the lookup. The rest cover chosen edge values, then
 * sweep the 8- and 16-bit codes. Where a pack rule truncates, the expected code is recomputed with
 * the same float steps rather than taken to be the input.
 */
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_function.h"
#include "gfx/device/vertex_format.h"
#include "tests/gfx/gfx_fixture.h"

// The element types: the type table, the converters' edge values, round
// trips of every 8- and 16-bit code, and the half floats.

namespace Gfx {
namespace {

using Math::kwVec4f;

class VertexConversionTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // The result is dropped: the call is here for its effect, ahead of any converter lookup in a
    // test body.
    kwVertexFormat::getClassMetaSafe();
  }
  static kwVec4f unpack(int type, const void* bytes) {
    // The -9 start value exposes a lane that the converter fails to write. A two-component type
    // must itself supply z = 0 and w = 1, which a zeroed vector would partly hide.
    kwVec4f v(-9.0f, -9.0f, -9.0f, -9.0f);
    // The looked-up pointer is called unchecked, so the type must have a converter, and the bytes
    // must cover the type's full size.
    kwGetVertexUnpackFunction(type)(v, bytes);
    return v;
  }
  // N must be at least the stored size of the type, since the converter gets only a pointer. It
  // may be larger: the 16-bit sweep passes 8 for a two-byte type and reads just the front.
  template <size_t N>
  static std::array<uint8_t, N> pack(int type, const kwVec4f& v) {
    std::array<uint8_t, N> out;
    // Bytes the converter leaves alone stay 0xEE, so a short write shows up in a whole-array
    // comparison.
    out.fill(0xEE);
    kwGetVertexPackFunction(type)(v, out.data());
    return out;
  }
};

// Compares exactly, with no tolerance. The first argument is evaluated four times, so an unpack
// call given here runs once per lane. The expansion is four bare statements and needs braces under
// an if.
#define KW_EXPECT_LANES(v, a, b, c, d) \
  EXPECT_EQ((v).x, a);                 \
  EXPECT_EQ((v).y, b);                 \
  EXPECT_EQ((v).z, c);                 \
  EXPECT_EQ((v).w, d)

TEST_F(VertexConversionTest, TheTypeTableFollowsTheEnumerationNames) {
  struct Row {
    int type;
    unsigned count, size;
    bool isSigned, normalized;
  };
  // The count is of stored components, not lanes: a type packed into one word has count 1 and the
  // word's size, as DEC3N_S11_11_10 has 1 and 4, while UBYTE4_COLOR has 4 and 1.
  const Row rows[] = {
      {KW_VERTEX_TYPE_FLOAT3, 3, 4, true, false},         {KW_VERTEX_TYPE_UBYTE4N_COLOR, 1, 4, false, true},
      {KW_VERTEX_TYPE_UBYTE4N_COLOR_RGBA, 1, 4, false, true}, {KW_VERTEX_TYPE_UBYTE2N_COLOR_5650, 1, 2, false, true},
      {KW_VERTEX_TYPE_UBYTE2N_COLOR_5650_RGB, 1, 2, false, true}, {KW_VERTEX_TYPE_INT2N, 2, 4, true, true},
      {KW_VERTEX_TYPE_UINT4, 4, 4, false, false},         {KW_VERTEX_TYPE_UBYTE4_COLOR, 4, 1, false, false},
      {KW_VERTEX_TYPE_UBYTE4_X4, 4, 1, false, false},     {KW_VERTEX_TYPE_BYTE3N, 3, 1, true, true},
      {KW_VERTEX_TYPE_SHORT3, 3, 2, true, false},         {KW_VERTEX_TYPE_USHORT2N, 2, 2, false, true},
      {KW_VERTEX_TYPE_UDEC3_OES, 1, 4, false, false},     {KW_VERTEX_TYPE_DEC3N_S11_11_10, 1, 4, true, true},
      {KW_VERTEX_TYPE_HALF4, 4, 2, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    EXPECT_EQ(kwGetVertexComponentCount(r.type), r.count);
    EXPECT_EQ(kwGetVertexComponentSize(r.type), r.size);
    EXPECT_EQ(kwGetVertexTypeSize(r.type), r.count * r.size);
    EXPECT_EQ(kwIsVertexTypeSigned(r.type), r.isSigned);
    EXPECT_EQ(kwIsVertexTypeNormalized(r.type), r.normalized);
    EXPECT_NE(kwGetVertexPackFunction(r.type), nullptr);
    EXPECT_NE(kwGetVertexUnpackFunction(r.type), nullptr);
  }
  // Codes with no type behind them, a negative one included, must yield size 0 and a null function
  // rather than a neighbour's record.
  for (int none : {7, 27, 44, 54, 55, -1, 255}) {
    EXPECT_EQ(kwGetVertexTypeSize(none), 0u) << none;
    EXPECT_EQ(kwGetVertexPackFunction(none), nullptr) << none;
  }
  int withRecord = 0;
  for (int t = 0; t < kwVertexTypeCount; ++t) withRecord += kwIsVertexTypeValid(t) ? 1 : 0;
  // Tied to the next test: 51 types with one unpack and one pack function each make its 102 meta
  // functions. A new type changes both numbers and the indices checked there.
  EXPECT_EQ(withRecord, 51);
}

TEST_F(VertexConversionTest, TheConvertersAreTheMetaFunctionsOfTheirNames) {
  Core::kwMetaObject* meta = kwVertexConversion::getClassMetaSafe();
  // Asserted rather than expected because the lookups by index below dereference their results.
  // The unpack functions fill indices 0 to 50 and the pack functions 51 to 101.
  ASSERT_EQ(meta->getMetaFunctionCount(), 102);
  EXPECT_STREQ(meta->getMetaFunctionByIndex(0)->_functionName.c_str(), "unpack_FLOAT1");
  EXPECT_STREQ(meta->getMetaFunctionByIndex(50)->_functionName.c_str(), "unpack_HALF4");
  EXPECT_STREQ(meta->getMetaFunctionByIndex(51)->_functionName.c_str(), "pack_FLOAT1");
  EXPECT_STREQ(meta->getMetaFunctionByIndex(101)->_functionName.c_str(), "pack_HALF4");
  // Each type's record holds the functions of its names.
  for (int t = 0; t < kwVertexTypeCount; ++t) {
    if (!kwIsVertexTypeValid(t)) continue;
    Core::kwStringRef name;
    KW_VERTEX_TYPE_getMetaEnum()->getNameForValue(name, t);
    // Building a std::string from a null pointer is undefined, so a missing name becomes an empty
    // string and fails the length check instead.
    const std::string full = name.c_str() != nullptr ? name.c_str() : "";
    ASSERT_GT(full.size(), 15u);
    // Drops the 15 characters of "KW_VERTEX_TYPE_", so KW_VERTEX_TYPE_HALF4 leads to pack_HALF4
    // and unpack_HALF4.
    const std::string type = full.substr(15);
    Core::kwMetaFunction* pack = meta->getMetaFunction(("pack_" + type).c_str());
    Core::kwMetaFunction* unpack = meta->getMetaFunction(("unpack_" + type).c_str());
    ASSERT_NE(pack, nullptr) << type;
    ASSERT_NE(unpack, nullptr) << type;
    // The two pointers differ in type, so their addresses are compared as integers. Equality
    // proves that the lookup by code and the lookup by name reach the same function.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kwGetVertexPackFunction(t)), pack->_functionPointer.words[0]) << type;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kwGetVertexUnpackFunction(t)), unpack->_functionPointer.words[0]) << type;
  }
  EXPECT_EQ(meta->getMetaFunction("pack_UNUSED"), nullptr);
  // Name lookup is case sensitive: FLOAT3 exists, float3 does not.
  EXPECT_EQ(meta->getMetaFunction("pack_float3"), nullptr);
}

TEST_F(VertexConversionTest, EdgeValuesOfThePackAndUnpackRules) {
  const float f2[2] = {1.5f, 2.5f};
  KW_EXPECT_LANES(unpack(KW_VERTEX_TYPE_FLOAT2, f2), 1.5f, 2.5f, 0.0f, 1.0f);
  const int16_t s4[4] = {32767, -32767, 0, -32768};
  const kwVec4f n = unpack(KW_VERTEX_TYPE_SHORT4N, s4);
  EXPECT_EQ(n.x, 1.0f);
  EXPECT_EQ(n.y, -1.0f);
  // The divisor is 32767 and the result is not clamped, so the lowest code lands slightly below
  // -1.
  EXPECT_EQ(n.w, -32768.0f / 32767.0f);
  // 0.5 x 65535 = 32767.5, rounded away from zero.
  const auto u2 = pack<4>(KW_VERTEX_TYPE_USHORT2N, kwVec4f(0.5f, 1.0f, 0, 0));
  uint16_t half[2];
  // Copied out rather than cast, because a byte array need not be aligned for wider integers and
  // reading it through such a pointer breaks the aliasing rules.
  std::memcpy(half, u2.data(), 4);
  EXPECT_EQ(half[0], 32768);
  EXPECT_EQ(half[1], 65535);
  // -2.5: rounded into SHORT2 (-3), truncated into BYTE4 (-2, 0xFE).
  const auto s2 = pack<4>(KW_VERTEX_TYPE_SHORT2, kwVec4f(-2.5f, 2.5f, 0, 0));
  int16_t shorts[2];
  std::memcpy(shorts, s2.data(), 4);
  EXPECT_EQ(shorts[0], -3);
  EXPECT_EQ(shorts[1], 3);
  EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_BYTE4, kwVec4f(-2.5f, 0, 0, 0))[0], 0xFE);
  const uint8_t fe[4] = {0xFE, 0, 0, 0};
  EXPECT_EQ(unpack(KW_VERTEX_TYPE_BYTE4, fe).x, -2.0f);
  // 0xFE is -2 as a signed byte; the normalized type divides that by 127.
  EXPECT_EQ(unpack(KW_VERTEX_TYPE_BYTE4N, fe).x, -2.0f / 127.0f);
  // The two packings of (1, 0.5, 0, 1): truncated colour, rounded UBYTE4N.
  const std::array<uint8_t, 4> colour{0xFF, 0x7F, 0x00, 0xFF};
  // 0.5 x 255 = 127.5, which truncates to 0x7F and rounds to 0x80.
  const std::array<uint8_t, 4> rounded{0xFF, 0x80, 0x00, 0xFF};
  EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_UBYTE4N_COLOR, kwVec4f(1, 0.5f, 0, 1)), colour);
  EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_UBYTE4N, kwVec4f(1, 0.5f, 0, 1)), rounded);
  // The byte orders of the colour words.
  EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_UBYTE4N_COLOR_ARGB, kwVec4f(1, 0.5f, 0, 1)), (std::array<uint8_t, 4>{0x00, 0x7F, 0xFF, 0xFF}));
  // The zero in z marks the order: it sits in byte 2 for the plain colour type, byte 0 for ARGB
  // and byte 1 here.
  EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_UBYTE4N_COLOR_RGBA, kwVec4f(1, 0.5f, 0, 1)), (std::array<uint8_t, 4>{0xFF, 0x00, 0x7F, 0xFF}));
  // UBYTE4 ORs each lane in without masking: 256 spills into the next byte.
  EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_UBYTE4, kwVec4f(256, 0, 0, 0)), (std::array<uint8_t, 4>{0x00, 0x01, 0x00, 0x00}));
  // 5551: w 0.4 leaves the top bit clear.
  uint16_t w;
  auto c5551 = pack<2>(KW_VERTEX_TYPE_UBYTE2N_COLOR_5551, kwVec4f(1, 0, 0, 1));
  std::memcpy(&w, c5551.data(), 2);
  // x fills the low five bits (0x1F) and w sets bit 15 (0x8000).
  EXPECT_EQ(w, 0x801F);
  KW_EXPECT_LANES(unpack(KW_VERTEX_TYPE_UBYTE2N_COLOR_5551, &w), 1.0f, 0.0f, 0.0f, 1.0f);
  c5551 = pack<2>(KW_VERTEX_TYPE_UBYTE2N_COLOR_5551, kwVec4f(1, 0, 0, 0.4f));
  std::memcpy(&w, c5551.data(), 2);
  EXPECT_EQ(w, 0x001F);
  // DEC3N: the field 0x200 is -512 / 511; 1.0 packs to 0x1FF in each field.
  const uint32_t dec = 0x200u | (0x200u << 10) | (0x1FFu << 20);
  const kwVec4f d = unpack(KW_VERTEX_TYPE_DEC3N, &dec);
  EXPECT_EQ(d.x, -512.0f / 511.0f);
  EXPECT_EQ(d.z, 1.0f);
  // The word's top two bits are zero here, so w = 1 comes from the converter and not from the
  // data.
  EXPECT_EQ(d.w, 1.0f);
  uint32_t word;
  const auto one = pack<4>(KW_VERTEX_TYPE_DEC3N, kwVec4f(1, 1, 1, 1));
  std::memcpy(&word, one.data(), 4);
  // Bits 30 and 31 stay clear although w is 1: this type does not store w.
  EXPECT_EQ(word, 0x1FFu | (0x1FFu << 10) | (0x1FFu << 20));
  const auto oes = pack<4>(KW_VERTEX_TYPE_DEC3N_OES, kwVec4f(1, -1, 0, 0));
  std::memcpy(&word, oes.data(), 4);
  // The fields sit at the high end here, x from bit 22 and y from bit 12. -1 scales to -511, which
  // in ten bits is 1024 - 511 = 0x201.
  EXPECT_EQ(word, (0x1FFu << 22) | (0x201u << 12));
  // Saturation and NaN before the integer conversion.
  const auto sat = pack<8>(KW_VERTEX_TYPE_INT2, kwVec4f(1e20f, std::nanf(""), 0, 0));
  int32_t ints[2];
  std::memcpy(ints, sat.data(), 8);
  // Converting an out-of-range float or a NaN to an integer is undefined in C++, so the limits
  // must be applied while the value is still a float.
  EXPECT_EQ(ints[0], INT32_MAX);
  EXPECT_EQ(ints[1], 0);
  const auto usat = pack<8>(KW_VERTEX_TYPE_UINT2, kwVec4f(-5.0f, 1e20f, 0, 0));
  uint32_t uints[2];
  std::memcpy(uints, usat.data(), 8);
  EXPECT_EQ(uints[0], 0u);
  EXPECT_EQ(uints[1], UINT32_MAX);
  // 2147483647 has no exact float and becomes 2147483648, one past the int32 range, so even a
  // plain 1.0 relies on saturation to give 0x7FFFFFFF.
  EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_INT1N, kwVec4f(1.0f, 0, 0, 0)), (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0x7F}));
}

TEST_F(VertexConversionTest, HalfFloatsUnpackExactlyAndPackByDroppingBits) {
  // Every code: the exact value, and packing it gives the code back.
  for (uint32_t code = 0; code < 65536; ++code) {
    const int exponent = (code >> 10) & 0x1F;
    const int mantissa = code & 0x3FF;
    const float sign = (code & 0x8000) != 0 ? -1.0f : 1.0f;
    const float value = kwHalfToFloat(static_cast<uint16_t>(code));
    if (exponent == 31) {
      if (mantissa == 0) {
        EXPECT_EQ(value, sign * INFINITY) << code;
      } else {
        // A NaN never compares equal, so only its kind is checked here; the repacking below checks
        // its sign and payload.
        EXPECT_TRUE(std::isnan(value)) << code;
      }
    } else if (exponent == 0) {
      // Subnormals have no implicit leading one and step by 2^-24. Code 0x8000 gives -0.0, which
      // equals 0.0 here, so its sign is caught only by the repacking.
      EXPECT_EQ(value, sign * std::ldexp(static_cast<float>(mantissa), -24)) << code;
    } else {
      // The exponent bias is 15: code 0x3C01 has exponent 15 and mantissa 1, giving 1 + 1/1024 =
      // 1.0009765625.
      EXPECT_EQ(value, sign * std::ldexp(1.0f + mantissa / 1024.0f, exponent - 15)) << code;
    }
    ASSERT_EQ(kwFloatToHalf(value), code) << code;
  }
  EXPECT_EQ(kwFloatToHalf(1.0f), 0x3C00);
  EXPECT_EQ(kwFloatToHalf(65504.0f), 0x7BFF);
  // Beyond the largest finite half, 65504, this value becomes infinity rather than sticking at
  // 0x7BFF.
  EXPECT_EQ(kwFloatToHalf(1.0e6f), 0x7C00);
  // Half of the smallest subnormal, 2^-24, is dropped to zero. The 2^-11 added to 1.0 below is
  // likewise half a step and vanishes.
  EXPECT_EQ(kwFloatToHalf(std::ldexp(1.0f, -25)), 0x0000);
  EXPECT_EQ(kwFloatToHalf(1.0009765625f), 0x3C01);
  EXPECT_EQ(kwFloatToHalf(1.0f + std::ldexp(1.0f, -11)), 0x3C00);
  // At every exponent the bits beyond the kept ones are dropped, never
  // rounded: the largest float below the next half packs to this half.
  for (uint32_t code = 0x0001; code < 0x7BFF; ++code) {
    // The loop ends before 0x7BFF because the code after that is infinity. It still crosses from
    // subnormal to normal at 0x03FF, where the number of dropped bits changes.
    const float next = kwHalfToFloat(static_cast<uint16_t>(code + 1));
    const float below = std::nextafter(next, 0.0f);
    ASSERT_EQ(kwFloatToHalf(below), code) << code;
    ASSERT_EQ(kwFloatToHalf(-below), code | 0x8000) << code;
  }
  // A NaN whose payload lies only in the low 13 bits becomes an infinity.
  uint32_t bits = 0x7F800001u;
  float nan;
  // Copying the bits fixes the exact payload: 1 shifted right by 13 is 0, which leaves a full
  // exponent with an empty mantissa.
  std::memcpy(&nan, &bits, 4);
  EXPECT_EQ(kwFloatToHalf(nan), 0x7C00);
  const uint16_t h2[2] = {0x3C00, 0xC000};
  KW_EXPECT_LANES(unpack(KW_VERTEX_TYPE_HALF2, h2), 1.0f, -2.0f, 0.0f, 1.0f);
}

// Every code of the 8- and 16-bit types unpacks by its rule, and packing
// that value again follows the pack rule: exact where the rule rounds or
// scales by powers of two, the truncated product where it truncates.
TEST_F(VertexConversionTest, EveryByteAndShortCodeRoundTripsByTheRules) {
  for (int code = 0; code < 256; ++code) {
    // The same code goes into each lane, so the checks below can each look at a different lane and
    // still meet all 256 codes.
    const uint8_t b[4] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code), static_cast<uint8_t>(code),
                          static_cast<uint8_t>(code)};
    const int s = static_cast<int8_t>(code);
    EXPECT_EQ(unpack(KW_VERTEX_TYPE_BYTE4, b).x, static_cast<float>(s));
    EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_BYTE4, unpack(KW_VERTEX_TYPE_BYTE4, b))[0], code);
    EXPECT_EQ(pack<3>(KW_VERTEX_TYPE_BYTE3, unpack(KW_VERTEX_TYPE_BYTE3, b))[2], code);
    EXPECT_EQ(unpack(KW_VERTEX_TYPE_BYTE3, b).w, 1.0f);
    const float normal = static_cast<float>(s) / 127.0f;
    EXPECT_EQ(unpack(KW_VERTEX_TYPE_BYTE4N, b).y, normal);
    // The division and the multiplication each round, so the product may fall just short of the
    // integer and truncate one step towards zero. The code itself is therefore not the expected
    // value.
    const int truncated = static_cast<int>(normal * 127.0f);
    // The sign goes into bit 7 and the low seven bits are kept as they are: a truncated -2 gives
    // 0x80 | 0x7E = 0xFE.
    const uint8_t expected = static_cast<uint8_t>((truncated < 0 ? 0x80 : 0) | (truncated & 0x7F));
    EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_BYTE4N, unpack(KW_VERTEX_TYPE_BYTE4N, b))[1], expected) << code;
    EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_UBYTE4_X4, unpack(KW_VERTEX_TYPE_UBYTE4_X4, b))[3], code);
    EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_UBYTE4N, unpack(KW_VERTEX_TYPE_UBYTE4N, b))[2], code);
    EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_UBYTE4, unpack(KW_VERTEX_TYPE_UBYTE4, b))[0], code);
    EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_UBYTE4_COLOR, unpack(KW_VERTEX_TYPE_UBYTE4_COLOR, b))[1], code);
    // Divides before multiplying, in float, to meet the same rounding as the unpack and pack pair;
    // folding 255 / 255 away would hide a lost step. UBYTE4N above rounds, so it must return the
    // code itself.
    const int colour = static_cast<int>(static_cast<float>(code) / 255.0f * 255.0f);
    EXPECT_EQ(pack<4>(KW_VERTEX_TYPE_UBYTE4N_COLOR, unpack(KW_VERTEX_TYPE_UBYTE4N_COLOR, b))[0], colour) << code;
  }
  for (uint32_t code = 0; code < 65536; ++code) {
    const uint16_t v[4] = {static_cast<uint16_t>(code), static_cast<uint16_t>(code), static_cast<uint16_t>(code),
                           static_cast<uint16_t>(code)};
    auto first16 = [](const auto& bytes) {
      uint16_t out;
      std::memcpy(&out, bytes.data(), 2);
      return out;
    };
    // Eight bytes hold the largest type listed, and only the first 16 bits are compared. For the
    // 5650 types that is the whole word, so all their fields are covered. Code 0x8000 must survive
    // in the signed normalized types, so packing may not clamp at -1.
    for (int type : {KW_VERTEX_TYPE_SHORT2, KW_VERTEX_TYPE_SHORT3N, KW_VERTEX_TYPE_SHORT4N, KW_VERTEX_TYPE_USHORT3,
                     KW_VERTEX_TYPE_USHORT2N, KW_VERTEX_TYPE_USHORT4N, KW_VERTEX_TYPE_UBYTE2N_COLOR_5650,
                     KW_VERTEX_TYPE_UBYTE2N_COLOR_5650_RGB}) {
      // Stops at the first mismatch, which keeps a broken rule from reporting thousands of codes.
      ASSERT_EQ(first16(pack<8>(type, unpack(type, v))), code) << type << " " << code;
    }
    // The truncating 16-bit colours: each field x max, truncated.
    const kwVec4f a = unpack(KW_VERTEX_TYPE_UBYTE2N_COLOR_5551, v);
    // x takes the lowest five bits, then y and z; w is a threshold at 0.5 instead of a scaled
    // field.
    const uint32_t e5551 = (static_cast<uint32_t>(a.x * 31.0f) & 31u) | ((static_cast<uint32_t>(a.y * 31.0f) & 31u) << 5) |
                           ((static_cast<uint32_t>(a.z * 31.0f) & 31u) << 10) | (a.w >= 0.5f ? 0x8000u : 0u);
    ASSERT_EQ(first16(pack<2>(KW_VERTEX_TYPE_UBYTE2N_COLOR_5551, a)), e5551) << code;
    const kwVec4f c = unpack(KW_VERTEX_TYPE_UBYTE2N_COLOR_4444, v);
    uint32_t e4444 = 0;
    const float lanes[4] = {c.x, c.y, c.z, c.w};
    // Here w is scaled and truncated like the other lanes: lane i starts at bit 4 x i, so x is
    // lowest and w fills bits 12 to 15.
    for (int i = 0; i < 4; ++i) e4444 |= (static_cast<uint32_t>(lanes[i] * 15.0f) & 15u) << (4 * i);
    ASSERT_EQ(first16(pack<2>(KW_VERTEX_TYPE_UBYTE2N_COLOR_4444, c)), e4444) << code;
    EXPECT_EQ(unpack(KW_VERTEX_TYPE_SHORT3, v).w, 1.0f);
  }
}

}  // namespace
}  // namespace Gfx
