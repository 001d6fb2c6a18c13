#include "script/bindings/list_bindings.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "script/bindings/binding_support.h"

namespace DotNet {

#define KW_DOTNET_LIST_TABLES(Prefix, List)                                                \
  KW_BINDING_EMPTY_NATIVE_TABLE(k##Prefix##EnumeratorNatives, #Prefix "Enumerator");        \
  KW_BINDING_EMPTY_NATIVE_TABLE(k##Prefix##BindingsNatives, #Prefix "Bindings");
KW_DOTNET_LIST_BINDINGS(KW_DOTNET_LIST_TABLES)
#undef KW_DOTNET_LIST_TABLES

void kwHandleListBindings::Add(Core::kwHandleList*, Core::kwObject*) {}
void kwHandleListBindings::Insert(Core::kwHandleList*, int, Core::kwObject*) {}
void kwHandleListBindings::set_Item(Core::kwHandleList*, int, Core::kwObject*) {}

#define KW_DOTNET_REGISTER_LIST(Prefix, List)                                                                     \
  KW_REGISTER_CLASS(Prefix##Enumerator, KW_FIELDS_##Prefix##Enumerator, KW_BINDING_META,                          \
                    KW_BINDING_NATIVES(k##Prefix##EnumeratorNatives), KW_BINDING_INTERFACE)                       \
  KW_REGISTER_CLASS(Prefix##Bindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(k##Prefix##BindingsNatives), \
                    KW_BINDING_BINDS(List, Prefix##Bindings))
KW_DOTNET_LIST_BINDINGS(KW_DOTNET_REGISTER_LIST)
#undef KW_DOTNET_REGISTER_LIST

}  // namespace DotNet
