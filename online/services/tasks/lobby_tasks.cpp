#include "online/services/tasks/lobby_tasks.h"

#include <cstring>

#include "online/content/web.h"
#include "online/sdk/nhLobby/nhMobilePush/nh_mobile_push.h"
#include "online/sdk/nhLobby/nhStorage/nh_storage.h"
#include "online/sdk/nhLobby/nh_lobby_service.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/platform/download_interceptor.h"
#include "online/services/platform/lf_identity.h"

namespace loamfast {

namespace {
// The storage of the publisher files the layer reads.
constexpr const char* kPublisherStorage = "publisher";
}  // namespace

// ---- Base ----------------------------------------------------------------------

nhLobbyService* lfNetworkTaskNetherhall::getLobbyService() const {
  return _lsgConnection ? &_lsgConnection->getLobbyService() : nullptr;
}

int32_t lfNetworkTaskNetherhall::start() { return _lsgConnection && _lsgConnection->isLobbyConnected() ? 1 : 0; }

int32_t lfNetworkTaskNetherhall::startedWhenPending(const nhReference<nhRemoteTask>& task) {
  _remoteTask = task;
  return _remoteTask && _remoteTask->getStatus() == NH_PENDING ? 1 : 0;
}

int32_t lfNetworkTaskNetherhall::update() {
  if (!_remoteTask) return 1;
  const uint32_t status = _remoteTask->getStatus();
  if (status == NH_PENDING) return 0;
  if (status == NH_TASK_TIMED_OUT) {
    _timedOut = true;
  } else {
    _errorCode = int32_t(_remoteTask->getErrorCode());
  }
  return 1;
}

bool lfNetworkTaskNetherhall::getCompletedSuccessfully() const {
  if (!lfNetworkTask::getCompletedSuccessfully() || !_remoteTask) return false;
  nhRemoteTask* task = _remoteTask.get();
  return task->getStatus() == NH_TASK_DONE && task->getErrorCode() == 0;
}

void lfNetworkTaskNetherhall::abort() {
  if (_remoteTask) _remoteTask->cancel();
  lfNetworkTask::abort();
}

void lfNetworkTaskNetherhallSequence::setLsgConnection(lfNetworkLSGConnection* connection) {
  _lsgConnection = connection;
  // Steps queued before the sequence was bound follow it.
  _manager.forEachQueued([connection](lfNetworkTask* task) {
    static_cast<lfNetworkTaskNetherhall*>(task)->setLsgConnection(connection);
  });
}

void lfNetworkTaskNetherhallSequence::drainSteps() {
  _manager.cancelAllTasks();
  for (int i = 0; i < 64 && _manager.update(); ++i) {
  }
}

void lfNetworkTaskNetherhallSequence::addTask(lfNetworkTaskNetherhall* task) {
  if (!task) return;
  _manager.addTask(task);
  task->setLsgConnection(_lsgConnection);
}

int32_t lfNetworkTaskContentServer::update() {
  if (lfNetworkTaskNetherhall::update()) return 1;
  nhLobbyService* service = getLobbyService();
  nhContentStreaming* streaming = service && service->getStatus() == 2 ? service->getContentStreaming() : nullptr;
  if (!streaming) return 1;
  streaming->pump();
  return 0;
}

// ---- Storage ---------------------------------------------------------------------

lfNetworkTaskListAllStoragePublisherFiles::lfNetworkTaskListAllStoragePublisherFiles(const nhString& filter,
                                                                                     nhFileInfo* results,
                                                                                     uint16_t maximum,
                                                                                     lfTaskCallback callback,
                                                                                     void* userData)
    : _filter(filter), _results(results), _maximum(maximum) {
  _label = "ListAllStoragePublisherFiles";
  _completionCallback = callback;
  _callbackUserData = userData;
}

int32_t lfNetworkTaskListAllStoragePublisherFiles::start() {
  if (!lfNetworkTaskNetherhall::start() || !_results || _maximum == 0) return 0;
  nhStorage* storage = getLobbyService()->getStorage(kPublisherStorage);
  if (!storage) return 0;
  nhReference<nhRemoteTask> task;
  storage->listAllPublisherFiles(&task, _results, _time, _maximum, _offset,
                                 _filter.getLength() ? _filter.getBuffer() : nullptr);
  return startedWhenPending(task);
}

lfNetworkTaskGetStoragePublisherFile::lfNetworkTaskGetStoragePublisherFile(const nhString& fileName,
                                                                           uint32_t capacity, lfTaskCallback callback,
                                                                           void* userData)
    : _fileName(fileName), _capacity(capacity) {
  _label = "GetStoragePublisherFile";
  _completionCallback = callback;
  _callbackUserData = userData;
  _buffer = static_cast<char*>(nhMemory::allocateZeroed(uint64_t(capacity) + 1, 1));
}

lfNetworkTaskGetStoragePublisherFile::~lfNetworkTaskGetStoragePublisherFile() {
  // The request goes before the buffer it writes into.
  if (_remoteTask) _remoteTask->cancel();
  _remoteTask = nullptr;
  nhMemory::deallocate(_buffer);
}

int32_t lfNetworkTaskGetStoragePublisherFile::start() {
  if (!lfNetworkTaskNetherhall::start() || _fileName.getLength() == 0 || !_buffer) return 0;
  nhStorage* storage = getLobbyService()->getStorage(kPublisherStorage);
  if (!storage) return 0;
  _result.data = _buffer;
  _result.length = _capacity;
  nhReference<nhRemoteTask> task;
  storage->getPublisherFile(&task, _fileName, &_result);
  return startedWhenPending(task);
}

bool lfNetworkTaskGetStoragePublisherFile::getCompletedSuccessfully() const {
  // A file larger than the buffer was cut: that is no success.
  return lfNetworkTaskNetherhall::getCompletedSuccessfully() && _result.length <= _capacity;
}

void lfNetworkTaskGetStoragePublisherFile::finish() {
  _received = _result.length <= _capacity ? _result.length : _capacity;
  if (_buffer) _buffer[_received] = '\0';
}

// ---- Key archive ---------------------------------------------------------------------

nhKeyArchive* lfNetworkTaskKeyArchive::prepare() {
  if (!lfNetworkTaskNetherhall::start()) return nullptr;
  nhKeyArchive* archive = getLobbyService()->getKeyArchive();
  if (!archive || _count == 0 || !_pairs || _entityId == 0) return nullptr;
  return archive;
}

int32_t lfNetworkTaskReadKeyArchive::start() {
  nhKeyArchive* archive = prepare();
  if (!archive) return 0;
  nhReference<nhRemoteTask> task;
  archive->read(&task, _entityId, 0, false, _pairs, _count);
  return startedWhenPending(task);
}

int32_t lfNetworkTaskWriteKeyArchive::start() {
  nhKeyArchive* archive = prepare();
  if (!archive) return 0;
  nhReference<nhRemoteTask> task;
  archive->write(&task, _entityId, 0, _pairs, _count);
  return startedWhenPending(task);
}

lfNetworkTaskReadMultipleUserKeyArchiveSets::~lfNetworkTaskReadMultipleUserKeyArchiveSets() {
  // A reply arriving late (after a time-out) must not write into freed sets.
  if (_remoteTask) _remoteTask->setTaskResult(static_cast<nhTaskResult*>(nullptr), 0);
  _remoteTask = nullptr;
  if (_ownsKeys) nhMemory::deallocate(_keys);
  if (_ownsUserIds) nhMemory::deallocate(_userIds);
  if (_ownsResults && _results) {
    for (uint32_t i = 0; i < _userCount; ++i) _results[i].~nhEntityIDKeyArchiveMap();
    nhMemory::deallocate(_results);
  }
}

int32_t lfNetworkTaskReadMultipleUserKeyArchiveSets::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhKeyArchive* archive = getLobbyService()->getKeyArchive();
  if (!archive || !_userIds || _userCount == 0 || !_keys || _keyCount == 0 || !_results) return 0;
  nhReference<nhRemoteTask> task;
  archive->readMultipleEntityIDs(&task, _userIds, _userCount, 0, false, _keys, _keyCount, _results);
  return startedWhenPending(task);
}

// ---- Title utilities, data mining, messaging, push ---------------------------------------

int32_t lfNetworkTaskGetServerTime::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhTitleUtilities* utilities = getLobbyService()->getTitleUtilities();
  if (!utilities) return 0;
  nhReference<nhRemoteTask> task;
  utilities->getServerTime(&task, &_time);
  return startedWhenPending(task);
}

int32_t lfNetworkTaskDataMiningLiteGetUserData::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhDML* dml = getLobbyService()->getDML();
  if (!dml) return 0;
  nhReference<nhRemoteTask> task;
  dml->getUserData(&task, &_data);
  return startedWhenPending(task);
}

int32_t lfNetworkTaskGetMailHeaders::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhMessaging* messaging = getLobbyService()->getMessaging();
  if (!messaging || !_headers || _capacity == 0) return 0;
  nhReference<nhRemoteTask> task;
  messaging->getMailHeaders(&task, _startValue, _capacity, true, _headers);
  return startedWhenPending(task);
}

int32_t lfNetworkTaskGetMails::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhMessaging* messaging = getLobbyService()->getMessaging();
  if (!messaging || !_mailIds || _count == 0 || !_mails) return 0;
  nhReference<nhRemoteTask> task;
  messaging->getMails(&task, _flag != 0, _mailIds, _count, _mails);
  return startedWhenPending(task);
}

lfNetworkTaskSendMail::lfNetworkTaskSendMail(const uint64_t* recipients, uint32_t count, const void* message,
                                             uint32_t length) {
  _label = "SendMail";
  if (recipients && count) {
    _recipients = static_cast<uint64_t*>(nhMemory::allocate(uint64_t(count) * sizeof(uint64_t)));
    if (_recipients) {
      std::memcpy(_recipients, recipients, size_t(count) * sizeof(uint64_t));
      _count = count;
    }
  }
  if (message && length) {
    _message = static_cast<uint8_t*>(nhMemory::allocate(length));
    if (_message) {
      std::memcpy(_message, message, length);
      _length = length;
    }
  }
}

lfNetworkTaskSendMail::~lfNetworkTaskSendMail() {
  nhMemory::deallocate(_recipients);
  nhMemory::deallocate(_message);
}

int32_t lfNetworkTaskSendMail::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhMessaging* messaging = getLobbyService()->getMessaging();
  if (!messaging || !_message || !_length || !_recipients || !_count) return 0;
  nhReference<nhRemoteTask> task;
  messaging->sendMail(&task, _message, _length, _recipients, _count);
  return startedWhenPending(task);
}

bool lfNetworkTaskSendDeviceToken::setToken(const void* token, uint32_t length) {
  _length = 0;
  _tokenTooLong = length > kMaxTokenBytes;
  if (_tokenTooLong || !token) return false;
  std::memcpy(_token, token, length);
  _length = length;
  return true;
}

int32_t lfNetworkTaskSendDeviceToken::start() {
  if (!lfNetworkTaskNetherhall::start() || _tokenTooLong || _length == 0) return 0;
  nhApplePushNotification* push = getLobbyService()->getApplePushNotification();
  if (!push || !push->getMobilePush()) return 0;
  nhReference<nhRemoteTask> task;
  push->getMobilePush()->legacyIosSetDeviceToken(&task, _token, _length);
  return startedWhenPending(task);
}

// ---- Content streaming ----------------------------------------------------------------------

namespace {
// Content streaming of a connected lobby, or null. Its transfers go out as
// the layer's other HTTP requests do: with the registered User-Agent line
// and trusting the configured certificate authorities.
nhContentStreaming* streamingOf(lfNetworkTaskNetherhall* task) {
  nhLobbyService* service = task->getLobbyService();
  nhContentStreaming* streaming = service ? service->getContentStreaming() : nullptr;
  if (!streaming) return nullptr;
  nhHTTPWrapper& client = streaming->getHTTPClient();
  if (const char* agent = getUserAgent()) client.setUserAgent(agent);
  nhString trust;
  getTrustFilePath(trust, "");
  if (trust.getLength()) client.setCertificatePath(trust);
  return streaming;
}
}  // namespace

lfNetworkTaskListAllContentPublisherFiles::lfNetworkTaskListAllContentPublisherFiles(
    uint32_t firstValue, uint16_t category, nhFileMetaData* results, uint16_t capacity, uint16_t offset,
    const char* filter)
    : _firstValue(firstValue), _category(category), _results(results), _capacity(capacity), _offset(offset),
      _filter(filter ? filter : "") {
  _label = "ListAllContentPublisherFiles";
}

int32_t lfNetworkTaskListAllContentPublisherFiles::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhContentStreaming* streaming = streamingOf(this);
  if (!streaming || !_results || _capacity == 0) return 0;
  return startedWhenPending(streaming->listPublisherFiles(_firstValue, _capacity, _offset, _category,
                                                          _filter.getLength() ? _filter.getBuffer() : nullptr,
                                                          _results));
}

lfNetworkTaskGetContentPublisherFile::lfNetworkTaskGetContentPublisherFile(uint64_t fileId, void* buffer, uint32_t size,
                                                                           nhDownloadInterceptor* interceptor,
                                                                           nhFileMetaData* metaData,
                                                                           uint32_t rangeStart, uint32_t rangeEnd)
    : _fileId(fileId), _buffer(buffer), _size(size), _interceptor(interceptor), _metaData(metaData),
      _rangeStart(rangeStart), _rangeEnd(rangeEnd) {
  _label = "GetContentPublisherFile";
  if (!_metaData) {
    _metaData = nhNew<nhFileMetaData>();
    _ownsMetaData = true;
  }
}

lfNetworkTaskGetContentPublisherFile::~lfNetworkTaskGetContentPublisherFile() {
  if (_ownsMetaData) nhDelete(_metaData);
}

int32_t lfNetworkTaskGetContentPublisherFile::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhContentStreaming* streaming = streamingOf(this);
  if (!streaming || !_metaData) return 0;
  nhReference<nhRemoteTask> task;
  if (_interceptor) {
    if (auto* ours = dynamic_cast<lfNetworkDownloadInterceptor*>(_interceptor)) {
      ours->setMetaData(_metaData);
      ours->activate();
    }
    task = streaming->downloadPublisherFile(_fileId, _interceptor, _metaData, _rangeStart, _rangeEnd);
  } else {
    if (!_buffer || !_size) return 0;
    task = streaming->downloadPublisherFile(_fileId, _buffer, _size, _metaData, _rangeStart, _rangeEnd);
  }
  return startedWhenPending(task);
}

void lfNetworkTaskGetContentPublisherFile::finish() {
  if (auto* ours = dynamic_cast<lfNetworkDownloadInterceptor*>(_interceptor)) ours->deactivate();
}

lfNetworkTaskCopyContentFile::lfNetworkTaskCopyContentFile(uint64_t sourceFileId, uint16_t fileSlot,
                                                           const char* fileName, const void* metaData,
                                                           uint32_t metaDataSize, lfTaskCallback callback,
                                                           void* userData)
    : _sourceFileId(sourceFileId), _fileSlot(fileSlot), _fileName(fileName ? fileName : ""), _metaData(metaData),
      _metaDataSize(metaDataSize) {
  _label = "CopyContentFile";
  _completionCallback = callback;
  _callbackUserData = userData;
}

int32_t lfNetworkTaskCopyContentFile::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhContentStreaming* streaming = streamingOf(this);
  if (!streaming || _sourceFileId == 0) return 0;
  _remoteTask = streaming->copyFile(_sourceFileId, _fileSlot, _fileName, 0, _metaData, _metaDataSize, 0, nullptr,
                                    &_result);
  return 1;  // started once sent; a missing or failed remote task ends it at its first update
}

lfNetworkTaskGetContentFile::lfNetworkTaskGetContentFile(uint64_t ownerId, uint64_t fileId, void* buffer,
                                                         uint32_t size, nhDownloadInterceptor* interceptor,
                                                         nhFileMetaData* metaData, int32_t mode, uint16_t fileSlot,
                                                         uint32_t rangeStart, uint32_t rangeEnd)
    : _ownerId(ownerId), _fileId(fileId), _buffer(buffer), _size(size), _interceptor(interceptor),
      _metaData(metaData), _mode(mode), _fileSlot(fileSlot), _rangeStart(rangeStart), _rangeEnd(rangeEnd) {
  _label = "GetContentFile";
}

int32_t lfNetworkTaskGetContentFile::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhContentStreaming* streaming = streamingOf(this);
  if (!streaming || !_metaData) return 0;
  if (_interceptor) {
    if (auto* ours = dynamic_cast<lfNetworkDownloadInterceptor*>(_interceptor)) {
      ours->setMetaData(_metaData);
      ours->activate();
    }
  } else if (!_buffer || !_size) {
    return 0;
  }
  nhReference<nhRemoteTask> task;
  if (_mode == BY_FILE_ID) {
    task = _interceptor ? streaming->downloadFile(_fileId, _interceptor, _metaData, _rangeStart, _rangeEnd)
                        : streaming->downloadFile(_fileId, _buffer, _size, _metaData, _rangeStart, _rangeEnd);
  } else if (_mode == BY_OWNER_AND_SLOT) {
    task = _interceptor
               ? streaming->downloadFileByOwner(_ownerId, _fileSlot, _interceptor, _metaData, _rangeStart, _rangeEnd)
               : streaming->downloadFileByOwner(_ownerId, _fileSlot, _buffer, _size, _metaData, _rangeStart, _rangeEnd);
  } else {
    task = _interceptor ? streaming->downloadPublisherFile(_fileId, _interceptor, _metaData, _rangeStart, _rangeEnd)
                        : streaming->downloadPublisherFile(_fileId, _buffer, _size, _metaData, _rangeStart, _rangeEnd);
  }
  return startedWhenPending(task);
}

void lfNetworkTaskGetContentFile::finish() {
  if (auto* ours = dynamic_cast<lfNetworkDownloadInterceptor*>(_interceptor)) ours->deactivate();
}

lfNetworkTaskGetUserQuota::lfNetworkTaskGetUserQuota(nhContentQuota* quota, lfTaskCallback callback, void* userData)
    : _quota(quota) {
  _label = "GetUserQuota";
  _completionCallback = callback;
  _callbackUserData = userData;
}

int32_t lfNetworkTaskGetUserQuota::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhContentStreaming* streaming = streamingOf(this);
  if (!streaming || !_quota) return 0;
  _remoteTask = streaming->getQuota(_quota);
  return 1;  // started once sent
}

lfNetworkTaskListAllContentFiles::lfNetworkTaskListAllContentFiles(uint64_t ownerId, bool publisher,
                                                                   uint16_t category, nhFileMetaData* results,
                                                                   uint16_t capacity, const char* filter,
                                                                   lfTaskCallback callback, void* userData)
    : _ownerId(ownerId), _publisher(publisher), _category(category), _results(results), _capacity(capacity),
      _filter(filter ? filter : "") {
  _label = "ListAllContentFiles";
  _completionCallback = callback;
  _callbackUserData = userData;
}

int32_t lfNetworkTaskListAllContentFiles::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhContentStreaming* streaming = streamingOf(this);
  if (!streaming || !_results || _capacity == 0) return 0;
  const char* filter = _filter.getLength() ? _filter.getBuffer() : nullptr;
  return startedWhenPending(
      _publisher ? streaming->listPublisherFiles(_firstValue, _capacity, _offset, _category, filter, _results)
                 : streaming->listFiles(_ownerId, _firstValue, _capacity, _offset, _category, filter, _results));
}

lfNetworkTaskPutContentFile::lfNetworkTaskPutContentFile(const char* fileName, nhFileIDResult* result,
                                                         const void* data, uint32_t size, const void* metaData,
                                                         uint32_t metaDataSize, uint16_t category, uint16_t fileSlot,
                                                         lfTaskCallback callback, void* userData)
    : _fileName(fileName ? fileName : ""), _result(result), _data(data), _size(size), _metaData(metaData),
      _metaDataSize(metaDataSize), _category(category), _fileSlot(fileSlot) {
  _label = "PutContentFile";
  _completionCallback = callback;
  _callbackUserData = userData;
}

int32_t lfNetworkTaskPutContentFile::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhContentStreaming* streaming = streamingOf(this);
  if (!streaming || _fileName.getLength() == 0) return 0;
  if (_uploadInterceptor) {
    _remoteTask = streaming->uploadFile(_fileSlot, _uploadInterceptor, _fileName, _category, _metaData, _metaDataSize,
                                        0, nullptr, _result, nullptr);
  } else {
    if (!_data || !_size) return 0;
    _remoteTask = streaming->uploadFile(_fileSlot, _data, _size, _fileName, _category, _metaData, _metaDataSize, 0,
                                        nullptr, _result, nullptr);
  }
  return 1;  // started once sent
}

// ---- Sequences ---------------------------------------------------------------------------------

namespace {
constexpr uint16_t kExclusionListKey = 60000;
constexpr uint16_t kLastLoginKey = 1000;
constexpr int64_t kMaxExclusionListSize = 500;
}  // namespace

int32_t lfNetworkTaskGetAutoInviteExclusionListSize::start() {
  if (!lfNetworkTaskNetherhall::start() || _userId == 0) return 0;
  auto* pair = nhNew<nhKeyValuePair>(kExclusionListKey, int64_t(0));
  auto* read = nhNew<lfNetworkTaskReadKeyArchive>();
  if (!pair || !read) {
    nhDelete(pair);
    nhDelete(read);
    return 0;
  }
  read->_entityId = _userId;
  read->_pairs = pair;
  read->_count = 1;
  read->_completionCallback = &onRead;
  read->_callbackUserData = this;
  addTask(read);
  return 1;
}

void lfNetworkTaskGetAutoInviteExclusionListSize::onRead(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskGetAutoInviteExclusionListSize*>(task->_callbackUserData);
  auto* read = static_cast<lfNetworkTaskReadKeyArchive*>(task);
  nhKeyValuePair* pair = read->_pairs;
  if (task->getCompletedSuccessfully() && !self->_cancelled && pair && pair->key == kExclusionListKey &&
      self->_result) {
    // Another program's damaged count: below 0 is no list, above 500 the most.
    const int64_t stored = pair->value;
    *self->_result = uint32_t(stored < 0 ? 0 : stored < kMaxExclusionListSize + 1 ? stored : kMaxExclusionListSize);
  }
  nhDelete(pair);
  read->_pairs = nullptr;
}

lfNetworkTaskGetContentPublisherFileByName::lfNetworkTaskGetContentPublisherFileByName(
    const char* fileName, void* buffer, uint32_t size, nhDownloadInterceptor* interceptor, nhFileMetaData* metaData,
    uint32_t rangeStart, uint32_t rangeEnd)
    : _fileName(fileName ? fileName : ""), _buffer(buffer), _size(size), _interceptor(interceptor),
      _metaData(metaData), _rangeStart(rangeStart), _rangeEnd(rangeEnd) {
  _label = "GetContentPublisherFileByName";
  if (!_metaData) {
    _metaData = nhNew<nhFileMetaData>();
    _ownsMetaData = true;
  }
}

lfNetworkTaskGetContentPublisherFileByName::~lfNetworkTaskGetContentPublisherFileByName() {
  // The steps go before the record they point at.
  drainSteps();
  if (_ownsMetaData) nhDelete(_metaData);
}

void lfNetworkTaskGetContentPublisherFileByName::finish() {
  drainSteps();
  lfNetworkTaskNetherhallSequence::finish();
}

int32_t lfNetworkTaskGetContentPublisherFileByName::start() {
  if (_fileName.getLength() == 0 || !_metaData) return 0;
  auto* list = nhNew<lfNetworkTaskListAllContentPublisherFiles>(0, 0, _metaData, 1, 0, _fileName);
  _download = nhNew<lfNetworkTaskGetContentPublisherFile>(0, _buffer, _size, _interceptor, _metaData, _rangeStart,
                                                          _rangeEnd);
  if (!list || !_download) {
    nhDelete(list);
    nhDelete(_download);
    _download = nullptr;
    return 0;
  }
  list->_completionCallback = &onListed;
  list->_callbackUserData = this;
  addTask(list);
  addTask(_download);
  return 1;
}

void lfNetworkTaskGetContentPublisherFileByName::onListed(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskGetContentPublisherFileByName*>(task->_callbackUserData);
  if (task->_cancelled) return;
  auto* list = static_cast<lfNetworkTaskListAllContentPublisherFiles*>(task);
  if (task->getCompletedSuccessfully() && list->getResultCount() > 0) {
    self->_download->_fileId = self->_metaData->fileId;
  } else {
    self->_manager.cancelAllTasks();
  }
}

lfNetworkTaskGetMailsSequence::lfNetworkTaskGetMailsSequence(lfMailRecord* records, uint32_t* count, uint32_t wanted,
                                                             uint32_t startValue, uint8_t flag)
    : _records(records), _countOut(count), _wanted(wanted), _startValue(startValue), _flag(flag) {
  if (_wanted) {
    _headers = static_cast<nhMailHeader*>(nhMemory::allocate(uint64_t(_wanted) * sizeof(nhMailHeader)));
    if (_headers) {
      for (uint32_t i = 0; i < _wanted; ++i) new (&_headers[i]) nhMailHeader();
    }
  }
}

lfNetworkTaskGetMailsSequence::~lfNetworkTaskGetMailsSequence() {
  drainSteps();
  if (_headers) {
    for (uint32_t i = 0; i < _wanted; ++i) _headers[i].~nhMailHeader();
    nhMemory::deallocate(_headers);
  }
  if (_mails) {
    for (uint32_t i = 0; i < _found; ++i) _mails[i].~nhMailData();
    nhMemory::deallocate(_mails);
  }
  nhMemory::deallocate(_mailIds);
}

int32_t lfNetworkTaskGetMailsSequence::start() {
  if (!_headers || !_records) return 0;
  auto* headers = nhNew<lfNetworkTaskGetMailHeaders>(_headers, _wanted, _startValue);
  if (!headers) return 0;
  headers->_completionCallback = &onHeaders;
  headers->_callbackUserData = this;
  addTask(headers);
  return 1;
}

void lfNetworkTaskGetMailsSequence::onHeaders(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskGetMailsSequence*>(task->_callbackUserData);
  if (!task->getCompletedSuccessfully()) return;
  uint32_t found = static_cast<lfNetworkTaskGetMailHeaders*>(task)->getResultCount();
  if (found > self->_wanted) found = self->_wanted;
  if (found == 0) {
    if (self->_countOut) *self->_countOut = 0;
    return;
  }
  self->_mailIds = static_cast<uint64_t*>(nhMemory::allocate(uint64_t(found) * sizeof(uint64_t)));
  self->_mails = static_cast<nhMailData*>(nhMemory::allocate(uint64_t(found) * sizeof(nhMailData)));
  if (!self->_mailIds || !self->_mails) return;
  self->_found = found;
  for (uint32_t i = 0; i < found; ++i) {
    self->_mailIds[i] = self->_headers[i].mailId;
    new (&self->_mails[i]) nhMailData();
    self->_mails[i].data = self->_records[i].data;
    self->_mails[i].length = self->_records[i].dataCapacity;
  }
  auto* mails = nhNew<lfNetworkTaskGetMails>(self->_mailIds, found, self->_mails, self->_flag);
  if (!mails) return;
  mails->_completionCallback = &onMails;
  mails->_callbackUserData = self;
  self->addTask(mails);
}

void lfNetworkTaskGetMailsSequence::onMails(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskGetMailsSequence*>(task->_callbackUserData);
  if (!task->getCompletedSuccessfully()) return;
  for (uint32_t i = 0; i < self->_found; ++i) {
    lfMailRecord& record = self->_records[i];
    const nhMailHeader& header = self->_headers[i];
    std::memcpy(record.name, header.senderName, sizeof(record.name));
    record.name[sizeof(record.name) - 1] = '\0';
    record.mailId = header.mailId;
    record.firstId = header.senderId;
    record.mailSize = header.mailSize;
    record.lastValue = header.value;
    record.flag = self->_flag;
  }
  if (self->_countOut) *self->_countOut = self->_found;
}

int32_t lfNetworkTaskUpdateLastLoginSequence::start() {
  if (_userId == 0) return 1;
  auto* time = nhNew<lfNetworkTaskGetServerTime>();
  if (!time) return 1;
  time->_completionCallback = &onServerTime;
  time->_callbackUserData = this;
  addTask(time);
  return 1;
}

void lfNetworkTaskUpdateLastLoginSequence::onServerTime(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskUpdateLastLoginSequence*>(task->_callbackUserData);
  if (!task->getCompletedSuccessfully()) return;
  auto* time = static_cast<lfNetworkTaskGetServerTime*>(task);
  auto* pair = nhNew<nhKeyValuePair>(kLastLoginKey, int64_t(time->getServerTime().serverTime));
  auto* write = nhNew<lfNetworkTaskWriteKeyArchive>();
  if (!pair || !write) {
    nhDelete(pair);
    nhDelete(write);
    return;
  }
  write->_entityId = self->_userId;
  write->_pairs = pair;
  write->_count = 1;
  write->_completionCallback = &onWritten;
  write->_callbackUserData = self;
  self->addTask(write);
}

void lfNetworkTaskUpdateLastLoginSequence::onWritten(lfNetworkTask* task) {
  auto* write = static_cast<lfNetworkTaskWriteKeyArchive*>(task);
  nhDelete(write->_pairs);
  write->_pairs = nullptr;
}

}  // namespace loamfast
