#pragma once

#include "script/vm/library_image.h"

namespace Core {
class kwObjectList;
}  // namespace Core

// How the reader turns a library's type definitions into metas.
//
// A type whose record carries the native flag binds to an engine class or
// enum of its name (a class through the type-name table, so normally to the
// binding class that bindNativeMeta registered; an unknown dotted name
// binds through its last part, leaving a rename); every other type gets a
// meta of its own: a kwDotNetDynamicMetaEnum (base element type I4) or a
// kwDotNetDynamicMetaObject, named with the runtime prefix. The new metas
// are pending during the load and enter the engine registry in finishLoad,
// which also publishes the load's renames as type names.

namespace DotNet {

class DotNetLibrary;
class DotNetTypeDetails;
class kwDotNetLoadResolver;

// The load record of a type record: its target meta (possibly none) and,
// for classes, the base type and the class's engine attributes, which are
// appended to the meta's `_attributes`. Every attribute appended to a meta
// the load did not make is also appended to attached (meta, then
// attribute) when given, so that a refused load can take it off again.
// Counted result; null when memory runs out.
DotNetTypeDetails* createType(kwDotNetLoadResolver* resolver, DotNetLibrary* library, const LibraryTypeRecord& record,
                              Core::kwObjectList* attached);
// A details entry's interfaces (from the library's referenced types) and
// template parameters, for a target that is a script class.
void linkInterfaces(DotNetLibrary* library, DotNetTypeDetails* details);
// Renames become type names; the library's new metas, its type specs that
// no earlier library shares and its enums enter the engine registry; the
// resolver's tables are emptied.
void finishLoad(kwDotNetLoadResolver* resolver, DotNetLibrary* library);
// Takes a library's types out again (its release): a type spec leaves its
// owners and, with its last owner, the registry; a new class or enum
// leaves the registry; every script class of the library that no other
// library still shares has its tables cleared.
void withdrawLibraryTypes(DotNetLibrary* library);

}  // namespace DotNet
