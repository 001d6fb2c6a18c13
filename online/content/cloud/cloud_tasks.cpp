#include "online/content/cloud/cloud_tasks.h"

#include <cstring>

#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/network/network_context.h"
#include "online/services/network/network_event.h"
#include "online/services/platform/lf_files.h"
#include "online/services/platform/lf_text.h"

namespace loamfast {

int32_t lfCloudStorageValidate(const lfCloudStorageMetadata& record, const void* data, uint32_t size) {
  if (record.dataSize != size) return LF_CLOUDSTORAGE_ERROR_SIZE;
  if (lfCloudStorageChecksum(data, size) != record.checksum) return LF_CLOUDSTORAGE_ERROR_CHECKSUM;
  return 0;
}

void lfCloudStoragePostEvent(int32_t code) {
  auto* event = nhNew<lfLoamfastEvent>();
  if (!event) return;
  event->_code = code;
  postNetworkEvent(event, nullptr);
}

int32_t lfCloudStorageTaskPushLocalFile::update() {
  _file.record = &_record;
  _succeeded = _file.writeSlotFiles();
  if (!_succeeded) _errorCode = LF_CLOUDSTORAGE_ERROR_LOCAL_FILE;
  if (_postEvent) lfCloudStoragePostEvent(13);
  return 1;
}

int32_t lfCloudStorageTaskPullLocalFile::update() {
  _readOk = _file.readSlotData();
  if (!_readOk) _errorCode = LF_CLOUDSTORAGE_ERROR_LOCAL_FILE;
  if (_postEvent) lfCloudStoragePostEvent(13);
  return 1;
}

void lfCloudStorageTaskPullLocalFile::finish() {
  if (_validate) _errorCode = lfCloudStorageValidate(_record, _file.readBuffer, _file.dataSize);
}

lfCloudStorageSequenceCopyAnonymous::lfCloudStorageSequenceCopyAnonymous(const char* source,
                                                                         const char* destination) {
  _label = "CloudStorageSequenceCopyAnonymous";
  lfStrCpy(source, _source, sizeof(_source));
  lfStrCpy(destination, _destination, sizeof(_destination));
}

int32_t lfCloudStorageSequenceCopyAnonymous::start() {
  const char separator = lfGetPathSeparator();
  char source[kLfPathCapacity], destination[kLfPathCapacity];
  if (lfSnprintf(source, sizeof(source), "CloudStorage%c%s", separator, _source) >= int32_t(sizeof(source)) ||
      lfSnprintf(destination, sizeof(destination), "CloudStorage%c%s", separator, _destination) >=
          int32_t(sizeof(destination)))
    return 0;
  uint32_t count = 0;
  char** names = nullptr;
  bool ok = true;
  if (lfListDirectory(destination, &count, &names, false)) {
    for (uint32_t i = 0; i < count; ++i) {
      char path[kLfPathCapacity];
      if (lfSnprintf(path, sizeof(path), "%s%c%s", destination, separator, names[i]) >= int32_t(sizeof(path)) ||
          !lfFileDelete(path, false))
        ok = false;
    }
    lfFreeDirectoryList(names, count);
  }
  if (!ok) return 0;
  names = nullptr;
  count = 0;
  if (!lfListDirectory(source, &count, &names, false)) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    char from[kLfPathCapacity], to[kLfPathCapacity];
    if (lfSnprintf(from, sizeof(from), "%s%c%s", source, separator, names[i]) >= int32_t(sizeof(from)) ||
        lfSnprintf(to, sizeof(to), "%s%c%s", destination, separator, names[i]) >= int32_t(sizeof(to)) ||
        !lfFileRename(from, to, false))
      ok = false;
  }
  lfFreeDirectoryList(names, count);
  return ok ? 1 : 0;
}

lfCloudStorageTaskValidateMetadata::lfCloudStorageTaskValidateMetadata(lfNetworkTask* sequence,
                                                                       const lfCloudStorageMetadata* record,
                                                                       const void* data, uint32_t size,
                                                                       const char* stepName)
    : _record(record), _data(data), _size(size), _stepName(stepName) {
  _label = "lfCloudStorageTaskValidateMetadata";
  _callbackUserData = sequence;
  _completionCallback = &onDone;
}

int32_t lfCloudStorageTaskValidateMetadata::update() {
  const int32_t result = _record ? lfCloudStorageValidate(*_record, _data, _size) : LF_CLOUDSTORAGE_ERROR_FAILED;
  _valid = result == 0;
  _errorCode = result;
  return 1;
}

void lfCloudStorageTaskValidateMetadata::onDone(lfNetworkTask* task) {
  auto* self = static_cast<lfCloudStorageTaskValidateMetadata*>(task);
  auto* sequence = static_cast<lfNetworkTask*>(task->_callbackUserData);
  if (task->_cancelled || self->_valid || !sequence) return;
  sequence->_errorCode = self->_errorCode ? self->_errorCode : LF_CLOUDSTORAGE_ERROR_FAILED;
  sequence->cancel();
}

lfCloudStorageSequencePushFile::lfCloudStorageSequencePushFile() {
  _label = "CloudStorageSequencePushFile";
  _timeout = 20.0f;
}

lfCloudStorageSequencePushFile::~lfCloudStorageSequencePushFile() { drainSteps(); }

int32_t lfCloudStorageSequencePushFile::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  addTask(nhNew<lfCloudStorageTaskValidateMetadata>(this, &_record, _data, _dataSize,
                                                    "CloudStorageSequencePushFile.Start"));
  auto* local = nhNew<lfCloudStorageTaskPushLocalFile>(false);
  local->_record = _record;
  lfStrCpy(_dataPath, local->_file.dataPath, sizeof(local->_file.dataPath));
  lfStrCpy(_metadataPath, local->_file.metadataPath, sizeof(local->_file.metadataPath));
  local->_file.data = _data;
  local->_file.dataSize = _dataSize;
  local->_slot = _slot;
  local->_completionCallback = &onLocalPush;
  local->_callbackUserData = this;
  addTask(local);
  addTask(nhNew<lfCloudStorageTaskValidateMetadata>(this, &_record, _data, _dataSize,
                                                    "CloudStorageSequencePushFile.AfterLocalPush"));
  auto* upload = nhNew<lfNetworkTaskPutContentFile>(_fileName.getBuffer(), &_newFile, _data, _dataSize, _recordBytes,
                                                    kCloudRecordSize, _slot, 0, &onUpload, this);
  addTask(upload);
  addTask(nhNew<lfCloudStorageTaskValidateMetadata>(this, &_record, _data, _dataSize,
                                                    "CloudStorageSequencePushFile.End"));
  return 1;
}

void lfCloudStorageSequencePushFile::onLocalPush(lfNetworkTask* task) {
  auto* self = static_cast<lfCloudStorageSequencePushFile*>(task->_callbackUserData);
  auto* local = static_cast<lfCloudStorageTaskPushLocalFile*>(task);
  if (task->_cancelled || self->_cancelled) return;
  if (!local->_succeeded) {
    self->_errorCode = LF_CLOUDSTORAGE_ERROR_FAILED;
    self->cancel();
    return;
  }
  // The written record (with the data file's time) is what goes up.
  self->_record = local->_record;
  self->_record.encode(self->_recordBytes);
}

void lfCloudStorageSequencePushFile::onUpload(lfNetworkTask* task) {
  auto* self = static_cast<lfCloudStorageSequencePushFile*>(task->_callbackUserData);
  if (task->_cancelled || self->_cancelled) return;
  // An upload the lobby answered without a place to store it finishes without
  // a file (file id 0): that push stored nothing and fails.
  if (task->getCompletedSuccessfully() && self->_newFile.fileId != 0) {
    self->_record.fileId = self->_newFile.fileId;
    self->_record.pushedChecksum = self->_record.checksum;
  } else {
    if (task->getCompletedSuccessfully()) NH_LOG_ERROR("loamfast", "Cloud push of slot %d stored no file.", int(self->_slot));
    self->_record.fileId = 0;
    self->_errorCode = LF_CLOUDSTORAGE_ERROR_FAILED;
    self->cancel();
  }
}

lfCloudStorageSequencePullFile::lfCloudStorageSequencePullFile() { _label = "CloudStorageSequencePullFile"; }

lfCloudStorageSequencePullFile::~lfCloudStorageSequencePullFile() { drainSteps(); }

int32_t lfCloudStorageSequencePullFile::start() {
  if (!lfNetworkTaskNetherhall::start() || !_localRecord || !_cloudRecord || !_buffer || !_bufferSize) return 0;
  auto* download = nhNew<lfNetworkTaskGetContentFile>(_userId, 0, _buffer, _bufferSize, nullptr, &_info,
                                                      lfNetworkTaskGetContentFile::BY_OWNER_AND_SLOT, _slot, 0, 0);
  download->_completionCallback = &onDownload;
  download->_callbackUserData = this;
  addTask(download);
  if (_validate)
    addTask(nhNew<lfCloudStorageTaskValidateMetadata>(this, _cloudRecord, _buffer, _bufferSize,
                                                      "CloudStorageSequencePullFile.AfterDownload"));
  _write = nhNew<lfCloudStorageTaskPushLocalFile>(false);
  lfStrCpy(_dataPath, _write->_file.dataPath, sizeof(_write->_file.dataPath));
  lfStrCpy(_metadataPath, _write->_file.metadataPath, sizeof(_write->_file.metadataPath));
  _write->_file.data = _buffer;
  _write->_file.dataSize = _bufferSize;
  _write->_file.keepTimestamp = true;
  _write->_slot = _slot;
  _write->_completionCallback = &onWrite;
  _write->_callbackUserData = this;
  addTask(_write);
  if (_validate)
    addTask(nhNew<lfCloudStorageTaskValidateMetadata>(this, _localRecord, _buffer, _bufferSize,
                                                      "CloudStorageSequencePullFile.Finish"));
  return 1;
}

void lfCloudStorageSequencePullFile::onDownload(lfNetworkTask* task) {
  auto* self = static_cast<lfCloudStorageSequencePullFile*>(task->_callbackUserData);
  if (task->_cancelled || self->_cancelled) return;
  int32_t error = 0;
  if (!task->getCompletedSuccessfully()) {
    error = LF_CLOUDSTORAGE_ERROR_FAILED;
  } else if (self->_validate) {
    lfCloudStorageMetadata received;
    if (!received.decode(self->_info.metaData, self->_info.metaDataSize)) {
      error = LF_CLOUDSTORAGE_ERROR_FAILED;
    } else if (received.dataSize != self->_info.fileSize || received.dataSize != self->_bufferSize) {
      // A buffer of another size than the file is a size mismatch, not a
      // checksum one, as in every other validation step.
      error = LF_CLOUDSTORAGE_ERROR_SIZE;
    } else if (lfCloudStorageChecksum(self->_buffer, self->_bufferSize) != received.checksum) {
      error = LF_CLOUDSTORAGE_ERROR_CHECKSUM;
    }
  }
  if (!error && !self->_cloudRecord->setFromFileInfo(self->_info)) error = LF_CLOUDSTORAGE_ERROR_FAILED;
  if (error) {
    self->_errorCode = error;
    self->cancel();
    return;
  }
  if (self->_write) self->_write->_record = *self->_cloudRecord;
}

void lfCloudStorageSequencePullFile::onWrite(lfNetworkTask* task) {
  auto* self = static_cast<lfCloudStorageSequencePullFile*>(task->_callbackUserData);
  self->_write = nullptr;
  if (task->_cancelled || self->_cancelled) return;
  if (task->getCompletedSuccessfully()) {
    *self->_localRecord = *self->_cloudRecord;
  } else {
    self->_errorCode = LF_CLOUDSTORAGE_ERROR_LOCAL_FILE;
    self->cancel();
  }
}

lfCloudStorageSequenceGetMetadataOtherUserFileByName::lfCloudStorageSequenceGetMetadataOtherUserFileByName(
    const char* fileName, void* buffer, uint32_t bufferSize, uint64_t otherUserId, uint32_t slotCount)
    : _fileName(fileName ? fileName : ""),
      _buffer(static_cast<uint8_t*>(buffer)),
      _bufferSize(bufferSize),
      _otherUserId(otherUserId),
      _results(slotCount ? slotCount : 1) {
  _label = "CloudStorageSequenceGetMetadataOtherUserFileByName";
}

lfCloudStorageSequenceGetMetadataOtherUserFileByName::~lfCloudStorageSequenceGetMetadataOtherUserFileByName() {
  drainSteps();
}

int32_t lfCloudStorageSequenceGetMetadataOtherUserFileByName::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  addTask(nhNew<lfNetworkTaskListAllContentFiles>(_otherUserId, false, 0, _results.data(),
                                                  uint16_t(_results.size() < 0xFFFF ? _results.size() : 0xFFFF),
                                                  _fileName.getBuffer(), &onList, this));
  return 1;
}

void lfCloudStorageSequenceGetMetadataOtherUserFileByName::onList(lfNetworkTask* task) {
  auto* self = static_cast<lfCloudStorageSequenceGetMetadataOtherUserFileByName*>(task->_callbackUserData);
  auto* list = static_cast<lfNetworkTaskListAllContentFiles*>(task);
  if (task->_cancelled || self->_cancelled) return;
  bool ok = false;
  if (task->getCompletedSuccessfully() && list->getResultCount() > 0) {
    const nhFileMetaData& file = self->_results[0];
    // The game metadata's length sits at 20 and its bytes at 128; a
    // description too short to hold them is refused like a long one.
    uint32_t length = 0;
    if (file.metaDataSize <= kCloudRecordSize && file.metaDataSize >= 24) {
      length = uint32_t(file.metaData[20]) | uint32_t(file.metaData[21]) << 8 | uint32_t(file.metaData[22]) << 16 |
               uint32_t(file.metaData[23]) << 24;
      ok = length <= kCloudGameMetadataSize && length <= self->_bufferSize && 128 + length <= file.metaDataSize &&
           (length == 0 || self->_buffer);
    }
    if (ok && length) std::memcpy(self->_buffer, file.metaData + 128, length);
  }
  if (!ok) {
    self->_errorCode = LF_CLOUDSTORAGE_ERROR_FAILED;
    self->cancel();
  }
}

lfCloudStorageSequenceCopyOtherUserFileByName::lfCloudStorageSequenceCopyOtherUserFileByName(
    const char* otherFileName, const char* ownFileName, const lfCloudStorageMetadata& record, uint64_t otherUserId,
    uint16_t slot, uint32_t slotCount)
    : _otherFileName(otherFileName ? otherFileName : ""),
      _ownFileName(ownFileName ? ownFileName : ""),
      _record(record),
      _otherUserId(otherUserId),
      _results(slotCount ? slotCount : 1),
      _slot(slot) {
  _label = "CloudStorageSequenceCopyOtherUserFileByName";
}

lfCloudStorageSequenceCopyOtherUserFileByName::~lfCloudStorageSequenceCopyOtherUserFileByName() { drainSteps(); }

int32_t lfCloudStorageSequenceCopyOtherUserFileByName::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  addTask(nhNew<lfNetworkTaskListAllContentFiles>(_otherUserId, false, 0, _results.data(),
                                                  uint16_t(_results.size() < 0xFFFF ? _results.size() : 0xFFFF),
                                                  _otherFileName.getBuffer(), &onList, this));
  _copy = nhNew<lfNetworkTaskCopyContentFile>(0, _slot, _ownFileName.getBuffer(), _recordBytes, kCloudRecordSize,
                                              &onCopy, this);
  addTask(_copy);
  return 1;
}

void lfCloudStorageSequenceCopyOtherUserFileByName::onList(lfNetworkTask* task) {
  auto* self = static_cast<lfCloudStorageSequenceCopyOtherUserFileByName*>(task->_callbackUserData);
  auto* list = static_cast<lfNetworkTaskListAllContentFiles*>(task);
  if (task->_cancelled || self->_cancelled) return;
  int32_t error = 0;
  if (!task->getCompletedSuccessfully()) {
    error = LF_CLOUDSTORAGE_ERROR_FAILED;
  } else if (list->getResultCount() == 0) {
    error = LF_CLOUDSTORAGE_ERROR_NOT_FOUND;
  } else if (!self->_record.setFromFileInfo(self->_results[0])) {
    error = LF_CLOUDSTORAGE_ERROR_FAILED;
  }
  if (error) {
    self->_errorCode = error;
    self->cancel();
    return;
  }
  const uint64_t source = self->_record.fileId;
  self->_record.fileId = 0;
  self->_record.setFileName(self->_ownFileName.getBuffer());
  self->_record.encode(self->_recordBytes);
  if (self->_copy) self->_copy->_sourceFileId = source;
}

void lfCloudStorageSequenceCopyOtherUserFileByName::onCopy(lfNetworkTask* task) {
  auto* self = static_cast<lfCloudStorageSequenceCopyOtherUserFileByName*>(task->_callbackUserData);
  auto* copy = static_cast<lfNetworkTaskCopyContentFile*>(task);
  self->_copy = nullptr;
  if (task->_cancelled || self->_cancelled) return;
  if (task->getCompletedSuccessfully()) {
    self->_record.setFileName(self->_ownFileName.getBuffer());
    self->_record.fileId = copy->getNewFileId().fileId;
  } else {
    self->_record.clear();
    self->_errorCode = LF_CLOUDSTORAGE_ERROR_FAILED;
    self->cancel();
  }
}

lfCloudStorageSequenceGetMetadata::lfCloudStorageSequenceGetMetadata(lfCloudStorageSlots* slots, uint64_t userId)
    : _slots(slots), _userId(userId) {
  _label = "CloudStorageSequenceGetMetadata";
}

lfCloudStorageSequenceGetMetadata::~lfCloudStorageSequenceGetMetadata() {
  drainSteps();
  freeResults();
}

void lfCloudStorageSequenceGetMetadata::freeResults() {
  _results.clear();
  _results.shrink_to_fit();
  if (_list) {
    _list->_results = nullptr;
    _list->_capacity = 0;
  }
}

int32_t lfCloudStorageSequenceGetMetadata::start() {
  if (!lfNetworkTaskNetherhall::start() || !_slots) return 0;
  auto* quota = nhNew<lfNetworkTaskGetUserQuota>(&_quota, &onQuota, this);
  _list = nhNew<lfNetworkTaskListAllContentFiles>(_userId, false, 0, nullptr, 0, "", &onList, this);
  addTask(quota);
  addTask(_list);
  return 1;
}

void lfCloudStorageSequenceGetMetadata::onQuota(lfNetworkTask* task) {
  auto* self = static_cast<lfCloudStorageSequenceGetMetadata*>(task->_callbackUserData);
  if (self->_cancelled || task->_cancelled) return;
  if (!task->getCompletedSuccessfully()) {
    self->cancel();
    return;
  }
  // The count comes from the server: bounded before anything is allocated.
  self->_results.assign(lfCloudStorageListCapacity(self->_quota.values[1], kMaxListedFiles), nhFileMetaData{});
  if (self->_list) {
    self->_list->_results = self->_results.data();
    self->_list->_capacity = uint16_t(self->_results.size());
  }
}

void lfCloudStorageSequenceGetMetadata::onList(lfNetworkTask* task) {
  auto* self = static_cast<lfCloudStorageSequenceGetMetadata*>(task->_callbackUserData);
  auto* list = static_cast<lfNetworkTaskListAllContentFiles*>(task);
  if (!self->_cancelled && !task->_cancelled) {
    if (task->getCompletedSuccessfully()) {
      self->_slots->applyCloudListing(self->_results.data(), list->getResultCount(), uint32_t(self->_results.size()));
    } else {
      self->cancel();
    }
  }
  self->freeResults();
  self->_list = nullptr;
}

}  // namespace loamfast
