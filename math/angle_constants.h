#pragma once

namespace Math {

// The factors between degrees and radians, as single-precision constants.
inline constexpr float kwRadiansPerDegree = 0.017453292f;
inline constexpr float kwDegreesPerRadian = 57.29578f;

}  // namespace Math
