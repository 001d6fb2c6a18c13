/*
 * Checks how a scanned payload's bytes become UTF-8 text, from whole payloads down to the marker
 * search and the encoding table. A marker is a backslash and six digits; it ends one segment and
 * picks the encoding of the next, so rows place bytes on either side of one or vary its number.
 * The last test follows the same conversion through the log sink, which is set apart from the
 * calls it records.
 */
#include "platform/qr/qr_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PlatformQr {
namespace {

// Passes size() rather than relying on a terminator, so zero bytes inside or at the end of the
// payload reach the conversion.
std::string text(const std::string& payload, int mode = 0) {
  return qrPayloadToText(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), mode);
}

struct PayloadCase {
  const char* name;
  std::string payload;
  int mode;
  std::string expected;
};

TEST(QrPayload, TextsOfPayloads) {
  // Payloads holding zeros give their length, since a plain literal would stop at the first one:
  // seven marker bytes plus four of UTF-16 make 11. The split literal in the ECI 26 row ends the
  // hex escape, which would otherwise take the c of the next caf as a digit.
  const PayloadCase cases[] = {
      {"symbology prefix ]Q3 is skipped", "]Q3hello", 0, "hello"},
      {"prefix ]Q4 is skipped", "]Q4hi", 0, "hi"},
      {"prefix ]Q5 skips five bytes", "]Q5xxhello", 0, "hello"},
      {"three bytes are text from the first byte", "]Q3", 0, "]Q3"},
      {"a trailing zero is dropped", std::string("abc\0", 4), 0, "abc"},
      {"only the last zero is dropped", std::string("ab\0\0", 4), 0, std::string("ab\0", 3)},
      {"ECI 26 mid-payload: before in the first set, after as UTF-8",
       "\\000003caf\xE9\\000026caf\xC3\xA9", 0, "caf\xC3\xA9" "caf\xC3\xA9"},
      {"the marker bytes never show", "h\xC3\xA9\\000026x", 0, "h\xC3\xA9x"},
      {"ECI 14 has no set: ISO 8859-1", "\\000014\xE9", 0, "\xC3\xA9"},
      {"ECI 31 has no set: ISO 8859-1", "\\000031\xE9", 0, "\xC3\xA9"},
      {"ECI 900 has no set: ISO 8859-1", "\\000900\xE9", 0, "\xC3\xA9"},
      {"ECI 899 is UTF-8", "\\000899\xC3\xA9", 0, "\xC3\xA9"},
      {"ECI 25 is UTF-16 big-endian", std::string("\\000025\0A\0B", 11), 0, "AB"},
      {"ECI 22 is Windows-1251", "\\000022\xC4", 0, "\xD0\x94"},
      {"five digits after a backslash stay text", "a\\00002b", 0, "a\\00002b"},
      {"the Kanji mode reads the first segment as Shift JIS", "\xC3\xA9", kQrModeKanji,
       "\xEF\xBE\x83\xEF\xBD\xA9"},
      {"without it the same bytes are UTF-8", "\xC3\xA9", 0, "\xC3\xA9"},
      {"invalid UTF-8 falls back to Shift JIS", "\x93\xFA\x96\x7B", 0, "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"a marker at the very end leaves nothing after it", "ab\\000026", 0, "ab"},
      {"an empty payload is empty", "", 0, ""},
  };
  for (const PayloadCase& c : cases) {
    EXPECT_EQ(text(c.payload, c.mode), c.expected) << c.name;
  }
}

TEST(QrPayload, MarkersAndEncodings) {
  // The backslash at 2 has five digits before the next backslash, so it is passed over; the
  // markers start at 8 and 15, and the final 9 is a seventh digit outside the number.
  const std::string bytes = "xx\\12345\\000007\\0000099";
  int value = -1;
  // Positions below length - 6 only; fewer than six digits is no marker.
  EXPECT_EQ(qrFirstEciMarker(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, &value), 8u);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(qrFirstEciMarker(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 9, &value), 15u);
  EXPECT_EQ(value, 9);
  // Six bytes leave no position below length - 6. The value pointer may be null when the number is
  // not wanted.
  const std::string shortOne = "\\00002";
  EXPECT_EQ(qrFirstEciMarker(reinterpret_cast<const uint8_t*>(shortOne.data()), shortOne.size(), 0, nullptr),
            kQrNoMarker);
  const std::string exact = "\\000026";  // seven bytes: the marker fills them
  EXPECT_EQ(qrFirstEciMarker(reinterpret_cast<const uint8_t*>(exact.data()), exact.size(), 0, nullptr), 0u);

  EXPECT_EQ(qrEncodingForEci(0), QrEncoding::kLatin1);
  EXPECT_EQ(qrEncodingForEci(3), QrEncoding::kLatin1);
  EXPECT_EQ(qrEncodingForEci(13), QrEncoding::kThai);
  EXPECT_EQ(qrEncodingForEci(14), QrEncoding::kNone);
  EXPECT_EQ(qrEncodingForEci(15), QrEncoding::kLatin7);
  EXPECT_EQ(qrEncodingForEci(19), QrEncoding::kNone);
  EXPECT_EQ(qrEncodingForEci(20), QrEncoding::kShiftJis);
  EXPECT_EQ(qrEncodingForEci(28), QrEncoding::kBig5E);
  EXPECT_EQ(qrEncodingForEci(30), QrEncoding::kKorean949);
  EXPECT_EQ(qrEncodingForEci(-1), QrEncoding::kNone);
  EXPECT_STREQ(qrEncodingName(QrEncoding::kBig5E), "BIG5-HKSCS");
  EXPECT_EQ(qrEncodingName(QrEncoding::kNone), nullptr);
  // Every set of the table is one the C library converts.
  for (int eci = 0; eci <= 900; ++eci) {
    const QrEncoding encoding = qrEncodingForEci(eci);
    if (encoding == QrEncoding::kNone) continue;
    EXPECT_TRUE(qrDecodeSegment(reinterpret_cast<const uint8_t*>("A"), 1, encoding).has_value()) << eci;
  }
}

TEST(QrPayload, EachSwitchIsLogged) {
  std::vector<std::string> lines;
  qrSetLogSink([&](const char* line) { lines.emplace_back(line); });
  EXPECT_EQ(text("a\\000026b\\000014c"), "abc");
  // The sink refers to the local lines, so it is removed before they go out of scope.
  qrSetLogSink(nullptr);
  ASSERT_EQ(lines.size(), 2u);
  // pos is where the text after the marker starts: the marker at 1 takes seven bytes, so b is at
  // 8, and the one at 9 puts c at 16.
  EXPECT_EQ(lines[0], "eci: 26 encoding: 22 pos: 8");
  EXPECT_EQ(lines[1], "eci: 14 encoding: 1 pos: 16");
}

}  // namespace
}  // namespace PlatformQr
