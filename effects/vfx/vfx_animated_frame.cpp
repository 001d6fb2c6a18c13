/*
 * Keeps the texture position of an effect instance and turns it into four corner coordinates. The
 * one number _frame has two meanings: a frame position from 0 to N when the flip-book is enabled,
 * and a position from 0 to 1 when only scrolling is. Birth sets the position, the flips and the
 * rotation; each update moves the position and may toggle the reverse bit; the corner functions
 * read that state without changing it. All the functions that draw take their numbers from the
 * caller's generator, so adding or reordering a draw changes what later draws return.
 */
#include "effects/vfx/vfx_animated_frame.h"

#include <cmath>

#include "effects/vfx/vfx_draws.h"

namespace Vfx {

namespace {

// A mirror setting's flip at birth: a bit draw for kMirrorRandom.
bool flipFor(unsigned mirror, Utils::kwRandomState& random) {
  // A fixed mirror setting takes no draw and leaves the generator untouched.
  if (mirror == kMirrorReverse) return true;
  if (mirror == kMirrorRandom) return kwVfxBit12(kwVfxBitDraw(random));
  return false;
}

// The flip-book position after a step, and whether _reverse toggles.
float loopWrap(float x, float n) {
  // fmod keeps the sign of x, so a negative remainder is moved up by n: with n = 8, a position of
  // -1 becomes 7.
  float y = std::fmod(x, n);
  if (y < 0.0f) y += n;
  return y < n ? y : 0.0f;  // a tiny negative position rounds up to n: the start
}

float pingPongWrap(float x, float n, bool& toggled) {
  const float period = 2.0f * n;
  float y = std::fmod(x, period);
  if (y < 0.0f) y += period;
  if (y >= period) y = 0.0f;
  toggled = y >= n;  // an odd number of ends crossed
  float result = toggled ? period - y : y;
  // y equal to n reflects onto n itself, which is outside the range; the next float below it still
  // truncates to the last frame.
  if (result >= n) result = std::nextafter(n, 0.0f);  // turning exactly at the end
  return result;
}

}  // namespace

int kwVfxFrameCount(const kwVfxAnimatedFrame& data) {
  const int rows = data._rows != 0 ? data._rows : 1;
  const int columns = data._columns != 0 ? data._columns : 1;
  return rows * columns;
}

void initAnimatedFrame(const kwVfxAnimatedFrame& data, Utils::kwRandomState& random, kwVfxAnimatedFrameInstance& state) {
  const float n = static_cast<float>(kwVfxFrameCount(data));
  if (data.enabled()) {
    state._frame = data.randomStart() ? kwVfxFullDraw(random) * n : 0.0f;
    if (data.loopMode() == kLoopReverse) {
      state.setReverse(true);
      // Without a random start this is N, one past the last frame; computeFrameUVs clamps it, so a
      // book of 8 frames shows frame 7 at birth.
      state._frame = n - state._frame;
    } else {
      state.setReverse(false);
    }
  } else if (data.uvScrollEnabled()) {
    state._frame = data.loopMode() == kLoopReverse ? 1.0f : 0.0f;
    state.setReverse(false);
  } else {
    state._frame = 0.0f;
    state.setReverse(false);
  }
  state.setUFlip(flipFor(data.uMirror(), random));
  state.setVFlip(flipFor(data.vMirror(), random));
  if (data.uvRotation() == kRotationRandom) {
    // Two bits of one draw pick among the four quarter turns.
    state.setRotation((kwVfxBitDraw(random) >> 12) & 3u);
  } else {
    state.setRotation(data.uvRotation() & 3u);
  }
}

void updateAnimatedFrame(const kwVfxAnimatedFrame& data, float dt, kwVfxAnimatedFrameInstance& state, float t,
                         Utils::kwRandomState& random) {
  if (data.enabled()) {
    const float sign = state.reverse() ? -1.0f : 1.0f;
    const bool negate = kwVfxBit12(kwVfxBitDraw(random));
    const float rate = data._framesPerSecond.evaluate(t, random, negate);
    const float step = sign * rate * dt;
    const float n = static_cast<float>(kwVfxFrameCount(data));
    const float x = state._frame + step;
    // Tested before the wrap because fmod of an infinity is NaN, which would stay in _frame for
    // every later update.
    if (!std::isfinite(x)) {
      state._frame = 0.0f;
      return;
    }
    switch (data.loopMode()) {
      case kLoopLoop:
        state._frame = x >= 0.0f && x < n ? x : loopWrap(x, n);
        break;
      case kLoopPingPong: {
        bool toggled = false;
        state._frame = x >= 0.0f && x < n ? x : pingPongWrap(x, n, toggled);
        if (toggled) state.setReverse(!state.reverse());
        break;
      }
      default:  // kLoopNone, kLoopReverse: hold the last frame or the first
        // The sign of the step tells which end was passed: with 8 frames, 8.3 reached forwards
        // holds 7, and -0.2 reached backwards holds 0.
        state._frame = x >= 0.0f && x < n ? x : (step > 0.0f ? n - 1.0f : 0.0f);
        break;
    }
    return;
  }
  if (!data.uvScrollEnabled()) return;
  const AnimatedFrameLoopMode mode = data.loopMode();
  // A zero, negative or NaN scroll time is handled here, so the division further down has a
  // positive divisor.
  if (!(data._scrollTime > 0.0f)) {
    // The scroll follows the life.
    if (mode == kLoopReverse) {
      state._frame = 1.0f - t;
    } else if (mode == kLoopPingPong) {
      // Up and back within one life: t = 0.25 and t = 0.75 both give 0.5, with the peak of 1 at t
      // = 0.5.
      state._frame = t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
    } else {
      state._frame = t;
    }
    return;
  }
  float inc = dt / data._scrollTime;
  const float f = state._frame;
  switch (mode) {
    case kLoopNone:
      state._frame = std::fmin(1.0f, f + inc);
      break;
    case kLoopLoop:
      state._frame = std::fmod(f + inc, 1.0f);
      break;
    case kLoopReverse:
      state._frame = std::fmax(0.0f, f - inc);
      break;
    case kLoopPingPong: {
      // Going backwards by inc equals going forwards by 2 - inc on a round trip of length 2. From
      // 0.8 with inc 0.1, 0.8 + 1.9 wraps to 0.7 and the direction holds; from 0.05 it reaches
      // 1.95, reflects to 0.05 and toggles.
      if (state.reverse()) inc = 2.0f - std::fmod(inc, 2.0f);
      float x = std::fmod(f + inc, 2.0f);
      if (x >= 1.0f) {
        x = 2.0f - x;
        state.setReverse(!state.reverse());
      }
      state._frame = x;
      break;
    }
  }
}

void computeFrameUVs(const kwVfxAnimatedFrame& data, const kwVfxAnimatedFrameInstance& state, Math::kwVec2f uv[4],
                     Utils::kwRandomState& random) {
  float uA = 0.0f;
  float vA = 1.0f;
  float du = 1.0f;
  float dv = -1.0f;
  if (data.enabled()) {
    const int columns = data._columns != 0 ? data._columns : 1;
    const int rows = data._rows != 0 ? data._rows : 1;
    const int n = rows * columns;
    // The frame truncated, kept inside the grid.
    int k = 0;
    // Negative and NaN positions fail the first test and stay at frame 0. With 4 columns and 2
    // rows, 5.7 gives k = 5, row 1, column 1, so uA = 0.25 and vA = 0.5; rows run down from v = 1.
    if (state._frame >= 1.0f) k = state._frame < static_cast<float>(n) ? static_cast<int>(state._frame) : n - 1;
    du = 1.0f / static_cast<float>(columns);
    dv = -1.0f / static_cast<float>(rows);
    const int row = k / columns;
    const int column = k - row * columns;
    uA = static_cast<float>(column) * du;
    vA = 1.0f + static_cast<float>(row) * dv;
  }
  if (state.uFlip()) {
    // Starting at the far edge with a negated extent reads the same cell backwards.
    uA += du;
    du = -du;
  }
  if (state.vFlip()) {
    vA += dv;
    dv = -dv;
  }
  if (data.uvScrollEnabled()) {
    const bool negateU = kwVfxBit12(kwVfxBitDraw(random));
    const float u = data._uScrollOffset.evaluate(state._frame, random, negateU);
    const bool negateV = kwVfxBit12(kwVfxBitDraw(random));
    const float v = data._vScrollOffset.evaluate(state._frame, random, negateV);
    // Offsets count in cells, not whole textures, and since du and dv carry the flip, a mirrored
    // axis scrolls the other way.
    uA += du * u;
    vA += dv * v;
  }
  const float uB = uA + du;
  const float vB = vA + dv;
  const unsigned r = state.rotation();
  // The corners are laid out around the rectangle's rim so that rotation is a shift of the index.
  // The swap of 2 and 3 into strip order has to follow it, since shifting in strip order would
  // cross the quad.
  uv[(r + 0) % 4] = Math::kwVec2f(uA, vA);
  uv[(r + 1) % 4] = Math::kwVec2f(uA, vB);
  uv[(r + 2) % 4] = Math::kwVec2f(uB, vB);
  uv[(r + 3) % 4] = Math::kwVec2f(uB, vA);
  const Math::kwVec2f swap = uv[2];
  uv[2] = uv[3];
  uv[3] = swap;
}

void computeFrameCorners(const kwVfxAnimatedFrame* frames, const kwVfxAnimatedFrameInstance& state,
                         Utils::kwRandomState& random, float out[4][2]) {
  static constexpr float kCorners[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
  if (frames == nullptr) {
    for (int i = 0; i < 4; ++i) {
      out[i][0] = kCorners[i][0];
      out[i][1] = kCorners[i][1];
    }
    return;
  }
  Math::kwVec2f uv[4];
  computeFrameUVs(*frames, state, uv, random);
  for (int i = 0; i < 4; ++i) {
    out[i][0] = uv[i].x;
    out[i][1] = uv[i].y;
  }
}

}  // namespace Vfx
