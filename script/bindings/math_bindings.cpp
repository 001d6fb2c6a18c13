#include "script/bindings/math_bindings.h"

#include "script/bindings/binding_support.h"

// The natives and their table: math_natives.cpp.

namespace DotNet {

KW_REGISTER_CLASS(KilnworksMath, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kKilnworksMathNatives))

}  // namespace DotNet
