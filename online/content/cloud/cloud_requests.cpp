#include "online/content/cloud/cloud_requests.h"

#include <cstring>

#include "online/content/cloud/cloud_tasks.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/network_context.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/platform/lf_text.h"

namespace loamfast {

namespace {

// The lobby connection a network request runs on (lobby index 2).
lfNetworkLSGConnection* connectionOf(uint64_t userId) {
  lfLSGManager* lobbies = lfLSGManager::getInstance();
  return lobbies && userId ? lobbies->getUserLsgConnection(userId, 2) : nullptr;
}

int16_t registerTask(lfNetworkTask* task, lfTaskCallback completion) {
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context) return -1;
  return context->getTaskHandleTable().addTask(task, &context->getDefaultTaskManager(), completion);
}

}  // namespace

int32_t lfCloudStorageRequests::useUser(uint64_t userId, bool anonymous, lfCloudStorageConnectionStatus status) {
  _userId = userId;
  _anonymous = anonymous;
  _status = status;
  return _slots.selectUser(userId, anonymous);
}

bool lfCloudStorageRequests::isLocalOnly(uint32_t flags) const {
  return (_anonymous && !(_slots.getFlags() & LF_CLOUDSTORAGE_ALLOW_ANONYMOUS)) ||
         _status == LF_CLOUDSTORAGE_CONNECTION_OFFLINE || (flags & LF_CLOUDSTORAGE_REQUEST_LOCAL_ONLY);
}

int16_t lfCloudStorageRequests::pushFile(const char* fileName, const void* data, uint32_t size, const void* metadata,
                                         uint32_t metadataLength, uint32_t flags) {
  if (metadataLength > kCloudGameMetadataSize) return -1;
  if (_status == LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED || _status == LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING)
    return -1;
  if (!fileName || !fileName[0] || (size && !data) || (metadataLength && !metadata)) return -1;
  if (_pushInProgress) return -1;
  const bool localOnly = isLocalOnly(flags);
  if (!localOnly && !connectionOf(_userId)) return -1;  // nothing changed
  _pushInProgress = true;

  bool newSlot = false;
  int32_t slot = _slots.findLocalSlot(fileName);
  if (slot < 0) {
    slot = _slots.findFreeSlot();
    newSlot = true;
  }
  if (slot < 0 || !localOnly) {
    // First form: the network push sequence is not here yet.
    _pushInProgress = false;
    return -1;
  }

  auto* task = nhNew<lfCloudStorageTaskPushLocalFile>(true);
  lfCloudStorageMetadata& record = task->_record;
  record = _slots.localRecords()[slot];
  if (newSlot) record.setFileName(fileName);
  char device[kCloudDeviceNameSize] = {};
  getDeviceName(device);
  record.setDeviceName(device);
  record.dataSize = size;
  record.metadataSize = metadataLength;
  record.checksum = lfCloudStorageChecksum(data, size);
  std::memset(record.metadata, 0, sizeof(record.metadata));
  if (metadataLength) std::memcpy(record.metadata, metadata, metadataLength);
  _slots.slotPath(uint32_t(slot), kCloudDataTempSuffix, task->_file.dataPath, sizeof(task->_file.dataPath));
  _slots.slotPath(uint32_t(slot), kCloudMetaTempSuffix, task->_file.metadataPath, sizeof(task->_file.metadataPath));
  task->_file.data = static_cast<const uint8_t*>(data);
  task->_file.dataSize = size;
  task->_slot = uint32_t(slot);
  task->_newSlot = newSlot;
  task->_creatorWord = this;

  if (flags & LF_CLOUDSTORAGE_REQUEST_INTERNAL) {
    lfNetworkContext* context = lfNetworkContext::get();
    task->_completionCallback = onAutoLocalPushDone;
    if (context) {
      context->getDefaultTaskManager().addTask(task);
    } else {
      _pushInProgress = false;
      nhDelete(task);
    }
    return -1;
  }
  const int16_t handle = registerTask(task, onLocalPushDone);
  if (handle < 0) {
    _pushInProgress = false;
    nhDelete(task);
  }
  return handle;
}

void lfCloudStorageRequests::finishLocalPush(lfNetworkTask* task, bool withEvents) {
  auto* push = static_cast<lfCloudStorageTaskPushLocalFile*>(task);
  _pushInProgress = false;
  const bool ok = task->getCompletedSuccessfully();
  if (ok && push->_slot < _slots.getSlotCount()) {
    _slots.localRecords()[push->_slot] = push->_record;
    _slots.reconcileSlots();
    _slots.refreshFileInfo(push->_slot);
  }
  if (withEvents) lfCloudStoragePostEvent(ok ? 13 : 14);
}

void lfCloudStorageRequests::onLocalPushDone(lfNetworkTask* task) {
  static_cast<lfCloudStorageRequests*>(task->_creatorWord)->finishLocalPush(task, true);
}

void lfCloudStorageRequests::onAutoLocalPushDone(lfNetworkTask* task) {
  static_cast<lfCloudStorageRequests*>(task->_creatorWord)->finishLocalPush(task, false);
}

int16_t lfCloudStorageRequests::pullFile(const char* fileName, void* buffer, uint32_t size, void* metadataBuffer,
                                         uint32_t metadataBufferSize, uint32_t flags) {
  if (_status == LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED || _status == LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING)
    return -1;
  if (!buffer || !size) return -1;
  const bool localOnly = isLocalOnly(flags);
  if (!localOnly && !connectionOf(_userId)) return -1;
  if (_slots.getSlotCount() == 0) return -1;
  const int32_t slot = _slots.findLocalSlot(fileName);
  if (slot < 0) return -1;
  const int32_t conflict = _slots.fileInfo()[slot].fileConflictStatus;
  const bool pullLocally = conflict == LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_LOCAL || localOnly;
  if (!pullLocally) return -1;  // First form: the network pull sequence is not here yet.
  if (conflict == LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_CLOUD) return -1;

  auto* task = nhNew<lfCloudStorageTaskPullLocalFile>(true);
  if (_slots.loadLocalSlot(uint32_t(slot), &task->_record) != 0) {
    nhDelete(task);
    return -1;
  }
  const uint32_t metadataLength = task->_record.gameMetadataLength();
  if (metadataLength > metadataBufferSize || (metadataLength && !metadataBuffer)) {
    nhDelete(task);
    return -1;
  }
  if (metadataLength) std::memcpy(metadataBuffer, task->_record.metadata, metadataLength);
  _slots.slotPath(uint32_t(slot), kCloudDataSuffix, task->_file.dataPath, sizeof(task->_file.dataPath));
  task->_file.readBuffer = static_cast<uint8_t*>(buffer);
  task->_file.dataSize = size;
  task->_slot = uint32_t(slot);
  task->_validate = !(flags & LF_CLOUDSTORAGE_REQUEST_NO_VALIDATION);
  task->_creatorWord = this;
  const int16_t handle = registerTask(task, onPullLocalFileDone);
  if (handle < 0) nhDelete(task);
  return handle;
}

void lfCloudStorageRequests::onPullLocalFileDone(lfNetworkTask* task) {
  lfCloudStoragePostEvent(task->getCompletedSuccessfully() ? 13 : 14);
}

int32_t lfCloudStorageRequests::getFileInfo(const char* fileName, const lfCloudStorageFileInfo** info) {
  if (!info) return 3;
  if (!_slots.isConfigured() || _status == LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED ||
      _status == LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING)
    return 6;
  const int32_t slot = _slots.findLocalSlot(fileName);
  if (slot < 0) return 3;
  _slots.refreshFileInfo(uint32_t(slot));
  *info = &_slots.fileInfo()[slot];
  return 0;
}

int16_t lfCloudStorageRequests::transitionAnonymousToLoggedInUser() {
  if (_status == LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED || _status == LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING)
    return -1;
  if (_userId == 0 || _status != LF_CLOUDSTORAGE_CONNECTION_ONLINE) return -1;
  if (!connectionOf(_userId)) return -1;
  // The first "Anon" folder; the current folder must be another one.
  const char* current = _slots.getUserFolder();
  if (lfStrICmp(current, "Anon.0") == 0 || _anonymous) return -1;
  auto* task = nhNew<lfCloudStorageSequenceCopyAnonymous>("Anon.0", current);
  task->_creatorWord = this;
  const int16_t handle = registerTask(task, onAnonymousCopyDone);
  if (handle < 0) nhDelete(task);
  return handle;
}

void lfCloudStorageRequests::onAnonymousCopyDone(lfNetworkTask* task) {
  static_cast<lfCloudStorageRequests*>(task->_creatorWord)->afterAnonymousCopy();
}

void lfCloudStorageRequests::afterAnonymousCopy() {
  _slots.loadLocalSlots();
  _slots.reconcileSlots();
  const int32_t slot = _slots.findLocalSlot("ucdb_0");
  if (slot < 0) return;
  lfCloudStorageLocalFile file;
  _slots.slotPath(uint32_t(slot), kCloudDataSuffix, file.dataPath, sizeof(file.dataPath));
  _slots.slotPath(uint32_t(slot), kCloudMetaSuffix, file.metadataPath, sizeof(file.metadataPath));
  file.deleteSlotFiles();
  _slots.localRecords()[slot].clear();
  _slots.cloudRecords()[slot].clear();
  _slots.refreshFileInfo(uint32_t(slot));
}

}  // namespace loamfast
