#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task.h"

#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {
constexpr char kRemoteTaskChannel[] = "remote task";
}

uint32_t nhRemoteTask::getStatus() {
  if (_status == NH_PENDING && _timeout > 0.0f && _startStopwatch.getElapsedTimeInSeconds() >= _timeout) {
    _status = NH_TASK_TIMED_OUT;
    _replyBuffer.release();
    NH_LOG_INFO(kRemoteTaskChannel, "Remote task timed out after %.3fs.", double(_timeout));
  }
  return _status;
}

void nhRemoteTask::start(float timeoutSeconds) {
  // Only a time-out reads the stopwatch (getStatus).
  if (timeoutSeconds > 0.0f) _startStopwatch.start();
  else _startStopwatch.reset();
  _timeout = timeoutSeconds;
  _status = NH_PENDING;
  _replyBuffer.release();
}

void nhRemoteTask::setTaskResult(nhTaskResult* array, uint32_t capacity) {
  _resultArray = array;
  _resultCapacity = array ? capacity : 0;
}

void nhRemoteTask::setTaskResultList(nhTaskResult** list, uint32_t capacity) {
  _resultList = list;
  _resultCapacity = list ? capacity : 0;
}

void nhRemoteTask::handleTaskReply(const nhReference<nhByteBuffer>& buffer) {
  bool idRead = buffer->readUInt64(&_transactionId);
  if (idRead) {
    NH_LOG_INFO(kRemoteTaskChannel, "Received task reply (transaction ID: %llu).", static_cast<unsigned long long>(_transactionId));
  }
  uint32_t code = 0;
  if (!idRead || !buffer->readUInt32(&code)) {
    _errorCode = NH_TASK_BAD_REPLY;
    _status = NH_TASK_FAILED;
    NH_LOG_ERROR(kRemoteTaskChannel, "Failed to deserialize task result!");
    return;
  }
  if (code == NH_ASYNCHRONOUS_ERROR) return;  // the results follow in a push message
  if (code != 0) {
    _errorCode = code;
    _status = NH_TASK_FAILED;
    return;
  }
  _errorCode = 0;
  uint8_t unused = 0;
  if (buffer->readUInt8(&unused)) deserializeTaskReply(buffer);
  _status = NH_TASK_DONE;
}

void nhRemoteTask::handleAsyncTaskReply(const nhReference<nhByteBuffer>& buffer) {
  unsigned long long id = _transactionId;
  NH_LOG_INFO(kRemoteTaskChannel, "Received asynchronous task reply (transaction ID: %llu).", id);
  uint32_t code = 0;
  if (!buffer->readUInt32(&code)) {
    NH_LOG_ERROR(kRemoteTaskChannel, "Failed to deserialize asynchronous task result (transaction ID: %llu)!", id);
    _errorCode = NH_TASK_BAD_REPLY;
    _status = NH_TASK_FAILED;
    return;
  }
  if (code == NH_ASYNCHRONOUS_ERROR) {
    NH_LOG_ERROR(kRemoteTaskChannel,
                 "Received NH_ASYNCHRONOUS_ERROR in asynchronous reply (transaction ID: %llu).  This should never "
                 "happen!",
                 id);
    _errorCode = NH_TASK_BAD_REPLY;
    _status = NH_TASK_FAILED;
    return;
  }
  if (code != 0) {
    _errorCode = code;
    _status = NH_TASK_FAILED;
    return;
  }
  _errorCode = 0;
  deserializeTaskReply(buffer);
  _status = NH_TASK_DONE;
}

bool nhRemoteTask::deserializeTaskReply(const nhReference<nhByteBuffer>& buffer) {
  unsigned long long id = _transactionId;
  if (!buffer->readUInt32(&_numResults) || (_numResults != 0 && !buffer->readUInt32(&_totalNumResults))) {
    NH_LOG_ERROR(kRemoteTaskChannel, "Failed to deserialize task results (transaction ID: %llu)!", id);
    return false;
  }
  uint32_t n = _numResults < _resultCapacity ? _numResults : _resultCapacity;
  if (_resultArray) {
    // One class throughout: the first object's size is the stride.
    uint32_t stride = _resultArray->getSizeOf();
    auto* at = reinterpret_cast<uint8_t*>(_resultArray);
    for (uint32_t i = 0; i < n; ++i) reinterpret_cast<nhTaskResult*>(at + uint64_t(i) * stride)->deserialize(buffer);
  } else if (_resultList) {
    for (uint32_t i = 0; i < n; ++i) {
      if (_resultList[i]) _resultList[i]->deserialize(buffer);
    }
  } else if (_numResults != 0) {
    NH_LOG_WARNING(kRemoteTaskChannel, "Received task result but have nowhere to deserialize to (transaction ID: %llu).", id);
  }
  return true;
}
