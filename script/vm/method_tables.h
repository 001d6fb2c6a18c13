#pragma once

#include "script/vm/library_image.h"
#include "script/vm/method_meta.h"
#include "script/vm/native_binding.h"

namespace Core {
class kwMemoryPool;
}  // namespace Core

// Method definitions made from library records, and the two tables of each
// script class (kwDotNetMetaObject):
//
// `_methods`: method name (engine name, case-insensitive hash) to the head
// of a chain linked by `_next`: the class's own methods of that name, the
// one defined last first, then the inherited chains (base class, then
// interfaces, in order).
//
// `_vTable`: method definition (identity) to the definition a receiver of
// the class runs. It maps its own chain heads to themselves and every key
// of its ancestors' tables to the best match of its merged chain, so a
// virtual call naming a base or interface method finds the override with
// one pointer-keyed look-up.
//
// A chain is appended to another only when none of its definitions is
// reachable there already: two routes to one interface (a base that
// implements it, or an interface that extends it) would otherwise join a
// chain to itself. When the class's chain is a tail of the inherited one,
// the inherited one becomes the head instead.

namespace DotNet {

class DotNetLibrary;
class DotNetMethodDefinition;
class kwDotNetLoadResolver;
class kwDotNetMetaObject;

// A definition from a method record: the declaring type resolved as a
// class (null when it does not resolve), name, return type (an unresolved
// class gives (null, 1)), frame sizes, flags and index (also into
// nativeIndex when given), parameter and local types from the library's
// referenced types, the body copied when definition is set, the
// interpreter as run function. Counted result.
DotNetMethodDefinition* createMethodDefinition(kwDotNetLoadResolver* resolver, const LibraryMethodRecord& record,
                                               DotNetLibrary* library, bool definition, int* nativeIndex);
// The parameter description of a parameter-meta record ("Temporary"
// pool): its name and the names of its attributes. Counted result.
DotNetParameterMeta* createParameterMeta(const LibraryImage& image, const LibraryParameterMetaRecord& record);
// Enters a definition at the head of its class's chain of that name (a
// class whose meta is a kwDotNetMetaObject; nothing otherwise).
void enterMethod(DotNetMethodDefinition* method);
// The entry of `_methodRefs` for a method-reference record: the script
// method it names, else a synthetic constructor, else a copy bound to a
// native by name (see the rules in method_tables.cpp). Counted result;
// null when the declaring type does not resolve.
DotNetMethodDefinition* resolveMethodReference(kwDotNetLoadResolver* resolver, DotNetLibrary* library,
                                               const LibraryMethodRecord& record, DotNetNativeFallback fallback);
// The best match of name in meta's chain: the head without a signature,
// else the first candidate with the highest score above 0 (matchSignatures).
DotNetMethodDefinition* findMethod(kwDotNetMetaObject* meta, const char* name, const DotNetMethodDefinition* signature);
// The head of the chain of definitions under a name key (a hash-only key
// finds the chain of that hash), or null.
DotNetMethodDefinition* findMethodChain(kwDotNetMetaObject* meta, const Core::kwName& key);
// Takes out of meta's chains every definition that library owns (library
// may be null) and method itself (may be null); chains left empty leave the
// table. The virtual table is the caller's to rebuild.
void withdrawMethods(kwDotNetMetaObject* meta, const DotNetLibrary* library, const DotNetMethodDefinition* method);
// Merges base's chains into meta's and maps base's table keys (base built
// first).
void inheritMethods(kwDotNetLoadResolver* resolver, kwDotNetMetaObject* meta, kwDotNetMetaObject* base);
// Builds meta's virtual table once (`_baseMethodsInherited`).
void buildDispatchTables(kwDotNetLoadResolver* resolver, kwDotNetMetaObject* meta);
// A copy of a definition made in pool (parameters and locals copied, the
// body copied, `_next` null). Counted result.
DotNetMethodDefinition* copyMethodDefinition(const DotNetMethodDefinition* method, Core::kwMemoryPool* pool);

}  // namespace DotNet
