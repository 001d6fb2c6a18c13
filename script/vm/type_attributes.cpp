/*
 * Registers the attribute classes with the engine; those that hold a string share one field list,
 * so they differ only in name, and just the element type attribute passes an extra registration
 * argument.
 */
#include "script/vm/type_attributes.h"

#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/vm/runtime_enums.h"

namespace DotNet {

// This field list refers to getElementTypeEnum, so its declaration must be visible where the macro
// expands.
KW_REGISTER_CLASS(kwDotNetElementTypeAttribute, KW_FIELDS_kwDotNetElementTypeAttribute,
                  ::Core::kwClassAttribute<::Core::kwRuntimeAttribute>{})
KW_REGISTER_CLASS(kwDotNetNamespaceAttribute, KW_FIELDS_kwDotNetStringAttribute)
KW_REGISTER_CLASS(kwDotNetAliasesAttribute, KW_FIELDS_kwDotNetStringAttribute)
KW_REGISTER_CLASS(kwDotNetNameAttribute, KW_FIELDS_kwDotNetStringAttribute)
KW_REGISTER_CLASS(kwDotNetModifierAttribute, KW_FIELDS_kwDotNetStringAttribute)
KW_REGISTER_CLASS(ConditionalAttribute, KW_FIELDS_kwDotNetStringAttribute)
KW_REGISTER_CLASS(kwDotNetInterfacesAttribute, KW_FIELDS_kwDotNetStringAttribute)

}  // namespace DotNet
