#pragma once

#include "script/system/native_tables.h"

// The natives of the script Matrix44, in the order of their table: setting
// and element access, arithmetic, translation, scale and shear, rotation,
// heading-pitch-roll and quaternions, decomposition, transforms, then
// projections, view matrices and frustum queries. Each writes its result
// into `this` or into argument objects and allocates nothing; rotation
// natives take and answer degrees unless their name says Radians.
//
// Without `this`, or when an object argument is missing or of another
// class, a native changes nothing: the value natives answer 0 or false and
// the out arguments are written back as they were. A row or column index
// outside 0 to 3 reads 0 and writes nothing. The array transforms work on
// the one vector each argument holds: a count above 1 counts as 1, a count
// of 0 or below does nothing.
//
// The rotation and scale extraction orthonormalise the rows of the upper
// 3x3 (after dividing by m33 when it is neither 1 nor 0); for a mirrored
// basis both factors are negated, so that the scale-and-shear factor times
// the rotation gives the matrix back.

namespace DotNet {

extern const NativeTable kMatrix44Natives;

}  // namespace DotNet
