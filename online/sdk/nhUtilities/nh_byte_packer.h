#pragma once

#include <cstdint>

// Bounds-checked byte copies into and out of a buffer at an offset, through
// which the serialisation buffers and the address types write and read. The
// new offset is always offset + length, so that callers can measure with a
// null buffer before they write. The bounds test cannot wrap: a length
// beyond size - offset fails.
class nhBytePacker {
 public:
  // Null buffer or null source: nothing written, true. Too little room: the
  // warning "Not enough room left to write %u bytes." and false.
  static bool appendBuffer(void* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset,
                           const void* source, uint32_t length);
  // The mirror of appendBuffer; the warning reads "Not enough data left to
  // read %u bytes.".
  static bool removeBuffer(const void* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset,
                           void* destination, uint32_t length);
};
