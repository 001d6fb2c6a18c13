// libFuzzer target: movie files through the movie kit. Input: one byte of
// switches (bit 0 loop, bit 1 decode alpha, bit 2 select every sound track,
// bit 3 a small read buffer), then the movie's bytes, opened from memory.
// A movie that opens gets its frame buffers, decodes every frame (and its
// sound), answers the status queries and closes: damaged, truncated or
// foreign data must fail the open or the decode, never read past a plane.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/moviekit/movie_kit.h"

namespace {

struct Sink : mk::SoundSink {
  uint64_t sum = 0;
  void sound(uint32_t, const int16_t* s, uint32_t frames, uint32_t channels, uint32_t) override {
    for (size_t i = 0; i < size_t{frames} * channels; ++i) sum += static_cast<uint16_t>(s[i]);
  }
};

uint32_t pow2(uint32_t n) {
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t switches = data[0];
  // Copy so that a read past the movie's bytes is caught.
  std::vector<uint8_t> bytes(data + 1, data + size);
  mk::OpenSettings settings;
  settings.memorySize = bytes.size();
  uint32_t flags = mk::kOpenFromMemory;
  if (switches & 2) flags |= mk::kOpenAlphaPlane;
  if (switches & 4) {
    flags |= mk::kOpenSoundTracks;
    for (uint32_t i = 0; i < mk::kMaxTracks; ++i) settings.soundTracks.push_back(i);
  }
  if (switches & 8) {
    flags |= mk::kOpenIoBufferSize;
    settings.ioBufferSize = 64;
  }
  mk::Movie* movie = mk::open(bytes.data(), flags, settings);
  if (movie == nullptr) return 0;
  const mk::MovieRecord& r = mk::record(movie);
  // Keep the work per input small: big pictures open but are not decoded.
  if (uint64_t{r.width} * r.height * r.frames > (1u << 22)) {
    mk::close(movie);
    return 0;
  }
  mk::FrameBuffers fb;
  mk::getFrameBuffersInfo(movie, &fb);
  std::vector<std::vector<uint8_t>> blocks;
  for (uint32_t i = 0; i < fb.totalFrames; ++i) {
    mk::Plane* planes[4] = {&fb.frames[i].y, &fb.frames[i].cr, &fb.frames[i].cb, &fb.frames[i].a};
    for (int p = 0; p < 4; ++p) {
      if (planes[p]->allocate == 0) continue;
      const bool luma = p == 0 || p == 3;
      const uint32_t w = pow2(luma ? fb.yaWidth : fb.crcbWidth), h = pow2(luma ? fb.yaHeight : fb.crcbHeight);
      blocks.emplace_back(size_t{w} * h);
      planes[p]->buffer = blocks.back().data();
      planes[p]->pitch = w;
    }
  }
  if (!mk::registerFrameBuffers(movie, &fb)) __builtin_trap();
  Sink sink;
  mk::setSoundSink(movie, &sink);
  mk::setWillLoop(movie, (switches & 1) != 0);
  mk::Realtime rt;
  for (uint32_t f = 0; f < r.frames; ++f) {
    if (!mk::doFrame(movie)) break;
    mk::getRealtime(movie, &rt);
    (void)mk::shouldSkip(movie);
    (void)mk::wait(movie);
    mk::nextFrame(movie);
  }
  mk::gotoFrame(movie, r.frames / 2, mk::kGotoQuickSound);
  mk::getRealtime(movie, &rt);
  mk::close(movie);
  return 0;
}
