/*
 * Keeps the program's directory in one static buffer and reads the executable's path from
 * /proc/self/exe on request. Both copies are cut to fit and end with a terminator.
 */
#include "core/runtime/platform/program_paths.h"

#include <unistd.h>

#include <cstring>

namespace Core {

namespace {
char gProgramDirectory[kwProgramDirectoryCapacity] = ".";
}  // namespace

void kwSetProgramPaths(const char* programPath) {
  if (programPath == nullptr) return;
  const char* slash = std::strrchr(programPath, '/');
  // The slash itself is kept: "/opt/app/run" has its last one at index 8, so 9 characters,
  // "/opt/app/", remain.
  size_t length = slash == nullptr ? 0 : static_cast<size_t>(slash - programPath) + 1;
  if (length > kwProgramDirectoryCapacity - 1) length = kwProgramDirectoryCapacity - 1;
  std::memcpy(gProgramDirectory, programPath, length);
  gProgramDirectory[length] = '\0';
}

const char* kwGetProgramDirectory() { return gProgramDirectory; }

int kwReadProgramPath(char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 1;
  char path[4096];
  // readlink writes no terminator, so only the first n bytes of path are valid.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) {
    buffer[0] = '\0';
    return 1;
  }
  size_t length = static_cast<size_t>(n);
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(buffer, path, length);
  buffer[length] = '\0';
  return 0;
}

}  // namespace Core
