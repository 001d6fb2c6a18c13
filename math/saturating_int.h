#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Float to 32-bit integer conversion that truncates toward zero and
// saturates: NaN gives 0, values beyond the range give its nearest end.
// Game rules built on truncated times and frame numbers (millisecond
// clocks, frame counters, seeds taken from a time) rely on these results
// on every host; a plain cast is undefined for out-of-range values.

namespace Math {

inline int32_t kwSaturatingInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

inline int32_t kwSaturatingInt32(float value) { return kwSaturatingInt32(static_cast<double>(value)); }

}  // namespace Math
