#pragma once

#include <cstdint>

#include "online/content/deployment_manager.h"
#include "online/content/module_instance.h"
#include "online/content/local_notification.h"
#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/tasks/network_task_manager.h"

namespace loamfast {

// The emergency message module: a text per language.
//
// First form: messages are set through setMessage; the emergency message
// parts download them.
class lfEmergencyMessageManager : public lfModuleInstance<lfEmergencyMessageManager> {
 public:
  void start() { _started = true; }
  void update() {}
  void stop() { _started = false; }
  // 0 with the text of the language or of "en"; 5 with the needed size when
  // the buffer is too small (the text cut into it); 6 when none.
  int32_t getMessage(const char* language, char* buffer, uint32_t* size) const;
  void setMessage(const char* language, const char* text);
  bool hasMessage() const { return _hasMessage; }

 private:
  struct Message {
    nhString language;
    nhString text;
  };
  nhArray<Message> _messages;
  bool _hasMessage = false;
  bool _started = false;
};

// The notifications module: local notifications scheduled with the
// application's notification centre.
//
// First form: a date outside the calendar or a missing body is logged and
// dropped; the system scheduler's user information and repeat calendars
// come with the notifications parts.
class lfNotifications {
 public:
  void start() { _started = true; }
  void stop() { _started = false; }
  // 0 after scheduling; 0 without scheduling when local notifications are
  // off or the record is refused; 1 for a null record. `pairs` holds
  // pairCount (key, value) texts of user information.
  int32_t scheduleLocalNotification(const lfLocalNotificationSettings* record, const char* const* pairs,
                                    int32_t pairCount);
  // The record's date set to the local time now.
  void fillDefaultLocalNotification(lfLocalNotificationSettings* record) const;

  bool _localEnabled = true;
  bool _remoteEnabled = true;
  uint32_t _typeMask = 0;
  uint32_t _scheduled = 0;
  bool _started = false;
};

}  // namespace loamfast
