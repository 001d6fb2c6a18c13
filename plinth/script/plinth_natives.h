#pragma once

#include "script/system/native_tables.h"

// The natives of the script classes PlinthController (static: a setter's
// value is argument 0) and PlinthTag (instance: argument 0 holds the tag).
// Bools are read as truth values, floats as floats, ints from the low 32
// bits of the payload; a tag native whose argument 0 holds no PlinthTag
// does nothing and its getters answer 0 or false.
namespace DotNet {
extern const NativeTable kPlinthControllerNatives;
extern const NativeTable kPlinthTagNatives;
}  // namespace DotNet
