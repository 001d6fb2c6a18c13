/*
 * Measures elapsed time as the current clock reading minus the one kept by start or reset; stop
 * and getElapsedTime refresh the stored result only while running, so a stopped timer keeps its
 * last value.
 */
#include "core/runtime/platform/timer.h"

#include <cstdint>

#include "core/runtime/platform/system_time.h"
#include "core/runtime/platform/time_arithmetic.h"

namespace Core {

float kwTimer::getCurrentTime() {
  const uint64_t shifted = kwSystemTime::getTicks() >> kwSystemTime::getShift();
  // Multiplying before dividing keeps the fraction: at rate 1000, 1500 shifted ticks give 393216
  // steps, which is 1.5 s.
  const uint64_t steps = (shifted << 18) / kwSystemTime::getTickRate();
  const uint32_t reading = static_cast<uint32_t>(steps);
  return static_cast<float>(reading) * kwTimerStepSeconds;
}

float kwTimer::elapsedSinceStart() const {
  if (_measuresWork) {
    // Unsigned difference: correct across the clock's wrap.
    const uint32_t steps = static_cast<uint32_t>(kwReadWorkClock()) - static_cast<uint32_t>(_workStart);
    return static_cast<float>(steps) * kwTimerStepSeconds;
  }
  return kwTimeArithmetic::subtractSeconds(getCurrentTime(), _startTime, true);
}

void kwTimer::start() {
  _active = true;
  // Both clocks are read, since elapsedSinceStart picks one only when asked.
  _startTime = getCurrentTime();
  _workStart = kwReadWorkClock();
}

int kwTimer::stop() {
  if (_active) _elapsedSeconds = elapsedSinceStart();
  _active = false;
  return 0;
}

float kwTimer::getElapsedTime() {
  if (_active) _elapsedSeconds = elapsedSinceStart();
  return _elapsedSeconds;
}

void kwTimer::reset() {
  _elapsedSeconds = 0.0f;
  _startTime = getCurrentTime();
  _workStart = kwReadWorkClock();
}

}  // namespace Core
