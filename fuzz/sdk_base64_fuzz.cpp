// Decodes arbitrary text with the SDK's Base64 into a bounded destination,
// then encodes what came out and decodes it again: the round trip must hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "online/sdk/nhUtilities/nh_base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  uint32_t capacity = data[0];  // destinations of every size, 0 included
  const char* text = reinterpret_cast<const char*>(data + 1);
  uint32_t length = uint32_t(size - 1);
  std::vector<uint8_t> decoded(capacity);
  uint32_t n = nhBase64::decode(text, decoded.data(), length, capacity);
  if (n > capacity) std::abort();
  std::vector<char> encoded(nhBase64::getEncodedSize(n));
  if (!nhBase64::encode(decoded.data(), encoded.data(), n, encoded.size())) std::abort();
  std::vector<uint8_t> again(n + 1);
  uint32_t m = nhBase64::decode(encoded.data(), again.data(), uint32_t(std::strlen(encoded.data())), n + 1);
  if (m != n || (n && std::memcmp(again.data(), decoded.data(), n) != 0)) std::abort();
  // Too small a destination is refused without writing past it.
  if (encoded.size() > 1) {
    std::vector<char> small(encoded.size() - 1);
    if (nhBase64::encode(decoded.data(), small.data(), n, small.size())) std::abort();
  }
  return 0;
}
