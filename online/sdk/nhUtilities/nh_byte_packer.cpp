#include "online/sdk/nhUtilities/nh_byte_packer.h"

#include <cstring>

#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {
bool fits(uint32_t size, uint32_t offset, uint32_t length) { return offset <= size && length <= size - offset; }
}  // namespace

bool nhBytePacker::appendBuffer(void* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset,
                                const void* source, uint32_t length) {
  if (newOffset) *newOffset = offset + length;
  if (!buffer || !source) return true;
  if (!fits(bufferSize, offset, length)) {
    NH_LOG_WARNING("byte packer", "Not enough room left to write %u bytes.", length);
    return false;
  }
  if (length) std::memmove(static_cast<uint8_t*>(buffer) + offset, source, length);
  return true;
}

bool nhBytePacker::removeBuffer(const void* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset,
                                void* destination, uint32_t length) {
  if (newOffset) *newOffset = offset + length;
  if (!buffer || !destination) return true;
  if (!fits(bufferSize, offset, length)) {
    NH_LOG_WARNING("byte packer", "Not enough data left to read %u bytes.", length);
    return false;
  }
  if (length) std::memmove(destination, static_cast<const uint8_t*>(buffer) + offset, length);
  return true;
}
