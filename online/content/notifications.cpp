/*
 * Schedules local notifications from the application's date fields and registers for remote ones
 * when a Loamfast event with code 1 arrives. Between start and stop the object is a handler on the
 * network context's dispatcher. Local requests pass through scheduleLocalNotification to schedule,
 * which checks the settings, lets the C library turn the fields into a real date and hands the
 * result to the platform application.
 */
#include "online/content/notifications.h"

#include <ctime>
#include <string>
#include <utility>

#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/network/network_context.h"
#include "online/services/platform/lf_device.h"
#include "platform/shell/application.h"

namespace loamfast {

namespace {

// The device's calendar: the C library's local time in the zone of TZ.
const char* calendarTimeZone() {
  // tzset reads TZ afresh, so a changed zone takes effect; tzname[0] is the standard-time
  // abbreviation, even during summer time.
  tzset();
  return tzname[0] ? tzname[0] : "";
}

}  // namespace

void lfNotifications::start() {
  if (_started) return;
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
  _started = true;
}

void lfNotifications::stop() {
  if (!_started) return;
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
  _started = false;
}

void lfNotifications::handleEvent(lfNetworkEvent* event) {
  // The type test comes before the cast, because _code belongs to Loamfast events.
  if (!event || event->_type != LF_EVENT_LOAMFAST || static_cast<lfLoamfastEvent*>(event)->_code != 1) return;
  if (_remoteEnabled) registerForRemoteNotifications();
}

void lfNotifications::registerForRemoteNotifications() const {
  if (_typeMask == 0) return;
  NH_LOG_INFO("loamfast", "Calling registerForRemoteNotificationTypes\n");
  // Only the low four bits are passed on: a mask of 0x13 becomes 0x3.
  PlatformShell::Application::shared().registerForRemoteNotificationTypes(int(_typeMask & 0xF));
}

void lfNotifications::getCurrentDate(lfLocalNotificationSettings* settings) const {
  if (!settings) return;
  const std::time_t now = std::time_t(lfGetTimeMilliseconds() / 1000u);
  std::tm local{};
  // Called only for its tzset, as localtime_r is not required to read TZ itself.
  calendarTimeZone();
  if (!localtime_r(&now, &local)) return;
  settings->second = local.tm_sec;
  settings->minute = local.tm_min;
  settings->hour = local.tm_hour;
  settings->day = local.tm_mday;
  // tm counts months from 0 and years from 1900, so tm_mon 1 and tm_year 124 give February 2024.
  settings->month = local.tm_mon + 1;
  settings->year = local.tm_year + 1900;
}

// Returns 1 only for null settings while local notifications are enabled. What schedule refuses
// shows up in the log, not in this result.
int32_t lfNotifications::scheduleLocalNotification(const lfLocalNotificationSettings* settings,
                                                   const char* const* pairs, int32_t pairCount) {
  if (!_localEnabled) return 0;
  if (!settings) return 1;
  schedule(settings, pairs, pairCount);
  return 0;
}

bool lfNotifications::schedule(const lfLocalNotificationSettings* settings, const char* const* pairs,
                               int32_t pairCount) {
  if (!settings) {
    NH_LOG_WARNING("loamfast", "lfScheduleLocalNotificationWithSettings: Settings is null");
    return false;
  }
  const lfLocalNotificationSettings& s = *settings;
  // Hours, minutes and seconds are checked only from below; hour 25 passes, and mktime moves it to
  // 01:00 on the next day.
  if (s.day < 1 || s.day > 31 || s.month < 1 || s.month > 12 || s.year < 1 || s.hour < 0 || s.minute < 0 ||
      s.second < 0) {
    NH_LOG_WARNING("loamfast", "lfScheduleLocalNotificationWithSettings: Date is set incorrectly - %i:%i %i/%i/%i",
                   s.hour, s.minute, s.month, s.day, s.year);
    return false;
  }
  if (!s.alertBody) {
    NH_LOG_WARNING("loamfast", "lfScheduleLocalNotificationWithSettings: alertBody equals nil");
    return false;
  }
  // The calendar makes the date: fields past their range roll over (day 31
  // of month 2 is early March).
  std::tm fields{};
  fields.tm_year = s.year - 1900;
  fields.tm_mon = s.month - 1;
  fields.tm_mday = s.day;
  fields.tm_hour = s.hour;
  fields.tm_min = s.minute;
  fields.tm_sec = s.second;
  // -1 leaves mktime to work out whether summer time applies on that date.
  fields.tm_isdst = -1;
  const char* zone = calendarTimeZone();
  const std::time_t date = std::mktime(&fields);
  if (date == std::time_t(-1)) {
    NH_LOG_WARNING("loamfast",
                   "lfScheduleLocalNotificationWithSettings: itemDate is nil, could not create from date components "
                   "provided");
    return false;
  }
  PlatformShell::LocalNotification notification;
  notification.fireDate = int64_t(date);
  // Read back after mktime has normalised the fields, so they agree with fireDate: 31 February
  // 2023 is stored as 3 March.
  notification.year = fields.tm_year + 1900;
  notification.month = fields.tm_mon + 1;
  notification.day = fields.tm_mday;
  notification.hour = fields.tm_hour;
  notification.minute = fields.tm_min;
  notification.second = fields.tm_sec;
  notification.timeZone = zone;
  notification.alertBody = s.alertBody;
  notification.hasAction = s.hasAction;
  if (s.hasAction && s.alertAction) notification.alertAction = std::string(s.alertAction);
  if (s.launchImage) notification.launchImage = std::string(s.launchImage);
  if (s.repeatUnit != LF_TIME_UNIT_NONE) {
    notification.repeatCalendar = "gregorian";
    notification.repeatInterval = lfPlatformCalendarUnit(s.repeatUnit);
  }
  notification.soundName = s.soundName ? s.soundName : "default";
  notification.badgeNumber = s.badgeNumber;
  if (pairs && pairCount > 0) {
    PlatformShell::Dictionary info;
    for (int32_t i = 0; i < pairCount; ++i) {
      // pairs is one flat array, key then value, so a pairCount of 2 reads four pointers.
      const char* key = pairs[2 * i];
      const char* value = pairs[2 * i + 1];
      if (!key || !value) continue;  // a dictionary holds no null key or value
      bool replaced = false;
      // A repeated key keeps its first place and takes the last value: a=1, b=2, a=3 ends as a=3,
      // b=2.
      for (auto& entry : info) {
        if (entry.first == key) {
          entry.second = value;
          replaced = true;
        }
      }
      if (!replaced) info.emplace_back(key, value);
    }
    notification.userInfo = std::move(info);
  }
  PlatformShell::Application::shared().scheduleLocalNotification(std::move(notification));
  return true;
}

}  // namespace loamfast
