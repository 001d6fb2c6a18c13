#pragma once

#include <cstdint>

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task.h"
#include "online/sdk/nhLobbyCommon/nh_task_result.h"

class nhRemoteTaskManager;

// A mail's header: UInt64 sender id, String (capacity 64) sender name,
// UInt64 mail id, UInt32 mail size, and a UInt32 the server keeps.
class nhMailHeader : public nhTaskResult {
 public:
  static constexpr uint32_t kNameSize = 64;
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  uint64_t senderId = 0;
  char senderName[kNameSize] = {};
  uint64_t mailId = 0;
  uint32_t mailSize = 0;
  uint32_t value = 0;
};

// The messaging service (lobby service 6), superseded by the mail service
// but still what this system calls.
class nhMessaging {
 public:
  static constexpr uint8_t kServiceId = 6;
  static constexpr uint32_t kMaxMailSize = 1024;
  explicit nhMessaging(nhRemoteTaskManager* manager) : _manager(manager) {}

  void getMailHeaders(nhReference<nhRemoteTask>* outTask, uint32_t firstValue, uint32_t maximum, bool flag,
                      nhMailHeader* results);
  // One nhMailData per id, filled in order.
  void getMails(nhReference<nhRemoteTask>* outTask, bool flag, const uint64_t* mailIds, uint32_t count,
                nhMailData* results);
  // Mail data longer than 1024 bytes is cut to 1024.
  void sendMail(nhReference<nhRemoteTask>* outTask, const void* data, uint32_t length, const uint64_t* recipients,
                uint32_t count);

 private:
  nhRemoteTaskManager* _manager;
};
