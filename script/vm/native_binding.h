#pragma once

#include "script/vm/method_call.h"

// How script methods without a body get engine natives as run functions.
//
// Method definitions bind by the index their record stores: the native at
// `_methodIndex` of the declaring class's meta-function table (flag 0x40,
// or any method with an index), a constructor without an index the no-op
// native, and the body-less methods of a delegate type (a class derived
// from MulticastDelegate, flag 0x40) the MulticastDelegate method of the
// same name, the constructor chosen by signature, with 8 stack slots.
// Method references bind by name: "<name>_Internal", then "<name>", in the
// class or its parents; a constructor without a native is the no-op.
// A method that finds nothing keeps the interpreter as its run function.

namespace DotNet {

class DotNetMethodDefinition;
class kwDotNetLoadResolver;

// Called for a method reference that finds no native: (resolver, method,
// type name, method name, 0).
using DotNetNativeFallback = void (*)(kwDotNetLoadResolver* resolver, DotNetMethodDefinition* method,
                                      const char* typeName, const char* methodName, int flags);

// The native of constructors without one: returns 3 (void).
int nativeNoOp(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result);

// Binds a method definition without a body by its index (see above);
// nothing for a method with a body or flag 0x20.
void bindMethodNative(DotNetMethodDefinition* method);
// Binds a constructor that takes arguments to the native its class's table
// names for ".ctor" with those parameter types ("constructor_Internal" of
// "float"); false, leaving it as it is, when the table has none.
bool bindConstructorNative(DotNetMethodDefinition* method);
// Binds a method by its class's type name and its name (see above).
void bindNativeMethod(kwDotNetLoadResolver* resolver, DotNetMethodDefinition* method, const char* typeName,
                      const char* methodName, int flags, DotNetNativeFallback fallback);

}  // namespace DotNet
