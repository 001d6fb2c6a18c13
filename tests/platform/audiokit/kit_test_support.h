#pragma once

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/audiokit/audio_kit.h"

// Test fixtures of the audio kit: tones written with libsndfile into a
// scratch folder, a clock the test moves, and a sink that keeps every frame.
namespace aktest {

inline std::string scratchPath(const std::string& name) {
  return "/tmp/kw_audiokit_" + std::to_string(::getpid()) + "_" + name;
}

// frames of a sine (amplitude, frequency in Hz) at rate, written as format
// (SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_OGG | SF_FORMAT_VORBIS, ...).
// channels > 1 repeat the tone scaled by 1 / (channel + 1).
inline bool writeTone(const std::string& path, int format, int rate, int channels, uint64_t frames, double frequency,
                      double amplitude) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  std::vector<float> data(frames * static_cast<uint64_t>(channels));
  for (uint64_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c) data[i * channels + c] = static_cast<float>(v / (c + 1));
  }
  sf_writef_float(f, data.data(), static_cast<sf_count_t>(frames));
  sf_close(f);
  return true;
}

// A constant signal (a ramp when step is not 0) as float WAV.
inline bool writeRamp(const std::string& path, int rate, int channels, uint64_t frames, float start, float step) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  std::vector<float> data(frames * static_cast<uint64_t>(channels));
  for (uint64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) data[i * channels + c] = (start + step * static_cast<float>(i)) * (c == 0 ? 1.0f : -1.0f);
  }
  sf_writef_float(f, data.data(), static_cast<sf_count_t>(frames));
  sf_close(f);
  return true;
}

inline std::vector<unsigned char> readBytes(const std::string& path) {
  std::vector<unsigned char> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  unsigned char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A bundle of sub-sound files (the kit's "AKSB" container).
inline void writeBundle(const std::string& path, const std::vector<std::string>& parts) {
  std::vector<std::vector<unsigned char>> files;
  for (const std::string& p : parts) files.push_back(readBytes(p));
  std::vector<unsigned char> out = {'A', 'K', 'S', 'B'};
  auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  put32(static_cast<uint32_t>(files.size()));
  uint32_t offset = 8 + 8 * static_cast<uint32_t>(files.size());
  for (const auto& f : files) {
    put32(offset);
    put32(static_cast<uint32_t>(f.size()));
    offset += static_cast<uint32_t>(f.size());
  }
  for (const auto& f : files) out.insert(out.end(), f.begin(), f.end());
  writeBytes(path, out);
}

class FakeClock : public ak::Clock {
 public:
  double seconds() override { return now; }
  double now = 100.0;
};

class CaptureSink : public ak::Sink {
 public:
  void write(const float* frames, unsigned count, int r) override {
    samples.insert(samples.end(), frames, frames + static_cast<size_t>(count) * ak::kSpeakerCount);
    rate = r;
  }
  size_t frames() const { return samples.size() / ak::kSpeakerCount; }
  float at(size_t frame, int speaker) const { return samples[frame * ak::kSpeakerCount + speaker]; }
  // Root mean square of one speaker over [first, first + count).
  double rms(int speaker, size_t first, size_t count) const {
    double sum = 0.0;
    for (size_t i = first; i < first + count; ++i) sum += double(at(i, speaker)) * at(i, speaker);
    return count > 0 ? std::sqrt(sum / count) : 0.0;
  }
  std::vector<float> samples;
  int rate = 0;
};

}  // namespace aktest
