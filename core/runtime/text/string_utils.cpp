/*
 * Compares, searches, parses, copies, splits and decodes zero-terminated text. Public functions
 * mostly settle null arguments first, then lean on shared helpers: compareBounded for ordering,
 * resolveRange and matchesAt for searches, clampedAt for offsets that may lie past the end. Case
 * folding covers ASCII letters only. Nothing is remembered between calls; kwStringTokenize keeps
 * its place in the caller's position pointer.
 */
#include "core/runtime/text/string_utils.h"

#include <charconv>
#include <cstdio>
#include <climits>
#include <cstring>

namespace Core {

namespace {

// Read as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
inline unsigned char byteAt(const char* p, size_t i) { return static_cast<unsigned char>(p[i]); }

inline int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// White space of the isspace class in the "C" locale.
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Null ordering shared by all comparisons: answers true with the result in
// *out when at least one side is null.
inline bool compareNulls(const char* a, const char* b, int* out) {
  // Null sorts before every text, the empty one included: null against "" gives -1, two nulls give
  // 0.
  if (a != nullptr && b != nullptr) return false;
  *out = (a == nullptr) ? (b == nullptr ? 0 : -1) : 1;
  return true;
}

// Compares at most n characters (n < 0: no limit).
int compareBounded(const char* a, const char* b, long n, bool noCase) {
  for (long i = 0; n < 0 || i < n; ++i) {
    unsigned char ca = byteAt(a, i);
    unsigned char cb = byteAt(b, i);
    if (noCase) {
      ca = static_cast<unsigned char>(kwToLower(static_cast<char>(ca)));
      cb = static_cast<unsigned char>(kwToLower(static_cast<char>(cb)));
    }
    // A text that ends early sorts first: "ab" against "abc" compares 0 with 'c' at index 2 and
    // gives -1.
    if (ca != cb) return ca < cb ? -1 : 1;
    // Both bytes are equal here, so a zero means both texts ended; without this stop an unlimited
    // comparison would run past the terminators.
    if (ca == 0) return 0;
  }
  return 0;
}

// Start of the text at offset, clamped to the terminator.
const char* clampedAt(const char* text, int offset) {
  if (offset <= 0) return text;
  // An offset of 10 into "abc" yields a pointer to the terminator, which callers then treat as
  // empty text.
  const size_t len = std::strlen(text);
  return text + (static_cast<size_t>(offset) < len ? static_cast<size_t>(offset) : len);
}

bool startsWith(const char* text, const char* prefix, bool noCase) {
  // Two nulls count as a match here, while endsWith answers false for them.
  if (text == nullptr || prefix == nullptr) return text == prefix;
  const size_t n = std::strlen(prefix);
  // The text's length is not needed: a text shorter than the prefix differs at its terminator, and
  // the comparison stops there.
  return compareBounded(text, prefix, static_cast<long>(n), noCase) == 0;
}

bool endsWith(const char* text, const char* suffix, bool noCase) {
  if (text == nullptr || suffix == nullptr) return false;
  const size_t lt = std::strlen(text);
  const size_t ls = std::strlen(suffix);
  if (ls > lt) return false;
  return compareBounded(text + lt - ls, suffix, static_cast<long>(ls), noCase) == 0;
}

// strlen for the helpers that index with int: a text of INT_MAX characters
// or more stops there (no such text is searched past that point).
int boundedLength(const char* text) { return static_cast<int>(strnlen(text, static_cast<size_t>(INT_MAX))); }

// Resolves (start, count) against the text: the range [begin, end) of byte
// indices, false when it is empty or start lies outside the text.
bool resolveRange(const char* text, int start, int count, int* begin, int* end) {
  if (text == nullptr || start < 0) return false;
  const int len = boundedLength(text);
  // A start equal to the length passes and gives an empty range, where only an empty needle can be
  // found.
  if (start > len) return false;
  // Comparing count with len - start keeps start + count from overflowing. Length 10, start 4 and
  // count 100 give an end of 10.
  int e = (count < 0 || count > len - start) ? len : start + count;
  *begin = start;
  *end = e;
  return true;
}

// Does not look for the terminator, so the caller must make sure that at + needleLength stays
// inside the text.
template <bool NoCase>
bool matchesAt(const char* text, int at, const char* needle, int needleLength) {
  for (int i = 0; i < needleLength; ++i) {
    const char a = text[at + i];
    const char b = needle[i];
    if (NoCase ? !EqualToWithoutCase()(a, b) : a != b) return false;
  }
  return true;
}

template <bool NoCase>
int findFirst(const char* text, const char* needle, int start, int count) {
  int begin, end;
  if (needle == nullptr || !resolveRange(text, start, count, &begin, &end)) return -1;
  const int n = boundedLength(needle);
  if (n == 0) return start;
  if (n == INT_MAX) return -1;  // longer than any range an int can name
  // The whole match must lie inside the range, so the last position tried is end - n. For a needle
  // longer than the range that is below begin, and the loop does not run.
  for (int i = begin; i <= end - n; ++i) {
    if (matchesAt<NoCase>(text, i, needle, n)) return i;
  }
  return -1;
}

}  // namespace

bool EqualToWithoutCase::operator()(char a, char b) const { return kwToLower(a) == kwToLower(b); }

// Bytes outside A to Z pass unchanged, which leaves multi-byte UTF-8 sequences intact.
char kwToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char kwToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int kwStrcmp(const char* a, const char* b) {
  int r;
  if (compareNulls(a, b, &r)) return r;
  // strcmp promises only the sign of its result; reducing it to -1, 0 or 1 matches what
  // compareBounded returns.
  return sign(std::strcmp(a, b));
}

int kwStricmp(const char* a, const char* b) {
  int r;
  if (compareNulls(a, b, &r)) return r;
  return compareBounded(a, b, -1, true);
}

int kwStrnicmp(const char* a, const char* b, int n) {
  int r;
  if (compareNulls(a, b, &r)) return r;
  // A negative n has to be caught here, because compareBounded takes it to mean no limit. Nulls
  // are decided earlier, so null against a text is -1 even when n is 0.
  if (n <= 0) return 0;
  return compareBounded(a, b, n, true);
}

int kwStrncmpAt(const char* a, int offsetA, const char* b, int offsetB, int n) {
  int r;
  if (compareNulls(a, b, &r)) return r;
  if (n <= 0) return 0;
  // Comparing stops at the first terminator, so a bound of n covers
  // min(n, the longer remaining length).
  return compareBounded(clampedAt(a, offsetA), clampedAt(b, offsetB), n, false);
}

int kwStrnicmpAt(const char* a, int offsetA, const char* b, int offsetB, int n) {
  int r;
  if (compareNulls(a, b, &r)) return r;
  if (n <= 0) return 0;
  return compareBounded(clampedAt(a, offsetA), clampedAt(b, offsetB), n, true);
}

bool kwStringStartsWith(const char* text, const char* prefix) { return startsWith(text, prefix, false); }
bool kwStringStartsWithNoCase(const char* text, const char* prefix) { return startsWith(text, prefix, true); }
bool kwStringEndsWith(const char* text, const char* suffix) { return endsWith(text, suffix, false); }
bool kwStringEndsWithNoCase(const char* text, const char* suffix) { return endsWith(text, suffix, true); }

bool kwIsEmptyString(const char* text) { return text == nullptr || text[0] == '\0'; }

bool kwIsNullOrWhiteSpace(const char* text) {
  if (text == nullptr) return true;
  for (; *text != '\0'; ++text) {
    if (!isSpace(*text)) return false;
  }
  return true;
}

int kwStrlen(const char* text) { return text == nullptr ? 0 : boundedLength(text); }

int kwStringFind(const char* text, const char* needle, int start, int count) {
  return findFirst<false>(text, needle, start, count);
}

int kwStringFindNoCase(const char* text, const char* needle, int start, int count) {
  return findFirst<true>(text, needle, start, count);
}

int kwStringFindLast(const char* text, const char* needle, int start, int count) {
  int begin, end;
  if (needle == nullptr || !resolveRange(text, start, count, &begin, &end)) return -1;
  const int n = boundedLength(needle);
  // An empty needle matches at the end of the range, where the forward search reports start.
  if (n == 0) return end;
  if (n == INT_MAX) return -1;
  // Searching "abcabc" for "bc" with start 0 and count 5 begins at index 3 and returns 1; the
  // match at 4 would reach past the range.
  for (int i = end - n; i >= begin; --i) {
    if (matchesAt<false>(text, i, needle, n)) return i;
  }
  return -1;
}

// The slot is the only target passed, so the format must hold a single storing conversion of at
// most four bytes. A float comes back as its bit pattern: "1.0" read with "%f" returns 0x3F800000.
uint32_t kwScanValue(const char* format, const char* text, int offset, bool* ok) {
  // One 32-bit slot; the union lets a "%f" conversion land in it as well.
  union {
    uint32_t u;
    int32_t i;
    float f;
  } slot;
  // Cleared first, so a conversion narrower than 32 bits leaves the remaining bytes zero.
  slot.u = 0;
  bool success = false;
  if (format != nullptr && text != nullptr && offset >= 0) {
    success = std::sscanf(clampedAt(text, offset), format, &slot) == 1;
  }
  if (ok != nullptr) *ok = success;
  return success ? slot.u : 0;
}

float kwStringToFloat(const char* text, int offset, bool* ok) {
  // Parsed with from_chars so that the result never depends on the C
  // locale's decimal point; leading white space and a '+' are skipped as the
  // " %f " conversion would.
  float value = 0.0f;
  bool success = false;
  if (text != nullptr && offset >= 0) {
    const char* p = clampedAt(text, offset);
    while (isSpace(*p)) ++p;
    // from_chars accepts a minus but no plus. The plus in "+-5" is left in place so that the text
    // fails instead of reading as -5.
    if (*p == '+' && p[1] != '-') ++p;
    const char* end = p + std::strlen(p);
    // Parsing stops at the first character that does not belong to the number, so "1.5 m" gives
    // 1.5.
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    success = result.ec == std::errc() || result.ec == std::errc::result_out_of_range;
    if (!success) value = 0.0f;
  }
  if (ok != nullptr) *ok = success;
  return value;
}

bool kwStringToBool(const char* text, int offset, bool* ok) {
  bool value = false;
  bool success = false;
  if (text != nullptr && offset >= 0) {
    const char* p = clampedAt(text, offset);
    while (isSpace(*p)) ++p;
    // Only the first character after the white space decides: "true" and "10" give true, "false"
    // gives false. "yes" also gives false, and only *ok tells the two apart.
    switch (*p) {
      case '1':
      case 'T':
      case 't':
        value = true;
        success = true;
        break;
      case '0':
      case 'F':
      case 'f':
        success = true;
        break;
      default:
        break;
    }
  }
  if (ok != nullptr) *ok = success;
  return value;
}

// Copies exactly length bytes without stopping at a terminator: source must hold that many after
// offset, and destination needs length + 1. The two may overlap, as memmove is used. A negative
// offset counts as 0.
void kwCopySubstring(const char* source, char* destination, int offset, int length) {
  if (destination == nullptr) return;
  if (source == nullptr || length <= 0) {
    destination[0] = '\0';
    return;
  }
  std::memmove(destination, source + (offset > 0 ? offset : 0), static_cast<size_t>(length));
  destination[length] = '\0';
}

// size is the whole capacity of destination, not the room left. With size 6, appending "defg" to
// "abc" gives "abcde".
void kwStrncat(const char* text, char* destination, int size) {
  if (destination == nullptr || size <= 0) return;
  size_t used = 0;
  while (used < static_cast<size_t>(size) && destination[used] != '\0') ++used;
  // No terminator was found within size bytes, so the last byte is given up for one.
  if (used >= static_cast<size_t>(size)) used = static_cast<size_t>(size) - 1;
  if (text != nullptr) {
    for (; *text != '\0' && used + 1 < static_cast<size_t>(size); ++text) destination[used++] = *text;
  }
  destination[used] = '\0';
  destination[size - 1] = '\0';
}

char* kwStringTokenize(char* buffer, const char* delimiters, char** position) {
  // The delimiter set as 256 bits.
  uint32_t set[8] = {};
  for (const char* d = delimiters != nullptr ? delimiters : ""; *d != '\0'; ++d) {
    const unsigned char c = static_cast<unsigned char>(*d);
    // The upper three bits pick the word and the lower five the bit: ',' is 44, so word 1, bit 12.
    set[c >> 5] |= 1u << (c & 31);
  }
  auto isDelimiter = [&set](char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return (set[c >> 5] & (1u << (c & 31))) != 0;
  };
  // A non-null buffer starts a new text; null carries on from *position.
  char* p = buffer != nullptr ? buffer : (position != nullptr ? *position : nullptr);
  if (p == nullptr) return nullptr;
  while (*p != '\0' && isDelimiter(*p)) ++p;
  if (*p == '\0') {
    // Left on the terminator, so further calls with a null buffer return null again.
    if (position != nullptr) *position = p;
    return nullptr;
  }
  char* token = p;
  while (*p != '\0' && !isDelimiter(*p)) ++p;
  // The token is ended in place by overwriting its delimiter, so the buffer must be writable.
  // Since leading delimiters are skipped, "a,,b" split at ',' gives "a" and "b" with no empty
  // token between.
  if (*p != '\0') *p++ = '\0';
  if (position != nullptr) *position = p;
  return token;
}

int kwUtf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  // Stray continuation bytes and invalid leads count as one byte, so a caller stepping through the
  // text still moves forward.
  return 1;
}

int kwUtf8Length(const char* text) {
  if (text == nullptr) return 0;
  int count = 0;
  for (int i = 0; text[i] != '\0'; i = kwUtf8NextCharacter(text, i)) ++count;
  return count;
}

int kwUtf8NextCharacter(const char* text, int index) {
  if (text == nullptr || text[index] == '\0') return index;
  const int n = kwUtf8SequenceLength(byteAt(text, static_cast<size_t>(index)));
  // Never step over the terminator of a cut sequence.
  int i = index + 1;
  while (i < index + n && text[i] != '\0') ++i;
  return i;
}

uint32_t kwUtf8Decode(const char* text, int index) {
  if (text == nullptr || index < 0) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text) + index;
  const unsigned char lead = p[0];
  uint32_t code;
  int n;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    code = lead & 0x1Fu;
    n = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    code = lead & 0x0Fu;
    n = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    code = lead & 0x07u;
    n = 4;
  } else {
    return 0;
  }
  for (int i = 1; i < n; ++i) {
    // Checked byte by byte, so a sequence cut short by the terminator gives 0 and nothing behind
    // it is read.
    if (p[i] == 0) return 0;
    // Each further byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
    code = (code << 6) | (p[i] & 0x3Fu);
  }
  return code;
}

namespace {

// The length of the well-formed UTF-8 sequence at p (2 to 4), or 0.
int wellFormedUtf8(const unsigned char* p) {
  const unsigned char lead = p[0];
  int n = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // Leads 0xC0 and 0xC1 are left out, as they could only encode values below 0x80, which fit one
  // byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // at most U+10FFFF
  } else {
    return 0;
  }
  // A terminator lies below every lower bound, so the checks stop at it and never read beyond.
  if (p[1] < low || p[1] > high) return 0;
  for (int i = 2; i < n; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return n;
}

}  // namespace

// Printable ASCII and well-formed UTF-8 pass through; any other byte becomes \x and two hex
// digits, so a line feed turns into \x0a. A backslash in the text is not doubled, so the output
// cannot always be turned back.
const char* kwEscapeNonPrintable(const char* text, char* out, size_t size) {
  if (out == nullptr || size == 0) return out;
  if (text == nullptr) text = "(null)";
  static const char kDigits[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t used = 0;
  while (*p != 0) {
    char piece[4];
    size_t length = 1;  // bytes written
    size_t taken = 1;   // bytes of the text they stand for
    if (*p >= 0x20 && *p < 0x7F) {
      piece[0] = static_cast<char>(*p);
    } else if (const int n = *p >= 0x80 ? wellFormedUtf8(p) : 0; n > 0) {
      std::memcpy(piece, p, static_cast<size_t>(n));
      length = taken = static_cast<size_t>(n);
    } else {
      piece[0] = '\\';
      piece[1] = 'x';
      piece[2] = kDigits[*p >> 4];
      piece[3] = kDigits[*p & 0x0F];
      length = 4;
    }
    // A piece goes in whole or output ends, so no escape or UTF-8 sequence is cut; the 1 keeps
    // room for the terminator.
    if (used + length + 1 > size) break;
    std::memcpy(out + used, piece, length);
    used += length;
    p += taken;
  }
  out[used] = '\0';
  return out;
}

}  // namespace Core
