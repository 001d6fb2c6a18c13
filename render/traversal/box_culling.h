#pragma once

#include "math/matrix44.h"
#include "math/vec3.h"

// Culling of bounding boxes (minimum and maximum corner) against the clip
// volume of a matrix: the points p whose image p x M = (x, y, z, w)
// satisfies -w <= x, y, z <= w.
//
// First form: the clip-volume test alone; the occlusion test against
// precomputed occluder data joins it with the occlusion data class.

namespace Sg {

enum kwBoxClass : int { kBoxOutside = 0, kBoxStraddling = 1, kBoxInside = 2 };

int kwClassifyBox(const Math::kwVec3f& min, const Math::kwVec3f& max, const Math::kwMatrix44f& m);

}  // namespace Sg
