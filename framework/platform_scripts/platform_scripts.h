#pragma once

#include <cstdint>

#include "core/object/containers/singleton.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet

// Small platform services for the scripts: the browser, local
// notifications, the engine clock and today's date. Each native singleton
// (no fields) is seen by the scripts through its binding class, whose
// natives forward to it; `kwSystemTimeBindings` carries the natives of the
// Core's system time. Main thread only.

class BrowserInterface : public Core::kwTSingleton<BrowserInterface> {
  KW_CLASS_VIA(BrowserInterface, Core::kwSingleton, Core::kwTSingleton<BrowserInterface>, KW_NO_FIELDS)
 public:
  explicit BrowserInterface(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  // Hands the URL to the platform (which opens only web addresses, and
  // only while opening is allowed).
  void openBrowser(const Core::kwStringRef& url);
};

class NotificationInterface : public Core::kwTSingleton<NotificationInterface> {
  KW_CLASS_VIA(NotificationInterface, Core::kwSingleton, Core::kwTSingleton<NotificationInterface>, KW_NO_FIELDS)
 public:
  explicit NotificationInterface(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  // One notification at the local time now plus the seconds: the message,
  // badge 1, the default sound, no action, no repeat (nothing while the
  // online layer's local notifications are off).
  void scheduleNotification(int seconds, const Core::kwStringRef& message);
  // Cancels the notifications whose fire time is now plus the seconds, to
  // the second.
  void cancelNotifications(int seconds);
  void cancelAll();
};

class TimeOfDayScriptInterface : public Core::kwTSingleton<TimeOfDayScriptInterface> {
  KW_CLASS_VIA(TimeOfDayScriptInterface, Core::kwSingleton, Core::kwTSingleton<TimeOfDayScriptInterface>,
               KW_NO_FIELDS)
 public:
  explicit TimeOfDayScriptInterface(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  int getMonth();
  int getDay();
  int getYear();
  // Whole days from the given local date to today (both at midnight,
  // without daylight saving): positive for past dates, negative for future
  // ones; out-of-range months and days are normalised.
  int calcNumDaysPassed(int month, int day, int year);
};

// The engine clock as the scripts read it: units of 2^-18 s in 32 bits, so
// the count wraps every 16384 s; the seconds wrap with it.
uint32_t getSystemTicks();
float getSystemSeconds();

class BrowserInterfaceBindings : public DotNet::Object {
  KW_CLASS(BrowserInterfaceBindings, DotNet::Object, KW_NO_FIELDS)
};

class NotificationInterfaceBindings : public DotNet::Object {
  KW_CLASS(NotificationInterfaceBindings, DotNet::Object, KW_NO_FIELDS)
};

class kwSystemTimeBindings : public DotNet::Object {
  KW_CLASS(kwSystemTimeBindings, DotNet::Object, KW_NO_FIELDS)
};

class TimeOfDayScriptInterfaceBindings : public DotNet::Object {
  KW_CLASS(TimeOfDayScriptInterfaceBindings, DotNet::Object, KW_NO_FIELDS)
};

extern const DotNet::NativeTable kBrowserInterfaceBindingsNatives;
extern const DotNet::NativeTable kNotificationInterfaceBindingsNatives;
extern const DotNet::NativeTable kkwSystemTimeBindingsNatives;
extern const DotNet::NativeTable kTimeOfDayScriptInterfaceBindingsNatives;
