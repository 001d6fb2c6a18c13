#include "core/object/fields/value_text.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <limits>

namespace Core {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The length of the longest valid number at text for from_chars, bounded by
// the terminating zero (from_chars needs an end pointer).
size_t boundedLength(const char* text) { return std::strlen(text); }

int finish(int length, size_t capacity) {
  return capacity > 0 && static_cast<size_t>(length) >= capacity ? static_cast<int>(capacity) - 1 : length;
}

}  // namespace

int kwSkipSpace(const char* text) {
  int n = 0;
  if (text == nullptr) return 0;
  while (isSpace(text[n])) ++n;
  return n;
}

int kwScanInteger(const char* text, long long* value) {
  if (text == nullptr) return 0;
  int i = kwSkipSpace(text);
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (!isDigit(text[i])) return 0;
  // Accumulate the magnitude as unsigned, saturating at the range ends.
  unsigned long long magnitude = 0;
  bool overflow = false;
  for (; isDigit(text[i]); ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (magnitude > (ULLONG_MAX - digit) / 10u) overflow = true;
    if (!overflow) magnitude = magnitude * 10u + digit;
  }
  const unsigned long long limit = negative ? static_cast<unsigned long long>(LLONG_MAX) + 1u
                                            : static_cast<unsigned long long>(LLONG_MAX);
  if (overflow || magnitude > limit) magnitude = limit;
  if (negative) {
    *value = magnitude == limit ? LLONG_MIN : -static_cast<long long>(magnitude);
  } else {
    *value = static_cast<long long>(magnitude);
  }
  return i;
}

int kwScanFloat(const char* text, float* value) {
  if (text == nullptr) return 0;
  const int start = kwSkipSpace(text);
  int i = start;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  const char* begin = text + i;
  const char* end = begin + boundedLength(begin);
  float magnitude = 0.0f;
  std::from_chars_result result{begin, std::errc::invalid_argument};
  if (begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X') &&
      (isHexDigit(begin[2]) || (begin[2] == '.' && isHexDigit(begin[3])))) {
    result = std::from_chars(begin + 2, end, magnitude, std::chars_format::hex);
  } else if (begin[0] != '-' && begin[0] != '+') {
    result = std::from_chars(begin, end, magnitude, std::chars_format::general);
  }
  // Out-of-range texts give the infinities or zero, as the standard
  // conversion does; from_chars leaves the value alone then.
  if (result.ec == std::errc::result_out_of_range) {
    magnitude = std::numeric_limits<float>::infinity();
    for (const char* p = begin; p < result.ptr; ++p) {
      if (*p == 'e' || *p == 'E' || *p == 'p' || *p == 'P') {
        if (p[1] == '-') magnitude = 0.0f;
        break;
      }
    }
  } else if (result.ec != std::errc()) {
    return 0;
  }
  *value = negative ? -magnitude : magnitude;
  return static_cast<int>(result.ptr - text);
}

int kwScanWord(const char* text, char* buffer, size_t capacity) {
  if (text == nullptr || capacity == 0) return 0;
  int i = kwSkipSpace(text);
  size_t n = 0;
  while (text[i] != '\0' && !isSpace(text[i]) && n + 1 < capacity) buffer[n++] = text[i++];
  buffer[n] = '\0';
  return n > 0 ? i : 0;
}

int kwPrintInteger(char* buffer, size_t capacity, long long value) {
  if (capacity == 0) return 0;
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value);
  const int length = finish(static_cast<int>(result.ptr - digits), capacity);
  std::memcpy(buffer, digits, static_cast<size_t>(length));
  buffer[length] = '\0';
  return length;
}

int kwPrintFixed(char* buffer, size_t capacity, double value, int decimals) {
  if (capacity == 0) return 0;
  // The largest double in fixed notation has 309 digits before the point.
  char digits[400];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, decimals);
  int length = result.ec == std::errc() ? static_cast<int>(result.ptr - digits) : 0;
  length = finish(length, capacity);
  std::memcpy(buffer, digits, static_cast<size_t>(length));
  buffer[length] = '\0';
  return length;
}

}  // namespace Core
