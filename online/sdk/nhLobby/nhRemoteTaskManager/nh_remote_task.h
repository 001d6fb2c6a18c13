#pragma once

#include <cstdint>

#include "online/sdk/nhCore/nh_byte_buffer.h"
#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhLobbyCommon/nh_task_result.h"
#include "online/sdk/nhUtilities/nh_platform_timing.h"

// Task statuses and the error codes a task holds.
enum nhRemoteTaskStatus : uint32_t {
  NH_TASK_NOT_STARTED = 0,
  NH_PENDING = 1,
  NH_TASK_DONE = 2,
  NH_TASK_FAILED = 3,
  NH_TASK_TIMED_OUT = 4,
  NH_TASK_CANCELLED = 5,
};

enum nhRemoteTaskError : uint32_t {
  NH_TASK_SUCCESS = 0,
  NH_TASK_NOT_SENT = 3,           // the request could not be finished or queued
  NH_TASK_BAD_REPLY = 4,          // the reply could not be read, or an asynchronous reply said 200
  NH_TASK_MANAGER_DESTROYED = 5,  // still outstanding when its manager went
  NH_ASYNCHRONOUS_ERROR = 200,    // in a reply: the results follow in a push message
};

// One call of a lobby service, polled by its caller. The reply (or a later
// asynchronous result) fills the result objects the caller gave; those stay
// the caller's and must outlive the task's pending time.
//
// Reply payloads (typed): task reply: UInt64 transaction id, UInt32 error
// code, and when 0: UInt8 (unused) and the result block; asynchronous
// result: UInt64 transaction id (read by the manager), UInt32 error code,
// and when 0 the result block. Result block: UInt32 count, when not 0 a
// UInt32 total, then the results in their own layouts.
class nhRemoteTask : public nhRefCounted {
 public:
  nhRemoteTask() = default;
  ~nhRemoteTask() override = default;

  // The status, after applying the time-out: a pending task whose time-out
  // has passed becomes 4 (timed out).
  virtual uint32_t getStatus();
  // An asynchronous result; the buffer stands after the transaction id.
  virtual void handleAsyncTaskReply(const nhReference<nhByteBuffer>& buffer);
  // Pending from now, with a time-out in seconds (0: none).
  virtual void start(float timeoutSeconds);
  // Reads the result block into the result objects. False when the block's
  // counts cannot be read.
  virtual bool deserializeTaskReply(const nhReference<nhByteBuffer>& buffer);

  // A task reply (lobby message type 1).
  void handleTaskReply(const nhReference<nhByteBuffer>& buffer);

  // Where the results go: a contiguous array of result objects of one class
  // (the stride is the first object's getSizeOf), or an array of pointers.
  void setTaskResult(nhTaskResult* array, uint32_t capacity);
  template <class T>
  void setTaskResult(T* array, uint32_t capacity) {
    setTaskResult(static_cast<nhTaskResult*>(array), capacity);
  }
  void setTaskResultList(nhTaskResult** list, uint32_t capacity);

  void cancel() { _status = NH_TASK_CANCELLED; }

  uint32_t getNumResults() const { return _numResults; }
  uint32_t getTotalNumResults() const { return _totalNumResults; }
  uint32_t getErrorCode() const { return _errorCode; }
  uint64_t getTransactionID() const { return _transactionId; }
  const nhReference<nhByteBuffer>& getReplyBuffer() const { return _replyBuffer; }
  float getTimeout() const { return _timeout; }
  uint32_t getResultCapacity() const { return _resultCapacity; }

  // For the SDK's own services, which drive tasks of their own (the
  // manager, the lobby service and content streaming).
  void setStatus(uint32_t status) { _status = status; }
  void setErrorCode(uint32_t code) { _errorCode = code; }
  void setNumResults(uint32_t count) { _numResults = count; }
  void setTransactionID(uint64_t id) { _transactionId = id; }
  void setReplyBuffer(const nhReference<nhByteBuffer>& buffer) { _replyBuffer = buffer; }

 private:
  nhStopwatch _startStopwatch;
  float _timeout = 0.0f;
  uint32_t _status = NH_TASK_NOT_STARTED;
  nhReference<nhByteBuffer> _replyBuffer;  // an LSG task reply, kept for the owner
  nhTaskResult* _resultArray = nullptr;
  nhTaskResult** _resultList = nullptr;
  uint32_t _numResults = 0;
  uint32_t _resultCapacity = 0;
  uint32_t _totalNumResults = 0;
  uint64_t _transactionId = 0;
  uint32_t _errorCode = 0;
};
