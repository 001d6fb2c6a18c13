#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The text of a decoded QR symbol's payload, honouring the ECI character-set
// designators inside it.
//
// A payload is the symbol's bytes as the decoder gives them (binary mode,
// no conversion). An ECI designator is a backslash followed by six ASCII
// digits ("\000026" switches to UTF-8); the bytes between designators are
// decoded in the character set in force, and the designators themselves do
// not appear in the text. The result is UTF-8.

namespace PlatformQr {

// The character sets a payload segment can be read in. The numbers are the
// ones the conversion log prints.
enum class QrEncoding : int {
  kNone = 0,
  kLatin1 = 1,      // ISO 8859-1
  kLatin2 = 2,      // ISO 8859-2
  kLatin3 = 3,      // ISO 8859-3
  kLatin4 = 4,      // ISO 8859-4
  kCyrillic = 5,    // ISO 8859-5
  kArabic = 6,      // ISO 8859-6
  kGreek = 7,       // ISO 8859-7
  kHebrew = 8,      // ISO 8859-8
  kLatin5 = 9,      // ISO 8859-9
  kLatin6 = 10,     // ISO 8859-10
  kThai = 11,       // ISO 8859-11
  kLatin7 = 12,     // ISO 8859-13
  kLatin8 = 13,     // ISO 8859-14
  kLatin9 = 14,     // ISO 8859-15
  kLatin10 = 15,    // ISO 8859-16
  kShiftJis = 16,
  kWindows1250 = 17,
  kWindows1251 = 18,
  kWindows1252 = 19,
  kWindows1256 = 20,
  kUtf16Be = 21,
  kUtf8 = 22,
  kEucJp = 23,
  kBig5E = 24,
  kGb2312 = 25,
  kKorean949 = 26,
  kAscii = 27,
};

// The mode flag of a symbol whose content used the Kanji mode.
constexpr int kQrModeKanji = 8;

// No designator: all bits set.
constexpr uint32_t kQrNoMarker = 0xFFFFFFFFu;

// The character set of an ECI number; kNone for the numbers without one
// (14, 19, 31 to 898, above 899, negative ones).
QrEncoding qrEncodingForEci(int eci);

// The conversion's name for a character set (the C library's iconv names);
// null for kNone.
const char* qrEncodingName(QrEncoding encoding);

// The position of the first designator at or after `from` (its six digits
// in `value` when given), or kQrNoMarker. A sequence of 6 bytes or fewer
// holds none; a backslash followed by fewer than six digits is text.
uint32_t qrFirstEciMarker(const uint8_t* bytes, size_t length, size_t from, int* value);

// Decodes bytes in one character set, then, when that fails, in Shift JIS,
// UTF-8, ISO 8859-1 and ASCII, in that order. Empty when every one fails.
std::optional<std::string> qrDecodeSegment(const uint8_t* bytes, size_t length, QrEncoding encoding);

// The text of a payload (mode flags as the decoder reports them).
std::string qrPayloadToText(const uint8_t* payload, size_t length, int modeFlags);

// Where the conversion logs each change of character set ("eci: %d
// encoding: %d pos: %d"); standard error when none is set.
void qrSetLogSink(std::function<void(const char*)> sink);

}  // namespace PlatformQr
