#include "online/sdk/nhLobby/nhStorage/nh_storage.h"

#include <cstring>

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task_request.h"

namespace {
constexpr char kStorageChannel[] = "storage";
}

nhStorage::nhStorage(nhRemoteTaskManager* manager, const char* name) : _manager(manager) {
  if (name) std::strncpy(_name, name, kNameSize - 1);
}

void nhStorage::listAllPublisherFiles(nhReference<nhRemoteTask>* outTask, nhFileInfo* results, uint32_t firstValue,
                                      uint16_t maximum, uint16_t offset, const char* filter) {
  bool started = nhStartRemoteTask(_manager, kStorageChannel, kServiceId, 6, outTask, [&](nhByteBuffer& b) {
    return b.writeUInt32(firstValue) && b.writeUInt16(maximum) && b.writeUInt16(offset) &&
           (!filter || b.writeString(filter, kFileNameSize));
  });
  if (started) (*outTask)->setTaskResult(results, maximum);
}

void nhStorage::getPublisherFile(nhReference<nhRemoteTask>* outTask, const char* fileName, nhFileData* result) {
  bool started = nhStartRemoteTask(_manager, kStorageChannel, kServiceId, 7, outTask,
                                   [&](nhByteBuffer& b) { return b.writeString(fileName, kFileNameSize); });
  if (started) (*outTask)->setTaskResult(result, 1);
}
