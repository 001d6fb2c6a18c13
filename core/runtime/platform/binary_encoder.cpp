/*
 * Converts bytes to Base64 text and back, three bytes against four characters through a 24-bit
 * group. Encoding fills one bounded, terminated line and reports how many source bytes it took, so
 * a caller loops to cover longer data. Decoding first derives the output length from the text,
 * refuses if that exceeds the capacity, then looks each character up in a shared table that is the
 * inverse of the alphabet.
 */
#include "core/runtime/platform/binary_encoder.h"

#include <array>
#include <cstring>

#include "core/runtime/text/report.h"

namespace Core {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<uint8_t, 256> makeDecodeTable() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  return table;
}

// Alphabet character -> its value; every other byte -> 0.
constinit std::array<uint8_t, 256> gDecodeTable = makeDecodeTable();

}  // namespace

void kwBinaryEncoder::buildDecodeTable() { gDecodeTable = makeDecodeTable(); }

size_t kwBinaryEncoder::encode(char* destination, const void* source, size_t sourceLength) const {
  if (destination == nullptr) return 0;
  // Also keeps the unsigned _lineLength - 4 in the loop condition below from wrapping around.
  if (_lineLength < 5) {
    if (_lineLength > 0) destination[0] = '\0';
    return 0;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(source);
  if (bytes == nullptr) sourceLength = 0;
  // Bytes past the source (or past one line's worth of it) read as 0.
  const size_t available = sourceLength < _lineLength ? sourceLength : _lineLength;
  auto byteAt = [&](size_t i) -> uint32_t { return i < available ? bytes[i] : 0u; };

  size_t taken = 0;
  size_t out = 0;
  // A group starts at most at _lineLength - 5, which leaves room for its four characters and the
  // terminator. With 64, the last group starts at 56 and the terminator lands at 60.
  while (taken < sourceLength && out < _lineLength - 4) {
    const uint32_t group = (byteAt(taken) << 16) | (byteAt(taken + 1) << 8) | byteAt(taken + 2);
    destination[out + 0] = kAlphabet[(group >> 18) & 63];
    destination[out + 1] = kAlphabet[(group >> 12) & 63];
    destination[out + 2] = kAlphabet[(group >> 6) & 63];
    destination[out + 3] = kAlphabet[group & 63];
    const size_t remaining = sourceLength - taken;
    if (remaining == 1) {
      destination[out + 2] = _padCharacter;
      destination[out + 3] = _padCharacter;
    } else if (remaining == 2) {
      destination[out + 3] = _padCharacter;
    }
    taken += 3;
    out += 4;
  }
  destination[out] = '\0';
  // taken advances by 3 even for a short last group: a 4-byte source ends with taken at 6, and 4
  // is returned.
  return taken < sourceLength ? taken : sourceLength;
}

size_t kwBinaryEncoder::getDecodedLength(const char* text) const {
  if (text == nullptr) return 0;
  const size_t n = std::strlen(text);
  auto isPad = [this](char c) { return c == _padCharacter || c == '=' || c == '$'; };
  // The division drops an incomplete trailing group, so decode reads only whole groups of four.
  size_t length = n / 4 * 3;
  for (size_t k = 1; k <= 2 && k <= n; ++k) {
    if (isPad(text[n - k]) && length > 0) --length;
  }
  return length;
}

uint8_t* kwBinaryEncoder::decode(uint8_t* destination, size_t capacity, const char* text) const {
  if (destination == nullptr || text == nullptr) return nullptr;
  const size_t length = getDecodedLength(text);
  if (length > capacity) {
    kwReportError("Base64: %zu decoded bytes do not fit the %zu-byte destination", length, capacity);
    return nullptr;
  }
  size_t written = 0;
  for (const char* group = text; written < length; group += 4) {
    const uint32_t bits = (uint32_t{gDecodeTable[static_cast<uint8_t>(group[0])]} << 18) |
                          (uint32_t{gDecodeTable[static_cast<uint8_t>(group[1])]} << 12) |
                          (uint32_t{gDecodeTable[static_cast<uint8_t>(group[2])]} << 6) |
                          uint32_t{gDecodeTable[static_cast<uint8_t>(group[3])]};
    const uint8_t out[3] = {static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits)};
    // The length check discards the bytes that padding stands for: "TQ==" has length 1, so only
    // 0x4D is written.
    for (int k = 0; k < 3 && written < length; ++k) destination[written++] = out[k];
  }
  return destination + written;
}

}  // namespace Core
