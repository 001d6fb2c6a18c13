#pragma once

#include <chrono>

namespace Sg {

// Seconds of the steady clock: a walk's time when the user sets none, and
// the start and end of an instance's apply.
inline double kwTraversalClockSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace Sg
