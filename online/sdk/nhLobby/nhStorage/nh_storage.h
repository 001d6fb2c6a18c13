#pragma once

#include <cstdint>

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task.h"
#include "online/sdk/nhLobbyCommon/nh_task_result.h"

class nhRemoteTaskManager;

// The storage service (lobby service 10), one object per storage name
// (at most 15 characters; longer names are cut).
class nhStorage {
 public:
  static constexpr uint8_t kServiceId = 10;
  static constexpr uint32_t kNameSize = 16;
  static constexpr uint32_t kFileNameSize = 128;

  nhStorage(nhRemoteTaskManager* manager, const char* name);
  const char* getName() const { return _name; }

  // Up to maximum descriptions of the publisher's files from offset on; the
  // file name filter is sent only when given.
  void listAllPublisherFiles(nhReference<nhRemoteTask>* outTask, nhFileInfo* results, uint32_t firstValue,
                             uint16_t maximum, uint16_t offset, const char* filter);
  // One publisher file's bytes into the caller's record.
  void getPublisherFile(nhReference<nhRemoteTask>* outTask, const char* fileName, nhFileData* result);

 private:
  nhRemoteTaskManager* _manager;
  char _name[kNameSize] = {};
};
