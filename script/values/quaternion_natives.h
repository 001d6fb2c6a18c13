#pragma once

#include "script/system/native_tables.h"

// The natives of the script Quaternion, in the order of their table. Each
// writes its result into `this` or into an argument object and allocates
// nothing; the rotation natives take and answer degrees unless their name
// says Radians.
//
// Without `this`, or when an object argument is missing or of another
// class, a native changes nothing: the lengths answer 0 and the angle
// getters write their out arguments back as they were. Inverting the zero
// quaternion gives not-a-number components; normalising it leaves zero.

namespace DotNet {

extern const NativeTable kQuaternionNatives;

}  // namespace DotNet
