#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/hglwriter/hgl_writer.h"

// The assembly importer: turns a CLI assembly (a PE file with ECMA-335
// metadata, as the C# compiler writes it) into the equivalent script
// library, encoded by the library writer.
//
// What it carries over:
//   - classes, interfaces and int enums, with their instance fields, base
//     classes and implemented interfaces (nested classes are named
//     "Namespace.Outer/Inner");
//   - static fields, with the constants a static constructor stores into
//     them as their initial values (the runtime never runs a static
//     constructor);
//   - field initialisers of a constructor without parameters, as the
//     fields' defaults (the runtime creates such instances without running
//     that constructor): constants, a fresh object of a class, and the
//     length of a fixed instance array;
//   - methods with their IL bytes as compiled, every token renumbered into
//     the library's own tables (method definitions and references, field
//     references, static fields, referenced types, the string area), and
//     the largest stack height the runtime's evaluation of the body
//     reaches;
//   - references to the base class library, mapped by name to the
//     runtime's System classes (the table in cil_import.cpp);
//   - references to the types of other project libraries (assemblies other
//     than the base class library's, outside the System namespace): by
//     name, resolved by the loader against the libraries loaded before (a
//     value type of theirs is an int enum, the only value type a library
//     may have): base classes, interfaces, signatures, instance field
//     references and method references by name and signature;
//   - classes and enums marked with the attribute NativeAttribute (declared
//     by the Runtime library; attribute classes themselves are not
//     imported): the type record's native flag, so the loader binds the
//     class (enum) to the engine class (enum) of its name. Their constructors and extern methods are
//     the engine's: not carried over, their calls are references by name,
//     bound by the loader to the engine class's "<name>_Internal" natives
//     (or the natives of the name); they declare no instance fields;
//   - array initialisers (the compiler's copy of constant data into a new
//     array), as the stores of their items, and the empty array a params
//     call without arguments passes, as a new array of no items (the body
//     is re-encoded: branches, switch tables and exception clauses follow
//     their instructions);
//   - closed List<T>, Dictionary<K,V>, Action<T> and Func<T,TResult> types, as the library's type
//     specs of the runtime's collections, and foreach over a dictionary:
//     its enumerator and pairs become the runtime's objects of those
//     classes, and the finally block that only disposes the enumerator is
//     dropped (the runtime runs no finally block, and disposing its
//     enumerator does nothing).
//
// What the runtime cannot run is refused, naming the method, field or type:
// 64-bit integers, doubles, chars, native-sized integers, pointers,
// exception-handling clauses other than that finally block and the opcodes
// that throw, overflow-checked arithmetic, value types other than int enums
// and the dictionary's enumerator and pairs (an enumerator only in place:
// never copied, held in a field or passed), other generics (generic delegates other than
// Action<T> and Func<T,TResult> among them), multi-dimensional and nested arrays, explicit
// interface implementations, methods without a body that are neither
// abstract nor extern methods of a native class, instance fields of a native
// class, static fields of another library,
// more than 255 arguments or locals, static constructors that do more than
// store constants, constructors without parameters that do more than
// initialise fields, and references to base-class-library types the
// runtime has no class for.
//
// The assembly is outside input: every offset, size and index is checked
// (see cli_metadata.h) and a malformed body (an operand past its end, a
// branch into an instruction, a stack that underflows or disagrees where
// paths meet) is refused like an unsupported one.

namespace Cil {

// Builds the library; false with a sentence in *error (which names what
// was refused) when the assembly cannot be imported.
bool importAssembly(const uint8_t* data, size_t size, Hgl::Image* out, std::string* error);

}  // namespace Cil
