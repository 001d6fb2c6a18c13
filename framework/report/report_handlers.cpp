/*
 * Routes reports and log lines to the debug console, an alert box or the plain output, and gives
 * scripts two native calls for alerts. install picks the route once: a smoke-test run gets a
 * callback that exits on an error, other runs get the console listener, the log output and, with
 * no debugger attached, the alert callback. The handlers share no state of their own; they compare
 * each severity with the global notify and error levels and look the console up on each call.
 */
#include "framework/report/report_handlers.h"

#include <cstdio>
#include <cstdlib>

#include "core/object/registration/class_registration.h"
#include "core/runtime/platform/debugger_query.h"
#include "core/runtime/platform/exception_context.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/log_handler.h"
#include "core/runtime/text/report.h"
#include "framework/app/platform_bridge.h"
#include "framework/report/debug_console.h"
#include "script/system/native_tables.h"
#include "script/vm/script_meta_object.h"

namespace ReportHandlers {

namespace {

DebuggerQuery gDebuggerQuery = nullptr;

// An installed query replaces the platform test entirely; install asks it just once, so a later
// change has no effect on the callback already chosen.
bool debuggerAttached() { return gDebuggerQuery != nullptr ? gDebuggerQuery() : Core::kwIsDebuggerAttached(); }

// Lower numbers are more severe: with level 1, severities 0 and 1 pass and 2 does not.
bool within(int severity, int level) { return severity <= level; }

}  // namespace

void setDebuggerQuery(DebuggerQuery query) { gDebuggerQuery = query; }

int smokeTestReportCallback(int severity, const char* text) {
  // This test comes first, so a report outside the notify level never ends the run, even when it
  // is within the error level.
  if (!within(severity, Core::kwGetNotifyReportLevel())) return 0;
  Core::kwOutput("%s", text != nullptr ? text : "");
  if (within(severity, Core::kwGetErrorReportLevel())) {
    Core::kwOutput("%c\n", 0x1A);
    // _Exit runs no exit handlers and need not flush stdio, so buffered output has to be flushed
    // here or the failing report could be lost.
    std::fflush(nullptr);
    std::_Exit(-1);
  }
  return 0;
}

int alertReportCallback(int severity, const char* text) {
  if (text == nullptr) text = "";
  if (within(severity, Core::kwGetErrorReportLevel())) {
    // Does not wait; while an earlier box is pending this reports on it.
    PlatformBridge::showBox("Kilnworks Report Handler", text, "OK");
  }
  // Tested apart from the error level, so an error within both levels gets the box and the output
  // line.
  if (within(severity, Core::kwGetNotifyReportLevel())) Core::kwOutput("%s", text);
  return 0;
}

int consoleReportListener(int severity, const char* text) {
  if (!within(severity, Core::kwGetNotifyReportLevel())) return 0;
  if (DebugConsole* console = DebugConsole::findInstance()) {
    console->addLine(text != nullptr ? text : "", DebugConsoleColor{255, 64, 64, 255});
  }
  return 0;
}

// Each colour takes two hash bits, the higher one winning: with just bits 3 and 1 set, red is 128,
// green 255 and blue 0. A channel keeps its colour whatever the case of its name.
void channelColor(const char* channel, unsigned char rgba[4]) {
  const uint32_t h = Core::kwHashStringCaseInsensitive(channel != nullptr ? channel : "", 0x811C9DC5u);
  auto component = [h](int high, int low) -> unsigned char {
    if (h & (1u << high)) return 128;
    if (h & (1u << low)) return 255;
    return 0;
  };
  rgba[0] = component(3, 0);
  rgba[1] = component(4, 1);
  rgba[2] = component(5, 2);
  rgba[3] = 255;
}

void consoleLogCallback(const char* channel, const char* text) {
  if (channel == nullptr) channel = "";
  if (text == nullptr) text = "";
  char buffer[1024];
  // The buffer holds 1023 characters and the terminator; a longer line is cut there, its closing
  // newline included.
  std::snprintf(buffer, sizeof buffer, "[%s]: %s\n", channel, text);
  unsigned char rgba[4];
  channelColor(channel, rgba);
  if (DebugConsole* console = DebugConsole::findInstance()) {
    console->addLine(buffer, DebugConsoleColor{rgba[0], rgba[1], rgba[2], rgba[3]});
  }
  Core::kwOutput("%s", buffer);
}

void install(bool smokeTestsRequested) {
  // The ring is filled before the listener and log output go in, since addLine drops lines while
  // there are no nodes.
  if (DebugConsole* console = DebugConsole::getInstance()) console->initialize();
  if (Core::kwExceptionContext* context = Core::kwExceptionContext::getInstance()) context->activate();
  Core::kwSetNotifyReportLevel(Core::kWarning);
  if (smokeTestsRequested) {
    Core::kwSetReportCallback(&smokeTestReportCallback);
    // Leaving here keeps smoke-test runs free of the alert box and the console handlers, debugger
    // or not.
    return;
  }
  Core::kwSetReportListener(&consoleReportListener);
  if (Core::kwLogHandler* log = Core::kwLogHandler::getInstance()) log->output = &consoleLogCallback;
  if (!debuggerAttached()) Core::kwSetReportCallback(&alertReportCallback);
}

// Clears both hooks whoever set them; the notify level and the debugger query stay as they are.
void remove() {
  Core::kwSetReportListener(nullptr);
  if (Core::kwLogHandler* log = Core::kwLogHandler::getInstance()) log->output = nullptr;
}

}  // namespace ReportHandlers

namespace {

using namespace DotNet;

int showBox(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // These locals must outlive the bridge call, because the c_str pointers passed to it point into
  // them.
  const Core::kwStringRef title(argument(call, 0).getString());
  const Core::kwStringRef message(argument(call, 1).getString());
  const Core::kwStringRef button(argument(call, 2).getString());
  return returnInt(result, PlatformBridge::showBox(title.c_str(), message.c_str(), button.c_str()));
}

int showAlert(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const Core::kwStringRef title(argument(call, 0).getString());
  const Core::kwStringRef message(argument(call, 1).getString());
  const Core::kwStringRef button(argument(call, 2).getString());
  PlatformBridge::showAlert(title.c_str(), message.c_str(), button.c_str());
  return kDotNetExitReturnVoid;
}

constexpr NativeEntry kReportEntries[] = {
    {"showBox_Internal", &showBox, "showBox", "string,string,string"},
    {"showAlert_Internal", &showAlert, "showAlert", "string,string,string"},
};
// The count is computed from the array, so a new row in kReportEntries needs no other change here.
const NativeTable kReportNatives{"IosReportInterface", kReportEntries,
                                 static_cast<int>(sizeof(kReportEntries) / sizeof(kReportEntries[0]))};

}  // namespace

KW_REGISTER_CLASS(IosReportInterface, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kReportNatives>})
