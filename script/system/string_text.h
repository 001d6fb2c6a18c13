#pragma once

#include "core/runtime/text/string_ref.h"

namespace Core {
class kwStringBuf;
}  // namespace Core

// The text operations of the System library's strings.
//
// Text is 8-bit; the substrings count UTF-8 characters by the lead-byte
// rule (a stray continuation byte is one character), every other position
// is a byte index. Positions outside a text are clamped to it.

namespace DotNet {

class DotNetData;
struct DotNetThread;

// The texts that are present joined, in a buffer sized to their total.
Core::kwStringRef concatTexts(int count, const char* const* texts);

// From character start to the end: no text for a negative start, no text,
// or a start beyond the text (the empty text at its end).
Core::kwStringRef substringFrom(const char* text, int start);
// length characters from character start: no text for a negative start or
// length, or no text; a range reaching past the end stops there.
Core::kwStringRef substringRange(const char* text, int start, int length);

// The character index of the first occurrence of needle in text; -1 when
// absent, when either text is absent, and in the empty text.
int characterIndexOf(const char* text, const char* needle);

// The composite formatter: "{index[,[-]width][:specifier]}" placeholders
// over count argument values, "{{" and "}}" for the braces; the result is
// cut at 4095 bytes. An index at or beyond count outputs nothing.
Core::kwStringRef expandFormat(DotNetThread* thread, const char* format, const DotNetData* arguments, int count);
// The same, appending to out.
void expandFormatInto(Core::kwStringBuf& out, DotNetThread* thread, const char* format, const DotNetData* arguments,
                      int count);

// The size of the work buffers of padding, removal, replacement, array
// concatenation and formatting (results keep at most one byte less).
constexpr int kStringWorkBuffer = 4096;

}  // namespace DotNet
