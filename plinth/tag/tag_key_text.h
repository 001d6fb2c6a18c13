#pragma once

// Where the toy key text comes from. The real text is supplied by the
// project through the setting; the placeholder below only keeps a build
// without it running (toys written with another text read as damaged, and
// the reader refuses to save or reset them while it is in use).

#include <cstddef>
#include <cstdint>

namespace PlinthTagKeyText {

// The settings path of the 53-byte key text.
constexpr const char* kSetting = "Plinth/@keyText";
// The same text as 106 hexadecimal digits (any byte, a zero byte too);
// taken in place of the plain setting when both are there.
constexpr const char* kHexSetting = "Plinth/@keyTextHex";

// Our placeholder: 53 bytes, no terminator counted. Real toys were not
// written with it: while it is in use the reader refuses saves and resets.
const char* defaultText();

// Two hexadecimal digits per byte, either case, nothing else: the 53 bytes
// of a key text from 106 digits. False for anything else.
bool parseHex(const char* digits, uint8_t* out, size_t length);

}  // namespace PlinthTagKeyText
