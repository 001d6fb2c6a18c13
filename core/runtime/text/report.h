#pragma once

#include <cstdarg>

// Reports, plain output and the debugger break.
//
// A report has a severity (ReportType); it is printed as its severity name,
// ": ", the message and the context lines of the reporting thread, and only
// when its severity is at or below the error or notify report level.
// Every reporting site checks the result: exactly 1 asks to stop in the
// debugger, which the site does through kwDebugBreak().

namespace Core {

enum ReportType : int {
  kInternalError = 0,
  kError = 1,
  kWarning = 2,
  kNotice = 3,
  kInfo = 4,
};

using kwReportCallback = int (*)(int severity, const char* text);
using kwOutputCallback = void (*)(const char* text);

// The one report path: returns what the report callback returned, or 0 when
// the report was filtered out.
int kwReportV(int severity, const char* format, va_list args);

// The wrappers, severities 1 to 4.
int kwReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int kwReportWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
int kwReportNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));
int kwReportInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Unfiltered output: formats into 1024 bytes and passes the text on.
int kwOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Stops in the debugger: raises SIGTRAP through the break hook. On this host
// the default hook raises only when a debugger is attached (otherwise the
// signal would end the process); tests install a hook that counts the calls.
using kwDebugBreakHook = void (*)();
void kwDebugBreak();
void kwSetDebugBreakHook(kwDebugBreakHook hook);  // null restores the default

// The usual call at a reporting site: stop in the debugger when the report
// asked for it.
#define KW_REPORT_BREAK(call)            \
  do {                                   \
    if ((call) == 1) ::Core::kwDebugBreak(); \
  } while (0)

}  // namespace Core
