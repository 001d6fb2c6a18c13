#pragma once

#include <cstddef>

// The hooks that put script frames into the engine's call stacks.
//
// The call-stack capture calls addScriptFramesToCallStack after capturing:
// while a script thread runs, the method of each of its frames (head first)
// is inserted before the first return address inside the run loop
// ([_topOfRunLoop, _bottomOfRunLoop)), later entries moving up and what
// exceeds the capacity dropped. The symbolizer asks describeScriptAddress
// about the addresses it cannot name: a method definition of the script
// pool is named "[DotNet] <declaring type>.<method>".

namespace DotNet {

struct DotNetMethodCall;
struct DotNetThread;
class DotNetData;
class kwDotNetDebugger;

// (frames, capacity, captured count) -> the new count.
int addScriptFramesToCallStack(void** frames, int capacity, int count);
// 0 with the name in buffer (cut to size) for a script method, 1 otherwise.
int describeScriptAddress(const void* address, char* buffer, size_t size);
// Installs and removes both hooks.
void installDebugHooks();
void removeDebugHooks();

// The script debugger's hooks in the thread runner. While no runtime has a
// debugger (DotNetRuntime::setDebugger) the runner only tests the count; a
// break byte then travels up as before and execution goes on after it.
//
// serviceBreak: frame stopped at the break byte before its `_pc`. The
// debugger is told (a byte it patched is a breakpoint, any other a user
// break) and, for a patched byte, the instruction it replaced runs whole,
// as it stands when the break ends; a rewrite of that instruction into a
// private form is recorded as its opcode and the break byte stays. Returns
// that instruction's code (0 to go on).
// reportMethodExit: frame returns (code 2 or 3) with result.
extern int gAttachedDebuggers;
inline bool isDebuggerAttached() { return gAttachedDebuggers != 0; }
kwDotNetDebugger* attachedDebugger(const DotNetThread* thread);
int serviceBreak(DotNetMethodCall* frame, DotNetThread* thread, DotNetData* result);
void reportMethodExit(DotNetMethodCall* frame, DotNetThread* thread, int code, DotNetData* result);

}  // namespace DotNet
