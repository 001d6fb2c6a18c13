/*
 * Lets scripts open a web page, schedule and cancel local notifications, read the engine clock and
 * ask for today's date. A script call lands in a small native function, which reads its arguments
 * and forwards to the native singleton in argument 0, or does nothing (0 for a number) when that
 * object is missing; the clock functions need no object. The entry tables match script methods to
 * these functions, and the registrations at the end attach them to the binding classes. No state
 * is kept here, so the time is read afresh on every call.
 */
#include "framework/platform_scripts/platform_scripts.h"

#include <ctime>

#include "core/object/registration/class_registration.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/platform/time_of_day.h"
#include "framework/app/platform_bridge.h"
#include "framework/timers/script_args.h"
#include "framework/timers/wall_clock.h"
#include "online/services/loamfast/local_notifications.h"
#include "script/bindings/binding_support.h"
#include "script/values/dotnet_pools.h"

// ---- The operations ----

void BrowserInterface::openBrowser(const Core::kwStringRef& url) { PlatformBridge::openUrl(url.c_str()); }

void NotificationInterface::scheduleNotification(int seconds, const Core::kwStringRef& message) {
  lfLocalNotificationSettings settings;
  // The defaults have to come first, because filling them in later would overwrite the fields set
  // below. What is not set here, such as the sound, keeps its default.
  lfGetDefaultLocalNotification(&settings);
  const Core::kwTimeOfDay when = Core::kwTimeOfDay::addSeconds(WallClock::localNow(), seconds);
  settings.second = when.second;
  settings.minute = when.minute;
  settings.hour = when.hour;
  settings.day = when.day;
  settings.month = when.month;
  settings.year = when.year;
  // This points into the caller's text, so the message must stay alive until the schedule call
  // below has returned.
  settings.alertBody = message.c_str();
  settings.badgeNumber = 1;
  settings.hasAction = false;
  settings.repeatUnit = LF_TIME_UNIT_NONE;
  lfScheduleLocalNotificationWithSettings(&settings, nullptr, 0);
}

void NotificationInterface::cancelNotifications(int seconds) {
  // No handle is kept from scheduling, so the fire time is worked out again from the present
  // moment. A notification scheduled at 10:00:00 with 60 fires at 10:01:00; cancelling it at
  // 10:00:20 takes 40, not 60.
  const Core::kwTimeOfDay when = Core::kwTimeOfDay::addSeconds(WallClock::localNow(), seconds);
  PlatformBridge::cancelLocalNotification(when.year, when.month, when.day, when.hour, when.minute, when.second);
}

void NotificationInterface::cancelAll() { PlatformBridge::cancelAllLocalNotifications(); }

// Each getter reads the clock anew, so calls made on both sides of midnight can belong to
// different dates.
int TimeOfDayScriptInterface::getMonth() { return WallClock::localNow().month; }
int TimeOfDayScriptInterface::getDay() { return WallClock::localNow().day; }
int TimeOfDayScriptInterface::getYear() { return WallClock::localNow().year; }

// Both dates are turned into seconds by mktime under the same rule, standard time at midnight, so
// the difference is made of 86400-second days even when daylight saving starts or ends between
// them.
int TimeOfDayScriptInterface::calcNumDaysPassed(int month, int day, int year) {
  const time_t now = WallClock::now();
  struct tm local {};
  localtime_r(&now, &local);
  struct tm today {};
  // Only the date is copied and the hour, minute and second stay zero, so the result does not
  // depend on the time of day.
  today.tm_year = local.tm_year;
  today.tm_mon = local.tm_mon;
  today.tm_mday = local.tm_mday;
  today.tm_isdst = 0;
  struct tm given {};
  // struct tm counts years from 1900 and months from 0. Month 13 of 2023 becomes tm_mon 12, which
  // mktime carries into January 2024.
  given.tm_year = year - 1900;
  given.tm_mon = month - 1;
  given.tm_mday = day;
  given.tm_isdst = 0;
  // From 1 March to 10 March 2024 the difference is 777600 s, and 777600 / 86400 = 9.
  const int64_t difference = static_cast<int64_t>(mktime(&today)) - static_cast<int64_t>(mktime(&given));
  return static_cast<int>(difference / 86400);
}

uint32_t getSystemTicks() {
  const uint64_t rate = Core::kwSystemTime::getTickRate();
  // A clock without a rate reads as 0 instead of dividing by zero.
  if (rate == 0) return 0;
  const uint64_t ticks = Core::kwSystemTime::getTicks() >> Core::kwSystemTime::getShift();
  // Multiplying before dividing keeps the fraction of a second: at a rate of 1000, 1500 ticks give
  // 1500 * 262144 / 1000 = 393216, which is 1.5 s. The cast keeps the low 32 bits, hence the wrap.
  return static_cast<uint32_t>((ticks << 18) / rate);
}

// A float holds 24 significant bits, so from 64 s on (2^24 ticks) the steps grow, up to 256 ticks
// or about 1 ms just before the wrap.
float getSystemSeconds() { return static_cast<float>(getSystemTicks()) * (1.0f / 262144.0f); }

// ---- The natives ----

using namespace DotNet;
using FrameworkNatives::kVoid;

namespace {

template <class T>
int getPlatformScriptsInstance(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return FrameworkNatives::returnObject(result, T::getInstance());
}

// A null script string becomes an empty text, so the reference is never built from null. Argument
// 0 is the object, so a method's own parameters start at 1.
Core::kwStringRef textArgument(DotNetMethodCall* call, int i) {
  const char* text = argument(call, i).getString();
  return Core::kwStringRef(text != nullptr ? text : "");
}

int openBrowser(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const char* url = argument(call, 1).getString();
  // Unlike a notification's message, a null URL is not turned into an empty text: the call is
  // dropped.
  if (BrowserInterface* browser = FrameworkNatives::objectOf<BrowserInterface>(call, 0); browser != nullptr && url != nullptr) {
    browser->openBrowser(Core::kwStringRef(url));
  }
  return kVoid;
}

int scheduleNotification(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (auto* notifications = FrameworkNatives::objectOf<NotificationInterface>(call, 0)) {
    notifications->scheduleNotification(argument(call, 1).getInt(), textArgument(call, 2));
  }
  return kVoid;
}

int cancelNotifications(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (auto* notifications = FrameworkNatives::objectOf<NotificationInterface>(call, 0)) {
    notifications->cancelNotifications(argument(call, 1).getInt());
  }
  return kVoid;
}

int cancelAll(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (auto* notifications = FrameworkNatives::objectOf<NotificationInterface>(call, 0)) notifications->cancelAll();
  return kVoid;
}

int getSeconds(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  DotNetPools* pools = DotNetPools::getInstance();
  // The seconds travel as a time object from the script pools; without pools the script gets null.
  return FrameworkNatives::returnNewObject(result, pools != nullptr ? pools->allocateTime(getSystemSeconds()) : nullptr);
}

int getTicks(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return returnUInt(result, getSystemTicks()); }

// The getter is a template argument, so each date method gets its own plain function that fits the
// entry table. Without an object the result is 0.
template <int (TimeOfDayScriptInterface::*Read)()>
int readDate(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* date = FrameworkNatives::objectOf<TimeOfDayScriptInterface>(call, 0);
  return returnInt(result, date != nullptr ? (date->*Read)() : 0);
}

int calcNumDaysPassed(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* date = FrameworkNatives::objectOf<TimeOfDayScriptInterface>(call, 0);
  return returnInt(result, date != nullptr ? date->calcNumDaysPassed(argument(call, 1).getInt(), argument(call, 2).getInt(),
                                                                    argument(call, 3).getInt())
                                           : 0);
}

// Each row holds the internal name, the function, the script method and its parameter types. The
// types must agree with the argument reads in the function: "int,string" goes with getInt at 1 and
// getString at 2.
constexpr NativeEntry kBrowserEntries[] = {
    {"get_Instance_Internal", &getPlatformScriptsInstance<BrowserInterface>, "get_Instance", ""},
    {"openBrowserWrapped_Internal", &openBrowser, "openBrowser", "string"},
};

constexpr NativeEntry kNotificationEntries[] = {
    {"get_Instance_Internal", &getPlatformScriptsInstance<NotificationInterface>, "get_Instance", ""},
    {"scheduleNotificationWrapped_Internal", &scheduleNotification, "scheduleNotification", "int,string"},
    {"cancelNotificationsWrapped_Internal", &cancelNotifications, "cancelNotifications", "int"},
    {"cancelAllWrapped_Internal", &cancelAll, "cancelAll", ""},
};

// There is no get_Instance row, as these two functions never look at an object.
constexpr NativeEntry kSystemTimeEntries[] = {
    {"getSecondsWrapped_Internal", &getSeconds, "getSeconds", ""},
    {"getTicksWrapped_Internal", &getTicks, "getTicks", ""},
};

constexpr NativeEntry kTimeOfDayEntries[] = {
    {"get_Instance_Internal", &getPlatformScriptsInstance<TimeOfDayScriptInterface>, "get_Instance", ""},
    {"getMonthWrapped_Internal", &readDate<&TimeOfDayScriptInterface::getMonth>, "getMonth", ""},
    {"getDayWrapped_Internal", &readDate<&TimeOfDayScriptInterface::getDay>, "getDay", ""},
    {"getYearWrapped_Internal", &readDate<&TimeOfDayScriptInterface::getYear>, "getYear", ""},
    {"calcNumDaysPassedWrapped_Internal", &calcNumDaysPassed, "calcNumDaysPassed", "int,int,int"},
};

}  // namespace

KW_NATIVE_TABLE(kBrowserInterfaceBindingsNatives, "BrowserInterfaceBindings", kBrowserEntries);
KW_NATIVE_TABLE(kNotificationInterfaceBindingsNatives, "NotificationInterfaceBindings", kNotificationEntries);
// The doubled k is the usual prefix in front of a class name that itself starts with kw; the
// header declares the table under this spelling.
KW_NATIVE_TABLE(kkwSystemTimeBindingsNatives, "kwSystemTimeBindings", kSystemTimeEntries);
KW_NATIVE_TABLE(kTimeOfDayScriptInterfaceBindingsNatives, "TimeOfDayScriptInterfaceBindings", kTimeOfDayEntries);

KW_REGISTER_CLASS(BrowserInterface, KW_NO_FIELDS)
KW_REGISTER_CLASS(BrowserInterfaceBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kBrowserInterfaceBindingsNatives),
                  KW_BINDING_BINDS(BrowserInterface, BrowserInterfaceBindings))
KW_REGISTER_CLASS(NotificationInterface, KW_NO_FIELDS)
KW_REGISTER_CLASS(NotificationInterfaceBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kNotificationInterfaceBindingsNatives),
                  KW_BINDING_BINDS(NotificationInterface, NotificationInterfaceBindings))
KW_REGISTER_CLASS(kwSystemTimeBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kkwSystemTimeBindingsNatives),
                  KW_BINDING_BINDS(Core::kwSystemTime, kwSystemTimeBindings))
KW_REGISTER_CLASS(TimeOfDayScriptInterface, KW_NO_FIELDS)
KW_REGISTER_CLASS(TimeOfDayScriptInterfaceBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kTimeOfDayScriptInterfaceBindingsNatives),
                  KW_BINDING_BINDS(TimeOfDayScriptInterface, TimeOfDayScriptInterfaceBindings))
