/*
 * Turns integers, floats and booleans into text, and text back into values. The write functions
 * fill a caller's buffer, cut the text to its size and return the length; most string functions
 * run them on a small stack buffer and wrap the result in a string reference. A format specifier
 * is a letter with an optional precision, and an unusable one leads to the empty text. The integer
 * parsers share one wide scan and then narrow its value.
 */
#include "script/system/number_text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/runtime/text/string_utils.h"

namespace DotNet {

namespace {

// The longest integer text, "-2147483648", needs 12 bytes with its terminator; a long float text
// is cut to 15 characters.
constexpr int kDefaultTextBuffer = 16;
constexpr int kFormattedTextBuffer = 32;
constexpr int kPrecisionLimit = 2000;

// The parts of a format specifier; letter 0 when it gives the empty text.
struct Specifier {
  char letter = 0;  // upper case
  int precision = 0;
};

Specifier readSpecifier(const char* text) {
  Specifier out;
  if (text == nullptr || text[0] == 0) return out;
  const char first = text[0];
  const char upper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 'a' + 'A') : first;
  // All these letters pass here, but the writers give text for D and F only; the rest end as the
  // empty text.
  if (std::strchr("CDEFGNPRX", upper) == nullptr || first == 0) return out;
  // F without digits means two decimals; "F0" replaces that with none.
  int precision = upper == 'F' ? 2 : 0;
  if (text[1] != 0) {
    if (!isDecimalDigit(text[1])) return out;
    int position = 1;
    precision = readBoundedNumber(text, &position);
  }
  out.letter = upper;
  out.precision = precision;
  return out;
}

// snprintf's length made the length actually written into size bytes.
int written(int length, int size) {
  if (length < 0) return 0;
  // snprintf reports the length the full text would have: 46 for the largest float, which with
  // size 16 becomes 15.
  return length < size ? length : size - 1;
}

// Appends a full stop and precision zeros after the length bytes already
// in buffer, cut at size - 1.
int appendZeros(char* buffer, int size, int length, int precision) {
  // No decimals means no full stop either: 5 stays "5" with "F0" and becomes "5.00" with "F2".
  if (precision <= 0) return length;
  if (length < size - 1) buffer[length++] = '.';
  while (precision-- > 0 && length < size - 1) buffer[length++] = '0';
  buffer[length] = 0;
  return length;
}

Core::kwStringRef intern(const char* buffer) { return Core::kwStringRef(buffer); }

// The scan's number as a wide value; false when the text holds none.
bool scanWide(const char* text, long long* out) {
  *out = 0;
  if (text == nullptr) return false;
  errno = 0;
  char* end = nullptr;
  // strtoll skips leading white space, stops at the first character that does not fit and
  // saturates on overflow, so "12ab" gives 12 and a huge number still reaches the clamps with the
  // right sign.
  const long long value = std::strtoll(text, &end, 10);
  if (end == text) return false;
  *out = value;
  return true;
}

int32_t clampToInt32(long long value) {
  if (value < INT32_MIN) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace

int readBoundedNumber(const char* text, int* position) {
  int value = 0;
  int at = *position;
  bool first = true;
  // The limit is tested before a digit is taken, so the result can pass it: "19999" is read whole,
  // while "20001" stops at 2000 with the 1 unread. This keeps the int from overflowing.
  while (isDecimalDigit(text[at]) && (first || value < kPrecisionLimit)) {
    value = value * 10 + (text[at] - '0');
    ++at;
    first = false;
  }
  *position = at;
  return value;
}

int writeDecimal(char* buffer, int size, uint32_t magnitude, bool negative, int minimumDigits) {
  if (size <= 0) return 0;
  // Ten digits hold the largest uint32_t, 4294967295. They are gathered lowest first and written
  // out backwards.
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const int limit = size - 1;
  int length = 0;
  if (negative && length < limit) buffer[length++] = '-';
  // -42 with minimumDigits 5 has count 2, so three zeros follow the sign: "-00042".
  for (int zeros = minimumDigits - count; zeros > 0 && length < limit; --zeros) buffer[length++] = '0';
  while (count > 0 && length < limit) buffer[length++] = digits[--count];
  buffer[length] = 0;
  return length;
}

namespace {

// The magnitude in unsigned arithmetic: INT32_MIN has no positive.
uint32_t magnitudeOf(int32_t value) { return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value); }

}  // namespace

int writeInteger(char* buffer, int size, int32_t value) { return writeDecimal(buffer, size, magnitudeOf(value), value < 0, 1); }

int writeUnsigned(char* buffer, int size, uint32_t value) { return writeDecimal(buffer, size, value, false, 1); }

int writeSingle(char* buffer, int size, float value) {
  return written(std::snprintf(buffer, size, "%f", static_cast<double>(value)), size);
}

int writeFormattedInteger(char* buffer, int size, int32_t value, const char* specifier) {
  // Leaves the empty text for the letters not handled below; size must be at least 1.
  buffer[0] = 0;
  const Specifier spec = readSpecifier(specifier);
  // D: at least precision digits, zeros in front, the sign not counted.
  if (spec.letter == 'D') return writeDecimal(buffer, size, magnitudeOf(value), value < 0, spec.precision);
  if (spec.letter == 'F') return appendZeros(buffer, size, writeInteger(buffer, size, value), spec.precision);
  return 0;
}

int writeFormattedUnsigned(char* buffer, int size, uint32_t value, const char* specifier) {
  buffer[0] = 0;
  const Specifier spec = readSpecifier(specifier);
  if (spec.letter == 'D') return writeDecimal(buffer, size, value, false, spec.precision);
  if (spec.letter == 'F') return appendZeros(buffer, size, writeUnsigned(buffer, size, value), spec.precision);
  return 0;
}

int writeFormattedSingle(char* buffer, int size, float value, const char* specifier) {
  buffer[0] = 0;
  const Specifier spec = readSpecifier(specifier);
  if (spec.letter != 'F') return 0;
  // Decimals are rounded from the value here, not appended as zeros: 0.126 with "F2" gives "0.13".
  return written(std::snprintf(buffer, size, "%.*f", spec.precision, static_cast<double>(value)), size);
}

Core::kwStringRef booleanToString(bool value) { return Core::kwStringRef(value ? "true" : "false"); }

Core::kwStringRef integerToString(int32_t value) {
  char buffer[kDefaultTextBuffer];
  writeInteger(buffer, sizeof(buffer), value);
  return intern(buffer);
}

Core::kwStringRef unsignedToString(uint32_t value) {
  char buffer[kDefaultTextBuffer];
  writeUnsigned(buffer, sizeof(buffer), value);
  return intern(buffer);
}

Core::kwStringRef singleToString(float value) {
  char buffer[kDefaultTextBuffer];
  writeSingle(buffer, sizeof(buffer), value);
  return intern(buffer);
}

Core::kwStringRef formatInteger(int32_t value, const char* specifier) {
  char buffer[kFormattedTextBuffer];
  writeFormattedInteger(buffer, sizeof(buffer), value, specifier);
  return intern(buffer);
}

Core::kwStringRef formatUnsigned(uint32_t value, const char* specifier) {
  char buffer[kFormattedTextBuffer];
  writeFormattedUnsigned(buffer, sizeof(buffer), value, specifier);
  return intern(buffer);
}

Core::kwStringRef formatSingle(float value, const char* specifier) {
  char buffer[kFormattedTextBuffer];
  writeFormattedSingle(buffer, sizeof(buffer), value, specifier);
  return intern(buffer);
}

int32_t parseInt32(const char* text) {
  long long value = 0;
  return scanWide(text, &value) ? clampToInt32(value) : 0;
}

// Clamps to int32_t first, then keeps the low 16 bits: "3000000000" clamps to 2147483647 and gives
// -1.
int32_t parseInt16(const char* text) { return static_cast<int16_t>(parseInt32(text)); }

int32_t parseUInt16(const char* text) { return static_cast<uint16_t>(parseInt32(text)); }

uint32_t parseUInt32(const char* text) {
  long long value = 0;
  if (!scanWide(text, &value)) return 0;
  // Negatives down to INT32_MIN wrap, so "-1" gives 4294967295; lower ones stop at 0x80000000, the
  // bits of INT32_MIN.
  if (value < INT32_MIN) return 0x80000000u;
  if (value > static_cast<long long>(UINT32_MAX)) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

float parseSingle(const char* text) {
  if (text == nullptr) return 0.0f;
  bool ok = false;
  const float value = Core::kwStringToFloat(text, 0, &ok);
  return ok ? value : 0.0f;
}

// Text that does not compare equal to "true" gives false, with no separate sign of a failed parse.
bool parseBoolean(const char* text) { return Core::kwStrcmp(text, "true") == 0; }

}  // namespace DotNet
