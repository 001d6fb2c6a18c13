#include "plinth/tag/tag_key_text.h"

#include "plinth/tag/tag_cipher.h"

namespace PlinthTagKeyText {

namespace {
constexpr char kDefault[] = "Kilnworks default toy key text; set \"Plinth/@keyText\"";
static_assert(sizeof kDefault - 1 == PlinthTagCipher::kKeyTextLength, "the key text is 53 bytes");
}  // namespace

const char* defaultText() { return kDefault; }

}  // namespace PlinthTagKeyText
