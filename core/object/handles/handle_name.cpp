/*
 * Turns dotted text into a namespace and a name, and back. The first dot decides the split, so
 * "a.b.c" gives namespace "a" and name "b.c". The constructor cuts an overlong namespace,
 * setFromText() refuses it, and splitText() copies the parts into the caller's buffers without
 * interning them.
 */
#include "core/object/handles/handle_name.h"

#include <cstring>

#include "core/runtime/text/string_buf.h"

namespace Core {

namespace {

// Interns n characters of text as a name.
kwName nameOfPart(const char* text, size_t n) {
  // One character more than the longest part, for the terminator; callers pass n of at most 1023.
  kwStackStringBuf<kwHandleNamespaceLimit + 1> part;
  part.appendBytes(text, static_cast<int>(n));
  return kwName(part.c_str());
}

}  // namespace

kwHandleName::kwHandleName(const char* text) {
  if (text == nullptr) return;
  const char* dot = std::strchr(text, '.');
  if (dot == nullptr) {
    _name = kwName(text);
    return;
  }
  size_t n = static_cast<size_t>(dot - text);
  if (n > static_cast<size_t>(kwHandleNamespaceLimit)) n = kwHandleNamespaceLimit;
  // Text such as ".Tree" leaves the namespace empty, with hash 0.
  if (n > 0) _namespace = nameOfPart(text, n);
  _name = kwName(dot + 1);
}

int kwHandleName::setFromText(const kwStringRef& text) {
  const char* s = text.get();
  if (s == nullptr || s[0] == '\0') return 0;
  const char* dot = std::strchr(s, '.');
  if (dot == nullptr) {
    _name.setString(text);
    return 0;
  }
  const size_t namespaceLength = static_cast<size_t>(dot - s);
  const size_t nameLength = std::strlen(dot + 1);
  // Both lengths are tested before either part is assigned, so a refusal leaves the old name
  // whole. 999 characters pass, 1000 are refused.
  if (namespaceLength >= static_cast<size_t>(kwHandlePartLimit + 1) ||
      nameLength >= static_cast<size_t>(kwHandlePartLimit + 1)) {
    return 1;
  }
  _namespace = namespaceLength > 0 ? nameOfPart(s, namespaceLength) : kwName();
  _name = nameLength > 0 ? kwName(dot + 1) : kwName();
  return 0;
}

bool kwHandleName::isQualified(const char* text) {
  if (text == nullptr) return false;
  // A dot at index 255 is still found, one at index 256 is not.
  for (int i = 0; i < kwHandleQualifiedScan && text[i] != '\0'; ++i) {
    if (text[i] == '.') return true;
  }
  return false;
}

void kwHandleName::splitText(const char* text, kwStringBuf* namespaceOut, kwStringBuf* nameOut) {
  if (text == nullptr) return;
  const char* dot = std::strchr(text, '.');
  if (dot == nullptr) return;
  int n = static_cast<int>(dot - text);
  if (n > kwHandleSplitLimit) n = kwHandleSplitLimit;
  if (namespaceOut != nullptr) namespaceOut->appendBytes(text, n);
  if (nameOut != nullptr) nameOut->append(dot + 1);
}

kwStringRef kwHandleName::toString() const {
  const char* ns = _namespace.getText();
  const char* name = _name.getText();
  // A name without a namespace prints as "(null).Tree".
  kwStackStringBuf<2 * kwHandleNamespaceLimit + 4> text("%s.%s", ns != nullptr ? ns : "(null)",
                                                        name != nullptr ? name : "(null)");
  return kwStringRef(text.c_str());
}

const kwHandleName& kwHandleName::empty() {
  static const kwHandleName name;
  return name;
}

}  // namespace Core
