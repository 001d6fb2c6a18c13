#include "platform/runloop/run_loop.h"

#include <gtest/gtest.h>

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
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], (i + 1) * 33333u) << i;
  EXPECT_EQ(timerFired, 1);  // one-shot: fired at 0.1 s, once
  EXPECT_EQ(loop.timerCount(), 0u);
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
