#pragma once

// Whether a debugger (any tracer) is attached to this process.

namespace Core {

// Reads TracerPid from /proc/self/status; false when it cannot be read.
bool kwIsDebuggerAttached();

// The same test on the text of a status file: true when its "TracerPid:"
// line names a process other than 0.
bool kwStatusTextShowsTracer(const char* statusText);

}  // namespace Core
