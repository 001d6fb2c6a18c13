#pragma once

#include <cstddef>
#include <cstdint>

// The layout table of a meta-field kind: one row of data that the meta-field
// base operations read, so that a kind with a fixed value type is its row and
// nothing else. A row gives the three views of one value:
//
//  - host: the value's size and alignment in this process (sizeof/alignof of
//    the C++ type the field holds); `_offset`, `_size`, copies, compares and
//    dynamic layouts use these;
//  - platform: the value's size and natural alignment in the object files of
//    the 32-bit platforms, with the number of pointer words among those bytes
//    (each pointer word is 4 bytes there and widens to the platform's pointer
//    size, 8 on platforms 3 and 8); platform sizes and layout hashes use
//    only these, never the host view;
//  - raw: the width of one value in binary records and how it is converted.
//
// Plus the text form of one value: a parser and a printer that are
// independent of the C locale, and the text of a null value.
//
// An array kind multiplies every size by its element count (getArrayCount);
// kinds whose values are not fixed (structs, compounds, memory blocks,
// vectors) have no row and override the size operations themselves.

namespace Core {

enum class kwRawForm : uint8_t {
  kBytes,      // the host bytes: the host value already has its file width
  kNarrowInt,  // a signed host integer wider than its file form: written in
               // rawBytes with a range check, read back sign-extended
  kNarrowUnsigned,  // an unsigned host integer wider than its file form:
                    // written in rawBytes with a range check, read back
                    // zero-extended
  kOwn,        // the kind writes and reads its values itself (directory indexes)
};

// Parses one value from text: characters consumed (with the blanks skipped
// before the value), 0 when nothing was parsed. What happens to the value on
// failure is the kind's rule.
using kwValueParser = int (*)(void* value, const char* text);
// Prints one value into buffer (capacity > 0); returns the text's length.
using kwValuePrinter = int (*)(char* buffer, size_t capacity, const void* value);

struct kwKindLayout {
  uint8_t hostSize;           // sizeof of the host value
  uint8_t hostAlignment;      // alignof of the host value
  uint8_t platformBytes;      // bytes in files of platforms with 4-byte pointers
  uint8_t platformPointers;   // pointer words among platformBytes
  uint8_t platformAlignment;  // natural alignment there
  uint8_t rawBytes;           // width in binary records
  kwRawForm raw;
  kwValueParser parse;        // null: a single value has no text form (0)
  kwValuePrinter print;       // null: the null string
  const char* zeroText;       // text of a null value pointer; null: the null string
};

// Platform size of one value for a platform whose pointers take pointerSize
// bytes.
constexpr int kwLayoutPlatformSize(const kwKindLayout& layout, int pointerSize) {
  return layout.platformBytes + layout.platformPointers * (pointerSize - 4);
}

}  // namespace Core
