#pragma once

#include "core/object/handles/name.h"

// kwHandleName: the qualified name of a handle, a namespace and a name,
// written "namespace.name" (the first dot splits the two). A handle name is
// valid when its name's hash is not 0; the namespace may be empty.

namespace Core {

class kwStringBuf;

// Limits of the text operations: the namespace part of a constructed name,
// each part given to setFromText, and the namespace that splitText copies.
constexpr int kwHandleNamespaceLimit = 1023;
constexpr int kwHandlePartLimit = 999;
constexpr int kwHandleSplitLimit = 255;
// isQualified looks for the dot among this many characters.
constexpr int kwHandleQualifiedScan = 256;

class kwHandleName {
 public:
  kwHandleName() = default;
  // "namespace.name". Text without a dot is a caller error: it gives a name
  // made of the whole text in the empty namespace. A namespace longer than
  // kwHandleNamespaceLimit characters is cut there.
  explicit kwHandleName(const char* text);
  kwHandleName(const kwName& nameSpace, const kwName& name) : _namespace(nameSpace), _name(name) {}

  // Null or empty text changes nothing. With a dot: both parts replaced;
  // parts of kwHandlePartLimit characters or more are refused (1, nothing
  // changed). Without a dot: the name becomes the whole text and the
  // namespace stays. 0 on success.
  int setFromText(const kwStringRef& text);

  // Non-null text with a dot among its first 256 characters.
  static bool isQualified(const char* text);
  // With a dot: appends at most 255 characters of the namespace part to
  // namespaceOut and the name part to nameOut. Without a dot: nothing.
  static void splitText(const char* text, kwStringBuf* namespaceOut, kwStringBuf* nameOut);

  // "%s.%s" of namespace and name, "(null)" for a missing string; interned.
  kwStringRef toString() const;

  bool isValid() const { return _name.getHash() != 0; }
  // The handle table key: name hash low, namespace hash high.
  unsigned long long getKey() const {
    return static_cast<unsigned long long>(_name.getHash()) |
           (static_cast<unsigned long long>(_namespace.getHash()) << 32);
  }
  void clear() {
    _namespace.clear();
    _name.clear();
  }

  static const kwHandleName& empty();

  kwName _namespace;
  kwName _name;
};

}  // namespace Core
