#pragma once

#include "core/object/containers/hash_tables.h"
#include "core/object/handles/handle_name.h"
#include "core/runtime/text/string_ref.h"

// Reference-resolver sets as the object files use them:
//  - the name of an object: each resolver of the set, in table order, is
//    asked; the first that knows the object gives (its namespace, its name);
//  - the object of a handle name: the resolver registered under the
//    namespace resolves the name.

namespace Core {

class kwObject;

// The process-wide set (the external reference system's), created on
// first use.
kwReferenceResolverSet* kwGetGlobalResolverSet();
// 0 with nameSpace and name set; 1 when no resolver of the set (or no set)
// names the object.
int kwFindReferenceName(kwReferenceResolverSet* set, kwObject* object, kwStringRef& nameSpace, kwStringRef& name);
// False when no resolver of the set (or no set) may name objects of the
// dynamic class of object (each resolver's mayNameObjectsOfClassOf).
bool kwResolverSetMayName(kwReferenceResolverSet* set, kwObject* object);
// The object (no reference added), or null.
kwObject* kwFindObjectInResolverSet(kwReferenceResolverSet* set, const kwHandleName& name);

}  // namespace Core
