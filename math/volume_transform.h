#pragma once

#include "math/matrix44.h"
#include "math/vec3.h"

namespace Math {

// The image of a plane normal under m: n'_j = sum_i n_i K_ij, K the cofactor
// matrix of m's 3x3 part (the inverse transpose up to the factor det),
// normalised as n' / sqrt(|n'|^2 + FLT_MIN).
//
// The cofactors carry the sign of the determinant, so for a mirroring m
// (det < 0) they alone would turn the normal inward and the transformed
// half-space would be the complement of the image. The result is therefore
// negated when det < 0; for every other m it is the plain cofactor normal.
kwVec3f kwTransformPlaneNormal(const kwVec3f& n, const kwMatrix44f& m);

}  // namespace Math
