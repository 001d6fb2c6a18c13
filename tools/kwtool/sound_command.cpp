#include "tools/kwtool/sound_command.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: kwtool sound tone OUT.wav|OUT.ogg HZ SECONDS [--rate N] [--level L]\n"
               "       kwtool sound level FILE HZ FROM TO\n");
  return 2;
}

// A number of the whole text, within [low, high].
bool readNumber(const char* text, double low, double high, double& out) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(value) || value < low || value > high) return false;
  out = value;
  return true;
}

bool endsWith(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

int writeTone(const std::string& out, double hz, double seconds, int rate, double level) {
  const bool ogg = endsWith(out, ".ogg");
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = ogg ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open(out.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "kwtool: cannot write '%s': %s\n", out.c_str(), sf_strerror(nullptr));
    return 1;
  }
  const auto frames = static_cast<sf_count_t>(std::llround(seconds * rate));
  std::vector<float> block(4096);
  const double step = 2.0 * 3.14159265358979323846 * hz / rate;
  sf_count_t written = 0;
  bool failed = false;
  while (written < frames && !failed) {
    const sf_count_t n = std::min<sf_count_t>(static_cast<sf_count_t>(block.size()), frames - written);
    for (sf_count_t i = 0; i < n; ++i) {
      block[static_cast<size_t>(i)] = static_cast<float>(level * std::sin(step * static_cast<double>(written + i)));
    }
    failed = sf_writef_float(file, block.data(), n) != n;
    written += n;
  }
  if (sf_close(file) != 0 || failed) {
    std::fprintf(stderr, "kwtool: writing '%s' failed\n", out.c_str());
    std::remove(out.c_str());
    return 1;
  }
  return 0;
}

// The amplitude of the HZ sine in each channel over [from, to) seconds (its
// correlation with a sine and a cosine of that frequency).
int measureLevel(const char* path, double hz, double from, double to) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "kwtool: cannot read '%s': %s\n", path, sf_strerror(nullptr));
    return 1;
  }
  const auto first = static_cast<sf_count_t>(std::llround(from * info.samplerate));
  const auto last = std::min<sf_count_t>(static_cast<sf_count_t>(std::llround(to * info.samplerate)), info.frames);
  if (info.channels < 1 || info.channels > 64 || first >= last || sf_seek(file, first, SEEK_SET) < 0) {
    sf_close(file);
    std::fprintf(stderr, "kwtool: '%s' has no frames from %g s to %g s\n", path, from, to);
    return 1;
  }
  const auto channels = static_cast<size_t>(info.channels);
  std::vector<double> sine(channels), cosine(channels);
  std::vector<float> block(4096 * channels);
  const double step = 2.0 * 3.14159265358979323846 * hz / info.samplerate;
  sf_count_t at = first;
  while (at < last) {
    const sf_count_t want = std::min<sf_count_t>(4096, last - at);
    const sf_count_t got = sf_readf_float(file, block.data(), want);
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) {
      const double phase = step * static_cast<double>(at + i);
      for (size_t c = 0; c < channels; ++c) {
        const double v = block[static_cast<size_t>(i) * channels + c];
        sine[c] += v * std::sin(phase);
        cosine[c] += v * std::cos(phase);
      }
    }
    at += got;
  }
  sf_close(file);
  const double n = static_cast<double>(at - first);
  std::printf("level");
  for (size_t c = 0; c < channels; ++c) {
    std::printf(" %.4f", n > 0 ? 2.0 * std::sqrt(sine[c] * sine[c] + cosine[c] * cosine[c]) / n : 0.0);
  }
  std::printf("\n");
  return 0;
}

}  // namespace

int kwtoolSoundCommand(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[0], "level") == 0) {
    double hz = 0.0, from = 0.0, to = 0.0;
    if (!readNumber(argv[2], 1.0, 96000.0, hz) || !readNumber(argv[3], 0.0, 86400.0, from) ||
        !readNumber(argv[4], 0.0, 86400.0, to)) {
      return usage();
    }
    return measureLevel(argv[1], hz, from, to);
  }
  if (argc < 4 || std::strcmp(argv[0], "tone") != 0) return usage();
  const std::string out = argv[1];
  double hz = 0.0, seconds = 0.0, rate = 48000.0, level = 0.5;
  if (!readNumber(argv[2], 1.0, 96000.0, hz) || !readNumber(argv[3], 0.001, 3600.0, seconds)) return usage();
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
      if (!readNumber(argv[++i], 8000.0, 192000.0, rate)) return usage();
    } else if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) {
      if (!readNumber(argv[++i], 0.0, 1.0, level)) return usage();
    } else {
      return usage();
    }
  }
  if (hz * 2.0 > rate) {
    std::fprintf(stderr, "kwtool: %g Hz does not fit a rate of %g\n", hz, rate);
    return 1;
  }
  return writeTone(out, hz, seconds, static_cast<int>(rate), level);
}
