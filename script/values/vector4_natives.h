#pragma once

#include "script/system/native_tables.h"

// The natives of the script Vector4 and of its read-only twin Vector4Const,
// in the order of their tables, then the 340 swizzles.
//
// The geometric measures (dot product, lengths, distances, angle,
// reflection test, normalizeWrapped) use x, y and z only; the cross
// products and the triangle normal set w to 1; the component-wise work,
// normalize4Wrapped, interpolation and transforms use all four. Divisions by
// a vector, the inverses and the normalisations use the refined estimates
// of math/estimates.h, the same bits on every processor; a zero divisor
// component gives an infinity of its sign. Regions follow the sign bits, so
// -0 counts as negative. The indexer reads 0.0 and writes nothing outside
// 0..3; a missing matrix leaves `this` as it was; the one-argument normal
// reads its corners from a DebugTriangle and is (0, 0, 0, 1) otherwise.

namespace DotNet {

extern const NativeTable kVector4Natives;
extern const NativeTable kVector4ConstNatives;

}  // namespace DotNet
