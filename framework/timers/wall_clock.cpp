/*
 * Reads time through a replaceable function kept in one static cell; while that is empty, now()
 * uses time(), and localNow() follows either.
 */
#include "framework/timers/wall_clock.h"

#include <utility>

namespace WallClock {

namespace {
std::function<time_t()>& source() {
  static std::function<time_t()> cell;
  return cell;
}
}  // namespace

time_t now() { return source() ? source()() : time(nullptr); }

Core::kwTimeOfDay localNow() {
  Core::kwTimeOfDay today;
  today.setFromTime(now());
  return today;
}

void setSource(std::function<time_t()> clock) { source() = std::move(clock); }

}  // namespace WallClock
