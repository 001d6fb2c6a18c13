#pragma once

#include <cstdint>

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// Raw system ticks since start-up.
//
// The tick source is a small interface so that tests can drive the clocks by
// hand; the default source reads CLOCK_MONOTONIC in nanoseconds (rate 1e9).
// At initialisation the rate is halved until it is at most 1,000,000 ticks per
// second, and the number of halvings is kept as the shift: 1e9 becomes 976562
// with shift 10. Readings are taken as (ticks >> shift) against that rate.
//
// The values are written once during start-up (or by a test before it reads
// any clock) and only read afterwards.

namespace Core {

class kwTickSource {
 public:
  virtual ~kwTickSource() = default;
  // Monotonic ticks; any origin.
  virtual uint64_t readTicks() = 0;
  // Ticks per second; not 0.
  virtual uint64_t getTicksPerSecond() = 0;
};

// The monotonic clock of the host.
kwTickSource* kwGetMonotonicTickSource();

// The clock that measures work (the statistics' timers, timers set to
// measure work): the host's monotonic clock in 2^-18 s units since its first
// reading, wrapping at 32 bits. It never reads the engine ticks below, which
// the program runs in virtual time (each frame lasting the fixed step), so
// measurements stay real while the game's own time stays virtual. Tests
// replace it; null puts the monotonic clock back.
using kwWorkClock = int32_t (*)();
int32_t kwReadWorkClock();
void kwSetWorkClock(kwWorkClock clock);

constexpr uint64_t kwSystemTimeMaximumRate = 1000000;

// A reflected class without fields; its members are process-wide.
// Registration (which runs initialize when the class finishes registering)
// joins it with the meta registry.
class kwSystemTime : public kwObject {
  KW_CLASS(kwSystemTime, kwObject, KW_NO_FIELDS)
 public:
  // Takes the tick base and the reduced rate from the source (null: the
  // monotonic clock). The source must outlive every clock reading.
  static void initialize(kwTickSource* source = nullptr);

  // Ticks since initialize, not shifted. Initialises from the monotonic clock
  // on first use when start-up has not done so.
  static uint64_t getTicks();

  static uint64_t getTickRate();  // after reduction, at most 1,000,000
  static uint32_t getShift();     // halvings that reduced the rate
};

}  // namespace Core
