#pragma once

#include "script/system/native_tables.h"

// The natives of the script Vector2 and of its read-only twin Vector2Const,
// in the order of their tables: constructors, component and indexer access,
// text, operators and conversions, the in-place arithmetic of Vector2, the
// geometric queries, then the swizzles (every string of one to four of the
// letters x and y, the first letter varying fastest).
//
// Lengths, distances, normalisation and angles take the square root of the
// squared length plus 2^-126, so a zero vector has a small length and
// normalises to zero. The indexer reads 0.0 and writes nothing for an index
// other than 0 or 1.

namespace DotNet {

extern const NativeTable kVector2Natives;
extern const NativeTable kVector2ConstNatives;

namespace Vector2Natives {
// Registers Vector2's operators as natives a call site runs without a frame
// (addFrameFreeNative); the class's registration step.
void markFrameFreeOperators();
}  // namespace Vector2Natives

}  // namespace DotNet
