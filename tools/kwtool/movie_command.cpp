/*
 * Parses the arguments of a movie request, has the movie kit build the whole movie in memory and
 * writes it to a host file. Arguments are all checked before the output is opened, so a refused
 * request leaves an existing file untouched. A malformed command line returns 2, while a value out
 * of range or a failed write returns 1.
 */
#include "tools/kwtool/movie_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/moviekit/movie_kit.h"

namespace {

int movieUsage() {
  std::fprintf(stderr, "usage: kwtool movie make OUT.bik WIDTHxHEIGHT FRAMES [--rate N] [--alpha] [--tone SECONDS]\n");
  return 2;
}

// Accepts 1 to max with nothing after the digits, and leaves *out alone on failure. Overflow
// yields ULONG_MAX, which is above the limits used here.
bool number(const char* text, unsigned long max, unsigned long* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || v == 0 || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

int kwtoolMovieCommand(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[0], "make") != 0) return movieUsage();
  const char* out = argv[1];
  unsigned long width = 0, height = 0, frames = 0, rate = 30;
  // Splits at the first x, so "640x480x2" leaves "480x2" as the height, which number refuses.
  const char* x = std::strchr(argv[2], 'x');
  if (x == nullptr) return movieUsage();
  const std::string w(argv[2], static_cast<size_t>(x - argv[2]));
  if (!number(w.c_str(), mk::kMaxDimension, &width) || !number(x + 1, mk::kMaxDimension, &height)) {
    std::fprintf(stderr, "kwtool movie: the size must be WIDTHxHEIGHT, each 1 to %u\n", mk::kMaxDimension);
    return 1;
  }
  if (!number(argv[3], 100000, &frames)) {
    std::fprintf(stderr, "kwtool movie: the frame count must be 1 to 100000\n");
    return 1;
  }
  bool alpha = false;
  double tone = 0;
  // An option that lacks its value falls through to the usage text. A repeated option keeps its
  // last value.
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--alpha") == 0) {
      alpha = true;
    } else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
      if (!number(argv[++i], 1000, &rate)) {
        std::fprintf(stderr, "kwtool movie: the rate must be 1 to 1000\n");
        return 1;
      }
    } else if (std::strcmp(argv[i], "--tone") == 0 && i + 1 < argc) {
      tone = std::strtod(argv[++i], nullptr);
      // Written as a negation so that NaN, which fails both comparisons, is refused.
      if (!(tone > 0 && tone <= 3600)) {
        std::fprintf(stderr, "kwtool movie: the tone must last 0 to 3600 seconds\n");
        return 1;
      }
    } else {
      return movieUsage();
    }
  }
  const std::vector<uint8_t> bytes =
      mk::makeTestPattern(static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(frames),
                          static_cast<uint32_t>(rate), alpha, tone);
  std::FILE* f = std::fopen(out, "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "kwtool movie: cannot write %s\n", out);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first in the test so that it also happens after a short write.
  if (std::fclose(f) != 0 || !written) {
    std::fprintf(stderr, "kwtool movie: writing %s failed\n", out);
    return 1;
  }
  std::printf("%lux%lu %lu frames, %zu bytes\n", width, height, frames, bytes.size());
  return 0;
}
