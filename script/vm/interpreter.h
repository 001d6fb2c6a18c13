#pragma once

#include "script/vm/method_call.h"

// The run function of every script method with a body: it executes the
// frame's method body on the bytecode interpreter.
//
// First form: the interpreter's run loop replaces this entry; until then a
// body finishes at once without a result (as a method without a run
// function does), so methods with bodies can be loaded, listed and
// dispatched but do nothing.

namespace DotNet {

int runInterpreter(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result);

}  // namespace DotNet
