#pragma once

#include <cstdint>

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task.h"
#include "online/sdk/nhLobbyCommon/nh_task_result.h"

class nhRemoteTaskManager;

// The server's time: UInt32.
class nhTimeStamp : public nhTaskResult {
 public:
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override { return buffer->readUInt32(&serverTime); }
  uint32_t getSizeOf() const override { return sizeof(*this); }

  uint32_t serverTime = 0;
};

// The title's event log, made with the title utilities over the same task
// manager. This system sends it nothing yet; it exists so that the title
// utilities have it attached as the lobby expects.
class nhEventLog {
 public:
  explicit nhEventLog(nhRemoteTaskManager* manager) : _manager(manager) {}
  nhRemoteTaskManager* getTaskManager() const { return _manager; }

 private:
  nhRemoteTaskManager* _manager;
};

// The title utilities (lobby service 12).
class nhTitleUtilities {
 public:
  static constexpr uint8_t kServiceId = 12;
  explicit nhTitleUtilities(nhRemoteTaskManager* manager) : _manager(manager) {}

  void getServerTime(nhReference<nhRemoteTask>* outTask, nhTimeStamp* result);

  void setEventLog(nhEventLog* log) { _eventLog = log; }
  nhEventLog* getEventLog() const { return _eventLog; }

 private:
  nhRemoteTaskManager* _manager;
  nhEventLog* _eventLog = nullptr;  // owned by the lobby service
};
