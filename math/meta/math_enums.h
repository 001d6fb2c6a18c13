#pragma once

namespace Core {
class kwMetaEnum;
}

// The math library's enums as the reflection knows them. The C++ enums live
// with the code that produces their values (interpolation kinds, transform
// flags, decomposition outputs, colour formats, regions, containment
// results, sides); these getters register each once, by name, with the
// same names and values.

namespace Math {

// Registers the eight math enums that are not registered yet, in the order
// KW_MATH_INTERPOLATION, KW_MATH_TRANSFORM (bit flags),
// KW_MATH_MATRIX_DECOMPOSITION, KW_MATH_COLORSPACE_FORMAT,
// KW_MATH_PLANAR_REGION, KW_MATH_SPATIAL_REGION, KW_MATH_CONTAINMENT_RESULTS,
// ISET_SIDES; returns the ISET_SIDES enum. A second call registers nothing.
Core::kwMetaEnum* kwRegisterMathEnums();

// Each enum's getter: registers it first when needed.
Core::kwMetaEnum* KW_MATH_INTERPOLATION_getMetaEnum();
Core::kwMetaEnum* KW_MATH_TRANSFORM_getMetaEnum();
Core::kwMetaEnum* KW_MATH_MATRIX_DECOMPOSITION_getMetaEnum();
Core::kwMetaEnum* KW_MATH_COLORSPACE_FORMAT_getMetaEnum();
Core::kwMetaEnum* KW_MATH_PLANAR_REGION_getMetaEnum();
Core::kwMetaEnum* KW_MATH_SPATIAL_REGION_getMetaEnum();
Core::kwMetaEnum* KW_MATH_CONTAINMENT_RESULTS_getMetaEnum();
Core::kwMetaEnum* ISET_SIDES_getMetaEnum();

}  // namespace Math
