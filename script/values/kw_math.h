#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/native_tables.h"
#include "script/system/system_object.h"

// The scripts' math library: one static class whose natives are constants,
// integer and float scalar functions, angle conversion, trigonometry,
// classification of float bits, tolerance tests, 3x3 and 4x4 matrix
// operations on script Matrix44 objects and four-lane operations on script
// Vector4 objects. No native keeps state.
//
// Arguments: the first is read through the converting getter of its type
// (following by-reference values), later ones are the values their slots
// hold. Integer arithmetic wraps modulo 2^32 (done in uint32_t), shift
// counts of 32 to 255 fill with the sign, and float-to-int conversions
// saturate (NaN gives 0), the same on every processor.
//
// Vector results are fresh read-only Vector4Const objects of the value
// pools. A missing or wrong-class vector or matrix argument (null, another
// class, a number) gives the empty result: nothing written, false, 0 or a
// null object.
//
// The four-lane maximum and minimum follow the lanes one by one: a NaN in
// either lane gives NaN, and +0 counts as greater than -0; saturate is
// their minimum with 1, then maximum with 0 (a NaN lane stays NaN). The
// reciprocal-square-root estimate of normalizePlane keeps about 8
// significant bits (the correctly rounded value with its mantissa cut to 8
// bits); normalizeVec3 refines it by one step, e (3 - s e^2) / 2.

class kwMath : public DotNet::Object {
  KW_CLASS(kwMath, DotNet::Object, KW_NO_FIELDS)
};

namespace DotNet {

extern const NativeTable kKwMathNatives;

// The ~8-bit reciprocal-square-root estimate (+infinity for 0).
float kwMathReciprocalSqrtEstimate8(float s);

}  // namespace DotNet
