#include "core/object/containers/hash_element.h"

#include <new>

#include "core/runtime/text/string_buf.h"

namespace Core {

void kwHashElement<kwName>::fromText(kwName& value, const char* text, kwMetaField*) {
  if (text == nullptr || text[0] == '\0') {
    value.clear();
    return;
  }
  // "0x" and hex digits: a name that stands for its hash only.
  unsigned hash = 0;
  char end = 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && std::sscanf(text + 2, "%x%c", &hash, &end) == 1) {
    value.setHash(hash);
    return;
  }
  value = kwName(text);
}

void kwHashElement<kwName>::toText(kwStringRef& out, const kwName& value, kwMetaField*) {
  if (value.getText() != nullptr) {
    out = value.getString();
    return;
  }
  if (value.getHash() == 0) {
    out.clear();
    return;
  }
  kwStackStringBuf<16> text;
  text.format("0x%x", value.getHash());
  out = kwStringRef(text.c_str());
}

void kwHashElement<const char*>::fromText(const char*& value, const char* text, kwMetaField*) {
  if (text == nullptr) {
    value = nullptr;
    return;
  }
  // The table owns none of its keys: the interned copy keeps one reference
  // for as long as its string pool lives.
  alignas(kwStringRef) unsigned char storage[sizeof(kwStringRef)];
  const kwStringRef* interned = new (storage) kwStringRef(text);  // never destroyed
  value = interned->get();
}

}  // namespace Core
