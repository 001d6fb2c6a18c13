#pragma once

// The online layer's local notifications, as the framework's notification
// interface calls them.
//
// Without the layer installed, the online layer's start and its
// local-notification switch are one flag of this module (off until set);
// the date is checked and the notification handed to the application's
// notification centre.

#include "online/content/local_notification.h"

// The online layer's notification calls, for a program that links the
// layer: once installed, the calls below forward to them (the layer checks
// that it is started with local notifications on). The framework does not
// link the layer.
struct lfLocalNotificationLayer {
  void (*getDefault)(lfLocalNotificationSettings* settings);
  int (*schedule)(const lfLocalNotificationSettings* settings, const char* const* pairs, int pairCount);
  bool (*areOn)();
};
// Null removes them. The record must outlive its use.
void lfInstallLocalNotificationLayer(const lfLocalNotificationLayer* layer);

// Zeroes the record, then sets its date to the local time now.
void lfGetDefaultLocalNotification(lfLocalNotificationSettings* settings);

// Schedules a local notification of the record: 0 without doing anything
// while local notifications are off; 1 for a null record; otherwise a bad
// date or a missing body is logged and dropped, and the result is 0.
// `pairs` holds pairCount (key, value) text pairs of user information.
int lfScheduleLocalNotificationWithSettings(const lfLocalNotificationSettings* settings, const char* const* pairs,
                                            int pairCount);

// Whether the online layer is started with local notifications on.
bool lfAreLocalNotificationsOn();
void lfSetLocalNotificationsOn(bool on);
