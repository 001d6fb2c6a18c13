/*
 * Answers the local notification calls either through an installed layer or with a built-in path.
 * Each call first looks for its own entry in the layer and forwards there when it is set.
 * Otherwise a module flag decides whether scheduling happens, and a valid record is copied into a
 * platform notification for the shared application.
 */
#include "online/services/loamfast/local_notifications.h"

#include "core/runtime/text/report.h"
#include "framework/timers/wall_clock.h"
#include "platform/shell/application.h"

namespace {
bool gLocalNotificationsOn = false;
// Borrowed, not owned. Entries are tested one by one, so a layer may leave some null and those
// calls use the built-in path.
const lfLocalNotificationLayer* gLayer = nullptr;
}  // namespace

void lfInstallLocalNotificationLayer(const lfLocalNotificationLayer* layer) { gLayer = layer; }

bool lfAreLocalNotificationsOn() {
  if (gLayer != nullptr && gLayer->areOn != nullptr) return gLayer->areOn();
  return gLocalNotificationsOn;
}
// Has no effect on lfAreLocalNotificationsOn while a layer supplies areOn, but the value is kept
// and counts again once that layer is removed.
void lfSetLocalNotificationsOn(bool on) { gLocalNotificationsOn = on; }

void lfGetDefaultLocalNotification(lfLocalNotificationSettings* settings) {
  if (gLayer != nullptr && gLayer->getDefault != nullptr) {
    gLayer->getDefault(settings);
    return;
  }
  if (settings == nullptr) return;
  *settings = lfLocalNotificationSettings{};
  // Read once so that all six fields belong to the same moment, even around midnight.
  const Core::kwTimeOfDay now = WallClock::localNow();
  settings->second = now.second;
  settings->minute = now.minute;
  settings->hour = now.hour;
  settings->day = now.day;
  settings->month = now.month;
  settings->year = now.year;
}

int lfScheduleLocalNotificationWithSettings(const lfLocalNotificationSettings* settings, const char* const* pairs,
                                            int pairCount) {
  if (gLayer != nullptr && gLayer->schedule != nullptr) return gLayer->schedule(settings, pairs, pairCount);
  // Tested before the record, so a null record gives 0 while off and 1 while on.
  if (!gLocalNotificationsOn) return 0;
  if (settings == nullptr) {
    Core::kwReportWarning("lfScheduleLocalNotificationWithSettings: Settings is null");
    return 1;
  }
  const lfLocalNotificationSettings& s = *settings;
  // Day, month and year start at 1, so a zeroed record is refused, while 0:00:00 passes as
  // midnight.
  if (s.day < 1 || s.day > 31 || s.month < 1 || s.month > 12 || s.year < 1 || s.hour < 0 || s.minute < 0 ||
      s.second < 0) {
    Core::kwReportWarning("lfScheduleLocalNotificationWithSettings: Date is set incorrectly - %i:%i %i/%i/%i", s.hour,
                          s.minute, s.month, s.day, s.year);
    return 0;
  }
  if (s.alertBody == nullptr) {
    Core::kwReportWarning("lfScheduleLocalNotificationWithSettings: alertBody equals nil");
    return 0;
  }
  PlatformShell::LocalNotification notification;
  notification.year = s.year;
  notification.month = s.month;
  notification.day = s.day;
  notification.hour = s.hour;
  notification.minute = s.minute;
  notification.second = s.second;
  notification.alertBody = s.alertBody;
  notification.badgeNumber = s.badgeNumber;
  // Moves each unit bit up one place and keeps the low nine bits: 4 becomes 8, 128 becomes 256,
  // and 256 is dropped to 0.
  notification.repeatInterval = (s.repeatUnit << 1) & 0x1FF;
  if (pairs != nullptr && pairCount > 0) {
    PlatformShell::Dictionary info;
    for (int i = 0; i < pairCount; ++i) {
      // The array is flat: a pairCount of 2 reads four pointers, keys at 0 and 2, values at 1 and
      // 3.
      const char* key = pairs[2 * i];
      const char* value = pairs[2 * i + 1];
      info.emplace_back(key != nullptr ? key : "", value != nullptr ? value : "");
    }
    notification.userInfo = std::move(info);
  }
  PlatformShell::Application::shared().scheduleLocalNotification(std::move(notification));
  return 0;
}
