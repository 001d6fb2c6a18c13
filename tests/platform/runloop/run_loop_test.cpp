#include "platform/runloop/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/accessory/memory_accessory.h"

namespace {

using PlatformRunLoop::RunLoop;

TEST(RunLoop, PostIsDeferredToTheNextTurnEvenFromAnEvent) {
  RunLoop loop;
  std::vector<std::string> ran;
  loop.post([&] {
    ran.push_back("a");
    loop.post([&] { ran.push_back("c"); });
  });
  loop.post([&] { ran.push_back("b"); });
  EXPECT_TRUE(ran.empty());
  loop.runOnce();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
  loop.runOnce();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(loop.runOnce());  // nothing left to run
}

TEST(RunLoop, VirtualTimeRunsTicksBackToBackAtTheFixedStep) {
  RunLoop loop;
  loop.setVirtualTime(1.0 / 30.0);
  const uint64_t start = loop.nowMicroseconds();
  std::vector<uint64_t> ticks;
  int timerFired = 0;
  loop.addTimer(0.1, [&] { ++timerFired; });
  const int link = loop.addDisplayLink(2, [&] {
    ticks.push_back(loop.nowMicroseconds() - start);
    if (ticks.size() == 5) loop.stop();
  });
  loop.run();
  loop.removeDisplayLink(link);
  ASSERT_EQ(ticks.size(), 5u);
  // 1/30 s is 33,333.3 microseconds: the ticks fall on the microsecond
  // nearest to n / 30 s.
  const uint64_t expected[] = {33333, 66667, 100000, 133333, 166667};
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], expected[i]) << i;
  EXPECT_EQ(timerFired, 1);  // one-shot: fired at 0.1 s, once
  EXPECT_EQ(loop.timerCount(), 0u);
}

// A long session: tick n of a 1/30 s step reads n / 30 s to the
// microsecond, however many ticks went before (no rounding piles up), also
// for a link added at a time that is not a whole number of steps.
TEST(RunLoop, VirtualTimeStaysExactOverTenThousandTicks) {
  for (const double step : {1.0 / 30.0, 1.0 / 60.0, 0.1}) {
    RunLoop loop;
    loop.setVirtualTime(step);
    bool started = false;
    loop.addTimer(0.1234567, [&] { started = true; });
    while (!started) loop.runOnce();
    const uint64_t start = loop.nowMicroseconds();
    uint64_t ticks = 0;
    uint64_t worst = 0;
    uint64_t previous = start;
    bool everyTickMoved = true;
    const int link = loop.addDisplayLink(2, [&] {
      ++ticks;
      const uint64_t now = loop.nowMicroseconds();
      everyTickMoved = everyTickMoved && now > previous;
      previous = now;
      // n / 30 s in microseconds, exact in integers: n * 10^6 / 30 rounded.
      const double exact = static_cast<double>(ticks) * step * 1e6;
      const double error = std::fabs(static_cast<double>(now - start) - exact);
      worst = std::max(worst, static_cast<uint64_t>(std::llround(error * 2.0)));  // in half microseconds
      if (ticks == 10000) loop.stop();
    });
    loop.run();
    loop.removeDisplayLink(link);
    EXPECT_EQ(ticks, 10000u);
    EXPECT_TRUE(everyTickMoved);
    EXPECT_LE(worst, 1u) << step;  // within half a microsecond of n steps
    // 10,000 frames of 1/30 s: 333.333 s, where a step rounded once each
    // frame would have lost 3.3 ms.
    EXPECT_EQ(loop.nowMicroseconds() - start, static_cast<uint64_t>(std::llround(10000.0 * step * 1e6))) << step;
  }
}

TEST(RunLoop, RealTimeDisplayLinkOfIntervalTwoTicksAtThirtyHertz) {
  RunLoop loop;
  int ticks = 0;
  uint64_t last = 0;
  const uint64_t added = loop.nowMicroseconds();
  loop.addDisplayLink(2, [&] {
    last = loop.nowMicroseconds();
    if (++ticks == 4) loop.stop();
  });
  loop.run();
  // The fourth tick comes no sooner than four periods of 1/30 s after the
  // link was added (later when the machine is busy).
  EXPECT_EQ(ticks, 4);
  EXPECT_GE(last - added, 4u * 33333u);
}

TEST(RunLoop, CancelledTimerAndRemovedLinkDoNotFire) {
  RunLoop loop;
  loop.setVirtualTime(0.01);
  int fired = 0;
  const int timer = loop.addTimer(0.05, [&] { ++fired; });
  loop.cancelTimer(timer);
  int ticks = 0;
  int link = 0;
  link = loop.addDisplayLink(1, [&] {
    if (++ticks == 2) loop.removeDisplayLink(link);
  });
  while (loop.runOnce()) {
  }
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(ticks, 2);
}

// The accessory events travel on the same main run loop.
TEST(RunLoop, AccessoryNotificationsArriveOnTheLoopsNextTurn) {
  RunLoop loop;
  PlatformAccessory::AccessoryManager manager(loop);
  manager.registerForLocalNotifications();
  int connected = 0;
  manager.addObserver(PlatformAccessory::AccessoryManager::kDidConnect,
                      [&](const std::shared_ptr<PlatformAccessory::Accessory>&) { ++connected; });
  auto accessory = std::make_shared<PlatformAccessory::MemoryAccessory>("Reader", std::vector<std::string>{"p"});
  manager.plugIn(accessory);
  EXPECT_EQ(connected, 0);
  loop.runOnce();
  EXPECT_EQ(connected, 1);
}

}  // namespace
