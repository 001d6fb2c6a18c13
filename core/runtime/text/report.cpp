/*
 * Turns a severity and a printf-style message into one text and passes it to a replaceable
 * callback, then to an optional listener. The four wrappers funnel into kwReportV, which drops
 * what both levels exclude and adds the calling thread's context lines. Unless replaced, the
 * callback prints through kwWriteSystemLog, to a sink or standard error, and a result of 1 tells
 * the reporting site to call kwDebugBreak. Levels, callbacks and hooks live in process-wide
 * atomics that start with working defaults, so reports work before kwReadReportSettings has run.
 */
#include "core/runtime/text/report.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "core/runtime/platform/debugger_query.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report_context.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

namespace {

// Counts the terminating null, so vsnprintf cuts a message at 1023 characters.
constexpr int kMessageCapacity = 1024;
constexpr int kReportCapacity = 2048;

// Report state. Written at start-up (and by hosts at any time), read by
// reports from every thread: relaxed atomics keep the reads free of locks.
std::atomic<int> gErrorReportLevel{kError};
// With these starting levels, 1 and 3, a notice (3) is reported and an info (4) is dropped.
std::atomic<int> gNotifyReportLevel{kNotice};
std::atomic<bool> gBreakOnError{false};
std::atomic<kwReportCallback> gReportCallback{&kwDefaultReportCallback};
std::atomic<kwReportListener> gReportListener{nullptr};
// The output callback of kwOutput; the Core offers no setter for it.
std::atomic<kwOutputCallback> gOutputCallback{&kwDefaultOutputCallback};
std::atomic<kwOutputCallback> gSystemLogSink{nullptr};
std::atomic<kwDebugBreakHook> gDebugBreakHook{nullptr};

// Indexed by severity, so the order must follow the ReportType values, as must the enumerator
// names below.
const char* const kReportTypeNames[] = {"INTERNAL ERROR", "ERROR", "WARNING", "NOTICE", "INFO"};
const char* const kReportTypeEnumerators[] = {"kInternalError", "kError", "kWarning", "kNotice", "kInfo"};

// The default break: stop in the debugger when one is attached. Without one
// SIGTRAP would end the process.
void defaultDebugBreak() {
  if (kwIsDebuggerAttached()) std::raise(SIGTRAP);
}

// A level setting: its text names a ReportType; a text naming none gives 1.
// A missing setting leaves the level alone (its default text is the name of
// the level's initial value, and nothing is written back).
void readLevel(kwRegistry* registry, const char* path, std::atomic<int>* level) {
  kwStringRef text;
  if (registry->getString(path, text, 0) != 0) return;
  const int value = kwGetReportTypeFromName(text.c_str());
  level->store(value >= 0 ? value : kError, std::memory_order_relaxed);
}

}  // namespace

const char* kwGetReportTypeName(int severity) {
  if (severity < kInternalError || severity > kInfo) return "UNKNOWN";
  return kReportTypeNames[severity];
}

int kwGetReportTypeFromName(const char* name) {
  if (name == nullptr) return -1;
  for (int i = kInternalError; i <= kInfo; ++i) {
    // The match is exact and case-sensitive: "kWarning" gives 2, while "WARNING" or "warning"
    // gives -1, which readLevel turns into kError.
    if (std::strcmp(name, kReportTypeEnumerators[i]) == 0) return i;
  }
  return -1;
}

// Lower numbers are more severe, and passing one level is enough. With error level 1 and notify
// level 3, a warning (2) is above the first but within the second, so it goes out.
int kwReportV(int severity, const char* format, va_list args) {
  // Filtered reports cost the two comparisons only.
  if (severity > gErrorReportLevel.load(std::memory_order_relaxed) &&
      severity > gNotifyReportLevel.load(std::memory_order_relaxed)) {
    return 0;
  }
  char message[kMessageCapacity];
  message[0] = '\0';
  if (format != nullptr) std::vsnprintf(message, sizeof message, format, args);

  kwStackStringBuf<kReportCapacity> text;
  text.append(kwGetReportTypeName(severity));
  text.append(": ");
  text.append(message);
  text.appendChar('\n');
  kwReportContext::appendContextLines(text);

  const kwReportCallback callback = gReportCallback.load(std::memory_order_relaxed);
  const int result = callback(severity, text.c_str());
  // The pointer is loaded once into a local, so clearing the listener from another thread between
  // test and call cannot turn it null here.
  if (const kwReportListener listener = gReportListener.load(std::memory_order_relaxed)) {
    listener(severity, text.c_str());
  }
  return result;
}

#define KW_REPORT_WRAPPER(function, severity)        \
  int function(const char* format, ...) {            \
    va_list args;                                    \
    va_start(args, format);                          \
    const int result = kwReportV(severity, format, args); \
    va_end(args);                                    \
    return result;                                   \
  }
KW_REPORT_WRAPPER(kwReportError, kError)
KW_REPORT_WRAPPER(kwReportWarning, kWarning)
KW_REPORT_WRAPPER(kwReportNotice, kNotice)
KW_REPORT_WRAPPER(kwReportInfo, kInfo)
#undef KW_REPORT_WRAPPER

int kwOutput(const char* format, ...) {
  char text[kMessageCapacity];
  text[0] = '\0';
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  if (const kwOutputCallback output = gOutputCallback.load(std::memory_order_relaxed)) output(text);
  return 0;
}

// Tests the levels again because kwReportV lets a report through when either admits it. With error
// level 2 and notify level 1, a warning (2) is not printed, yet returns 1 when break-on-error is
// set.
int kwDefaultReportCallback(int severity, const char* text) {
  if (severity <= gNotifyReportLevel.load(std::memory_order_relaxed)) kwWriteSystemLog(text);
  return severity <= gErrorReportLevel.load(std::memory_order_relaxed) && gBreakOnError.load(std::memory_order_relaxed)
             ? 1
             : 0;
}

void kwDefaultOutputCallback(const char* text) { kwWriteSystemLog(text); }

void kwSetReportCallback(kwReportCallback callback) {
  // kwReportV calls the stored pointer without a null test, so null must not be stored.
  gReportCallback.store(callback != nullptr ? callback : &kwDefaultReportCallback, std::memory_order_relaxed);
}
kwReportCallback kwGetReportCallback() { return gReportCallback.load(std::memory_order_relaxed); }
void kwSetReportListener(kwReportListener listener) { gReportListener.store(listener, std::memory_order_relaxed); }
int kwGetErrorReportLevel() { return gErrorReportLevel.load(std::memory_order_relaxed); }
void kwSetNotifyReportLevel(int level) { gNotifyReportLevel.store(level, std::memory_order_relaxed); }
int kwGetNotifyReportLevel() { return gNotifyReportLevel.load(std::memory_order_relaxed); }
bool kwGetBreakOnError() { return gBreakOnError.load(std::memory_order_relaxed); }

void kwReadReportSettings() {
  kwRegistry* registry = kwRegistry::getCurrent();
  if (registry == nullptr) return;
  // Line-buffered standard output, once per process.
  static char stdoutBuffer[2048];
  static std::atomic<bool> buffered{false};
  // exchange returns the old value, so one caller alone sets the buffer, even when threads race.
  // The buffer is static because stdout goes on using it after this function returns.
  if (!buffered.exchange(true)) {
    std::fflush(stdout);
    std::setvbuf(stdout, stdoutBuffer, _IOLBF, sizeof stdoutBuffer);
  }
  readLevel(registry, "Core/@errorReportLevel", &gErrorReportLevel);
  readLevel(registry, "Core/@notifyReportLevel", &gNotifyReportLevel);
  bool breakOnError = kwIsDebuggerAttached();
  registry->getBool("Core/@breakOnError", breakOnError, 0);
  gBreakOnError.store(breakOnError, std::memory_order_relaxed);
}

void kwDebugBreak() {
  const kwDebugBreakHook hook = gDebugBreakHook.load(std::memory_order_relaxed);
  if (hook != nullptr) {
    hook();
  } else {
    defaultDebugBreak();
  }
}

void kwSetDebugBreakHook(kwDebugBreakHook hook) { gDebugBreakHook.store(hook, std::memory_order_relaxed); }

void kwSetSystemLogSink(kwOutputCallback sink) { gSystemLogSink.store(sink, std::memory_order_relaxed); }

void kwWriteSystemLog(const char* text) {
  if (text == nullptr) text = "";
  if (const kwOutputCallback sink = gSystemLogSink.load(std::memory_order_relaxed)) {
    // A sink gets the text unchanged; the newline is added on the standard error path alone.
    sink(text);
    return;
  }
  const size_t n = std::strlen(text);
  std::fputs(text, stderr);
  // The empty text is tested first, since text[n - 1] would then read before the string; it prints
  // as a bare newline.
  if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
}

namespace {
std::atomic<int> gBudgetsExceeded{0};
}  // namespace

// Relaxed order is enough: the addition is atomic, and the count publishes no other data.
void kwNoteBudgetExceeded() { gBudgetsExceeded.fetch_add(1, std::memory_order_relaxed); }
int kwGetBudgetsExceeded() { return gBudgetsExceeded.load(std::memory_order_relaxed); }
void kwResetBudgetsExceeded() { gBudgetsExceeded.store(0, std::memory_order_relaxed); }

}  // namespace Core
