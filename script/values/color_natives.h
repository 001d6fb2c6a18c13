#pragma once

#include "script/system/native_tables.h"

// The natives of the script Color and its read-only twin ColorConst, in the
// order of their tables: constructors, channel access, text, equality,
// conversion between the twins, copies, then setting from numbers or a
// Vector4, packing and unpacking in the engine's colour formats, byte
// reordering and modulation.
//
// Channel arguments keep their low 8 bits (300 gives 44, -1 gives 255); a
// Vector4 component becomes component x 255, 0 when negative or NaN, 255
// above 255, else truncated toward zero. Packed words follow
// Math::KW_MATH_COLORSPACE_FORMAT (math/colour_format.h).
//
// A null `this` makes setters do nothing and getters answer 0; a colour
// argument that is null or of another class makes the native do nothing
// (modulate, set from a vector) or count as all channels 0 (the copy
// constructor and the conversions). Every colour a native answers is a
// fresh element of the colour pools.

namespace DotNet {

extern const NativeTable kColorNatives;
extern const NativeTable kColorConstNatives;

}  // namespace DotNet
