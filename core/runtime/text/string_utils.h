#pragma once

#include <cstddef>
#include <cstdint>

// Null-safe helpers over zero-terminated byte strings.
//
// Ordering: a null pointer sorts before every text, the empty text included;
// two nulls are equal. Comparisons answer -1, 0 or 1. Case folding is the
// ASCII one (independent of the C locale), so "I" and "i" match whatever
// locale the host runs in.
//
// Positions are byte indices. In the search functions `count` -1 means "to
// the end of the text", and a count reaching past the end is cut there.

namespace Core {

// Case-insensitive character equality (ASCII folding).
struct EqualToWithoutCase {
  bool operator()(char a, char b) const;
};

char kwToLower(char c);
char kwToUpper(char c);

int kwStrcmp(const char* a, const char* b);
int kwStricmp(const char* a, const char* b);
int kwStrnicmp(const char* a, const char* b, int n);
// Compare the texts starting at the offsets over min(n, the longer of the two
// remaining lengths) characters.
int kwStrncmpAt(const char* a, int offsetA, const char* b, int offsetB, int n);
int kwStrnicmpAt(const char* a, int offsetA, const char* b, int offsetB, int n);

// True when the first strlen(prefix) characters match; true when both are
// null, false when only one is.
bool kwStringStartsWith(const char* text, const char* prefix);
bool kwStringStartsWithNoCase(const char* text, const char* prefix);
// False when the suffix is longer than the text, else compares the tail.
// Both texts must be non-null (null answers false here rather than crash).
bool kwStringEndsWith(const char* text, const char* suffix);
bool kwStringEndsWithNoCase(const char* text, const char* suffix);

bool kwIsEmptyString(const char* text);
bool kwIsNullOrWhiteSpace(const char* text);
// strlen; 0 for null, INT_MAX for a text of INT_MAX characters or more.
int kwStrlen(const char* text);

// First index at or after start where needle begins inside [start, start +
// count); -1 when absent or when the range is empty. An empty needle gives
// start.
int kwStringFind(const char* text, const char* needle, int start = 0, int count = -1);
int kwStringFindNoCase(const char* text, const char* needle, int start = 0, int count = -1);
// Last index inside the range where needle begins; -1 when absent.
int kwStringFindLast(const char* text, const char* needle, int start = 0, int count = -1);

// Parsing from text + offset; `ok` (optional) reports success.
// One sscanf conversion with the caller's format into a 32-bit slot; 0 on
// failure. The format must convert exactly one 32-bit item.
uint32_t kwScanValue(const char* format, const char* text, int offset = 0, bool* ok = nullptr);
// " %f " through the C library, read independently of the C locale.
float kwStringToFloat(const char* text, int offset = 0, bool* ok = nullptr);
// Skips white space; '1', 'T', 't' -> true and '0', 'F', 'f' -> false with
// success; anything else -> false with the flag cleared.
bool kwStringToBool(const char* text, int offset = 0, bool* ok = nullptr);

// Copies length bytes from source + offset and terminates the destination.
void kwCopySubstring(const char* source, char* destination, int offset, int length);
// Appends text to the zero-terminated destination of `size` bytes, never
// writing past destination[size - 1], which is always left 0.
void kwStrncat(const char* text, char* destination, int size);
// strtok-style tokens. With a buffer the scan starts at its beginning, else
// at *position. Leading delimiters are skipped, the token is cut at the next
// delimiter (a 0 is written there) and *position is left after it. Null when
// no token is left.
char* kwStringTokenize(char* buffer, const char* delimiters, char** position);

// UTF-8 by the lead-byte rule (no validation): 0xxxxxxx one byte, 110xxxxx
// two, 1110xxxx three, 11110xxx four, any other lead byte one byte.
int kwUtf8SequenceLength(unsigned char lead);
int kwUtf8Length(const char* text);
int kwUtf8NextCharacter(const char* text, int index);
// The code point at index; 0 for a lead byte that begins no sequence (a
// continuation byte 10xxxxxx or 11111xxx). A sequence cut by the terminator
// also decodes to 0, so the decoder never reads past the text.
uint32_t kwUtf8Decode(const char* text, int index);

// Text from outside (names read from files or streams) made fit to quote in
// a report: printable ASCII and well-formed UTF-8 sequences are kept, every
// other byte (control bytes, DEL, stray or cut UTF-8 bytes) is written as
// \xNN. The result goes to out (size bytes, always terminated; a text that
// does not fit is cut before a whole character or escape); null text gives
// "(null)". Returns out.
const char* kwEscapeNonPrintable(const char* text, char* out, size_t size);

// The same in a buffer of its own, for one argument of a report:
//   kwReportError("KWZ: class '%s' is not registered.", kwEscapedText(name).c_str());
// The result is cut to 1023 characters.
class kwEscapedText {
 public:
  explicit kwEscapedText(const char* text) { kwEscapeNonPrintable(text, _text, sizeof _text); }
  const char* c_str() const { return _text; }

 private:
  char _text[1024];
};

}  // namespace Core
