#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/sdk/nhCore/nh_ref_counted.h"

namespace loamfast {

class lfNetworkTaskManager;
class lfNetworkTask;

// The state of a task handle slot.
enum lfTaskStatus : int32_t {
  LF_TASK_INVALID_HANDLE = -1,  // a handle variable that names no task
  LF_TASK_NOT_IN_USE = 0,       // slot free
  LF_TASK_INIT = 1,             // registered, not yet started
  LF_TASK_PENDING = 2,          // queued or running
  LF_TASK_SUCCESS = 3,
  LF_TASK_FAIL = 4,
};

using lfTaskCallback = void (*)(lfNetworkTask* task);

// One asynchronous online operation. Protocol: start answers 1 when the
// operation began (anything else is a failure to start), update answers
// non-zero once it is done, finish and then the completion callback run
// exactly once when the task leaves its manager, and
// getCompletedSuccessfully decides success. A task is queued once: the
// manager never resets its flags.
class lfNetworkTask : public nhRefCounted {
 public:
  static constexpr int32_t kStartFailedError = 0x7FFFFFFF;  // error code of a failed start

  // Made on the biased thread (the one that queues and updates), a task's
  // references there are counted without atomic operations (nhRefCounted).
  lfNetworkTask() { biasToThisThread(); }
  ~lfNetworkTask() override = default;

  virtual int32_t start() { return 1; }
  virtual int32_t update() { return 1; }
  virtual void finish() {}
  // True when the task neither timed out nor was cancelled and its error
  // code is 0.
  virtual bool getCompletedSuccessfully() const { return !_timedOut && !_cancelled && _errorCode == 0; }
  virtual void abort() {}

  // Once only: aborts an abortable task, then marks it cancelled. The task
  // stays queued; its manager finishes it.
  void cancel();

  lfNetworkTaskManager* _ownerManager = nullptr;  // set by lfNetworkTaskManager::addTask
  void* _callbackUserData = nullptr;              // the handle table puts its slot here
  lfTaskCallback _completionCallback = nullptr;   // may be null
  float _timeout = 10.0f;                         // seconds; 0 or less: none
  bool _timedOut = false;
  int32_t _errorCode = 0;  // kStartFailedError after a failed start; else the subclass's code
  bool _cancelled = false;
  bool _abortable = false;  // cancel aborts, and a cancelled running task ends without more updates
  bool _running = false;    // from a successful start until finished
  nhString _label{"NetworkTask"};
  int32_t _kind = 0;             // 0 plain, 1 sequence, 2 lobby sequence; not consulted
  void* _creatorWord = nullptr;  // free for the creator's own use
};

}  // namespace loamfast
