#pragma once

// Where the toy key text comes from. The real text is supplied by the
// project through the setting; the default below only keeps a build without
// it working (toys written with another text read as damaged).

namespace PlinthTagKeyText {

// The settings path of the 53-byte key text.
constexpr const char* kSetting = "Plinth/@keyText";

// Our default: 53 bytes, no terminator counted.
const char* defaultText();

}  // namespace PlinthTagKeyText
