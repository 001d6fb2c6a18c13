#pragma once

#include <cstdint>

#include "core/object/meta/object.h"
#include "core/runtime/platform/interim_plain_list.h"

// A bit set of a given size held in 32-bit words: bit b is bit (b mod 32) of
// word b / 32, and there are (bit count + 31) / 32 words. Users set, clear
// and test bits on the words directly.
//
// First form: the word list is a private plain list; kwUnsignedIntList
// becomes the parent class (and the words its elements) once the lists
// exist, and registration joins it with the meta registry.

namespace Core {

class kwBitMask : public kwObject {
 public:
  explicit kwBitMask(kwMemoryPool* pool = nullptr) : _words(pool) {}

  // Resizes to (n + 31) / 32 words. Shrinking keeps the remaining words as
  // they are; growing clears the bits of the old last word at and above the
  // old count and clears every new word. 0 on success, 1 when the words
  // cannot be had (the mask is then unchanged).
  int setBitCount(uint32_t n);
  uint32_t getBitCount() const { return _bitCount; }

  void clearAll();

  int getCount() const { return _words.getCount(); }
  uint32_t* getData() { return _words.getData(); }
  const uint32_t* getData() const { return _words.getData(); }
  uint32_t& operator[](int i) { return _words[i]; }
  uint32_t operator[](int i) const { return _words[i]; }

 private:
  kwInterimPlainList<uint32_t> _words;

 public:
  uint32_t _bitCount = 0;  // registered field
};

}  // namespace Core
