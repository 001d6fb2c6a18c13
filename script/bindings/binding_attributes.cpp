/*
 * Registers the twelve copy-policy attributes by expanding the header's list, then the two
 * attributes that carry the runtime-attribute mark.
 */
#include "script/bindings/binding_attributes.h"

#include "core/object/fields/string_kind.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

namespace DotNet {

// Default goes unused here: the registered default comes from the class's own KW_FIELDS_ macro.
#define KW_DOTNET_REGISTER_COPY_POLICY(Name, Default) KW_REGISTER_CLASS(Name, KW_FIELDS_##Name)
KW_DOTNET_COPY_POLICY_ATTRIBUTES(KW_DOTNET_REGISTER_COPY_POLICY)
#undef KW_DOTNET_REGISTER_COPY_POLICY

KW_REGISTER_CLASS(kwDebuggerDisplayAttribute, KW_FIELDS_kwDebuggerDisplayAttribute,
                  ::Core::kwClassAttribute<::Core::kwRuntimeAttribute>{})
KW_REGISTER_CLASS(kwPropertyInlineAttribute, KW_FIELDS_kwPropertyInlineAttribute,
                  ::Core::kwClassAttribute<::Core::kwRuntimeAttribute>{})

}  // namespace DotNet
