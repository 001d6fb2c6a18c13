// kwtoyimage OUT SERIAL TYPE SUBTYPE: writes the 1,024 stored bytes of a toy
// tag (its header, both data copies holding the same recognisable data,
// enciphered with the default key text), as a reader would return them.
// The sample's toy script places such a tag.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plinth/tag/tag_key_text.h"
#include "tests/plinth/tag_image_builder.h"

namespace {

bool number(const char* text, unsigned long limit, unsigned long& out) {
  char* end = nullptr;
  out = std::strtoul(text, &end, 0);
  return end != text && *end == '\0' && out <= limit;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long serial = 0;
  unsigned long type = 0;
  unsigned long subType = 0;
  if (argc != 5 || !number(argv[2], 0xFFFFFFFFul, serial) || !number(argv[3], 0xFFFFul, type) ||
      !number(argv[4], 0xFFFFul, subType)) {
    std::fprintf(stderr, "usage: kwtoyimage OUT SERIAL TYPE SUBTYPE\n");
    return 2;
  }
  PlinthTest::TagImageBuilder builder(PlinthTagKeyText::defaultText());
  builder.setHeader(static_cast<uint32_t>(serial), static_cast<uint16_t>(type), static_cast<uint16_t>(subType));
  const PlinthTest::ToyData data = PlinthTest::makeToyData(1);
  builder.writeCopy(0, data, 1);
  builder.writeCopy(1, data, 2);
  const PlinthTest::TagImage image = builder.image();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size()) {
    std::fprintf(stderr, "kwtoyimage: cannot write \"%s\"\n", argv[1]);
    if (out != nullptr) std::fclose(out);
    return 1;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
