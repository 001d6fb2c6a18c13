#pragma once

// How much of one volume (or ray, or point) lies inside another. The values
// are stored in files and script results, so they never change.
// First form: the enum's registration joins the math metadata.

namespace Math {

enum KW_MATH_CONTAINMENT_RESULTS : unsigned {
  KW_MATH_CONTAINMENT_RESULTS_NONE = 0,     // no part of the other lies inside
  KW_MATH_CONTAINMENT_RESULTS_PARTIAL = 1,  // some of it may lie inside
  KW_MATH_CONTAINMENT_RESULTS_ALL = 2,      // all of the other lies inside
};

}  // namespace Math
