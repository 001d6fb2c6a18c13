/*
 * Keeps a name's hash in step with its text, so that comparisons can reject on the hash and look
 * at the letters only when the hashes agree.
 */
#include "core/object/handles/name.h"

#include "core/runtime/text/hash.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

kwName::kwName(const char* text) {
  if (text == nullptr) return;
  _string.assign(text);
  _hash = _string.get() != nullptr ? kwHashStringCaseInsensitive(_string.get()) : 0;
}

void kwName::setString(const kwStringRef& text) {
  _string = text;
  _hash = _string.get() != nullptr ? kwHashStringCaseInsensitive(_string.get()) : 0;
}

void kwName::setHash(uint32_t hash) {
  _string.clear();
  _hash = hash;
}

void kwName::clear() {
  _string.clear();
  _hash = 0;
}

bool kwName::sameAs(const kwName& other) const {
  if (_hash != other._hash) return false;
  // A name set by setHash() has no text to compare, so equal hashes are enough, and collidesWith()
  // does not report such a pair.
  if (_string.get() == nullptr || other._string.get() == nullptr) return true;
  if (_string.get() == other._string.get()) return true;
  return kwStricmp(_string.get(), other._string.get()) == 0;
}

bool kwName::collidesWith(const kwName& other) const { return _hash == other._hash && !sameAs(other); }

const kwName& kwName::empty() {
  static const kwName name;
  return name;
}

}  // namespace Core
