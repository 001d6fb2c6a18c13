#pragma once

#include <cstring>

#include "math/matrix44.h"
#include "math/vec4.h"

// Four-lane float arithmetic for the hot loops (products and array
// transforms), written with the compiler's generic vector type so that it
// maps to the target's 4-wide registers and falls back to scalar code
// elsewhere. Lane arithmetic is plain IEEE multiply and add in the order
// written (no contraction), so results equal the scalar formulas bit for bit.

namespace Math {

typedef float kwFloat4 __attribute__((vector_size(16)));

inline kwFloat4 kwLoadRow(const kwMatrix44f& m, int r) {
  kwFloat4 v;
  std::memcpy(&v, m.m[r], sizeof v);
  return v;
}

inline void kwStoreRow(kwMatrix44f& m, int r, kwFloat4 v) { std::memcpy(m.m[r], &v, sizeof v); }

inline kwFloat4 kwLoad4(const kwVec4f& p) {
  kwFloat4 v;
  std::memcpy(&v, &p, sizeof v);
  return v;
}

inline void kwStore4(kwVec4f& p, kwFloat4 v) { std::memcpy(&p, &v, sizeof v); }

}  // namespace Math
