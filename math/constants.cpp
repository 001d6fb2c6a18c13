/*
 * Defines the shared constant vectors, slots, matrices, quaternion and colours that constants.h
 * declares. The include is needed for linkage: a const at namespace scope is private to its unit
 * unless an earlier extern declaration is visible, so without the header other units could not
 * link to these objects. Code such as makeIdentity and the projection builders copies these
 * values, so changing one changes their results.
 */
#include "math/constants.h"

namespace Math {

// constinit: every constant is built at compile time, so readers in other
// units' static initialisers already see the values.
constinit const kwVec2f KW_VEC2F_ZERO(0.0f, 0.0f);
constinit const kwVec2f KW_VEC2F_ONE(1.0f, 1.0f);
constinit const kwVec2f KW_VEC2F_UNIT_X(1.0f, 0.0f);
constinit const kwVec2f KW_VEC2F_UNIT_Y(0.0f, 1.0f);

constinit const kwVec3f KW_VEC3F_ZERO(0.0f, 0.0f, 0.0f);
constinit const kwVec3f KW_VEC3F_ONE(1.0f, 1.0f, 1.0f);
constinit const kwVec3f KW_VEC3F_UNIT_X(1.0f, 0.0f, 0.0f);
constinit const kwVec3f KW_VEC3F_UNIT_Y(0.0f, 1.0f, 0.0f);
constinit const kwVec3f KW_VEC3F_UNIT_Z(0.0f, 0.0f, 1.0f);

constinit const kwVec4f KW_VEC4F_ZERO(0.0f, 0.0f, 0.0f, 0.0f);
constinit const kwVec4f KW_VEC4F_ONE(1.0f, 1.0f, 1.0f, 1.0f);
constinit const kwVec4f KW_VEC4F_UNIT_X(1.0f, 0.0f, 0.0f, 0.0f);
constinit const kwVec4f KW_VEC4F_UNIT_Y(0.0f, 1.0f, 0.0f, 0.0f);
constinit const kwVec4f KW_VEC4F_UNIT_Z(0.0f, 0.0f, 1.0f, 0.0f);
constinit const kwVec4f KW_VEC4F_UNIT_W(0.0f, 0.0f, 0.0f, 1.0f);

constinit const kwVec4fSlot KW_SLOT_ZERO{{0.0f, 0.0f, 0.0f, 0.0f}};
constinit const kwVec4fSlot KW_SLOT_AXIS_X{{1.0f, 0.0f, 0.0f, 0.0f}};
constinit const kwVec4fSlot KW_SLOT_AXIS_Y{{0.0f, 1.0f, 0.0f, 0.0f}};
constinit const kwVec4fSlot KW_SLOT_AXIS_Z{{0.0f, 0.0f, 1.0f, 0.0f}};
// The fourth float is 1 here, whereas the axis slots hold 0 there.
constinit const kwVec4fSlot KW_SLOT_ONE{{1.0f, 1.0f, 1.0f, 1.0f}};

constinit const kwVec4i KW_VEC4I_ZERO(0, 0, 0, 0);
constinit const kwVec4i KW_VEC4I_ONE(1, 1, 1, 1);
constinit const kwVec4i KW_VEC4I_UNIT_X(1, 0, 0, 0);
constinit const kwVec4i KW_VEC4I_UNIT_Y(0, 1, 0, 0);
constinit const kwVec4i KW_VEC4I_UNIT_Z(0, 0, 1, 0);
constinit const kwVec4i KW_VEC4I_UNIT_W(0, 0, 0, 1);

// Its rows equal KW_VEC4F_UNIT_X to KW_VEC4F_UNIT_W, which makeIdentity writes one by one; the two
// must agree.
constinit const kwMatrix44f KW_MATRIX44F_IDENTITY(1.0f, 0.0f, 0.0f, 0.0f,  //
                                                  0.0f, 1.0f, 0.0f, 0.0f,  //
                                                  0.0f, 0.0f, 1.0f, 0.0f,  //
                                                  0.0f, 0.0f, 0.0f, 1.0f);
// The projection builders start from this and fill in selected elements, so any nonzero value here
// would leak into them.
constinit const kwMatrix44f KW_MATRIX44F_ZERO(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                              0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

// The real part comes last: x = y = z = 0 with w = 1 turns into an identity 3x3.
constinit const kwQuaternionf KW_QUATERNIONF_IDENTITY(0.0f, 0.0f, 0.0f, 1.0f);

constinit const kwVec4uc KW_COLOUR_WHITE(255, 255, 255, 255);
// The fourth byte stays 255, so black is not the all-zero value.
constinit const kwVec4uc KW_COLOUR_BLACK(0, 0, 0, 255);

constinit const kwMatrix44dConstant KW_MATRIX44D_IDENTITY{
    {{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}}};
// Empty braces value-initialise the aggregate, which sets all sixteen doubles to 0.0.
constinit const kwMatrix44dConstant KW_MATRIX44D_ZERO{};

}  // namespace Math
