#pragma once

#include <atomic>
#include <cstdint>

#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhUtilities/nh_mutex.h"
#include "online/services/tasks/network_task.h"

namespace loamfast {

// Runs queued tasks one at a time in queue order and watches each one's
// time-out on the SDK clock.
//
// Thread safety: addTask and cancelAllTasks may be called from any thread
// (the queue is guarded by the mutex); update runs the tasks' start, update,
// finish and callbacks outside the mutex on the calling thread.
class lfNetworkTaskManager {
 public:
  lfNetworkTaskManager() = default;
  lfNetworkTaskManager(const lfNetworkTaskManager&) = delete;
  lfNetworkTaskManager& operator=(const lfNetworkTaskManager&) = delete;
  ~lfNetworkTaskManager();

  // Appends a counted reference and makes this manager the task's owner.
  // A null task is ignored.
  void addTask(lfNetworkTask* task);
  // One step: starts queued tasks while idle (finishing at once those that
  // fail to start or were cancelled), updates the current one and finishes
  // it when done or timed out. False only when the manager was idle with an
  // empty queue at the call.
  bool update();
  // Cancels the current task and every queued one; they stay queued.
  void cancelAllTasks();

  bool isIdle() const { return _idle; }
  lfNetworkTask* getCurrentTask() const { return _current; }
  uint32_t getQueuedCount() const;
  // True when every task still queued reports success.
  bool allQueuedSucceeded() const;
  // Calls f with every task still queued, in queue order, under the lock
  // (f must not queue or cancel on this manager).
  template <class F>
  void forEachQueued(F f) const {
    nhScopedLock lock(_mutex);
    const uint32_t count = _queuedCount.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i) f(_ring[(_head + i) & (_capacity - 1)]);
  }

 private:
  // The queue is a ring of task pointers, each holding one reference the
  // ring took in addTask; it doubles when full, so a step allocates nothing.
  lfNetworkTask* popHead();  // the reference passes to the caller
  bool queueEmpty() const;
  void finishCurrent();

  lfNetworkTask** _ring = nullptr;  // _capacity slots, a power of two
  uint32_t _capacity = 0;
  uint32_t _head = 0;                     // slot of the oldest queued task
  std::atomic<uint32_t> _queuedCount{0};  // changed under the mutex, read without it
  bool _idle = true;                     // no task running
  lfNetworkTask* _current = nullptr;     // holds one reference; null when idle
  mutable nhMutex _mutex;                // guards the queue and its count
  uint64_t _startTime = 0;               // SDK clock microseconds at the current task's start
};

// A task that runs sub-tasks through its own manager; done at the first
// update at which that manager had nothing to run. Concrete sequences queue
// their sub-tasks in start.
class lfNetworkTaskSequence : public lfNetworkTask {
 public:
  lfNetworkTaskSequence() {
    _label = "TaskSequence";
    _kind = 1;
    _abortable = true;
  }

  int32_t update() override { return _manager.update() ? 0 : 1; }
  // The base rule, and every sub-task still queued succeeded.
  bool getCompletedSuccessfully() const override {
    return lfNetworkTask::getCompletedSuccessfully() && _manager.allQueuedSucceeded();
  }
  void abort() override {
    lfNetworkTask::abort();
    _manager.cancelAllTasks();
  }

  lfNetworkTaskManager& getTaskManager() { return _manager; }

 protected:
  lfNetworkTaskManager _manager;
};

}  // namespace loamfast
