#pragma once

namespace Core {
class kwMetaObject;
}  // namespace Core

// The registration of the script runtime's classes: the System library,
// the value model, threads and calls, the type system, methods, libraries,
// the debugger's classes and the value meta-field kinds, 115 classes in a
// fixed order.

namespace DotNet {

// Ensures every runtime class is registered, in order; returns the last
// class's meta object.
Core::kwMetaObject* registerRuntimeTypes();
// The registered names of the runtime classes, in registration order.
const char* const* getRuntimeTypeNames(int* count);

}  // namespace DotNet
