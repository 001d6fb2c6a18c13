#pragma once

#include <cstdint>

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task.h"

class nhRemoteTaskManager;

// Mobile push registration (lobby service 37).
class nhMobilePush {
 public:
  static constexpr uint8_t kServiceId = 37;
  static constexpr uint32_t kMaxTokenText = 510;
  explicit nhMobilePush(nhRemoteTaskManager* manager) : _manager(manager) {}

  // The device token goes Base64-encoded, as a String of at most 510 bytes,
  // followed by a UInt64 0.
  void legacyIosSetDeviceToken(nhReference<nhRemoteTask>* outTask, const void* token, uint32_t length);

 private:
  nhRemoteTaskManager* _manager;
};

// The push notification front that the lobby service hands out: one
// operation, forwarded to the mobile push service's device registration.
class nhApplePushNotification {
 public:
  explicit nhApplePushNotification(nhMobilePush* mobilePush) : _mobilePush(mobilePush) {}

  // The two further values are accepted for the callers' sake; the
  // registration task carries none of them.
  void registerDeviceToken(nhReference<nhRemoteTask>* outTask, const void* token, uint32_t length, uint32_t value1,
                           uint32_t value2);
  nhMobilePush* getMobilePush() const { return _mobilePush; }

 private:
  nhMobilePush* _mobilePush;  // owned by the lobby service
};
