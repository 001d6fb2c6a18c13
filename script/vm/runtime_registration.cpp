#include "script/vm/runtime_registration.h"

#include "core/object/meta/meta_object.h"
#include "script/system/delegate.h"
#include "script/system/script_dictionary.h"
#include "script/system/script_list.h"
#include "script/system/system_classes.h"
#include "script/system/system_object.h"
#include "script/vm/data_meta_field.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/enum_meta_field.h"
#include "script/vm/field_reference.h"
#include "script/vm/field_type.h"
#include "script/vm/library.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_meta.h"
#include "script/vm/method_definition.h"
#include "script/vm/runtime.h"
#include "script/vm/runtime_kinds.h"
#include "script/vm/script_meta_kinds.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/struct_meta_fields.h"
#include "script/vm/type_attributes.h"
#include "script/vm/type_meta_field.h"

namespace DotNet {

// The 117 runtime classes in registration order (each registers its
// parents first). The list is part of the runtime's interface: tools and
// object files see the classes in this order.
#define KW_DOTNET_RUNTIME_TYPES(X) \
  X(RuntimeHelpers) X(BrowsableAttribute) X(DefaultMemberAttribute) X(OutAttribute) X(IEnumerator) \
  X(IEnumerable) X(DllImportAttribute) X(ExtensionAttribute) X(AttributeUsageAttribute) X(ParamArrayAttribute) \
  X(Attribute) X(_Attribute) X(Enum) X(Type) X(MemberInfo) X(Exception) X(Array) X(IAsyncResult) X(String) \
  X(IDisposable) X(RuntimeFieldHandle) X(RuntimeTypeHandle) X(Void) X(UIntPtr) X(IntPtr) X(Decimal) X(UInt64) \
  X(UInt32) X(UInt16) X(SByte) X(Boolean) X(Char) X(Double) X(Single) X(Int64) X(Int32) X(Int16) X(Byte) \
  X(ValueType) X(Object) X(StringFormatter) X(AsyncCallback) X(MulticastDelegate) X(List_1) X(Enumerator) \
  X(KeyValuePair_2) X(Dictionary_2) X(DelegateComparerArrayMetaField) X(DelegateComparerMetaField) \
  X(DelegateList) X(Delegate) X(kwDotNetTypeSpecMetaObject) X(kwDotNetInterfacesAttribute) \
  X(kwDotNetElementTypeAttribute) X(ConditionalAttribute) X(kwDotNetModifierAttribute) X(kwDotNetNameAttribute) \
  X(kwDotNetAliasesAttribute) X(kwDotNetNamespaceAttribute) X(kwDotNetMetaObjectList) \
  X(kwMetaObjectBindingTable) X(kwAliasTable) X(kwDotNetMetaObject) X(kwDotNetMetaInterface) \
  X(kwStringBaseMetaHashTable) X(kwDotNetLoadResolver) X(kwDotNetTypeReference) \
  X(DotNetFieldDefinitionArrayMetaField) X(DotNetFieldDefinitionMetaField) X(NonRefCountedDotNetLibraryList) \
  X(DotNetLibraryList) X(DotNetLibrary) X(DotNetFieldDefinitionList) X(DotNetTypeDetailsList) \
  X(DotNetTypeDetails) X(kwDotNetEnumMetaField) X(kwDotNetDynamicMetaEnum) X(kwDotNetDynamicMetaObject) \
  X(kwDotNetDebugger) X(kwOpCodeReplacementHashTable) X(DotNetTypeMetaField) X(DotNetTypeList) \
  X(DotNetThreadArrayMetaField) X(DotNetThreadMetaField) X(DotNetThreadList) X(DotNetStringArrayMetaField) \
  X(DotNetStringMetaField) X(DotNetRuntime) X(DotNetObjectArrayMetaField) X(DotNetObjectMetaField) \
  X(DotNetMethodStringHashTable) X(DotNetVTable) X(NameDotNetMethodDefinitionHashTable) X(DotNetMethodMetaList) \
  X(DotNetMethodMeta) X(DotNetParameterMetaList) X(DotNetParameterMeta) X(DotNetAttributeList) \
  X(DotNetAttribute) X(DotNetMethodDefinitionList) X(DotNetMethodDefinition) X(DotNetMethodSignatureList) \
  X(DotNetMethodSignature) X(DotNetMethodCallArrayMetaField) X(DotNetMethodCallMetaField) X(DotNetFieldType) \
  X(DotNetDataMetaField) X(DotNetDataComparerArrayMetaField) X(DotNetDataComparerMetaField) \
  X(DotNetHashTraitsArrayMetaField) X(DotNetHashTraitsMetaField) X(DotNetFieldReference) X(kwDotNetDataList) \
  X(kwDotNetDataDataHashTable) X(DotNetArray) X(Action_1) X(Func_2)

Core::kwMetaObject* registerRuntimeTypes() {
  Core::kwMetaObject* last = nullptr;
#define KW_DOTNET_REGISTER_TYPE(X) last = X::getClassMetaSafe();
  KW_DOTNET_RUNTIME_TYPES(KW_DOTNET_REGISTER_TYPE)
#undef KW_DOTNET_REGISTER_TYPE
  return last;
}

const char* const* getRuntimeTypeNames(int* count) {
#define KW_DOTNET_TYPE_NAME(X) #X,
  static const char* const names[] = {KW_DOTNET_RUNTIME_TYPES(KW_DOTNET_TYPE_NAME)};
#undef KW_DOTNET_TYPE_NAME
  *count = static_cast<int>(sizeof(names) / sizeof(names[0]));
  return names;
}

}  // namespace DotNet
