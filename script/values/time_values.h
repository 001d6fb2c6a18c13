#pragma once

#include "script/system/native_tables.h"

// The natives of the script Duration and Time (both classes register the
// same names, in this order): constructors, get and set, the operators on
// the engine's wrap-around clock, the text form and copy.
//
// The clock wraps with the period P of Core::kwTimeArithmetic (16384 s by
// default): of two values less than half a period apart the smaller comes
// first, of two further apart the larger (the smaller has wrapped). A null
// this, a null operand or a slot that holds no such value gives the empty
// result: nothing stored, false, 0, a string without text or a null object.

namespace DotNet {

extern const NativeTable kDurationNatives;
extern const NativeTable kTimeNatives;

// The arithmetic the natives use, on seconds.
struct TimeValueMath {
  // The wrapped sum (for a Time, a negative result is taken one period on).
  static float add(float a, float b, bool isTime);
  // a x x, with whole periods of the steps of a taken off (Time only):
  // the smallest number k of 1 or more of steps a with (x - k) a < P, or
  // x - k < 1, computed directly; k a is the result.
  static float multiplyTime(float a, float x);
  static bool lessThan(float a, float b);
  static bool greaterThan(float a, float b);
  static bool equal(float a, float b);
};

}  // namespace DotNet
