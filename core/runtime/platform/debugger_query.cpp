/*
 * Detects a tracer by scanning the kernel's status text for this process line by line; a missing
 * file, key or text reads as not traced.
 */
#include "core/runtime/platform/debugger_query.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Core {

bool kwStatusTextShowsTracer(const char* statusText) {
  if (statusText == nullptr) return false;
  static const char kKey[] = "TracerPid:";
  for (const char* line = statusText; line != nullptr && *line != '\0';) {
    if (std::strncmp(line, kKey, sizeof(kKey) - 1) == 0) {
      // strtol skips the tab after the key, so "TracerPid:\t0" gives 0 and false.
      return std::strtol(line + sizeof(kKey) - 1, nullptr, 10) != 0;
    }
    line = std::strchr(line, '\n');
    if (line != nullptr) ++line;
  }
  return false;
}

bool kwIsDebuggerAttached() {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) return false;
  char text[4096];
  const size_t n = std::fread(text, 1, sizeof(text) - 1, file);
  std::fclose(file);
  text[n] = '\0';
  return kwStatusTextShowsTracer(text);
}

}  // namespace Core
