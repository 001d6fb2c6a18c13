#include "plinth/tag/tag_key_text.h"

#include "plinth/tag/tag_cipher.h"

namespace PlinthTagKeyText {

namespace {
constexpr char kDefault[] = "Kilnworks default toy key text; set \"Plinth/@keyText\"";
static_assert(sizeof kDefault - 1 == PlinthTagCipher::kKeyTextLength, "the key text is 53 bytes");
}  // namespace

const char* defaultText() { return kDefault; }

bool parseHex(const char* digits, uint8_t* out, size_t length) {
  if (digits == nullptr) return false;
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < length; ++i) {
    const int high = nibble(digits[2 * i]);
    const int low = high < 0 ? -1 : nibble(digits[2 * i + 1]);
    if (low < 0) return false;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return digits[2 * length] == '\0';
}

}  // namespace PlinthTagKeyText
