#include <gtest/gtest.h>

#include "core/runtime/platform/system_time.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/platform/timer.h"

namespace {

using Core::kwTimeArithmetic;

// A clock the test moves by hand.
class FakeTicks : public Core::kwTickSource {
 public:
  explicit FakeTicks(uint64_t rate) : _rate(rate) {}
  uint64_t readTicks() override { return _now; }
  uint64_t getTicksPerSecond() override { return _rate; }
  void setSeconds(double s) { _now = static_cast<uint64_t>(s * static_cast<double>(_rate)); }

 private:
  uint64_t _rate;
  uint64_t _now = 0;
};

TEST(TimeArithmetic, SubtractSecondsReadsTheShortWayRoundThePeriod) {
  struct Case {
    float a, b;
    bool allowNegative;
    float expected;
  } cases[] = {
      {1.0f, 16383.0f, false, 2.0f},     // a wrapped past the end
      {16383.0f, 1.0f, true, -2.0f},     // a earlier, the other way round
      {16383.0f, 1.0f, false, 16382.0f}, // a earlier, no negatives: the rest of the period
      {5.0f, 3.0f, false, 2.0f},
      {3.0f, 5.0f, true, -2.0f},
      {3.0f, 5.0f, false, 16382.0f},
      {8194.0f, 1.0f, true, -8191.0f},   // more than half a period apart
      {8192.0f, 0.0f, false, 8192.0f},   // exactly half: still forward
      {2.0000002f, 2.0f, true, 0.0f},    // below the epsilon
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(kwTimeArithmetic::subtractSeconds(c.a, c.b, c.allowNegative), c.expected)
        << c.a << " - " << c.b << " negative " << c.allowNegative;
  }
}

TEST(TimeArithmetic, ResolutionScalesThePeriod) {
  kwTimeArithmetic::setTimerResolution(0.5f);
  EXPECT_FLOAT_EQ(kwTimeArithmetic::getWrapPeriod(), 8192.0f);
  EXPECT_FLOAT_EQ(kwTimeArithmetic::getHalfWrapPeriod(), 4096.0f);
  EXPECT_FLOAT_EQ(kwTimeArithmetic::subtractSeconds(1.0f, 8191.0f), 2.0f);
  kwTimeArithmetic::setTimerResolution(1.0f);
  EXPECT_FLOAT_EQ(kwTimeArithmetic::getWrapPeriod(), 16384.0f);
}

TEST(SystemTime, RateIsHalvedToAtMostOneMillion) {
  struct Case {
    uint64_t rate, reduced;
    uint32_t shift;
  } cases[] = {
      {1000000000ull, 976562, 10},  // nanosecond clock
      {2000001, 1000000, 1},
      {1000000, 1000000, 0},
      {24000000, 750000, 5},
  };
  for (const Case& c : cases) {
    FakeTicks ticks(c.rate);
    Core::kwSystemTime::initialize(&ticks);
    EXPECT_EQ(Core::kwSystemTime::getTickRate(), c.reduced) << c.rate;
    EXPECT_EQ(Core::kwSystemTime::getShift(), c.shift) << c.rate;
  }
  Core::kwSystemTime::initialize();
}

TEST(SystemTime, TicksCountFromInitialisation) {
  FakeTicks ticks(1000000);
  ticks.setSeconds(100.0);
  Core::kwSystemTime::initialize(&ticks);
  EXPECT_EQ(Core::kwSystemTime::getTicks(), 0u);
  ticks.setSeconds(101.5);
  EXPECT_EQ(Core::kwSystemTime::getTicks(), 1500000u);
  Core::kwSystemTime::initialize();
}

TEST(SystemTime, MonotonicClockAdvances) {
  Core::kwSystemTime::initialize();
  const uint64_t first = Core::kwSystemTime::getTicks();
  uint64_t later = first;
  for (int i = 0; i < 1000000 && later == first; ++i) later = Core::kwSystemTime::getTicks();
  EXPECT_GT(later, first);
}

// A rate of 2^20 halves once to 2^19, so readings are exact.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { Core::kwSystemTime::initialize(&_ticks); }
  void TearDown() override { Core::kwSystemTime::initialize(); }
  FakeTicks _ticks{1u << 20};
};

TEST_F(TimerTest, ReadingsWrapEvery16384Seconds) {
  _ticks.setSeconds(1.25);
  EXPECT_FLOAT_EQ(Core::kwTimer::getCurrentTime(), 1.25f);
  _ticks.setSeconds(16383.5);
  EXPECT_FLOAT_EQ(Core::kwTimer::getCurrentTime(), 16383.5f);
  _ticks.setSeconds(16385.0);
  EXPECT_FLOAT_EQ(Core::kwTimer::getCurrentTime(), 1.0f);
}

TEST_F(TimerTest, StopwatchMeasuresAcrossTheWrap) {
  Core::kwTimer timer;
  _ticks.setSeconds(16383.0);
  timer.start();
  _ticks.setSeconds(16384.5);
  EXPECT_FLOAT_EQ(timer.getElapsedTime(), 1.5f);
  EXPECT_TRUE(timer.isActive());
  _ticks.setSeconds(16385.0);
  EXPECT_EQ(timer.stop(), 0);
  EXPECT_FALSE(timer.isActive());
  _ticks.setSeconds(16390.0);
  EXPECT_FLOAT_EQ(timer.getElapsedTime(), 2.0f);  // stopped: keeps the stored time
}

TEST_F(TimerTest, ResetRestartsTheCountAndKeepsTheState) {
  Core::kwTimer timer;
  _ticks.setSeconds(10.0);
  timer.start();
  _ticks.setSeconds(14.0);
  timer.reset();
  EXPECT_TRUE(timer.isActive());
  EXPECT_FLOAT_EQ(timer._elapsedSeconds, 0.0f);
  _ticks.setSeconds(15.0);
  EXPECT_FLOAT_EQ(timer.getElapsedTime(), 1.0f);

  Core::kwTimer idle;
  idle.reset();
  EXPECT_FALSE(idle.isActive());
  EXPECT_FLOAT_EQ(idle._startTime, 15.0f);
}

// A timer that measures work reads the work clock alone: the engine ticks
// (virtual time in the program) may stand still or leap meanwhile.
int32_t gWork = 0;
int32_t work() { return gWork; }

TEST_F(TimerTest, ATimerMeasuringWorkReadsTheWorkClockNotTheTicks) {
  Core::kwSetWorkClock(&work);
  gWork = -262144;  // one second before the work clock's wrap
  Core::kwTimer timer;
  timer.setMeasuresWork(true);
  _ticks.setSeconds(10.0);
  timer.start();
  gWork += 262144 + 65536;  // 1.25 s of work across the wrap
  _ticks.setSeconds(10.0 + 1.0 / 30.0);
  EXPECT_FLOAT_EQ(timer.getElapsedTime(), 1.25f);
  gWork += 1;
  timer.stop();
  EXPECT_FLOAT_EQ(timer._elapsedSeconds, 1.25f + 1.0f / 262144.0f);
  Core::kwSetWorkClock(nullptr);
}

}  // namespace
