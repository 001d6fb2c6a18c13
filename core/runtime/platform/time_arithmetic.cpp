#include "core/runtime/platform/time_arithmetic.h"

#include <cmath>

namespace Core {

namespace {
float gWrapPeriod = kwTimerWrapSeconds;
float gHalfWrapPeriod = kwTimerWrapSeconds * 0.5f;
}  // namespace

float kwTimeArithmetic::subtractSeconds(float a, float b, bool allowNegative) {
  const float d = a - b;
  if (std::fabs(d) < kwTimerEqualEpsilon) return 0.0f;
  if (a > b && d <= gHalfWrapPeriod) return d;
  // a has wrapped past the end of the period and b has not.
  if (b > a && b - a >= gHalfWrapPeriod) return (gWrapPeriod - b) + a;
  // a is earlier than b.
  const float t = (b >= a) ? b - a : (gWrapPeriod - a) + b;
  return allowNegative ? -t : gWrapPeriod - t;
}

float kwTimeArithmetic::getWrapPeriod() { return gWrapPeriod; }
float kwTimeArithmetic::getHalfWrapPeriod() { return gHalfWrapPeriod; }

void kwTimeArithmetic::setTimerResolution(float resolution) {
  gWrapPeriod = resolution * kwTimerWrapSeconds;
  gHalfWrapPeriod = gWrapPeriod * 0.5f;
}

}  // namespace Core
