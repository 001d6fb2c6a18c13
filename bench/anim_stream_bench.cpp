// One frame step of a compressed animation of 60 tracks (30 frames a
// second, 10 seconds, moving rotations and translations with resting
// components), forwards and backwards, through the engine's decoding
// context, against a straightforward decoder of the same stream written
// here: plain per-value readers over the fourteen sub-streams, the flags as
// booleans toggled position by position, the keys in vectors, no packed
// context. Both report the time per frame step (one iteration is one step).
// Wrapping around at the ends (a reset to the first frame, or a decode to
// the last) happens once per clip for both and is not timed.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "render/anim/anim_stream.h"
#include "tools/animenc/anim_stream_encoder.h"

namespace {

constexpr int kTracks = 60;
constexpr int kRate = 30;
constexpr float kDuration = 10.0f;

// Builds the clip on the first call and hands out the same bytes afterwards, so both decoders read
// identical data and the encoding is never repeated. The fixed seed makes the clip the same from
// run to run with the same library. The frame count is the last frame's number plus one, as frame
// 0 counts too.
const std::vector<uint8_t>& streamBytes() {
  static const std::vector<uint8_t> bytes = [] {
    AnimTools::kwAnimStreamInput in;
    in.trackCount = kTracks;
    in.rate = kRate;
    in.duration = kDuration;
    in.rotationScale = 1.0f / 4096.0f;
    in.translationScale = 1.0f / 512.0f;
    std::mt19937 rng(60);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const int frames = AnimTools::kwAnimLastFrame(kDuration, kRate) + 1;
    std::vector<std::array<float, 7>> speed(kTracks), at(kTracks);
    for (int t = 0; t < kTracks; ++t) {
      for (int k = 0; k < 7; ++k) {
        speed[t][k] = u(rng) * (k < 4 ? 0.03f : 0.2f);
        at[t][k] = u(rng);
      }
    }
    for (int f = 0; f < frames; ++f) {
      std::vector<AnimTools::kwTrackPose> poses(kTracks);
      for (int t = 0; t < kTracks; ++t) {
        for (int k = 0; k < 7; ++k) {
          // Each component gets a new speed every 40 frames, staggered by t + k so that the flags
          // do not all change in the same frame. One change in three sets the speed to 0.
          // Component 0 of track 0 rests from frame 0, moves from frames 40 and 80, and rests
          // again from frame 120.
          if (f % 40 == (t + k) % 40) speed[t][k] = (f / 40 + t) % 3 == 0 ? 0.0f : u(rng) * (k < 4 ? 0.03f : 0.2f);
          at[t][k] += speed[t][k];
        }
        // Only the pose is normalised; the running values in at stay as they are.
        float len = 0.0f;
        for (int k = 0; k < 4; ++k) len += at[t][k] * at[t][k];
        len = std::sqrt(len);
        for (int k = 0; k < 7; ++k) poses[t][k] = k < 4 ? at[t][k] / len : at[t][k];
      }
      in.poses.push_back(poses);
    }
    AnimTools::kwAnimStreamOutput out;
    AnimTools::kwEncodeAnimStream(in, out);
    return out.bytes;
  }();
  return bytes;
}

// ---- the straightforward decoder

uint32_t le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Four 2-bit codes to a byte, the first in the top bits: code 5 sits in byte 1, shifted down by 6
// - 2 = 4. back() steps first and then reads, so it returns the code that next() gave last. It
// must not be called at position 0.
struct CodeReader {
  const uint8_t* data = nullptr;
  size_t pos = 0;  // in codes
  int next() {
    const int c = (data[pos / 4] >> (6 - 2 * (pos % 4))) & 3;
    ++pos;
    return c;
  }
  int back() {
    --pos;
    return (data[pos / 4] >> (6 - 2 * (pos % 4))) & 3;
  }
};
struct NibbleReader {
  const uint8_t* data = nullptr;
  size_t pos = 0;
  int next() {
    const int v = pos % 2 == 0 ? data[pos / 2] >> 4 : data[pos / 2] & 15;
    ++pos;
    return v;
  }
  int back() {
    --pos;
    return pos % 2 == 0 ? data[pos / 2] >> 4 : data[pos / 2] & 15;
  }
};
struct ValueReader {
  const uint8_t* data = nullptr;
  int size = 1;
  size_t pos = 0;  // in values
  uint32_t next() { return le(data + size * pos++, size); }
  uint32_t back() { return le(data + size * --pos, size); }
};

// Code 0 is the escape to the byte stream. The nibbles that would mean 1 and -1 in two's
// complement are free, as those deltas have 2-bit codes, so they stand for 8 and -9.
int32_t nibbleValue(int n) {
  static const int32_t map[16] = {0, 8, 2, 3, 4, 5, 6, 7, -8, -7, -6, -5, -4, -3, -2, -9};
  return map[n];
}
// Small bytes are reused to widen the range to -136..135: 1 becomes 128, 8 becomes 135, 248
// becomes -136 and 255 becomes -129. Zero does not get here, because the callers take it as an
// escape.
int32_t byteValue(uint32_t u) {
  if (u <= 8) return static_cast<int32_t>(u) + 127;
  if (u >= 248) return static_cast<int32_t>(u) - 384;
  return static_cast<int8_t>(u);
}

class PlainDecoder {
 public:
  explicit PlainDecoder(const std::vector<uint8_t>& bytes) {
    const uint8_t* h = bytes.data();
    n = static_cast<int>(le(h, 4));
    std::memcpy(&qr, h + 4, 4);
    std::memcpy(&qt, h + 8, 4);
    std::memcpy(&duration, h + 12, 4);
    fd = 1.0f / static_cast<float>(le(h + 16, 4));
    int sizes[14];
    for (int i = 0; i < 14; ++i) sizes[i] = static_cast<int>(le(h + 20 + 4 * i, 4));
    // The sub-streams lie in the order of their element width, 4-byte values first, then 2-byte
    // values, then the rest. The readers point into the given bytes, which must outlive the
    // decoder.
    const int order[14] = {3, 8, 12, 2, 7, 11, 0, 1, 4, 5, 6, 9, 10, 13};
    const uint8_t* at = h + 88;
    const uint8_t* start[14];
    for (int s : order) {
      start[s] = at;
      at += sizes[s];
    }
    i2.data = start[0];
    i8 = {start[1], 1};
    i16 = {start[2], 2};
    i32 = {start[3], 4};
    d2.data = start[4];
    d4.data = start[5];
    d8 = {start[6], 1};
    d16 = {start[7], 2};
    d32 = {start[8], 4};
    r2.data = start[9];
    r8 = {start[10], 1};
    r16 = {start[11], 2};
    r32 = {start[12], 4};
    initialFlags = start[13];
    vel.assign(n, {});
    flags.assign(static_cast<size_t>(7 * n), false);
    cur.assign(n, {});
    prev.assign(n, {});
    reset();
  }

  void reset() {
    frame = 0;
    direction = 0;
    i2.pos = i8.pos = i16.pos = i32.pos = 0;
    d2.pos = d4.pos = d8.pos = d16.pos = d32.pos = 0;
    r2.pos = r8.pos = r16.pos = r32.pos = 0;
    remaining = static_cast<int32_t>(readRun());
    taken = 0;
    for (int t = 0; t < n; ++t) {
      float v[7];
      for (float& x : v) x = static_cast<float>(readInitial());
      for (int k = 0; k < 4; ++k) cur[t][k] = qr * v[k];
      for (int k = 0; k < 3; ++k) cur[t][4 + k] = qt * v[4 + k];
      normalise(cur[t].data());
      cur[t][7] = 0.0f;
      prev[t] = cur[t];
      vel[t].fill(0.0f);
      for (int k = 0; k < 7; ++k) flags[7 * t + k] = ((initialFlags[t] >> k) & 1) != 0;
    }
  }

  // The first step from frame 0 uses the initial flags untouched. After a backward step the flags
  // in hand already belong to the step about to be redone, so only the run reader is moved, from
  // the near side of the current run to its far side.
  void forward() {
    if (direction == 2) {
      readRun();
      direction = 1;
    } else if (frame >= 1) {
      for (int p = 0; p < 7 * n; ++p) {
        // A run counts the positions that keep their flag before one toggles, and it carries on
        // across tracks and frames. With 420 positions a frame, a run of 425 begun at position 0
        // toggles position 5 of the next frame.
        if (remaining > 0) {
          --remaining;
          ++taken;
        } else {
          flags[p] = !flags[p];
          remaining = static_cast<int32_t>(readRun());
          taken = 0;
        }
      }
      direction = 1;
    }
    ++frame;
    for (int t = 0; t < n; ++t) {
      for (int k = 0; k < 7; ++k) {
        // The deltas change the velocity and not the key, so a resting flag means constant speed,
        // not standstill.
        if (flags[7 * t + k]) vel[t][k] += static_cast<float>(deltaForward());
      }
    }
    const float time = static_cast<float>(frame) * fd;
    for (int t = 0; t < n; ++t) {
      prev[t] = cur[t];
      for (int k = 0; k < 7; ++k) cur[t][k] = prev[t][k] + (k < 4 ? qr : qt) * vel[t][k];
      normalise(cur[t].data());
      cur[t][7] = time < duration ? time : duration;
    }
  }

  // Turning round mirrors forward(): the flags stay and the run reader steps back over the current
  // run. Otherwise the positions are walked from the last to the first, with taken and remaining
  // swapping roles.
  void backward() {
    if (direction == 1) {
      runBack();
      direction = 2;
    } else {
      for (int p = 7 * n - 1; p >= 0; --p) {
        if (taken > 0) {
          --taken;
          ++remaining;
        } else {
          flags[p] = !flags[p];
          taken = static_cast<int32_t>(runBack());
          remaining = 0;
        }
      }
    }
    --frame;
    // Tracks and components go in reverse because the readers return the deltas last one first.
    for (int t = n - 1; t >= 0; --t) {
      for (int k = 6; k >= 0; --k) {
        if (flags[7 * t + k]) vel[t][k] -= static_cast<float>(deltaBackward());
      }
    }
    for (int t = 0; t < n; ++t) {
      cur[t] = prev[t];
      // The velocity now belongs to the step into the new current key, so subtracting it gives the
      // key before that. Normalising is not undone exactly, so the result can differ slightly from
      // the key met going forwards.
      for (int k = 0; k < 7; ++k) prev[t][k] = cur[t][k] - (k < 4 ? qr : qt) * vel[t][k];
      normalise(prev[t].data());
      prev[t][7] = static_cast<float>(frame - 1) * fd;
    }
  }

  int frame = 0;
  std::vector<std::array<float, 8>> cur, prev;

 private:
  // Leaves a quaternion shorter than about 0.01 as it is, which avoids dividing by a length near
  // zero.
  static void normalise(float* q) {
    const float len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (len2 > 0.0001f) {
      const float inv = 1.0f / std::sqrt(len2);
      for (int k = 0; k < 4; ++k) q[k] *= inv;
    }
  }
  int32_t readInitial() {
    switch (i2.next()) {
      case 0: return 0;
      case 1: return static_cast<int8_t>(i8.next());
      case 2: return static_cast<int16_t>(i16.next());
      default: return static_cast<int32_t>(i32.next());
    }
  }
  uint32_t readRun() {
    switch (r2.next()) {
      case 0: return 0;
      case 1: return r8.next();
      case 2: return r16.next();
      default: return r32.next();
    }
  }
  uint32_t runBack() {
    switch (r2.back()) {
      case 0: return 0;
      case 1: return r8.back();
      case 2: return r16.back();
      default: return r32.back();
    }
  }
  // Each width passes on to the next by a zero. A delta of 130 takes code 2, nibble 0 and byte 3,
  // since 3 + 127 = 130.
  int32_t deltaForward() {
    const int c = d2.next();
    if (c != 2) return c == 0 ? 0 : (c == 1 ? 1 : -1);
    const int nb = d4.next();
    if (nb != 0) return nibbleValue(nb);
    const uint32_t u = d8.next();
    if (u != 0) return byteValue(u);
    const int16_t s = static_cast<int16_t>(d16.next());
    if (s != 0) return s;
    return static_cast<int32_t>(d32.next());
  }
  int32_t deltaBackward() {
    const int c = d2.back();
    if (c != 2) return c == 0 ? 0 : (c == 1 ? 1 : -1);
    const int nb = d4.back();
    if (nb != 0) return nibbleValue(nb);
    const uint32_t u = d8.back();
    if (u != 0) return byteValue(u);
    const int16_t s = static_cast<int16_t>(d16.back());
    if (s != 0) return s;
    return static_cast<int32_t>(d32.back());
  }

  int n = 0;
  float qr = 0, qt = 0, duration = 0, fd = 0;
  CodeReader i2, d2, r2;
  NibbleReader d4;
  ValueReader i8, i16, i32, d8, d16, d32, r8, r16, r32;
  const uint8_t* initialFlags = nullptr;
  std::vector<std::array<float, 7>> vel;
  std::vector<bool> flags;
  // Together they make up the length of the current run, which is what lets the direction change
  // in the middle of one.
  int32_t remaining = 0, taken = 0;
  int direction = 0;
};

// ---- the engine's context

struct Engine {
  Engine() {
    stream.load(streamBytes().data(), streamBytes().size(), "bench");
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up: 100
    // bytes would become 112.
    memory = std::aligned_alloc(16, (Anim::PgAnimationContext::ComputeSize(kTracks) + 15) & ~size_t{15});
    context = Anim::PgAnimationContext::Construct(memory, kTracks);
    context->SetStream(&stream);
    fd = context->getFrameDuration();
  }
  ~Engine() { std::free(memory); }
  Anim::PgAnimationStream stream;
  void* memory = nullptr;
  Anim::PgAnimationContext* context = nullptr;
  float fd = 0.0f;
};

int lastFrame() { return AnimTools::kwAnimLastFrame(kDuration, kRate); }

void BM_DecoderForward(benchmark::State& state) {
  Engine e;
  int f = 0;
  e.context->DecodeToTime(0.0f);
  for (auto _ : state) {
    if (f == lastFrame()) {
      state.PauseTiming();
      e.context->DecodeToTime(0.0f);
      f = 0;
      state.ResumeTiming();
    }
    ++f;
    e.context->DecodeToTime(static_cast<float>(f) * e.fd);
    benchmark::DoNotOptimize(e.context->GetCurrentKey(kTracks - 1).rotation[0]);
  }
}

void BM_PlainForward(benchmark::State& state) {
  PlainDecoder d(streamBytes());
  for (auto _ : state) {
    if (d.frame == lastFrame()) {
      state.PauseTiming();
      d.reset();
      state.ResumeTiming();
    }
    d.forward();
    benchmark::DoNotOptimize(d.cur[kTracks - 1][0]);
  }
}

void BM_DecoderBackward(benchmark::State& state) {
  Engine e;
  int f = lastFrame();
  e.context->DecodeToTime(static_cast<float>(f) * e.fd);
  for (auto _ : state) {
    if (f == 2) {
      state.PauseTiming();
      f = lastFrame();
      e.context->DecodeToTime(static_cast<float>(f) * e.fd);
      state.ResumeTiming();
    }
    --f;
    // Half a frame before f lies between keys f - 1 and f, away from rounding at a frame boundary,
    // and makes f the current key, as agree() checks.
    e.context->DecodeToTime((static_cast<float>(f) - 0.5f) * e.fd);
    benchmark::DoNotOptimize(e.context->GetCurrentKey(kTracks - 1).rotation[0]);
  }
}

void BM_PlainBackward(benchmark::State& state) {
  PlainDecoder d(streamBytes());
  while (d.frame < lastFrame()) d.forward();
  for (auto _ : state) {
    if (d.frame == 2) {
      state.PauseTiming();
      while (d.frame < lastFrame()) d.forward();
      state.ResumeTiming();
    }
    d.backward();
    benchmark::DoNotOptimize(d.cur[kTracks - 1][0]);
  }
}

// Both decoders agree key for key before anything is timed.
bool agree() {
  Engine e;
  PlainDecoder d(streamBytes());
  auto same = [&] {
    for (int t = 0; t < kTracks; ++t) {
      const Anim::PgAnimationKey& k = e.context->GetCurrentKey(t);
      for (int c = 0; c < 4; ++c) {
        if (std::fabs(k.rotation[c] - d.cur[t][c]) > 1e-5f) return false;
      }
      for (int c = 0; c < 3; ++c) {
        if (std::fabs(k.translation[c] - d.cur[t][4 + c]) > 1e-4f) return false;
      }
    }
    return true;
  };
  // Runs the whole clip forwards and then back down to frame 2, so the turn at the end is compared
  // as well.
  for (int f = 1; f <= lastFrame(); ++f) {
    e.context->DecodeToTime(static_cast<float>(f) * e.fd);
    d.forward();
    if (!same()) return false;
  }
  for (int f = lastFrame() - 1; f >= 2; --f) {
    e.context->DecodeToTime((static_cast<float>(f) - 0.5f) * e.fd);
    d.backward();
    if (!same()) return false;
  }
  return true;
}

}  // namespace

BENCHMARK(BM_DecoderForward);
BENCHMARK(BM_PlainForward);
BENCHMARK(BM_DecoderBackward);
BENCHMARK(BM_PlainBackward);

int main(int argc, char** argv) {
  // Comes before the benchmark library starts, so a mismatch ends with exit code 1 and no timings.
  if (!agree()) {
    std::fprintf(stderr, "anim_stream_bench: the two decoders disagree\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
