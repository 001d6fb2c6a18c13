/*
 * Checks that flip-book and scroll frames advance, wrap, bounce or hold as their loop mode asks,
 * and that a frame becomes the right four texture corners. The tests fill the settings in data,
 * put a frame and a direction into state, run a birth, an update or a corner computation on the
 * pair, and read the result back. state lasts for a whole test, so flips and turns set early still
 * act on later calls until they are overwritten. Where random draws matter, the same draws are
 * repeated on a copy of the generator to predict the outcome.
 */
#include <cmath>
#include <limits>

#include "effects/vfx/vfx_animated_frame.h"
#include "effects/vfx/vfx_draws.h"
#include "tests/effects/vfx/vfx_fixture.h"

// Flip-books and scrolling textures: the state at birth, the steps of each
// loop mode, and the corner texture coordinates.

namespace {

using Vfx::kwVfxAnimatedFrame;
using Vfx::kwVfxAnimatedFrameInstance;
using Utils::kwRandomState;

class AnimatedFrames : public VfxTest::VfxFixture {
 protected:
  void SetUp() override {
    VfxFixture::SetUp();
    data = make<kwVfxAnimatedFrame>();
    // A fatal failure in SetUp makes googletest skip the test body, so no test works on a null
    // data.
    ASSERT_NE(data, nullptr);
  }
  void TearDown() override {
    // data is released while the base fixture is still up, the reverse of the order in SetUp.
    Core::kwObjectRelease(data);
    VfxFixture::TearDown();
  }
  // A flip-book of rows x columns at a constant rate.
  void flipBook(int rows, int columns, Vfx::AnimatedFrameLoopMode mode, float rate) {
    // The casts keep only the low eight bits, so both counts must lie between 0 and 255.
    data->_rows = static_cast<uint8_t>(rows);
    data->_columns = static_cast<uint8_t>(columns);
    // Bit 9 switches the flip-book on. The whole flag word is replaced, so bits for a random
    // start, mirrors, turns or a scroll have to be added after this call.
    data->_flags = static_cast<uint16_t>(mode | (1u << 9));
    data->_framesPerSecond = Vfx::kwVfxRangedCurve::constant(rate);
  }
  // Runs one update from a given frame and returns the new one. The direction is written every
  // time, so a bounce in an earlier step cannot leak into this one; the direction after the update
  // stays in state for the caller to read.
  float step(float frame, float dt, bool reverse = false) {
    state._frame = frame;
    state.setReverse(reverse);
    kwRandomState r;
    Vfx::updateAnimatedFrame(*data, dt, state, 0.5f, r);
    return state._frame;
  }
  void corners(Math::kwVec2f uv[4]) {
    kwRandomState r;
    Vfx::computeFrameUVs(*data, state, uv, r);
  }

  kwVfxAnimatedFrame* data = nullptr;
  kwVfxAnimatedFrameInstance state;
};

void expectCorner(const Math::kwVec2f& uv, float u, float v) {
  EXPECT_FLOAT_EQ(uv.x, u);
  EXPECT_FLOAT_EQ(uv.y, v);
}

TEST_F(AnimatedFrames, AFrameOfTheGridGivesItsCell) {
  flipBook(4, 4, Vfx::kLoopLoop, 0.0f);
  state._frame = 5.7f;
  Math::kwVec2f uv[4];
  // The whole part of 5.7 picks cell 5: row 5 / 4 = 1, column 5 % 4 = 1. V counts down from 1, so
  // row 1 starts at 1 - 1/4 = 0.75. Slots 0 and 1 share the first U, slots 0 and 2 the first V.
  corners(uv);
  // Row 1, column 1: U from 0.25 to 0.5, V from 0.75 to 0.5.
  expectCorner(uv[0], 0.25f, 0.75f);
  expectCorner(uv[1], 0.25f, 0.5f);
  expectCorner(uv[2], 0.5f, 0.75f);
  expectCorner(uv[3], 0.5f, 0.5f);
  // A quarter turn moves (uA, vA) to slot 1; the state's flips mirror the cell.
  state.setRotation(1);
  corners(uv);
  expectCorner(uv[1], 0.25f, 0.75f);
  expectCorner(uv[0], 0.5f, 0.75f);
  state.setRotation(0);
  state.setUFlip(true);
  state.setVFlip(true);
  corners(uv);
  expectCorner(uv[0], 0.5f, 0.5f);
  expectCorner(uv[3], 0.25f, 0.75f);
  // A frame outside the grid (a damaged state) reads a cell of the grid.
  state = kwVfxAnimatedFrameInstance{};
  // 16 is the first frame past the grid, and 1e30 does not fit an int. NaN fails ordered
  // comparisons, so the range checks below would also catch a NaN corner.
  for (float frame : {-3.0f, 16.0f, 1e30f, std::numeric_limits<float>::quiet_NaN()}) {
    state._frame = frame;
    corners(uv);
    EXPECT_GE(uv[0].x, 0.0f);
    EXPECT_LE(uv[3].x, 1.0f);
    EXPECT_GE(uv[3].y, 0.0f);
  }
}

// With 16 cells and a rate of 1, dt is the number of frames moved. Looping from 15.5 by 40 gives
// 55.5, less three rounds of 16 is 7.5. Bouncing from 15.5 by 25 gives 40.5, mirrored at 16 to
// -8.5 and at 0 to 8.5, so after two turns it runs forwards again.
TEST_F(AnimatedFrames, EachLoopModeSteps) {
  struct Case {
    Vfx::AnimatedFrameLoopMode mode;
    float frame, dt;
    bool reverse;
    float expected;
    bool reverseAfter;
  } cases[] = {
      {Vfx::kLoopLoop, 15.5f, 1.0f, false, 0.5f, false},
      {Vfx::kLoopLoop, 15.5f, 40.0f, false, 7.5f, false},   // wraps as often as needed
      {Vfx::kLoopLoop, 0.5f, 1.0f, true, 15.5f, true},      // backwards past the start
      {Vfx::kLoopLoop, 3.0f, 1.0f, false, 4.0f, false},
      {Vfx::kLoopPingPong, 15.5f, 1.0f, false, 15.5f, true},  // 16 + (16 - 16.5)
      {Vfx::kLoopPingPong, 0.5f, 1.0f, true, 0.5f, false},
      {Vfx::kLoopPingPong, 15.5f, 25.0f, false, 8.5f, false},  // two ends crossed
      {Vfx::kLoopNone, 15.5f, 1.0f, false, 15.0f, false},      // holds the last frame
      {Vfx::kLoopReverse, 0.5f, 1.0f, true, 0.0f, true},       // holds frame 0
      {Vfx::kLoopReverse, 10.0f, 1.0f, true, 9.0f, true},
  };
  for (const Case& k : cases) {
    flipBook(4, 4, k.mode, 1.0f);
    EXPECT_FLOAT_EQ(step(k.frame, k.dt, k.reverse), k.expected) << k.mode << " " << k.frame << " " << k.dt;
    // Read only after step has returned, because step first writes the starting direction and the
    // update may then turn it.
    EXPECT_EQ(state.reverse(), k.reverseAfter) << k.mode << " " << k.frame;
  }
}

TEST_F(AnimatedFrames, StepsThatCannotEndHoldFrameZero) {
  for (Vfx::AnimatedFrameLoopMode mode : {Vfx::kLoopLoop, Vfx::kLoopPingPong, Vfx::kLoopNone, Vfx::kLoopReverse}) {
    // No number of wraps or bounces brings an infinite or NaN frame back into the grid, so the
    // expected result is a plain 0 in every mode.
    for (float rate : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
      flipBook(4, 4, mode, rate);
      EXPECT_EQ(step(5.0f, 1.0f), 0.0f) << mode;
    }
    // A turn exactly at the end and a zero step at N end inside the grid.
    flipBook(4, 4, mode, 1.0f);
    // 15 + 1 lands exactly on 16, which is already outside: valid frames run from 0 up to but not
    // including 16.
    EXPECT_LT(step(15.0f, 1.0f), 16.0f) << mode;
    flipBook(4, 4, mode, 0.0f);
    // The rate of 0 moves nothing, yet a frame that already stands on 16 must still be brought
    // inside.
    EXPECT_LT(step(16.0f, 1.0f), 16.0f) << mode;
    // Huge steps return at once.
    flipBook(4, 4, mode, 1e30f);
    // Taking off 16 at a time would never finish here, since a float of this size does not change
    // when 16 is subtracted.
    const float f = step(5.0f, 1.0f);
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 16.0f);
  }
}

TEST_F(AnimatedFrames, AZeroGridIsOneFrame) {
  flipBook(0, 0, Vfx::kLoopLoop, 1.0f);
  EXPECT_EQ(Vfx::kwVfxFrameCount(*data), 1);
  // 0.5 + 0.75 = 1.25, and one wrap of the single frame leaves 0.25.
  EXPECT_FLOAT_EQ(step(0.5f, 0.75f), 0.25f);
  Math::kwVec2f uv[4];
  state._frame = 0.25f;
  corners(uv);
  expectCorner(uv[0], 0.0f, 1.0f);
  expectCorner(uv[3], 1.0f, 0.0f);
  // The column count is still 0 and counts as one, so the grid has 3 x 1 frames.
  data->_rows = 3;
  EXPECT_EQ(Vfx::kwVfxFrameCount(*data), 3);
}

TEST_F(AnimatedFrames, WithoutFlipBookOrScrollTheTextureIsWholeButStillFlippedAndTurned) {
  // Bits 9 and 11 are both clear. The 4 x 4 grid and frame 5 are set all the same, so a result
  // that used them would show in the corners.
  data->_flags = Vfx::kLoopLoop;
  data->_rows = 4;
  data->_columns = 4;
  state._frame = 5.0f;
  state.setUFlip(true);
  state.setRotation(2);
  Math::kwVec2f uv[4];
  corners(uv);
  // uA 1, du -1; vA 1, dv -1: slots 2, 3, 0, 1 get (1,1), (1,0), (0,0), (0,1),
  // then slots 2 and 3 change places.
  expectCorner(uv[3], 1.0f, 1.0f);
  expectCorner(uv[2], 1.0f, 0.0f);
  expectCorner(uv[0], 0.0f, 0.0f);
  expectCorner(uv[1], 0.0f, 1.0f);
  kwRandomState r;
  const float before = state._frame;
  Vfx::updateAnimatedFrame(*data, 1.0f, state, 0.5f, r);
  EXPECT_EQ(state._frame, before);  // nothing runs
}

TEST_F(AnimatedFrames, BirthDrawsTheStartMirrorsAndTurn) {
  flipBook(4, 4, Vfx::kLoopReverse, 1.0f);
  data->_flags |= 1u << 10;                                 // random start
  data->_flags |= Vfx::kMirrorRandom << 5 | Vfx::kMirrorReverse << 7 | Vfx::kRotationRandom << 2;
  kwRandomState r;
  r._seed = 2024;
  Utils::kwRandomStep(r);
  // Copied after the seeding step, so the prediction starts from the very state that the birth
  // will draw from.
  kwRandomState expected = r;
  // The order of the draws is part of the check: start frame, U mirror, turn. The V mirror is a
  // fixed flip and takes no draw.
  const float d = Vfx::kwVfxFullDraw(expected);
  const bool uFlip = Vfx::kwVfxBit12(Vfx::kwVfxBitDraw(expected));
  const unsigned turn = (Vfx::kwVfxBitDraw(expected) >> 12) & 3u;
  Vfx::initAnimatedFrame(*data, r, state);
  // In the reverse loop the random start counts back from the end: a draw of 0.25 gives 16 - 4 =
  // 12.
  EXPECT_FLOAT_EQ(state._frame, 16.0f - d * 16.0f);
  EXPECT_TRUE(state.reverse());
  EXPECT_EQ(state.uFlip(), uFlip);
  EXPECT_TRUE(state.vFlip());
  EXPECT_EQ(state.rotation(), turn);
  // Equal seeds show that the birth used these draws and no further ones.
  EXPECT_EQ(r._seed, expected._seed);
  // A fixed turn of 90 degrees, no flip-book, no draws.
  data->_flags = Vfx::kLoopLoop | Vfx::kRotation90 << 2;
  kwRandomState untouched = r;
  // The same state is born again, so the frame, U flip and turn of the first birth must be
  // overwritten.
  Vfx::initAnimatedFrame(*data, r, state);
  EXPECT_EQ(state._frame, 0.0f);
  EXPECT_EQ(state.rotation(), 1u);
  EXPECT_FALSE(state.uFlip());
  EXPECT_EQ(r._seed, untouched._seed);
  // A scroll that runs in reverse starts at 1.
  data->_flags = Vfx::kLoopReverse | 1u << 11;
  Vfx::initAnimatedFrame(*data, r, state);
  EXPECT_EQ(state._frame, 1.0f);
  // For a scroll the loop mode alone gives the direction, so the bit stays clear, unlike the
  // flip-book birth above.
  EXPECT_FALSE(state.reverse());
}

TEST_F(AnimatedFrames, ScrollsFollowTheLifeOrTheirTime) {
  // With a scroll time of 0 or less the frame comes from the life t: bouncing, t = 0.75 gives 2 x
  // (1 - 0.75) = 0.5. With a time of 2 and dt = 1 it moves by 0.5 instead: 0.75 becomes 1.25,
  // which holds at 1, wraps to 0.25 or bounces to 0.75.
  struct Case {
    Vfx::AnimatedFrameLoopMode mode;
    float scrollTime, frame, dt, t;
    bool reverse;
    float expected;
    bool reverseAfter;
  } cases[] = {
      {Vfx::kLoopNone, 0.0f, 0.0f, 0.1f, 0.3f, false, 0.3f, false},
      {Vfx::kLoopLoop, 0.0f, 0.0f, 0.1f, 0.3f, false, 0.3f, false},
      {Vfx::kLoopReverse, -1.0f, 0.0f, 0.1f, 0.3f, false, 0.7f, false},
      {Vfx::kLoopPingPong, 0.0f, 0.0f, 0.1f, 0.25f, false, 0.5f, false},
      {Vfx::kLoopPingPong, 0.0f, 0.0f, 0.1f, 0.75f, false, 0.5f, false},
      {Vfx::kLoopNone, 2.0f, 0.75f, 1.0f, 0.0f, false, 1.0f, false},
      {Vfx::kLoopLoop, 2.0f, 0.75f, 1.0f, 0.0f, false, 0.25f, false},
      {Vfx::kLoopReverse, 2.0f, 0.25f, 1.0f, 0.0f, false, 0.0f, false},
      {Vfx::kLoopPingPong, 2.0f, 0.75f, 1.0f, 0.0f, false, 0.75f, true},
      {Vfx::kLoopPingPong, 2.0f, 0.25f, 1.0f, 0.0f, true, 0.25f, false},
  };
  for (const Case& k : cases) {
    data->_flags = static_cast<uint16_t>(k.mode | 1u << 11);
    data->_scrollTime = k.scrollTime;
    state._frame = k.frame;
    state.setReverse(k.reverse);
    kwRandomState r;
    Vfx::updateAnimatedFrame(*data, k.dt, state, k.t, r);
    EXPECT_FLOAT_EQ(state._frame, k.expected) << k.mode << " " << k.scrollTime << " " << k.frame;
    EXPECT_EQ(state.reverse(), k.reverseAfter) << k.mode;
  }
  // The offsets count cells and follow the flips.
  data->_flags = static_cast<uint16_t>(Vfx::kLoopLoop | 1u << 9 | 1u << 11);
  data->_rows = 2;
  data->_columns = 2;
  // On a 2 x 2 grid a cell is 0.5 wide, so an offset of 0.5 cells is 0.25 in U and one of 1 cell
  // is 0.5 in V.
  data->_uScrollOffset = Vfx::kwVfxRangedCurve::constant(0.5f);
  data->_vScrollOffset = Vfx::kwVfxRangedCurve::constant(1.0f);
  state = kwVfxAnimatedFrameInstance{};
  state.setUFlip(true);
  Math::kwVec2f uv[4];
  corners(uv);
  // Cell 0: uA 0.5 after the flip (du -0.5), moved by -0.25; vA 1 moved by -0.5.
  expectCorner(uv[0], 0.25f, 0.5f);
  expectCorner(uv[3], -0.25f, 0.0f);
}

TEST_F(AnimatedFrames, ARandomSignMayRunTheFlipBookBackwards) {
  flipBook(4, 4, Vfx::kLoopLoop, 2.0f);
  data->_framesPerSecond._randomSign = true;
  int backwards = 0;
  for (uint32_t seed = 1; seed < 64; ++seed) {
    state._frame = 8.0f;
    kwRandomState r;
    r._seed = seed * 7919u;
    Utils::kwRandomStep(r);
    kwRandomState copy = r;
    const bool negate = Vfx::kwVfxBit12(Vfx::kwVfxBitDraw(copy));
    Vfx::updateAnimatedFrame(*data, 0.5f, state, 0.5f, r);
    // A rate of 2 over 0.5 is one frame, added to or taken from 8 by the predicted sign.
    EXPECT_FLOAT_EQ(state._frame, negate ? 7.0f : 9.0f);
    backwards += negate ? 1 : 0;
  }
  // Both signs must turn up among the 63 seeds, or the loop would have tested one direction only.
  EXPECT_GT(backwards, 0);
  EXPECT_LT(backwards, 63);
}

}  // namespace
