#pragma once

// How much of one volume (or ray, or point) lies inside another. The values
// are stored in files and script results, so they never change. The enum
// is registered with the math metadata (math/meta/math_enums.cpp).

namespace Math {

enum KW_MATH_CONTAINMENT_RESULTS : unsigned {
  KW_MATH_CONTAINMENT_RESULTS_NONE = 0,     // no part of the other lies inside
  KW_MATH_CONTAINMENT_RESULTS_PARTIAL = 1,  // some of it may lie inside
  KW_MATH_CONTAINMENT_RESULTS_ALL = 2,      // all of the other lies inside
};

}  // namespace Math
