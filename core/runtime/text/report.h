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

// The printed name of a severity: "INTERNAL ERROR", "ERROR", "WARNING",
// "NOTICE", "INFO", and "UNKNOWN" for any other value.
const char* kwGetReportTypeName(int severity);
// The ReportType whose enumerator name ("kInternalError" ... "kInfo") is the
// text; -1 when none is.
int kwGetReportTypeFromName(const char* name);

// (severity, text) -> result; the report's result is the callback's.
using kwReportCallback = int (*)(int severity, const char* text);
// Same shape as the callback; its result is ignored.
using kwReportListener = int (*)(int severity, const char* text);
using kwOutputCallback = void (*)(const char* text);

// The one report path: returns what the report callback returned, or 0 when
// the report was filtered out.
int kwReportV(int severity, const char* format, va_list args);

// The wrappers, severities 1 to 4.
int kwReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int kwReportWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
int kwReportNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));
int kwReportInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Unfiltered output: formats into 1024 bytes (cut at 1023 characters) and
// passes the text to the output callback; always 0.
int kwOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The defaults. The report callback prints the text when severity <= the
// notify level and returns 1 when severity <= the error level and the
// break-on-error flag is set, else 0. Both print through the system log.
int kwDefaultReportCallback(int severity, const char* text);
void kwDefaultOutputCallback(const char* text);

// Report state. The callback is never null: setting null restores
// kwDefaultReportCallback. A null listener removes it.
void kwSetReportCallback(kwReportCallback callback);
kwReportCallback kwGetReportCallback();
void kwSetReportListener(kwReportListener listener);
int kwGetErrorReportLevel();
void kwSetNotifyReportLevel(int level);
int kwGetNotifyReportLevel();
bool kwGetBreakOnError();

// Reads "Core/@errorReportLevel", "Core/@notifyReportLevel" and
// "Core/@breakOnError" from the current settings registry (nothing changes
// while there is none) and makes standard output line-buffered.
void kwReadReportSettings();

// kwIsDebuggerAttached: core/runtime/platform/debugger_query.h.

// Counts a budget that a level or a frame outgrew and that lost the work
// past it (a body not made, a walk or a geometry not drawn), after its
// report: a program run that counted one ends with status 1. Thread-safe.
void kwNoteBudgetExceeded();
int kwGetBudgetsExceeded();
void kwResetBudgetsExceeded();

// The system log that the default callbacks print to: standard error, one
// line per message (a newline is added when the text has none). Tests and
// hosts may route it elsewhere; null restores standard error.
void kwSetSystemLogSink(kwOutputCallback sink);
void kwWriteSystemLog(const char* text);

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
