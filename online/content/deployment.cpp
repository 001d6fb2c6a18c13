#include "online/content/deployment.h"

#include <cstring>
#include <ctime>
#include <utility>

#include "online/sdk/nhPlatformLog/nh_log.h"
#include "platform/shell/application.h"

#include "online/services/platform/lf_text.h"

namespace loamfast {

int32_t lfEmergencyMessageManager::getMessage(const char* language, char* buffer, uint32_t* size) const {
  if (!buffer || !size) return 3;
  const Message* found = nullptr;
  for (const char* wanted : {language, "en"}) {
    for (uint32_t i = 0; wanted && !found && i < _messages.getCount(); ++i) {
      if (_messages[i].language == wanted) found = &_messages[i];
    }
  }
  if (!found) return 6;
  uint32_t needed = found->text.getLength() + 1;
  uint32_t given = *size;
  lfStrCpy(found->text, buffer, given);
  if (given < needed) {
    *size = needed;
    return 5;
  }
  return 0;
}

void lfEmergencyMessageManager::setMessage(const char* language, const char* text) {
  if (!language || !text) return;
  for (uint32_t i = 0; i < _messages.getCount(); ++i) {
    if (_messages[i].language == language) {
      _messages[i].text = text;
      return;
    }
  }
  _messages.pushBack(Message{nhString(language), nhString(text)});
  _hasMessage = true;
}

int32_t lfNotifications::scheduleLocalNotification(const lfLocalNotificationSettings* record,
                                                   const char* const* pairs, int32_t pairCount) {
  if (!_localEnabled) return 0;
  if (!record) return 1;
  const lfLocalNotificationSettings& s = *record;
  if (s.day < 1 || s.day > 31 || s.month < 1 || s.month > 12 || s.year < 1 || s.hour < 0 || s.minute < 0 ||
      s.second < 0) {
    NH_LOG_WARNING("loamfast", "A local notification's date is set incorrectly - %i:%i %i/%i/%i", s.hour, s.minute,
                   s.month, s.day, s.year);
    return 0;
  }
  if (!s.alertBody) {
    NH_LOG_WARNING("loamfast", "A local notification has no alert body.");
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
  notification.repeatInterval = (s.repeatUnit << 1) & 0x1FF;
  if (pairs && pairCount > 0) {
    PlatformShell::Dictionary info;
    for (int32_t i = 0; i < pairCount; ++i) {
      const char* key = pairs[2 * i];
      const char* value = pairs[2 * i + 1];
      info.emplace_back(key ? key : "", value ? value : "");
    }
    notification.userInfo = std::move(info);
  }
  PlatformShell::Application::shared().scheduleLocalNotification(std::move(notification));
  ++_scheduled;
  return 0;
}

void lfNotifications::fillDefaultLocalNotification(lfLocalNotificationSettings* record) const {
  if (!record) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return;
  record->second = local.tm_sec;
  record->minute = local.tm_min;
  record->hour = local.tm_hour;
  record->day = local.tm_mday;
  record->month = local.tm_mon + 1;
  record->year = local.tm_year + 1900;
}

}  // namespace loamfast
