/*
 * Registers the math enums with the reflection through X-macro tables, so a name, its value and
 * its place in the order are written in one spot. KW_MATH_ENUMS lists the enums; for each entry
 * the getter macro pastes the name onto KW_ENUM_ to find its enumerator table and expands that
 * table twice, into names and into values. The resulting getter asks the registry first and
 * registers on a miss. kwRegisterMathEnums runs the getters in list order, so a new enum needs a
 * table, a list entry and a declaration in the header.
 */
#include "math/meta/math_enums.h"

#include <cstdint>

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"

namespace Math {

// Enumerator tables: E(name, value), in registration order.
#define KW_ENUM_KW_MATH_INTERPOLATION(E)                                                          \
  E(KW_MATH_INTERPOLATION_NONE, 0) E(KW_MATH_INTERPOLATION_LINEAR, 1) E(KW_MATH_INTERPOLATION_BEZIER, 2) \
  E(KW_MATH_INTERPOLATION_SLERP, 3)
// The values are single bits and combine with or: translation with scale is 1 | 8 = 9. That is why
// this enum's list entry passes true for flags.
#define KW_ENUM_KW_MATH_TRANSFORM(E)                                                               \
  E(KW_MATH_TRANSFORM_TRANSLATION, 1) E(KW_MATH_TRANSFORM_QUATERNION_ROTATION, 2)               \
  E(KW_MATH_TRANSFORM_EULER_ROTATION, 4) E(KW_MATH_TRANSFORM_SCALE, 8) E(KW_MATH_TRANSFORM_SHEAR, 16)
// Each group is three consecutive values in a fixed axis order, so an output is its group's first
// value plus the axis: SCALE_Y is 6 + 1 = 7.
#define KW_ENUM_KW_MATH_MATRIX_DECOMPOSITION(E)                                                                  \
  E(KW_MATH_MATRIX_DECOMPOSITION_TRANSLATE_X, 0) E(KW_MATH_MATRIX_DECOMPOSITION_TRANSLATE_Y, 1)              \
  E(KW_MATH_MATRIX_DECOMPOSITION_TRANSLATE_Z, 2) E(KW_MATH_MATRIX_DECOMPOSITION_ROTATE_X, 3)                 \
  E(KW_MATH_MATRIX_DECOMPOSITION_ROTATE_Y, 4) E(KW_MATH_MATRIX_DECOMPOSITION_ROTATE_Z, 5)                    \
  E(KW_MATH_MATRIX_DECOMPOSITION_SCALE_X, 6) E(KW_MATH_MATRIX_DECOMPOSITION_SCALE_Y, 7)                      \
  E(KW_MATH_MATRIX_DECOMPOSITION_SCALE_Z, 8) E(KW_MATH_MATRIX_DECOMPOSITION_SHEAR_XY, 9)                     \
  E(KW_MATH_MATRIX_DECOMPOSITION_SHEAR_XZ, 10) E(KW_MATH_MATRIX_DECOMPOSITION_SHEAR_YZ, 11)
// Values are spelled out, not derived from the channel order; BGRA is 6, apart from the other
// four-channel formats.
#define KW_ENUM_KW_MATH_COLORSPACE_FORMAT(E)                                                             \
  E(KW_MATH_COLORSPACE_FORMAT_ABGR, 0) E(KW_MATH_COLORSPACE_FORMAT_RGBA, 1)                          \
  E(KW_MATH_COLORSPACE_FORMAT_ARGB, 2) E(KW_MATH_COLORSPACE_FORMAT_BGR, 3)                           \
  E(KW_MATH_COLORSPACE_FORMAT_RGB, 4) E(KW_MATH_COLORSPACE_FORMAT_HSV, 5) E(KW_MATH_COLORSPACE_FORMAT_BGRA, 6)
// Bit 1 is set for negative x and bit 0 for negative y, so XN_YP is 2.
#define KW_ENUM_KW_MATH_PLANAR_REGION(E)                                                              \
  E(KW_MATH_PLANAR_REGION_XP_YP, 0) E(KW_MATH_PLANAR_REGION_XP_YN, 1) E(KW_MATH_PLANAR_REGION_XN_YP, 2) \
  E(KW_MATH_PLANAR_REGION_XN_YN, 3)
// Bit 2 stands for negative x, bit 1 for negative y, bit 0 for negative z: XN_YP_ZN is 4 + 1 = 5.
// kwNormalOctant computes the same numbers, so the two must change together.
#define KW_ENUM_KW_MATH_SPATIAL_REGION(E)                                                                   \
  E(KW_MATH_SPATIAL_REGION_XP_YP_ZP, 0) E(KW_MATH_SPATIAL_REGION_XP_YP_ZN, 1)                          \
  E(KW_MATH_SPATIAL_REGION_XP_YN_ZP, 2) E(KW_MATH_SPATIAL_REGION_XP_YN_ZN, 3)                          \
  E(KW_MATH_SPATIAL_REGION_XN_YP_ZP, 4) E(KW_MATH_SPATIAL_REGION_XN_YP_ZN, 5)                          \
  E(KW_MATH_SPATIAL_REGION_XN_YN_ZP, 6) E(KW_MATH_SPATIAL_REGION_XN_YN_ZN, 7)
#define KW_ENUM_KW_MATH_CONTAINMENT_RESULTS(E)                                                          \
  E(KW_MATH_CONTAINMENT_RESULTS_NONE, 0) E(KW_MATH_CONTAINMENT_RESULTS_PARTIAL, 1)                  \
  E(KW_MATH_CONTAINMENT_RESULTS_ALL, 2)
// BOTH_SIDES is a value of its own, not FRONT_SIDE | BACK_SIDE (which is 1), so the enum is not
// registered as flags.
#define KW_ENUM_ISET_SIDES(E) E(FRONT_SIDE, 0) E(BACK_SIDE, 1) E(BOTH_SIDES, 2)

// Every enum: (name, flags), in registration order.
#define KW_MATH_ENUMS(G)                                                         \
  G(KW_MATH_INTERPOLATION, false)                                                \
  G(KW_MATH_TRANSFORM, true)                                                     \
  G(KW_MATH_MATRIX_DECOMPOSITION, false)                                         \
  G(KW_MATH_COLORSPACE_FORMAT, false)                                            \
  G(KW_MATH_PLANAR_REGION, false)                                                \
  G(KW_MATH_SPATIAL_REGION, false)                                               \
  G(KW_MATH_CONTAINMENT_RESULTS, false)                                          \
  G(ISET_SIDES, false)

// The trailing comma lets entries stand side by side in an array initialiser.
#define KW_ENUM_NAME_ENTRY(name, value) #name,
// Expanded from the same table as the names, so values[i] belongs to names[i].
#define KW_ENUM_VALUE_ENTRY(name, value) value,

// A getter returns the enum the registry holds under its name, registering
// it when there is none (so the answer follows a restarted registry).
#define KW_DEFINE_MATH_ENUM_GETTER(NAME, FLAGS)                                                   \
  Core::kwMetaEnum* NAME##_getMetaEnum() {                                                        \
    if (Core::kwMetaEnum* found = Core::kwFindMetaEnum(#NAME)) return found;                      \
    static const char* const names[] = {KW_ENUM_##NAME(KW_ENUM_NAME_ENTRY)};                      \
    static const int32_t values[] = {KW_ENUM_##NAME(KW_ENUM_VALUE_ENTRY)};                        \
    return Core::kwMetaEnum::registerEnum(#NAME, names, values,                                   \
                                          static_cast<int>(sizeof(values) / sizeof(values[0])),   \
                                          FLAGS, nullptr);                                        \
  }

// Defines the getters. Their arrays are static, so the pointers handed to registerEnum stay valid
// after the getter returns.
KW_MATH_ENUMS(KW_DEFINE_MATH_ENUM_GETTER)

#define KW_CALL_MATH_ENUM_GETTER(NAME, FLAGS) NAME##_getMetaEnum();

Core::kwMetaEnum* kwRegisterMathEnums() {
  // The expansion already includes ISET_SIDES; the call after it is there to obtain the return
  // value.
  KW_MATH_ENUMS(KW_CALL_MATH_ENUM_GETTER)
  return ISET_SIDES_getMetaEnum();
}

}  // namespace Math
