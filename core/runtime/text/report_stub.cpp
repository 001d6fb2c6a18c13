// Temporary stand-ins until the report channels land; their source replaces
// this file.
#include <cstdio>
#include "core/runtime/text/report.h"
namespace Core {
// The severity is ignored: each report goes to stderr with a newline added, and the result is 0
// even if writing fails.
int kwReportV(int, const char* format, va_list args) {
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  return 0;
}
// Variadic arguments cannot be forwarded directly, so each wrapper passes them to kwReportV as a
// va_list.
#define KW_STUB_REPORT(fn, sev)           \
  int fn(const char* format, ...) {       \
    va_list a;                            \
    va_start(a, format);                  \
    int r = kwReportV(sev, format, a);    \
    va_end(a);                            \
    return r;                             \
  }
KW_STUB_REPORT(kwReportError, 1)
KW_STUB_REPORT(kwReportWarning, 2)
KW_STUB_REPORT(kwReportNotice, 3)
KW_STUB_REPORT(kwReportInfo, 4)
int kwOutput(const char* format, ...) {
  va_list a;
  va_start(a, format);
  // Unlike kwReportV, adds no newline: the format must carry its own.
  std::vfprintf(stderr, format, a);
  va_end(a);
  return 0;
}
void kwDebugBreak() {}
void kwSetDebugBreakHook(kwDebugBreakHook) {}
}  // namespace Core
