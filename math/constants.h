#pragma once

#include "math/matrix44.h"
#include "math/quaternion.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "math/vec4i.h"
#include "math/vec4uc.h"

// The math library's constant values. They are constant-initialised (no code
// runs to build them), so they hold their values before any dynamic
// initialisation of any unit and never change.

namespace Math {

extern const kwVec2f KW_VEC2F_ZERO;    // (0, 0)
extern const kwVec2f KW_VEC2F_ONE;     // (1, 1)
extern const kwVec2f KW_VEC2F_UNIT_X;  // (1, 0)
extern const kwVec2f KW_VEC2F_UNIT_Y;  // (0, 1)

extern const kwVec3f KW_VEC3F_ZERO;    // (0, 0, 0): lower colour clamp bound
extern const kwVec3f KW_VEC3F_ONE;     // (1, 1, 1): upper colour clamp bound
extern const kwVec3f KW_VEC3F_UNIT_X;  // (1, 0, 0)
extern const kwVec3f KW_VEC3F_UNIT_Y;  // (0, 1, 0)
extern const kwVec3f KW_VEC3F_UNIT_Z;  // (0, 0, 1)

extern const kwVec4f KW_VEC4F_ZERO;    // (0, 0, 0, 0)
extern const kwVec4f KW_VEC4F_ONE;     // (1, 1, 1, 1)
extern const kwVec4f KW_VEC4F_UNIT_X;  // (1, 0, 0, 0): row 0 of the identity
extern const kwVec4f KW_VEC4F_UNIT_Y;  // (0, 1, 0, 0)
extern const kwVec4f KW_VEC4F_UNIT_Z;  // (0, 0, 1, 0)
extern const kwVec4f KW_VEC4F_UNIT_W;  // (0, 0, 0, 1)

// Axes in 16-byte slots, the fourth float 0.
extern const kwVec4fSlot KW_SLOT_ZERO;    // (0, 0, 0, 0)
extern const kwVec4fSlot KW_SLOT_AXIS_X;  // (1, 0, 0, 0)
extern const kwVec4fSlot KW_SLOT_AXIS_Y;  // (0, 1, 0, 0)
extern const kwVec4fSlot KW_SLOT_AXIS_Z;  // (0, 0, 1, 0)
extern const kwVec4fSlot KW_SLOT_ONE;     // (1, 1, 1, 1)

extern const kwVec4i KW_VEC4I_ZERO;    // (0, 0, 0, 0)
extern const kwVec4i KW_VEC4I_ONE;     // (1, 1, 1, 1)
extern const kwVec4i KW_VEC4I_UNIT_X;  // (1, 0, 0, 0)
extern const kwVec4i KW_VEC4I_UNIT_Y;  // (0, 1, 0, 0)
extern const kwVec4i KW_VEC4I_UNIT_Z;  // (0, 0, 1, 0)
extern const kwVec4i KW_VEC4I_UNIT_W;  // (0, 0, 0, 1)

extern const kwMatrix44f KW_MATRIX44F_IDENTITY;
extern const kwMatrix44f KW_MATRIX44F_ZERO;  // all sixteen elements 0

extern const kwQuaternionf KW_QUATERNIONF_IDENTITY;  // (0, 0, 0, 1)

extern const kwVec4uc KW_COLOUR_WHITE;  // (255, 255, 255, 255)
extern const kwVec4uc KW_COLOUR_BLACK;  // (0, 0, 0, 255)

// Double-precision 4x4 constants, 16 doubles each, row-major (debug geometry
// converts the identity to floats for its default matrix).
struct kwMatrix44dConstant {
  double m[4][4];
};
extern const kwMatrix44dConstant KW_MATRIX44D_IDENTITY;
extern const kwMatrix44dConstant KW_MATRIX44D_ZERO;

}  // namespace Math
