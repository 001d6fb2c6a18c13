#pragma once

#include <cmath>
#include <cstdlib>

// The headless driver's settings, made before EGL loads the driver (a value
// the caller set is kept): surfaceless EGL, no on-disk shader cache.
inline const bool kGlesEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();

// A colour channel as the 8-bit value the target holds.
inline int unorm8(float v) { return static_cast<int>(std::lround(v * 255.0f)); }
