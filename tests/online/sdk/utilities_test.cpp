/*
 * Checks the SDK's Base64 codec, random number sources, timing helpers and byte packer against
 * fixed expected results; each test stands alone, without a fixture. The local encode and decode
 * turn the codec's raw buffer calls into string functions, so a vector can be run in both
 * directions. Tests that expect a warning hold a log capture for their whole length and look up
 * both the text and its channel. The timing test swaps a static clock and has to put it back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/sdk/nhUtilities/nh_base64.h"
#include "online/sdk/nhUtilities/nh_byte_packer.h"
#include "online/sdk/nhUtilities/nh_platform_timing.h"
#include "online/sdk/nhUtilities/nh_random.h"
#include "sdk_test_support.h"

using sdktest::LogCapture;

namespace {

std::string encode(const std::string& in) {
  // The buffer needs room for a closing zero as well, because the return reads it as a C string:
  // three plain bytes take four characters and the zero.
  std::vector<char> out(nhBase64::getEncodedSize(uint32_t(in.size())));
  EXPECT_TRUE(nhBase64::encode(in.data(), out.data(), uint32_t(in.size()), out.size()));
  return out.data();
}

std::string decode(const std::string& in, uint32_t capacity = 256) {
  std::vector<char> out(capacity + 1, '\0');
  uint32_t n = nhBase64::decode(in.data(), out.data(), uint32_t(in.size()), capacity);
  // Built from the returned count rather than up to a zero, so decoded zero bytes survive; the
  // binary round trip starts with one.
  return std::string(out.data(), n);
}

TEST(NhBase64, Rfc4648Vectors) {
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},     {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
               {"ab", "YWI="},   {"a", "YQ=="}};
  for (const Case& c : cases) {
    EXPECT_EQ(encode(c.plain), c.encoded);
    EXPECT_EQ(decode(c.encoded), c.plain);
  }
  // Five bytes make one full group and one of two bytes, so padding is covered too; the values
  // above 0x7f would go wrong if a signed char were widened carelessly.
  std::string binary = {'\0', '\xff', '\x10', '\x80', '\x7f'};
  EXPECT_EQ(decode(encode(binary)), binary);
}

TEST(NhBase64, DecodingStopsAtTheLengthThePadOrAStrangeCharacter) {
  struct Case {
    std::string text;
    uint32_t length;  // what the decoder is told
    std::string plain;
  } cases[] = {
      {"YWI=", 4, "ab"},          // stops at the '='
      {"YWJjZA==", 8, "abcd"},
      {"YWJj", 3, "ab"},          // the fourth character lies beyond the length
      {"YWJj", 2, "a"},
      {"YWJj", 1, ""},            // the second character lies beyond: nothing
      {"YWJjZ", 5, "abc"},        // a ragged group of one character
      {"YW", 2, "a"},
      {"YWJ!ZGVm", 8, "ab"},      // a character outside the alphabet ends it
      {"Y*Jj", 4, ""},
      {"=WJj", 4, ""},
  };
  for (const Case& c : cases) {
    // The copy ends exactly at the stated length, so a decoder reading further would leave the
    // allocation instead of quietly finding the rest of the text.
    std::vector<char> bounded(c.text.begin(), c.text.begin() + c.length);  // nothing past the length
    std::vector<char> out(16, '\0');
    uint32_t n = nhBase64::decode(bounded.data(), out.data(), c.length, 16);
    EXPECT_EQ(std::string(out.data(), n), c.plain) << c.text << " " << c.length;
  }
  // The text holds six bytes; a capacity of 4 cuts inside the second group, after "foo" and the
  // first byte of "bar".
  EXPECT_EQ(decode("Zm9vYmFy", 4), "foob");  // never past the destination
}

TEST(NhBase64, EncodeNeverWritesPastTheDestination) {
  char out[9];
  std::memset(out, '#', sizeof(out));
  // Six bytes give eight characters plus the closing zero, so nine is an exact fit.
  EXPECT_TRUE(nhBase64::encode("abcdef", out, 6, 9));
  EXPECT_STREQ(out, "YWJjZGVm");
  std::memset(out, '#', sizeof(out));
  EXPECT_FALSE(nhBase64::encode("abcdefg", out, 7, 9));  // needs 13
  // A refused encode leaves an empty string and touches nothing after it: the '#' fill still shows
  // at index 1.
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], '#');
}

TEST(NhRandom, ParkMillerMinimalStandard) {
  nhRandom r(1);
  // Each step multiplies the state by 16807 modulo 2147483647, so a seed of 1 returns the
  // multiplier itself; its square is still below the modulus.
  EXPECT_EQ(r.nextUInt(), 16807u);
  EXPECT_EQ(r.nextUInt(), 282475249u);  // 16807 squared
  nhRandom tenThousand(1);
  uint32_t value = 0;
  for (int i = 0; i < 10000; ++i) value = tenThousand.nextUInt();
  EXPECT_EQ(value, 1043618065u);
  for (int i = 0; i < 1000; ++i) {
    uint32_t v = tenThousand.nextUInt();
    // Zero must not occur, as it would multiply to zero from then on, and the modulus itself is
    // out of reach of a remainder.
    EXPECT_GE(v, 1u);
    EXPECT_LT(v, 2147483647u);
  }
}

TEST(NhRandom, ASeedOfZeroIsReplacedWithAWarning) {
  LogCapture log;
  nhRandom r(5);
  r.setSeed(0);
  EXPECT_EQ(r.getSeed(), nhRandom::kZeroSeedReplacement);
  EXPECT_EQ(log.channelOf("seed"), "warn/random");
  EXPECT_TRUE(log.has(std::to_string(nhRandom::kZeroSeedReplacement)));
  EXPECT_NE(r.nextUInt(), 0u);
}

TEST(NhTrulyRandom, FillsTheWholeBuffer) {
  nhTrulyRandomImpl source;
  uint8_t a[64] = {};
  uint8_t b[64] = {};
  source.getRandomBytes(a, sizeof(a));
  source.getRandomBytes(b, sizeof(b));
  EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
  // Two draws are combined because a single zero is a legitimate random value.
  EXPECT_NE(source.getRandomUInt() | source.getRandomUInt(), 0u);
}

TEST(NhPlatformTiming, ElapsedTimesAndTheStopwatchOnAManualClock) {
  nhManualClock clock(5000000);
  nhPlatformTiming::setClock(&clock);
  EXPECT_EQ(nhPlatformTiming::getHiResTimeStamp(), 5000000u);
  // The same instant in milliseconds: 5000000 microseconds divided by 1000.
  EXPECT_EQ(nhPlatformTiming::getLoResTimeStamp(), 5000u);
  EXPECT_FLOAT_EQ(nhPlatformTiming::getElapsedTime(1000000, 3500000), 2.5f);
  // A start later than the end gives zero instead of wrapping around as an unsigned difference
  // would.
  EXPECT_EQ(nhPlatformTiming::getElapsedTime(3500000, 1000000), 0.0f);
  // 2999 milliseconds are cut down to 2 whole seconds, not rounded to 3.
  EXPECT_EQ(nhPlatformTiming::getLoResElapsedTime(1000, 3999), 2u);
  EXPECT_EQ(nhPlatformTiming::getLoResElapsedTime(3999, 1000), 0u);

  nhStopwatch watch;
  EXPECT_EQ(watch.getElapsedTimeInSeconds(), 0.0f);  // never started
  watch.start();
  clock.advanceSeconds(1.5);
  EXPECT_FLOAT_EQ(watch.getElapsedTimeInSeconds(), 1.5f);
  nhPlatformTiming::sleep(500);  // a sleep moves the manual clock
  EXPECT_FLOAT_EQ(watch.getElapsedTimeInSeconds(), 2.0f);
  watch.reset();
  EXPECT_EQ(watch.getElapsedTimeInSeconds(), 0.0f);
  // The clock is a local object, so the static pointer must be cleared before it goes out of
  // scope.
  nhPlatformTiming::setClock(nullptr);
  EXPECT_GT(nhPlatformTiming::getHiResTimeStamp(), 0u);
}

TEST(NhBytePacker, MeasuresWithoutABufferAndNeverWraps) {
  LogCapture log;
  uint8_t buffer[8] = {};
  uint32_t offset = 0;
  // With a null buffer the size of 0 is not checked and only the offset moves, 3 + 4 = 7, which
  // lets a caller measure first.
  EXPECT_TRUE(nhBytePacker::appendBuffer(nullptr, 0, 3, &offset, "abcd", 4));
  EXPECT_EQ(offset, 7u);
  EXPECT_TRUE(nhBytePacker::appendBuffer(buffer, 8, 4, &offset, "abcd", 4));
  EXPECT_EQ(offset, 8u);
  EXPECT_EQ(std::memcmp(buffer + 4, "abcd", 4), 0);
  EXPECT_FALSE(nhBytePacker::appendBuffer(buffer, 8, 5, &offset, "abcd", 4));  // one byte too small
  EXPECT_EQ(log.count("Not enough room left to write 4 bytes."), 1);
  EXPECT_EQ(log.channelOf("Not enough room"), "warn/byte packer");
  // A length that would wrap offset + length around 32 bits still fails.
  EXPECT_FALSE(nhBytePacker::appendBuffer(buffer, 8, 4, &offset, "abcd", 0xFFFFFFFEu));
  // Offset 9 is already past the 8 bytes, so even a write of no bytes is refused.
  EXPECT_FALSE(nhBytePacker::appendBuffer(buffer, 8, 9, &offset, "", 0));

  uint8_t out[4] = {};
  EXPECT_TRUE(nhBytePacker::removeBuffer(buffer, 8, 4, &offset, out, 4));
  EXPECT_EQ(std::memcmp(out, "abcd", 4), 0);
  EXPECT_FALSE(nhBytePacker::removeBuffer(buffer, 8, 6, &offset, out, 4));
  EXPECT_EQ(log.count("Not enough data left to read 4 bytes."), 1);
  EXPECT_FALSE(nhBytePacker::removeBuffer(buffer, 8, 2, &offset, out, 0xFFFFFFFFu));
  // A null destination skips over data without a bounds check: 2 + 100 = 102, far beyond the
  // 8-byte buffer.
  EXPECT_TRUE(nhBytePacker::removeBuffer(buffer, 8, 2, &offset, nullptr, 100));
  EXPECT_EQ(offset, 102u);
}

}  // namespace
