#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The encoder of compressed animation streams: the exact inverse of the
// engine's decoder (render/anim/anim_stream.h). Given the wanted pose of
// every track at every frame it quantises, takes second differences as
// velocity deltas, writes each delta in its shortest code, derives the
// per-frame flags and codes their toggles as runs. It simulates the
// decoder's float arithmetic (the scaled velocity added to the previous key,
// renormalisation above a squared length of 1e-4) on the keys it has
// already coded, so its expected keys are what a forward decode yields bit
// for bit.

namespace AnimTools {

// Rotation x, y, z, w then translation x, y, z.
using kwTrackPose = std::array<float, 7>;

struct kwAnimStreamInput {
  int trackCount = 0;
  float rotationScale = 1.0f / 4096.0f;
  float translationScale = 1.0f / 1024.0f;
  float duration = 0.0f;  // seconds
  int rate = 30;          // frames a second
  // poses[frame][track] for frames 0 .. getLastFrame(); missing frames
  // repeat the last given one.
  std::vector<std::vector<kwTrackPose>> poses;
};

// A key as the decoder holds it.
struct kwExpectedKey {
  float rotation[4];
  float translation[3];
  float time;
};

struct kwAnimStreamOutput {
  std::vector<uint8_t> bytes;  // the whole stream, header first
  int lastFrame = 0;           // the frame a decode past the duration stops at
  // keys[frame][track] of a forward decode, frames 0 .. lastFrame.
  std::vector<std::vector<kwExpectedKey>> keys;
  // Flag bytes per frame (frame 1 .. lastFrame; index 0 holds frame 1's).
  std::vector<std::vector<uint8_t>> flags;
  uint32_t toggleCount = 0;
};

// The frame a forward decode past the end stops at: the first F with
// duration - F x (1 / rate) <= 1e-5 (in the decoder's float arithmetic).
int kwAnimLastFrame(float duration, int rate);

// 0 on success; 1 when the input is unusable (no rate, poses missing).
int kwEncodeAnimStream(const kwAnimStreamInput& input, kwAnimStreamOutput& output);

// The sub-streams of a stream being written, in header order (I2 I8 I16
// I32 D2 D4 D8 D16 D32 R2 R8 R16 R32 F), with the value writers. Public so
// that tests can lay down hand-made streams with the same writers.
class kwAnimStreamWriter {
 public:
  enum : int { I2, I8, I16, I32, D2, D4, D8, D16, D32, R2, R8, R16, R32, F, Count };

  void writeInitial(int32_t value);  // a coded signed value on the I streams
  void writeRun(uint32_t value);     // a coded unsigned value on the R streams
  void writeDelta(int32_t value);    // the shortest delta code on the D streams
  void writeFlag(uint8_t flags) { _s[F].push_back(flags); }
  // Raw items, for hand-made streams.
  void code(int stream, uint32_t c);
  void nibble(uint32_t n);
  void u8(int stream, uint8_t v) { _s[stream].push_back(v); }
  void u16(int stream, uint16_t v);
  void u32(int stream, uint32_t v);

  // Header plus data in the decoder's layout.
  std::vector<uint8_t> finish(int trackCount, float qr, float qt, float duration, int rate) const;

 private:
  std::vector<uint8_t> _s[Count];
  uint32_t _codes[Count] = {};  // codes written to each code stream
  uint32_t _nibbles = 0;
};

}  // namespace AnimTools
