#include "core/runtime/text/wildcard.h"

namespace Core {

// The expression is written straight into the destination with the cut
// applied as it goes; no intermediate buffer is needed.
int kwWildcardToRegex(const char* pattern, char* destination, size_t size) {
  if (destination == nullptr || size == 0) return 1;
  size_t used = 0;
  auto put = [&](const char* text) {
    for (; *text != '\0' && used + 1 < size; ++text) destination[used++] = *text;
  };
  if (pattern == nullptr) {
    destination[0] = '\0';
    return 1;
  }
  put("^");
  for (const char* p = pattern; *p != '\0'; ++p) {
    switch (*p) {
      case '*':
        put(".*");
        break;
      case '?':
        put(".?");
        break;
      case '.':
        put("\\.");
        break;
      default: {
        const char one[2] = {*p, '\0'};
        put(one);
        break;
      }
    }
  }
  put("$");
  destination[used] = '\0';
  return 0;
}

}  // namespace Core
