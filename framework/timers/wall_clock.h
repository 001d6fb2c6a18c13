#pragma once

#include <ctime>
#include <functional>

#include "core/runtime/platform/time_of_day.h"

// The wall clock the framework's calendar code reads: the timers that end at
// a clock time, dates, notifications and the day counts. It reads time()
// unless a source is set (tests set a fixed or stepping clock).
namespace WallClock {

time_t now();
// The local calendar time of now().
Core::kwTimeOfDay localNow();
// Null restores time().
void setSource(std::function<time_t()> source);

}  // namespace WallClock
