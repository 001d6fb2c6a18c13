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
// Thread safety: addTask may be called from any thread (producers take the
// mutex); update runs on one thread at a time, the updating thread, and
// calls the tasks' start, update, finish and callbacks outside the mutex.
// The updating thread takes queued tasks without the mutex and lets go of
// the queue's references in batches after a pass through the mutex, so a
// task reached under the mutex by forEachQueued or allQueuedSucceeded stays
// alive until they return, on whatever thread they run. cancelAllTasks
// writes to the current task and to the one being started: it belongs on
// the updating thread (it also takes the mutex, so producers may run beside
// it).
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
  // empty queue at the call. The references of the tasks finished in the
  // step are dropped before it returns.
  bool update();
  // Cancels the current task and every queued one; they stay queued.
  void cancelAllTasks();

  bool isIdle() const { return _idle; }
  lfNetworkTask* getCurrentTask() const { return _current; }
  uint32_t getQueuedCount() const {
    uint32_t head = _head.load(std::memory_order_acquire);
    return _tail.load(std::memory_order_acquire) - head;
  }
  // True when every task still queued reports success.
  bool allQueuedSucceeded() const;
  // Calls f with every task still queued, in queue order, under the lock
  // (f must not queue or cancel on this manager).
  template <class F>
  void forEachQueued(F f) const {
    nhScopedLock lock(_mutex);
    const Ring* ring = _ring.load(std::memory_order_relaxed);
    const uint32_t tail = _tail.load(std::memory_order_relaxed);
    for (uint32_t i = _head.load(std::memory_order_acquire); i != tail; ++i) f(ring->slots()[i & ring->mask]);
  }

 private:
  // The queue is a ring of task pointers, each holding one reference the
  // ring took in addTask, indexed by two free-running counters: producers
  // write a slot and then advance _tail under the mutex, the updating
  // thread alone advances _head. A full ring is copied into one twice its
  // size and kept on the retired list, since the updating thread may still
  // be reading it, until that thread's next settle.
  struct Ring {
    uint32_t mask;  // slots - 1, the slot count a power of two
    Ring* retired;  // next on the retired list
    lfNetworkTask** slots() { return reinterpret_cast<lfNetworkTask**>(this + 1); }
    lfNetworkTask* const* slots() const { return reinterpret_cast<lfNetworkTask* const*>(this + 1); }
  };
  static_assert(sizeof(Ring) % alignof(lfNetworkTask*) == 0, "the slots follow the ring's header");

  // Updating thread only: the oldest queued task, its reference passing to
  // the caller; null when the queue is empty.
  lfNetworkTask* popHead() {
    const uint32_t head = _head.load(std::memory_order_relaxed);
    if (_tail.load(std::memory_order_acquire) == head) return nullptr;
    const Ring* ring = _ring.load(std::memory_order_acquire);
    lfNetworkTask* task = ring->slots()[head & ring->mask];
    _head.store(head + 1, std::memory_order_release);
    return task;
  }
  bool queueEmpty() const {
    return _tail.load(std::memory_order_acquire) == _head.load(std::memory_order_acquire);
  }
  void finishCurrent();
  // Updating thread only: one update of the current task (finished when
  // done or timed out); false while it runs on.
  bool stepCurrent();
  // Updating thread only: the queue's reference of a finished task, dropped
  // at the next settle.
  void letGo(lfNetworkTask* task) {
    if (_releaseCount == kReleaseBatch) settle();
    _releases[_releaseCount++] = task;
  }
  // A pass through the mutex (no one still looks at a task taken off the
  // queue), then the retired rings are freed and the let-go references
  // dropped.
  void settle();
  static void freeRings(Ring* ring);

  static constexpr uint32_t kReleaseBatch = 128;

  std::atomic<Ring*> _ring{nullptr};     // replaced under the mutex
  std::atomic<Ring*> _retired{nullptr};  // changed under the mutex
  std::atomic<uint32_t> _head{0};        // index of the oldest queued task
  std::atomic<uint32_t> _tail{0};        // index after the newest queued task
  bool _idle = true;                     // no task running
  lfNetworkTask* _current = nullptr;     // holds one reference; null when idle
  mutable nhMutex _mutex;                // orders producers and the readers of the queue
  uint64_t _startTime = 0;               // SDK clock microseconds at the current task's start
  uint32_t _releaseCount = 0;
  lfNetworkTask* _releases[kReleaseBatch];  // let go of, not yet released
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
