#include <gtest/gtest.h>

#include "core/runtime/platform/system_time.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/utils/frame_time.h"

namespace {

// 2^18 ticks per second: the timer reads the ticks exactly (shift 0).
class FakeTicks : public Core::kwTickSource {
 public:
  uint64_t readTicks() override { return _now; }
  uint64_t getTicksPerSecond() override { return 1u << 18; }
  void setSeconds(double s) { _now = static_cast<uint64_t>(s * 262144.0); }

 private:
  uint64_t _now = 0;
};

class FrameTime : public ::testing::Test {
 protected:
  void SetUp() override { Core::kwSystemTime::initialize(&ticks); }
  // Moves the clock to s seconds since start-up and updates.
  float stepTo(double s) {
    ticks.setSeconds(s);
    clock.update();
    return clock._secondsDelta;
  }
  FakeTicks ticks;
  Utils::kwFrameTime clock;
};

TEST_F(FrameTime, StepsAreScaledThenCappedThenRaisedToTheMinimum) {
  struct Case {
    float scale, minimumStep, maximumStep;
    double from, to;
    float expected;
  } cases[] = {
      {1.0f, 0.0f, 0.2f, 0.0, 1.0, 0.2f},    // a 1 s stall under the framework's cap
      {1.0f, 0.0f, -1.0f, 0.0, 1.0, 1.0f},   // the default: no cap
      {1.0f, 0.0f, 0.0f, 0.0, 1.0, 1.0f},    // 0 is no cap either
      {0.5f, 0.0f, -1.0f, 2.0, 3.0, 0.5f},   // scale halves the step
      {0.5f, 0.0f, 0.2f, 2.0, 3.0, 0.2f},    // the cap applies to the scaled step
      {1.0f, 0.0f, -1.0f, 10.0, 9.0, 0.0f},  // a clock running backwards stops at 0
      {1.0f, 0.01f, -1.0f, 10.0, 9.0, 0.01f},
      {1.0f, -5.0f, -1.0f, 10.0, 9.0, -1.0f},  // a negative minimum lets it through
  };
  for (const Case& c : cases) {
    clock._seconds = 100.0f;
    clock._scale = c.scale;
    clock._minimumStep = c.minimumStep;
    clock._maximumStep = c.maximumStep;
    ticks.setSeconds(c.from);
    clock._lastUpdateTime = static_cast<float>(c.from);
    EXPECT_NEAR(stepTo(c.to), c.expected, 1e-5f) << c.from << " -> " << c.to << " scale " << c.scale;
    EXPECT_NEAR(clock._seconds, 100.0f + c.expected, 1e-4f);
    EXPECT_FLOAT_EQ(clock._lastUpdateTime, static_cast<float>(c.to));
  }
}

TEST_F(FrameTime, FirstUpdateMeasuresFromTimerZero) {
  EXPECT_TRUE(clock._active);
  EXPECT_FLOAT_EQ(stepTo(0.25), 0.25f);
  EXPECT_FLOAT_EQ(clock._seconds, 0.25f);
}

TEST_F(FrameTime, InactiveStepsAreZeroAndReactivationDoesNotJump) {
  stepTo(1.0);
  clock._active = false;
  EXPECT_EQ(stepTo(5.0), 0.0f);
  EXPECT_EQ(stepTo(9.0), 0.0f);
  EXPECT_FLOAT_EQ(clock._lastUpdateTime, 9.0f);
  EXPECT_FLOAT_EQ(clock._seconds, 1.0f);
  clock._active = true;
  EXPECT_NEAR(stepTo(9.5), 0.5f, 1e-6f);
  EXPECT_NEAR(clock._seconds, 1.5f, 1e-6f);
}

TEST_F(FrameTime, StepsAndSecondsWrapWithTheTimerPeriod) {
  // The timer reading wraps from just under 16384 s to 0: the step is the
  // short way round.
  stepTo(16383.9);
  EXPECT_NEAR(stepTo(16384.1), 0.2f, 1e-3f);
  EXPECT_NEAR(clock._lastUpdateTime, 0.1f, 1e-3f);

  // The accumulated seconds wrap into [0, 16384).
  clock._seconds = 16383.9f;
  EXPECT_NEAR(stepTo(16384.3), 0.2f, 1e-3f);
  EXPECT_NEAR(clock._seconds, 0.1f, 2e-3f);

  // Below 0 (a negative minimum step lets a backwards clock through): P is added.
  clock._minimumStep = -10.0f;
  clock._seconds = 0.1f;
  EXPECT_NEAR(stepTo(16384.1), -0.2f, 1e-3f);
  EXPECT_NEAR(clock._seconds, 16383.9f, 2e-3f);
  EXPECT_LT(clock._seconds, Core::kwTimeArithmetic::getWrapPeriod());
}

}  // namespace
