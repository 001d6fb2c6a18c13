#include "script/bindings/object_bindings.h"

#include "core/object/fields/handle_kind.h"
#include "script/bindings/binding_support.h"

namespace DotNet {

KW_BINDING_EMPTY_NATIVE_TABLE(kKilnworksNatives, "Kilnworks");
KW_BINDING_EMPTY_NATIVE_TABLE(kDebugNatives, "Debug");
KW_BINDING_EMPTY_NATIVE_TABLE(kkwDotNetHandleHelperNatives, "kwDotNetHandleHelper");

KW_REGISTER_CLASS(Kilnworks, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kKilnworksNatives))
KW_REGISTER_CLASS(Debug, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kDebugNatives))
KW_REGISTER_CLASS(kwDotNetHandleHelper, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kkwDotNetHandleHelperNatives))
KW_REGISTER_CLASS(kwDotNetHandle, KW_FIELDS_kwDotNetHandle)

}  // namespace DotNet
