#pragma once

namespace Core {
class kwMetaObject;
}  // namespace Core

// The registration of the script runtime's classes.
//
// First form: registers the classes of the value model, threads and calls,
// the type system (meta kinds, tables, resolver, type details, attribute
// classes), methods and their import descriptions, libraries, and the
// System classes Object, MemberInfo, Type, Delegate, DelegateList and
// MulticastDelegate, in the order they take in the full list; the
// interpreter, the debugger, the value meta fields and the System library
// add theirs to the same list as they are built.

namespace DotNet {

// Ensures every runtime class is registered, in order; returns the last
// class's meta object.
Core::kwMetaObject* registerRuntimeTypes();

}  // namespace DotNet
