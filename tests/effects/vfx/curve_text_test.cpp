/*
 * Pins down how curves and ranged values are stored: as a 164-byte image in either byte order, as
 * text in several versions, and inside a packed object file. Hand-made values go through reading
 * and writing, directly and through their meta field kinds, and the results are compared field by
 * field or byte for byte. Broken input takes the same way in: counts out of range, texts cut short
 * and stray flag bytes must still give a curve that keeps its limits and can be evaluated.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/io/kwz/kwz_decoder.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/kwz/kwz_saver.h"
#include "effects/vfx/vfx_curve.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_value_kinds.h"
#include "tests/effects/vfx/vfx_fixture.h"

// The stored forms of curves and ranged values: the curve text (versions
// 0, 1 and 2), the ranged values' number texts, and the 164-byte curve
// image in both byte orders.

namespace {

using Vfx::kwVfxRangedCurve;

class CurveForms : public VfxTest::VfxFixture {};

// Pairs up digits and skips every other character, so the spaces in the strings below just group
// the words. Lower-case letters are skipped as well, and a single digit left over at the end is
// dropped.
std::vector<uint8_t> fromHex(const char* hex) {
  std::vector<uint8_t> bytes;
  unsigned value = 0;
  int digits = 0;
  for (const char* p = hex; *p != '\0'; ++p) {
    int d = -1;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    if (d < 0) continue;
    value = value * 16 + static_cast<unsigned>(d);
    if (++digits == 2) {
      bytes.push_back(static_cast<uint8_t>(value));
      value = 0;
      digits = 0;
    }
  }
  return bytes;
}

// A curve written by hand: two keys (a Bezier segment with variance, then
// a linear key), ranged, cubic table noise with a random offset, additive,
// normal shaping.
const char* const kLittleEndian =
    "00000000 0000803F 0000003F 00000040 000080BF 00000000 "  // key 0
    "0000803F 00004040 00000000 00000000 00000000 01000000 "  // key 1
    "00000000 00000000 00000000 00000000 00000000 01000000 "
    "00000000 00000000 00000000 00000000 00000000 01000000 "
    "00000000 00000000 00000000 00000000 00000000 01000000 "
    "02000000 01000000 03000000 00000041 08000000 01000000 "  // count, flags, type, frequency, period, offset
    "0000803E 01000000 0000003F 02000000 0000403F";           // phase, additive, amplitude, shaping, parameter
// Each four-byte number is turned, so 1.0 goes from 0000803F to 3F800000, but a flag is a single
// byte followed by padding and stays 01000000 in both orders. Five keys of 24 bytes take the first
// 120 bytes; the count, the flags and the noise settings fill the other 44.
const char* const kBigEndian =
    "00000000 3F800000 3F000000 40000000 BF800000 00000000 "
    "3F800000 40400000 00000000 00000000 00000000 01000000 "
    "00000000 00000000 00000000 00000000 00000000 01000000 "
    "00000000 00000000 00000000 00000000 00000000 01000000 "
    "00000000 00000000 00000000 00000000 00000000 01000000 "
    "00000002 01000000 00000003 41000000 00000008 01000000 "
    "3E800000 00000001 3F000000 00000002 3F400000";

kwVfxRangedCurve handMade() {
  kwVfxRangedCurve c;
  for (auto& key : c._keys) key = Vfx::kwVfxCurveKeyframe{};
  c._keys[0] = {0.0f, 1.0f, 0.5f, 2.0f, -1.0f, false};
  c._keys[1] = {1.0f, 3.0f, 0.0f, 0.0f, 0.0f, true};
  c._keyCount = 2;
  c._isRanged = true;
  c._randomSign = false;
  // The period is not passed: setNoise derives the 8 in the image from the frequency of 8.0.
  c.setNoise(3, 8.0f, true, 0.25f, 1, 0.5f, 2, 0.75f);
  return c;
}

TEST_F(CurveForms, TheImageReadsAndWritesFieldByFieldInBothOrders) {
  const std::vector<uint8_t> little = fromHex(kLittleEndian);
  const std::vector<uint8_t> big = fromHex(kBigEndian);
  ASSERT_EQ(little.size(), 164u);
  ASSERT_EQ(big.size(), 164u);
  const kwVfxRangedCurve expected = handMade();
  for (const bool bigEndian : {false, true}) {
    const std::vector<uint8_t>& image = bigEndian ? big : little;
    kwVfxRangedCurve c;
    EXPECT_TRUE(c.readImage(image.data(), bigEndian));
    EXPECT_TRUE(c.sameAs(expected)) << bigEndian;
    uint8_t written[164];
    // The fill makes any byte that writeImage leaves out differ from the image, so the comparison
    // covers the padding too.
    std::memset(written, 0xCD, sizeof written);
    c.writeImage(written, bigEndian);
    EXPECT_EQ(std::memcmp(written, image.data(), 164), 0) << bigEndian;  // padding written as 0
    // Through the field kind, as the binary object files call it.
    auto* kind = static_cast<Vfx::kwVfxRangedCurveMetaField*>(Vfx::kwVfxRangedCurveMetaField::getGenericMetaFieldSafe());
    kwVfxRangedCurve value;
    EXPECT_EQ(kind->readRawFieldMem(&value, image.data(), nullptr, bigEndian ? 1 : 0), 164);
    EXPECT_TRUE(value.sameAs(expected));
    std::memset(written, 0xCD, sizeof written);
    EXPECT_EQ(kind->writeRawFieldMem(&value, written, nullptr, bigEndian ? 1 : 0), 164);
    EXPECT_EQ(std::memcmp(written, image.data(), 164), 0);
    EXPECT_EQ(kind->getRawSize(), 164);
  }
  // The byte swap of a value in memory: the words turn, the flags stay.
  kwVfxRangedCurve host;
  // The comparison below is over raw memory, where the bytes between the fields would otherwise
  // hold whatever the stack held. It matches the big-endian image because a little-endian host
  // keeps the curve in memory just as the little-endian image does.
  std::memset(static_cast<void*>(&host), 0, sizeof host);
  ASSERT_TRUE(host.readImage(little.data(), false));
  host.swapBytes();
  EXPECT_EQ(std::memcmp(&host, big.data(), 164), 0);
}

// The key count is held to 0 to 5 and the period to 1 to 1024. Each case breaks one of the two and
// leaves the other valid, so the one expected error belongs to that field.
TEST_F(CurveForms, ADamagedImageIsClampedAndReported) {
  struct Case {
    int32_t keys;
    int32_t period;
    int expectedKeys;
    int expectedPeriod;
  } cases[] = {{-1, 8, 0, 8}, {9, 8, 5, 8}, {2, 0, 2, 1}, {2, INT32_MIN, 2, 1}, {2, 0x7FFFFFFF, 2, 1024}};
  auto* kind = static_cast<Vfx::kwVfxRangedCurveMetaField*>(Vfx::kwVfxRangedCurveMetaField::getGenericMetaFieldSafe());
  for (const Case& k : cases) {
    std::vector<uint8_t> image = fromHex(kLittleEndian);
    // The count follows the five keys, at byte 120; the period comes after count, flags, type and
    // frequency, at byte 136.
    std::memcpy(image.data() + 120, &k.keys, 4);
    std::memcpy(image.data() + 136, &k.period, 4);
    image[124] = 0x7F;  // a stray flag byte reads as true
    Core::kwReportCapture capture;
    kwVfxRangedCurve value;
    kind->readRawFieldMem(&value, image.data(), nullptr, 0);
    EXPECT_EQ(value._keyCount, k.expectedKeys);
    EXPECT_EQ(value._noisePeriod, k.expectedPeriod);
    EXPECT_TRUE(value._isRanged);
    // The stray flag byte is put right without an error of its own, so the count stays at one.
    EXPECT_EQ(capture.count(Core::kError), 1) << k.keys << " " << k.period;
    Utils::kwRandomState r;
    (void)value.evaluate(0.5f, r, true);
  }
}

TEST_F(CurveForms, APlainFloatIsAConstantCurve) {
  kwVfxRangedCurve c;
  // Old keys, noise and sign are set first, to show that reading a plain number replaces the whole
  // curve and not just its first key.
  c._keyCount = 4;
  c._noiseType = 5;
  c._randomSign = true;
  EXPECT_EQ(c.readText("0.25"), 4);
  EXPECT_EQ(c._keyCount, 1);
  EXPECT_EQ(c._keys[0]._y, 0.25f);
  EXPECT_EQ(c._keys[0]._variance, 0.0f);
  EXPECT_TRUE(c._keys[0]._isLinear);
  EXPECT_FALSE(c._isRanged);
  EXPECT_FALSE(c._randomSign);
  EXPECT_EQ(c._noiseType, 0);
  EXPECT_EQ(c._noiseFrequency, 8.0f);
  EXPECT_EQ(c._noisePeriod, 8);
  EXPECT_EQ(c._noiseAmplitude, 1.0f);
  EXPECT_EQ(c._noiseShapingParam, 0.5f);
  EXPECT_TRUE(c.sameAs(kwVfxRangedCurve::constant(0.25f)));
}

TEST_F(CurveForms, ExtraKeysAreReadAndDropped) {
  // After the version come the noise type, then frequency, random offset and phase, then additive
  // and amplitude, then shaping and its parameter, and last t or f for the random sign. The keys
  // follow, each with its segment code in front.
  std::string text = "@2:0:8.0,false,0.0;0:1.0;0:0.5;f";
  for (int k = 0; k < 7; ++k) text += "1:" + std::to_string(k) + ".0," + std::to_string(k) + ".5,0.0,0.5,0.0,0.0;";
  kwVfxRangedCurve c;
  // The returned length covers all seven keys: the two that do not fit are still consumed.
  EXPECT_EQ(c.readText(text.c_str()), static_cast<int>(text.size()));
  EXPECT_EQ(c._keyCount, 5);
  EXPECT_EQ(c._keys[4]._x, 4.0f);
  EXPECT_EQ(c._keys[4]._y, 4.5f);
  EXPECT_FALSE(c._isRanged);
}

TEST_F(CurveForms, VersionsPlaceControlValuesAtTheCentreFromVersionOneOn) {
  // Key 0: x 0, centre 1, half-range 0.5 (so y 0.5, variance 1), controls
  // 2 and 3 in Bezier code 4; key 1: centre 2, half-range 0.5.
  const std::string keys = "4:0.0,1.0,0.5,0.5,2.0,3.0;1:1.0,2.0,0.5,0.5,0.0,0.0;";
  struct Case {
    std::string text;
    float data1, data2;
  } cases[] = {
      {keys, 2.0f, 3.0f},
      {"@1:f" + keys, 1.5f, 2.5f},
      {"@2:0:8.0,false,0.0;0:1.0;0:0.5;f" + keys, 1.5f, 2.5f},
  };
  for (const Case& k : cases) {
    kwVfxRangedCurve c;
    EXPECT_EQ(c.readText(k.text.c_str()), static_cast<int>(k.text.size()));
    ASSERT_EQ(c._keyCount, 2);
    EXPECT_EQ(c._keys[0]._y, 0.5f);
    EXPECT_EQ(c._keys[0]._variance, 1.0f);
    EXPECT_FALSE(c._keys[0]._isLinear);
    // Version 0 stores the controls as they are. Later versions store them at the centre, so the
    // half-range comes off again: 2 - 0.5 = 1.5 and 3 - 0.5 = 2.5.
    EXPECT_EQ(c._keys[0]._data1, k.data1) << k.text;
    EXPECT_EQ(c._keys[0]._data2, k.data2) << k.text;
    EXPECT_TRUE(c._keys[1]._isLinear);
    EXPECT_TRUE(c._isRanged);
  }
  // Segment codes: 1 linear, 2 flat ends, 3 a quadratic, anything else
  // linear; the last key is linear whatever its code.
  kwVfxRangedCurve c;
  // Code 2 ignores its two 7s and sets the controls level with the segment's ends, 1 and 3. The
  // last key has no segment after it to shape, so its code 3 has no effect. All half-ranges are 0,
  // which leaves the curve unranged.
  c.readText("2:0.0,1.0,0.0,0.5,7.0,7.0;3:0.5,3.0,0.0,0.5,2.0,6.0;9:0.8,5.0,0.0,0.5,1.0,1.0;3:1.0,4.0,0.0,0.5,0.0,0.0;");
  ASSERT_EQ(c._keyCount, 4);
  EXPECT_FALSE(c._keys[0]._isLinear);
  EXPECT_EQ(c._keys[0]._data1, 1.0f);
  EXPECT_EQ(c._keys[0]._data2, 3.0f);
  EXPECT_FALSE(c._keys[1]._isLinear);
  // Code 3 reads a = 2 and b = 6, with slope b at the start and 2a + b at the end. A cubic's
  // controls lie a third of the slope away from its ends: 3 + 6 / 3 = 5 and 5 - 10 / 3, about
  // 1.667.
  EXPECT_EQ(c._keys[1]._data1, 3.0f + 6.0f / 3.0f);              // y + b / 3 with b = c2
  EXPECT_EQ(c._keys[1]._data2, 5.0f - (2.0f * 2.0f + 6.0f) / 3.0f);  // y_next - (2a + b) / 3
  EXPECT_TRUE(c._keys[2]._isLinear);
  EXPECT_TRUE(c._keys[3]._isLinear);
  EXPECT_FALSE(c._isRanged);
  // "t" honours negate; noise makes a curve ranged.
  c.readText("@2:6:2.0,true,0.25;1:0.5;0:0.5;t1:0.0,1.0,0.0,0.5,0.0,0.0;");
  EXPECT_TRUE(c._randomSign);
  EXPECT_TRUE(c._isRanged);
  EXPECT_EQ(c._noiseType, 6);
  EXPECT_EQ(c._noisePeriod, 2);
  EXPECT_TRUE(c._noiseRandomOffset);
  EXPECT_EQ(c._noisePhase, 0.25f);
  EXPECT_EQ(c._noiseAdditive, 1);
}

TEST_F(CurveForms, WritingThenReadingGivesTheSameCurve) {
  kwVfxRangedCurve c;
  for (auto& key : c._keys) key = Vfx::kwVfxCurveKeyframe{};
  c._keys[0] = {0.0f, 0.5f, 1.0f, 2.0f, 3.0f, false};
  c._keys[1] = {0.25f, -1.5f, 0.25f, -4.0f, 0.125f, false};
  c._keys[2] = {1.0f, 8.0f, 2.0f, 0.0f, 0.0f, true};
  c._keyCount = 3;
  c._isRanged = true;
  c._randomSign = true;
  c.setNoise(2, 12.0f, true, 0.75f, 1, 0.5f, 1, 0.375f);
  // The first control moves by this key's half-range, 2 + 0.5 = 2.5, but the second by the next
  // key's, 3 + 0.125 = 3.125. All the numbers here are short binary fractions, so eight decimals
  // hold them exactly and the curve can come back unchanged.
  const Core::kwStringRef text = c.writeText();
  // Control values are written at the centre of the random range.
  EXPECT_NE(std::strstr(text.c_str(), "4:0.00000000,1.00000000,0.50000000,0.50000000,2.50000000,3.12500000;"),
            nullptr)
      << text.c_str();
  const char* head = "@2:2:12.00000000,true,0.75000000;1:0.50000000;1:0.37500000;t";
  EXPECT_EQ(std::strncmp(text.c_str(), head, std::strlen(head)), 0) << text.c_str();
  kwVfxRangedCurve back;
  EXPECT_EQ(back.readText(text.c_str()), static_cast<int>(std::strlen(text.c_str())));
  EXPECT_TRUE(back.sameAs(c));
  // The kind's text forms, with and without a value.
  auto* kind = Vfx::kwVfxRangedCurveMetaField::getGenericMetaFieldSafe();
  Core::kwStringRef out;
  kind->valueToString(out, &c, nullptr);
  EXPECT_STREQ(out.c_str(), text.c_str());
  kind->valueToString(out, nullptr, nullptr);
  EXPECT_STREQ(out.c_str(), "0:0.00000000,0.00000000,0.00000000,0.00000000,0.00000000,0.00000000");
  kwVfxRangedCurve zero;
  // The text for a null value can itself be read: one key of zeros, accepted without a closing
  // semicolon, which gives a curve of 0.
  kind->parseValue(&zero, out.c_str(), nullptr);
  EXPECT_EQ(zero._keyCount, 1);
  Utils::kwRandomState r;
  EXPECT_EQ(zero.evaluate(0.5f, r, false), 0.0f);
}

TEST_F(CurveForms, ATextCutAnywhereReadsInsideIt) {
  kwVfxRangedCurve c = handMade();
  c._keyCount = 5;
  // Key 3 gets a Bezier segment between linear ones, so the cuts fall into both kinds of key.
  for (int k = 2; k < 5; ++k) c._keys[static_cast<size_t>(k)] = {0.2f * static_cast<float>(k), 1.0f, 0.5f, 0.0f, 0.0f, k != 3};
  const std::string full = std::string(c.writeText().c_str());
  for (size_t length = 0; length <= full.size(); ++length) {
    // Each cut in a block of its own size, so that a read past its end is
    // caught.
    std::unique_ptr<char[]> cut(new char[length + 1]);
    std::memcpy(cut.get(), full.data(), length);
    cut[length] = '\0';
    kwVfxRangedCurve read;
    const int used = read.readText(cut.get());
    EXPECT_GE(used, 0);
    EXPECT_LE(used, static_cast<int>(length));
    EXPECT_GE(read._keyCount, 0);
    EXPECT_LE(read._keyCount, 5);
    EXPECT_GE(read._noisePeriod, 1);
    EXPECT_LE(read._noisePeriod, 1024);
  }
  // Texts of any bytes.
  for (const char* odd : {"", ":", "@", "@:", "@4294967295:", "@2", "@2:", "t", "::::", "@2:9:nan,yes,inf;7:-inf;9:x;",
                          "1:", "1:(", "1:{0,0", "@1:t1:0,0,0,0,0,0", "\xff\xfe:\x01"}) {
    kwVfxRangedCurve read;
    EXPECT_LE(read.readText(odd), static_cast<int>(std::strlen(odd)));
    Utils::kwRandomState r;
    (void)read.evaluate(0.5f, r, true);
  }
}

TEST_F(CurveForms, RangedValueTextsGiveLowAndHigh) {
  Core::kwMetaField* rf = Vfx::kwRangedFloatMetaField::getGenericMetaFieldSafe();
  Core::kwMetaField* rv = Vfx::kwRangedVectorMetaField::getGenericMetaFieldSafe();
  Core::kwMetaField* rq = Vfx::kwRangedQuadraticMetaField::getGenericMetaFieldSafe();
  Core::kwStringRef out;
  // The text gives low and high while the value keeps low and range: 1.5 with a range of 2 is
  // written as 1.5 and 3.5, and -1 and 4 are read as a range of 5.
  Vfx::kwRangedFloat f{1.5f, 2.0f};
  rf->valueToString(out, &f, nullptr);
  EXPECT_STREQ(out.c_str(), "1.50000000,3.50000000");
  rf->valueToString(out, nullptr, nullptr);
  EXPECT_STREQ(out.c_str(), "0.0,0.0");
  EXPECT_EQ(rf->parseValue(&f, "{ -1, 4 }", nullptr), 2);
  EXPECT_EQ(f._low, -1.0f);
  EXPECT_EQ(f._range, 5.0f);
  // The return value is how many numbers the kind holds, not how many the text had. With high read
  // as 0, the range becomes 0 - 7 = -7.
  EXPECT_EQ(rf->parseValue(&f, "7", nullptr), 2);  // the missing high reads 0
  EXPECT_EQ(f._low, 7.0f);
  EXPECT_EQ(f._range, -7.0f);
  EXPECT_EQ(rf->parseValue(&f, "junk", nullptr), 2);
  EXPECT_EQ(f._low, 0.0f);
  Vfx::kwRangedVector v;
  EXPECT_EQ(rv->parseValue(&v, "1 2 3 4 6 8", nullptr), 6);
  EXPECT_EQ(v._low.z, 3.0f);
  EXPECT_EQ(v._range.x, 3.0f);
  EXPECT_EQ(v._range.z, 5.0f);
  rv->valueToString(out, &v, nullptr);
  EXPECT_STREQ(out.c_str(), "1.00000000,2.00000000,3.00000000,4.00000000,6.00000000,8.00000000");
  rv->valueToString(out, nullptr, nullptr);
  EXPECT_STREQ(out.c_str(), "0.0,0.0,0.0,0.0,0.0,0.0");
  Vfx::kwRangedQuadratic q;
  // The lows of a, b and c come first, then their highs, then the two limits, which are stored as
  // they are. The ranges are 2 - 1, 4 - 2 and 6 - 3.
  EXPECT_EQ(rq->parseValue(&q, "1,2,3,2,4,6,-5,5", nullptr), 8);
  EXPECT_EQ(q._aRange, 1.0f);
  EXPECT_EQ(q._bRange, 2.0f);
  EXPECT_EQ(q._cRange, 3.0f);
  EXPECT_EQ(q._min, -5.0f);
  EXPECT_EQ(q._max, 5.0f);
  rq->valueToString(out, &q, nullptr);
  EXPECT_STREQ(out.c_str(),
               "1.00000000,2.00000000,3.00000000,2.00000000,4.00000000,6.00000000,-5.00000000,5.00000000");
  rq->valueToString(out, nullptr, nullptr);
  EXPECT_STREQ(out.c_str(), "0.0,0.0,0.0,0.0,0.0,0.0,-10000.0,10000.0");
  // Sizes, alignments and the byte swap of each word.
  EXPECT_EQ(rf->getTypeSize(), 8);
  EXPECT_EQ(rv->getTypeSize(), 24);
  EXPECT_EQ(rq->getTypeSize(), 32);
  EXPECT_EQ(Vfx::kwVfxRangedCurveMetaField::getGenericMetaFieldSafe()->getTypeSize(), 164);
  for (Core::kwMetaField* kind : {rf, rv, rq, Vfx::kwVfxRangedCurveMetaField::getGenericMetaFieldSafe()}) {
    EXPECT_EQ(kind->getAlignment(), 4);
  }
  Vfx::kwRangedFloat swapped{1.0f, 2.0f};
  rf->swapEndian(&swapped, 1);
  uint32_t word = 0;
  // The float 1.0 is 3F800000, and turned it is 0000803F. The bits are copied out because the
  // swapped word no longer means anything as a float.
  std::memcpy(&word, &swapped._low, 4);
  EXPECT_EQ(word, 0x0000803Fu);
}

// A curve is packed with its flags as 0 or 1 and its padding 0, whatever
// the host memory held; a packed file may hold any byte where the curve
// keeps a flag, and each reads as 0 or 1 once loaded (the flags steer the
// evaluation).
TEST_F(CurveForms, APackedCurvesFlagsAndPaddingAreSound) {
  // Byte places within the image: the linear flags of keys 0 and 1, the ranged and random sign
  // flags, and the noise's random offset. The padding below is what follows them up to the next
  // word.
  const size_t flags[] = {20, 44, 124, 125, 140};
  const size_t padding[] = {21, 22, 23, 45, 126, 127, 141, 142, 143};
  Vfx::kwVfxLineData* data = Vfx::kwVfxLineData::instantiateFromPool(nullptr);
  ASSERT_NE(data, nullptr);
  kwVfxRangedCurve& written = data->_startAccelerationZ;
  written._keys[0]._y = 0.5f;
  written._keys[1]._x = 1.0f;
  written._keys[1]._y = 0.75f;
  written._keyCount = 2;
  // The test does not know where the packed file puts the curve, so an unusual frequency serves as
  // a marker. The search finds its bytes and steps back 132 to the start of the image.
  const float marker = 0.123456f;
  written._noiseFrequency = marker;
  auto* host = reinterpret_cast<uint8_t*>(&written);
  for (size_t at : padding) host[at] = 0xAB;  // what a heap may hold there
  std::vector<uint8_t> file;
  Core::kwKWZSaver saver;
  ASSERT_EQ(saver.addRoot(data, "line", nullptr), 0);
  ASSERT_EQ(saver.write(&file), 0);
  // Both written and host point into data, so neither may be used after this release.
  data->release();
  uint8_t pattern[4];
  std::memcpy(pattern, &marker, 4);
  auto found = std::search(file.begin(), file.end(), pattern, pattern + 4);
  ASSERT_NE(found, file.end());
  const size_t image = static_cast<size_t>(found - file.begin()) - 132;  // the noise frequency's place
  for (size_t at : padding) EXPECT_EQ(file[image + at], 0) << "padding byte " << at;
  for (size_t at : flags) {
    EXPECT_LE(file[image + at], 1) << "flag byte " << at;
    // This is neither 0 nor 1, so a byte copied over unchanged would show after loading.
    file[image + at] = 0x11;
  }
  Core::kwKWZLoader* loader = Core::kwKWZLoader::instantiateFromPool(nullptr);
  ASSERT_EQ(Core::kwKWZDecodeFile(file.data(), file.size(), nullptr, loader), 0);
  ASSERT_NE(loader->_root, nullptr);
  auto* loaded = static_cast<Vfx::kwVfxLineData*>(loader->_root->getAt(0));
  ASSERT_NE(loaded, nullptr);
  const kwVfxRangedCurve& curve = loaded->_startAccelerationZ;
  // The flags are looked at as bytes, since reading a bool that holds 0x11 is undefined and might
  // pass as true.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&curve);
  for (size_t at : flags) EXPECT_EQ(bytes[at], 1) << "flag byte " << at;
  Utils::kwRandomState r;
  EXPECT_TRUE(std::isfinite(curve.evaluate(0.5f, r, true)));
  // The curve lies in an object reached through the loader, so the loader is released last.
  Core::kwObjectRelease(loader);
}

}  // namespace
