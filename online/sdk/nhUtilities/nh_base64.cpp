#include "online/sdk/nhUtilities/nh_base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a character, or -1 outside the alphabet ('=' included).
int valueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool nhBase64::encode(const void* source, char* destination, uint32_t length, uint64_t destinationSize) {
  if (!destination || destinationSize == 0) return false;
  if (destinationSize < getEncodedSize(length) || (!source && length)) {
    destination[0] = '\0';
    return false;
  }
  const auto* in = static_cast<const uint8_t*>(source);
  char* out = destination;
  uint32_t i = 0;
  for (; i + 3 <= length; i += 3) {
    uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  if (i < length) {
    uint32_t v = uint32_t(in[i]) << 16;
    bool two = i + 1 < length;
    if (two) v |= uint32_t(in[i + 1]) << 8;
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = two ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = '\0';
  return true;
}

uint32_t nhBase64::decode(const char* source, void* destination, uint32_t length, uint32_t destinationSize) {
  if (!source || !destination) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t written = 0;
  for (uint64_t group = 0; group < length; group += 4) {
    if (group + 1 >= length) break;  // the second character lies beyond the text
    int a = valueOf(source[group]);
    int b = valueOf(source[group + 1]);
    if (a < 0 || b < 0) break;
    if (written >= destinationSize) break;
    out[written++] = uint8_t(a << 2 | b >> 4);
    if (group + 2 >= length || source[group + 2] == '=') break;
    int c = valueOf(source[group + 2]);
    if (c < 0 || written >= destinationSize) break;
    out[written++] = uint8_t((b & 15) << 4 | c >> 2);
    if (group + 3 >= length || source[group + 3] == '=') break;
    int d = valueOf(source[group + 3]);
    if (d < 0 || written >= destinationSize) break;
    out[written++] = uint8_t((c & 3) << 6 | d);
  }
  return written;
}
