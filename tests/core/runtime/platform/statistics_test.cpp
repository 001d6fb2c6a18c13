/*
 * Checks the statistic counters against a clock the tests move: first the conversion of stored
 * integers to seconds, then a context that gathers counts and timings over three frames. The
 * second test gets its handles once, feeds them through add and a scoped timer, closes each round
 * with endFrame and reads the summary at the end. The clock is installed before the context is
 * obtained and removed after its release.
 */
#include <gtest/gtest.h>

#include "core/runtime/platform/statistics.h"
#include "core/runtime/platform/statistics.h"
#include "tests/support/tracking_test_pool.h"

using namespace Core;

namespace {

// A statistics fixture with a clock the test moves.
int32_t gNow = 0;
int32_t fakeClock() { return gNow; }

TEST(Statistics, SecondsOfCountsAndTimes) {
  kwStatistic count;
  // 262144 units make one second, but with _isTime unset the value is a plain count and the
  // seconds read 0.
  count._current = 262144;
  EXPECT_EQ(count.getCurrentSeconds(), 0.0f);
  kwStatistic time;
  time._isTime = 1;
  time._current = 262144;
  time._mean = 131072;
  EXPECT_EQ(time.getCurrentSeconds(), 1.0f);
  EXPECT_EQ(time.getMeanSeconds(), 0.5f);
  EXPECT_EQ(kwStatistic{}._min, 2147483647);
}

TEST(Statistics, NamedEventsAreCountedAndTimedPerThreadAndFrame) {
  TrackingTestPool pool;
  kwStatisticContext::setClock(&fakeClock);
  kwStatisticContext* context = kwStatisticContext::getInstance();
  ASSERT_NE(context, nullptr);
  const int draws = context->getHandle("draws", false);
  const int render = context->getHandle("render", true);
  EXPECT_NE(draws, 0);
  EXPECT_EQ(context->getHandle("draws", false), draws);
  EXPECT_NE(context->getHandle("draws", false, "Worker"), draws);
  EXPECT_EQ(context->getHandle("", false), 0);

  const int frames[][2] = {{3, 1000}, {5, 3000}, {1, 2000}};  // draws, render time
  for (const auto& f : frames) {
    for (int i = 0; i < f[0]; ++i) context->add(draws, 1);
    // Each start lies 256 units below the signed limit, so even the shortest run, 1000, ends on a
    // negative reading.
    gNow = 0x7FFFFF00;  // the clock wraps while the timer runs
    {
      kwScopedStatisticTimer timer(render);
      gNow = static_cast<int32_t>(static_cast<uint32_t>(gNow) + static_cast<uint32_t>(f[1]));
    }
    context->endFrame();
  }
  kwStatistic s;
  ASSERT_EQ(context->read(draws, s), 0);
  EXPECT_STREQ(s._name.c_str(), "draws");
  EXPECT_EQ(s._last, 1);
  EXPECT_EQ(s._min, 1);
  EXPECT_EQ(s._max, 5);
  EXPECT_EQ(s._total, 9);
  EXPECT_EQ(s._frames, 3);
  // (3 + 5 + 1) / 3 frames; _current is 0 again because endFrame closed the last frame.
  EXPECT_EQ(s._mean, 3);
  EXPECT_EQ(s._current, 0);
  ASSERT_EQ(context->read(render, s), 0);
  EXPECT_EQ(s._min, 1000);
  EXPECT_EQ(s._max, 3000);
  EXPECT_EQ(s._mean, 2000);
  EXPECT_FLOAT_EQ(s.getMeanSeconds(), 2000.0f / 262144.0f);
  EXPECT_EQ(context->read(99, s), 1);
  context->add(99, 1);  // unknown handles are ignored
  kwObjectRelease(context);
  kwStatisticContext::setClock(nullptr);
}

}  // namespace
