#pragma once

#include <cstddef>

#include "core/object/containers/smart_pointer.h"
#include "script/vm/native_binding.h"

// loadLibrary: reads one compiled script library (.hgl, library_image.h)
// into a DotNetLibrary, in a fixed sequence of passes: method metas, the
// library and its string area, types, type specs, static fields, the bases
// and fields of new classes (bases first, whatever the record order),
// referenced types, method definitions with their natives, interfaces,
// dispatch tables, method references, field references; then the load's
// new types enter the engine registry and static fields flagged so get
// fresh instances.
//
// The loader trusts nothing it reads: before it makes anything it checks
// the file against its own sizes (validateLibraryImage), and while it lays
// out classes it refuses a base that never resolves, a cycle of bases, a
// field whose type has no field kind, a class larger than an engine
// instance can be, and classes whose constructed fields would construct
// objects of their own class without end. A refused library gives the null
// result and an error report saying what was wrong where, and leaves no
// trace: nothing enters the registry or the type-name table, engine
// classes lose the attributes the load gave them, and type specs of
// earlier libraries lose this one as an owner. A file that cannot be
// opened gives the null result without a report.
//
// Block buffers and load records come from the "Temporary" pool and are
// freed before the loader returns; the library, its types and methods live
// in the "DotNet" pool. Main thread only.

namespace DotNet {

class DotNetLibrary;
class DotNetMethodDefinition;
class DotNetMethodMeta;
class DotNetRuntime;
class kwDotNetLoadResolver;

// Called instead of native binding for a method definition whose import
// description has an import tag.
using DotNetImportCallback = void (*)(kwDotNetLoadResolver* resolver, DotNetMethodDefinition* method,
                                      DotNetMethodMeta* meta);

// Loads the library at path (read through the engine's file object). out
// receives the library, or null.
void loadLibrary(Core::kwSmartPointer<DotNetLibrary>& out, const char* path, DotNetRuntime* runtime,
                 DotNetNativeFallback fallback, DotNetImportCallback importCallback);
// The same from bytes in memory; name stands for the path in reports.
void loadLibraryFromMemory(Core::kwSmartPointer<DotNetLibrary>& out, const void* bytes, size_t size, const char* name,
                           DotNetRuntime* runtime, DotNetNativeFallback fallback, DotNetImportCallback importCallback);

}  // namespace DotNet
