#pragma once

#include <cstdint>

#include "core/runtime/text/string_ref.h"

// kwName: an interned text with its 32-bit case-insensitive FNV-1a hash.
//
//   _string  the interned text (one reference held); null for the empty name
//   _hash    kwHashStringCaseInsensitive(text): hash of the lower-cased text;
//            0 for the empty name
//
// Names are looked up by hash, so "Tree" and "TREE" are one name. Two
// different texts can still share a 32-bit hash; sameAs() tells them apart
// whenever both names carry their texts. A name made from a bare hash (the
// "0x..." text form, runtime handle numbers) has no string and matches any
// name of that hash.
//
// 16 bytes on this host (pointer, hash, padding).

namespace Core {

class kwName {
 public:
  kwName() = default;
  // Interns text in the default string pool; null text gives the empty name.
  explicit kwName(const char* text);
  kwName(const kwName& other) = default;
  kwName& operator=(const kwName& other) = default;
  ~kwName() = default;

  // Takes the string (reference added, the old one dropped) and recomputes
  // the hash (0 for null).
  void setString(const kwStringRef& text);
  // A name without text, standing for a hash only.
  void setHash(uint32_t hash);
  void clear();

  const kwStringRef& getString() const { return _string; }
  const char* getText() const { return _string.get(); }
  uint32_t getHash() const { return _hash; }
  bool isEmpty() const { return _hash == 0; }

  // Equal hashes and, when both names have texts, equal texts ignoring the
  // case of ASCII letters.
  bool sameAs(const kwName& other) const;
  // Equal hashes, but both texts present and different: a hash collision.
  bool collidesWith(const kwName& other) const;

  // The one process-wide empty name.
  static const kwName& empty();

  kwStringRef _string;
  uint32_t _hash = 0;
};

}  // namespace Core
