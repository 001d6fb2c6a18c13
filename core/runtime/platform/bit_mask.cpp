#include "core/runtime/platform/bit_mask.h"

namespace Core {

int kwBitMask::setBitCount(uint32_t n) {
  const int oldWords = getCount();
  const int newWords = static_cast<int>((static_cast<uint64_t>(n) + 31) / 32);
  if (setCount(newWords) != 0) return 1;
  if (n > _bitCount) {
    // Bits at and above the old count in the old last word.
    const uint32_t usedInLast = _bitCount % 32;
    if (usedInLast != 0) (*this)[oldWords - 1] &= (1u << usedInLast) - 1;
    for (int i = oldWords; i < newWords; ++i) (*this)[i] = 0;
  }
  _bitCount = n;
  return 0;
}

void kwBitMask::clearAll() {
  for (int i = 0; i < getCount(); ++i) (*this)[i] = 0;
}

}  // namespace Core
