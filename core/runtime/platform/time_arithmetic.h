#pragma once

// Wrap-aware arithmetic on timer readings.
//
// A timer reading is a 32-bit count of 2^-18 s steps converted to float
// seconds, so readings wrap every 16384 s. The wrap period used for
// differences is resolution x 16384 s (resolution 1.0 by default; the
// framework sets it from its settings). Two readings are compared the short
// way round the period: readings taken more than half a period apart read as
// the other direction.

namespace Core {

constexpr float kwTimerWrapSeconds = 16384.0f;
constexpr float kwTimerStepSeconds = 1.0f / 262144.0f;  // 2^-18
constexpr float kwTimerEqualEpsilon = 5e-7f;            // differences below read 0

class kwTimeArithmetic {
 public:
  // Seconds from b to a. Without allowNegative an a earlier than b reads as
  // the rest of the period (period - distance).
  static float subtractSeconds(float a, float b, bool allowNegative = false);

  static float getWrapPeriod();
  static float getHalfWrapPeriod();
  // Set during start-up, before timers run.
  static void setTimerResolution(float resolution);
};

}  // namespace Core
