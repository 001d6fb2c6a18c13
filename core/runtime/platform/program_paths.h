#pragma once

#include <cstddef>

// The directory of the running program, as the framework gives it at
// start-up. Written once at start-up, read afterwards.

namespace Core {

constexpr size_t kwProgramDirectoryCapacity = 512;

// Keeps the directory part of the path: everything up to and including its
// last "/", at most 511 characters. A path without "/" leaves an empty text;
// null leaves the directory as it was.
void kwSetProgramPaths(const char* programPath);

// The program directory; "." until kwSetProgramPaths runs.
const char* kwGetProgramDirectory();

// The path of the running executable (/proc/self/exe) into buffer, cut to
// capacity - 1 characters; 0 on success, 1 when it cannot be read.
int kwReadProgramPath(char* buffer, size_t capacity);

}  // namespace Core
