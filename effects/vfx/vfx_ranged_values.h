#pragma once

#include <cstddef>

#include "math/vec3.h"

// The ranged values of effect data: a low value and a range, so that each
// instance draws a uniform factor d and takes low + d x range. Stored in
// binary object files as their memory images (all floats, little-endian);
// their text form gives the low and the high values (high = low + range).

namespace Vfx {

// 8 bytes.
struct kwRangedFloat {
  float _low = 0.0f;
  float _range = 0.0f;
};
static_assert(sizeof(kwRangedFloat) == 8 && alignof(kwRangedFloat) == 4);

// 24 bytes: the three low values, then the three ranges.
struct kwRangedVector {
  Math::kwVec3f _low{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _range{0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(kwRangedVector) == 24 && alignof(kwRangedVector) == 4);

// 32 bytes: a t^2 + b t + c with the low coefficients, the clamp of the
// result, then the ranges of the three coefficients. Its users evaluate it.
struct kwRangedQuadratic {
  float _a = 0.0f;
  float _b = 0.0f;
  float _c = 0.0f;
  float _min = 0.0f;
  float _max = 0.0f;
  float _aRange = 0.0f;
  float _bRange = 0.0f;
  float _cRange = 0.0f;
};
static_assert(sizeof(kwRangedQuadratic) == 32 && alignof(kwRangedQuadratic) == 4);
static_assert(offsetof(kwRangedQuadratic, _min) == 12 && offsetof(kwRangedQuadratic, _cRange) == 28);

}  // namespace Vfx
