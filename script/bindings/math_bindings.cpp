#include "script/bindings/math_bindings.h"

#include "script/bindings/binding_support.h"

namespace DotNet {

KW_BINDING_EMPTY_NATIVE_TABLE(kKilnworksMathNatives, "KilnworksMath");

KW_REGISTER_CLASS(KilnworksMath, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kKilnworksMathNatives))

}  // namespace DotNet
