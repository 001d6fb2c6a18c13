#pragma once

namespace Math {

// The x with Phi(x) = p for the standard normal distribution, by the
// rational approximation of Abramowitz and Stegun 26.2.23 (absolute error
// below 4.5e-4), in single precision. p is expected in (0, 1); p at or
// outside the ends gives -infinity below 0.5 and +infinity above, and a NaN
// p gives NaN.
float kwNormalQuantilef(float p);

}  // namespace Math
