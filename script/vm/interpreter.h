#pragma once

#include <cstdint>

#include "script/vm/method_call.h"

// The bytecode interpreter: the run function of every script method with a
// body, which executes the frame's method body from `_pc`.
//
// runInterpreter runs until an instruction reports a code and returns it:
// 1 at a break byte, 2 or 3 from ret, 4 when a call suspended the thread,
// 6 (kDotNetExitEnded) when a fault ended the thread; any other code a call
// reports is passed up. A frame suspended by a call is resumed by calling
// runInterpreter on it again, at the instruction after the call.
//
// executeOpcode executes one instruction whose opcode byte `_pc` has
// already passed (the debugger runs the byte a break byte replaced this
// way), leaves `_pc` at the next instruction and returns 0 to go on or the
// code to pass up.
//
// Bodies come verified from the library loader (verifier.h): they decode,
// stay inside their bounds and their stack, and hold no private opcode.
// Main thread only; the in-place rewrites are not synchronised.

namespace DotNet {

int runInterpreter(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result);
int executeOpcode(uint8_t opcode, DotNetMethodCall* call, DotNetThread* thread, DotNetData* result);

}  // namespace DotNet
