#pragma once

#include <cstddef>
#include <cstdint>

// Text forms of plain values, independent of the process locale.
//
// The scanners read what the standard "%d%n", "%lld%n", "%f%n" and
// "%255s%n" conversions read in the C locale and return the characters
// consumed, counting the white space skipped before the value (0 when no
// value was read). The printers give the texts of "%d", "%lld" and "%.8f".
// They never read past the terminating zero of the text.

namespace Core {

// Characters of C-locale white space (blank, \t, \n, \v, \f, \r) at text.
int kwSkipSpace(const char* text);

// Optional sign and decimal digits; a value beyond the 64-bit range
// saturates (as the standard conversion does). 0 when no digit follows.
int kwScanInteger(const char* text, long long* value);

// A decimal or hexadecimal floating number, "inf", "infinity" or "nan" (any
// case), with an optional sign, converted to float with correct rounding.
int kwScanFloat(const char* text, float* value);

// The next word: non-white characters after the white space, at most
// capacity - 1 of them (the rest of a longer word is left). The count
// includes the blanks before the word; 0 when there is no word.
int kwScanWord(const char* text, char* buffer, size_t capacity);

// "%d" / "%lld" and "%.8f"-style fixed notation with the given digits after
// the point; each returns the length written (capacity includes the zero).
int kwPrintInteger(char* buffer, size_t capacity, long long value);
int kwPrintFixed(char* buffer, size_t capacity, double value, int decimals);

}  // namespace Core
