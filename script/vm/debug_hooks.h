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

// (frames, capacity, captured count) -> the new count.
int addScriptFramesToCallStack(void** frames, int capacity, int count);
// 0 with the name in buffer (cut to size) for a script method, 1 otherwise.
int describeScriptAddress(const void* address, char* buffer, size_t size);
// Installs and removes both hooks.
void installDebugHooks();
void removeDebugHooks();

}  // namespace DotNet
