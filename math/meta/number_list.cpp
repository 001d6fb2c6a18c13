#include "math/meta/number_list.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Math {

namespace {

bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipBlanks(const char* p) {
  while (isBlank(*p)) ++p;
  return p;
}

char closingBracket(char open) {
  switch (open) {
    case '{': return '}';
    case '(': return ')';
    case '<': return '>';
    case '[': return ']';
    default: return '\0';
  }
}

// Scans the number at p; the end of its characters, or null when p holds
// no number of the grammar.
const char* scanNumber(const char* p, bool isFloat) {
  const char* q = p;
  if (*q == '-') ++q;
  if (!isDigit(*q) && !(isFloat && *q == '.')) return nullptr;
  bool digits = false;
  while (isDigit(*q)) {
    ++q;
    digits = true;
  }
  if (!isFloat) return q;
  if (*q == '.') {
    ++q;
    while (isDigit(*q)) {
      ++q;
      digits = true;
    }
  }
  // A lone "." (or "-.") has no digit to convert.
  if (!digits) return nullptr;
  if (*q == 'e' || *q == 'E') {
    const char* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    if (!isDigit(*e)) return nullptr;
    while (isDigit(*e)) ++e;
    q = e;
  }
  return q;
}

// Base-10 integer of [p, end) saturated to the 32-bit range, as the
// string-to-long conversion of the 32-bit platforms gives it.
int32_t convertInteger(const char* p, const char* end) {
  const bool negative = *p == '-';
  if (negative) ++p;
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; p < end; ++p) {
    value = value * 10 + (*p - '0');
    if (value >= limit) {
      value = limit;
      break;
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// The double of [p, end); out of range gives the infinity or the zero of
// the number's sign, as the standard conversion does.
double convertFloat(const char* p, const char* end) {
  double value = 0.0;
  const auto result = std::from_chars(p, end, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    const bool negative = *p == '-';
    // Overflow when the exponent is positive or absent, else underflow.
    const char* e = p;
    while (e < end && *e != 'e' && *e != 'E') ++e;
    const bool tiny = e < end && e[1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative) value = -value;
  }
  return value;
}

void storeInteger(void* out, int index, unsigned elementSize, int32_t value) {
  auto* slot = static_cast<uint8_t*>(out) + static_cast<size_t>(index) * elementSize;
  if (elementSize == 8) {
    const int64_t wide = value;
    std::memcpy(slot, &wide, 8);
  } else {
    // The low bytes of a little-endian value.
    std::memcpy(slot, &value, elementSize);
  }
}

void storeFloat(void* out, int index, unsigned elementSize, double value) {
  auto* slot = static_cast<uint8_t*>(out) + static_cast<size_t>(index) * elementSize;
  if (elementSize == 8) {
    std::memcpy(slot, &value, 8);
  } else {
    const float narrow = static_cast<float>(value);
    std::memcpy(slot, &narrow, 4);
  }
}

}  // namespace

int kwParseNumberList(const char* text, void* out, int count, unsigned elementSize, int isFloat) {
  if (text == nullptr || out == nullptr || count <= 0 || elementSize == 0) return 0;
  const bool floats = isFloat != 0;
  const bool sizeOk = floats ? (elementSize == 4 || elementSize == 8)
                             : (elementSize == 1 || elementSize == 2 || elementSize == 4 || elementSize == 8);
  const char* p = skipBlanks(text);
  const char close = closingBracket(*p);
  if (close != '\0') ++p;
  bool commas = false;
  for (int i = 0; i < count; ++i) {
    p = skipBlanks(p);
    const char* end = scanNumber(p, floats);
    if (end == nullptr || !sizeOk) return 0;
    if (floats) {
      storeFloat(out, i, elementSize, convertFloat(p, end));
      if (*end == 'f') ++end;
    } else {
      storeInteger(out, i, elementSize, convertInteger(p, end));
    }
    p = skipBlanks(end);
    if (i + 1 == count) break;
    // The first separator decides the list's form.
    if (i == 0) {
      commas = *p == ',';
      if (commas) ++p;
    } else if (commas) {
      if (*p != ',') return 0;
      ++p;
    }
  }
  if (close != '\0') {
    if (*p != close) return 0;
    ++p;
  }
  return static_cast<int>(p - text);
}

}  // namespace Math
