#include "core/runtime/platform/bit_mask.h"

namespace Core {

int kwBitMask::setBitCount(uint32_t n) {
  const int oldWords = _words.getCount();
  const int newWords = static_cast<int>((static_cast<uint64_t>(n) + 31) / 32);
  if (_words.setCount(newWords) != 0) return 1;
  if (n > _bitCount) {
    // Bits at and above the old count in the old last word.
    const uint32_t usedInLast = _bitCount % 32;
    if (usedInLast != 0) _words[oldWords - 1] &= (1u << usedInLast) - 1;
    for (int i = oldWords; i < newWords; ++i) _words[i] = 0;
  }
  _bitCount = n;
  return 0;
}

void kwBitMask::clearAll() {
  for (int i = 0; i < _words.getCount(); ++i) _words[i] = 0;
}

}  // namespace Core
