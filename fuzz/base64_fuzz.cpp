// libFuzzer target: the engine's Base64 encoder. Input: one byte choosing
// the destination's capacity and the pad character, then text. The text is
// decoded into a destination of that capacity on the system heap (a write
// past it is caught); what it gave is encoded line by line, and decoding
// those lines must give the same bytes back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/platform/binary_encoder.h"
#include "fuzz/fuzz_engine.h"

using namespace Core;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  kwBinaryEncoder::getClassMetaSafe();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  kwBinaryEncoder encoder;
  encoder._padCharacter = (data[0] & 0x80) != 0 ? '$' : '=';
  const size_t capacity = data[0] & 0x7F;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  const size_t length = encoder.getDecodedLength(text.c_str());
  std::vector<uint8_t> decoded(capacity);
  uint8_t* end = encoder.decode(decoded.data(), capacity, text.c_str());
  if (end == nullptr) {
    if (length <= capacity && capacity != 0) std::abort();  // it would have fitted
    return 0;
  }
  const size_t n = static_cast<size_t>(end - decoded.data());
  if (n != length || n > capacity) std::abort();

  // Round trip through lines of the default length and of a short one.
  for (size_t line : {kwBinaryEncoderDefaultLineLength, size_t{9}}) {
    encoder._lineLength = line;
    std::vector<uint8_t> again;
    size_t done = 0;
    while (done < n) {
      std::vector<char> out(line);
      const size_t used = encoder.encode(out.data(), decoded.data() + done, n - done);
      if (used == 0 || std::strlen(out.data()) >= line) std::abort();
      std::vector<uint8_t> back(used);
      uint8_t* backEnd = encoder.decode(back.data(), back.size(), out.data());
      if (backEnd == nullptr || static_cast<size_t>(backEnd - back.data()) != used) std::abort();
      again.insert(again.end(), back.begin(), back.end());
      done += used;
    }
    if (again.size() != n || (n != 0 && std::memcmp(again.data(), decoded.data(), n) != 0)) std::abort();
  }
  return 0;
}
