#pragma once

#include <cstdint>

#include "core/object/containers/typed_data_list.h"

// A bit set of a given size held in the words of an unsigned-int list: bit
// b is bit (b mod 32) of word b / 32, and there are (bit count + 31) / 32
// words. Users set, clear and test bits on the words directly.

namespace Core {

#define KW_FIELDS_kwBitMask(F) F(_bitCount, kwUnsignedIntMetaField)

class kwBitMask : public kwUnsignedIntList {
  KW_CLASS(kwBitMask, kwUnsignedIntList, KW_FIELDS_kwBitMask)
  explicit kwBitMask(kwMemoryPool* pool = nullptr) : kwUnsignedIntList(pool) {}

  // Resizes to (n + 31) / 32 words. Shrinking keeps the remaining words as
  // they are; growing clears the bits of the old last word at and above the
  // old count and clears every new word. 0 on success, 1 when the words
  // cannot be had (the mask is then unchanged).
  int setBitCount(uint32_t n);
  uint32_t getBitCount() const { return _bitCount; }

  void clearAll();

  uint32_t _bitCount = 0;  // registered field
};

}  // namespace Core
