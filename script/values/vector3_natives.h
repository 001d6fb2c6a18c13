#pragma once

#include "script/system/native_tables.h"

// The natives of the script Vector3 and of its read-only twin Vector3Const,
// in the order of their tables: constructors, component and indexer access,
// operators and conversions, the in-place arithmetic of Vector3, products,
// lengths, curves, transforms, reflection, normals, colours and regions,
// then the 120 swizzles.
//
// Lengths, distances, normals and angles take the square root of the
// squared length plus 2^-126, so a zero vector has a small length and
// normalises to zero. The indexer reads 0.0 and writes nothing outside
// 0..2. A missing matrix leaves `this` as it was; the one-argument normal
// reads its three corners from a DebugTriangle and is (0, 0, 0) for anything
// else.

namespace DotNet {

extern const NativeTable kVector3Natives;
extern const NativeTable kVector3ConstNatives;

}  // namespace DotNet
