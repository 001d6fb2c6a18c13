/*
 * Packs video planes and PCM sound into one movie held in memory. Each addFrame call appends a
 * finished block to _frames. finish then writes the header, the track table, the size of each
 * block and the blocks themselves, so frames added after it are not in the bytes it returned. The
 * layout given to the constructor fixes the plane sizes and the track order for every frame.
 * makeTestPattern drives both calls to build a clip with a moving gradient and, if asked, a sine
 * tone.
 */
#include <algorithm>
#include <cmath>

#include "platform/moviekit/movie_kit.h"

namespace mk {

namespace {
// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void put(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

Writer::Writer(const MovieLayout& layout) : _layout(layout) {}

void Writer::addFrame(const uint8_t* y, const uint8_t* cr, const uint8_t* cb, const uint8_t* a,
                      const std::vector<std::vector<int16_t>>& sound) {
  const size_t ySize = size_t{_layout.width} * _layout.height;
  // Chroma has half the resolution in both directions, rounded up so that odd edges are covered: a
  // 5x3 frame has 15 luma bytes and 3x2 = 6 bytes in each chroma plane.
  const size_t cSize = size_t{(_layout.width + 1) / 2} * ((_layout.height + 1) / 2);
  std::vector<uint8_t> frame;
  // A null plane is written as n zero bytes, so the planes after it keep their offsets.
  auto plane = [&](const uint8_t* p, size_t n) {
    if (p != nullptr) {
      frame.insert(frame.end(), p, p + n);
    } else {
      frame.insert(frame.end(), n, 0);
    }
  };
  plane(y, ySize);
  plane(cr, cSize);
  plane(cb, cSize);
  if (_layout.alpha) plane(a, ySize);
  for (size_t t = 0; t < _layout.tracks.size(); ++t) {
    const uint32_t channels = _layout.tracks[t].channels;
    const std::vector<int16_t> none;
    // A track without sound in this frame still gets a count, of zero, which keeps the track
    // blocks in layout order.
    const std::vector<int16_t>& samples = t < sound.size() ? sound[t] : none;
    // The count is per channel, and samples that do not fill every channel are dropped: 7 stereo
    // samples give a count of 3, and 6 are written.
    const uint32_t count = channels == 0 ? 0 : static_cast<uint32_t>(samples.size() / channels);
    put(frame, count);
    for (size_t i = 0; i < size_t{count} * channels; ++i) {
      frame.push_back(static_cast<uint8_t>(samples[i] & 0xFF));
      frame.push_back(static_cast<uint8_t>((samples[i] >> 8) & 0xFF));
    }
  }
  _frames.push_back(std::move(frame));
}

std::vector<uint8_t> Writer::finish() const {
  std::vector<uint8_t> out;
  put(out, kMagic);
  put(out, kVersion);
  put(out, _layout.width);
  put(out, _layout.height);
  put(out, _layout.frameRate);
  put(out, _layout.frameRateDiv);
  put(out, static_cast<uint32_t>(_frames.size()));
  put(out, _layout.alpha ? 1u : 0u);
  put(out, static_cast<uint32_t>(_layout.tracks.size()));
  put(out, 0);
  put(out, 0);
  for (const WriterTrack& t : _layout.tracks) {
    put(out, t.id);
    put(out, t.sampleRate);
    put(out, t.channels);
  }
  for (const auto& f : _frames) put(out, static_cast<uint32_t>(f.size()));
  for (const auto& f : _frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

std::vector<uint8_t> makeTestPattern(uint32_t width, uint32_t height, uint32_t frames, uint32_t rate, bool alpha,
                                     double toneSeconds) {
  MovieLayout layout;
  layout.width = width;
  layout.height = height;
  layout.frameRate = rate;
  layout.alpha = alpha;
  const uint32_t sampleRate = 22050;
  if (toneSeconds > 0) layout.tracks.push_back({0, sampleRate, 1});
  Writer writer(layout);
  const uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
  std::vector<uint8_t> y(size_t{width} * height), cr(size_t{cw} * ch, 160), cb(size_t{cw} * ch, 96),
      a(size_t{width} * height);
  const uint64_t toneSamples = static_cast<uint64_t>(toneSeconds * sampleRate);
  uint64_t sample = 0;
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t r = 0; r < height; ++r)
      for (uint32_t c = 0; c < width; ++c) {
        // Luma runs from 16 to 235 and wraps; adding f moves the gradient one pixel to the left
        // per frame.
        y[size_t{r} * width + c] = static_cast<uint8_t>(16 + (c + f) % 220);
        // Alpha goes from 0 in the top row to 255 in the bottom one. A single row divides by 1
        // instead of 0.
        a[size_t{r} * width + c] = static_cast<uint8_t>(r * 255 / (height > 1 ? height - 1 : 1));
      }
    std::vector<std::vector<int16_t>> sound;
    if (toneSeconds > 0) {
      // The end is worked out from the clip's start, so rounding does not build up: at 24 frames
      // per second the first two frames end at 918 and 1837, taking 918 and 919 samples. Past the
      // tone's end the track stays present with no samples. The rate must not be zero here.
      const uint64_t end = std::min<uint64_t>(toneSamples, uint64_t{f + 1} * sampleRate / rate);
      std::vector<int16_t> s;
      for (; sample < end; ++sample)
        s.push_back(static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * sample / sampleRate))));
      sound.push_back(std::move(s));
    }
    writer.addFrame(y.data(), cr.data(), cb.data(), alpha ? a.data() : nullptr, sound);
  }
  return writer.finish();
}

}  // namespace mk
