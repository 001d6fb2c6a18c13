/*
 * Every stamp and sleep goes through one replaceable clock: an atomic pointer that setClock swaps
 * and getClock resolves, with the system clock standing in while it is null. The stopwatch stores
 * a bare microsecond count, so its start and its reading are comparable only while the same clock
 * stays installed.
 */
#include "online/sdk/nhUtilities/nh_platform_timing.h"

#include <time.h>
#include <unistd.h>

namespace {

class SystemClock : public nhClock {
 public:
  uint64_t getMicroseconds() override {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // One microsecond is added so that no stamp is ever 0 ("not started").
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u + 1;
  }
  uint64_t getCoarseMicroseconds() override {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u + 1;
  }
  void sleepMilliseconds(uint32_t milliseconds) override { usleep(useconds_t(milliseconds) * 1000); }
};

SystemClock g_systemClock;
std::atomic<nhClock*> g_clock{nullptr};

}  // namespace

void nhPlatformTiming::setClock(nhClock* clock) { g_clock.store(clock); }

nhClock* nhPlatformTiming::getClock() {
  nhClock* c = g_clock.load();
  return c ? c : &g_systemClock;
}

uint64_t nhPlatformTiming::getHiResTimeStamp() { return getClock()->getMicroseconds(); }

uint64_t nhPlatformTiming::getCoarseTimeStamp() { return getClock()->getCoarseMicroseconds(); }

float nhPlatformTiming::getElapsedTime(uint64_t start, uint64_t end) {
  // Without this test the unsigned difference would wrap to a huge time.
  if (end < start) return 0.0f;
  // The division runs in double, so the count keeps its precision until the end: 1000000 to
  // 2500000 gives 1.5.
  return float(double(end - start) / 1e6);
}

uint32_t nhPlatformTiming::getLoResTimeStamp() { return uint32_t(getHiResTimeStamp() / 1000u); }

uint32_t nhPlatformTiming::getLoResElapsedTime(uint32_t start, uint32_t end) {
  if (end < start) return 0;
  // Whole seconds, rounded down: 1500 to 3400 gives 1.
  return (end - start) / 1000u;
}

void nhPlatformTiming::sleep(uint32_t milliseconds) { getClock()->sleepMilliseconds(milliseconds); }

void nhStopwatch::start() {
  uint64_t now = nhPlatformTiming::getHiResTimeStamp();
  // An installed clock may report 0, which would read as not started.
  _start = now ? now : 1;
}

float nhStopwatch::getElapsedTimeInSeconds() const {
  if (_start == 0) return 0.0f;
  return nhPlatformTiming::getElapsedTime(_start, nhPlatformTiming::getHiResTimeStamp());
}
