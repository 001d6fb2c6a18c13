#pragma once

#include <cstdint>

#include "core/runtime/text/string_ref.h"

// Texts and parses of numbers and booleans shared by the System library.
//
// Default texts are printed in the C locale into a 16-character buffer (at
// most 15 characters remain: a float's "%f" text from 100000000 upwards is
// cut). Texts under a format specifier ("D5", "f2", "F0") are built in a
// 32-character buffer (at most 31 characters remain):
// - no specifier, an empty one, a first character other than the letters
//   C D E F G N P R X (either case), or a second character that is not a
//   digit, give the empty text;
// - the precision is read from the second character on, a further digit
//   only while the number is below 2000 (D20000 reads 2000); the default is
//   2 for F, 0 otherwise;
// - D of an integer pads with zeros to the precision in digits (the sign
//   not counted); F of an integer appends a full stop and precision zeros;
//   F of a float prints "%.<precision>f"; every other case is empty.
//
// Integer parses read like the scan " %d ": white space, an optional sign
// and decimal digits; whatever follows is ignored, and a text without a
// number (or no text) gives 0. Numbers beyond the range are pinned rather
// than left to the C library: Int16, UInt16 and Int32 clamp to the signed
// 32-bit range before their cut; UInt32 takes -2147483648 to 4294967295
// modulo 2^32 and clamps beyond.

namespace DotNet {

// An ASCII decimal digit, whatever the C locale says.
inline bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

Core::kwStringRef booleanToString(bool value);
Core::kwStringRef integerToString(int32_t value);
Core::kwStringRef unsignedToString(uint32_t value);
Core::kwStringRef singleToString(float value);

Core::kwStringRef formatInteger(int32_t value, const char* specifier);
Core::kwStringRef formatUnsigned(uint32_t value, const char* specifier);
Core::kwStringRef formatSingle(float value, const char* specifier);

// The same texts written into buffer (size bytes, cut there); each returns
// the length written. The string formatter builds with these.
// The decimal digits of magnitude, at least minimumDigits of them (zeros in
// front), after a minus sign when negative: the texts of "%d", "%u" and
// "%0*d" without the printf machinery.
int writeDecimal(char* buffer, int size, uint32_t magnitude, bool negative, int minimumDigits);
int writeInteger(char* buffer, int size, int32_t value);
int writeUnsigned(char* buffer, int size, uint32_t value);
int writeSingle(char* buffer, int size, float value);
int writeFormattedInteger(char* buffer, int size, int32_t value, const char* specifier);
int writeFormattedUnsigned(char* buffer, int size, uint32_t value, const char* specifier);
int writeFormattedSingle(char* buffer, int size, float value, const char* specifier);

// A decimal number from text[*position] on, a further digit taken only
// while the number is below 2000; *position is left after the digits taken.
int readBoundedNumber(const char* text, int* position);

int32_t parseInt16(const char* text);
int32_t parseUInt16(const char* text);
int32_t parseInt32(const char* text);
uint32_t parseUInt32(const char* text);
float parseSingle(const char* text);
bool parseBoolean(const char* text);

}  // namespace DotNet
