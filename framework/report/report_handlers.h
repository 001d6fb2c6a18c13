#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// Where reports and log lines go on the device: the debug console, an alert
// with an "OK" button, the plain output, or, while smoke tests run, the
// plain output and an immediate exit on the first error.

namespace ReportHandlers {

// Installs the handlers for this run (once, at framework initialisation):
// the console's nodes, the exception context, the notify level kWarning,
// then the smoke-test callback or the console listener, the console log
// output and (without a debugger) the alert callback.
void install(bool smokeTestsRequested);
// Removes the console listener and the log output; the report callback
// stays as it was.
void remove();

// The handlers themselves (each returns 0: never asks to break).
int smokeTestReportCallback(int severity, const char* text);
int alertReportCallback(int severity, const char* text);
int consoleReportListener(int severity, const char* text);
void consoleLogCallback(const char* channel, const char* text);

// The colour a log channel's lines get (from the hash of its lower-cased
// name), red, green, blue, alpha.
void channelColor(const char* channel, unsigned char rgba[4]);

// Answers whether a debugger is attached (tests install their own; null
// restores the real test).
using DebuggerQuery = bool (*)();
void setDebuggerQuery(DebuggerQuery query);

}  // namespace ReportHandlers

// The scripts' alerts:
//   showBox_Internal(title, message, button)    -1 while pending, then the
//                                               clicked button's index (0)
//   showAlert_Internal(title, message, button)  shows the alert
class IosReportInterface : public DotNet::Object {
  KW_CLASS_MEMBERS(IosReportInterface, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
