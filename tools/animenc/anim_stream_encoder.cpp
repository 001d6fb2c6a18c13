/*
 * Turns sampled track poses into a compact animation stream, together with the keys a decoder
 * should get from it. Each component is a quantised start value followed by per-frame velocities,
 * and only changes of velocity are stored. Flag bits say which components change in a frame, and
 * run lengths say where those flags differ from the frame before. The encoder replays the
 * decoder's float arithmetic as it goes and measures each step from the decoded key, so rounding
 * errors are corrected instead of adding up. The writer spreads the values over separate streams
 * by width, which finish() joins behind a header.
 */
#include "tools/animenc/anim_stream_encoder.h"

#include <cmath>
#include <cstring>

namespace AnimTools {

namespace {

// Compared with the squared length, so it means a length of 0.01. Shorter quaternions stay as they
// are, which also keeps a zero one from being divided by zero.
constexpr float kNormaliseAbove = 0.0001f;
constexpr float kEndTolerance = 0.00001f;
// Velocities and initial values stay integers a float holds exactly.
constexpr double kMaxQuantum = 16777216.0;
// Values of the 4-bit codes. Code 0 is the escape to wider forms. Deltas of 1 and -1 have 2-bit
// codes of their own, so the nibbles 1 and 15 are free to stand for 8 and -9.
constexpr int32_t kNibbleValue[16] = {0, 8, 2, 3, 4, 5, 6, 7, -8, -7, -6, -5, -4, -3, -2, -9};

// The decoder's renormalisation, in the same float operations.
void normaliseIfLong(float* q) {
  const float len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  if (len2 > kNormaliseAbove) {
    const float inv = 1.0f / std::sqrt(len2);
    q[0] *= inv;
    q[1] *= inv;
    q[2] *= inv;
    q[3] *= inv;
  }
}

// Rounds to the nearest integer, with ties to even in the default rounding mode (2.5 gives 2), and
// clamps. Infinity and NaN become 0, which covers a division by a zero scale.
int32_t quantise(double value) {
  if (!std::isfinite(value)) return 0;
  double r = std::nearbyint(value);
  if (r > kMaxQuantum) r = kMaxQuantum;
  if (r < -kMaxQuantum) r = -kMaxQuantum;
  return static_cast<int32_t>(r);
}

// Least significant byte first, whatever the host's byte order.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putFloat(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  put32(out, bits);
}

}  // namespace

// Packs four 2-bit codes to a byte, the first in the top bits: 1, 2, 3, 0 gives 0x6C. A new byte
// starts at each fourth code, and unused low bits stay zero.
void kwAnimStreamWriter::code(int stream, uint32_t c) {
  const uint32_t at = _codes[stream]++;
  if ((at & 3u) == 0) _s[stream].push_back(0);
  _s[stream].back() = static_cast<uint8_t>(_s[stream].back() | ((c & 3u) << (6 - 2 * (at & 3u))));
}

// Two to a byte, high half first; an odd count leaves the last low half zero.
void kwAnimStreamWriter::nibble(uint32_t n) {
  if ((_nibbles & 1u) == 0) {
    _s[D4].push_back(static_cast<uint8_t>((n & 15u) << 4));
  } else {
    _s[D4].back() = static_cast<uint8_t>(_s[D4].back() | (n & 15u));
  }
  ++_nibbles;
}

void kwAnimStreamWriter::u16(int stream, uint16_t v) {
  _s[stream].push_back(static_cast<uint8_t>(v));
  _s[stream].push_back(static_cast<uint8_t>(v >> 8));
}

void kwAnimStreamWriter::u32(int stream, uint32_t v) { put32(_s[stream], v); }

// The 2-bit code gives the width of the value that follows, and 0 has no value at all. The ranges
// are signed, so 100 takes one byte and 200 takes two.
void kwAnimStreamWriter::writeInitial(int32_t v) {
  if (v == 0) {
    code(I2, 0);
  } else if (v >= -128 && v <= 127) {
    code(I2, 1);
    u8(I8, static_cast<uint8_t>(v));
  } else if (v >= -32768 && v <= 32767) {
    code(I2, 2);
    u16(I16, static_cast<uint16_t>(v));
  } else {
    code(I2, 3);
    u32(I32, static_cast<uint32_t>(v));
  }
}

// Same scheme as writeInitial but unsigned, so 200 still fits one byte.
void kwAnimStreamWriter::writeRun(uint32_t v) {
  if (v == 0) {
    code(R2, 0);
  } else if (v <= 255) {
    code(R2, 1);
    u8(R8, static_cast<uint8_t>(v));
  } else if (v <= 65535) {
    code(R2, 2);
    u16(R16, static_cast<uint16_t>(v));
  } else {
    code(R2, 3);
    u32(R32, v);
  }
}

// Tries the shortest form first; in each wider stream a 0 means that the value is in the next one.
// For example, 8 is code 2 and nibble 1, while 300 is code 2, nibble 0, byte 0 and then 16 bits.
void kwAnimStreamWriter::writeDelta(int32_t v) {
  if (v == 0) return code(D2, 0);
  if (v == 1) return code(D2, 1);
  if (v == -1) return code(D2, 3);
  code(D2, 2);
  for (uint32_t n = 1; n < 16; ++n) {
    if (kNibbleValue[n] == v) return nibble(n);
  }
  nibble(0);
  if (v >= 9 && v <= 127) return u8(D8, static_cast<uint8_t>(v));
  // Bytes 1 to 8 would repeat deltas that shorter forms cover, so they carry 128 to 135: 130 is
  // stored as 3.
  if (v >= 128 && v <= 135) return u8(D8, static_cast<uint8_t>(v - 127));
  if (v >= -128 && v <= -9) return u8(D8, static_cast<uint8_t>(v & 0xFF));
  // The same reuse on the negative side: -129 to -136 become bytes 255 down to 248, which as
  // signed bytes would be -1 to -8.
  if (v >= -136 && v <= -129) return u8(D8, static_cast<uint8_t>(v + 384));
  u8(D8, 0);
  if (v >= -32768 && v <= 32767) return u16(D16, static_cast<uint16_t>(v));
  u16(D16, 0);
  u32(D32, static_cast<uint32_t>(v));
}

std::vector<uint8_t> kwAnimStreamWriter::finish(int trackCount, float qr, float qt, float duration, int rate) const {
  std::vector<uint8_t> out;
  put32(out, static_cast<uint32_t>(trackCount));
  putFloat(out, qr);
  putFloat(out, qt);
  putFloat(out, duration);
  put32(out, static_cast<uint32_t>(rate));
  // Sizes go out in stream index order, while the data below has an order of its own; a reader has
  // to add up offsets in the data's order.
  for (int i = 0; i < Count; ++i) put32(out, static_cast<uint32_t>(_s[i].size()));
  put32(out, 0);  // 76: unused
  put32(out, 0);  // 80: the data pointer, set by whoever loads the stream
  put32(out, 0);  // 84: unused
  // Widest elements first: after the 88-byte header, the 32-bit streams start on multiples of 4
  // and the 16-bit ones on even offsets without padding.
  for (int s : {I32, D32, R32, I16, D16, R16, I2, I8, D2, D4, D8, R2, R8, F}) {
    out.insert(out.end(), _s[s].begin(), _s[s].end());
  }
  return out;
}

// The first frame whose time reaches the duration within the tolerance: 0.05 s at 30 frames per
// second gives 2, and a duration of zero or less gives 0. An infinite duration is turned away
// because the loop would not end.
int kwAnimLastFrame(float duration, int rate) {
  if (rate <= 0 || !std::isfinite(duration)) return 0;
  const float fd = 1.0f / static_cast<float>(rate);
  int f = 0;
  while (duration - static_cast<float>(f) * fd > kEndTolerance) ++f;
  return f;
}

int kwEncodeAnimStream(const kwAnimStreamInput& in, kwAnimStreamOutput& out) {
  // Cleared before the checks, so a rejected input leaves an empty result.
  out = kwAnimStreamOutput();
  const int n = in.trackCount;
  if (in.rate <= 0 || n < 0 || in.poses.empty() || !std::isfinite(in.duration)) return 1;
  for (const auto& frame : in.poses) {
    if (static_cast<int>(frame.size()) != n) return 1;
  }
  const int last = kwAnimLastFrame(in.duration, in.rate);
  const float fd = 1.0f / static_cast<float>(in.rate);
  const float qr = in.rotationScale;
  const float qt = in.translationScale;
  auto pose = [&](int frame, int track) -> const kwTrackPose& {
    // Frames past the last sampled pose repeat that pose.
    const size_t f = static_cast<size_t>(frame) < in.poses.size() ? static_cast<size_t>(frame) : in.poses.size() - 1;
    return in.poses[f][static_cast<size_t>(track)];
  };
  // Components 0 to 3 are the rotation, 4 to 6 the translation; the flag bits use the same
  // numbering.
  auto scale = [&](int k) { return k < 4 ? qr : qt; };

  kwAnimStreamWriter w;
  out.lastFrame = last;
  out.keys.assign(static_cast<size_t>(last) + 1, std::vector<kwExpectedKey>(static_cast<size_t>(n)));

  // Frame 0: the initial values.
  std::vector<std::array<float, 7>> velocity(static_cast<size_t>(n));
  for (int t = 0; t < n; ++t) {
    kwExpectedKey& key = out.keys[0][static_cast<size_t>(t)];
    for (int k = 0; k < 7; ++k) {
      const int32_t v = quantise(static_cast<double>(pose(0, t)[static_cast<size_t>(k)]) / scale(k));
      w.writeInitial(v);
      const float value = static_cast<float>(v);
      if (k < 4) {
        key.rotation[k] = qr * value;
      } else {
        key.translation[k - 4] = qt * value;
      }
    }
    normaliseIfLong(key.rotation);
    key.time = 0.0f;
    // Velocities start at zero, so frame 1's deltas are its whole velocities.
    velocity[static_cast<size_t>(t)].fill(0.0f);
  }

  // Frames 1 .. last: velocity deltas, the flags they need and the keys.
  std::vector<uint8_t> flags(static_cast<size_t>(n));
  std::vector<std::vector<int32_t>> deltas(static_cast<size_t>(last) + 1,
                                           std::vector<int32_t>(static_cast<size_t>(7 * n)));
  for (int f = 1; f <= last; ++f) {
    const float frameTime = static_cast<float>(f) * fd;
    for (int t = 0; t < n; ++t) {
      const kwExpectedKey& cur = out.keys[static_cast<size_t>(f - 1)][static_cast<size_t>(t)];
      kwExpectedKey& key = out.keys[static_cast<size_t>(f)][static_cast<size_t>(t)];
      uint8_t bits = 0;
      for (int k = 0; k < 7; ++k) {
        const float was = k < 4 ? cur.rotation[k] : cur.translation[k - 4];
        const double want = static_cast<double>(pose(f, t)[static_cast<size_t>(k)]);
        // The velocity that leads from the decoded previous key, not the sampled one, to the
        // wanted pose. With a scale of 0.01 and a track moving 0.05 a frame, v is 5 each time: the
        // first delta is 5, the following ones 0, and their flags stay clear.
        const int32_t v = quantise((want - static_cast<double>(was)) / static_cast<double>(scale(k)));
        float& vel = velocity[static_cast<size_t>(t)][static_cast<size_t>(k)];
        const int32_t d = v - static_cast<int32_t>(vel);
        deltas[static_cast<size_t>(f)][static_cast<size_t>(7 * t + k)] = d;
        if (d != 0) bits = static_cast<uint8_t>(bits | (1u << k));
        vel += static_cast<float>(d);
        if (k < 4) {
          key.rotation[k] = cur.rotation[k] + qr * vel;
        } else {
          key.translation[k - 4] = cur.translation[k - 4] + qt * vel;
        }
      }
      normaliseIfLong(key.rotation);
      // The last frame may lie beyond the duration, so its key time is capped there.
      key.time = frameTime < in.duration ? frameTime : in.duration;
      flags[static_cast<size_t>(t)] = bits;
    }
    // Flags start at frame 1, so frame f is at index f - 1, whereas deltas and keys are indexed by
    // f itself.
    out.flags.push_back(flags);
  }

  // Deltas in decode order: frame, track, set flag bit.
  for (int f = 1; f <= last; ++f) {
    const auto& fl = out.flags[static_cast<size_t>(f - 1)];
    for (int t = 0; t < n; ++t) {
      for (int k = 0; k < 7; ++k) {
        // A clear flag writes nothing, since the decoder would not read a delta there and would
        // lose its place in the stream.
        if ((fl[static_cast<size_t>(t)] >> k) & 1u) {
          w.writeDelta(deltas[static_cast<size_t>(f)][static_cast<size_t>(7 * t + k)]);
        }
      }
    }
  }

  // Toggles: toggle frame j (j = 1 .. last - 1) turns frame j's flags into
  // frame j + 1's; the runs count the untoggled positions between toggles,
  // through frame boundaries.
  const int64_t perFrame = 7 * static_cast<int64_t>(n);
  const int64_t total = last >= 2 ? perFrame * (last - 1) : 0;
  // Starting at -1 makes the first run equal to the first toggle's position.
  int64_t previous = -1;
  for (int j = 1; j + 1 <= last; ++j) {
    const auto& a = out.flags[static_cast<size_t>(j - 1)];
    const auto& b = out.flags[static_cast<size_t>(j)];
    for (int t = 0; t < n; ++t) {
      const uint8_t diff = a[static_cast<size_t>(t)] ^ b[static_cast<size_t>(t)];
      for (int k = 0; k < 7; ++k) {
        if ((diff >> k) & 1u) {
          const int64_t g = perFrame * (j - 1) + 7 * t + k;
          w.writeRun(static_cast<uint32_t>(g - previous - 1));
          previous = g;
          ++out.toggleCount;
        }
      }
    }
  }
  // The closing run reaches to the end, so there is one run more than there are toggles. With one
  // track and last = 3 there are 14 positions; toggles at 2 and 9 give runs of 2, 6 and 4. Without
  // toggle frames it is a single 0.
  w.writeRun(static_cast<uint32_t>(total - previous - 1));

  // Frame 1's flags are stored whole as the state the toggles start from; a stream with frame 0
  // alone gets zeros.
  for (int t = 0; t < n; ++t) w.writeFlag(last >= 1 ? out.flags[0][static_cast<size_t>(t)] : 0);
  out.bytes = w.finish(n, qr, qt, in.duration, in.rate);
  return 0;
}

}  // namespace AnimTools
