/*
 * Converts the 48-byte KWB header between file bytes and twelve native words, and tests raw bytes
 * for the cookie. Decoding settles the byte order first, since the version word means nothing
 * until the words are native.
 */
#include "core/io/kwb/kwb_format.h"

#include <cstring>

namespace Core {

// Reverses the four bytes: 0x0000FADA becomes 0xDAFA0000, which is how the cookie reads in a file
// of the opposite order.
uint32_t kwKWBSwap32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

uint16_t kwKWBSwap16(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }

int kwKWBDecodeHeader(const void* bytes, kwKWBHeader& header) {
  std::memcpy(header.words, bytes, kwKWBHeaderBytes);
  header.swapped = false;
  if (header.words[kwKWBCookieWord] != kwKWBCookie) {
    for (uint32_t& word : header.words) word = kwKWBSwap32(word);
    if (header.words[kwKWBCookieWord] != kwKWBCookie) return 1;
    header.swapped = true;
  }
  return header.getVersion() > kwKWBVersion ? 1 : 0;
}

void kwKWBEncodeHeader(const kwKWBHeader& header, bool swap, void* bytes) {
  uint32_t words[kwKWBHeaderWords];
  for (int i = 0; i < kwKWBHeaderWords; ++i) words[i] = swap ? kwKWBSwap32(header.words[i]) : header.words[i];
  std::memcpy(bytes, words, kwKWBHeaderBytes);
}

bool kwKWBProbe(const void* bytes, size_t size) {
  if (bytes == nullptr || size < static_cast<size_t>(kwKWBProbeBytes)) return false;
  uint32_t cookie;
  std::memcpy(&cookie, static_cast<const uint8_t*>(bytes) + kwKWBCookieOffset, 4);
  return cookie == kwKWBCookie;
}

}  // namespace Core
