/*
 * Filters what is typed or pasted into the hidden field and decides what its return key does.
 */
#include "framework/app/pyrewell_text_field.h"

#include <cctype>

namespace {

// Bytes from 0x80 up are refused before isalnum, whose answer there depends on the locale. An
// empty text passes, which lets deletions through.
bool isAlphanumeric(const std::string& text) {
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || !std::isalnum(byte)) return false;
  }
  return true;
}

}  // namespace

bool PyrewellUITextFieldDelegate::shouldChangeCharacters(PlatformShell::TextField& field, size_t start, size_t length,
                                                         const std::string& replacement) {
  if (!isAlphanumeric(replacement)) return false;
  const int maxLength = static_cast<PyrewellUITextField&>(field).maxTextLength();
  const bool dash = start == 5 && !replacement.empty();
  if (replacement.size() > 1) {
    // A paste must fit whole (with the dash it brings at position 5).
    const size_t kept = field.text().size() - length;
    // Pasting "FG" at the end of "ABCDE" counts 5 + 2 + 1 = 8: it fits a limit of 8 and is refused
    // at 7.
    if (kept + replacement.size() + (dash ? 1 : 0) > static_cast<unsigned>(maxLength)) return false;
  }
  if (start != 5) return static_cast<unsigned>(start) < static_cast<unsigned>(maxLength);
  if (dash) field.setText(field.text() + "-");
  return true;
}

bool PyrewellUITextFieldDelegate::shouldReturn(PlatformShell::TextField& field) {
  if (field.returnKeyType() == kReturnKeyDone) {
    field.resignFirstResponder();
    return false;
  }
  return true;
}
