#pragma once

// The online layer's local notifications, as the framework's notification
// interface calls them.
//
// First form: the online layer's start and its local-notification switch
// are one flag of this module (off until set; the program leaves the online
// layer off); the date is checked and the notification handed to the
// application's notification centre. The online services parts complete it
// (the notifications module that start-up creates, feature switches, user
// information, repeat calendars).

enum lfCalendarUnit {
  LF_TIME_UNIT_NONE = 0,
  LF_TIME_UNIT_ERA = 1,
  LF_TIME_UNIT_YEAR = 2,
  LF_TIME_UNIT_MONTH = 4,
  LF_TIME_UNIT_DAY = 8,
  LF_TIME_UNIT_HOUR = 16,
  LF_TIME_UNIT_MINUTE = 32,
  LF_TIME_UNIT_SECOND = 64,
  LF_TIME_UNIT_WEEK = 128,
};

struct lfLocalNotificationSettings {
  int second = 0;
  int minute = 0;
  int hour = 0;
  int day = 0;
  int month = 0;
  int year = 0;
  int badgeNumber = 0;
  const char* alertBody = nullptr;
  const char* alertAction = nullptr;
  const char* launchImage = nullptr;
  const char* soundName = nullptr;  // null: the default sound
  int repeatUnit = LF_TIME_UNIT_NONE;
  bool hasAction = false;
};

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
