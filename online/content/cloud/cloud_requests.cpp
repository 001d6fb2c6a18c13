#include "online/content/cloud/cloud_requests.h"

#include <cstring>

#include "online/content/cloud/cloud_tasks.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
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

lfNetworkLSGConnection* lfCloudStorageRequests::connection() const {
  return _connection ? _connection : connectionOf(_userId);
}

void lfCloudStorageRequests::requestCloudMetadata() {
  for (uint32_t i = 0; i < _slots.getSlotCount(); ++i) _slots.cloudRecords()[i].clear();
  lfNetworkLSGConnection* lobby = connection();
  if (!lobby) {
    _status = LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED;
    return;
  }
  _status = LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING;
  auto* sequence = nhNew<lfCloudStorageSequenceGetMetadata>(&_slots, _userId);
  sequence->_creatorWord = this;
  sequence->_completionCallback = &onCloudMetadataReceived;
  lobby->addTask(sequence);
  track(sequence);
}

void lfCloudStorageRequests::onCloudMetadataReceived(lfNetworkTask* task) {
  auto* self = owner(task);
  if (!self) return;
  self->untrack(task);
  if (self->_slots._cloudMetadataReceived) return;
  self->_slots._cloudMetadataReceived = true;
  if (self->_status == LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING) self->_status = LF_CLOUDSTORAGE_CONNECTION_ONLINE;
  self->_slots.reconcileSlots();
  lfCloudStoragePostEvent(12);
  self->pushNextPendingSlot();
}

lfCloudStorageRequests::~lfCloudStorageRequests() { detachTasks(); }

lfCloudStorageRequests* lfCloudStorageRequests::owner(lfNetworkTask* task) {
  return static_cast<lfCloudStorageRequests*>(task->_creatorWord);
}

void lfCloudStorageRequests::track(lfNetworkTask* task) {
  // Tasks only this list still holds have ended (or were let go unstarted).
  for (size_t i = 0; i < _tasks.size();) {
    if (_tasks[i]->getReferenceCount() == 1) {
      _tasks[i]->releaseReference();
      _tasks[i] = _tasks.back();
      _tasks.pop_back();
    } else {
      ++i;
    }
  }
  task->addReference();
  _tasks.push_back(task);
}

void lfCloudStorageRequests::untrack(lfNetworkTask* task) {
  for (size_t i = 0; i < _tasks.size(); ++i) {
    if (_tasks[i] != task) continue;
    _tasks[i] = _tasks.back();
    _tasks.pop_back();
    task->releaseReference();
    return;
  }
}

void lfCloudStorageRequests::detachTasks() {
  std::vector<lfNetworkTask*> tasks;
  tasks.swap(_tasks);
  for (lfNetworkTask* task : tasks) {
    task->_creatorWord = nullptr;
    if (task->getReferenceCount() > 1) task->cancel();
    task->releaseReference();
  }
  _pushInProgress = false;
  // The automatic push under way ends with its task: its slot is no longer
  // due and no push is under way.
  const uint32_t count = _slots.getSlotCount();
  if (uint8_t* pending = _slots.pendingPush(); pending && _autoPushCursor < count) pending[_autoPushCursor] = 0;
  _autoPushCursor = count;
}

void lfCloudStorageRequests::prepareRequest() {
  if (!_followPlayer) return;
  if (_status == LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED) loadLocalSlots();
  if (_status == LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED || _status == LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING)
    return;
  getCurrentUserId();
}

void lfCloudStorageRequests::selectFolder(uint64_t userId, bool anonymous) {
  _userId = userId;
  _anonymous = anonymous;
  _slots.selectUser(userId, anonymous);
}

bool lfCloudStorageRequests::recomputeAnonymous(uint64_t userId) const {
  if (userId == 0) return true;
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  return monitor && (monitor->isAnonymous(0) || monitor->getStatus(0) == LF_LOGGING_IN_ANONYMOUSLY);
}

void lfCloudStorageRequests::loadLocalSlots() {
  if (!_slots.isConfigured() || !_slots.getUserFolder()[0]) return;
  if (_slots.loadLocalSlots() != 0) return;
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  if (!monitor) return;
  const lfUserConnectionStatus player = monitor->getStatus(0);
  const bool online = player == LF_LOGGED_IN_REGISTERED_ONLINE ||
                      (player == LF_LOGGED_IN_ANONYMOUSLY_ONLINE && (_slots.getFlags() & LF_CLOUDSTORAGE_ALLOW_ANONYMOUS));
  if (!online) {
    _status = LF_CLOUDSTORAGE_CONNECTION_OFFLINE;
    return;
  }
  if (_slots.getSlotCount() == 0) return;
  if (_slots._cloudMetadataReceived) {
    _status = LF_CLOUDSTORAGE_CONNECTION_ONLINE;
    return;
  }
  _status = LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING;
  requestCloudMetadata();
}

uint64_t lfCloudStorageRequests::getCurrentUserId() {
  if (!_followPlayer || _changingUser) return _userId;
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  if (!monitor) return 0;
  const uint64_t id = monitor->getUserId(0);
  const lfUserConnectionStatus player = monitor->getStatus(0);
  bool forced = false;
  auto force = [&] {
    if (_status == LF_CLOUDSTORAGE_CONNECTION_OFFLINE) return;
    _status = LF_CLOUDSTORAGE_CONNECTION_OFFLINE;
    forced = true;
  };
  if (player == LF_LOGGING_IN_ANONYMOUSLY || player == LF_LOGGING_IN_REGISTERED) {
    if (!_slots._cloudMetadataReceived) force();
  } else if (player == LF_LOGGED_OUT || player == LF_LOGGED_IN_ANONYMOUSLY_OFFLINE ||
             player == LF_LOGGED_IN_REGISTERED_OFFLINE) {
    force();
  }
  if (id != _userId || (id == 0 && forced)) selectFolder(id, recomputeAnonymous(id));
  return id;
}

void lfCloudStorageRequests::handleLoamfastEvent(int32_t code, uint64_t userId) {
  if (!_followPlayer) return;
  switch (code) {
    case 22: {
      lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
      const int32_t player = monitor ? monitor->getStatus(0) : LF_LOGGED_OUT;
      if (_status == LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED && player >= LF_LOGGED_IN_ANONYMOUSLY_ONLINE &&
          player <= LF_LOGGED_IN_REGISTERED_OFFLINE) {
        selectFolder(userId, recomputeAnonymous(userId));
      } else if (_status == LF_CLOUDSTORAGE_CONNECTION_OFFLINE && userId == 0) {
        selectFolder(0, true);
      }
      return;
    }
    case 3:
      _status = LF_CLOUDSTORAGE_CONNECTION_OFFLINE;
      _slots._cloudMetadataReceived = false;
      return;
    case 1: {
      _changingUser = true;
      const bool anonymous = recomputeAnonymous(userId);
      selectFolder(userId, anonymous);
      if (anonymous && !(_slots.getFlags() & LF_CLOUDSTORAGE_ALLOW_ANONYMOUS)) {
        _status = LF_CLOUDSTORAGE_CONNECTION_OFFLINE;
      } else if (_slots._cloudMetadataReceived) {
        _status = LF_CLOUDSTORAGE_CONNECTION_ONLINE;
      } else if (_slots.getSlotCount() > 0) {
        _status = LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING;
        requestCloudMetadata();
      }
      _changingUser = false;
      return;
    }
    default:
      return;
  }
}

void lfCloudStorageRequests::pushNextPendingSlot() {
  uint8_t* pending = _slots.pendingPush();
  if (!pending) return;
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  if (!monitor || monitor->getStatus(0) != LF_LOGGED_IN_REGISTERED_ONLINE) return;
  const uint32_t count = _slots.getSlotCount();
  std::vector<uint8_t>().swap(_autoPushBuffer);
  if (_autoPushCursor < count) pending[_autoPushCursor] = 0;
  _autoPushCursor = count;
  uint32_t slot = 0;
  while (slot < count && !pending[slot]) ++slot;
  if (slot == count) return;
  const lfCloudStorageFileInfo& info = _slots.fileInfo()[slot];
  lfCloudStorageMetadata& local = _slots.localRecords()[slot];
  lfCloudStorageLocalFile file;
  _slots.slotPath(slot, kCloudDataSuffix, file.dataPath, sizeof(file.dataPath));
  _autoPushBuffer.resize(info.localFileSize);
  file.readBuffer = _autoPushBuffer.data();
  file.dataSize = info.localFileSize;
  uint32_t read = 0;
  if (info.localFileSize && (!file.readSlotData(&read) || read != info.localFileSize)) {
    // An unreadable slot is not retried.
    pending[slot] = 0;
    std::vector<uint8_t>().swap(_autoPushBuffer);
    return;
  }
  char name[kCloudFileNameSize + 1];
  lfStrCpy(local.fileName, name, sizeof(name));
  const uint32_t length = local.gameMetadataLength();
  uint8_t metadata[kCloudGameMetadataSize];
  std::memcpy(metadata, local.metadata, length);
  _autoPushCursor = slot;
  pushFile(name, _autoPushBuffer.data(), info.localFileSize, metadata, length, LF_CLOUDSTORAGE_REQUEST_INTERNAL);
  if (!_pushInProgress) {
    // Refused (another push runs, or no connection): the slot stays due.
    _autoPushCursor = count;
    std::vector<uint8_t>().swap(_autoPushBuffer);
    return;
  }
  std::memcpy(_slots.cloudRecords()[slot].metadata, metadata, length);
  std::memcpy(_slots.fileInfo()[slot].cloudMetadata, metadata, length);
}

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
  prepareRequest();
  if (metadataLength > kCloudGameMetadataSize) return -1;
  if (_status == LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED || _status == LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING)
    return -1;
  if (!fileName || !fileName[0] || (size && !data) || (metadataLength && !metadata)) return -1;
  if (_pushInProgress) return -1;
  const bool localOnly = isLocalOnly(flags);
  lfNetworkLSGConnection* lobby = localOnly ? nullptr : connection();
  if (!localOnly && !lobby) return -1;  // nothing changed
  _pushInProgress = true;

  bool newSlot = false;
  int32_t slot = _slots.findLocalSlot(fileName);
  if (slot < 0) {
    slot = _slots.findFreeSlot();
    newSlot = true;
  }
  if (slot < 0) {
    _pushInProgress = false;
    return -1;
  }
  if (!localOnly) {
    auto* push = nhNew<lfCloudStorageSequencePushFile>();
    push->_fileName = fileName;
    push->_record = _slots.localRecords()[slot];
    lfCloudStorageMetadata& record = push->_record;
    if (newSlot) record.setFileName(fileName);
    char device[kCloudDeviceNameSize] = {};
    getDeviceName(device);
    record.setDeviceName(device);
    record.dataSize = size;
    record.metadataSize = metadataLength;
    record.checksum = lfCloudStorageChecksum(data, size);
    std::memset(record.metadata, 0, sizeof(record.metadata));
    if (metadataLength) std::memcpy(record.metadata, metadata, metadataLength);
    _slots.slotPath(uint32_t(slot), kCloudDataTempSuffix, push->_dataPath, sizeof(push->_dataPath));
    _slots.slotPath(uint32_t(slot), kCloudMetaTempSuffix, push->_metadataPath, sizeof(push->_metadataPath));
    push->_data = static_cast<const uint8_t*>(data);
    push->_dataSize = size;
    push->_userId = _userId;
    push->_slot = uint16_t(slot);
    push->_creatorWord = this;
    push->setLsgConnection(lobby);
    if (flags & LF_CLOUDSTORAGE_REQUEST_INTERNAL) {
      push->_internal = true;
      push->_completionCallback = &onAutoPushDone;
      lobby->addTask(push);
      track(push);
      return -1;
    }
    lfNetworkContext* context = lfNetworkContext::get();
    const int16_t handle =
        context ? context->getTaskHandleTable().addTask(push, &lobby->getTaskManager(), &onPushFileDone) : -1;
    if (handle < 0) {
      _pushInProgress = false;
      nhDelete(push);
    } else {
      track(push);
    }
    return handle;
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
      track(task);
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
  } else {
    track(task);
  }
  return handle;
}

void lfCloudStorageRequests::finishLocalPush(lfNetworkTask* task, bool withEvents) {
  untrack(task);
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

void lfCloudStorageRequests::onPushFileDone(lfNetworkTask* task) {
  auto* push = static_cast<lfCloudStorageSequencePushFile*>(task);
  auto* self = owner(task);
  if (!self) return;
  self->untrack(task);
  self->_pushInProgress = false;
  const uint32_t slot = push->_slot;
  if (slot >= self->_slots.getSlotCount()) return;
  if (task->getCompletedSuccessfully()) {
    self->_slots.localRecords()[slot] = push->_record;
    self->_slots.cloudRecords()[slot] = push->_record;
    self->_slots.fileInfo()[slot].fileConflictStatus = LF_CLOUDSTORAGE_FILECONFLICT_NONE;
    self->_slots.fileInfo()[slot].fileId = push->_record.fileId;
    self->_slots.refreshFileInfo(slot);
    lfCloudStoragePostEvent(13);
  } else {
    // Whatever the steps wrote locally shows in the slot's status.
    self->_slots.loadLocalSlots();
    self->_slots.reconcileSlots();
  }
}

void lfCloudStorageRequests::onAutoPushDone(lfNetworkTask* task) {
  lfCloudStorageRequests* self = owner(task);
  if (!self) return;
  onPushFileDone(task);
  self->pushNextPendingSlot();
}

void lfCloudStorageRequests::onLocalPushDone(lfNetworkTask* task) {
  if (lfCloudStorageRequests* self = owner(task)) self->finishLocalPush(task, true);
}

void lfCloudStorageRequests::onAutoLocalPushDone(lfNetworkTask* task) {
  if (lfCloudStorageRequests* self = owner(task)) self->finishLocalPush(task, false);
}

int16_t lfCloudStorageRequests::pullFile(const char* fileName, void* buffer, uint32_t size, void* metadataBuffer,
                                         uint32_t metadataBufferSize, uint32_t flags) {
  prepareRequest();
  if (_status == LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED || _status == LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING)
    return -1;
  if (!buffer || !size) return -1;
  const bool localOnly = isLocalOnly(flags);
  if (!localOnly && !connection()) return -1;
  if (_slots.getSlotCount() == 0) return -1;
  const int32_t slot = _slots.findLocalSlot(fileName);
  if (slot < 0) return -1;
  const int32_t conflict = _slots.fileInfo()[slot].fileConflictStatus;
  const bool pullLocally = conflict == LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_LOCAL || localOnly;
  if (!pullLocally) {
    const lfCloudStorageMetadata& cloud = _slots.cloudRecords()[slot];
    const uint32_t length = cloud.gameMetadataLength();
    if (length > metadataBufferSize || (length && !metadataBuffer)) return -1;
    lfNetworkLSGConnection* lobby = connection();
    lfNetworkContext* context = lfNetworkContext::get();
    if (!lobby || !context) return -1;
    if (length) std::memcpy(metadataBuffer, cloud.metadata, length);
    auto* pull = nhNew<lfCloudStorageSequencePullFile>();
    _slots.slotPath(uint32_t(slot), kCloudDataTempSuffix, pull->_dataPath, sizeof(pull->_dataPath));
    _slots.slotPath(uint32_t(slot), kCloudMetaTempSuffix, pull->_metadataPath, sizeof(pull->_metadataPath));
    pull->_localRecord = &_slots.localRecords()[slot];
    pull->_cloudRecord = &_slots.cloudRecords()[slot];
    pull->_buffer = static_cast<uint8_t*>(buffer);
    pull->_bufferSize = size;
    pull->_userId = _userId;
    pull->_slot = uint16_t(slot);
    pull->_validate = !(flags & LF_CLOUDSTORAGE_REQUEST_NO_VALIDATION);
    pull->_creatorWord = this;
    pull->setLsgConnection(lobby);
    const int16_t handle = context->getTaskHandleTable().addTask(pull, &lobby->getTaskManager(), &onPullFileDone);
    if (handle < 0) nhDelete(pull);
    else track(pull);
    return handle;
  }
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
  else track(task);
  return handle;
}

void lfCloudStorageRequests::onPullFileDone(lfNetworkTask* task) {
  auto* pull = static_cast<lfCloudStorageSequencePullFile*>(task);
  auto* self = owner(task);
  if (!self) return;
  self->untrack(task);
  const uint32_t slot = pull->_slot;
  if (task->getCompletedSuccessfully() && slot < self->_slots.getSlotCount()) {
    self->_slots.fileInfo()[slot].fileConflictStatus = LF_CLOUDSTORAGE_FILECONFLICT_NONE;
    self->_slots.localRecords()[slot] = self->_slots.cloudRecords()[slot];
    self->_slots.refreshFileInfo(slot);
    lfCloudStoragePostEvent(13);
  } else {
    lfCloudStoragePostEvent(14);
  }
}

void lfCloudStorageRequests::onPullLocalFileDone(lfNetworkTask* task) {
  lfCloudStorageRequests* self = owner(task);
  if (!self) return;
  self->untrack(task);
  lfCloudStoragePostEvent(task->getCompletedSuccessfully() ? 13 : 14);
}

int32_t lfCloudStorageRequests::getFileInfo(const char* fileName, const lfCloudStorageFileInfo** info) {
  if (!info) return 3;
  if (_followPlayer && _status == LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED) loadLocalSlots();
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
  prepareRequest();
  if (_status == LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED || _status == LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING)
    return -1;
  if (_userId == 0 || _status != LF_CLOUDSTORAGE_CONNECTION_ONLINE) return -1;
  if (!connection()) return -1;
  // The first "Anon" folder; the current folder must be another one.
  const char* current = _slots.getUserFolder();
  if (lfStrICmp(current, "Anon.0") == 0 || _anonymous) return -1;
  auto* task = nhNew<lfCloudStorageSequenceCopyAnonymous>("Anon.0", current);
  task->_creatorWord = this;
  const int16_t handle = registerTask(task, onAnonymousCopyDone);
  if (handle < 0) nhDelete(task);
  else track(task);
  return handle;
}

int16_t lfCloudStorageRequests::otherUserRequestRefusal() {
  prepareRequest();
  if (_status == LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED || _status == LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING)
    return 6;
  if (_status == LF_CLOUDSTORAGE_CONNECTION_OFFLINE || _userId == 0 || !connection()) return -1;
  return 0;
}

int16_t lfCloudStorageRequests::copyOtherUserFile(uint64_t otherUserId, const char* otherName, const char* ownName) {
  if (const int16_t refusal = otherUserRequestRefusal()) return refusal;
  if (!otherName || !otherName[0] || !ownName || !ownName[0] || otherUserId == 0) return -1;
  int32_t slot = _slots._cloudMetadataReceived ? _slots.findCloudSlot(ownName) : _slots.findLocalSlot(ownName);
  if (slot < 0) slot = _slots.findFreeSlot();
  lfNetworkLSGConnection* lobby = connection();
  lfNetworkContext* context = lfNetworkContext::get();
  if (slot < 0 || !context) return -1;
  auto* copy = nhNew<lfCloudStorageSequenceCopyOtherUserFileByName>(
      otherName, ownName, _slots.cloudRecords()[slot], otherUserId, uint16_t(slot), _slots.getSlotCount());
  copy->_creatorWord = this;
  copy->setLsgConnection(lobby);
  const int16_t handle =
      context->getTaskHandleTable().addTask(copy, &lobby->getTaskManager(), &onCopyOtherUserFileDone);
  if (handle < 0) nhDelete(copy);
  else track(copy);
  return handle;
}

void lfCloudStorageRequests::onCopyOtherUserFileDone(lfNetworkTask* task) {
  lfCloudStorageRequests* self = owner(task);
  if (!self) return;
  self->untrack(task);
  auto* copy = static_cast<lfCloudStorageSequenceCopyOtherUserFileByName*>(task);
  const uint32_t slot = copy->_slot;
  if (!task->getCompletedSuccessfully() || slot >= self->_slots.getSlotCount()) {
    lfCloudStoragePostEvent(14);
    return;
  }
  char device[kCloudDeviceNameSize] = {};
  getDeviceName(device);
  copy->_record.setDeviceName(device);
  self->_slots.cloudRecords()[slot] = copy->_record;
  self->_slots.reconcileSlots();
  self->_slots.refreshFileInfo(slot);
  lfCloudStoragePostEvent(13);
}

int16_t lfCloudStorageRequests::getOtherUserFileMetadata(uint64_t otherUserId, const char* name, void* buffer,
                                                         uint32_t size) {
  if (const int16_t refusal = otherUserRequestRefusal()) return refusal;
  if (!name || !name[0] || !buffer || otherUserId == 0) return -1;
  lfNetworkLSGConnection* lobby = connection();
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context) return -1;
  auto* read = nhNew<lfCloudStorageSequenceGetMetadataOtherUserFileByName>(name, buffer, size, otherUserId,
                                                                          _slots.getSlotCount());
  read->_creatorWord = this;
  read->setLsgConnection(lobby);
  const int16_t handle =
      context->getTaskHandleTable().addTask(read, &lobby->getTaskManager(), &onOtherUserMetadataDone);
  if (handle < 0) nhDelete(read);
  else track(read);
  return handle;
}

void lfCloudStorageRequests::onOtherUserMetadataDone(lfNetworkTask* task) {
  if (lfCloudStorageRequests* self = owner(task)) self->untrack(task);
}

void lfCloudStorageRequests::onAnonymousCopyDone(lfNetworkTask* task) {
  lfCloudStorageRequests* self = owner(task);
  if (!self) return;
  self->untrack(task);
  self->afterAnonymousCopy();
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
