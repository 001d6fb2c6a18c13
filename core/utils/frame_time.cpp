#include "core/utils/frame_time.h"

#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/platform/timer.h"

namespace Utils {

KW_REGISTER_CLASS(kwFrameTime, KW_FIELDS_kwFrameTime)

void kwFrameTime::update() {
  const float now = Core::kwTimer::getCurrentTime();
  if (!_active) {
    _secondsDelta = 0.0f;
    _lastUpdateTime = now;
    return;
  }
  const float raw = Core::kwTimeArithmetic::subtractSeconds(now, _lastUpdateTime, true);
  _lastUpdateTime = now;
  float delta = raw * _scale;
  if (_maximumStep > 0.0f && delta > _maximumStep) delta = _maximumStep;
  if (delta < _minimumStep) delta = _minimumStep;
  _secondsDelta = delta;

  // Wrap into [0, P). The sum past the period is formed from two halves so
  // that neither term loses the low bits of a value near P.
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  const float half = Core::kwTimeArithmetic::getHalfWrapPeriod();
  float seconds = _seconds + delta;
  if (seconds >= period) seconds = (_seconds - half) + (delta - half);
  if (seconds < 0.0f) seconds += period;
  _seconds = seconds;
}

}  // namespace Utils
