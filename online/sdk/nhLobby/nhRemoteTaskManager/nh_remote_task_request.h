#pragma once

#include <cstdint>

#include "online/sdk/nhCore/nh_task_byte_buffer.h"
#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task_manager.h"
#include "online/sdk/nhPlatformLog/nh_log.h"

// The common road of a lobby service call: the request is written once in
// counting mode to size it, then into a typed task buffer of that size (and
// the NoType byte the manager appends):
//   [service id | 03 task id | arguments...]
// writeArguments(nhByteBuffer&) writes the arguments and answers whether
// every write worked. On a failed write the warning "Failed to write param
// into buffer" goes to the service's channel, no task is started and
// *outTask stays null; on a failed start the warning "Failed to start task:
// Error %i" and *outTask holds the failed task. Answers whether the task
// was started; the caller then attaches its results.
template <class WriteArguments>
bool nhStartRemoteTask(nhRemoteTaskManager* manager, const char* channel, uint8_t serviceId, uint8_t taskId,
                       nhReference<nhRemoteTask>* outTask, WriteArguments&& writeArguments) {
  outTask->release();
  auto writeAll = [&](nhByteBuffer& b) {
    return b.writeBuffer(&serviceId, 1) && b.writeUInt8(taskId) && writeArguments(b);
  };
  nhTaskByteBuffer counting(0u, true);
  bool counted = writeAll(counting);
  nhReference<nhTaskByteBuffer> request;
  if (counted) request = nhNew<nhTaskByteBuffer>(counting.getSize() + 1, true);
  if (!counted || !request || !request->getData() || !writeAll(*request)) {
    NH_LOG_WARNING(channel, "Failed to write param into buffer");
    return false;
  }
  if (!manager) {
    NH_LOG_WARNING(channel, "Failed to start task: Error %i", 3);
    return false;
  }
  uint32_t error = manager->startTask(outTask, request);
  if (error != 0) {
    NH_LOG_WARNING(channel, "Failed to start task: Error %i", int(error));
    return false;
  }
  return true;
}
