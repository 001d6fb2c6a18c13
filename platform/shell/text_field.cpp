#include "platform/shell/text_field.h"

#include <algorithm>

namespace PlatformShell {

bool TextField::replace(size_t start, size_t length, const std::string& replacement) {
  start = std::min(start, _text.size());
  length = std::min(length, _text.size() - start);
  const std::string before = _text;
  if (_delegate != nullptr && !_delegate->shouldChangeCharacters(*this, start, length, replacement)) return false;
  if (_text != before) {
    // Setting the text meanwhile moved the insertion point to its end, and
    // that is where the change goes, as on the device.
    start = _text.size();
    length = 0;
  }
  _text.replace(start, length, replacement);
  return true;
}

bool TextField::pressReturn() {
  if (_delegate == nullptr) return true;
  return _delegate->shouldReturn(*this);
}

}  // namespace PlatformShell
