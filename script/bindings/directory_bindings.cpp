#include "script/bindings/directory_bindings.h"

#include "script/bindings/binding_support.h"

namespace DotNet {

KW_BINDING_EMPTY_NATIVE_TABLE(kkwObjectDirectoryBindingsNatives, "kwObjectDirectoryBindings");

void kwObjectDirectoryBindings::Add(Core::kwObjectDirectory*, Core::kwObject*, const char*) {}

KW_REGISTER_CLASS(kwObjectDirectoryBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kkwObjectDirectoryBindingsNatives),
                  KW_BINDING_BINDS(::Core::kwObjectDirectory, kwObjectDirectoryBindings))

}  // namespace DotNet
