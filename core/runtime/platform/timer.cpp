#include "core/runtime/platform/timer.h"

#include <cstdint>

#include "core/runtime/platform/system_time.h"
#include "core/runtime/platform/time_arithmetic.h"

namespace Core {

float kwTimer::getCurrentTime() {
  const uint64_t shifted = kwSystemTime::getTicks() >> kwSystemTime::getShift();
  const uint64_t steps = (shifted << 18) / kwSystemTime::getTickRate();
  const uint32_t reading = static_cast<uint32_t>(steps);
  return static_cast<float>(reading) * kwTimerStepSeconds;
}

void kwTimer::start() {
  _active = true;
  _startTime = getCurrentTime();
}

int kwTimer::stop() {
  if (_active) _elapsedSeconds = kwTimeArithmetic::subtractSeconds(getCurrentTime(), _startTime, true);
  _active = false;
  return 0;
}

float kwTimer::getElapsedTime() {
  if (_active) _elapsedSeconds = kwTimeArithmetic::subtractSeconds(getCurrentTime(), _startTime, true);
  return _elapsedSeconds;
}

void kwTimer::reset() {
  _elapsedSeconds = 0.0f;
  _startTime = getCurrentTime();
}

}  // namespace Core
