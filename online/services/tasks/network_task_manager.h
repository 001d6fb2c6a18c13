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
// the queue's references after a pass through the mutex, so a task reached
// under the mutex by forEachQueued or allQueuedSucceeded stays alive until
// they return, on whatever thread they run. cancelAllTasks writes to the
// current task and to the one being started: it belongs on the updating
// thread (it also takes the mutex, so producers may run beside it).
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
  // step are dropped before it returns (those of an update run from a
  // task's callback, before the outer update returns). Not to be run from
  // the start of one of this manager's own tasks, which is not yet current:
  // a second task would run beside it.
  bool update();
  // Cancels the current task and every queued one; they stay queued.
  void cancelAllTasks();

  bool isIdle() const { return _current == nullptr; }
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
  // ring took in addTask, indexed by three free-running counters. Producers
  // write a slot and then advance _tail under the mutex. The updating thread
  // alone advances _head as it takes tasks, and _released once it has let go
  // of their references: a task taken off the queue keeps its reference in
  // its slot, the current task's until it is finished, the others' until the
  // next settle, and producers reuse only the slots before _released. A full
  // ring is copied from _released on into one twice its size and kept on the
  // retired list, since the updating thread may still be reading it, until
  // that thread's next settle.
  struct Ring {
    uint32_t mask;  // slots - 1, the slot count a power of two
    Ring* retired;  // next on the retired list
    lfNetworkTask** slots() { return reinterpret_cast<lfNetworkTask**>(this + 1); }
    lfNetworkTask* const* slots() const { return reinterpret_cast<lfNetworkTask* const*>(this + 1); }
  };
  static_assert(sizeof(Ring) % alignof(lfNetworkTask*) == 0, "the slots follow the ring's header");

  bool queueEmpty() const {
    return _tail.load(std::memory_order_acquire) == _head.load(std::memory_order_acquire);
  }
  void finishCurrent(lfNetworkTask* task);
  // Updating thread only: one update of the current task (finished when
  // done or timed out); false while it runs on.
  template <bool timed>
  bool stepCurrent(lfNetworkTask* task);
  // A pass through the mutex (no one still looks at a task taken off the
  // queue), then the retired rings are freed and the references of the
  // finished tasks dropped, until nothing is left to drop.
  void settle();
  // Drops the references in the slots [from, to) of ring.
  static void releaseSlots(const Ring* ring, uint32_t from, uint32_t to);
  static void freeRings(Ring* ring);

  std::atomic<Ring*> _ring{nullptr};     // replaced under the mutex
  std::atomic<Ring*> _retired{nullptr};  // changed under the mutex
  std::atomic<uint32_t> _released{0};    // index of the oldest slot still holding a reference
  std::atomic<uint32_t> _head{0};        // index of the oldest queued task
  std::atomic<uint32_t> _tail{0};        // index after the newest queued task
  lfNetworkTask* _current = nullptr;     // in the slot before _head; null when idle
  mutable nhMutex _mutex;                // orders producers and the readers of the queue
  uint64_t _startTime = 0;               // SDK clock microseconds at the current task's start
  bool _updating = false;  // inside update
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
