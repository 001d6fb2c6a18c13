#pragma once

#include <cstdint>

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "script/vm/value_types.h"

// The attribute classes of the type system. kwDotNetElementTypeAttribute
// carries the engine's runtime-attribute marker: registration hangs one on
// each System class that stands for a simple element type (the class of
// 32-bit integers carries kElementTypeI4), and the text form of script
// types reads it. The other six are registered only: they carry no marker,
// so a script attribute record naming one makes no engine attribute.

namespace DotNet {

#define KW_FIELDS_kwDotNetElementTypeAttribute(F) \
  F(_value, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&::DotNet::getElementTypeEnum})

class kwDotNetElementTypeAttribute : public Core::kwObject {
  KW_CLASS(kwDotNetElementTypeAttribute, Core::kwObject, KW_FIELDS_kwDotNetElementTypeAttribute)
  kwDotNetElementTypeAttribute() = default;

  uint32_t _value = kElementTypeEnd;  // ElementType
};

#define KW_FIELDS_kwDotNetStringAttribute(F) F(_value, ::Core::kwStringMetaField)

#define KW_DOTNET_STRING_ATTRIBUTE(Name)                               \
  class Name : public Core::kwObject {                                 \
    KW_CLASS(Name, Core::kwObject, KW_FIELDS_kwDotNetStringAttribute)  \
    Name() = default;                                                  \
    Core::kwStringRef _value;                                          \
  };

KW_DOTNET_STRING_ATTRIBUTE(kwDotNetNamespaceAttribute)
KW_DOTNET_STRING_ATTRIBUTE(kwDotNetAliasesAttribute)
KW_DOTNET_STRING_ATTRIBUTE(kwDotNetNameAttribute)
KW_DOTNET_STRING_ATTRIBUTE(kwDotNetModifierAttribute)
KW_DOTNET_STRING_ATTRIBUTE(ConditionalAttribute)
KW_DOTNET_STRING_ATTRIBUTE(kwDotNetInterfacesAttribute)

#undef KW_DOTNET_STRING_ATTRIBUTE

}  // namespace DotNet
