#pragma once

// The notifications module: local notifications the game schedules with the
// application's notification centre (a message with optional sound, badge
// and action button at a date of the device's calendar, optionally
// repeating), and the registration for remote notifications once the
// player's lobby connections are all up. Main thread only.

#include <cstdint>

#include "online/content/local_notification.h"
#include "online/services/network/network_event.h"

namespace loamfast {

class lfNotifications : public lfNetworkEventHandler {
 public:
  // Registers with the dispatcher; stop unregisters.
  void start();
  void stop();
  // Loamfast event 1: registers for remote notifications when they are on.
  void handleEvent(lfNetworkEvent* event) override;

  // The record's date and time set to now in the device's calendar (the
  // other fields are left).
  void getCurrentDate(lfLocalNotificationSettings* settings) const;
  // 0 without doing anything while local notifications are off; 1 for a
  // null record; else schedules (a refused record is logged) and answers 0.
  // `pairs` holds pairCount (key, value) texts of user information.
  int32_t scheduleLocalNotification(const lfLocalNotificationSettings* settings, const char* const* pairs,
                                    int32_t pairCount);
  // The scheduling itself: false (logged) for a record it refuses.
  static bool schedule(const lfLocalNotificationSettings* settings, const char* const* pairs, int32_t pairCount);

  // Logs and registers the types (their low four bits) when they are not 0.
  void registerForRemoteNotifications() const;

  bool _localEnabled = true;
  bool _remoteEnabled = true;
  uint32_t _typeMask = 0;  // the remote notification types
  bool _started = false;
};

// The platform's calendar unit of a repeat unit: shifted left by one
// within nine bits.
inline int lfPlatformCalendarUnit(int unit) { return (unit << 1) & 0x1FF; }

}  // namespace loamfast
