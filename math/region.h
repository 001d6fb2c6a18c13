#pragma once

// Sign regions of a vector. N (negative) on x adds 2 for quadrants and 4 for
// octants; on y adds 1 for quadrants and 2 for octants; on z adds 1.

namespace Math {

enum KW_MATH_PLANAR_REGION : unsigned {
  KW_MATH_PLANAR_REGION_XP_YP = 0,
  KW_MATH_PLANAR_REGION_XP_YN = 1,
  KW_MATH_PLANAR_REGION_XN_YP = 2,
  KW_MATH_PLANAR_REGION_XN_YN = 3,
};

enum KW_MATH_SPATIAL_REGION : unsigned {
  KW_MATH_SPATIAL_REGION_XP_YP_ZP = 0,
  KW_MATH_SPATIAL_REGION_XP_YP_ZN = 1,
  KW_MATH_SPATIAL_REGION_XP_YN_ZP = 2,
  KW_MATH_SPATIAL_REGION_XP_YN_ZN = 3,
  KW_MATH_SPATIAL_REGION_XN_YP_ZP = 4,
  KW_MATH_SPATIAL_REGION_XN_YP_ZN = 5,
  KW_MATH_SPATIAL_REGION_XN_YN_ZP = 6,
  KW_MATH_SPATIAL_REGION_XN_YN_ZN = 7,
};

}  // namespace Math
