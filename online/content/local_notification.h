#pragma once

// A local notification as the application asks for it: its date (local
// time), badge, texts and repeat unit. The online layer's notifications
// module schedules it; the framework's notification calls fill it.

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
