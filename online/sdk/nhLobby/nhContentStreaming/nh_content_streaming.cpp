#include "online/sdk/nhLobby/nhContentStreaming/nh_content_streaming.h"

#include <cstdio>
#include <cstring>

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task_request.h"
#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {

// A URL as the log may show it: no query string (it carries signatures and
// ids), no user information, no fragment.
struct LogUrl {
  char text[nhUploadTarget::kUrlSize + 1];
  explicit LogUrl(const char* url) { nhHTTPWrapperBase::formatURLForLog(url, text, sizeof(text)); }
};
constexpr char kContentStreamingChannel[] = "lobby/contentStreamingBase";
constexpr char kServiceChannel[] = "lobby/contentStreaming";
constexpr uint32_t kMaxTagValues = nhFileMetaData::kMaxTags * 2;

void copyCut(char* destination, uint32_t size, const char* text) {
  std::memset(destination, 0, size);
  if (text) std::strncpy(destination, text, size - 1);
}
}  // namespace

// ---- records ----------------------------------------------------------------

bool nhUploadTarget::deserialize(const nhReference<nhByteBuffer>& buffer) {
  return buffer->readString(url, kUrlSize) && buffer->readUInt16(&targetId) && buffer->readString(text, kTextSize) &&
         buffer->readUInt64(&fileId);
}

bool nhCopyTarget::deserialize(const nhReference<nhByteBuffer>& buffer) {
  if (!source || !source->deserialize(buffer)) return false;
  return buffer->readString(destinationUrl, nhUploadTarget::kUrlSize) && buffer->readUInt32(&value);
}

bool nhFileTag::deserialize(const nhReference<nhByteBuffer>& buffer) {
  return buffer->readUInt64(&key) && buffer->readUInt64(&value);
}

bool nhContentQuota::deserialize(const nhReference<nhByteBuffer>& buffer) {
  for (uint32_t& v : values) {
    if (!buffer->readUInt32(&v)) return false;
  }
  return true;
}

bool nhFileMetaData::deserialize(const nhReference<nhByteBuffer>& buffer) {
  uint32_t metaLength = kMetaDataSize;
  if (!buffer->readUInt64(&fileId) || !buffer->readUInt32(&value1) || !buffer->readUInt32(&value2) ||
      !buffer->readUInt32(&fileSize) || !buffer->readUInt64(&ownerId) || !buffer->readString(ownerName, kOwnerNameSize) ||
      !buffer->readUInt16(&fileSlot) || !buffer->readString(fileName, kFileNameSize) ||
      !buffer->readString(downloadUrl, kUrlSize) || !buffer->readUInt16(&category) ||
      !buffer->readBlob(metaData, &metaLength)) {
    return false;
  }
  metaDataSize = metaLength < kMetaDataSize ? metaLength : kMetaDataSize;
  if (!buffer->readUInt32(&value3)) return false;
  // The tags: an array of UInt64, the key and the value of each tag in turn.
  uint32_t count = 0;
  bool ok = buffer->readArrayStart(NH_TYPE_UINT64, &count);
  if (ok && (count > kMaxTagValues || uint64_t(count) * 8 > buffer->getBytesAvailable())) ok = false;
  tagCount = 0;
  for (uint32_t i = 0; ok && i < count; ++i) {
    uint64_t v = 0;
    ok = buffer->readUInt64(&v);
    if (!ok) break;
    if (i % 2 == 0) tags[i / 2].key = v;
    else {
      tags[i / 2].value = v;
      tagCount = i / 2 + 1;
    }
  }
  buffer->readArrayEnd();
  return ok && buffer->readUInt32(&value4) && buffer->readUInt64(&value5);
}

// ---- the state machine ------------------------------------------------------

nhContentStreamingBase::nhContentStreamingBase(nhRemoteTaskManager* manager) : _manager(manager) {
  for (uint32_t i = 0; i < kMaxTargets; ++i) _copyTargets[i].source = &_uploadTargets[i];
}

nhContentStreamingBase::~nhContentStreamingBase() {
  _http.abortOperation();
  _http.stopAsyncThread();
}

const char* nhContentStreamingBase::getStateName(uint32_t state) {
  static const char* const kNames[] = {"READY", "PRE_HTTP_OPERATION", "HTTP_OPERATION", "POST_HTTP_OPERATION", "DONE",
                                       "FAILED"};
  return state < 6 ? kNames[state] : "UNKNOWN";
}

void nhContentStreamingBase::setState(uint32_t state) {
  NH_LOG_INFO(kContentStreamingChannel, "state %s -> %s", getStateName(_state), getStateName(state));
  _state = state;
}

void nhContentStreamingBase::finish(uint32_t state, uint32_t errorCode) {
  setState(state);
  if (_operationTask) {
    _operationTask->setStatus(state == DONE ? NH_TASK_DONE : NH_TASK_FAILED);
    if (state == DONE || errorCode != 0) _operationTask->setErrorCode(errorCode);
  }
  if (_stopWorker) _http.stopAsyncThread();
}

bool nhContentStreamingBase::initUpload(uint16_t fileSlot, const void* data, uint32_t size,
                                        nhUploadInterceptor* interceptor, const char* fileName, uint16_t category,
                                        const void* metaData, uint32_t metaDataSize, uint16_t tagCount,
                                        const nhFileTag* tags, nhFileIDResult* fileIdResult, const char* clientText) {
  if (metaDataSize > kMaxMetaDataSize) {
    NH_LOG_ERROR(kContentStreamingChannel, "Failed to init upload of meta data size %d (max %d)", int(metaDataSize),
                 int(kMaxMetaDataSize));
    return false;
  }
  if (tagCount > kMaxTags || (tagCount && !tags)) {
    NH_LOG_ERROR(kContentStreamingChannel, "Failed to init upload of %d tags (max %d)", int(tagCount), int(kMaxTags));
    return false;
  }
  if (isBusy()) {
    NH_LOG_ERROR(kContentStreamingChannel, "NH_CONTENTSTREAMING_FAILED_TO_START_HTTP");
    return false;
  }
  _fileSlot = fileSlot;
  _data = data;
  _dataSize = data ? size : 0;
  _uploadInterceptor = interceptor;
  copyCut(_fileName, sizeof(_fileName), fileName);
  _category = category;
  _metaData = metaData;
  _metaDataSize = metaData ? metaDataSize : 0;
  _tagCount = tagCount;
  for (uint32_t i = 0; i < tagCount; ++i) _tags[i] = tags[i];
  copyCut(_clientText, sizeof(_clientText), clientText);
  _fileIdResult = fileIdResult;
  _fileId = 0;
  _serverIndex = 0;
  _hasChecksum = false;
  _checksum[0] = '\0';
  if (data && size) {
    uint8_t digest[nhHashMD5::kDigestLength];
    uint32_t length = sizeof(digest);
    if (_md5.hash(static_cast<const uint8_t*>(data), size, digest, &length)) {
      for (uint32_t i = 0; i < nhHashMD5::kDigestLength; ++i) std::snprintf(_checksum + 2 * i, 3, "%02x", digest[i]);
      _hasChecksum = true;
    }
  }
  return true;
}

bool nhContentStreamingBase::initDownload(nhDownloadInterceptor* interceptor, nhFileMetaData* result, void* buffer,
                                          uint32_t bufferSize, uint32_t rangeStart, uint32_t rangeEnd) {
  if (isBusy()) {
    NH_LOG_ERROR(kContentStreamingChannel, "NH_CONTENTSTREAMING_FAILED_TO_START_HTTP");
    return false;
  }
  _downloadInterceptor = interceptor;
  _metaDataResult = result;
  _downloadBuffer = buffer;
  _downloadBufferSize = buffer ? bufferSize : 0;
  _rangeStart = rangeStart;
  _rangeEnd = rangeEnd;
  _serverIndex = 0;
  return true;
}

nhReference<nhRemoteTask> nhContentStreamingBase::startOperation(uint8_t operation,
                                                                 const nhReference<nhRemoteTask>& preTask) {
  if (!preTask || preTask->getStatus() != NH_PENDING) return preTask;
  _operation = operation;
  _currentTask = preTask;
  _operationTask = nhNew<nhRemoteTask>();
  if (_operationTask) _operationTask->setStatus(NH_PENDING);
  setState(PRE_HTTP_OPERATION);
  return _operationTask;
}

uint32_t nhContentStreamingBase::getTargetCount() const {
  uint32_t n = _currentTask ? _currentTask->getNumResults() : 0;
  return n < kMaxTargets ? n : kMaxTargets;
}

void nhContentStreamingBase::abortHTTPOperation() {
  NH_LOG_WARNING(kContentStreamingChannel, "Aborting HTTP operation");
  if (!_http.isAborted()) _http.abortOperation();
}

void nhContentStreamingBase::pump() {
  if (_operation == OPERATION_NONE) return;
  if (_operationTask && _operationTask->getStatus() == NH_TASK_CANCELLED) {
    if (_state == HTTP_OPERATION) abortHTTPOperation();
    if (_currentTask) _currentTask->cancel();
  }
  switch (_state) {
    case PRE_HTTP_OPERATION: {
      uint32_t status = _currentTask ? _currentTask->getStatus() : NH_TASK_FAILED;
      if (status == NH_PENDING) break;
      if (status == NH_TASK_DONE) handlePreHTTPComplete();
      else finish(FAILED, _currentTask ? _currentTask->getErrorCode() : 0);
      break;
    }
    case HTTP_OPERATION: {
      uint32_t status = _http.getStatus();
      if (status == nhHTTPWrapperBase::HTTP_RUNNING) break;
      if (status == nhHTTPWrapperBase::HTTP_SUCCEEDED) handleHTTPComplete();
      else handleHTTPFailed();
      break;
    }
    case POST_HTTP_OPERATION: {
      uint32_t status = _currentTask ? _currentTask->getStatus() : NH_TASK_FAILED;
      if (status == NH_PENDING) break;
      if (status == NH_TASK_DONE) finish(DONE, 0);
      else finish(FAILED, _currentTask ? _currentTask->getErrorCode() : 0);
      break;
    }
    default:
      break;
  }
  if (_state == DONE || _state == FAILED) _operation = OPERATION_NONE;
}

void nhContentStreamingBase::handlePreHTTPComplete() {
  // The HTTP request carries the pre-HTTP task's transaction id.
  uint64_t transactionId = _currentTask->getTransactionID();
  uint32_t status = nhHTTPWrapperBase::HTTP_NOT_STARTED;
  switch (_operation) {
    case OPERATION_UPLOAD: {
      if (getTargetCount() == 0) {
        finish(DONE, 0);
        return;
      }
      const nhUploadTarget& target = _uploadTargets[_serverIndex];
      NH_LOG_INFO(kContentStreamingChannel, "HTTP PUT %s", LogUrl(target.url).text);
      _fileId = target.fileId;
      status = _http.performPut(target.url, _uploadInterceptor ? nullptr : _data, _uploadInterceptor,
                                _uploadInterceptor ? 0 : _dataSize, transactionId, _hasChecksum ? _checksum : nullptr);
      break;
    }
    case OPERATION_DOWNLOAD: {
      const char* url = _metaDataResult ? _metaDataResult->downloadUrl : "";
      NH_LOG_INFO(kContentStreamingChannel, "HTTP GET %s", LogUrl(url).text);
      status = _http.performGet(url, _downloadInterceptor ? nullptr : _downloadBuffer, _downloadBufferSize,
                                _downloadInterceptor, transactionId, _rangeStart, _rangeEnd);
      break;
    }
    case OPERATION_COPY: {
      if (_serverIndex >= getTargetCount()) break;  // no copy target: the request does not start
      const nhCopyTarget& target = _copyTargets[_serverIndex];
      NH_LOG_INFO(kContentStreamingChannel, "HTTP COPY from %s", LogUrl(target.source->url).text);
      NH_LOG_INFO(kContentStreamingChannel, "HTTP COPY to %s", LogUrl(target.destinationUrl).text);
      status = _http.performCopy(target.source->url, target.destinationUrl, transactionId);
      break;
    }
    default:
      break;
  }
  if (status != nhHTTPWrapperBase::HTTP_RUNNING && status != nhHTTPWrapperBase::HTTP_SUCCEEDED) {
    finish(FAILED, kHTTPNotStarted);
    return;
  }
  setState(HTTP_OPERATION);
}

void nhContentStreamingBase::handleHTTPComplete() {
  float kilobytesPerSecond = _http.getTransferRate() / 1024.0f;
  uint32_t bytes = _http.getBytesTransferred();
  switch (_operation) {
    case OPERATION_UPLOAD:
      NH_LOG_INFO(kContentStreamingChannel, "Uploaded: \"%s\" @ %.2f KB/sec", _fileName, double(kilobytesPerSecond));
      _postUpload(bytes);
      break;
    case OPERATION_DOWNLOAD: {
      NH_LOG_INFO(kContentStreamingChannel, "Transfered: %d KB @ %0.2f KB/sec", int(bytes / 1024), double(kilobytesPerSecond));
      // A ranged download is whole when it holds the range: end - start + 1
      // bytes, or from start to the end of the file for end 0.
      uint32_t fileSize = _metaDataResult ? _metaDataResult->fileSize : 0;
      uint64_t expected = fileSize;
      if (_rangeEnd != 0) expected = _rangeEnd >= _rangeStart ? uint64_t(_rangeEnd) - _rangeStart + 1 : 0;
      else if (_rangeStart != 0) expected = fileSize > _rangeStart ? fileSize - _rangeStart : 0;
      if (bytes == expected) {
        if (_operationTask) _operationTask->setNumResults(1);
        finish(DONE, 0);
      } else {
        NH_LOG_ERROR(kContentStreamingChannel, "HTTP GET failed, received %d of %d bytes", int(bytes), int(expected));
        finish(FAILED, 0);
      }
      break;
    }
    case OPERATION_COPY: {
      ++_serverIndex;
      if (_serverIndex < getTargetCount() && _serverIndex < kMaxTargets) {
        setState(PRE_HTTP_OPERATION);  // the next copy, from the same pre-HTTP task
        break;
      }
      _currentTask = startPostCopy();
      if (_currentTask && _currentTask->getStatus() == NH_PENDING) setState(POST_HTTP_OPERATION);
      else finish(FAILED, _currentTask ? _currentTask->getErrorCode() : 0);
      break;
    }
    default:
      break;
  }
}

void nhContentStreamingBase::_postUpload(uint32_t bytesSent) {
  if (_dataSize != 0 && bytesSent != _dataSize) {
    NH_LOG_WARNING("sim", "Upload completed with %d bytes sent. Expected %d", int(bytesSent), int(_dataSize));
  }
  _dataSize = bytesSent;
  _currentTask = startPostUpload();
  if (_currentTask && _currentTask->getStatus() == NH_PENDING) setState(POST_HTTP_OPERATION);
  else finish(FAILED, _currentTask ? _currentTask->getErrorCode() : 0);
}

void nhContentStreamingBase::handleHTTPFailed() {
  switch (_operation) {
    case OPERATION_UPLOAD: {
      NH_LOG_ERROR(kContentStreamingChannel, "HTTP PUT failed for site %s", LogUrl(_uploadTargets[_serverIndex].url).text);
      ++_serverIndex;
      if (_serverIndex < getTargetCount() && _serverIndex < kMaxTargets) {
        setState(PRE_HTTP_OPERATION);  // the next target
        break;
      }
      NH_LOG_ERROR(kContentStreamingChannel, "HTTP PUT failed");
      finish(FAILED, kHTTPFailed);
      break;
    }
    case OPERATION_DOWNLOAD:
      NH_LOG_ERROR(kContentStreamingChannel, "HTTP GET failed %s", LogUrl(_metaDataResult ? _metaDataResult->downloadUrl : "").text);
      finish(FAILED, kHTTPFailed);
      break;
    case OPERATION_COPY:
      NH_LOG_ERROR(kContentStreamingChannel, "HTTP COPY failed for site %s", LogUrl(_copyTargets[_serverIndex].source->url).text);
      if (_operationTask) _operationTask->setNumResults(0);
      finish(FAILED, kHTTPFailed);
      break;
    default:
      finish(FAILED, kHTTPFailed);
      break;
  }
}

// ---- the service's operations ----------------------------------------------

bool nhContentStreaming::writeTags(nhByteBuffer& b) const {
  if (!b.writeArrayStart(NH_TYPE_UINT64, uint32_t(_tagCount) * 2, 8)) return false;
  for (uint32_t i = 0; i < _tagCount; ++i) {
    if (!b.writeUInt64(_tags[i].key) || !b.writeUInt64(_tags[i].value)) {
      b.writeArrayEnd();
      return false;
    }
  }
  return b.writeArrayEnd();
}

nhReference<nhRemoteTask> nhContentStreaming::listFiles(uint64_t ownerId, uint32_t firstValue, uint16_t maxResults,
                                                        uint16_t offset, uint16_t category, const char* filter,
                                                        nhFileMetaData* results) {
  nhReference<nhRemoteTask> task;
  bool started = nhStartRemoteTask(_manager, kServiceChannel, kServiceId, 2, &task, [&](nhByteBuffer& b) {
    return b.writeUInt64(ownerId) && b.writeUInt32(firstValue) && b.writeUInt16(maxResults) && b.writeUInt16(offset) &&
           b.writeUInt16(category) && (!filter || b.writeString(filter, kFileNameSize));
  });
  if (started) task->setTaskResult(results, maxResults);
  return task;
}

nhReference<nhRemoteTask> nhContentStreaming::listPublisherFiles(uint32_t firstValue, uint16_t maxResults,
                                                                 uint16_t offset, uint16_t category, const char* filter,
                                                                 nhFileMetaData* results) {
  nhReference<nhRemoteTask> task;
  bool started = nhStartRemoteTask(_manager, kServiceChannel, kServiceId, 3, &task, [&](nhByteBuffer& b) {
    return b.writeUInt32(firstValue) && b.writeUInt16(maxResults) && b.writeUInt16(offset) && b.writeUInt16(category) &&
           (!filter || b.writeString(filter, kFileNameSize));
  });
  if (started) task->setTaskResult(results, maxResults);
  return task;
}

nhReference<nhRemoteTask> nhContentStreaming::getQuota(nhContentQuota* result) {
  nhReference<nhRemoteTask> task;
  if (nhStartRemoteTask(_manager, kServiceChannel, kServiceId, 11, &task, [](nhByteBuffer&) { return true; })) {
    task->setTaskResult(result, 1);
  }
  return task;
}

nhReference<nhRemoteTask> nhContentStreaming::uploadFile(uint16_t fileSlot, const void* data, uint32_t size,
                                                         const char* fileName, uint16_t category, const void* metaData,
                                                         uint32_t metaDataSize, uint16_t tagCount,
                                                         const nhFileTag* tags, nhFileIDResult* fileIdResult,
                                                         const char* clientText) {
  if (!initUpload(fileSlot, data, size, nullptr, fileName, category, metaData, metaDataSize, tagCount, tags,
                  fileIdResult, clientText)) {
    return nhReference<nhRemoteTask>();
  }
  nhReference<nhRemoteTask> task;
  bool started = nhStartRemoteTask(_manager, kServiceChannel, kServiceId, 5, &task, [&](nhByteBuffer& b) {
    return b.writeString(_fileName, kFileNameSize) && b.writeUInt16(_fileSlot) && b.writeUInt32(_dataSize) &&
           b.writeUInt16(_category) && b.writeBlob(_checksum, _hasChecksum ? 32 : 0) &&
           b.writeString(_clientText, kClientTextSize);
  });
  if (started) task->setTaskResult(_uploadTargets, kMaxTargets);
  return startOperation(OPERATION_UPLOAD, task);
}

nhReference<nhRemoteTask> nhContentStreaming::uploadFile(uint16_t fileSlot, nhUploadInterceptor* interceptor,
                                                         const char* fileName, uint16_t category, const void* metaData,
                                                         uint32_t metaDataSize, uint16_t tagCount,
                                                         const nhFileTag* tags, nhFileIDResult* fileIdResult,
                                                         const char* clientText) {
  if (!initUpload(fileSlot, nullptr, 0, interceptor, fileName, category, metaData, metaDataSize, tagCount, tags,
                  fileIdResult, clientText)) {
    return nhReference<nhRemoteTask>();
  }
  nhReference<nhRemoteTask> task;
  bool started = nhStartRemoteTask(_manager, kServiceChannel, kServiceId, 5, &task, [&](nhByteBuffer& b) {
    return b.writeString(_fileName, kFileNameSize) && b.writeUInt16(_fileSlot) && b.writeUInt32(_dataSize) &&
           b.writeUInt16(_category) && b.writeBlob(_checksum, 0) && b.writeString(_clientText, kClientTextSize);
  });
  if (started) task->setTaskResult(_uploadTargets, kMaxTargets);
  return startOperation(OPERATION_UPLOAD, task);
}

nhReference<nhRemoteTask> nhContentStreaming::copyFile(uint64_t sourceFileId, uint16_t fileSlot, const char* fileName,
                                                       uint16_t category, const void* metaData, uint32_t metaDataSize,
                                                       uint16_t tagCount, const nhFileTag* tags,
                                                       nhFileIDResult* fileIdResult) {
  if (!initUpload(fileSlot, nullptr, 0, nullptr, fileName, category, metaData, metaDataSize, tagCount, tags,
                  fileIdResult, nullptr)) {
    return nhReference<nhRemoteTask>();
  }
  _copySourceFileId = sourceFileId;
  nhReference<nhRemoteTask> task;
  bool started = nhStartRemoteTask(_manager, kServiceChannel, kServiceId, 20, &task, [&](nhByteBuffer& b) {
    return b.writeUInt64(sourceFileId) && b.writeUInt16(fileSlot);
  });
  if (started) task->setTaskResult(_copyTargets, kMaxTargets);
  return startOperation(OPERATION_COPY, task);
}

nhReference<nhRemoteTask> nhContentStreaming::startPostUpload() {
  const nhUploadTarget& target = _uploadTargets[_serverIndex < kMaxTargets ? _serverIndex : 0];
  nhReference<nhRemoteTask> task;
  bool started = nhStartRemoteTask(_manager, kServiceChannel, kServiceId, 6, &task, [&](nhByteBuffer& b) {
    return b.writeString(_fileName, kFileNameSize) && b.writeUInt16(_fileSlot) && b.writeUInt16(target.targetId) &&
           b.writeString(target.text, kFileNameSize) && b.writeUInt32(_dataSize) && b.writeUInt16(_category) &&
           b.writeBlob(_metaData, _metaDataSize) && writeTags(b) && b.writeString(_clientText, kClientTextSize);
  });
  if (started) task->setTaskResult(_fileIdResult, 1);
  return task;
}

nhReference<nhRemoteTask> nhContentStreaming::startPostCopy() {
  const nhCopyTarget& first = _copyTargets[0];
  uint32_t secondValue = _serverIndex > 1 ? _copyTargets[1].value : 0;
  nhReference<nhRemoteTask> task;
  bool started = nhStartRemoteTask(_manager, kServiceChannel, kServiceId, 16, &task, [&](nhByteBuffer& b) {
    return b.writeString(_fileName, kFileNameSize) && b.writeUInt16(_fileSlot) && b.writeUInt16(first.source->targetId) &&
           b.writeString(first.source->text, nhUploadTarget::kTextSize) && b.writeUInt32(first.value) &&
           b.writeUInt16(_category) && b.writeUInt32(secondValue) && b.writeBlob(_metaData, _metaDataSize) &&
           writeTags(b) && b.writeBool(_copyFlag) && b.writeUInt64(_copySourceFileId);
  });
  if (started) task->setTaskResult(_fileIdResult, 1);
  return task;
}

nhReference<nhRemoteTask> nhContentStreaming::startDownload(uint8_t taskId, uint64_t id, uint16_t fileSlot,
                                                            bool withSlot, uint32_t maxSize) {
  nhReference<nhRemoteTask> task;
  bool started = nhStartRemoteTask(_manager, kServiceChannel, kServiceId, taskId, &task, [&](nhByteBuffer& b) {
    return b.writeUInt64(id) && (!withSlot || b.writeUInt16(fileSlot)) && b.writeUInt32(maxSize);
  });
  if (started) task->setTaskResult(_metaDataResult, 1);
  return startOperation(OPERATION_DOWNLOAD, task);
}

nhReference<nhRemoteTask> nhContentStreaming::downloadFileByOwner(uint64_t ownerId, uint16_t fileSlot, void* buffer,
                                                                  uint32_t bufferSize, nhFileMetaData* result,
                                                                  uint32_t rangeStart, uint32_t rangeEnd) {
  if (!initDownload(nullptr, result, buffer, bufferSize, rangeStart, rangeEnd)) return nhReference<nhRemoteTask>();
  return startDownload(7, ownerId, fileSlot, true, _downloadBufferSize);
}

nhReference<nhRemoteTask> nhContentStreaming::downloadFileByOwner(uint64_t ownerId, uint16_t fileSlot,
                                                                  nhDownloadInterceptor* interceptor,
                                                                  nhFileMetaData* result, uint32_t rangeStart,
                                                                  uint32_t rangeEnd) {
  if (!initDownload(interceptor, result, nullptr, 0, rangeStart, rangeEnd)) return nhReference<nhRemoteTask>();
  return startDownload(7, ownerId, fileSlot, true, kInterceptorMaxSize);
}

nhReference<nhRemoteTask> nhContentStreaming::downloadFile(uint64_t fileId, void* buffer, uint32_t bufferSize,
                                                           nhFileMetaData* result, uint32_t rangeStart,
                                                           uint32_t rangeEnd) {
  if (!initDownload(nullptr, result, buffer, bufferSize, rangeStart, rangeEnd)) return nhReference<nhRemoteTask>();
  return startDownload(9, fileId, 0, false, _downloadBufferSize);
}

nhReference<nhRemoteTask> nhContentStreaming::downloadFile(uint64_t fileId, nhDownloadInterceptor* interceptor,
                                                           nhFileMetaData* result, uint32_t rangeStart,
                                                           uint32_t rangeEnd) {
  if (!initDownload(interceptor, result, nullptr, 0, rangeStart, rangeEnd)) return nhReference<nhRemoteTask>();
  return startDownload(9, fileId, 0, false, kInterceptorMaxSize);
}

nhReference<nhRemoteTask> nhContentStreaming::downloadPublisherFile(uint64_t fileId, void* buffer, uint32_t bufferSize,
                                                                    nhFileMetaData* result, uint32_t rangeStart,
                                                                    uint32_t rangeEnd) {
  if (!initDownload(nullptr, result, buffer, bufferSize, rangeStart, rangeEnd)) return nhReference<nhRemoteTask>();
  return startDownload(10, fileId, 0, false, _downloadBufferSize);
}

nhReference<nhRemoteTask> nhContentStreaming::downloadPublisherFile(uint64_t fileId, nhDownloadInterceptor* interceptor,
                                                                    nhFileMetaData* result, uint32_t rangeStart,
                                                                    uint32_t rangeEnd) {
  if (!initDownload(interceptor, result, nullptr, 0, rangeStart, rangeEnd)) return nhReference<nhRemoteTask>();
  return startDownload(10, fileId, 0, false, kInterceptorMaxSize);
}
