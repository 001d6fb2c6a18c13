#pragma once

#include <atomic>
#include <cstdint>

// The SDK's clock. Stopwatches and time-outs read a monotonic microsecond
// count through it, so that tests can replace it with a clock they step.
class nhClock {
 public:
  virtual ~nhClock() = default;
  // Microseconds of a monotonic clock; never 0 for the system clock.
  virtual uint64_t getMicroseconds() = 0;
  // The same clock as last updated by the system's tick: it may lag
  // getMicroseconds by a few milliseconds and costs a fraction of it. For
  // timers of a second and more read on every pump.
  virtual uint64_t getCoarseMicroseconds() { return getMicroseconds(); }
  virtual void sleepMilliseconds(uint32_t milliseconds) = 0;
};

// A clock that only moves when told to; sleeping advances it.
class nhManualClock : public nhClock {
 public:
  explicit nhManualClock(uint64_t startMicroseconds = 1000000) : _now(startMicroseconds) {}
  uint64_t getMicroseconds() override { return _now.load(); }
  void sleepMilliseconds(uint32_t milliseconds) override { advanceMicroseconds(uint64_t(milliseconds) * 1000); }
  void advanceMicroseconds(uint64_t microseconds) { _now.fetch_add(microseconds); }
  void advanceSeconds(double seconds) { advanceMicroseconds(uint64_t(seconds * 1e6)); }

 private:
  std::atomic<uint64_t> _now;
};

class nhPlatformTiming {
 public:
  // Installs the clock the SDK reads (null brings back the system clock,
  // CLOCK_MONOTONIC). The clock must outlive its use.
  static void setClock(nhClock* clock);
  static nhClock* getClock();

  // Microseconds of the SDK clock.
  static uint64_t getHiResTimeStamp();
  // Microseconds of the SDK clock's coarse reading (nhClock::getCoarseMicroseconds).
  static uint64_t getCoarseTimeStamp();
  // Seconds between two microsecond stamps; 0 when end lies before start.
  static float getElapsedTime(uint64_t start, uint64_t end);
  // Milliseconds of the SDK clock, truncated to 32 bits.
  static uint32_t getLoResTimeStamp();
  // Whole seconds between two millisecond stamps; 0 when end lies before start.
  static uint32_t getLoResElapsedTime(uint32_t start, uint32_t end);
  static void sleep(uint32_t milliseconds);
};

// Seconds since start; a start stamp of 0 means not started.
class nhStopwatch {
 public:
  nhStopwatch() { reset(); }
  void reset() { _start = 0; }
  void start();
  float getElapsedTimeInSeconds() const;
  bool isStarted() const { return _start != 0; }

 private:
  uint64_t _start;  // microseconds of the SDK clock; 0 = not started
};
