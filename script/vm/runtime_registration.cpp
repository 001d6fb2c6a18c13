#include "script/vm/runtime_registration.h"

#include "core/object/meta/meta_object.h"
#include "script/system/delegate.h"
#include "script/system/system_object.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/enum_meta_field.h"
#include "script/vm/field_reference.h"
#include "script/vm/field_type.h"
#include "script/vm/library.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_meta.h"
#include "script/vm/method_definition.h"
#include "script/vm/runtime.h"
#include "script/vm/script_meta_kinds.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/type_attributes.h"
#include "script/vm/type_meta_field.h"

namespace DotNet {

// The runtime classes in registration order (each registers its parents
// first).
#define KW_DOTNET_RUNTIME_TYPES(X)                                                                          \
  X(Type) X(MemberInfo) X(Object) X(MulticastDelegate) X(DelegateList) X(Delegate) X(kwDotNetTypeSpecMetaObject) \
  X(kwDotNetInterfacesAttribute) X(kwDotNetElementTypeAttribute) X(ConditionalAttribute)                         \
  X(kwDotNetModifierAttribute) X(kwDotNetNameAttribute) X(kwDotNetAliasesAttribute) X(kwDotNetNamespaceAttribute) \
  X(kwDotNetMetaObjectList) X(kwMetaObjectBindingTable) X(kwAliasTable) X(kwDotNetMetaObject)                    \
  X(kwDotNetMetaInterface) X(kwStringBaseMetaHashTable) X(kwDotNetLoadResolver) X(kwDotNetTypeReference)         \
  X(NonRefCountedDotNetLibraryList) X(DotNetLibraryList) X(DotNetLibrary) X(DotNetFieldDefinitionList)           \
  X(DotNetTypeDetailsList) X(DotNetTypeDetails) X(kwDotNetEnumMetaField) X(kwDotNetDynamicMetaEnum)              \
  X(kwDotNetDynamicMetaObject) X(DotNetTypeMetaField) X(DotNetTypeList) X(DotNetThreadList) X(DotNetRuntime)     \
  X(DotNetMethodStringHashTable) X(DotNetVTable) X(NameDotNetMethodDefinitionHashTable) X(DotNetMethodMetaList)  \
  X(DotNetMethodMeta) X(DotNetParameterMetaList) X(DotNetParameterMeta) X(DotNetAttributeList) X(DotNetAttribute) \
  X(DotNetMethodDefinitionList) X(DotNetMethodDefinition) X(DotNetMethodSignatureList) X(DotNetMethodSignature)  \
  X(DotNetFieldType) X(DotNetFieldReference) X(DotNetArray)

Core::kwMetaObject* registerRuntimeTypes() {
  Core::kwMetaObject* last = nullptr;
#define KW_DOTNET_REGISTER_TYPE(X) last = X::getClassMetaSafe();
  KW_DOTNET_RUNTIME_TYPES(KW_DOTNET_REGISTER_TYPE)
#undef KW_DOTNET_REGISTER_TYPE
  return last;
}

}  // namespace DotNet
