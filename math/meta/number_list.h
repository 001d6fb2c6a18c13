#pragma once

// The one parser of every math value's text form: a list of count numbers,
// optionally in brackets, separated by commas or by nothing at all.
//
//   list    := blanks [open] number (sep number)* [close]
//   blanks  := (tab | line feed | carriage return | space)*
//   open    := "{" | "(" | "<" | "["   (close must be the matching bracket)
//   number  := ["-"] digits                        integers
//            | ["-"] (digits ["." digits] | "." digits) [exp] ["f"]   floats
//   exp     := ("e" | "E") ["+" | "-"] digit+
//   sep     := blanks "," blanks   when the first separator was a comma,
//              blanks              otherwise (so "1-2-3" reads 1, -2, -3)
//
// A "+" sign is not accepted, nor an upper-case "F" suffix; vertical tab and
// form feed are not blanks. Conversion is independent of the C locale.

namespace Math {

// Reads exactly count numbers from text into out, each elementSize bytes
// wide: integers (isFloat 0) in 1, 2 or 4 bytes (the low bytes of the value
// saturated to 32 bits) or 8 bytes (that value sign-extended); floats
// (isFloat 1) as a 4-byte float or an 8-byte double. Returns the characters
// consumed: through the closing bracket when there is one, else through the
// blanks after the last number. 0 on failure; values stored before the
// failing number stay in out.
int kwParseNumberList(const char* text, void* out, int count, unsigned elementSize, int isFloat);

}  // namespace Math
