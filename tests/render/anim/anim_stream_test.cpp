#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/runtime/text/report.h"
#include "render/anim/anim_stream.h"
#include "tests/support/report_capture.h"
#include "tools/animenc/anim_stream_encoder.h"

using Anim::PgAnimationContext;
using Anim::PgAnimationKey;
using Anim::PgAnimationStream;
using AnimTools::kwAnimStreamInput;
using AnimTools::kwAnimStreamOutput;
using AnimTools::kwAnimStreamWriter;
using AnimTools::kwExpectedKey;

namespace {

// A context in 16-byte aligned memory of its own.
struct Context {
  explicit Context(int tracks) {
    bytes = static_cast<uint8_t*>(std::aligned_alloc(16, (PgAnimationContext::ComputeSize(tracks) + 15) & ~size_t{15}));
    context = PgAnimationContext::Construct(bytes, tracks);
  }
  ~Context() { std::free(bytes); }
  PgAnimationContext* operator->() { return context; }
  uint8_t* bytes;
  PgAnimationContext* context;
};

bool sameKey(const PgAnimationKey& a, const kwExpectedKey& b) {
  return std::memcmp(a.rotation, b.rotation, sizeof a.rotation) == 0 &&
         std::memcmp(a.translation, b.translation, sizeof a.translation) == 0 && a.time == b.time;
}

float keyDistance(const PgAnimationKey& a, const kwExpectedKey& b) {
  float d = 0.0f;
  for (int k = 0; k < 4; ++k) d = std::fmax(d, std::fabs(a.rotation[k] - b.rotation[k]));
  for (int k = 0; k < 3; ++k) d = std::fmax(d, std::fabs(a.translation[k] - b.translation[k]));
  return d;
}

// Random tracks: smooth rotations (renormalised by the decoder) and
// translations, with occasional jumps that need the wide delta codes, and
// components that rest for a while (flags toggling off and on).
kwAnimStreamInput randomInput(std::mt19937& rng, int tracks, int rate, float duration) {
  kwAnimStreamInput in;
  in.trackCount = tracks;
  in.rate = rate;
  in.duration = duration;
  in.rotationScale = 1.0f / 4096.0f;
  in.translationScale = 1.0f / 512.0f;
  const int frames = AnimTools::kwAnimLastFrame(duration, rate) + 1;
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::uniform_int_distribution<int> pick(0, 99);
  std::vector<std::array<float, 7>> speed(static_cast<size_t>(tracks)), at(static_cast<size_t>(tracks));
  for (int t = 0; t < tracks; ++t) {
    for (int k = 0; k < 7; ++k) {
      speed[t][k] = u(rng) * (k < 4 ? 0.05f : 0.5f);
      at[t][k] = u(rng) * (k < 4 ? 1.0f : 10.0f);
    }
  }
  for (int f = 0; f < frames; ++f) {
    std::vector<AnimTools::kwTrackPose> poses(static_cast<size_t>(tracks));
    for (int t = 0; t < tracks; ++t) {
      for (int k = 0; k < 7; ++k) {
        const int roll = pick(rng);
        if (roll < 8) speed[t][k] = 0.0f;                                  // rests
        else if (roll < 14) speed[t][k] = u(rng) * (k < 4 ? 0.05f : 0.5f);  // moves again
        else if (roll < 16 && k >= 4) at[t][k] += u(rng) * 200.0f;          // jumps
        at[t][k] += speed[t][k];
      }
      float len = 0.0f;
      for (int k = 0; k < 4; ++k) len += at[t][k] * at[t][k];
      len = std::sqrt(len);
      for (int k = 0; k < 7; ++k) poses[t][k] = k < 4 ? at[t][k] / len : at[t][k];
    }
    in.poses.push_back(poses);
  }
  return in;
}

float frameTime(int f, int rate) { return static_cast<float>(f) * (1.0f / static_cast<float>(rate)); }

}  // namespace

// The literal stream below is laid down byte by byte: one track, three
// frames (rate 10, duration 0.2 s), rotation scale 1/64, translation 1/4.
//   initial values: rotation (0, 0, 0, 64), translation (4, -8, 300)
//   frame 1 flags 0x11 (rotation x, translation x): deltas +8, +1
//   toggle frame 1: run 6, toggle translation z, run 0
//   frame 2 flags 0x51: deltas -8, -1, +130
TEST(AnimStream, HandMadeStreamOfOneTrackAndThreeFrames) {
  const uint8_t data[] = {
      0x2C, 0x01,        // I16: 300
      0x01, 0x58,        // I2: 0 0 0 1 | 1 1 2 -
      0x40, 0x04, 0xF8,  // I8: 64, 4, -8
      0x9B, 0x80,        // D2: 2 1 2 3 | 2 - - -
      0x18, 0x00,        // D4: 1 (+8), 8 (-8), 0 (to a byte)
      0x03,              // D8: 3 (+130)
      0x40,              // R2: 1 0
      0x06,              // R8: 6
      0x11,              // F
  };
  std::vector<uint8_t> block(88, 0);
  auto put = [&](int at, uint32_t v) { std::memcpy(&block[at], &v, 4); };
  auto putf = [&](int at, float f) { std::memcpy(&block[at], &f, 4); };
  put(0, 1);
  putf(4, 1.0f / 64.0f);
  putf(8, 0.25f);
  putf(12, 0.2f);
  put(16, 10);
  const int sizes[14] = {2, 3, 2, 0, 2, 2, 1, 0, 0, 1, 1, 0, 0, 1};  // I2 .. F
  for (int i = 0; i < 14; ++i) put(20 + 4 * i, static_cast<uint32_t>(sizes[i]));
  put(80, 0xDEADBEEF);  // the stored data pointer is ignored
  block.insert(block.end(), std::begin(data), std::end(data));

  PgAnimationStream stream;
  ASSERT_EQ(stream.load(block.data(), block.size()), 0);
  EXPECT_EQ(stream.GetTotalSize(), 103u);
  EXPECT_EQ(stream.GetTrackCount(), 1);
  uint32_t word80;
  std::memcpy(&word80, &block[80], 4);
  EXPECT_EQ(word80, 0xDEADBEEFu);  // the block is never written
  Context c(1);
  ASSERT_EQ(c->SetStream(&stream), 0);

  c->DecodeToTime(0.0f);
  const float x1 = 0.125f / std::sqrt(1.015625f);
  const float w1 = 1.0f / std::sqrt(1.015625f);
  struct Expected {
    float t;
    int frame;
    float rx, rw, tx, ty, tz, time;
  };
  const Expected cases[] = {
      {0.0f, 0, 0.0f, 1.0f, 1.0f, -2.0f, 75.0f, 0.0f},
      {0.1f, 1, x1, w1, 1.25f, -2.0f, 75.0f, 0.1f},
      {0.2f, 2, x1, w1, 1.25f, -2.0f, 107.5f, 0.2f},
      {5.0f, 2, x1, w1, 1.25f, -2.0f, 107.5f, 0.2f},  // past the end: the last key
  };
  for (const Expected& e : cases) {
    c->DecodeToTime(e.t);
    SCOPED_TRACE(e.t);
    EXPECT_EQ(c->getFrame(), e.frame);
    const PgAnimationKey& k = c->GetCurrentKey(0);
    EXPECT_NEAR(k.rotation[0], e.rx, 1e-6f);
    EXPECT_EQ(k.rotation[1], 0.0f);
    EXPECT_EQ(k.rotation[2], 0.0f);
    EXPECT_NEAR(k.rotation[3], e.rw, 1e-6f);
    EXPECT_EQ(k.translation[0], e.tx);
    EXPECT_EQ(k.translation[1], e.ty);
    EXPECT_EQ(k.translation[2], e.tz);
    EXPECT_EQ(k.time, e.time);
  }
  // The flag byte of the last frame carries the toggled translation z.
  EXPECT_EQ(c->getTrack(0).flags, 0x51);
  EXPECT_EQ(c->GetPreviousKey(0).translation[2], 75.0f);
  EXPECT_FALSE(c->ranDry());
}

// Every branch of the delta code, read forwards and then backwards.
TEST(AnimStream, DeltaBranchesReadBothWays) {
  struct Case {
    int32_t value;
    int code;
    int nibble;  // -1: none
    int byte;    // -1: none
    int u16;     // -1: none
    int64_t u32; // -1: none
  };
  const Case cases[] = {
      {0, 0, -1, -1, -1, -1},   {1, 1, -1, -1, -1, -1},     {-1, 3, -1, -1, -1, -1},
      {8, 2, 1, -1, -1, -1},    {2, 2, 2, -1, -1, -1},      {7, 2, 7, -1, -1, -1},
      {-8, 2, 8, -1, -1, -1},   {-2, 2, 14, -1, -1, -1},    {-9, 2, 15, -1, -1, -1},
      {128, 2, 0, 1, -1, -1},   {135, 2, 0, 8, -1, -1},     {9, 2, 0, 9, -1, -1},
      {127, 2, 0, 127, -1, -1}, {-128, 2, 0, 128, -1, -1}, {-9, 2, 0, 247, -1, -1},
      {-136, 2, 0, 248, -1, -1}, {-129, 2, 0, 255, -1, -1}, {1234, 2, 0, 0, 1234, -1},
      {-32768, 2, 0, 0, 0x8000, -1}, {2147483647, 2, 0, 0, 0, 0x7FFFFFFF},
      {-40000, 2, 0, 0, 0, 0xFFFF63C0},
  };
  kwAnimStreamWriter w;
  for (const Case& c : cases) {
    w.code(kwAnimStreamWriter::D2, static_cast<uint32_t>(c.code));
    if (c.nibble >= 0) w.nibble(static_cast<uint32_t>(c.nibble));
    if (c.byte >= 0) w.u8(kwAnimStreamWriter::D8, static_cast<uint8_t>(c.byte));
    if (c.u16 >= 0) w.u16(kwAnimStreamWriter::D16, static_cast<uint16_t>(c.u16));
    if (c.u32 >= 0) w.u32(kwAnimStreamWriter::D32, static_cast<uint32_t>(c.u32));
  }
  w.writeFlag(0);
  const std::vector<uint8_t> bytes = w.finish(1, 1.0f, 1.0f, 0.0f, 30);
  PgAnimationStream stream;
  ASSERT_EQ(stream.load(bytes.data(), bytes.size()), 0);
  auto span = [&](Anim::PgSubStream s) {
    return Anim::PgSpan{stream.getSubStream(s), static_cast<uint32_t>(stream.getSubStreamSize(s))};
  };
  Anim::PgBidirectionalSVIntDecoder d{span(Anim::kSubD2), span(Anim::kSubD4), span(Anim::kSubD8),
                                      span(Anim::kSubD16), span(Anim::kSubD32)};
  for (const Case& c : cases) EXPECT_EQ(d.DecodeFrwd(), c.value);
  EXPECT_FALSE(d.dry);
  EXPECT_EQ(d.DecodeFrwd(), 0);  // past the codes written: code 0 of the last byte's padding
  d.DecodeBckwd();
  for (int i = static_cast<int>(std::size(cases)) - 1; i >= 0; --i) EXPECT_EQ(d.DecodeBckwd(), cases[i].value) << i;
  EXPECT_FALSE(d.dry);
  EXPECT_EQ(d.DecodeBckwd(), 0);
  EXPECT_TRUE(d.dry);  // before the first code

  // The encoder picks the shortest code: -9 as nibble 15, no byte.
  kwAnimStreamWriter e;
  e.writeDelta(-9);
  e.writeFlag(0);
  const std::vector<uint8_t> shortest = e.finish(1, 1.0f, 1.0f, 0.0f, 30);
  PgAnimationStream s2;
  ASSERT_EQ(s2.load(shortest.data(), shortest.size()), 0);
  EXPECT_EQ(s2.getSubStreamSize(Anim::kSubD8), 0);
  EXPECT_EQ(s2.getSubStream(Anim::kSubD4)[0], 0xF0);
}

// Encoder-driven random tracks: every frame forwards (bit for bit), then
// backwards frame by frame (within the precision of the renormalised
// rotations), then random seeks through every reset rule and past the end.
TEST(AnimStream, RandomTracksDecodeForwardsBackwardsAndAtRandomTimes) {
  std::mt19937 rng(69);
  const int rates[] = {15, 30, 60};
  for (int round = 0; round < 12; ++round) {
    const int tracks = 1 + round % 7;
    const int rate = rates[round % 3];
    const float duration = 0.3f + 0.25f * static_cast<float>(round);
    SCOPED_TRACE(round);
    const kwAnimStreamInput in = randomInput(rng, tracks, rate, duration);
    kwAnimStreamOutput out;
    ASSERT_EQ(AnimTools::kwEncodeAnimStream(in, out), 0);
    PgAnimationStream stream;
    ASSERT_EQ(stream.load(out.bytes.data(), out.bytes.size()), 0);
    Context c(tracks + 2);  // room to spare is fine
    ASSERT_EQ(c->SetStream(&stream), 0);
    const int last = out.lastFrame;

    for (int f = 0; f <= last; ++f) {
      c->DecodeToTime(frameTime(f, rate));
      ASSERT_EQ(c->getFrame(), f);
      for (int t = 0; t < tracks; ++t) {
        ASSERT_TRUE(sameKey(c->GetCurrentKey(t), out.keys[f][t])) << "frame " << f << " track " << t;
        if (f > 0) {
          ASSERT_TRUE(sameKey(c->GetPreviousKey(t), out.keys[f - 1][t]));
          ASSERT_EQ(c->getTrack(t).flags, out.flags[f - 1][t]);
        }
      }
    }
    for (int f = last; f >= 2; --f) {
      // Half a frame before f - 1 steps back one frame.
      c->DecodeToTime(frameTime(f - 1, rate) - 0.5f / static_cast<float>(rate));
      ASSERT_EQ(c->getFrame(), f - 1);
      for (int t = 0; t < tracks; ++t) {
        ASSERT_LT(keyDistance(c->GetCurrentKey(t), out.keys[f - 1][t]), 2e-3f) << "frame " << f - 1;
        ASSERT_LT(keyDistance(c->GetPreviousKey(t), out.keys[f - 2][t]), 2e-3f);
      }
    }

    std::uniform_real_distribution<float> when(-0.1f, duration + 0.5f);
    float lastTime = -1.0f;
    const float fd = 1.0f / static_cast<float>(rate);
    for (int i = 0; i < 60; ++i) {
      float t = when(rng);
      if (i % 10 == 0) t = 0.0f;            // the first key
      if (i % 10 == 1) t = fd * 0.5f;       // into the first frame
      if (i % 10 == 2) t = duration + 1.0f; // past the end
      const bool reset = lastTime == -1.0f || t < 1e-6f || lastTime - t > t || (lastTime >= fd && t < fd);
      c->DecodeToTime(t);
      int expected = 0;
      if (t >= 1e-6f) {
        while (expected < last && frameTime(expected, rate) < t) ++expected;
      }
      ASSERT_EQ(c->getFrame(), expected) << "t " << t;
      for (int tr = 0; tr < tracks; ++tr) {
        if (reset || t < 1e-6f) {
          ASSERT_TRUE(sameKey(c->GetCurrentKey(tr), out.keys[expected][tr])) << "t " << t;
        } else {
          ASSERT_LT(keyDistance(c->GetCurrentKey(tr), out.keys[expected][tr]), 2e-3f) << "t " << t;
        }
      }
      if (t < 1e-6f) {
        for (int tr = 0; tr < tracks; ++tr) {
          EXPECT_EQ(c->GetPreviousKey(tr).time, 0.0f);
          EXPECT_EQ(c->GetCurrentKey(tr).time, 0.0f);
        }
      }
      if (t > duration) {
        EXPECT_LE(duration - c->getCurrentKeyTime(), 1e-5f);
        EXPECT_EQ(c->GetCurrentKey(0).time, std::fmin(frameTime(last, rate), duration));
      }
      lastTime = t;
    }
    EXPECT_FALSE(c->ranDry());
  }
}

// The three rules a decoder easily gets wrong, each on a stream that fails
// without it: no toggles on the first forward step, runs that carry across
// frames, and the R reader stepping by one value at a change of direction.
TEST(AnimStream, ToggleRulesFirstStepCarriedRunsAndDirectionChanges) {
  const int rate = 10;
  kwAnimStreamInput in;
  in.trackCount = 2;
  in.rate = rate;
  in.duration = 2.0f;
  in.rotationScale = 1.0f / 1024.0f;
  in.translationScale = 1.0f / 16.0f;
  // Track 0 translation x moves from frame 1 on (a toggle at position 0 of
  // toggle frame 1 once it stops accelerating); track 1 translation z rests
  // until frame 9 (a run of several frames), then starts and stops.
  for (int f = 0; f <= 20; ++f) {
    AnimTools::kwTrackPose a = {0, 0, 0, 1, static_cast<float>(f) * 0.5f, 0, 0};
    if (f == 0) a[4] = 0.0f;
    const float z = f < 9 ? 0.0f : (f < 14 ? static_cast<float>((f - 8) * (f - 8)) : 25.0f);
    AnimTools::kwTrackPose b = {0, 0, 0, 1, 1.0f, 2.0f, z};
    in.poses.push_back({a, b});
  }
  kwAnimStreamOutput out;
  ASSERT_EQ(AnimTools::kwEncodeAnimStream(in, out), 0);
  ASSERT_EQ(out.lastFrame, 20);
  // The fixtures hold what they are made for.
  ASSERT_NE(out.flags[0][0] & 0x10, out.flags[1][0] & 0x10);  // a toggle at position 0 of toggle frame 1
  ASSERT_EQ(out.flags[6][1], out.flags[0][1]);                // track 1 unchanged for frames 1..7
  ASSERT_NE(out.flags[9][1], out.flags[0][1]);
  ASSERT_GE(out.toggleCount, 3u);

  PgAnimationStream stream;
  ASSERT_EQ(stream.load(out.bytes.data(), out.bytes.size()), 0);
  Context c(2);
  ASSERT_EQ(c->SetStream(&stream), 0);
  auto checkAt = [&](int f, bool exact) {
    ASSERT_EQ(c->getFrame(), f);
    for (int t = 0; t < 2; ++t) {
      if (exact) {
        ASSERT_TRUE(sameKey(c->GetCurrentKey(t), out.keys[f][t])) << "frame " << f;
      } else {
        ASSERT_LT(keyDistance(c->GetCurrentKey(t), out.keys[f][t]), 1e-4f) << "frame " << f;
      }
    }
  };
  const float fd = 0.1f;
  c->DecodeToTime(frameTime(1, rate));
  checkAt(1, true);
  c->DecodeToTime(frameTime(2, rate));
  checkAt(2, true);
  // Forwards and backwards across the toggles and the long run.
  const int path[] = {12, 7, 15, 3, 4, 11, 10, 18, 17, 20, 2};
  float lastT = frameTime(2, rate);
  for (int f : path) {
    const bool back = f < c->getFrame();
    // A frame below is reached with a time half a frame under its key.
    const float t = back ? frameTime(f, rate) - 0.5f * fd : frameTime(f, rate);
    const bool reset = lastT - t > t || (lastT >= fd && t < fd);
    c->DecodeToTime(t);
    lastT = t;
    checkAt(f, false);
    // A backward arrival keeps the flags of the frame above until the next
    // backward step undoes them.
    const int flagsOf = back && !reset ? f + 1 : f;
    for (int tr = 0; tr < 2; ++tr) EXPECT_EQ(c->getTrack(tr).flags, out.flags[flagsOf - 1][tr]) << "frame " << f;
  }
  // Forwards to the end again: the same keys as the first pass.
  c->DecodeToTime(5.0f);
  checkAt(20, false);
  for (int t = 0; t < 2; ++t) EXPECT_EQ(c->getTrack(t).flags, out.flags[19][t]);
  EXPECT_FALSE(c->ranDry());
}

// The validating loader refuses blocks whose header does not describe them.
TEST(AnimStream, MalformedStreamsAreRefused) {
  std::mt19937 rng(7);
  const kwAnimStreamInput in = randomInput(rng, 3, 30, 0.5f);
  kwAnimStreamOutput out;
  ASSERT_EQ(AnimTools::kwEncodeAnimStream(in, out), 0);
  auto withWord = [&](int at, uint32_t v) {
    std::vector<uint8_t> b = out.bytes;
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  auto withFloat = [&](int at, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return withWord(at, bits);
  };
  std::vector<uint8_t> longer = out.bytes;
  longer.push_back(0);
  uint32_t d2Size;
  std::memcpy(&d2Size, &out.bytes[36], 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"shorter than the header", std::vector<uint8_t>(out.bytes.begin(), out.bytes.begin() + 60)},
      {"a byte more than the sizes", longer},
      {"a byte less than the sizes", std::vector<uint8_t>(out.bytes.begin(), out.bytes.end() - 1)},
      {"a negative size", withWord(40, 0xFFFFFFFFu)},
      {"a size that wraps the sum", withWord(36, d2Size + 0x80000000u)},
      {"more tracks than flag bytes", withWord(0, 4)},
      {"a huge track count", withWord(0, 0x7FFFFFFF)},
      {"a negative track count", withWord(0, 0xFFFFFFFFu)},
      {"rate 0", withWord(16, 0)},
      {"a negative rate", withWord(16, 0xFFFFFFF6u)},
      {"a duration that is not a number", withFloat(12, std::nanf(""))},
      {"an infinite duration", withFloat(12, INFINITY)},
      {"more frames than a stream may span", withFloat(12, 1e9f)},
  };
  for (const Case& c : cases) {
    Core::kwReportCapture capture;
    PgAnimationStream stream;
    EXPECT_EQ(stream.load(c.bytes.data(), c.bytes.size()), 1) << c.what;
    EXPECT_FALSE(stream.isLoaded()) << c.what;
    EXPECT_EQ(capture.count(Core::kError), 1) << c.what;
    Context ctx(8);
    EXPECT_EQ(ctx->SetStream(&stream), 1) << c.what;
    ctx->DecodeToTime(0.25f);  // unbound: nothing happens
  }
  // A track limit of the caller's.
  {
    Core::kwReportCapture capture;
    PgAnimationStream stream;
    EXPECT_EQ(stream.load(out.bytes.data(), out.bytes.size(), "limited", 2), 1);
    EXPECT_EQ(stream.load(out.bytes.data(), out.bytes.size(), "limited", 3), 0);
    // A context made for fewer tracks refuses the stream.
    Context small(2);
    EXPECT_EQ(small->SetStream(&stream), 1);
  }
}

// A stream whose deltas end early (its header still adds up) stops at its
// last good key with one report, forwards and at every later time.
TEST(AnimStream, StreamThatRunsDryStopsAtItsLastGoodKey) {
  std::mt19937 rng(11);
  const kwAnimStreamInput in = randomInput(rng, 2, 30, 1.0f);
  kwAnimStreamOutput out;
  ASSERT_EQ(AnimTools::kwEncodeAnimStream(in, out), 0);
  // Cut the last half of the D2 codes (header word 36, data after I2, I8).
  PgAnimationStream whole;
  ASSERT_EQ(whole.load(out.bytes.data(), out.bytes.size()), 0);
  const int d2 = whole.getSubStreamSize(Anim::kSubD2);
  ASSERT_GT(d2, 4);
  const size_t d2At = static_cast<size_t>(whole.getSubStream(Anim::kSubD2) - out.bytes.data());
  std::vector<uint8_t> cut = out.bytes;
  const int keep = d2 / 2;
  cut.erase(cut.begin() + static_cast<long>(d2At) + keep, cut.begin() + static_cast<long>(d2At) + d2);
  const uint32_t kept = static_cast<uint32_t>(keep);
  std::memcpy(&cut[36], &kept, 4);

  Core::kwReportCapture capture;
  PgAnimationStream stream;
  ASSERT_EQ(stream.load(cut.data(), cut.size()), 0);
  Context c(2);
  ASSERT_EQ(c->SetStream(&stream), 0);
  c->DecodeToTime(2.0f);
  EXPECT_TRUE(c->ranDry());
  const int stopped = c->getFrame();
  EXPECT_GT(stopped, 0);
  EXPECT_LT(stopped, out.lastFrame);
  for (int t = 0; t < 2; ++t) EXPECT_TRUE(sameKey(c->GetCurrentKey(t), out.keys[stopped][t]));
  // Later times, backwards and forwards, stay bounded and keep the key.
  c->DecodeToTime(0.5f);
  c->DecodeToTime(0.9f);
  c->DecodeToTime(0.1f);
  c->DecodeToTime(3.0f);
  EXPECT_EQ(c->getFrame(), stopped);
  for (int t = 0; t < 2; ++t) EXPECT_TRUE(sameKey(c->GetCurrentKey(t), out.keys[stopped][t]));
  EXPECT_EQ(capture.count(Core::kError), 1);
}
